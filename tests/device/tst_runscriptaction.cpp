#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/threadcall.h"
#include "device/linkrequests.h"
#include "device/managesocket.h"
#include "device/runscriptaction.h"
#include "device/vmconnecthelper.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "common/seams.h"
#include "tests/common/ownedworker.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/threadhold.h"
#include "tests/device/fakeadb.h"
#include "tests/device/standinfixture.h"

namespace {

// Records the worker's signals in the GUI thread, in order of arrival.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QStringList events;
    // What the output pane shows, in order: the script's lines (batches) and
    // the link's status lines, which travel apart.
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
        connect(a, &RunScriptAction::logMessage, this, [this](QString l) {
            events << "log:" + l;
            lines << ManageSocket::formatLogLine(l);
        });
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
    OwnedWorker<RunScriptAction> m_worker;

public:
    RunScriptAction& action = m_worker.worker();
    MenuActionThread& thread = m_worker.thread();

    Commander()
    {
        connect(&thread, &QThread::started, &action, &RunScriptAction::DoAction);
        connect(&thread, &QThread::finished, &action, &RunScriptAction::OnFinish);
        // As the main window does: every command queued, none waited for.
        connect(this, &Commander::runScript, &action, &RunScriptAction::OnRunScript, Qt::QueuedConnection);
        connect(this, &Commander::stopRun, &action, &RunScriptAction::OnStopRun, Qt::QueuedConnection);
        connect(this, &Commander::disConnectLink, &action, &RunScriptAction::OnDisConnectLink, Qt::QueuedConnection);
        connect(this, &Commander::connectSocket, &action, &RunScriptAction::OnConnectSocket);
        connect(this, &Commander::screenshot, &action, &RunScriptAction::OnScreenshot);
    }
    ~Commander() override { m_worker.end(); }

    bool start()
    {
        ActionThread::start(&thread, &action);
        return StandIn::waitFor([this] { return linkNow() != nullptr; });
    }
    ManageSocket* linkNow()
    {
        if (!thread.isRunning())
            return nullptr;
        return action.link();
    }

signals:
    void runScript(RunRequest request);
    void stopRun();
    void disConnectLink(bool quitThread);
    void connectSocket(QString ip, quint16 port, bool report);
    void screenshot(int orientation);
};

// A project in a work folder with the given entry script; its project file.
QString makeProject(const QString& work, const QString& name, const QByteArray& main)
{
    ManageProject p;
    p.createMyProject(QString("%1/%2/%2.qmrproj").arg(work, name), false);
    QFile f(p.getSourcePath() + "/main.lua");
    f.open(QIODevice::WriteOnly);
    f.write(main);
    return p.getProjectFileName();
}

RunRequest request(ActionType type, const QString& projectFile)
{
    RunRequest r;
    r.type = type;
    r.projectFile = projectFile;
    return r;
}

QStringList jobEvents(const QStringList& events)
{
    QStringList out;
    for (const QString& e : events) {
        if (e.startsWith("start:") || e.startsWith("doing:") || e.startsWith("finish:"))
            out << e;
    }
    return out;
}

