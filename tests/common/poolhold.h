#pragma once
// Every thread of Qt's global pool held by the test until it lets go.

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/pooltask.h"

// Work queued meanwhile (a save's write) waits, and whatever the window
// does meanwhile is done while that work has not begun.  Left alone, the
// hold ends by itself after a minute.
class PoolHold
{
public:
    PoolHold()
    {
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i) {
            PoolTask<void>::start([state = m_state]() {
                std::unique_lock<std::mutex> lock(state->lock);
                ++state->held;
                state->go.wait_for(lock, std::chrono::minutes(1), [&state] { return state->released; });
            });
        }
    }
    ~PoolHold() { release(); }
    bool holding() const
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        return m_state->held == QThreadPool::globalInstance()->maxThreadCount();
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_state->lock);
            m_state->released = true;
        }
        m_state->go.notify_all();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable go;
        int held = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
