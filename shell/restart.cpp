/*
 * Keeps the restart request in one atomic flag that request and cancel set and clear.
 * launchIfRequested clears it atomically before starting the detached copy.
 */
#include "shell/restart.h"

#include <QCoreApplication>
#include <QStringList>
#include <atomic>

#include "common/seams.h"

namespace Restart {

namespace {
std::atomic<bool> g_requested{false};
}

void request()
{
    g_requested = true;
}

void cancel()
{
    g_requested = false;
}

bool requested()
{
    return g_requested;
}

bool launchIfRequested()
{
    if (!g_requested.exchange(false))
        return false;
    return Seams::startDetached(QCoreApplication::applicationFilePath(), QStringList());
}

} // namespace Restart
