// Worker threads that come and go, as the package builder's pool threads do
// (each with the event loop Qt gives every thread).  In the thread sanitizer
// build (tools/sanitize.sh) nothing may be reported of what the system
// libraries hand between such threads through their own locks, which the
// sanitizer cannot see; a report halts the test.  In every build the test
// makes sure it shows what it is for: each task returned its own result,
// each pool thread had an event loop of its own, and within one pool threads
// ended and new ones started.

#include <QAbstractEventDispatcher>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

#include "base/pooltask.h"
#include "tests/common/testmain.h"

namespace {

std::atomic<int> g_threadsStarted{0};
std::atomic<int> g_threadsEnded{0};

// One per thread that ran a task: numbered as it starts, counted as it ends
// (after Qt has torn down the thread's event loop).
struct ThreadMark {
    ThreadMark() : serial(++g_threadsStarted) {}
    ~ThreadMark() { ++g_threadsEnded; }
    const int serial;
};

struct Ran {
    int task = -1;
    int thread = 0;
    bool ownLoop = false;
};

Ran work(int task)
{
    QThread::usleep(unsigned(task % 5) * 100);
    QThread* self = QThread::currentThread();
    thread_local ThreadMark mark;
    return {task, mark.serial, self->eventDispatcher() != nullptr};
}

} // namespace

class tst_PoolThreads : public QObject
{
    Q_OBJECT
private slots:
    void threadsComeAndGo();
};

void tst_PoolThreads::threadsComeAndGo()
{
    constexpr int kTasks = 32;
    for (int round = 0; round < 40; ++round) {
        {
            QThreadPool pool;
            pool.setMaxThreadCount(8);
            // Idle threads end at once or nearly, while others still start.
            pool.setExpiryTimeout(round % 3);
            for (int wave = 0; wave < 2; ++wave) {
                const int before = g_threadsStarted.load();
                QVector<PoolTask<Ran>> tasks;
                for (int i = 0; i < kTasks; ++i)
                    tasks << PoolTask<Ran>::start([i]() { return work(i); }, &pool);
                for (int i = 0; i < kTasks; ++i) {
                    const Ran ran = tasks[i].result();
                    QCOMPARE(ran.task, i);
                    QVERIFY2(ran.ownLoop, "a task ran on a thread without an event loop of its own");
                    if (wave == 1)
                        QVERIFY2(ran.thread > before, "a task ran on a thread of the first wave");
                }
                // With nothing to do the threads expire; the second wave
                // starts threads anew.
                if (wave == 0)
                    QTRY_COMPARE(g_threadsEnded.load(), g_threadsStarted.load());
            }
        }
        // The pool waited for its threads; each ends just after.
        QTRY_COMPARE(g_threadsEnded.load(), g_threadsStarted.load());
    }
}

TAVRIN_TEST_MAIN(tst_PoolThreads)
#include "tst_poolthreads.moc"
