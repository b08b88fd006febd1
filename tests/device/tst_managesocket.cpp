#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/linkrequests.h"
#include "device/managesocket.h"
#include "common/seams.h"
#include "tests/common/pipewatch.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/device/rawpeer.h"
#include "tests/device/standinfixture.h"

using M = PhoneStandIn::Misbehaviour;

namespace {

QStringList texts(const QSignalSpy& spy)
{
    QStringList list;
    for (const auto& args : spy)
        list << args.at(0).toString();
    return list;
}

QStringList allLines(const QSignalSpy& spy)
{
    QStringList list;
    for (const auto& args : spy)
        list += args.at(0).toStringList();
    return list;
}

// Connects and waits until the stand-in has the connection (its first
// request has arrived), so that what the test makes it send reaches the link.
bool connectTo(ManageSocket& link, StandInHost& host)
{
    if (!link.connectHost(host.address(), host.tcpPort(), false))
        return false;
    return StandIn::waitFor([&host] { return host.count(LinkRequests::DeviceInfoReq) >= 1; });
}

// Asks for a screenshot that the test sends itself: the stand-in takes the
// request without answering it.
bool askScreenshot(ManageSocket& link, StandInHost& host)
{
    host.call([](PhoneStandIn* s) { s->setMisbehaviour(M::Silence); });
    const int asked = host.count(LinkRequests::CatchScreenReq);
    link.catchScreen(0);
    return StandIn::waitFor([&host, asked] { return host.count(LinkRequests::CatchScreenReq) > asked; });
}

// A package file of size bytes in dir.
QString bigPackage(const QTemporaryDir& dir, int size)
{
    const QString path = dir.filePath("big.qmr");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(size, 'x'));
    return path;
}

// The phone stops reading and an upload fills everything between it and
// the link; the upload fails at the write bound and leaves the rest of its
// window in the socket.
bool fillWithAStalledUpload(ManageSocket& link, StandInHost& host, const QTemporaryDir& dir)
{
    host.call([](PhoneStandIn* s) {
        s->setRecordChunks(false);
        s->setMisbehaviour(M::StallReads);
    });
    return !link.runScript(bigPackage(dir, 32 * 1024 * 1024)).isEmpty()
           && link.socketState() == QAbstractSocket::ConnectedState;
}

// The path the link reports for a picture the stand-in sends (in chunks of
// sixteen bytes): empty when it was not saved, "no report" when none came.
QString receiveScreenshot(const QByteArray& picture)
{
    auto host = StandIn::start(StandIn::options());
    ManageSocket link(nullptr);
    QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
    if (!connectTo(link, *host) || !askScreenshot(link, *host))
        return QStringLiteral("no connection");
    host->call([picture](PhoneStandIn* s) { s->sendScreenshot(picture, 16); });
    if (!StandIn::waitFor([&shots] { return shots.count() >= 1; }))
        return QStringLiteral("no report");
    return shots.at(0).at(0).toString();
}

// The stand-in falls silent, still taking connections, and answers again
// from the next connection on: a phone that was busy, not frozen.
void silentUntilReconnected(StandInHost& host)
{
    host.call([](PhoneStandIn* s) {
        s->setMisbehaviour(M::Silence);
        QObject::connect(s, &PhoneStandIn::clientConnected, s, [s] { s->setMisbehaviour(M::None); });
    });
}

} // namespace

