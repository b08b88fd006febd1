// A child of tst_pooltask, for the thread sanitizer build: races on purpose
// inside a task or through the arguments of a blocking-queued signal, or
// hands data to and from other threads the way the program does, so that
// the test can see what the sanitizer reports with the project's
// suppressions.  Exits with 0 when nothing was reported.
//   pooltaskprobe race-in-pooltask | hand-overs | blocking-queued-argument
//                 | thread-calls

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <cstdio>
#include <vector>

#include "base/handover.h"
#include "base/pooltask.h"
#include "base/threadcall.h"

namespace {

int g_shared = 0;
std::atomic<bool> g_written{false};

// Written by a task, then read and written by the main thread with nothing
// between the two that orders them (a relaxed flag orders nothing).
void raceInTask()
{
    g_shared = 1;
    g_written.store(true, std::memory_order_relaxed);
}

// Whether the task's value came (it is read, so no write is left out).
bool addAfterTheTask()
{
    while (!g_written.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
    g_shared += 1;
    return g_shared == 2;
}

void spinUntil(const std::atomic<bool>& flag)
{
    while (!flag.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
}

// Every hand-over the program makes through PoolTask; none may be
// reported.  Returns false when a value did not arrive.
bool handOvers()
{
    // Start: a pool of one thread, busy with a first task when the second
    // is queued, takes the second without starting a thread (Qt's own lock
    // only); the second reads what was written just before it was started.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::atomic<bool> release{false};
    const PoolTask<void> first = PoolTask<void>::start([&release]() { spinUntil(release); }, &pool);
    int input = 7;
    const PoolTask<int> second = PoolTask<int>::start([&input]() { return input * 6; }, &pool);
    release.store(true, std::memory_order_relaxed);

    // End: a result and a plain variable the task wrote, read once the
    // future says the task has ended (no hand-over by itself) and the
    // handle has taken the end.
    int written = 0;
    const PoolTask<QVector<int>> third = PoolTask<QVector<int>>::start([&written]() {
        QVector<int> values(1000);
        for (int i = 0; i < values.size(); ++i)
            values[i] = i;
        written = 5;
        return values;
    });
    while (!third.future().isFinished())
        QThread::yieldCurrentThread();
    const QVector<int> values = third.result();

    // Indexes run on several threads, their results read by the caller.
    std::vector<int> squares(200);
    PoolWork::runEach(int(squares.size()), [&squares](int i) { squares[size_t(i)] = i * i; });
    long sum = 0;
    for (int square : squares)
        sum += square;

    first.waitForFinished();
    return second.result() == 42 && values.size() == 1000 && values.last() == 999 && written == 5
           && sum == 2646700;
}

// A worker's reports: a signal with the text, and one that carries nothing
// beside a HandOver.
class Reporter : public QObject
{
    Q_OBJECT
public:
    HandOver<QString> text;

signals:
    void report(const QString& text);
    void ready();
};

// The reports of a worker thread, handled in this one (blocking-queued)
// while it serves its events; what they handed over.
QStringList blockingReports(void (*emitAll)(Reporter&), bool throughHandOver)
{
    QThread thread;
    Reporter reporter;
    reporter.moveToThread(&thread);
    thread.start();
    QEventLoop loop;
    QStringList got;
    if (throughHandOver) {
        QObject::connect(&reporter, &Reporter::ready, &loop, [&] { got << reporter.text.get(); },
                         Qt::BlockingQueuedConnection);
    } else {
        QObject::connect(&reporter, &Reporter::report, &loop, [&](const QString& text) { got << text; },
                         Qt::BlockingQueuedConnection);
    }
    ThreadCall::post(&reporter, [&reporter, &loop, emitAll] {
        emitAll(reporter);
        ThreadCall::post(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    // Ended from inside: a quit from here would wake it as it ends.
    ThreadCall::run(&reporter, [] { QThread::currentThread()->quit(); });
    thread.wait();
    return got;
}

// The text the receiver reads off this thread's stack, which is written
// again once the semaphore inside Qt has said the receiver is done.
void reportThroughTheArgument(Reporter& reporter)
{
    for (int i = 0; i < 20; ++i) {
        QString text = QString::number(i);
        emit reporter.report(text);
        text = QString();
    }
}

void reportThroughHandOver(Reporter& reporter)
{
    for (int i = 0; i < 20; ++i) {
        reporter.text.put(QString::number(i));
        emit reporter.ready();
    }
}

// Every hand-over the program makes through ThreadCall and HandOver; none
// may be reported.  Returns false when a value did not arrive.
bool threadCalls()
{
    QThread thread;
    auto* target = new QObject;
    target->moveToThread(&thread);
    thread.start();

    // Waiting calls: what the caller wrote is read there, what was written
    // there is read here, and the caller's frame is written again.
    long sum = 0;
    for (int round = 0; round < 100; ++round) {
        std::vector<int> input(64, round);
        long output = 0;
        ThreadCall::run(target, [&input, &output] {
            for (int v : input)
                output += v;
        });
        sum += output;
        input.assign(64, -1);
    }

    // Posted work: what it carries is made here and read there; what it
    // leaves comes back through a HandOver, taken after a last waiting call.
    HandOver<QVector<int>> back;
    for (int i = 0; i < 100; ++i)
        ThreadCall::post(target, [&back, values = QVector<int>(100, i)] { back.put(values); });
    ThreadCall::run(target, [] {});
    const QVector<int> last = back.take();

    const QStringList reports = blockingReports(reportThroughHandOver, true);

    ThreadCall::run(target, [target] {
        delete target;
        QThread::currentThread()->quit();
    });
    thread.wait();
    return sum == 64L * 99 * 100 / 2 && last == QVector<int>(100, 99) && reports.size() == 20
           && reports.last() == QStringLiteral("19");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "race-in-pooltask") {
        const PoolTask<void> task = PoolTask<void>::start(raceInTask);
        const bool came = addAfterTheTask();
        task.waitForFinished();
        return came ? 0 : 3;
    } else if (mode == "hand-overs") {
        if (!handOvers()) {
            std::fputs("a value did not arrive\n", stderr);
            return 3;
        }
    } else if (mode == "blocking-queued-argument") {
        return blockingReports(reportThroughTheArgument, false).size() == 20 ? 0 : 3;
    } else if (mode == "thread-calls") {
        if (!threadCalls()) {
            std::fputs("a value did not arrive\n", stderr);
            return 3;
        }
    } else {
        std::fputs("usage: pooltaskprobe race-in-pooltask | hand-overs | blocking-queued-argument | thread-calls\n",
                   stderr);
        return 2;
    }
    return 0;
}

#include "pooltaskprobe.moc"
