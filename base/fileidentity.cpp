#include "base/fileidentity.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace FileIdentity {

namespace {

// The access ACL as the system keeps it: an extended attribute like any
// other, so copying the attributes copies the ACL.
const char kAccessAcl[] = "system.posix_acl_access";

// Calls read(buffer, size) until the buffer holds the whole answer (it may
// grow between the look at its size and the read): the bytes, or false with
// errno.
template <typename Read>
bool readGrowing(Read read, QByteArray& into)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return false;
        into.resize(int(size));
        if (size == 0)
            return true;
        const ssize_t got = read(into.data(), size_t(into.size()));
        if (got >= 0) {
            into.resize(int(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}

// The names of the extended attributes of the file open at fd (none where
// its file system keeps none); false with errno.
bool attributeNames(int fd, QList<QByteArray>& names)
{
    names.clear();
    QByteArray list;
    if (!readGrowing([fd](char* data, size_t size) { return ::flistxattr(fd, data, size); }, list))
        return errno == ENOTSUP;
    for (const QByteArray& name : list.split('\0')) {
        if (!name.isEmpty())
            names << name;
    }
    return true;
}

bool attributeValue(int fd, const QByteArray& name, QByteArray& value)
{
    return readGrowing(
        [fd, &name](char* data, size_t size) { return ::fgetxattr(fd, name.constData(), data, size); }, value);
}

} // namespace

int carryOver(int from, const struct stat& fromInfo, int to)
{
    struct stat toInfo;
    if (::fstat(to, &toInfo) != 0)
        return errno;
    if ((toInfo.st_uid != fromInfo.st_uid || toInfo.st_gid != fromInfo.st_gid)
        && ::fchown(to, fromInfo.st_uid, fromInfo.st_gid) != 0)
        return errno;
    QList<QByteArray> names;
    if (!attributeNames(from, names))
        return errno;
    bool acl = false;
    for (const QByteArray& name : qAsConst(names)) {
        QByteArray value;
        if (!attributeValue(from, name, value)) {
            if (errno == ENODATA)
                continue;  // removed meanwhile
            return errno;
        }
        acl = acl || name == kAccessAcl;
        // One the system gave the new file already (a security label) is
        // not set again.
        QByteArray there;
        if (attributeValue(to, name, there) && there == value)
            continue;
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return errno != 0 ? errno : EPERM;
    }
    // A folder's default ACL gives every new file one; the old file had
    // none, so the new one keeps to its mode alone.
    if (!acl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
        return errno;
    return 0;
}

bool newFileCanStandFor(const struct stat& old)
{
    return old.st_nlink <= 1;
}

int putModeBack(int fd, mode_t mode)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return errno;
    if ((info.st_mode & 07777) == (mode & 07777))
        return 0;
    return ::fchmod(fd, mode & 07777) == 0 ? 0 : errno;
}

bool writeOver(int from, int to, qint64 size)
{
    QByteArray buffer(int(qMin<qint64>(size, 1 << 20)) + 1, Qt::Uninitialized);
    qint64 at = 0;
    while (at < size) {
        const ssize_t got = ::pread(from, buffer.data(), size_t(qMin<qint64>(size - at, buffer.size())), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;  // the source is shorter than it said
            return false;
        }
        const char* data = buffer.constData();
        qint64 left = got;
        while (left > 0) {
            const ssize_t written = ::pwrite(to, data, size_t(left), off_t(at));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                if (written == 0)
                    errno = ENOSPC;
                return false;
            }
            data += written;
            left -= written;
            at += written;
        }
    }
    return ::ftruncate(to, off_t(size)) == 0;
}

} // namespace FileIdentity
