// The phone link under stress on loopback: a phone that floods the link with
// long log lines, trickles its bytes one at a time, stops reading during an
// upload and closes in the middle of one, while the GUI side runs, stops,
// drops and quits.  A watchdog fails the test when the GUI thread works for
// more than 100 ms without serving its loop.  Built with the sanitizers too
// (tools/sanitize.sh).

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <ctime>

#include "device/linkrequests.h"
#include "device/managesocket.h"
#include "device/runscriptaction.h"
#include "projects/manageproject.h"
#include "common/seams.h"
#include "tests/common/testmain.h"
#include "tests/device/standinfixture.h"

using M = PhoneStandIn::Misbehaviour;

namespace {

// Measures the longest time the GUI thread worked without serving its event
// loop: a timer of the GUI thread stamps the thread's own processor time, and
// each stamp measures what the thread spent since the one before.  That is
// what the program does on its thread, whatever else the machine runs: time
// the loaded machine gave to others, or took from the thread in a lock or a
// page fault another thread held up, is no work of ours.  (That the GUI
// thread never waits for the worker is shown with a held worker,
// threadhold.h; the benchmarks measure stalls in wall time.)
class Watchdog
{
public:
    Watchdog()
    {
        m_last = busyNs();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { stamp(); });
        m_timer.start();
    }
    // The most processor time the GUI thread spent between two turns of
    // its loop so far, in milliseconds.
    qint64 worst()
    {
        stamp();
        return m_worst / 1000000;
    }

private:
    void stamp()
    {
        const qint64 now = busyNs();
        m_worst = qMax(m_worst, now - m_last);
        m_last = now;
    }
    static qint64 busyNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// The bound of every wait for the link: generous, for a loaded machine.
constexpr int kBound = 20000 * TestEnv::kWaitScale;

// The test's own waits serve the event loop (QTest's waits sleep between
// rounds, which the watchdog would take for a blocked GUI thread).
bool serveUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    check.start();
    if (!done())
        loop.exec();
    return done();
}

void serveFor(int ms)
{
    QDeadlineTimer deadline(ms);
    serveUntil([&] { return deadline.hasExpired(); }, ms + 1000);
}

// The GUI side of the link, wired as the main window wires it: every command
// queued, every report queued back.
class Gui : public QObject
{
    Q_OBJECT
public:
    RunScriptAction* action = new RunScriptAction;
    MenuActionThread* thread = new MenuActionThread;
    QStringList events;
    int lines = 0;
    int notes = 0;
    qint64 worstBatchBytes = 0;

    Gui()
    {
        connect(thread, &QThread::started, action, &RunScriptAction::DoAction);
        connect(thread, &QThread::finished, action, &RunScriptAction::OnFinish);
        connect(this, &Gui::runScript, action, &RunScriptAction::OnRunScript, Qt::QueuedConnection);
        connect(this, &Gui::stopRun, action, &RunScriptAction::OnStopRun, Qt::QueuedConnection);
        connect(this, &Gui::disConnectLink, action, &RunScriptAction::OnDisConnectLink, Qt::QueuedConnection);
        connect(this, &Gui::connectSocket, action, &RunScriptAction::OnConnectSocket, Qt::QueuedConnection);
        connect(action, &RunScriptAction::connected, this, [this](bool b) { events << QString("connected:%1").arg(b); });
        connect(action, &RunScriptAction::connectResult, this, [this](bool b) { events << QString("result:%1").arg(b); });
        connect(action, &RunScriptAction::changeDeviceName, this, [this] { events << "device"; });
        connect(action, &RunScriptAction::sockError, this, [this] { events << "sockError"; });
        connect(action, &RunScriptAction::finishAction, this,
                [this](ActionType, QString m) { events << "finish:" + m; }, Qt::QueuedConnection);
        connect(action, &RunScriptAction::logMessages, this, [this](QStringList batch) {
            qint64 bytes = 0;
            for (const QString& l : batch) {
                bytes += l.size() * 2;
                if (l.contains("log lines left out"))
                    ++notes;
                else
                    ++lines;
            }
            worstBatchBytes = qMax(worstBatchBytes, bytes);
        });
    }
    ~Gui() override
    {
        // The quit: bounded, and the worker's waits give way to it.  The
        // bound is generous for a loaded machine and still well inside the
        // upload's write bound, so the thread ends within it only when the
        // wait of the upload gives way.
        if (ActionThread::stop(thread, action, ManageSocket::kWriteWaitMs * 2 / 3)) {
            delete action;
            delete thread;
        }
    }
    void start() { ActionThread::start(thread, action); }
    int count(const QString& e) const { return events.count(e); }

signals:
    void runScript(RunRequest request);
    void stopRun();
    void disConnectLink(bool quit);
    void connectSocket(QString ip, quint16 port, bool report);
};

RunRequest runOf(const QString& projectFile)
{
    RunRequest r;
    r.type = RunScript;
    r.projectFile = projectFile;
    return r;
}