class tst_ManageSocket : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The link's debug lines (one per message) would drown the output.
        QLoggingCategory::setFilterRules("default.debug=false");
    }

    void init()
    {
        Seams::clearIntervals();
        // Long by default so that only the test that wants ticks gets them.
        Seams::setInterval("ManageSocket.heartbeat", 600000);
        Seams::setInterval("ManageSocket.logBatch", 600000);
        Seams::setInterval("ManageSocket.nameWait", 600000);
    }

    void firstDeviceInformationEstablishes()
    {
        auto o = StandIn::options();
        o.name = QString::fromUtf8("Pad;one:\x01x\xc3\xa9");
        o.appVersion = "2.0.020";
        o.misbehaviour = M::Silence;  // answers only when told
        auto host = StandIn::start(o);

        ManageSocket link(nullptr);
        QSignalSpy names(&link, &ManageSocket::changeDeviceName);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QSignalSpy answered(&link, &ManageSocket::connectAnswered);
        QVERIFY(link.connectHost("127.0.0.1", host->tcpPort(), true));
        QTRY_COMPARE(host->count(LinkRequests::DeviceInfoReq), 1);
        QVERIFY(!link.isConnected());
        // The request is answered once the phone has said its name.
        QCOMPARE(answered.count(), 0);
        QVERIFY(link.awaitsName());

        host->call([](PhoneStandIn* s) { s->sendDeviceInfo(); });
        QTRY_COMPARE(names.count(), 1);
        QVERIFY(link.isConnected());
        QCOMPARE(answered.count(), 1);
        QCOMPARE(answered.at(0).at(0).toBool(), true);
        QVERIFY(!link.awaitsName());
        QCOMPARE(names.at(0).at(0).toString(), QString::fromUtf8("Pad_one__x\xc3\xa9"));
        QCOMPARE(names.at(0).at(1).toString(), QString("2.0.020"));
        QCOMPARE(texts(logs), QStringList{"connect successful"});
        QVERIFY(!link.localAddress().isEmpty());

        // A second answer is a heartbeat answer: silent.
        host->call([](PhoneStandIn* s) {
            s->sendDeviceInfo();
            s->sendStarted();
        });
        QSignalSpy started(&link, &ManageSocket::stopRunning);
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(names.count(), 1);
        QCOMPARE(texts(logs), QStringList{"connect successful"});
        QCOMPARE(answered.count(), 1);
    }

    // A connect request whose connection comes up but whose phone never says
    // its name fails once, saying why, and leaves nothing behind: no
    // connection, no heartbeat reconnecting in silence.
    void connectWithoutAName_data()
    {
        QTest::addColumn<PhoneStandIn::Misbehaviour>("mode");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("why");
        const QString silent = "error:the phone took the connection but did not send its name within 1 seconds";
        QTest::newRow("a phone that answers nothing") << M::Silence << false << silent;
        QTest::newRow("a phone that reads nothing") << M::StallReads << false << silent;
        QTest::newRow("a phone that closes before its name")
            << M::Silence << true << "error:the phone closed the connection before it sent its name";
    }

    void connectWithoutAName()
    {
        QFETCH(PhoneStandIn::Misbehaviour, mode);
        QFETCH(bool, closes);
        QFETCH(QString, why);
        // Nothing can ever answer: the bound only ends the wait.
        Seams::setInterval("ManageSocket.nameWait", 300);
        Seams::setInterval("ManageSocket.heartbeat", 20);
        auto o = StandIn::options();
        o.misbehaviour = mode;
        auto host = StandIn::start(o);
        if (closes) {
            host->call([](PhoneStandIn* s) {
                QObject::connect(s, &PhoneStandIn::clientConnected, s, &PhoneStandIn::closeClient);
            });
        }
        ManageSocket link(nullptr);
        QSignalSpy answered(&link, &ManageSocket::connectAnswered);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QSignalSpy lost(&link, &ManageSocket::connected);
        QVERIFY(link.connectHost("127.0.0.1", host->tcpPort(), true));
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.at(0).at(0).toBool(), false);
        QCOMPARE(texts(logs), QStringList({why, "connect failed"}));
        QCOMPARE(link.socketState(), QAbstractSocket::UnconnectedState);
        QVERIFY(!link.isConnected());
        // A heartbeat still going would tick, and reconnect at its fourth
        // silent tick, before a timer of five of its periods started now.
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QSignalSpy laterFired(&later, &QTimer::timeout);
        later.start(100);
        QTRY_COMPARE(laterFired.count(), 1);
        QCOMPARE(answered.count(), 1);
        QCOMPARE(lost.count(), 0);  // never established: no loss to report
        QCOMPARE(texts(logs).size(), 2);
        QCOMPARE(host->connections(), 1);
    }

    void connectFailure_data()
    {
        QTest::addColumn<bool>("report");
        QTest::newRow("reported") << true;
        QTest::newRow("silent") << false;
    }

    // A connect that gets no connection says why in the pane, as the
    // system reported it, whether or not "connect failed" is told there.
    void connectFailure()
    {
        QFETCH(bool, report);
        ManageSocket link(nullptr);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QTest::ignoreMessage(QtCriticalMsg, "can not connect  the ip : 127.0.0.1");  // no quotes in the log
        const quint16 port = StandIn::closedPort();
        QVERIFY(!link.connectHost("127.0.0.1", port, report));
        QVERIFY(!link.isConnected());
        QCOMPARE(link.connectFailure(), QString("the connection was refused"));
        const QString why = QString("error:no connection to 127.0.0.1, port %1: the connection was refused").arg(port);
        const QStringList said = report ? QStringList{why, "connect failed"} : QStringList{why};
        QCOMPARE(texts(logs), said);
    }

    // A request to give up a connect attempt that comes after the attempt
    // (the dialog closed late) leaves the heartbeat's reconnects working.
    void reconnectAfterAnAbandonedConnect()
    {
        Seams::setInterval("ManageSocket.heartbeat", 250 * TestEnv::kWaitScale);
        auto host = StandIn::start(StandIn::options());
        auto flags = std::make_shared<LinkFlags>();
        ManageSocket link(nullptr, flags);
        QSignalSpy lost(&link, &ManageSocket::connected);
        QVERIFY(connectTo(link, *host));
        QTRY_VERIFY(link.isConnected());
        flags->stopConnect = true;
        silentUntilReconnected(*host);
        QTRY_VERIFY(host->connections() >= 2);
        // The answers on the new connection keep the link.
        const int requests = host->count(LinkRequests::DeviceInfoReq);
        QTRY_VERIFY_WITH_TIMEOUT(host->count(LinkRequests::DeviceInfoReq) >= requests + 8, 10000);
        QCOMPARE(lost.count(), 0);
        QVERIFY(link.isConnected());
    }

    // Every wait of the link ends soon after it is silenced or its thread
    // is asked to end; the request comes from another thread, as the GUI's.
    void waitsEndWhenAsked_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<QString>("flag");
        QTest::newRow("upload to a phone that reads nothing, pause") << "upload" << "paused";
        QTest::newRow("upload to a phone that reads nothing, thread ends") << "upload" << "ending";
        QTest::newRow("stop request behind a backed-up upload, pause") << "stop" << "paused";
        QTest::newRow("reconnect series, pause") << "reconnect" << "paused";
        QTest::newRow("reconnect series, thread ends") << "reconnect" << "ending";
    }

    void waitsEndWhenAsked()
    {
        QFETCH(QString, wait);
        QFETCH(QString, flag);
        Seams::setInterval("ManageSocket.reconnectWait", 600000);
        if (wait == "reconnect")
            Seams::setInterval("ManageSocket.heartbeat", 10);
        auto o = StandIn::options("127.0.0.90");
        o.tcpPort = StandIn::closedPort("127.0.0.90");
        auto host = StandIn::start(o);
        auto flags = std::make_shared<LinkFlags>();
        ManageSocket link(nullptr, flags);
        QSignalSpy lost(&link, &ManageSocket::connected);
        QVERIFY(link.connectHost("127.0.0.90", host->tcpPort(), false));
        QTRY_VERIFY(link.isConnected());
        QTemporaryDir dir;
        const QString path = dir.filePath("big.qmr");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(32 * 1024 * 1024, 'x'));
        f.close();

        std::unique_ptr<StandIn::HangingListener> hanging;
        if (wait == "reconnect") {
            // The phone's port now takes connections but never completes
            // one: each reconnect try would wait its whole time.
            host->call([](PhoneStandIn* s) {
                s->stopListening();
                s->setMisbehaviour(M::Silence);
            });
            hanging = std::make_unique<StandIn::HangingListener>("127.0.0.90", host->tcpPort());
            QVERIFY(hanging->bound);
        } else {
            host->call([](PhoneStandIn* s) { s->setMisbehaviour(M::StallReads); });
        }
        std::atomic<bool> asked{false};
        std::atomic<bool> returned{false};
        std::atomic<bool> rescued{false};
        bool lostBeforeAsked = false;
        connect(&link, &ManageSocket::connected, this, [&] { lostBeforeAsked = lostBeforeAsked || !asked; });
        {
            struct Joined : std::thread
            {
                using std::thread::thread;
                ~Joined() { join(); }
            };
            struct Returned
            {
                std::atomic<bool>& flag;
                ~Returned() { flag = true; }
            };
            // The GUI thread's part: it asks once the wait is under way.  A
            // wait that did not end then would have lasted its own bound
            // (half a minute for a write, ten minutes for a reconnect try);
            // long before that the phone reads again, so that an upload that
            // went on completes, which the checks below see.
            Joined gui([&] {
                if (hanging) {
                    while (hanging->attempts() == 0 && !returned)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
                asked = true;
                (flag == "paused" ? flags->paused : flags->ending) = true;
                QDeadlineTimer bound(20000 * TestEnv::kWaitScale);
                while (!returned && !bound.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (!returned && !hanging) {
                    rescued = true;
                    host->call([](PhoneStandIn* s) { s->setMisbehaviour(M::None); });
                }
            });
            const Returned done{returned};  // set before the thread is joined
            if (wait == "upload") {
                QVERIFY(!link.runScript(path).isEmpty());
            } else if (wait == "stop") {
                QVERIFY(!link.runScript(path).isEmpty());
                link.stopRun();
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(asked && lost.count() == 1, 20000);
                QVERIFY(!lostBeforeAsked);  // the series was still trying
            }
        }
        QVERIFY(asked);
        QVERIFY(!rescued);
    }

    void stopConnectEndsAPendingAttempt()
    {
        // The attempt would wait ten minutes for the port that never
        // answers; long before, the port answers, so an attempt that was not
        // given up connects.
        Seams::setInterval("ManageSocket.connectWait", 600000);
        StandIn::HangingListener listener;
        auto flags = std::make_shared<LinkFlags>();
        ManageSocket link(nullptr, flags);
        std::atomic<bool> returned{false};
        std::atomic<bool> rescued{false};
        std::thread other([&] {
            // Once the attempt is under way (a new request starts afresh).
            while (listener.attempts() == 0 && !returned)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            flags->stopConnect = true;  // what the GUI thread does
            QDeadlineTimer bound(20000 * TestEnv::kWaitScale);
            while (!returned && !bound.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!returned) {
                rescued = true;
                listener.answer();
            }
        });
        const bool ok = link.connectHost("127.0.0.1", listener.port, false);
        returned = true;
        other.join();
        QVERIFY(!rescued);
        QVERIFY(!ok);
        QCOMPARE(link.socketState(), QAbstractSocket::UnconnectedState);
    }

    void uploadChunks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("chunks");
        QTest::newRow("24,577 bytes: 24,576 + 1") << 24577 << QList<int>{24576, 1};
        QTest::newRow("exactly one chunk") << 24576 << QList<int>{24576};
        QTest::newRow("small") << 10 << QList<int>{10};
        // The file is read and sent a batch of chunks at a time: the chunks
        // are the same across a batch's end.
        const int batch = ManageSocket::kUploadBatch / ManageSocket::kChunkSize;
        const auto whole = [](int count) { return QVector<int>(count, 24576).toList(); };
        QTest::newRow("exactly one batch") << batch * 24576 << whole(batch);
        QTest::newRow("past a batch, cut short") << (batch + 1) * 24576 + 5 << (whole(batch + 1) << 5);
        QTest::newRow("empty file: no frame") << 0 << QList<int>{};
    }

    void uploadChunks()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, chunks);
        auto host = StandIn::start(StandIn::options());
        QTemporaryDir dir;
        const QString path = dir.filePath("my.game.qmr");
        QByteArray content(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            content[i] = char(i * 7);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        ManageSocket link(nullptr);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QVERIFY(connectTo(link, *host));
        QCOMPARE(link.runScript(path), QString());
        QTRY_COMPARE(host->count(LinkRequests::ScriptPlayReq), chunks.size());
        QStringList t = texts(logs);
        t.removeAll("connect successful");  // the answer to the connection's request
        QCOMPARE(t, QStringList({"start to run script...", "send message over..."}));

        QByteArray joined;
        int i = 0;
        for (const auto& r : host->requests()) {
            if (r.subcmd != LinkRequests::ScriptPlayReq)
                continue;
            const auto m = StandIn::parse(r.frame);
            QCOMPARE(m.result(), 0);
            const auto& fo = m.script_play_req().file_object();
            QCOMPARE(m.script_play_req().script_name(), std::string("my"));
            QCOMPARE(fo.id(), 11);
            QCOMPARE(int(fo.filetype()), 109);
            QCOMPARE(fo.size(), quint64(size));
            QCOMPARE(int(fo.file_bytes().size()), chunks.at(i++));
            joined += QByteArray::fromStdString(fo.file_bytes());
        }
        QCOMPARE(joined, content);
    }

    void unopenablePackageIsAFailure()
    {
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QVERIFY(connectTo(link, *host));
        // A pipe under the package's name is not read: it would hold the
        // link thread for good.
        QTemporaryDir dir;
        QVERIFY(makePipe(dir.filePath("x.qmr")));
        {
            PipeWatch watch(dir.filePath("x.qmr"));
            QVERIFY(!link.runScript(dir.filePath("x.qmr")).isEmpty());
            QVERIFY2(watch.finish(), "the upload waited on the pipe");
        }
        // The package is named, and why it was not sent follows.
        QCOMPARE(texts(logs).last(), "error:cannot open the script package " + dir.filePath("x.qmr") + "\nthe file ("
                                         + dir.filePath("x.qmr") + ") is not a regular file, it is not read");
        QCOMPARE(link.runScript("/nonexistent/folder/x.qmr"),
                 "cannot open the script package /nonexistent/folder/x.qmr\nthe file or its folder does not exist");
        const QStringList t = texts(logs);
        QVERIFY(!t.contains("send message over..."));
        QVERIFY(t.last().startsWith("error:"));
        QVERIFY(t.last().contains("/nonexistent/folder/x.qmr"));
        QCOMPARE(host->count(LinkRequests::ScriptPlayReq), 0);
    }

    void pauseEndsAnUpload()
    {
        auto host = StandIn::start(StandIn::options());
        QTemporaryDir dir;
        const QString path = dir.filePath("big.qmr");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(48 * 1024 * 1024, 'x'));
        f.close();
        const int allChunks = 48 * 1024 * 1024 / ManageSocket::kChunkSize;

        auto flags = std::make_shared<LinkFlags>();
        ManageSocket link(nullptr, flags);
        QVERIFY(connectTo(link, *host));
        // The pause arrives from another thread once the phone has the
        // first chunk, as the GUI's would during a long upload.
        host->call([flags](PhoneStandIn* s) {
            QObject::connect(s, &PhoneStandIn::requestReceived, s, [flags](int subcmd) {
                if (subcmd == LinkRequests::ScriptPlayReq)
                    flags->paused = true;
            });
        });
        // Cut short: the upload is no success, and the pane says why.
        QSignalSpy cut(&link, &ManageSocket::logMessage);
        QCOMPARE(link.runScript(path), QString("the connection to the phone was closed"));
        QCOMPARE(texts(cut).last(), QString("error:the package was not delivered: the connection to the phone was closed"));
        QVERIFY(!texts(cut).contains("send message over..."));
        QVERIFY(flags->paused);
        // Chunks still held by the socket go out before a request written
        // after them on the same connection: once the phone has that
        // request, it has had every chunk the upload ever wrote.
        const int asked = host->count(LinkRequests::DeviceInfoReq);
        link.getDeviceName();
        QTRY_COMPARE(host->count(LinkRequests::DeviceInfoReq), asked + 1);
        QVERIFY2(host->count(LinkRequests::ScriptPlayReq) < allChunks,
                 qPrintable(QString::number(host->count(LinkRequests::ScriptPlayReq))));

        // Paused: a new upload does not even start (the drop that follows a
        // pause is what the pane is told).
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QVERIFY(!link.runScript(path).isEmpty());
        QVERIFY(logs.isEmpty());
    }

    // An upload that ends early is no "package sent": the pane says that the
    // package was not delivered, and why.
    void uploadNotDelivered_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("why");
        QTest::newRow("the phone stops reading") << "stall" << "the phone took no data for 1 seconds";
        QTest::newRow("the phone closes the connection") << "close" << "the connection to the phone was closed";
    }

    void uploadNotDelivered()
    {
        QFETCH(QString, road);
        QFETCH(QString, why);
        // The phone that stops reading never reads again: the bound only
        // ends the wait.
        Seams::setInterval("ManageSocket.writeWait", road == "stall" ? 300 : 600000);
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QVERIFY(connectTo(link, *host));
        QTRY_VERIFY(link.isConnected());
        host->call([road](PhoneStandIn* s) {
            s->setRecordChunks(false);
            QObject::connect(s, &PhoneStandIn::requestReceived, s, [s, road](int subcmd) {
                if (subcmd != LinkRequests::ScriptPlayReq)
                    return;
                if (road == "stall")
                    s->setMisbehaviour(M::StallReads);
                else
                    s->closeClient();
            });
        });
        QTemporaryDir dir;
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QCOMPARE(link.runScript(bigPackage(dir, 32 * 1024 * 1024)), why);
        QCOMPARE(texts(logs).first(), QString("start to run script..."));
        QCOMPARE(texts(logs).last(), "error:the package was not delivered: " + why);
        QVERIFY(!texts(logs).contains("send message over..."));
    }

    // Requests never wait for the phone: behind an upload the phone stopped
    // taking, each returns at once, where a wait for the phone would last
    // the whole write bound.
    void requestsNeverWait_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("stop") << "stop";
        QTest::newRow("screenshot") << "screenshot";
        QTest::newRow("device information") << "device";
    }

    void requestsNeverWait()
    {
        QFETCH(QString, request);
        Seams::setInterval("ManageSocket.writeWait", 300);
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QVERIFY(connectTo(link, *host));
        QTRY_VERIFY(link.isConnected());
        QTemporaryDir dir;
        QVERIFY(fillWithAStalledUpload(link, *host, dir));
        // From now on a wait for the phone would last ten minutes; long
        // before, the phone reads again, so a call that waited returns then.
        Seams::setInterval("ManageSocket.writeWait", 600000);
        std::atomic<bool> returned{false};
        std::atomic<bool> rescued{false};
        std::thread guard([&] {
            QDeadlineTimer bound(20000 * TestEnv::kWaitScale);
            while (!returned && !bound.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!returned) {
                rescued = true;
                host->call([](PhoneStandIn* s) { s->setMisbehaviour(M::None); });
            }
        });
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        if (request == "stop")
            link.stopRun();
        else if (request == "screenshot")
            link.catchScreen(0);
        else
            link.getDeviceName();
        returned = true;
        guard.join();
        QVERIFY(!rescued);
        if (request == "stop")
            QCOMPARE(texts(logs), QStringList{"send stop command..."});
        else
            QCOMPARE(texts(logs), QStringList());
    }

    // What the phone never takes is reported at the write bound: the stop
    // says it was not sent; the screenshot gets its one answer, the failure,
    // and the picture the phone sends once it reads again is left out.
    void unsentRequestsAreReported_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("stop") << "stop";
        QTest::newRow("screenshot") << "screenshot";
    }

    void unsentRequestsAreReported()
    {
        QFETCH(QString, request);
        Seams::setInterval("ManageSocket.writeWait", 300);
        QTemporaryDir shotsDir;
        ManageSocket::setScreenshotPath(shotsDir.path());
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QVERIFY(connectTo(link, *host));
        QTRY_VERIFY(link.isConnected());
        QTemporaryDir dir;
        QVERIFY(fillWithAStalledUpload(link, *host, dir));
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        if (request == "stop") {
            link.stopRun();
            QTRY_COMPARE(texts(logs).size(), 2);
            QCOMPARE(texts(logs), QStringList({"send stop command...",
                                               "error:the stop command was not sent: the phone took no data for 1 seconds"}));
        } else {
            link.catchScreen(0);
            QTRY_COMPARE(shots.count(), 1);
            QCOMPARE(shots.at(0).at(0).toString(), QString());
            // The phone reads again and answers the request with its picture;
            // a message sent after it shows that the picture has come.
            host->call([](PhoneStandIn* s) { s->setMisbehaviour(M::None); });
            QTRY_COMPARE(host->count(LinkRequests::CatchScreenReq), 1);
            host->call([](PhoneStandIn* s) { s->sendStarted(); });
            QTRY_COMPARE(state.count(), 1);
            QCOMPARE(shots.count(), 1);
            QVERIFY(QDir(shotsDir.path()).isEmpty());
        }
        ManageSocket::setScreenshotPath(QString());
    }

    void framing_data()
    {
        QTest::addColumn<PhoneStandIn::Misbehaviour>("mode");
        QTest::addColumn<bool>("bad");
        QTest::newRow("no marker") << M::NoMarker << true;
        QTest::newRow("length with bit 31") << M::Bit31Length << true;
        QTest::newRow("zero length frames are ignored") << M::ZeroLength << false;
        QTest::newRow("byte by byte") << M::ByteByByte << false;
        QTest::newRow("two frames in one write") << M::TwoInOne << false;
        QTest::newRow("missing fields: acted on") << M::MissingFields << false;
    }

    void framing()
    {
        QFETCH(PhoneStandIn::Misbehaviour, mode);
        QFETCH(bool, bad);
        auto o = StandIn::options();
        o.misbehaviour = bad ? M::Silence : mode;
        auto host = StandIn::start(o);

        ManageSocket link(nullptr);
        QSignalSpy errors(&link, &ManageSocket::sockError);
        QSignalSpy names(&link, &ManageSocket::changeDeviceName);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QVERIFY(connectTo(link, *host));
        if (bad) {
            // One bad frame: one report, and nothing of it is acted on.
            host->call([mode](PhoneStandIn* s) {
                s->setMisbehaviour(mode);
                s->sendStarted();
            });
            QTRY_COMPARE(errors.count(), 1);
            QCOMPARE(state.count(), 0);
        } else {
            // The answer to the connection's request, then one more message.
            host->call([](PhoneStandIn* s) { s->sendStarted(); });
            QTRY_COMPARE(state.count(), 1);
            QCOMPARE(names.count(), 1);
            QCOMPARE(names.at(0).at(1).toString(), mode == M::MissingFields ? QString() : QString("2.1.0"));
            QCOMPARE(errors.count(), 0);
        }

        // The next well-formed data is read afresh.
        host->call([](PhoneStandIn* s) {
            s->setMisbehaviour(M::None);
            s->sendStopped();
        });
        QTRY_COMPARE(state.count(), bad ? 1 : 2);
        QCOMPARE(state.last().at(0).toInt(), 1);
        QCOMPARE(errors.count(), bad ? 1 : 0);
    }

    void oversizedFrameIsAFramingError()
    {
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy bad(&link, &ManageSocket::sockError);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QVERIFY(connectTo(link, *host));
        QByteArray head("s");
        FrameCutter::appendLittleEndian(head, 16u * 1024 * 1024 + 1);
        host->call([head](PhoneStandIn* s) { s->sendRaw(head + QByteArray(1000, 'z')); });
        QTRY_COMPARE(bad.count(), 1);
        host->call([](PhoneStandIn* s) { s->sendStarted(); });
        QTRY_COMPARE(state.count(), 1);
        QCOMPARE(bad.count(), 1);
    }

    void logLineFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain") << "hello" << "^\\[\\d\\d:\\d\\d:\\d\\d\\] hello\\n$";
        QTest::newRow("error prefix, after the time")
            << "error:main.lua:3: boom" << "^\\[\\d\\d:\\d\\d:\\d\\d\\] error message:main.lua:3: boom\\n$";
        QTest::newRow("prefix is case-sensitive") << "Error:x" << "^\\[\\d\\d:\\d\\d:\\d\\d\\] Error:x\\n$";
        QTest::newRow("empty") << "" << "^\\[\\d\\d:\\d\\d:\\d\\d\\] \\n$";
    }

    void logLineFormat()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        const QString line = ManageSocket::formatLogLine(text);
        QVERIFY2(QRegularExpression(pattern).match(line).hasMatch(), qPrintable(line));
    }

    // What a line of the phone becomes in the pane, in each language: an
    // error line under its label, and the end that the debugger's Stop gives
    // a script as the stop it is, no error.
    void phoneLinesAsShown_data()
    {
        QTest::addColumn<QString>("translation");  // empty: the source texts
        QTest::addColumn<QString>("text");         // as the phone sends it
        QTest::addColumn<QString>("shown");        // after the time
        const struct {
            const char* name;
            const char* text;
            const char* source;
            const char* chinese;
            const char* english;
        } rows[] = {
            {"a script's error", "error:main.lua:3: boom", "error message:main.lua:3: boom",
             "错误信息：main.lua:3: boom", "Error: main.lua:3: boom"},
            {"the debugger's Stop", "error:debugging stopped", "the debugger stopped the script",
             "调试器已停止脚本", "The debugger stopped the script."},
            {"a script's own error of other words", "error:debugging stopped here", "error message:debugging stopped here",
             "错误信息：debugging stopped here", "Error: debugging stopped here"},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.name) << "" << row.text << row.source;
            QTest::newRow(qPrintable(QString(row.name) + ", Chinese"))
                << "tavrin_cn.qm" << row.text << QString::fromUtf8(row.chinese);
            QTest::newRow(qPrintable(QString(row.name) + ", English")) << "tavrin_en.qm" << row.text << row.english;
        }
    }

    void phoneLinesAsShown()
    {
        QFETCH(QString, translation);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const RowLanguage language(translation);
        QVERIFY(language.loaded());
        Seams::setInterval("ManageSocket.logBatch", 30);
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy batchSpy(&link, &ManageSocket::logMessages);
        QVERIFY(connectTo(link, *host));
        host->call([text](PhoneStandIn* s) { s->sendLog(text); });
        QTRY_COMPARE(allLines(batchSpy).size(), 1);
        const QString line = allLines(batchSpy).first();
        QVERIFY2(QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d\\] ").match(line).hasMatch(), qPrintable(line));
        QCOMPARE(line.mid(11), shown + "\n");
    }

    // Each row: lines (of a given length) sent before the first tick, then
    // per following tick the number of script lines in its batch, the index
    // of its first line and how many left-out lines a note at its end
    // counts (0: no note).
    void logBatching_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("batches");
        QTest::addColumn<QList<int>>("firsts");
        QTest::addColumn<QList<int>>("notes");
        QTest::newRow("3,000 lines: three batches")
            << 3000 << 8 << QList<int>{1000, 1000, 1000, 0} << QList<int>{0, 1000, 2000} << QList<int>{0, 0, 0};
        QTest::newRow("1,000 lines: one batch") << 1000 << 8 << QList<int>{1000, 0} << QList<int>{0} << QList<int>{0};
        QTest::newRow("12,000 lines: the backlog keeps the newest 2,000, the gap is noted")
            << 12000 << 8 << QList<int>{1000, 1000, 1000, 0} << QList<int>{0, 10000, 11000} << QList<int>{9000, 0, 0};
        QTest::newRow("11,000 lines: 10,000 left is no backlog yet")
            << 11000 << 8 << QList<int>{1000, 1000} << QList<int>{0, 1000} << QList<int>{0, 0};
        QTest::newRow("40,000 lines between two ticks stay bounded")
            << 40000 << 8 << QList<int>{1000, 1000, 1000, 0} << QList<int>{0, 38000, 39000}
            << QList<int>{37000, 0, 0};
        // 4,000 characters make lines of 8,024 bytes as held: 32 to a batch.
        QTest::newRow("long lines: batches bounded in bytes")
            << 100 << 4000 << QList<int>{32, 32, 32, 4, 0} << QList<int>{0, 32, 64, 96} << QList<int>{0, 0, 0, 0};
        // 10 MB of lines: beyond the first batch only the newest 2 MiB (261
        // lines) stay.
        QTest::newRow("long lines: the backlog is bounded in bytes")
            << 1300 << 4000 << QList<int>{32, 32} << QList<int>{0, 1300 - 261} << QList<int>{1300 - 32 - 261, 0};
    }

    void logBatching()
    {
        QFETCH(int, lines);
        QFETCH(int, length);
        QFETCH(QList<int>, batches);
        QFETCH(QList<int>, firsts);
        QFETCH(QList<int>, notes);
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy batchSpy(&link, &ManageSocket::logMessages);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QVERIFY(connectTo(link, *host));
        host->call([lines, length](PhoneStandIn* s) {
            QStringList l;
            for (int i = 0; i < lines; ++i) {
                QString text = QString("line %1").arg(i);
                l << text.leftJustified(length, QLatin1Char('.'));
            }
            s->sendLogs(l);
            s->sendStarted();  // marks the end of the lines
        });
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 1, 20000);
        const QRegularExpression note("\\] (\\d+) log lines left out: the phone sent them faster than they can be shown\\n$");
        for (int i = 0; i < batches.size(); ++i) {
            QVERIFY(QMetaObject::invokeMethod(&link, "showLogTimeout"));
            if (batches.at(i) == 0) {
                QCOMPARE(batchSpy.count(), i);
                break;
            }
            QCOMPARE(batchSpy.count(), i + 1);
            QStringList batch = batchSpy.at(i).at(0).toStringList();
            int noted = 0;
            const auto m = note.match(batch.last());
            if (m.hasMatch()) {
                noted = m.captured(1).toInt();
                batch.removeLast();
            }
            QCOMPARE(noted, notes.at(i));
            QCOMPARE(batch.size(), batches.at(i));
            QVERIFY2(batch.first().contains(QString("] line %1.").arg(firsts.at(i)))
                         || batch.first().endsWith(QString("] line %1\n").arg(firsts.at(i))),
                     qPrintable(batch.first().left(40)));
        }
    }

    // A log text longer than the bound is cut at a character boundary with
    // a note of the rest; names and versions are bounded and cleaned.
    void peerTextBounds_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("line");
        const int max = ManageSocket::kMaxLogLineBytes;
        QTest::newRow("at the bound: whole") << QByteArray(max, 'a') << QString(max, 'a');
        QTest::newRow("one byte over") << QByteArray(max + 1, 'a')
                                       << QString(max, 'a') + " (1 more bytes left out)";
        // "é" is two bytes; the cut would split the one at the bound.
        QTest::newRow("no split character")
            << QByteArray(max - 1, 'a') + QByteArray("\xc3\xa9") + "b"
            << QString(max - 1, 'a') + " (3 more bytes left out)";
        QTest::newRow("16 MiB line") << QByteArray(16 * 1024 * 1024, 'z')
                                     << QString(max, 'z') + QString(" (%1 more bytes left out)").arg(16 * 1024 * 1024 - max);
    }

    void peerTextBounds()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, line);
        QCOMPARE(ManageSocket::logTextOf(text.toStdString()), line);
    }

    void namesAreBounded()
    {
        QCOMPARE(ManageSocket::sanitizeDeviceName("a;b:c\n" + QString(100, 'x')), "a_b_c_" + QString(58, 'x'));
        // A surrogate pair is not split at the bound.
        const QString emoji = QString::fromUtf8("\xf0\x9f\x93\xb1");
        QCOMPARE(ManageSocket::sanitizeDeviceName(QString(63, 'p') + emoji), QString(63, 'p'));
        QCOMPARE(ManageSocket::sanitizeAppVersion("ios:2.0.6\r\n"), QString("ios:2.0.6__"));
        QCOMPARE(ManageSocket::sanitizeAppVersion(QString(300, '9')).size(), ManageSocket::kMaxNameLength);
    }

    // Status lines come after the script's lines that arrived before them.
    void statusAfterPendingLines()
    {
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy batches(&link, &ManageSocket::logMessages);
        QSignalSpy states(&link, &ManageSocket::logMessage);
        // The lines and the stop answer in the order the window gets them:
        // a refusal's reason comes before the end it explains.
        QStringList order;
        connect(&link, &ManageSocket::logMessages, &link, [&order](const QStringList& lines) { order += lines; });
        connect(&link, &ManageSocket::stopRunning, &link, [&order](int s) { order << QString("stopRunning(%1)").arg(s); });
        QVERIFY(connectTo(link, *host));
        QTRY_VERIFY(texts(states).contains("connect successful"));
        host->call([](PhoneStandIn* s) {
            s->sendLogs({"last words", "really last"});
            s->sendStopped();
        });
        QTRY_COMPARE(allLines(batches).size(), 3);
        QVERIFY(allLines(batches).at(0).endsWith("] last words\n"));
        QVERIFY(allLines(batches).at(1).endsWith("] really last\n"));
        QVERIFY(allLines(batches).at(2).endsWith("] running is stoped\n"));
        QVERIFY(!texts(states).contains("running is stoped"));
        QCOMPARE(order.size(), 4);
        QCOMPARE(order.last(), QString("stopRunning(1)"));
        // With nothing pending, a status line goes out at once.
        link.stopRun();
        QCOMPARE(texts(states).last(), QString("send stop command..."));
    }

    void logTimerDeliversBatches()
    {
        Seams::setInterval("ManageSocket.logBatch", 30);
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy batchSpy(&link, &ManageSocket::logMessages);
        QVERIFY(connectTo(link, *host));
        host->call([](PhoneStandIn* s) {
            s->sendLog("one");
            s->sendLog("error:two");
        });
        QTRY_COMPARE(allLines(batchSpy).size(), 2);
        QVERIFY(allLines(batchSpy).at(0).endsWith("] one\n"));
        QVERIFY(allLines(batchSpy).at(1).endsWith("] error message:two\n"));
    }

    void screenshots()
    {
        QTemporaryDir dir;
        ManageSocket::setScreenshotPath(dir.filePath("shots"));
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
        QVERIFY(connectTo(link, *host));

        link.catchScreen(1);
        QTRY_COMPARE(host->count(LinkRequests::CatchScreenReq), 1);
        for (const auto& r : host->requests()) {
            if (r.subcmd == LinkRequests::CatchScreenReq)
                QCOMPARE(StandIn::parse(r.frame).device_screen_req().script_coordinate(), 1);
        }
        QTRY_COMPARE(shots.count(), 1);  // the stand-in's picture, in chunks

        const QByteArray picture = StandIn::png(250000);
        // Twice in a row: the second lands within the same second as a rule,
        // and must not replace the first.
        QVERIFY(askScreenshot(link, *host));
        host->call([picture](PhoneStandIn* s) { s->sendScreenshot(picture, 30000); });
        QTRY_COMPARE(shots.count(), 2);
        QVERIFY(askScreenshot(link, *host));
        host->call([picture](PhoneStandIn* s) { s->sendScreenshot(picture, 70000); });
        QTRY_COMPARE(shots.count(), 3);
        const QStringList paths = texts(shots);
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 3);
        for (int i = 1; i < 3; ++i) {
            QVERIFY(paths.at(i).startsWith(dir.filePath("shots") + "/"));
            QVERIFY(paths.at(i).endsWith(".png"));
            QFile f(paths.at(i));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), picture);
        }
        // Nothing else is left beside them.
        QCOMPARE(QDir(dir.filePath("shots")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
        ManageSocket::setScreenshotPath(QString());
    }

    // A screenshot gets what the umask leaves of rw-rw-rw-, as every file the
    // program makes; the part file of a save that was stopped goes at the
    // next save, one another writer holds stays.
    void screenshotModeAndLeftovers_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 027") << 027;
    }

    void screenshotModeAndLeftovers()
    {
        QFETCH(int, mask);
        QTemporaryDir dir;
        ManageSocket::setScreenshotPath(dir.path());
        QVERIFY(TestEnv::writeFile(dir.filePath(".screenshot-stopped.part"), "cut"));
        QVERIFY(TestEnv::writeFile(dir.filePath(".screenshot-writing.part"), "half"));
        const int held = ::open(QFile::encodeName(dir.filePath(".screenshot-writing.part")).constData(), O_RDONLY);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        const mode_t before = ::umask(mode_t(mask));
        const QString path = receiveScreenshot(StandIn::png(200));
        ::umask(before);
        ::close(held);
        QVERIFY2(path.startsWith(dir.path() + "/"), qPrintable(path));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(QString::number(info.st_mode & 07777, 8), QString::number(0666 & ~mask, 8));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 (QStringList{".screenshot-writing.part", QFileInfo(path).fileName()}));
        ManageSocket::setScreenshotPath(QString());
    }

    // The screenshots folder is taken once, as its path leads; the sweep of
    // stopped part files and the picture's own part file and name all go
    // below it.  Swapped for a link afterwards, it sends nothing to where
    // the link points and removes nothing there.
    void screenshotFolderSwappedForALink_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("after it was listed for parts to sweep") << "listed";
        QTest::newRow("after it was checked, before the picture is written") << "checked";
    }

    void screenshotFolderSwappedForALink()
    {
        QFETCH(QString, when);
        QTemporaryDir dir;
        const QString folder = dir.filePath("shots");
        const QString outside = dir.filePath("outside");
        const QString aside = dir.filePath("aside");
        QVERIFY(TestEnv::writeFile(folder + "/.screenshot-stopped.part", "cut"));
        QVERIFY(TestEnv::writeFile(outside + "/.screenshot-stopped.part", "the user's own"));
        struct Restore {
            ~Restore()
            {
                Seams::reset();
                ManageSocket::setScreenshotPath(QString());
            }
        } restore;
        bool linked = false;
        const auto swap = [&] {
            if (!linked)
                linked = QDir().rename(folder, aside) && QFile::link(outside, folder);
        };
        Seams::afterFolderListed = [&](const QString&) {
            if (when == "listed")
                swap();
        };
        Seams::afterFolderChecked = [&](const QString&) {
            if (when == "checked")
                swap();
        };
        ManageSocket::setScreenshotPath(folder);
        const QByteArray picture = StandIn::png(200);
        const QString path = receiveScreenshot(picture);
        QVERIFY(linked);
        QCOMPARE(TestEnv::entriesBelow(outside), QStringList{".screenshot-stopped.part"});
        QCOMPARE(TestEnv::readAll(outside + "/.screenshot-stopped.part"), QByteArray("the user's own"));
        // The picture is in the folder that was taken, the stopped part gone.
        const QString name = QFileInfo(path).fileName();
        QVERIFY2(name.endsWith(".png"), qPrintable(path));
        QCOMPARE(TestEnv::entriesBelow(aside), QStringList{name});
        QCOMPARE(TestEnv::readAll(aside + "/" + name), picture);
    }

    void screenshotNameClashGetsASuffix()
    {
        QTemporaryDir dir;
        ManageSocket::setScreenshotPath(dir.path());
        // Files already named after this second and the next: neither may
        // be replaced.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList taken;
        for (int s = 0; s < 2; ++s) {
            const QString path = dir.filePath(now.addSecs(s).toString("yyyyMMddhhmmss") + ".png");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
            taken << path;
        }
        const QByteArray picture = StandIn::png(300);
        const QString path = receiveScreenshot(picture);
        QVERIFY2(path.endsWith("_1.png"), qPrintable(path));
        QVERIFY(taken.contains(path.left(path.size() - 6) + ".png"));
        for (const QString& t : taken) {
            QFile f(t);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
        }
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), picture);
        ManageSocket::setScreenshotPath(QString());
    }

    // Each way a screenshot can fail: the answer is the empty path (the
    // capture window's box), the pane says why, and nothing is left in the
    // folder under a picture's name.
    void screenshotFaults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<quint64>("announced");  // 0: the bytes' own size
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("said");  // the pane's line
        const QByteArray picture = StandIn::png(2500);
        QTest::newRow("announced above 64 MiB")
            << picture << 1000 << quint64(64ull * 1024 * 1024 + 1) << true
            << "error:the phone announced a screenshot of 67108865 bytes; at most 64 MiB are taken";
        QTest::newRow("announced 0 bytes")
            << QByteArray() << 1000 << quint64(0) << true << "error:the phone announced a screenshot of 0 bytes";
        QTest::newRow("past the size after the first chunk")
            << picture << 1000 << quint64(1500) << true << "error:the phone sent more picture bytes than it announced";
        QTest::newRow("one chunk past the size")
            << picture << 2500 << quint64(1500) << true << "error:the phone sent more picture bytes than it announced";
        QTest::newRow("not a picture, 580 bytes")
            << QByteArray(580, 'n') << 100 << quint64(0) << true
            << "error:the phone's screenshot is not a whole PNG picture";
        QTest::newRow("a cut picture announced at its cut size")
            << picture.left(1800) << 1000 << quint64(0) << true
            << "error:the phone's screenshot is not a whole PNG picture";
        QTest::newRow("a picture with bytes after its end")
            << picture + QByteArray(20, 'x') << 1000 << quint64(0) << true
            << "error:the phone's screenshot is not a whole PNG picture";
        QTest::newRow("folder not writable")
            << StandIn::png(200) << 100 << quint64(0) << false << "error:the screenshot could not be saved in ";
        // Every chunk of the file whole with its checksum, but no one picture.
        QTest::newRow("the header of a picture with the data of a smaller one")
            << StandIn::headerWithDataOf(StandIn::picture(QSize(64, 64)), StandIn::picture(QSize(8, 8))) << 100
            << quint64(0) << true << "error:the phone's screenshot does not decode as one picture";
        QTest::newRow("the header of a picture with the data of a larger one")
            << StandIn::headerWithDataOf(StandIn::picture(QSize(8, 8)), StandIn::picture(QSize(64, 64))) << 7
            << quint64(0) << true << "error:the phone's screenshot does not decode as one picture";
        QTest::newRow("a header of more pixels than any screen")
            << StandIn::headerWithDataOf(StandIn::picture(QSize(20000, 1)), StandIn::picture(QSize(8, 8))) << 4
            << quint64(0) << true << "error:the phone's screenshot is too large: 20000 x 1 pixels";
    }

    void screenshotFaults()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, chunk);
        QFETCH(quint64, announced);
        QFETCH(bool, writable);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ManageSocket::setScreenshotPath(writable ? dir.path() : dir.filePath("file/below"));
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QSignalSpy status(&link, &ManageSocket::logMessage);
        QVERIFY(connectTo(link, *host));
        QVERIFY(askScreenshot(link, *host));
        host->call([=](PhoneStandIn* s) {
            s->sendScreenshot(bytes, chunk, announced);
            s->sendStarted();
        });
        QTRY_COMPARE(state.count(), 1);
        QCOMPARE(shots.count(), 1);
        QCOMPARE(shots.at(0).at(0).toString(), QString());
        QStringList lines = texts(status);
        lines.removeAll("connect successful");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(said), qPrintable(lines.first()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"file"});
        ManageSocket::setScreenshotPath(QString());
    }

    // Why a screenshot's announced size is refused, in each language.
    void screenshotSizeReasons_data()
    {
        QTest::addColumn<QString>("translation");  // empty: the source texts
        QTest::addColumn<quint64>("size");
        QTest::addColumn<QString>("said");
        const quint64 over = 64ull * 1024 * 1024 + 1;
        QTest::newRow("0 bytes") << "" << quint64(0) << "the phone announced a screenshot of 0 bytes";
        QTest::newRow("0 bytes, Chinese") << "tavrin_cn.qm" << quint64(0)
                                          << QString::fromUtf8("手机声明的截图大小为 0 字节");
        QTest::newRow("0 bytes, English") << "tavrin_en.qm" << quint64(0)
                                          << "the phone announced a screenshot of 0 bytes";
        QTest::newRow("above 64 MiB, Chinese")
            << "tavrin_cn.qm" << over << QString::fromUtf8("手机声明的截图大小为 67108865 字节，截图最多只能有 64 MiB");
        QTest::newRow("above 64 MiB, English")
            << "tavrin_en.qm" << over
            << "the phone announced a screenshot of 67108865 bytes; a screenshot may have at most 64 MiB";
    }

    void screenshotSizeReasons()
    {
        QFETCH(QString, translation);
        QFETCH(quint64, size);
        QFETCH(QString, said);
        const RowLanguage language(translation);
        QVERIFY(language.loaded());
        QCOMPARE(ManageSocket::screenSizeRefusedText(size), said);
    }

    // A slow phone and two requests: the rest of the first picture (the
    // phone held upright) comes after the second request (the phone on its
    // side), ahead of the second picture.  Each picture goes to its own
    // request: the first one's to nobody once its wait has ended, never to
    // the second; nothing is saved but whole pictures.
    void screenshotsOfASlowPhone_data()
    {
        QTest::addColumn<QString>("first");        // what became of the first request before the second
        QTest::addColumn<QStringList>("answers");  // in order: "" (no picture), or the picture's size
        QTest::addColumn<int>("notSaved");         // pane lines of pictures that came after their wait
        QTest::newRow("the user gave the first up") << "gave up" << QStringList{"", "480x320"} << 1;
        QTest::newRow("the first one's wait ran out") << "ran out" << QStringList{"", "480x320"} << 1;
        QTest::newRow("the first one still waits") << "waits" << QStringList{"320x480", "480x320"} << 0;
    }

    void screenshotsOfASlowPhone()
    {
        QFETCH(QString, first);
        QFETCH(QStringList, answers);
        QFETCH(int, notSaved);
        Seams::setInterval("ManageSocket.screenshotWait", first == "ran out" ? 1000 : 600000);
        QTemporaryDir dir;
        ManageSocket::setScreenshotPath(dir.path());
        auto o = StandIn::options();
        o.screenshotChunk = 1000;
        auto host = StandIn::start(o);
        ManageSocket link(nullptr);
        QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QSignalSpy status(&link, &ManageSocket::logMessage);
        QVERIFY(connectTo(link, *host));
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(M::ScreenLate); });
        link.catchScreen(0);
        QTRY_COMPARE(host->count(LinkRequests::CatchScreenReq), 1);
        // The first half has reached the link once an answer sent after it has.
        host->call([](PhoneStandIn* s) { s->sendStarted(); });
        QTRY_COMPARE(state.count(), 1);
        if (first == "ran out") {
            QTRY_COMPARE_WITH_TIMEOUT(shots.count(), 1, 20000);
            Seams::setInterval("ManageSocket.screenshotWait", 600000);
        } else if (first == "gave up") {
            link.giveUpScreenshots();
            QCOMPARE(shots.count(), 1);
        } else {
            QCOMPARE(shots.count(), 0);
        }
        link.catchScreen(1);
        QTRY_COMPARE(shots.count(), answers.size());
        // Nothing more answers either request.
        host->call([](PhoneStandIn* s) { s->sendStarted(); });
        QTRY_COMPARE(state.count(), 2);
        QCOMPARE(shots.count(), answers.size());
        QStringList seen;
        QStringList saved;
        for (const auto& args : shots) {
            const QString path = args.at(0).toString();
            const QSize size = path.isEmpty() ? QSize() : QImage(path).size();
            seen << (path.isEmpty() ? QString() : QString("%1x%2").arg(size.width()).arg(size.height()));
            if (!path.isEmpty())
                saved << QFileInfo(path).fileName();
        }
        QCOMPARE(seen, answers);
        saved.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), saved);
        QCOMPARE(texts(status).count("a picture the phone sent after its wait had ended was not saved"), notSaved);
        ManageSocket::setScreenshotPath(QString());
    }

    // The phone answers the requests in their order, each picture in chunks
    // of any size (the PNG signature may span chunks).  Each answer goes to
    // the oldest request: a picture of a request given up is left out,
    // never given to a later one.  The test answers for the phone; pictures
    // A, B and C differ in size.
    void screenshotAnswersInOrder_data()
    {
        // "ask", "give up" (the computer); "send X", "send X first" (its first
        // half), "send X rest" (the phone)
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("answers");  // in order: "" (no picture) or the picture's name
        QTest::addColumn<int>("notSaved");         // pane lines of pictures that came after their wait
        for (int chunk : {1, 4, 7}) {
            QTest::addRow("one request, chunks of %d bytes", chunk)
                << chunk << QStringList{"ask", "send A"} << QStringList{"A"} << 0;
        }
        QTest::newRow("two requests, each its own picture")
            << 100 << QStringList{"ask", "ask", "send A", "send B"} << QStringList{"A", "B"} << 0;
        QTest::newRow("the first given up, asked again")
            << 4 << QStringList{"ask", "give up", "ask", "send A", "send B"} << QStringList{"", "B"} << 1;
        QTest::newRow("three requests, the first two given up")
            << 7 << QStringList{"ask", "give up", "ask", "give up", "ask", "send A", "send B", "send C"}
            << QStringList{"", "", "C"} << 2;
        QTest::newRow("the rest of a picture given up, after the next request")
            << 100 << QStringList{"ask", "send A first", "give up", "ask", "send A rest", "send B"}
            << QStringList{"", "B"} << 1;
        QTest::newRow("the rest of a picture still waited for, after the next request")
            << 100 << QStringList{"ask", "send A first", "ask", "send A rest", "send B"} << QStringList{"A", "B"} << 0;
        QTest::newRow("given up while its picture came, nothing asked since")
            << 1 << QStringList{"ask", "send A first", "give up", "send A rest"} << QStringList{""} << 1;
    }

    void screenshotAnswersInOrder()
    {
        QFETCH(int, chunk);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, answers);
        QFETCH(int, notSaved);
        const QMap<QString, QSize> sizes{{"A", QSize(30, 40)}, {"B", QSize(40, 30)}, {"C", QSize(20, 20)}};
        QTemporaryDir dir;
        ManageSocket::setScreenshotPath(dir.path());
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QSignalSpy status(&link, &ManageSocket::logMessage);
        QVERIFY(connectTo(link, *host));
        for (const QString& step : steps) {
            if (step == "ask") {
                QVERIFY(askScreenshot(link, *host));
            } else if (step == "give up") {
                link.giveUpScreenshots();
            } else {
                const QStringList words = step.split(' ');
                const QByteArray bytes = StandIn::picture(sizes.value(words.at(1)));
                // Whole chunks of the first half, then the rest, under the
                // whole picture's size.
                const int half = qMax(1, bytes.size() / 2 / chunk) * chunk;
                const QByteArray part = words.size() < 3 ? bytes : words.at(2) == "first" ? bytes.left(half)
                                                                                        : bytes.mid(half);
                host->call([part, chunk, bytes](PhoneStandIn* s) { s->sendScreenshot(part, chunk, bytes.size()); });
            }
        }
        // A start sent last marks the end of the pictures.
        host->call([](PhoneStandIn* s) { s->sendStarted(); });
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 1, 20000);
        QStringList seen;
        QStringList saved;
        for (const auto& args : shots) {
            const QString path = args.at(0).toString();
            seen << (path.isEmpty() ? QString() : sizes.key(QImage(path).size(), "?"));
            if (!path.isEmpty())
                saved << QFileInfo(path).fileName();
        }
        QCOMPARE(seen, answers);
        saved.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), saved);
        QCOMPARE(texts(status).count("a picture the phone sent after its wait had ended was not saved"), notSaved);
        ManageSocket::setScreenshotPath(QString());
    }

    // One request, one answer: whatever the phone sends for a request that
    // has had its answer, or that nobody made, is left out.  Each part is the
    // size a picture's chunks announce (above 64 MiB: refused) and the bytes
    // sent (in chunks of 100).
    void screenshotAnsweredOnce_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QList<int>>("announced");
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<QStringList>("expected");  // "" for an empty path, "file:<size>" for a file
        const int refused = 65 * 1024 * 1024;
        QTest::newRow("refused chunks around an accepted one, then a good picture")
            << true << QList<int>{refused, 300, refused, 300} << QList<int>{200, 200, 200, 300} << QStringList{""};
        QTest::newRow("a second picture for one request")
            << true << QList<int>{200, 300} << QList<int>{200, 300} << QStringList{"file:200"};
        QTest::newRow("a picture nobody asked for") << false << QList<int>{200} << QList<int>{200} << QStringList{};
    }

    void screenshotAnsweredOnce()
    {
        QFETCH(bool, asked);
        QFETCH(QList<int>, announced);
        QFETCH(QList<int>, sent);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        ManageSocket::setScreenshotPath(dir.path());
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QVERIFY(connectTo(link, *host));
        if (asked)
            QVERIFY(askScreenshot(link, *host));
        host->call([=](PhoneStandIn* s) {
            for (int i = 0; i < announced.size(); ++i)
                s->sendScreenshot(StandIn::png(sent.at(i), char('a' + i)), 100, quint64(announced.at(i)));
            s->sendStarted();  // marks the end of the pictures
        });
        QTRY_COMPARE(state.count(), 1);
        QCOMPARE(shots.count(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const QString path = shots.at(i).at(0).toString();
            if (expected.at(i).isEmpty())
                QCOMPARE(path, QString());
            else
                QCOMPARE(QFileInfo(path).size(), expected.at(i).mid(5).toLongLong());
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 expected.filter("file:").size());
        ManageSocket::setScreenshotPath(QString());
    }

    // Every request gets one answer in bounded time, however the phone
    // answers it: the picture, or a failure with its reason in the pane.
    // The phone answers every heartbeat meanwhile.
    void screenshotAlwaysAnswered_data()
    {
        QTest::addColumn<M>("phone");
        QTest::addColumn<bool>("picture");  // a picture is saved; otherwise the empty path
        QTest::addColumn<QString>("said");  // the pane's status line; empty: none
        QTest::newRow("past the size twice, then the whole picture in one chunk")
            << M::ScreenOverrun << true << QString();
        QTest::newRow("half a picture, then heartbeats only")
            << M::ScreenCut << false << QString("error:the phone sent no picture within 4 s");
    }

    void screenshotAlwaysAnswered()
    {
        QFETCH(M, phone);
        QFETCH(bool, picture);
        QFETCH(QString, said);
        // A bound short only where no picture comes: a picture never races it.
        // Three silent ticks of the heartbeat make the link reconnect: at a
        // tick of a second only a machine that ran neither side for three
        // seconds would, and a few ticks still fall inside the wait.
        Seams::setInterval("ManageSocket.screenshotWait", picture ? 600000 : 4000);
        Seams::setInterval("ManageSocket.heartbeat", 1000);
        QTemporaryDir dir;
        ManageSocket::setScreenshotPath(dir.path());
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
        QSignalSpy status(&link, &ManageSocket::logMessage);
        QVERIFY(connectTo(link, *host));
        host->call([phone](PhoneStandIn* s) { s->setMisbehaviour(phone); });
        link.catchScreen(0);
        QTRY_COMPARE_WITH_TIMEOUT(shots.count(), 1, 20000);
        const QString path = shots.at(0).at(0).toString();
        if (picture) {
            QCOMPARE(QImage(path).size(), QSize(320, 480));  // the stand-in's picture, whole
        } else {
            QCOMPARE(path, QString());
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        QStringList lines = texts(status);
        lines.removeAll("connect successful");
        QCOMPARE(lines, said.isEmpty() ? QStringList() : QStringList{said});
        // The link stays, on its one connection; a wait that ended at its
        // bound had heartbeats go on, answered, all along.
        QVERIFY(link.isConnected());
        QCOMPARE(host->connections(), 1);
        if (!picture)
            QVERIFY(host->count(LinkRequests::DeviceInfoReq) > 1);
        ManageSocket::setScreenshotPath(QString());
    }

    void screenshotOnAFullDisk_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fill");
        // Small enough to sit in a write buffer until the file is closed.
        QTest::newRow("small picture, full disk") << 200 << true;
        QTest::newRow("large picture, full disk") << 200000 << true;
        QTest::newRow("picture larger than the room left") << 200000 << false;
    }

    // A screenshot that does not fit is reported failed (the empty path, so
    // the capture window says "catch screen failed"), and nothing that
    // looks like a picture, whole or cut, is left in the folder.
    void screenshotOnAFullDisk()
    {
        QFETCH(int, size);
        QFETCH(bool, fill);
        QTemporaryDir dir;
        const QString folder = dir.filePath("shots");
        SmallDisk disk(folder);
        SMALLDISK_OR_SKIP(disk);
        if (fill)
            QVERIFY(disk.fill());
        ManageSocket::setScreenshotPath(folder);
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
        QVERIFY(connectTo(link, *host));
        QVERIFY(askScreenshot(link, *host));
        const QByteArray picture = StandIn::png(size);
        host->call([picture](PhoneStandIn* s) { s->sendScreenshot(picture, 30000); });
        QTRY_COMPARE(shots.count(), 1);
        QCOMPARE(shots.at(0).at(0).toString(), QString());
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        QCOMPARE(left, fill ? QStringList{"filler"} : QStringList());
        ManageSocket::setScreenshotPath(QString());
    }

    void heartbeatAnswered()
    {
        // Three silent ticks make the link reconnect: ticks long enough
        // that a loaded machine's pauses never add up to three of them.
        Seams::setInterval("ManageSocket.heartbeat", 250 * TestEnv::kWaitScale);
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy lost(&link, &ManageSocket::connected);
        QSignalSpy names(&link, &ManageSocket::changeDeviceName);
        QVERIFY(connectTo(link, *host));
        QTRY_VERIFY_WITH_TIMEOUT(host->count(LinkRequests::DeviceInfoReq) >= 5, 20000);
        QCOMPARE(host->connections(), 1);
        QCOMPARE(lost.count(), 0);
        QCOMPARE(names.count(), 1);
        QVERIFY(link.isConnected());
    }

    void heartbeatSilenceReconnects()
    {
        // The answer after the reconnect must come before the next round is
        // due: ticks long enough for a loaded machine.
        Seams::setInterval("ManageSocket.heartbeat", 250 * TestEnv::kWaitScale);
        auto o = StandIn::options();
        auto host = StandIn::start(o);
        ManageSocket link(nullptr);
        QSignalSpy lost(&link, &ManageSocket::connected);
        QSignalSpy names(&link, &ManageSocket::changeDeviceName);
        QVERIFY(connectTo(link, *host));
        QTRY_COMPARE(names.count(), 1);
        // The fourth silent tick reconnects; the connection stays
        // established.  Each answer on the new connection has a message
        // behind it: once the link reports that message, it has read an
        // answer that came after the reconnect.
        QSignalSpy behind(&link, &ManageSocket::stopRunning);
        host->call([](PhoneStandIn* s) {
            s->setMisbehaviour(M::Silence);
            QObject::connect(s, &PhoneStandIn::clientConnected, s, [s] {
                QObject::connect(s, &PhoneStandIn::requestReceived, s, [s](int subcmd) {
                    if (subcmd == LinkRequests::DeviceInfoReq) {
                        s->sendDeviceInfo();
                        s->sendStarted();
                    }
                });
            });
        });
        QTRY_VERIFY(host->connections() >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(behind.count() >= 8, 10000);
        QCOMPARE(names.count(), 1);  // no new announcement
        QCOMPARE(lost.count(), 0);
        QVERIFY(link.isConnected());
    }

    // A phone whose script app is stopped, not closed: its system still
    // takes connections, so every reconnect "succeeds", and nothing ever
    // comes.  The link is lost once, when the reconnect has brought nothing
    // by the time the next one is due.
    void heartbeatFrozenPhoneIsLost()
    {
        Seams::setInterval("ManageSocket.heartbeat", 50 * TestEnv::kWaitScale);
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy lost(&link, &ManageSocket::connected);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QSignalSpy names(&link, &ManageSocket::changeDeviceName);
        QVERIFY(connectTo(link, *host));
        QTRY_COMPARE(names.count(), 1);
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(M::Silence); });
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(lost.at(0).at(0).toBool(), false);
        QVERIFY(host->connections() >= 2);  // it did reconnect first
        QVERIFY(!link.isConnected());
        QVERIFY(link.deviceName().isEmpty());
        QCOMPARE(texts(logs).count("disconnect from host"), 1);
        // The reconnect was said, once, before the loss.
        QCOMPARE(texts(logs).filter(QRegularExpression("^the phone has not answered for \\d+ seconds: reconnecting\\.\\.\\.$")).size(), 1);
        QCOMPARE(texts(logs).last(), QString("disconnect from host"));
        // The connection that brought nothing is given up, not kept open.
        QTRY_VERIFY(host->disconnections() >= 1);
    }

    void heartbeatReconnectsExhausted()
    {
        Seams::setInterval("ManageSocket.heartbeat", 20);
        auto o = StandIn::options();
        auto host = StandIn::start(o);
        ManageSocket link(nullptr);
        QSignalSpy lost(&link, &ManageSocket::connected);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QSignalSpy names(&link, &ManageSocket::changeDeviceName);
        QVERIFY(connectTo(link, *host));
        QTRY_COMPARE(names.count(), 1);
        host->call([](PhoneStandIn* s) {
            s->setMisbehaviour(M::Silence);
            s->stopListening();
        });
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(lost.at(0).at(0).toBool(), false);
        QVERIFY(!link.isConnected());
        QVERIFY(link.deviceName().isEmpty());
        QCOMPARE(texts(logs).count("disconnect from host"), 1);
        // The loss is final: a tick still going would write into no socket
        // (and every fourth start reconnecting) before a timer of five of
        // its periods started now in the same thread.
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QSignalSpy laterFired(&later, &QTimer::timeout);
        later.start(100);
        QTRY_COMPARE(laterFired.count(), 1);
        QCOMPARE(texts(logs).count("socket is not writable"), 0);
        QCOMPARE(texts(logs).last(), QString("disconnect from host"));
        QCOMPARE(lost.count(), 1);
    }

    void remoteClose_data()
    {
        QTest::addColumn<bool>("established");
        QTest::newRow("established: reported") << true;
        QTest::newRow("TCP only: not reported") << false;
    }

    void remoteClose()
    {
        QFETCH(bool, established);
        Seams::setInterval("ManageSocket.heartbeat", 20);
        auto o = StandIn::options();
        o.misbehaviour = established ? M::RemoteClose : M::Silence;
        auto host = StandIn::start(o);
        ManageSocket link(nullptr);
        QSignalSpy lost(&link, &ManageSocket::connected);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QVERIFY(connectTo(link, *host));
        if (!established) {
            QTRY_VERIFY(host->count(LinkRequests::DeviceInfoReq) >= 1);
            host->call([](PhoneStandIn* s) { s->closeClient(); });
        }
        QTRY_COMPARE(link.socketState(), QAbstractSocket::UnconnectedState);
        // A heartbeat still going would tick before a timer of five of its
        // periods started now in the same thread.
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QSignalSpy laterFired(&later, &QTimer::timeout);
        later.start(100);
        QTRY_COMPARE(laterFired.count(), 1);
        QCOMPARE(lost.count(), established ? 1 : 0);
        QCOMPARE(texts(logs).contains("disconnect from host"), established);
        QVERIFY(!link.isConnected());
        // Closed: timers stopped, no reconnect, no further requests.
        QCOMPARE(host->connections(), 1);
        QVERIFY(!texts(logs).contains("socket is not writable"));
    }

    void dropOnRequestAlwaysReports()
    {
        ManageSocket link(nullptr);
        QSignalSpy lost(&link, &ManageSocket::connected);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        link.disConnectLink();
        QCOMPARE(lost.count(), 1);
        QCOMPARE(lost.at(0).at(0).toBool(), false);
        QCOMPARE(texts(logs), QStringList{"disconnect from host"});
    }

    void requestsNeedASocket()
    {
        ManageSocket link(nullptr);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        link.getDeviceName();
        link.catchScreen(0);
        link.stopRun();
        QCOMPARE(texts(logs), QStringList({"socket is not writable", "socket is not writable", "socket is not writable"}));
    }

    void stopAnswered()
    {
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QVERIFY(connectTo(link, *host));
        link.stopRun();
        QVERIFY(texts(logs).contains("send stop command..."));
        QTRY_COMPARE(state.count(), 1);
        QCOMPARE(state.at(0).at(0).toInt(), 1);
        QVERIFY(texts(logs).contains("running is stoped"));
        const auto stops = host->requests(LinkRequests::ScriptStopReq);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops.last().frame, FrameCutter::frameToPhone(LinkRequests::stop()));
    }

    // The phone's answers name no request: a second "stopped" with nothing
    // started or asked since is left out (no second line, no second end);
    // one that answers something new is told.  While stops wait, a
    // "stopped" answers the oldest of them; one sent before the last job
    // ends only what ran before that job (state 2), never the job.
    void stopAnsweredOnce_data()
    {
        // "ask stop" (the computer), "job" (a job is asked for), "started" or
        // "stopped" (the phone), "wait N" (until N ends or starts have come)
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("states");  // stopRunning's states
        QTest::addColumn<int>("lines");          // "running is stoped" lines
        QTest::addColumn<int>("confirmed");      // "the phone confirmed the earlier stop" lines
        QTest::newRow("a stop answered twice")
            << QStringList{"ask stop", "stopped", "stopped"} << QList<int>{1} << 1 << 0;
        QTest::newRow("the end, then the end again")
            << QStringList{"started", "stopped", "stopped"} << QList<int>{0, 1} << 1 << 0;
        QTest::newRow("the end, then a stop asked and answered")
            << QStringList{"stopped", "wait 1", "ask stop", "stopped"} << QList<int>{1, 1} << 2 << 0;
        QTest::newRow("the end of two runs")
            << QStringList{"stopped", "started", "stopped"} << QList<int>{1, 0, 1} << 2 << 0;
        QTest::newRow("a stop answered after the next job started")
            << QStringList{"ask stop", "job", "started", "stopped"} << QList<int>{0, 2} << 0 << 1;
        QTest::newRow("a late answer, then the end of the next job")
            << QStringList{"ask stop", "job", "started", "stopped", "stopped"} << QList<int>{0, 2, 1} << 1 << 1;
        QTest::newRow("two stops, the first answered before the job")
            << QStringList{"ask stop", "ask stop", "stopped", "wait 1", "job", "stopped"} << QList<int>{1, 2} << 1 << 1;
        QTest::newRow("a stop of the job, after a job")
            << QStringList{"job", "ask stop", "stopped"} << QList<int>{1} << 1 << 0;
        QTest::newRow("a stop answered in time, then the end of the job")
            << QStringList{"ask stop", "stopped", "wait 1", "job", "started", "stopped"} << QList<int>{1, 0, 1} << 2 << 0;
    }

    void stopAnsweredOnce()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, states);
        QFETCH(int, lines);
        QFETCH(int, confirmed);
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QSignalSpy logs(&link, &ManageSocket::logMessage);
        QVERIFY(connectTo(link, *host));
        // The test answers for the phone.
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(M::Silence); });
        for (const QString& step : steps) {
            if (step.startsWith("wait ")) {
                QTRY_COMPARE(state.count(), step.mid(5).toInt());
            } else if (step == "job") {
                link.jobComing();
            } else if (step == "ask stop") {
                const int asked = host->count(LinkRequests::ScriptStopReq);
                link.stopRun();
                QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), asked + 1);
            } else {
                const bool started = step == "started";
                host->call([started](PhoneStandIn* s) { started ? s->sendStarted() : s->sendStopped(); });
            }
        }
        // A start sent last marks the end of the answers.
        host->call([](PhoneStandIn* s) { s->sendStarted(); });
        QTRY_COMPARE(state.count(), states.size() + 1);
        QList<int> seen;
        for (int i = 0; i < states.size(); ++i)
            seen << state.at(i).at(0).toInt();
        QCOMPARE(seen, states);
        QCOMPARE(texts(logs).count("running is stoped"), lines);
        QCOMPARE(texts(logs).count("the phone confirmed the earlier stop"), confirmed);
    }

    // A stop written right before the connection ends reaches the phone,
    // however the link ends it.  The phone is slow to read (its window is
    // full, so the stop still waits in the computer's socket) and has sent
    // bytes the link has not read yet: a socket closed so would be reset,
    // and the reset throws away what the phone has not received.
    void stopBeforeTheEndReachesThePhone_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("the user drops the link") << "drop";
        QTest::newRow("the link goes with its thread") << "destroyed";
        QTest::newRow("another phone is connected") << "another";
    }

    void stopBeforeTheEndReachesThePhone()
    {
        QFETCH(QString, end);
        RawPeer::Listener phone;
        auto link = std::make_unique<ManageSocket>(nullptr);
        QSignalSpy names(link.get(), &ManageSocket::changeDeviceName);
        QVERIFY(link->connectHost("127.0.0.1", phone.port(), false));
        RawPeer::Connection connection(phone.accept());
        QVERIFY(connection.isOpen());
        QVERIFY(connection.send(StandIn::deviceInfoFrame("Desk", "2.1.0")));
        QTRY_COMPARE(names.count(), 1);

        // A package the phone has not read yet, then the stop behind it.
        QTemporaryDir dir;
        QCOMPARE(link->runScript(bigPackage(dir, 64 * 1024)), QString());
        link->stopRun();
        // The phone's log line arrives; the link's thread is busy and has
        // not read it when the connection ends.
        VornProto::VornScriptIDEProto line;
        line.set_result(0);
        line.set_subcmd(9);
        line.mutable_log_response_req()->set_log_text("still printing");
        QVERIFY(connection.send(StandIn::phoneFrame(line)));
        if (end == "drop")
            link->disConnectLink();
        else if (end == "destroyed")
            link.reset();
        else
            QVERIFY(!link->connectHost("127.0.0.1", StandIn::closedPort(), false));

        QByteArray received;
        const RawPeer::End how = connection.readToTheEnd(received);
        QVERIFY2(received.endsWith(FrameCutter::frameToPhone(LinkRequests::stop())),
                 qPrintable(QString("%1 bytes came, the end %2").arg(received.size()).arg(RawPeer::endName(how))));
        QCOMPARE(RawPeer::endName(how), RawPeer::endName(RawPeer::End::Orderly));
    }

    void pausedLinkDropsReceivedData()
    {
        auto flags = std::make_shared<LinkFlags>();
        auto host = StandIn::start(StandIn::options());
        ManageSocket link(nullptr, flags);
        QSignalSpy state(&link, &ManageSocket::stopRunning);
        QSignalSpy names(&link, &ManageSocket::changeDeviceName);
        QVERIFY(connectTo(link, *host));
        QTRY_COMPARE(names.count(), 1);
        flags->paused = true;
        // The phone closes the connection right after the message: the link
        // sees the close only once it has read what came before it.
        host->call([](PhoneStandIn* s) {
            s->sendStarted();
            s->closeClient();
        });
        QTRY_COMPARE(link.socketState(), QAbstractSocket::UnconnectedState);
        QCOMPARE(state.count(), 0);
    }
};

TAVRIN_TEST_MAIN_PRIVATE_MOUNTS(tst_ManageSocket)
#include "tst_managesocket.moc"
