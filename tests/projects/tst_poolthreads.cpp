// Worker threads that come and go, as the package builder's pool threads do
// (each with the event loop Qt gives every thread).  In the thread sanitizer
// build (tools/sanitize.sh) nothing may be reported of what the system
// libraries hand between such threads through their own locks, which the
// sanitizer cannot see; a report halts the test.

#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include "tests/common/testmain.h"

class tst_PoolThreads : public QObject
{
    Q_OBJECT
private slots:
    void threadsComeAndGo()
    {
        int sum = 0;
        for (int round = 0; round < 40; ++round) {
            QThreadPool pool;
            pool.setMaxThreadCount(8);
            // Idle threads end at once or nearly, while others still start.
            pool.setExpiryTimeout(round % 3);
            QVector<QFuture<int>> tasks;
            for (int i = 0; i < 32; ++i)
                tasks << QtConcurrent::run(&pool, [i] {
                    QThread::usleep(unsigned(i % 5) * 100);
                    return i;
                });
            for (QFuture<int>& task : tasks)
                sum += task.result();
        }
        QCOMPARE(sum, 40 * (31 * 32 / 2));
    }
};

TAVRIN_TEST_MAIN(tst_PoolThreads)
#include "tst_poolthreads.moc"
