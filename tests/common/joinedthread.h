#pragma once
// A test's helper thread whose end the thread sanitizer sees: a thread of the
// C++ library, waited for by a condition variable and joined.  A QThread's
// wait happens inside Qt's library, which the sanitizer does not see, so what
// the thread wrote into the test's own variables would be reported as a race
// once the test reads it.  The calls are those of QThread::create's thread.

#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class JoinedThread
{
public:
    template <typename Function>
    static JoinedThread* create(Function&& function)
    {
        return new JoinedThread(std::function<void()>(std::forward<Function>(function)));
    }
    ~JoinedThread()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

    void start()
    {
        m_thread = std::thread([this]() {
            m_function();
            std::lock_guard<std::mutex> lock(m_lock);
            m_ended = true;
            m_endedSignal.notify_all();
        });
    }
    // Waits up to ms for the thread to end (for ever by default); true once
    // it has ended, or when it never started.
    bool wait(unsigned long ms = ULONG_MAX)
    {
        if (!m_thread.joinable())
            return true;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            auto ended = [this] { return m_ended; };
            if (ms == ULONG_MAX)
                m_endedSignal.wait(lock, ended);
            else if (!m_endedSignal.wait_for(lock, std::chrono::milliseconds(ms), ended))
                return false;
        }
        m_thread.join();
        return true;
    }

private:
    explicit JoinedThread(std::function<void()> function) : m_function(std::move(function)) {}

    std::function<void()> m_function;
    std::mutex m_lock;
    std::condition_variable m_endedSignal;
    bool m_ended = false;
    std::thread m_thread;
};
