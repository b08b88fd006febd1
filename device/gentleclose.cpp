#include "device/gentleclose.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Reads and drops what has arrived; true once the peer has closed its side
// (or the connection is gone), false while it stays open.
bool drained(int fd)
{
    char scratch[16384];
    for (;;) {
        const ssize_t got = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got > 0)
            continue;
        if (got == 0)
            return true;
        if (errno == EINTR)
            continue;
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

class Closer
{
public:
    ~Closer()
    {
        std::thread worker;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_quitting = true;
            worker.swap(m_thread);
        }
        wake();
        if (worker.joinable())
            worker.join();
        // The program ends: what is left goes now, after one last read.
        for (const Entry& e : m_entries) {
            drained(e.fd);
            ::close(e.fd);
        }
        m_entries.clear();
        if (m_wake[0] >= 0) {
            ::close(m_wake[0]);
            ::close(m_wake[1]);
        }
    }

    void add(int fd, int boundMs)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_quitting) {
                ::close(fd);
                return;
            }
            if (m_wake[0] < 0 && ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
                m_wake[0] = m_wake[1] = -1;
                ::close(fd);  // no thread to read it: closed as before
                return;
            }
            m_entries.push_back({fd, Clock::now() + std::chrono::milliseconds(std::max(0, boundMs))});
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        wake();
    }

    int count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return int(m_entries.size());
    }

private:
    struct Entry
    {
        int fd;
        Clock::time_point deadline;
    };

    void wake()
    {
        if (m_wake[1] >= 0) {
            const char byte = 0;
            while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
            }
        }
    }

    void run()
    {
        std::vector<pollfd> polled;
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_quitting) {
            const Clock::time_point now = Clock::now();
            // Peers that closed, and connections past their bound, go.
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                if (it->deadline <= now || drained(it->fd)) {
                    if (it->deadline <= now)
                        drained(it->fd);
                    ::close(it->fd);
                    it = m_entries.erase(it);
                } else {
                    ++it;
                }
            }
            polled.clear();
            polled.push_back({m_wake[0], POLLIN, 0});
            int timeout = -1;
            for (const Entry& e : m_entries) {
                polled.push_back({e.fd, POLLIN | POLLRDHUP, 0});
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(e.deadline - now).count() + 1;
                timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
            }
            lock.unlock();
            ::poll(polled.data(), nfds_t(polled.size()), timeout);
            char bytes[64];
            while (::read(m_wake[0], bytes, sizeof bytes) > 0) {
            }
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::vector<Entry> m_entries;
    std::thread m_thread;
    int m_wake[2] = {-1, -1};
    bool m_quitting = false;
};

Closer& closer()
{
    static Closer instance;
    return instance;
}

} // namespace

namespace GentleClose {

void hand(int fd, int boundMs)
{
    if (fd < 0)
        return;
    // No program this one starts may keep the connection open.
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    // The end goes behind what was written, and the peer's unread bytes go
    // before the close could turn into a reset.
    ::shutdown(fd, SHUT_WR);
    if (drained(fd)) {
        ::close(fd);
        return;
    }
    closer().add(fd, boundMs);
}

int lingering()
{
    return closer().count();
}

} // namespace GentleClose
