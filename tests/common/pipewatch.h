#pragma once
// A named pipe for code that must never wait on one, and a watch that keeps
// a test from hanging when the code does: the watch's thread waits, bounded,
// for the test to say the code returned; past the bound it opens the pipe
// for writing, again and again, so that a reader held in its open (or in a
// read) goes on, and the test fails instead of waiting for good.  For code
// that would wait to write, the watch opens the pipe for reading instead,
// keeps it open until the test says the code returned and reads out what
// comes.  Only the other end found (an open for writing that finds a
// reader; a writer's bytes, or its open end, found by a read) counts as the
// code having waited: code that is merely slow on a busy machine, and never
// opened the pipe, passes however long it takes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/common/waitscale.h"

// Makes a named pipe at path; false when that is not possible here.
inline bool makePipe(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

class PipeWatch
{
public:
    enum class Release { Reader, Writer };

    explicit PipeWatch(const QString& pipe, int boundMs = 10000, Release release = Release::Reader)
        : m_pipe(QFile::encodeName(pipe)), m_bound(boundMs * TestEnv::kWaitScale), m_release(release)
    {
        m_thread = std::thread([this] { watch(); });
    }
    ~PipeWatch() { finish(); }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    // The code under test has returned.  True when it did so by itself,
    // false when the watch found it at the pipe's other end.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return !m_released;
    }
    // How often the watch has looked for the other end since the bound
    // passed.
    int looks() const { return m_looks.load(); }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(m_bound), [this] { return m_done; }))
            return;
        int fd = -1;
        if (m_release == Release::Writer) {
            // A writer held in its open goes on once there is a reader.
            lock.unlock();
            fd = ::open(m_pipe.constData(), O_RDONLY | O_NONBLOCK);
            lock.lock();
        }
        // No writer: the end of the file (0); a writer that has written
        // nothing yet: EAGAIN.  Also once the code has returned, for a
        // writer that came and went since the last look.
        const auto lookForWriter = [this, fd] {
            char bytes[4096];
            const ssize_t got = fd >= 0 ? ::read(fd, bytes, sizeof bytes) : 0;
            if (got > 0 || (got < 0 && errno == EAGAIN))
                m_released = true;
        };
        while (!m_done) {
            lock.unlock();
            if (m_release == Release::Writer) {
                lookForWriter();
            } else {
                // Opens only where a reader has the pipe open.
                const int writer = ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) {
                    m_released = true;
                    ::close(writer);
                }
            }
            ++m_looks;
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; });
        }
        if (fd >= 0) {
            lookForWriter();
            ::close(fd);
        }
    }

    const QByteArray m_pipe;
    const int m_bound;
    const Release m_release;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_released{false};
    std::atomic<int> m_looks{0};
    std::thread m_thread;
};
