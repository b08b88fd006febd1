#include <QAtomicInt>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include "shell/actionthread.h"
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
            QVERIFY(thread.wait(5000));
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
            QElapsedTimer clock;
            clock.start();
            for (;;) {
                {
                    QMutexLocker l(&action.lock);
                    if (action.events.contains("after-report"))
                        break;
                }
                QVERIFY(clock.elapsed() < 5000);
                QThread::msleep(1);
            }
        }
        QTRY_VERIFY(action.events.contains("handled"));
        thread.quit();
        QVERIFY(thread.wait(5000));

        QCOMPARE(handledIn, gui);
        const int handled = action.events.indexOf("handled");
        const int after = action.events.indexOf("after-report");
        QCOMPARE(handled < after, handledBeforeNextStatement);
    }
};

TAVRIN_TEST_MAIN(tst_ActionThread)
#include "tst_actionthread.moc"
