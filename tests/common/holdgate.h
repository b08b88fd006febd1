#pragma once
// The gate behind the tests' holds: the code under test enters it and waits
// there until the test releases it.  Left alone, the wait ends by itself
// after its bound, and says so: a call that returned while the hold was on
// has not waited for the held code, whatever the machine's speed.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class HoldGate
{
public:
    // Called where the held code waits (any thread).
    void hold(int boundMs)
    {
        entered = true;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            const auto isReleased = [this] { return released.load(); };
            if (!m_go.wait_for(lock, std::chrono::milliseconds(boundMs), isReleased))
                endedByItself = true;
        }
        left = true;
    }
    // What the test did before is seen by the held code after the hold.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            released = true;
        }
        m_go.notify_all();
    }
    bool holding() const { return entered && !left; }

    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    std::atomic<bool> released{false};
    std::atomic<bool> endedByItself{false};

private:
    std::mutex m_lock;
    std::condition_variable m_go;
};
