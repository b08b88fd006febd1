// Work carried out in another object's thread: where and in which order it
// runs, when a waiting caller gives up (and the work then never runs), and
// that work once begun runs to its end.  That the sanitizer sees the
// hand-overs is shown by tst_pooltask's probe.

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

#include "base/threadcall.h"
#include "tests/common/testmain.h"

namespace {

// An object living on a thread of its own.
struct Worker
{
    QThread thread;
    QObject* object = new QObject;

    explicit Worker(bool running = true)
    {
        object->moveToThread(&thread);
        if (running)
            thread.start();
    }
    ~Worker()
    {
        // Deleted in its thread, which then ends from inside (a quit from
        // here would wake it as it ends); where it never ran, here.
        QObject* gone = object;
        if (!ThreadCall::run(gone, [gone] {
                delete gone;
                QThread::currentThread()->quit();
            }))
            delete gone;
        thread.wait();
    }
};

} // namespace

class tst_ThreadCall : public QObject
{
    Q_OBJECT
private slots:
    void runsInTheTargetsThread();
    void postedWorkKeepsItsOrder();
    void givingUp_data();
    void givingUp();
    void begunWorkRunsToItsEnd();
};

void tst_ThreadCall::runsInTheTargetsThread()
{
    Worker worker;
    QThread* ranIn = nullptr;
    QString result;
    QVERIFY(ThreadCall::run(worker.object, [&] {
        ranIn = QThread::currentThread();
        result = QStringLiteral("made there");
    }));
    QCOMPARE(ranIn, &worker.thread);
    QCOMPARE(result, QStringLiteral("made there"));

    // In the caller's own thread it runs at once.
    QObject here;
    ranIn = nullptr;
    QVERIFY(ThreadCall::run(&here, [&] { ranIn = QThread::currentThread(); }));
    QCOMPARE(ranIn, QThread::currentThread());
}

void tst_ThreadCall::postedWorkKeepsItsOrder()
{
    Worker worker;
    auto seen = std::make_shared<QList<int>>();
    for (int i = 0; i < 200; ++i)
        ThreadCall::post(worker.object, [seen, i] { seen->append(i); });
    QList<int> copy;
    QVERIFY(ThreadCall::run(worker.object, [&] { copy = *seen; }));
    QCOMPARE(copy.size(), 200);
    for (int i = 0; i < copy.size(); ++i)
        QCOMPARE(copy.at(i), i);

    // Posted to an object of the caller's thread, it runs later.
    QObject here;
    bool ran = false;
    ThreadCall::post(&here, [&ran] { ran = true; });
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
}

void tst_ThreadCall::givingUp_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("the target's thread is not running") << "not running";
    QTest::newRow("the caller gives up while the thread is busy") << "give up";
    QTest::newRow("the target is gone when the call comes") << "target gone";
}

void tst_ThreadCall::givingUp()
{
    QFETCH(QString, why);
    Worker worker(why != "not running");
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    std::function<bool()> giveUp;
    int asked = 0;
    QObject* target = worker.object;
    if (why != "not running") {
        // The thread is held until the call is on its way.
        ThreadCall::post(worker.object, [release] {
            while (!release->load())
                QThread::yieldCurrentThread();
        });
    }
    if (why == "give up") {
        giveUp = [&asked, release] {
            if (++asked < 3)
                return false;
            release->store(true);
            return true;
        };
    } else if (why == "target gone") {
        // Deleted in its thread after the call was made, before it comes.
        target = new QObject;
        target->moveToThread(&worker.thread);
        ThreadCall::post(worker.object, [target] { delete target; });
        giveUp = [release] {
            release->store(true);
            return false;
        };
    }
    QVERIFY(!ThreadCall::run(target, [ran] { ran->store(true); }, giveUp));
    if (why != "not running") {
        // Whatever was still queued has been served.
        QVERIFY(ThreadCall::run(worker.object, [] {}));
    }
    QVERIFY(!ran->load());
}

void tst_ThreadCall::begunWorkRunsToItsEnd()
{
    Worker worker;
    std::atomic<bool> began{false};
    std::atomic<bool> askedAfterBegin{false};
    bool ended = false;
    QVERIFY(ThreadCall::run(
        worker.object,
        [&] {
            began = true;
            while (!askedAfterBegin.load())
                QThread::yieldCurrentThread();
            ended = true;
        },
        [&] {
            if (began.load())
                askedAfterBegin = true;
            return began.load();
        }));
    QVERIFY(ended);
}

TAVRIN_TEST_MAIN(tst_ThreadCall)
#include "tst_threadcall.moc"
