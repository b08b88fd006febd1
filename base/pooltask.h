#pragma once
// One-shot work on a thread pool (Qt's global one unless another is given).
//
// A task is handed over twice: its function and what it carries from the
// starting thread to a pool thread, and its result and everything else it
// did back to whoever takes its end.  Qt does both through locks of its own
// that the thread sanitizer cannot see, so here both go through locks of
// ours as well: one that every start passes, which the task passes again
// before it looks at anything it was given, and one of the task's own under
// which it leaves its result.  A thread that has seen the end through the
// handle (result(), isFinished() true, waitForFinished()) sees all the task
// did.  The future only says when to look: a QFutureWatcher<void>'s
// finished() is no hand-over by itself.
//
// Nothing a task carries may point into an object another thread may
// change or destroy meanwhile: it works on copies (values, snapshots held
// by shared pointers).

#include <QFuture>
#include <QFutureInterface>
#include <QRunnable>
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace PoolWork {
// Takes and lets go of the lock every start passes: the starting thread
// after it has made the task, the task before it reads what it was given.
// (The lock cannot be the task's own: finding it would read the task.)
void passStartLock();
} // namespace PoolWork

template <typename Result>
class PoolTask
{
    // The value kept for a task without result.
    using Value = std::conditional_t<std::is_void<Result>::value, bool, Result>;

    struct State {
        std::mutex lock;
        std::condition_variable ended;
        bool finished = false;
        Value value{};
        QFutureInterface<void> future;
    };

    template <typename Function>
    class Runnable : public QRunnable
    {
    public:
        Runnable(Function function, std::shared_ptr<State> state)
            : m_function(std::move(function)), m_state(std::move(state))
        {
        }

        void run() override
        {
            PoolWork::passStartLock();
            Value value = call();
            {
                std::lock_guard<std::mutex> locker(m_state->lock);
                m_state->value = std::move(value);
                m_state->finished = true;
            }
            m_state->ended.notify_all();
            m_state->future.reportFinished();
        }

    private:
        Value call()
        {
            if constexpr (std::is_void<Result>::value) {
                m_function();
                return true;
            } else {
                return m_function();
            }
        }

        Function m_function;
        const std::shared_ptr<State> m_state;
    };

public:
    // No task.
    PoolTask() = default;

    // Starts function() on pool (the global pool when null).
    template <typename Function>
    static PoolTask start(Function function, QThreadPool* pool = nullptr)
    {
        PoolTask task;
        task.m_state = std::make_shared<State>();
        task.m_state->future.reportStarted();
        auto* runnable = new Runnable<Function>(std::move(function), task.m_state);
        // Everything written so far, the runnable included, goes to the
        // task with the start lock.
        PoolWork::passStartLock();
        (pool ? pool : QThreadPool::globalInstance())->start(runnable);
        return task;
    }

    bool isValid() const { return m_state != nullptr; }

    // Whether the task has ended; true takes what it did.  A handle of no
    // task counts as ended.
    bool isFinished() const
    {
        if (!m_state)
            return true;
        std::lock_guard<std::mutex> locker(m_state->lock);
        return m_state->finished;
    }

    // Waits until the task has ended and takes what it did.
    void waitForFinished() const
    {
        if (!m_state)
            return;
        std::unique_lock<std::mutex> locker(m_state->lock);
        m_state->ended.wait(locker, [this] { return m_state->finished; });
    }

    // The task's result, once it has ended (waits until then).  A handle of
    // no task gives a default value.
    template <typename R = Result, typename = std::enable_if_t<!std::is_void<R>::value>>
    R result() const
    {
        if (!m_state)
            return R();
        std::unique_lock<std::mutex> locker(m_state->lock);
        m_state->ended.wait(locker, [this] { return m_state->finished; });
        return m_state->value;
    }

    // Finishes when the task ends, for a QFutureWatcher<void>; its end is
    // taken through this handle.
    QFuture<void> future() const
    {
        if (!m_state)
            return QFuture<void>();
        return m_state->future.future();
    }

private:
    std::shared_ptr<State> m_state;
};

namespace PoolWork {

// Runs work(0) ... work(count - 1), each once, on Qt's global pool and in
// the calling thread together, and returns when every one has run; what
// they did is then seen by the caller.  The caller takes on every index no
// pool thread has taken yet, so it never waits for a pool thread that has
// not started (also when called from a pool thread of a full pool).
void runEach(int count, const std::function<void(int)>& work);

} // namespace PoolWork
