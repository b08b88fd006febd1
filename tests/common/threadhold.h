#pragma once
// A step queued to a worker that holds the worker's thread until the test
// releases it.  Left alone, the hold ends by itself only after a minute, and
// says so: a call that returned while the hold was on has not waited for the
// worker, whatever the machine's speed.

#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <atomic>
#include <memory>

class ThreadHold
{
public:
    explicit ThreadHold(QObject* worker, int boundMs = 60000)
        : m_state(std::make_shared<State>())
    {
        std::shared_ptr<State> state = m_state;
        QMetaObject::invokeMethod(worker, [state, boundMs] {
            state->entered = true;
            if (!state->go.tryAcquire(1, boundMs))
                state->endedByItself = true;
            state->left = true;
        }, Qt::QueuedConnection);
    }
    ~ThreadHold() { release(); }
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;

    void release()
    {
        if (!m_state->released.exchange(true))
            m_state->go.release();
    }
    // The worker's thread has reached the step.
    bool entered() const { return m_state->entered; }
    // The hold is on: reached, neither released nor ended by itself.
    bool holding() const { return m_state->entered && !m_state->left; }
    // The bound passed before the test released it.
    bool endedByItself() const { return m_state->endedByItself; }

private:
    struct State
    {
        QSemaphore go;
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
        std::atomic<bool> released{false};
        std::atomic<bool> endedByItself{false};
    };
    std::shared_ptr<State> m_state;
};
