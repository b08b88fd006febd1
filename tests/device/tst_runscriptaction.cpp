#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "device/linkrequests.h"
#include "device/managesocket.h"
#include "device/runscriptaction.h"
#include "device/runscriptwindow.h"
#include "device/vmconnecthelper.h"
#include "projects/manageproject.h"
#include "shell/seams.h"
#include "tests/common/testmain.h"
#include "tests/device/fakeadb.h"
#include "tests/device/standinfixture.h"

namespace {

// The main window's side: both operations recorded, in the GUI thread.
class FakeWindow : public QObject, public RunScriptWindow
{
    Q_OBJECT
public:
    QList<ManageProject*> saved;
    QList<QThread*> threads;
    int depth = 0;
    int maxDepth = 0;
    std::function<void()> duringSave;
    std::function<bool(ManageProject*&)> createTemp;

    void saveProjectModifiedFiles(ManageProject* project) override
    {
        maxDepth = qMax(maxDepth, ++depth);
        saved << project;
        threads << QThread::currentThread();
        if (duringSave)
            duringSave();
        --depth;
    }
    bool CreateTempProjiect(ManageProject*& project) override
    {
        threads << QThread::currentThread();
        return createTemp ? createTemp(project) : false;
    }
};

// Records the worker's signals in the GUI thread, in order of arrival.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QStringList events;
    QStringList lines;

    explicit Recorder(RunScriptAction* a)
    {
        connect(a, &RunScriptAction::startAction, this, [this](ActionType t, QString m) { events << QString("start:%1:%2").arg(t).arg(m); });
        connect(a, &RunScriptAction::doingAction, this, [this](ActionType t, QString m) { events << QString("doing:%1:%2").arg(t).arg(m); });
        connect(a, &RunScriptAction::finishAction, this, [this](ActionType t, QString m) { events << QString("finish:%1:%2").arg(t).arg(m); });
        connect(a, &RunScriptAction::connected, this, [this](bool b) { events << QString("connected:%1").arg(b); });
        connect(a, &RunScriptAction::stopRunning, this, [this](int s) { events << QString("running:%1").arg(s); });
        connect(a, &RunScriptAction::changeDeviceName, this, [this](QString n, QString v) { events << "device:" + n + "/" + v; });
        connect(a, &RunScriptAction::connectResult, this, [this](bool b) { events << QString("result:%1").arg(b); });
        connect(a, &RunScriptAction::logMessages, this, [this](QStringList l) { lines += l; });
        connect(a, &RunScriptAction::logMessage, this, [this](QString l) { events << "log:" + l; });
    }
    bool has(const QString& e) const { return events.contains(e); }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& e : events)
            n += e.startsWith(prefix);
        return n;
    }
};

// The worker on its own thread, commanded like the main window does.
class Commander : public QObject
{
    Q_OBJECT
public:
    RunScriptAction action;
    MenuActionThread thread;

    Commander()
    {
        connect(&thread, &QThread::started, &action, &RunScriptAction::DoAction);
        connect(&thread, &QThread::finished, &action, &RunScriptAction::OnFinish);
        connect(this, &Commander::runScript, &action, &RunScriptAction::OnRunScript);
        connect(this, &Commander::stopRun, &action, &RunScriptAction::OnStopRun, Qt::BlockingQueuedConnection);
        connect(this, &Commander::disConnectLink, &action, &RunScriptAction::OnDisConnectLink, Qt::BlockingQueuedConnection);
        connect(this, &Commander::connectSocket, &action, &RunScriptAction::OnConnectSocket);
        connect(this, &Commander::screenshot, &action, &RunScriptAction::OnScreenshot);
    }
    ~Commander() override { ActionThread::stop(&thread, &action, 10000); }

    bool start()
    {
        ActionThread::start(&thread, &action);
        return StandIn::waitFor([this] { return linkNow() != nullptr; });
    }
    ManageSocket* linkNow()
    {
        if (!thread.isRunning())
            return nullptr;
        ManageSocket* link = nullptr;
        QMetaObject::invokeMethod(&action, [&] { link = action.link(); }, Qt::BlockingQueuedConnection);
        return link;
    }

signals:
    void runScript();
    void stopRun();
    void disConnectLink(bool quitThread);
    void connectSocket(QString ip, quint16 port, bool report);
    void screenshot(int orientation);
};

