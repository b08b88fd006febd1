#pragma once
// Helpers for tests against the phone stand-in on 127.0.0.x.

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <memory>

#include "VornHelper/VornScriptIDE.pb.h"
#include "tools/phonestandin/standinhost.h"

namespace StandIn {

inline PhoneStandIn::Options options(const QString& address = QStringLiteral("127.0.0.1"))
{
    PhoneStandIn::Options o;
    o.address = QHostAddress(address);
    o.tcpPort = 0;
    o.udp = false;
    o.runScripts = false;
    return o;
}

inline std::unique_ptr<StandInHost> start(const PhoneStandIn::Options& o)
{
    auto host = std::make_unique<StandInHost>(o);
    QString error;
    if (!host->start(&error))
        qFatal("stand-in: %s", qPrintable(error));
    return host;
}

inline VornProto::VornScriptIDEProto parse(const QByteArray& frame)
{
    VornProto::VornScriptIDEProto m;
    m.ParsePartialFromArray(frame.constData() + 4, frame.size() - 4);
    return m;
}

// A loopback port on which nothing listens.
inline quint16 closedPort(const QString& address = QStringLiteral("127.0.0.1"))
{
    QTcpServer s;
    s.listen(QHostAddress(address), 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Processes events until pred holds or ms pass; true when it held.
inline bool waitFor(const std::function<bool()>& pred, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace StandIn
