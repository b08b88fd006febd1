#pragma once
// An open descriptor owned by a scope: closed when the owner goes, however
// it goes.  Closing keeps errno as it was, so that a failure's reason read
// after the guard went out of scope is still the failure's own.

#include <cstddef>
#include <sys/types.h>
#include <utility>

class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes what is held and holds fd instead.
    void reset(int fd = -1);
    // Closes what is held; false (errno set) when the system reports that
    // what was written did not reach the file.
    bool close();

private:
    int m_fd = -1;
};

// Writes all size bytes at data to fd, going on after short writes and
// interruptions; false when the system refuses (errno tells why).  For a
// descriptor that blocks: one that would have to wait counts as refusing.
bool writeAll(int fd, const char* data, size_t size);

// Reads up to size bytes at offset of fd into data, going on after short
// reads and interruptions, without moving the descriptor's own offset: fewer
// bytes only at the end of the file.  -1 (errno tells why) when a read
// fails, also after some bytes: those are no whole part of the file, and a
// caller that took them for all there is would take the failure for the
// file's end.
ssize_t readAllAt(int fd, off_t offset, char* data, size_t size);
