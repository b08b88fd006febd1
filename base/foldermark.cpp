#include "base/foldermark.h"

#include <QVector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/folderwalk.h"
#include "base/regularfile.h"

namespace {

// A copy of the folder descriptor, not handed to programs started later.
// (A plain dup, whose new descriptor the thread checker sees made.)
int copyOf(int folder)
{
    const int fd = ::dup(folder);
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// Opens the regular file name in folder as a mark: for reading and writing
// where the system lets this process write it, since a lock may need that
// (where flock is a byte-range lock, as on NFS, an exclusive one needs a
// descriptor open for writing, and one open only for reading gets EBADF);
// for reading only where writing is refused (a read-only file system, a
// file the user may not write), which locks wherever flock is the
// system's own.  Never through a link, never waiting (a pipe put there
// meanwhile opens at once and is refused by the caller's fstat), and
// never changing the file: it is neither made nor cut.
int openMark(int folder, const char* name)
{
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int opened;
    do {
        opened = openAt(folder, name, O_RDWR | flags);
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM && errno != ETXTBSY))
        return opened;
    do {
        opened = openAt(folder, name, O_RDONLY | flags);
    } while (opened < 0 && errno == EINTR);
    return opened;
}

bool tryLock(int fd)
{
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

} // namespace

bool FolderMark::make(int folder, const QByteArray& name, const QByteArray& text, mode_t mode)
{
    release();
    Descriptor fd(openAt(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd.isOpen())
        return false;
    const auto drop = [&](int why) {
        unlinkIfSame(folder, name, fd.get());
        errno = why;
        return false;
    };
    Descriptor held(copyOf(folder));
    if (!held.isOpen())
        return drop(errno);
    const bool locked = tryLock(fd.get());
    // Locked by someone else already: a sweep that found the new, still
    // empty file and may take it for a leftover.
    if (!locked && errno == EWOULDBLOCK)
        return drop(EEXIST);
    // Or it took the file, removed it and let go before the lock was taken:
    // then the lock holds a file no longer in the folder, and the name is
    // free again for whoever comes next.
    if (locked) {
        struct stat opened;
        struct stat there;
        if (::fstat(fd.get(), &opened) != 0
            || ::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(opened, there)) {
            errno = EEXIST;
            return false;
        }
    }
    if (locked && !writeAll(fd.get(), text.constData(), size_t(text.size())))
        return drop(errno);
    m_folder = std::move(held);
    m_fd = std::move(fd);
    m_name = name;
    m_locked = locked;
    return true;
}

FolderMark::Found FolderMark::find(int folder, const QByteArray& name, const QByteArray& text)
{
    release();
    // Looked at before it is opened: what is no regular file is not opened
    // at all (a device may act on being opened).
    struct stat listed;
    if (::fstatat(folder, name.constData(), &listed, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Found::Nothing : Found::Foreign;
    if (!S_ISREG(listed.st_mode))
        return Found::Foreign;
    // Opened so that what was put there meanwhile neither leads elsewhere
    // nor holds the open.
    Descriptor fd(openMark(folder, name.constData()));
    if (!fd.isOpen())
        return errno == ENOENT ? Found::Nothing : Found::Foreign;
    struct stat info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Found::Foreign;
    if (!tryLock(fd.get()))
        return Found::Held;
    if (!text.isEmpty()) {
        QByteArray head(text.size(), '\0');
        if (readAllAt(fd.get(), 0, head.data(), size_t(head.size())) != ssize_t(head.size()) || head != text)
            return Found::Foreign;
    }
    Descriptor held(copyOf(folder));
    if (!held.isOpen())
        return Found::Held;  // cannot be removed from here, so it is left alone
    m_folder = std::move(held);
    m_fd = std::move(fd);
    m_name = name;
    m_locked = true;
    return Found::Free;
}

bool FolderMark::hold(int folder, const QByteArray& name, const QByteArray& text, mode_t mode)
{
    release();
    Descriptor fd;
    // Made when missing; found otherwise (also when another holder made it
    // between the look and the make).
    for (int attempt = 0; attempt < 2 && !fd.isOpen(); ++attempt) {
        struct stat listed;
        if (::fstatat(folder, name.constData(), &listed, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return false;
            int made;
            do {
                made = openAt(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                              mode);
            } while (made < 0 && errno == EINTR);
            if (made < 0 && errno == EEXIST)
                continue;
            if (made < 0)
                return false;
            fd.reset(made);
            break;
        }
        // What is no regular file is not opened at all.
        if (S_ISLNK(listed.st_mode)) {
            errno = ELOOP;
            return false;
        }
        if (!S_ISREG(listed.st_mode)) {
            errno = S_ISDIR(listed.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        fd.reset(openMark(folder, name.constData()));
        if (!fd.isOpen())
            return false;
    }
    if (!fd.isOpen()) {
        errno = EEXIST;
        return false;
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (!tryLock(fd.get()))
        return false;
    Descriptor held(copyOf(folder));
    if (!held.isOpen())
        return false;
    m_folder = std::move(held);
    m_fd = std::move(fd);
    m_name = name;
    m_locked = true;
    if (!text.isEmpty())
        setText(text);
    return true;
}

bool FolderMark::setText(const QByteArray& text)
{
    // Written over what an earlier holder left and cut to its length (a
    // reader in between finds a mixed text, and believes no more of it than
    // of any other).  A mark the system lets this process read only keeps
    // what it has.
    const int access = m_fd.isOpen() ? ::fcntl(m_fd.get(), F_GETFL) : -1;
    if (!m_locked || access < 0 || (access & O_ACCMODE) != O_RDWR)
        return false;
    ssize_t written;
    do {
        written = ::pwrite(m_fd.get(), text.constData(), size_t(text.size()), 0);
    } while (written < 0 && errno == EINTR);
    return written == ssize_t(text.size()) && ::ftruncate(m_fd.get(), off_t(text.size())) == 0;
}

QByteArray FolderMark::textOf(int folder, const QByteArray& name, int most)
{
    struct stat listed;
    if (most <= 0 || ::fstatat(folder, name.constData(), &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode))
        return QByteArray();
    int opened;
    do {
        opened = openAt(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    const Descriptor fd(opened);
    struct stat info;
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return QByteArray();
    QByteArray text(most, '\0');
    ssize_t got;
    do {
        got = ::pread(fd.get(), text.data(), size_t(most), 0);
    } while (got < 0 && errno == EINTR);
    text.truncate(got > 0 ? int(got) : 0);
    return text;
}

bool FolderMark::remove()
{
    if (!m_fd.isOpen())
        return false;
    const bool gone = unlinkIfSame(m_folder.get(), m_name, m_fd.get());
    release();
    return gone;
}

void FolderMark::release()
{
    m_fd.reset();
    m_folder.reset();
    m_name.clear();
    m_locked = false;
}

bool MarkSweep::run(int folder) const
{
    QVector<FolderEntry> entries;
    if (!listFolder(folder, entries))
        return false;
    if (listed)
        listed();
    for (const FolderEntry& entry : qAsConst(entries)) {
        if (!entry.isFile() || (isMark && !isMark(entry.name)))
            continue;
        FolderMark mark;
        if (mark.find(folder, entry.name, text) != FolderMark::Found::Free)
            continue;
        if (!clear || clear(folder, mark))
            mark.remove();
    }
    return true;
}
