#include "base/childprocess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ChildProcess::ChildProcess(QObject* parent)
    : QProcess(parent), m_parent(qint64(::getpid()))
{
}

void ChildProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The starter may have ended before the request was made.
    if (qint64(::getppid()) != m_parent)
        ::_exit(127);
}