// A project whose package is large: its resources do not compress.
QString makeBigProject(const QString& work, int megabytes)
{
    ManageProject p;
    p.createMyProject(work + "/big/big.qmrproj", false);
    QFile main(p.getSourcePath() + "/main.lua");
    main.open(QIODevice::WriteOnly);
    main.write("print(1)\n");
    TestEnv::writeFile(p.getResPath() + "/noise.bin", StandIn::noise(megabytes << 20));
    return p.getProjectFileName();
}

} // namespace

class tst_LinkStress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false\ndefault.info=false");
        registerActionType();
    }

    void init()
    {
        Seams::clearIntervals();
        // No heartbeat: the stand-in is silent while it builds its flood,
        // for as long as the machine takes, and a tick of the heartbeat would
        // take that silence for a lost phone and reconnect (the flood then
        // goes to the dropped connection).  The heartbeat has tests of its own.
        Seams::setInterval("ManageSocket.heartbeat", 600000);
        Seams::setInterval("ManageSocket.logBatch", 30);
    }

    void underStress()
    {
        QTemporaryDir work;
        const QString project = makeBigProject(work.path(), 6);
        auto o = StandIn::options("127.0.0.95");
        auto host = StandIn::start(o);
        host->post([](PhoneStandIn* s) { s->setRecordChunks(false); });

        Watchdog watchdog;
        {
            Gui gui;
            gui.start();
            emit gui.connectSocket("127.0.0.95", host->tcpPort(), false);
            QVERIFY2(serveUntil([&] { return gui.count("device") == 1; }, kBound), qPrintable(gui.events.join(' ')));

            // 1. The phone stops reading during the upload; the GUI stops the
            //    script, then pauses and drops the link for another connect.
            host->post([](PhoneStandIn* s) { s->setMisbehaviour(M::StallReads); });
            emit gui.runScript(runOf(project));
            serveFor(300);
            emit gui.stopRun();
            gui.action->Stop();
            emit gui.disConnectLink(false);
            QVERIFY2(serveUntil([&] { return gui.count("connected:0") == 1; }, kBound), qPrintable(gui.events.join(' ')));
            QCOMPARE(gui.count("finish:"), 1);  // cut short while the link was up
            host->post([](PhoneStandIn* s) { s->setMisbehaviour(M::None); });
            // 2. Connected again; the phone floods the link with long lines
            //    (cut to their bound) and trickles them byte by byte.
            emit gui.connectSocket("127.0.0.95", host->tcpPort(), false);
            QVERIFY2(serveUntil([&] { return gui.count("device") == 2; }, kBound), qPrintable(gui.events.join(' ')));
            host->post([](PhoneStandIn* s) {
                QStringList flood;
                for (int i = 0; i < 400; ++i)
                    flood << QString(64 * 1024, QLatin1Char('a' + i % 26));
                s->sendLogs(flood);
                s->setMisbehaviour(M::ByteByByte);
                s->sendLogs({"trickled one", "trickled two"});
                s->setMisbehaviour(M::None);
                s->sendStopped();
            });
            QVERIFY(serveUntil([&] { return gui.lines >= 402 || gui.notes > 0; }, kBound));
            QCOMPARE(gui.count("sockError"), 0);
            QVERIFY(gui.worstBatchBytes <= ManageSocket::kMaxBatchBytes + 4096);
            // 3. A run whose upload the phone ends by closing the connection.
            host->post([](PhoneStandIn* s) {
                QObject::connect(s, &PhoneStandIn::requestReceived, s, [s](int subcmd) {
                    if (subcmd == LinkRequests::ScriptPlayReq)
                        s->closeClient();
                }, Qt::UniqueConnection);
            });
            emit gui.runScript(runOf(project));
            QVERIFY2(serveUntil([&] { return gui.count("connected:0") == 2; }, kBound), qPrintable(gui.events.join(' ')));
            // Dropped with "keep the thread" before: it runs on for a connect.
            QVERIFY(gui.thread->isRunning());
            host->post([](PhoneStandIn* s) { QObject::disconnect(s, &PhoneStandIn::requestReceived, s, nullptr); });
            // 4. Quit while an upload waits on a phone that reads nothing.
            emit gui.connectSocket("127.0.0.95", host->tcpPort(), false);
            QVERIFY2(serveUntil([&] { return gui.count("device") == 3; }, kBound), qPrintable(gui.events.join(' ')));
            host->post([](PhoneStandIn* s) { s->setMisbehaviour(M::StallReads); });
            emit gui.runScript(runOf(project));
            serveFor(300);
            // ~Gui stops the thread (bounded) and deletes the worker.
        }
        // (The sanitizers' own pauses, their allocators' locks and unmaps,
        // fall on the GUI thread too: their builds allow for them.)
        QVERIFY2(watchdog.worst() <= 100 * TestEnv::kWaitScale,
                 qPrintable(QString("the GUI thread worked for %1 ms without serving its loop").arg(watchdog.worst())));
        QCOMPARE(ActionThread::leftRunning(), 0);
    }
};

TAVRIN_TEST_MAIN(tst_LinkStress)
#include "tst_linkstress.moc"
