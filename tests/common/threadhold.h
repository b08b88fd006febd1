#pragma once
// A step queued to a worker that holds the worker's thread until the test
// releases it.  Left alone, the hold ends by itself only after a minute, and
// says so: a call that returned while the hold was on has not waited for the
// worker, whatever the machine's speed.

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/threadcall.h"

class ThreadHold
{
public:
    explicit ThreadHold(QObject* worker, int boundMs = 60000)
        : m_state(std::make_shared<State>())
    {
        std::shared_ptr<State> state = m_state;
        ThreadCall::post(worker, [state, boundMs] {
            state->entered = true;
            {
                std::unique_lock<std::mutex> lock(state->lock);
                const auto released = [&state] { return state->released.load(); };
                if (!state->go.wait_for(lock, std::chrono::milliseconds(boundMs), released))
                    state->endedByItself = true;
            }
            state->left = true;
        });
    }
    ~ThreadHold() { release(); }
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;

    // What the test did before is seen by the worker after the hold.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_state->lock);
            m_state->released = true;
        }
        m_state->go.notify_all();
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
        std::mutex lock;
        std::condition_variable go;
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
        std::atomic<bool> released{false};
        std::atomic<bool> endedByItself{false};
    };
    std::shared_ptr<State> m_state;
};
