#pragma once
// A value one thread leaves for another under a standard lock, which the
// thread sanitizer sees.  It goes beside a signal connected blocking-queued:
// the sender puts the value and emits; the receiver gets or takes it here
// instead of reading the signal's arguments.  Those stay on the sender's
// stack, and the sender goes on, and overwrites them, once Qt's own
// semaphore says the receiver is done: a hand-over the sanitizer cannot
// see, so it would report the receiver's reads as a race.

#include <mutex>
#include <utility>

template <typename T>
class HandOver
{
public:
    void put(T value)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_value = std::move(value);
    }

    // A copy of the value last put.
    T get() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        T value = m_value;
        return value;
    }

    // The value last put; an empty one stays behind.
    T take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(m_value, T());
    }

private:
    mutable std::mutex m_lock;
    T m_value{};
};
