// One-shot tasks on a thread pool: results and ends taken through the
// handle, a watcher told of the end, indexes run on the pool and in the
// caller; and, in the thread sanitizer build, that a race inside a task or
// through a blocking-queued signal's argument is reported with the
// project's suppressions while the hand-overs of the handle, of ThreadCall
// and of HandOver are not.

#include <QFutureWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <vector>

#include "base/pooltask.h"
#include "tests/common/testmain.h"

class tst_PoolTask : public QObject
{
    Q_OBJECT
private slots:
    void resultsAndEnds();
    void watcherToldOfTheEnd();
    void runEach_data();
    void runEach();
    void runEachFromTheOnlyPoolThread();
    void sanitizerReports_data();
    void sanitizerReports();
};

void tst_PoolTask::resultsAndEnds()
{
    const PoolTask<QString> none;
    QVERIFY(!none.isValid());
    QVERIFY(none.isFinished());
    QCOMPARE(none.result(), QString());
    none.waitForFinished();

    std::atomic<bool> release{false};
    const PoolTask<QString> task = PoolTask<QString>::start([&release]() {
        while (!release.load())
            QThread::yieldCurrentThread();
        return QStringLiteral("done");
    });
    QVERIFY(task.isValid());
    QVERIFY(!task.isFinished());
    QVERIFY(task.future().isRunning());
    release = true;
    QCOMPARE(task.result(), QStringLiteral("done"));
    QVERIFY(task.isFinished());
    // A copy of the handle takes the same end.
    const PoolTask<QString> copy = task;
    QCOMPARE(copy.result(), QStringLiteral("done"));

    // On a pool of its own; a task without result ends too.
    QThreadPool pool;
    std::atomic<bool> go{false};
    QThread* ranOn = nullptr;
    const PoolTask<void> other = PoolTask<void>::start(
        [&go, &ranOn]() {
            while (!go.load())
                QThread::yieldCurrentThread();
            ranOn = QThread::currentThread();
        },
        &pool);
    // While it runs it holds a thread of that pool (the count includes the
    // thread from the moment the pool takes the task).
    QCOMPARE(pool.activeThreadCount(), 1);
    QVERIFY(!other.isFinished());
    go = true;
    other.waitForFinished();
    QVERIFY(other.isFinished());
    QVERIFY(ranOn && ranOn != QThread::currentThread());
    // The task reports its end from inside its run; the pool counts its
    // thread free only once that run has returned, a moment later.
    QVERIFY(pool.waitForDone(30000 * TestEnv::kWaitScale));
    QCOMPARE(pool.activeThreadCount(), 0);
}

void tst_PoolTask::watcherToldOfTheEnd()
{
    const PoolTask<int> task = PoolTask<int>::start([]() { return 6 * 7; });
    QFutureWatcher<void> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcher<void>::finished);
    watcher.setFuture(task.future());
    QVERIFY(finished.wait(30000 * TestEnv::kWaitScale));
    QCOMPARE(task.result(), 42);
}

void tst_PoolTask::runEach_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("fewer than threads") << 3;
    QTest::newRow("many more than threads") << 2000;
}

void tst_PoolTask::runEach()
{
    QFETCH(int, count);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    std::vector<QThread*> threads(static_cast<size_t>(count));
    PoolWork::runEach(count, [&](int i) {
        ++runs[size_t(i)];
        threads[size_t(i)] = QThread::currentThread();
    });
    // What every index did is there when it returns.
    for (int i = 0; i < count; ++i)
        QVERIFY2(runs[size_t(i)] == 1 && threads[size_t(i)], qPrintable(QString::number(i)));
}

// A pool thread that runs the indexes while it is the pool's only thread
// does them all itself instead of waiting for helpers that cannot start.
void tst_PoolTask::runEachFromTheOnlyPoolThread()
{
    QThreadPool* global = QThreadPool::globalInstance();
    const int threads = global->maxThreadCount();
    global->waitForDone();
    global->setMaxThreadCount(1);
    const PoolTask<int> outer = PoolTask<int>::start([]() {
        std::atomic<int> ran{0};
        PoolWork::runEach(50, [&ran](int) { ++ran; });
        return ran.load();
    });
    QFutureWatcher<void> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcher<void>::finished);
    watcher.setFuture(outer.future());
    const bool ended = finished.wait(30000 * TestEnv::kWaitScale);
    global->setMaxThreadCount(threads);
    QVERIFY(ended);
    QCOMPARE(outer.result(), 50);
}

void tst_PoolTask::sanitizerReports_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("reportedIn");  // empty: nothing may be reported
    QTest::newRow("race in a pool task") << "race-in-pooltask" << "raceInTask";
    QTest::newRow("hand-overs through the handle") << "hand-overs" << QString();
    // Qt gives the receiver's reads back through a semaphore the sanitizer
    // does not see, and no suppression hides that.
    QTest::newRow("argument of a blocking-queued signal")
        << "blocking-queued-argument" << "reportThroughTheArgument";
    QTest::newRow("hand-overs through ThreadCall and HandOver") << "thread-calls" << QString();
}

void tst_PoolTask::sanitizerReports()
{
#if !defined(__SANITIZE_THREAD__)
    QSKIP("only the thread sanitizer build reports races");
#else
    QFETCH(QString, mode);
    QFETCH(QString, reportedIn);
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The project's own suppressions, whatever the run was given; later
    // options win.
    env.insert(QStringLiteral("TSAN_OPTIONS"),
               env.value(QStringLiteral("TSAN_OPTIONS")) + QStringLiteral(":suppressions=") + TAVRIN_SOURCE_DIR
                   + QStringLiteral("/tools/tsan.supp:halt_on_error=1:exitcode=66"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(POOLTASKPROBE_PATH), {mode});
    QVERIFY(probe.waitForFinished(120000 * TestEnv::kWaitScale));
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    if (!reportedIn.isEmpty()) {
        QVERIFY2(probe.exitCode() == 66, qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String("WARNING: ThreadSanitizer: data race")), qPrintable(errors));
        QVERIFY2(errors.contains(reportedIn), qPrintable(errors));
    } else {
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, qPrintable(errors));
        QVERIFY2(!errors.contains(QLatin1String("ThreadSanitizer")), qPrintable(errors));
    }
#endif
}

TAVRIN_TEST_MAIN(tst_PoolTask)
#include "tst_pooltask.moc"
