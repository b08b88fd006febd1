#include "base/fileidentity.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "base/regularfile.h"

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

bool Identity::read(int fd, const struct stat& info)
{
    m_uid = info.st_uid;
    m_gid = info.st_gid;
    m_mode = info.st_mode & 07777;
    m_attributes.clear();
    m_attributesRead = false;
    QList<QByteArray> names;
    if (!attributeNames(fd, names))
        return false;
    for (const QByteArray& name : qAsConst(names)) {
        QByteArray value;
        if (!attributeValue(fd, name, value)) {
            if (errno == ENODATA)
                continue;  // removed meanwhile
            m_attributes.clear();
            return false;
        }
        m_attributes.append({name, value});
    }
    m_attributesRead = true;
    return true;
}

Lost Identity::giveTo(int fd, bool mode) const
{
    Lost lost;
    const auto note = [&lost](int why) {
        if (lost.error == 0)
            lost.error = why != 0 ? why : EPERM;
    };
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        note(errno);
        lost.owner = true;
        lost.mode = m_mode;
        for (const auto& attribute : m_attributes)
            lost.attributes << attribute.first;
        return lost;
    }
    if ((info.st_uid != m_uid || info.st_gid != m_gid) && ::fchown(fd, m_uid, m_gid) != 0) {
        note(errno);
        lost.owner = true;
    }
    bool acl = !m_attributesRead;  // unknown: none is taken away
    for (const auto& attribute : m_attributes) {
        const QByteArray& name = attribute.first;
        const QByteArray& value = attribute.second;
        acl = acl || name == kAccessAcl;
        // One the file has as it was (a security label the system gave a
        // new file, an attribute no write takes) is not set again.
        QByteArray there;
        if (attributeValue(fd, name, there) && there == value)
            continue;
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0) {
            note(errno);
            lost.attributes << name;
        }
    }
    // A folder's default ACL gives every new file one; the old file had
    // none, so the new one keeps to its mode alone.  (Only one that is
    // there is removed: the removal is refused on another's file even
    // where there is none.)
    QByteArray inherited;
    if (!acl && attributeValue(fd, QByteArray(kAccessAcl), inherited) && ::fremovexattr(fd, kAccessAcl) != 0
        && errno != ENODATA) {
        note(errno);
        lost.attributes << QByteArray(kAccessAcl);
    }
    if (mode) {
        if (const int why = putModeBack(fd, m_mode)) {
            note(why);
            lost.mode = m_mode & ~(::fstat(fd, &info) == 0 ? info.st_mode & 07777 : 0);
            if (lost.mode == 0)
                lost.mode = m_mode;
        }
    }
    return lost;
}

QString lostText(const QString& path, const Lost& lost)
{
    QStringList what;
    if (lost.owner)
        what << QObject::tr("its owner and group");
    if (lost.mode & S_ISUID)
        what << QObject::tr("its set-user-ID bit");
    if (lost.mode & S_ISGID)
        what << QObject::tr("its set-group-ID bit");
    if (lost.mode & ~mode_t(S_ISUID | S_ISGID))
        what << QObject::tr("its mode");
    for (const QByteArray& name : lost.attributes) {
        what << (name == kAccessAcl ? QObject::tr("its access ACL")
                                    : QObject::tr("its extended attribute %1").arg(QString::fromUtf8(name)));
    }
    return QObject::tr("%1 was written, but it could not keep %2 (%3)")
        .arg(path, what.join(QObject::tr(", ", "between the things of a list")), systemErrorText(lost.error));
}

int carryOver(int from, const struct stat& fromInfo, int to)
{
    Identity identity;
    if (!identity.read(from, fromInfo))
        return errno;
    const Lost lost = identity.giveTo(to, false);
    return lost.isEmpty() ? 0 : lost.error;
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