// A port that opens on request and says a phone's name to the first
// connection it gets (the emulator's app behind adb's forward).
struct PortOpener
{
    int fd = -1;
    // The first connection is answered with the phone's name, unless done
    // says the test is over.
    void answerName(const std::atomic<bool>& done)
    {
        while (!done) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                return;
            const QByteArray frame = StandIn::deviceInfoFrame("Emulator", "2.1.0");
            const bool sent = ::write(c, frame.constData(), size_t(frame.size())) == frame.size();
            Q_UNUSED(sent);
            m_client = c;
            return;
        }
    }
    int m_client = -1;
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
        if (m_client >= 0)
            ::close(m_client);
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

    void cleanup()
    {
        Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
        Seams::afterFolderListed = nullptr;
    }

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
        // The forward (call 3) lasts until the port is open.
        if (forwardOpensPort)
            FakeAdb::writeFile(program.filePath("adb/sleep.3"), "");
        const quint16 port = StandIn::closedPort(ip);

        PortOpener opener;
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            while (forwardOpensPort && !done) {
                if (FakeAdb::calls(program.path()).join("").contains("forward")) {
                    opener.open(port);
                    FakeAdb::writeFile(program.filePath("adb/release.3"), "");
                    opener.answerName(done);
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
        // The connect is never answered, and the attempt would wait ten
        // minutes for it: when it ends within the wait below, the request
        // has broken it off.
        Seams::setInterval("ManageSocket.connectWait", 600000);
        StandIn::HangingListener listener;

        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.1", listener.port, true);
        QTRY_VERIFY(listener.attempts() > 0);
        c.action.StopConnect();  // the dialog closes (GUI thread)
        QTRY_COMPARE_WITH_TIMEOUT(r.count("result:"), 1, 30000);
        QVERIFY(r.has("result:0"));
        QCOMPARE(FakeAdb::calls(program.path()), QStringList());  // no fallback
    }

    void runOnThePhone()
    {
        auto o = StandIn::options("127.0.0.33");
        o.runScripts = true;
        auto host = StandIn::start(o);
        QTemporaryDir work;
        const QString project = makeProject(work.path(), "demo", "print('hello')\nprint('second')\n");

        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.33", host->tcpPort(), false);
        QTRY_VERIFY(r.has("device:Stand-in phone/2.1.0"));

        emit c.runScript(request(RunScript, project));
        QTRY_VERIFY_WITH_TIMEOUT(r.has("running:1"), 10000);
        const QStringList expected{"start:1:", "doing:1:Be being packaged script, please later", "finish:1:success"};
        QCOMPARE(jobEvents(r.events), expected);
        QVERIFY(r.events.indexOf("running:0") < r.events.indexOf("running:1"));
        // The script's lines come before the status line of its end (in the
        // same batch, or in batches before it when a tick came between).
        QTRY_VERIFY(!r.lines.filter("] running is stoped\n").isEmpty());
        const QStringList shown = r.lines.filter(QRegularExpression("\\] (hello|second|running is stoped)\\n$"));
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown.at(0).endsWith("] hello\n"));
        QVERIFY(shown.at(1).endsWith("] second\n"));
        QVERIFY(shown.at(2).endsWith("] running is stoped\n"));
        QVERIFY(QFile::exists(work.filePath("demo/demo.qmr")));
        QCOMPARE(host->packages().size(), 1);
        QCOMPARE(host->packages().at(0).scriptName, QString("demo"));
        QCOMPARE(host->packages().at(0).error, QString());
        QCOMPARE(host->scriptExits(), QList<int>{0});
    }

    void runFailures_data()
    {
        QTest::addColumn<QString>("projectFile");
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<QString>("translation");  // empty: the source texts
        QTest::addColumn<QString>("doing");
        QTest::newRow("no project") << "" << QByteArray() << "" << "An error occurred while trying to run the script";
        QTest::newRow("packaging fails") << "broken" << QByteArray("local x = = 1\n") << "" << "export script failed:";
        QTest::newRow("project gone meanwhile") << "gone" << QByteArray() << "" << "export script failed:";
        // A run that cannot build its package says so in the words of the
        // export's own failure, in every language.
        QTest::newRow("packaging fails, Chinese")
            << "broken" << QByteArray("local x = = 1\n") << "tavrin_cn.qm" << QString::fromUtf8("导出脚本失败：");
    }

    void runFailures()
    {
        QFETCH(QString, projectFile);
        QFETCH(QByteArray, main);
        QFETCH(QString, translation);
        QFETCH(QString, doing);
        const RowLanguage language(translation);
        QVERIFY(language.loaded());
        QTemporaryDir work;
        QString file;
        if (projectFile == "broken")
            file = makeProject(work.path(), "broken", main);
        else if (projectFile == "gone")
            file = work.filePath("gone/gone.qmrproj");
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.runScript(request(RunScript, file));
        QTRY_COMPARE(r.count("finish:"), 1);
        QVERIFY(r.has("finish:1:"));
        QCOMPARE(r.count("doing:1:" + doing), 1);
        QVERIFY(!QFile::exists(work.filePath("broken/broken.qmr")));
    }

    // A preview request packages the preview project the window built.
    void preview()
    {
        auto host = StandIn::start(StandIn::options("127.0.0.34"));
        QTemporaryDir work;
        const QString temp = makeProject(work.path(), "tempProject", "print('preview')\n");
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.34", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);
        emit c.runScript(request(PreviewUi, temp));
        QTRY_COMPARE(r.count("finish:"), 1);
        QVERIFY(r.has("finish:2:success"));
        QTRY_VERIFY(!host->packages().isEmpty());
        QCOMPARE(host->packages().at(0).scriptName, QString("tempProject"));
    }

    // The window's commands during a long upload: each emit returns at once
    // (the window never waits for the link) and takes effect in order.
    void commandsDuringAnUpload_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("stop goes out after the package") << "stop";
        QTest::newRow("pause and drop cut the upload short") << "drop";
        QTest::newRow("second run follows the first") << "run";
    }

    void commandsDuringAnUpload()
    {
        QFETCH(QString, command);
        auto host = StandIn::start(StandIn::options("127.0.0.35"));
        host->call([](PhoneStandIn* s) { s->setRecordChunks(false); });
        QTemporaryDir work;
        const QString project = makeProject(work.path(), "big", "print(1)\n");
        // A resource that makes the package large.
        QVERIFY(TestEnv::writeFile(work.filePath("big/qmr/res/noise.bin"), StandIn::noise(16 << 20)));
        // Job ends as the worker reports them, counted in its own thread.
        std::atomic<int> ends{0};
        Commander c;
        connect(&c.action, &RunScriptAction::finishAction, this, [&ends] { ++ends; }, Qt::DirectConnection);
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.35", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);

        // The phone stops reading: the upload backs up in the link's waits.
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::StallReads); });
        emit c.runScript(request(RunScript, project));
        QTRY_VERIFY_WITH_TIMEOUT(r.has("log:start to run script..."), 20000);
        // After the upload (cut short by the pause when dropped) the worker
        // is held: the command, queued behind, is served only once the test
        // lets it go, so an emit that waited for the worker would not return
        // before the hold ended by itself.
        ThreadHold hold(&c.action);
        if (command == "stop") {
            emit c.stopRun();
        } else if (command == "drop") {
            c.action.Stop();
            emit c.disConnectLink(true);
        } else {
            emit c.runScript(request(RunScript, project));
        }
        QVERIFY(!hold.endedByItself());
        if (command == "drop") {
            QTRY_VERIFY(hold.entered());
            QTRY_COMPARE(r.count("finish:"), 1);
            hold.release();
            host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::None); });
        } else {
            // The command did not cut the upload short: once the phone reads
            // again, the upload runs to its end before the worker reaches the
            // step queued after the command.
            QVERIFY(!hold.entered());
            host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::None); });
            QTRY_VERIFY_WITH_TIMEOUT(hold.entered(), 30000);
            QVERIFY(ends.load() >= 1);
            hold.release();
        }

        if (command == "stop") {
            QTRY_VERIFY_WITH_TIMEOUT(r.has("finish:1:success"), 20000);
            QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 1);
            const QList<int> subcmds = host->subcmds();
            QVERIFY(subcmds.lastIndexOf(LinkRequests::ScriptPlayReq) < subcmds.indexOf(LinkRequests::ScriptStopReq));
        } else if (command == "drop") {
            QTRY_VERIFY(c.thread.isFinished());
            QTRY_VERIFY(r.has("connected:0"));
            // The upload ended early while the link was still up: one end
            // report, without success.
            QCOMPARE(jobEvents(r.events).last(), QString("finish:1:"));
            QVERIFY(host->packages().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(r.count("finish:1:success"), 2, 30000);
            QCOMPARE(r.count("start:1:"), 2);
            QTRY_COMPARE(host->packages().size(), 2);
        }
    }

    // One rule for the end of a job: an end report unless the link was lost
    // during it.
    void jobEndReport_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("why");  // the pane's line, empty for none
        // The link is being dropped: the job that never went out says so.
        QTest::newRow("upload refused while connected (link paused)")
            << "paused" << QStringList{"start:1:", "doing:1:Be being packaged script, please later",
                                       "doing:1:error:the run was abandoned: the connection to the phone was closed",
                                       "finish:1:"}
            << "";
        QTest::newRow("the phone stops taking the package")
            << "stall" << QStringList{"start:1:", "doing:1:Be being packaged script, please later", "finish:1:"}
            << "log:error:the package was not delivered: the phone took no data for 1 seconds";
        QTest::newRow("the user drops the link during the upload")
            << "dropped" << QStringList{"start:1:", "doing:1:Be being packaged script, please later", "finish:1:"}
            << "log:error:the package was not delivered: the connection to the phone was closed";
        QTest::newRow("link lost during the upload")
            << "lost" << QStringList{"start:1:", "doing:1:Be being packaged script, please later"}
            << "log:error:the package was not delivered: the connection to the phone was closed";
    }

    void jobEndReport()
    {
        QFETCH(QString, road);
        QFETCH(QStringList, expected);
        QFETCH(QString, why);
        // The phone that stops reading never reads again: the bound only
        // ends the wait.
        if (road == "stall")
            Seams::setInterval("ManageSocket.writeWait", 300);
        auto host = StandIn::start(StandIn::options("127.0.0.40"));
        QTemporaryDir work;
        const QString project = makeProject(work.path(), "demo", "print(1)\n");
        QVERIFY(TestEnv::writeFile(work.filePath("demo/qmr/res/noise.bin"), StandIn::noise(16 << 20)));
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.40", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);
        if (road == "paused") {
            c.action.Stop();
        } else if (road == "dropped") {
            // The user's disconnect, once the package starts to arrive: the
            // window pauses the link, then drops it.
            host->call([&c](PhoneStandIn* s) {
                s->setRecordChunks(false);
                auto paused = std::make_shared<bool>(false);
                QObject::connect(s, &PhoneStandIn::requestReceived, s, [s, &c, paused](int subcmd) {
                    if (subcmd == LinkRequests::ScriptPlayReq && !*paused) {
                        *paused = true;
                        s->setMisbehaviour(PhoneStandIn::Misbehaviour::StallReads);
                        c.action.Stop();
                    }
                });
            });
        } else {
            // The phone stops reading, or goes away, as soon as the package
            // starts to arrive.
            host->call([road](PhoneStandIn* s) {
                s->setRecordChunks(false);
                QObject::connect(s, &PhoneStandIn::requestReceived, s, [s, road](int subcmd) {
                    if (subcmd != LinkRequests::ScriptPlayReq)
                        return;
                    if (road == "stall")
                        s->setMisbehaviour(PhoneStandIn::Misbehaviour::StallReads);
                    else
                        s->closeClient();
                });
            });
        }
        emit c.runScript(request(RunScript, project));
        if (road == "dropped") {
            QTRY_COMPARE_WITH_TIMEOUT(r.count("finish:"), 1, 20000);
            emit c.disConnectLink(true);
            QTRY_VERIFY(r.has("connected:0"));
            QTRY_VERIFY(c.thread.isFinished());
        } else if (road != "lost") {
            QTRY_COMPARE(r.count("finish:"), 1);
            // Whatever the job still reports comes before a step queued now.
            ThreadHold served(&c.action);
            QTRY_VERIFY(served.entered());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(r.has("connected:0"), 20000);
            // The lost link ends the worker's thread: nothing comes after.
            QTRY_VERIFY(c.thread.isFinished());
        }
        QCoreApplication::sendPostedEvents(&r, QEvent::MetaCall);
        QCOMPARE(jobEvents(r.events), expected);
        if (road == "paused")
            QCOMPARE(host->count(LinkRequests::ScriptPlayReq), 0);
        // Never a "package sent" for a package that did not go; the reason
        // comes before the end of the job.
        QVERIFY(!r.has("log:send message over..."));
        if (!why.isEmpty()) {
            QCOMPARE(r.events.filter("log:error:").size(), 1);
            QVERIFY2(r.has(why), qPrintable(r.events.join(" | ")));
            if (expected.last().startsWith("finish:"))
                QVERIFY(r.events.indexOf(why) < r.events.indexOf(expected.last()));
        }
    }

    // A request the phone does not take never holds the worker: with the
    // phone no longer reading, the heartbeat's and the stop's requests
    // behind a stalled upload leave the worker free, and a run starts at
    // once (its start and its "packaging" line come while the phone still
    // takes nothing).
    void jobStartsWhileThePhoneTakesNothing()
    {
        Seams::setInterval("ManageSocket.writeWait", 300);
        auto host = StandIn::start(StandIn::options("127.0.0.41"));
        QTemporaryDir work;
        const QString project = makeProject(work.path(), "demo", "print(1)\n");
        QVERIFY(TestEnv::writeFile(work.filePath("demo/qmr/res/noise.bin"), StandIn::noise(32 << 20)));
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.41", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);
        host->call([](PhoneStandIn* s) {
            s->setRecordChunks(false);
            s->setMisbehaviour(PhoneStandIn::Misbehaviour::StallReads);
        });
        // A first run fills everything between the phone and the link.
        emit c.runScript(request(RunScript, project));
        QTRY_COMPARE_WITH_TIMEOUT(r.count("finish:1:"), 1, 30000);
        QVERIFY(!r.has("finish:1:success"));
        // From now on a write that waited for the phone would wait ten
        // minutes: the heartbeat ticks, and the stop and the next run come
        // behind them.
        Seams::setInterval("ManageSocket.writeWait", 600000);
        QVERIFY(QMetaObject::invokeMethod(c.action.link(), "heartbeatTimeout", Qt::QueuedConnection));
        emit c.stopRun();
        QVERIFY(QMetaObject::invokeMethod(c.action.link(), "heartbeatTimeout", Qt::QueuedConnection));
        emit c.runScript(request(RunScript, project));
        QTRY_COMPARE_WITH_TIMEOUT(r.count("start:1:"), 2, 20000);
        QTRY_COMPARE(r.count("doing:1:Be being packaged script, please later"), 2);
        QVERIFY(r.has("log:send stop command..."));
    }

    // A Stop or the quit reaches a package still being built: the build ends
    // at its next file, nothing goes to the phone, no package or working
    // copy stays behind, and the pane says why the run ended.
    void stopReachesThePackageBuild_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("quit");
        QTest::newRow("Stop while the project is copied") << "copy" << false;
        QTest::newRow("Stop while the archive is written") << "archive" << false;
        QTest::newRow("quit while the archive is written") << "archive" << true;
    }

    void stopReachesThePackageBuild()
    {
        QFETCH(QString, stage);
        QFETCH(bool, quit);
        auto host = StandIn::start(StandIn::options("127.0.0.42"));
        QTemporaryDir work;
        const QString project = makeProject(work.path(), "demo", "print(1)\n");
        // Many folders: the build lists each one as it copies, and again as
        // it archives.
        constexpr int kFolders = 40;
        for (int i = 0; i < kFolders; ++i)
            QVERIFY(TestEnv::writeFile(work.filePath(QString("demo/qmr/res/f%1/a.bin").arg(i)), QByteArray(100, 'x')));
        Commander c;
        Recorder r(&c.action);
        QVERIFY(c.start());
        emit c.connectSocket("127.0.0.42", host->tcpPort(), false);
        QTRY_VERIFY(r.count("device:") == 1);

        // The stop comes, in the worker's thread, as the build lists the
        // first folder of the stage: the project's "qmr" as it is copied,
        // or the copy's "src" as its inner archive is written.
        const QString first = stage == "copy" ? "/demo/qmr" : "studio_temp_directory-";
        std::atomic<bool> asked{false};
        std::atomic<int> listedAfter{0};
        RunScriptAction* action = &c.action;
        Seams::afterFolderListed = [&, action, first, quit](const QString& folder) {
            if (asked) {
                ++listedAfter;
            } else if (folder.contains(first)) {
                asked = true;
                if (quit)
                    action->requestStop();
                else
                    action->StopJob();
            }
        };
        emit c.runScript(request(RunScript, project));
        QTRY_COMPARE(r.count("finish:1:"), 1);
        Seams::afterFolderListed = nullptr;
        QVERIFY(asked);
        QVERIFY2(listedAfter <= 1, qPrintable(QString("%1 folders listed after the stop").arg(listedAfter)));
        QCOMPARE(jobEvents(r.events), (QStringList{"start:1:", "doing:1:Be being packaged script, please later",
                                                   "doing:1:" + packageStoppedText(), "finish:1:"}));
        QCOMPARE(host->count(LinkRequests::ScriptPlayReq), 0);
        QVERIFY(!QFile::exists(request(RunScript, project).packagePath()));
        QCOMPARE(QDir(work.filePath("demo")).entryList({"studio_temp_directory-*"}, QDir::AllEntries), QStringList());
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

        // As the debugger calls it: by name, in the worker's thread, waiting.
        auto send = [&c](const QString& path) {
            bool ok = false;
            ThreadCall::run(&c.action, [&c, path, &ok] {
                QMetaObject::invokeMethod(&c.action, "OnSendScript", Qt::DirectConnection, Q_ARG(QString, path),
                                          Q_ARG(bool*, &ok));
            });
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
            // The thread still serves what is queued after the drop.
            ThreadHold served(&c.action);
            QTRY_VERIFY(served.entered());
            QVERIFY(c.thread.isRunning());
            served.release();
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
        QCOMPARE(picture.size(), QSize(480, 320));  // the phone on its side
        ManageSocket::setScreenshotPath(QString());
    }
};

TAVRIN_TEST_MAIN(tst_RunScriptAction)
#include "tst_runscriptaction.moc"
