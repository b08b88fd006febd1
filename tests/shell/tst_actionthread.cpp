/*
 * Tests for ActionThread and MenuActionThread. Each test connects an Action subclass's DoAction to
 * the thread's started signal and OnFinish to its finished signal, moves the action onto the
 * thread, then starts and stops it and checks where, in which order and how often the slots ran.
 * ProbeAction records its events and threads under a mutex, because the worker writes them while
 * the test thread reads them. ReportingAction, LoopingAction and StuckAction stand for an action
 * that reports blocking-queued as it finishes, one that polls stopRequested, and one that blocks
 * on a lock.
 */
#include <QAtomicInt>
#include <QSignalSpy>
#include <QtTest>
#include <mutex>

#include "common/actionthread.h"
#include "base/threadcall.h"
#include "tests/common/testmain.h"

namespace {

// Records where and in which order its slots ran.
class ProbeAction : public ActionThread::Action
{
    Q_OBJECT
public:
    // When set, DoAction emits doingAction after recording "do" and then records "after-report",
    // so reportDelivery can tell whether the handler's "handled" came before or after the worker's
    // next statement.
    bool reportAfterStart = false;

    // Called by the slots on the worker thread and by the report handler on the GUI thread. The
    // one lock keeps both lists in step, so entry i of events and of threads belong to the same
    // call.
    void record(const QString& e)
    {
        std::lock_guard<std::mutex> l(lock);
        events << e;
        threads << QThread::currentThread();
    }
    // Returns a copy taken under the lock, so the test can poll while the worker may still be
    // recording.
    QStringList recorded() const
    {
        std::lock_guard<std::mutex> l(lock);
        return events;
    }
    QList<QThread*> recordedThreads() const
    {
        std::lock_guard<std::mutex> l(lock);
        return threads;
    }

private:
    // Mutable so that the const accessors can lock it.
    mutable std::mutex lock;
    QStringList events;
    QList<QThread*> threads;

public slots:
    void DoAction() override
    {
        record("do");
        if (reportAfterStart) {
            emit doingAction(RunScript, "report");
            record("after-report");
        }
    }
    void OnFinish() override { record("finish"); }
};

// Reports its clean-up blocking-queued, as the debugger does.
class ReportingAction : public ActionThread::Action
{
    Q_OBJECT
public slots:
    void DoAction() override {}
    // Runs on the worker as its thread finishes. Wired through connectBlocking, it holds the
    // worker until the GUI thread has handled the report.
    void OnFinish() override { emit finishAction(Debug, "success"); }
};

// A long job that looks at its stop request between steps.
class LoopingAction : public ActionThread::Action
{
    Q_OBJECT
public:
    QAtomicInt runs;
    QAtomicInt finishes;
public slots:
    void DoAction() override
    {
        runs.ref();
        // Ends only once stop has set the request; the 1 ms sleep keeps the poll from spinning
        // hard.
        while (!stopRequested())
            QThread::msleep(1);
    }
    void OnFinish() override { finishes.ref(); }
};

// Holds up in its job until the test releases a lock.
class StuckAction : public ActionThread::Action
{
    Q_OBJECT
public:
    std::mutex* gate = nullptr;
public slots:
    void DoAction() override
    {
        // Blocks while the test holds the gate, so the thread keeps running past any stop timeout.
        // The gate must be set before the thread starts.
        std::lock_guard<std::mutex> hold(*gate);
    }
    void OnFinish() override {}
};

// Ends the event loop of worker's thread from inside: a quit from here would
// wake the thread once more as it ends (ActionThread::stop orders that).
void endFromInside(QObject& worker)
{
    ThreadCall::run(&worker, [] { QThread::currentThread()->quit(); });
}

template <class W>
void wire(MenuActionThread& thread, W& worker)
{
    QObject::connect(&thread, &QThread::started, &worker, &ActionThread::Action::DoAction);
    QObject::connect(&thread, &QThread::finished, &worker, &ActionThread::Action::OnFinish);
}

} // namespace

class tst_ActionThread : public QObject
{
    Q_OBJECT
private slots:
    // The type must be registered before metaTypeIsRegisteredByName looks it up by name.
    void initTestCase() { registerActionType(); }

    void metaTypeIsRegisteredByName()
    {
        QVERIFY(QMetaType::type("ActionType") != QMetaType::UnknownType);
        QCOMPARE(sizeof(ActionType), sizeof(int));
        QCOMPARE(int(LocalRun), 0);
        QCOMPARE(int(Debug), 3);
    }

    void restartRunsFinishThenDoOnTheSameObject()
    {
        ProbeAction action;
        MenuActionThread thread;
        connect(&thread, &QThread::started, &action, &ActionThread::Action::DoAction);
        connect(&thread, &QThread::finished, &action, &ActionThread::Action::OnFinish);
        action.moveToThread(&thread);

        // The same thread and action run twice. The count of "do" reaching round + 1 shows that
        // the second start ran DoAction again on the same object.
        for (int round = 0; round < 2; ++round) {
            thread.start(QThread::InheritPriority);
            QTRY_VERIFY(action.recorded().count("do") == round + 1);
            endFromInside(action);
            QVERIFY(thread.wait(30000));
        }
        QCOMPARE(action.recorded(), QStringList({"do", "finish", "do", "finish"}));
        for (QThread* t : action.recordedThreads())
            QCOMPARE(t, static_cast<QThread*>(&thread));
    }

