#pragma once
// What the update-check and feedback tests share: the web stand-in on
// 127.0.0.1 with the exchange key of this build, the settings pointing the
// program at it, a recorder for opened pages, and an output pane whose lines
// can be read back.

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <Qsci/qsciscintilla.h>
#include <memory>

#include "device/managedebuginfo.h"
#include "common/seams.h"
#include "tests/common/testmain.h"
#include "tools/webstandin/webstandin.h"

namespace WebFixture {

inline QByteArray keyFromFile()
{
    QFile file(QStringLiteral(TAVRIN_EXCHANGE_KEY_FILE));
    return file.open(QIODevice::ReadOnly) ? QByteArray::fromBase64(file.readAll().trimmed()) : QByteArray();
}

struct Web {
    Web()
    {
        WebStandIn::Options options;
        options.key = keyFromFile();
        standIn = std::make_unique<WebStandIn>(options);
        started = standIn->start();
        QSettings settings;
        settings.setValue(QStringLiteral("WEB/ServiceBase"), standIn->baseUrl());
        settings.setValue(QStringLiteral("WEB/DeveloperSite"), standIn->baseUrl() + QStringLiteral("/en"));
        settings.setValue(QStringLiteral("WEB/DeveloperSiteCn"), standIn->baseUrl() + QStringLiteral("/cn"));
        // The stand-in builds its reply in this thread: a big one, on a slow
        // or loaded machine, must not look like a stalled server.  Tests of
        // a silent server shorten the wait with stallQuickly().
        Seams::setInterval(QStringLiteral("webExchangeTimeout"), 60000);
        Seams::openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
    }
    ~Web()
    {
        Seams::reset();
        QSettings settings;
        for (const char* key : {"WEB/ServiceBase", "WEB/DeveloperSite", "WEB/DeveloperSiteCn"})
            settings.setValue(QLatin1String(key), TestEnv::webBase());
    }
    static void stallQuickly() { Seams::setInterval(QStringLiteral("webExchangeTimeout"), 400); }
    WebStandIn::Options& answers() { return standIn->options(); }
    const QList<WebStandIn::Request>& requests() const { return standIn->requests(); }

    std::unique_ptr<WebStandIn> standIn;
    bool started = false;
    QList<QUrl> opened;
};

// An output pane of its own, read back without the time stamps.
struct Pane {
    Pane() : pane(new QsciScintilla, nullptr) {}
    QStringList lines() const
    {
        QStringList out;
        for (QString line : pane.getScintilla()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const int stamp = line.indexOf(QLatin1String("] "));
            out << (line.startsWith(QLatin1Char('[')) && stamp > 0 ? line.mid(stamp + 2) : line);
        }
        return out;
    }
    ManageDebugInfo pane;
};

} // namespace WebFixture
