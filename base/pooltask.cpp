#include "base/pooltask.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace PoolWork {

namespace {

std::mutex g_startLock;

struct Each {
    std::function<void(int)> work;
    int count = 0;
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable allDone;
    int done = 0;
};

// Takes indexes until none is left.  A helper that starts after the last
// one was taken calls nothing: the caller may have returned by then.
void takeIndexes(Each& each)
{
    for (;;) {
        const int i = each.next.fetch_add(1);
        if (i >= each.count)
            return;
        each.work(i);
        bool last;
        {
            std::lock_guard<std::mutex> locker(each.lock);
            last = ++each.done == each.count;
        }
        if (last)
            each.allDone.notify_all();
    }
}

} // namespace

void passStartLock()
{
    std::lock_guard<std::mutex> locker(g_startLock);
}

void runEach(int count, const std::function<void(int)>& work)
{
    if (count <= 0)
        return;
    auto each = std::make_shared<Each>();
    each->work = work;
    each->count = count;
    const int helpers = std::min(count - 1, QThread::idealThreadCount() - 1);
    for (int i = 0; i < helpers; ++i)
        PoolTask<void>::start([each]() { takeIndexes(*each); });
    takeIndexes(*each);
    std::unique_lock<std::mutex> locker(each->lock);
    each->allDone.wait(locker, [&each] { return each->done == each->count; });
}

} // namespace PoolWork