// A project in a work folder with the given entry script.
std::unique_ptr<ManageProject> makeProject(const QString& work, const QString& name, const QByteArray& main)
{
    auto p = std::make_unique<ManageProject>();
    p->createMyProject(QString("%1/%2/%2.qmrproj").arg(work, name), false);
    QFile f(p->getSourcePath() + "/main.lua");
    f.open(QIODevice::WriteOnly);
    f.write(main);
    return p;
}

struct PortOpener
{
    int fd = -1;
    void open(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7f000001);
        a.sin_port = htons(port);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
    }
    ~PortOpener()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class tst_RunScriptAction : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");
        registerActionType();
    }

    void init()
    {
        Seams::clearIntervals();
        Seams::setInterval("ManageSocket.heartbeat", 600000);
        Seams::setInterval("ManageSocket.logBatch", 30);
        VMConnectHelper::sStopConnect = false;
    }

    void cleanup() { Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR)); }

    void connectEstablishes()
    {
        auto o = StandIn::options("127.0.0.31");
        o.name = "Pad";
        o.appVersion = "2.0.020";
        auto host = StandIn::start(o);
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.31", host->tcpPort(), true);
        QTRY_VERIFY(r.has("device:Pad/2.0.020"));
        QVERIFY(r.has("result:1"));
        QVERIFY(r.has("log:connect successful"));
        QVERIFY(!ManageProject::getLocalIp().isEmpty());
    }

    // A failed connect: only 127.0.0.1 gets the emulator fallback and one
    // retry; the fake adb's forward makes the port answer in the last row.
    void connectFallback_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("forwardOpensPort");
        QTest::addColumn<QStringList>("adbCalls");
        QTest::addColumn<bool>("result");
        QTest::newRow("another address: no fallback") << "127.0.0.32" << false << QStringList{} << false;
        QTest::newRow("127.0.0.1, nothing found: two passes")
            << "127.0.0.1" << false
            << QStringList{"[start-server]", "[devices]", "[kill-server]", "[start-server]", "[devices]", "[kill-server]"}
            << false;
        QTest::newRow("127.0.0.1, forwarded: retried once")
            << "127.0.0.1" << true
            << QStringList{"[start-server]", "[devices]", "[-s][emulator-5554][forward][tcp:12121][tcp:12121]"} << true;
    }

    void connectFallback()
    {
        QFETCH(QString, ip);
        QFETCH(bool, forwardOpensPort);
        QFETCH(QStringList, adbCalls);
        QFETCH(bool, result);
        QTemporaryDir program;
        const QString devices = forwardOpensPort ? "List of devices attached\nemulator-5554\tdevice\n\n"
                                                 : "List of devices attached\n\n";
        QVERIFY(FakeAdb::install(program.path(), {{"", ""}, {devices, ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}}));
        Seams::setProgramDir(program.path());
        // The forward (call 3) lasts long enough for the port to open.
        FakeAdb::writeFile(program.filePath("adb/sleep.3"), "");
        const quint16 port = StandIn::closedPort(ip);

        PortOpener opener;
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            while (forwardOpensPort && !done) {
                if (FakeAdb::calls(program.path()).join("").contains("forward")) {
                    opener.open(port);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket(ip, port, true);
        QTRY_COMPARE_WITH_TIMEOUT(r.count("result:"), 1, 20000);
        done = true;
        watcher.join();
        QVERIFY(r.has(QString("result:%1").arg(result)));
        QCOMPARE(FakeAdb::calls(program.path()), adbCalls);
    }

    void stopConnectBreaksOff()
    {
        QTemporaryDir program;
        QVERIFY(FakeAdb::install(program.path()));
        Seams::setProgramDir(program.path());
        StandIn::HangingListener listener;  // the connect is never answered

        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.1", listener.port, true);
        QTimer::singleShot(150, this, [&c] { c.action.StopConnect(); });  // the dialog closes (GUI thread)
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(r.count("result:"), 1, 10000);
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(r.has("result:0"));
        QCOMPARE(FakeAdb::calls(program.path()), QStringList());  // no fallback
    }

    void runOnThePhone()
    {
        auto o = StandIn::options("127.0.0.33");
        o.runScripts = true;
        auto host = StandIn::start(o);
        QTemporaryDir work;
        auto project = makeProject(work.path(), "demo", "print('hello')\nprint('second')\n");

        FakeWindow window;
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.33", host->tcpPort(), false);
        QTRY_VERIFY(r.has("device:Stand-in phone/2.1.0"));

        c.action.setProject(project.get());
        c.action.setWindow(&window);
        c.action.setActionType(RunScript);
        emit c.runScript();
        QTRY_VERIFY_WITH_TIMEOUT(r.has("running:1"), 10000);
        QCOMPARE(window.saved, QList<ManageProject*>{project.get()});
        QCOMPARE(window.threads, QList<QThread*>{QThread::currentThread()});
        const QStringList expected{"start:1:", "doing:1:Be being packaged script, please later", "finish:1:success"};
        QStringList jobEvents;
        for (const QString& e : r.events) {
            if (e.startsWith("start:") || e.startsWith("doing:") || e.startsWith("finish:"))
                jobEvents << e;
        }
        QCOMPARE(jobEvents, expected);
        QVERIFY(r.events.indexOf("running:0") < r.events.indexOf("running:1"));
        QTRY_COMPARE(r.lines.size(), 2);
        QVERIFY(r.lines.at(0).endsWith("] hello\n"));
        QVERIFY(r.lines.at(1).endsWith("] second\n"));
        QVERIFY(QFile::exists(work.filePath("demo/demo.qmr")));
        QCOMPARE(host->packages().size(), 1);
        QCOMPARE(host->packages().at(0).scriptName, QString("demo"));
        QCOMPARE(host->packages().at(0).error, QString());
        QCOMPARE(host->scriptExits(), QList<int>{0});
    }

    void runFailures_data()
    {
        QTest::addColumn<bool>("withProject");
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<QString>("doing");
        QTest::newRow("no project") << false << QByteArray() << "An error occurred while trying to run the script";
        QTest::newRow("packaging fails") << true << QByteArray("local x = = 1\n") << "export script failed:";
    }

    void runFailures()
    {
        QFETCH(bool, withProject);
        QFETCH(QByteArray, main);
        QFETCH(QString, doing);
        QTemporaryDir work;
        auto project = makeProject(work.path(), "broken", main);
        FakeWindow window;
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        c.action.setProject(withProject ? project.get() : nullptr);
        c.action.setWindow(&window);
        c.action.setActionType(RunScript);
        emit c.runScript();
        QTRY_COMPARE(r.count("finish:"), 1);
        QVERIFY(r.has("finish:1:"));
        QCOMPARE(r.count("doing:1:" + doing), 1);
        QVERIFY(!QFile::exists(work.filePath("broken/broken.qmr")));
    }

    void preview_data()
    {
        QTest::addColumn<bool>("made");
        QTest::newRow("temporary project sent, then deleted") << true;
        QTest::newRow("no temporary project") << false;
    }

    void preview()
    {
        QFETCH(bool, made);
        auto host = StandIn::start(StandIn::options("127.0.0.34"));
        QTemporaryDir work;
        auto current = makeProject(work.path(), "current", "print(1)\n");
        FakeWindow window;
        window.createTemp = [&](ManageProject*& p) {
            if (!made)
                return false;
            p = makeProject(work.path(), "tempProject", "print('preview')\n").release();
            return true;
        };
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.34", host->tcpPort(), false);
        QTRY_VERIFY(r.has("result:1"));
        QTRY_COMPARE(host->count(LinkRequests::DeviceInfoReq), 1);
        QTRY_VERIFY(r.count("device:") == 1);
        c.action.setProject(current.get());
        c.action.setWindow(&window);
        c.action.setActionType(PreviewUi);
        emit c.runScript();
        QTRY_COMPARE(r.count("finish:"), 1);
        QVERIFY(r.has(made ? "finish:2:success" : "finish:2:"));
        QCOMPARE(window.saved.size(), 0);
        QCOMPARE(window.threads, QList<QThread*>{QThread::currentThread()});
        if (made) {
            QTRY_VERIFY(!host->packages().isEmpty());
            QCOMPARE(host->packages().at(0).scriptName, QString("tempProject"));
            QCOMPARE(c.action.project(), nullptr);  // the worker holds no project afterwards
        } else {
            QCOMPARE(c.action.project(), current.get());
        }
    }

    // The window's blocking deliveries while the worker waits for the window.
    void commandsDuringTheWindowCall_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("stop request is served") << "stop";
        QTest::newRow("drop ending the thread is served") << "drop";
        QTest::newRow("second run waits for the first") << "run";
    }

    void commandsDuringTheWindowCall()
    {
        QFETCH(QString, command);
        auto host = StandIn::start(StandIn::options("127.0.0.35"));
        QTemporaryDir work;
        auto project = makeProject(work.path(), "demo", "print(1)\n");
        FakeWindow window;
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.35", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);

        bool returned = false;
        window.duringSave = [&] {
            if (window.saved.size() > 1)
                return;
            if (command == "stop") {
                emit c.stopRun();  // blocking: would never return if the worker only waited
            } else if (command == "drop") {
                c.action.Stop();
                emit c.disConnectLink(true);
            } else {
                emit c.runScript();
            }
            returned = true;
        };
        c.action.setProject(project.get());
        c.action.setWindow(&window);
        c.action.setActionType(RunScript);
        emit c.runScript();
        QTRY_VERIFY(returned);

        if (command == "stop") {
            QTRY_VERIFY(r.has("finish:1:success"));
            const QList<int> subcmds = host->subcmds();
            QVERIFY(subcmds.indexOf(LinkRequests::ScriptStopReq) >= 0);
            QVERIFY(subcmds.indexOf(LinkRequests::ScriptStopReq) < subcmds.indexOf(LinkRequests::ScriptPlayReq));
        } else if (command == "drop") {
            QTRY_VERIFY(c.thread.isFinished());
            QVERIFY(r.has("connected:0"));
            QVERIFY(!r.has("finish:1:success"));
            QCOMPARE(host->count(LinkRequests::ScriptPlayReq), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(r.count("finish:1:success"), 2, 10000);
            QCOMPARE(window.saved.size(), 2);
            QCOMPARE(window.maxDepth, 1);
            QCOMPARE(r.count("start:1:"), 2);
        }
    }

    void sendScriptForTheDebugger()
    {
        auto host = StandIn::start(StandIn::options("127.0.0.36"));
        QTemporaryDir dir;
        const QString package = dir.filePath("debug.qmr");
        FakeAdb::writeFile(package, QByteArray(30000, 'd'));
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.36", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);

        auto send = [&c](const QString& path) {
            bool ok = false;
            QMetaObject::invokeMethod(&c.action, "OnSendScript", Qt::BlockingQueuedConnection,
                                      Q_ARG(QString, path), Q_ARG(bool*, &ok));
            return ok;
        };
        QVERIFY(send(package));
        QTRY_COMPARE(host->count(LinkRequests::ScriptPlayReq), 2);
        QVERIFY(!send(dir.filePath("missing.qmr")));
        emit c.disConnectLink(false);
        QVERIFY(!send(package));
    }

    void dropKeepsOrEndsTheThread_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("drop for another device: thread and link stay") << false;
        QTest::newRow("drop: thread ends, link destroyed") << true;
    }

    void dropKeepsOrEndsTheThread()
    {
        QFETCH(bool, quit);
        auto host = StandIn::start(StandIn::options("127.0.0.37"));
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        QPointer<ManageSocket> link = c.linkNow();
        emit c.connectSocket("127.0.0.37", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);
        c.action.Stop();
        emit c.disConnectLink(quit);
        QTRY_VERIFY(r.has("connected:0"));
        QCOMPARE(c.action.quitOnDisconnect(), quit);
        if (quit) {
            QTRY_VERIFY(c.thread.isFinished());
            QTRY_VERIFY(link.isNull());
        } else {
            QTest::qWait(50);
            QVERIFY(c.thread.isRunning());
            QCOMPARE(c.linkNow(), link.data());
            // The kept thread takes the next connection.
            emit c.connectSocket("127.0.0.37", host->tcpPort(), false);
            QTRY_COMPARE(r.count("result:1"), 2);
        }
    }

    void lossOfAnEstablishedLinkEndsTheThread()
    {
        auto host = StandIn::start(StandIn::options("127.0.0.38"));
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.38", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);
        host->call([](PhoneStandIn* s) { s->closeClient(); });
        QTRY_VERIFY(r.has("connected:0"));
        QTRY_VERIFY(c.thread.isFinished());
    }

    void screenshotRequest()
    {
        QTemporaryDir shots;
        ManageSocket::setScreenshotPath(shots.path());
        auto host = StandIn::start(StandIn::options("127.0.0.39"));
        Commander c;
        QStringList paths;
        connect(&c.action, &RunScriptAction::getCatchScreen, this, [&](QString p) { paths << p; });
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.39", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);
        emit c.screenshot(2);
        QTRY_COMPARE(paths.size(), 1);
        QVERIFY(paths.at(0).startsWith(shots.path()));
        QImage picture(paths.at(0));
        QCOMPARE(picture.size(), QSize(320, 480));
        ManageSocket::setScreenshotPath(QString());
    }
};

TAVRIN_TEST_MAIN(tst_RunScriptAction)
#include "tst_runscriptaction.moc"
