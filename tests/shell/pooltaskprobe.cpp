// A child of tst_pooltask, for the thread sanitizer build: races on purpose
// inside a task, or hands data to and from tasks the way the program does,
// so that the test can see what the sanitizer reports with the project's
// suppressions.  Exits with 0 when nothing was reported.
//   pooltaskprobe race-in-pooltask | hand-overs

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <cstdio>
#include <vector>

#include "base/pooltask.h"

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
    } else {
        std::fputs("usage: pooltaskprobe race-in-pooltask | hand-overs\n", stderr);
        return 2;
    }
    return 0;
}
