#include <QAtomicInt>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include "common/actionthread.h"
#include "tests/common/testmain.h"

namespace {

// Records where and in which order its slots ran.
class ProbeAction : public ActionThread::Action
{
    Q_OBJECT
public:
    QMutex lock;
    QStringList events;
    QList<QThread*> threads;
    bool reportAfterStart = false;

    void record(const QString& e)
    {
        QMutexLocker l(&lock);
        events << e;
        threads << QThread::currentThread();
    }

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
    QMutex* gate = nullptr;
public slots:
    void DoAction() override
    {
        QMutexLocker hold(gate);
    }
    void OnFinish() override {}
};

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

        for (int round = 0; round < 2; ++round) {
            thread.start(QThread::InheritPriority);
            QTRY_VERIFY(action.events.count("do") == round + 1);
            thread.quit();
            QVERIFY(thread.wait(30000));
        }
        QCOMPARE(action.events, QStringList({"do", "finish", "do", "finish"}));
        for (QThread* t : action.threads)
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
        connect(&action, &ActionThread::Action::doingAction, this,
                [&](ActionType type, QString msg) {
                    QCOMPARE(type, RunScript);
                    QCOMPARE(msg, QString("report"));
                    handledIn = QThread::currentThread();
                    action.record("handled");
                },
                Qt::ConnectionType(connectionType));
        action.moveToThread(&thread);
        thread.start();
        if (connectionType == Qt::QueuedConnection) {
            // Wait without serving events: the worker must go on by itself.
            QDeadlineTimer bound(30000);
            for (;;) {
                {
                    QMutexLocker l(&action.lock);
                    if (action.events.contains("after-report"))
                        break;
                }
                QVERIFY(!bound.hasExpired());
                QThread::msleep(1);
            }
        }
        QTRY_VERIFY(action.events.contains("handled"));
        thread.quit();
        QVERIFY(thread.wait(30000));

        QCOMPARE(handledIn, gui);
        const int handled = action.events.indexOf("handled");
        const int after = action.events.indexOf("after-report");
        QCOMPARE(handled < after, handledBeforeNextStatement);
    }

    void stopServesBlockingQueuedReports()
    {
        ReportingAction action;
        MenuActionThread thread;
        wire(thread, action);
        QStringList handled;
        connect(&action, &ActionThread::Action::finishAction, this,
                [&](ActionType, QString msg) { handled << msg; }, Qt::BlockingQueuedConnection);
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
            QVERIFY(!action.stopRequested());
            QVERIFY(ActionThread::stop(&thread, &action, 30000));
            QCOMPARE(action.finishes.loadRelaxed(), round);
            QCOMPARE(action.thread(), static_cast<QThread*>(&thread));
        }
    }

    void aThreadThatDoesNotStopIsLeftRunning()
    {
        QMutex gate;
        gate.lock();
        StuckAction action;
        action.gate = &gate;
        MenuActionThread thread;
        wire(thread, action);
        ActionThread::start(&thread, &action);
        QTRY_VERIFY(thread.isRunning());

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("did not stop within 200 ms"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("did not stop within 100 ms"));
        QVERIFY(!ActionThread::stop(&thread, &action, 200));
        QVERIFY(thread.isRunning());          // never terminated while it holds a lock
        // Counted once, however often it is given up on: the program's end
        // then tears nothing down.
        QVERIFY(!ActionThread::stop(&thread, &action, 100));
        QCOMPARE(ActionThread::leftRunning(), 1);

        gate.unlock();
        QTRY_VERIFY(thread.isFinished());
        QTRY_COMPARE(ActionThread::leftRunning(), 0);
        QVERIFY(ActionThread::stop(&thread, &action, 1000));
    }

    void stopOfAThreadNeverStarted()
    {
        LoopingAction action;
        MenuActionThread thread;
        QVERIFY(ActionThread::stop(&thread, &action, 0));
        QVERIFY(action.stopRequested());
        QCOMPARE(action.runs.loadRelaxed(), 0);
    }
};

TAVRIN_TEST_MAIN(tst_ActionThread)
#include "tst_actionthread.moc"