    void reportDelivery_data()
    {
        QTest::addColumn<int>("connectionType");
        QTest::addColumn<bool>("handledBeforeNextStatement");
        QTest::newRow("queued: worker goes on first") << int(Qt::QueuedConnection) << false;
        QTest::newRow("blocking-queued: handled first") << int(Qt::BlockingQueuedConnection) << true;
    }

    void reportDelivery()
    {
        QFETCH(int, connectionType);
        QFETCH(bool, handledBeforeNextStatement);

        ProbeAction action;
        action.reportAfterStart = true;
        MenuActionThread thread;
        connect(&thread, &QThread::started, &action, &ActionThread::Action::DoAction);
        connect(&thread, &QThread::finished, &action, &ActionThread::Action::OnFinish);
        QThread* gui = QThread::currentThread();
        QThread* handledIn = nullptr;
        const auto handle = [&](ActionType type, const QString& msg) {
            QCOMPARE(type, RunScript);
            QCOMPARE(msg, QString("report"));
            handledIn = QThread::currentThread();
            action.record("handled");
        };
        // The blocking case goes through connectBlocking; the queued case uses a plain connect
        // with the row's type.
        if (connectionType == Qt::BlockingQueuedConnection)
            ActionThread::connectBlocking(&action, &ActionThread::Action::doingAction, this, handle);
        else
            connect(&action, &ActionThread::Action::doingAction, this, handle, Qt::ConnectionType(connectionType));
        action.moveToThread(&thread);
        thread.start();
        // Queued: this loop serves no events, so the GUI handler cannot run until QTRY_VERIFY
        // spins the loop, and "after-report" is recorded first. Blocking: the worker waits, so
        // "handled" comes first.
        if (connectionType == Qt::QueuedConnection) {
            // Wait without serving events: the worker must go on by itself.
            QDeadlineTimer bound(30000);
            for (;;) {
                if (action.recorded().contains("after-report"))
                    break;
                QVERIFY(!bound.hasExpired());
                QThread::msleep(1);
            }
        }
        QTRY_VERIFY(action.recorded().contains("handled"));
        endFromInside(action);
        QVERIFY(thread.wait(30000));

        QCOMPARE(handledIn, gui);
        const QStringList events = action.recorded();
        const int handled = events.indexOf("handled");
        const int after = events.indexOf("after-report");
        // Blocking row: the events are do, handled, after-report, so handled is 1 and after is 2;
        // 1 < 2 gives true, as the row expects.
        QCOMPARE(handled < after, handledBeforeNextStatement);
    }

    void stopServesBlockingQueuedReports()
    {
        ReportingAction action;
        MenuActionThread thread;
        wire(thread, action);
        QStringList handled;
        ActionThread::connectBlocking(&action, &ActionThread::Action::finishAction, this,
                                      [&](ActionType, const QString& msg) { handled << msg; });
        ActionThread::start(&thread, &action);
        QTRY_VERIFY(thread.isRunning());
        // OnFinish blocks until the GUI thread handles its report: a plain
        // wait here would never end.
        QVERIFY(ActionThread::stop(&thread, &action, 30000));
        QVERIFY(thread.isFinished());
        QCOMPARE(handled, QStringList({"success"}));
    }

    void stopIsCooperativeAndTheWorkerRestarts()
    {
        LoopingAction action;
        MenuActionThread thread;
        wire(thread, action);
        for (int round = 1; round <= 2; ++round) {
            ActionThread::start(&thread, &action);
            QTRY_COMPARE(action.runs.loadRelaxed(), round);
            // Cleared by each start: the second round begins with no stop request left over from
            // the first.
            QVERIFY(!action.stopRequested());
            QVERIFY(ActionThread::stop(&thread, &action, 30000));
            // OnFinish runs exactly once per stop, so the count follows the round number.
            QCOMPARE(action.finishes.loadRelaxed(), round);
            // After a stop the action still belongs to the worker thread, ready for the next
            // start.
            QCOMPARE(action.thread(), static_cast<QThread*>(&thread));
        }
    }

    void aThreadThatDoesNotStopIsLeftRunning()
    {
        std::mutex gate;
        gate.lock();
        StuckAction action;
        action.gate = &gate;
        MenuActionThread thread;
        wire(thread, action);
        ActionThread::start(&thread, &action);
        QTRY_VERIFY(thread.isRunning());

        // One expected critical message per failed stop, each naming its own timeout.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("did not stop within 200 ms"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("did not stop within 100 ms"));
        QVERIFY(!ActionThread::stop(&thread, &action, 200));
        QVERIFY(thread.isRunning());          // never terminated while it holds a lock
        // Counted once, however often it is given up on: the program's end
        // then tears nothing down.
        QVERIFY(!ActionThread::stop(&thread, &action, 100));
        // Two failed stops still count the thread once.
        QCOMPARE(ActionThread::leftRunning(), 1);

        gate.unlock();
        QTRY_VERIFY(thread.isFinished());
        // Once the gate opens the thread ends by itself and the count falls back to 0; a later
        // stop then succeeds.
        QTRY_COMPARE(ActionThread::leftRunning(), 0);
        QVERIFY(ActionThread::stop(&thread, &action, 1000));
    }

    void stopOfAThreadNeverStarted()
    {
        LoopingAction action;
        MenuActionThread thread;
        // A thread that never started stops at once, even with a zero timeout. The request is
        // still set, and DoAction never ran.
        QVERIFY(ActionThread::stop(&thread, &action, 0));
        QVERIFY(action.stopRequested());
        QCOMPARE(action.runs.loadRelaxed(), 0);
    }
};

TAVRIN_TEST_MAIN(tst_ActionThread)
#include "tst_actionthread.moc"
