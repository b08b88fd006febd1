/*
 * Implements the descriptor guard and two loops over the system's write and pread calls that go on
 * after short transfers and interruptions.
 */
#include "base/descriptor.h"

#include <cerrno>
#include <unistd.h>

void Descriptor::reset(int fd)
{
    // Resetting to the descriptor already held leaves it open, so the guard never ends up holding
    // a closed number.
    if (m_fd >= 0 && m_fd != fd) {
        const int kept = errno;
        ::close(m_fd);
        errno = kept;
    }
    m_fd = fd;
}

bool Descriptor::close()
{
    const int fd = release();
    // Holding nothing counts as success; release comes first, so the guard is empty even when
    // close fails.
    return fd < 0 || ::close(fd) == 0;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        if (put == 0) {
            errno = EIO;  // nothing taken and no reason given: it would never end
            return false;
        }
        data += put;
        size -= size_t(put);
    }
    return true;
}

ssize_t readAllAt(int fd, off_t offset, char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size - done, offset + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}
