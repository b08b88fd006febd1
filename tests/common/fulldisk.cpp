#include "tests/common/fulldisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Why mounting is not possible in this process; empty once a private
// namespace was entered.
QString g_noMounts = QStringLiteral("the test did not enter a mount namespace of its own");

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

namespace {

bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// The threads of this process, from /proc (0 when it cannot be read).
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return 0;
}

// An ordinary user may own a user namespace and, inside it, a mount
// namespace.  The user and group stay the same inside (files keep their
// owner, a file the user may not read stays unreadable), and of the
// capabilities the new namespace gives, only the right to mount is kept.
QString enterOwnUserNamespace()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        QString why = systemError("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        if (errno == EINVAL && threadCount() > 1)
            why += QStringLiteral(" (the process already runs %1 threads)").arg(threadCount());
        return why;
    }
    // Without "deny" an unprivileged process may not map its group.
    if (!writeProcFile("/proc/self/setgroups", "deny"))
        return systemError("writing /proc/self/setgroups");
    if (!writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1"))
        return systemError("writing /proc/self/uid_map");
    if (!writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
        return systemError("writing /proc/self/gid_map");
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective = CAP_TO_MASK(CAP_SYS_ADMIN);
    data[CAP_TO_INDEX(CAP_SYS_ADMIN)].permitted = CAP_TO_MASK(CAP_SYS_ADMIN);
    if (syscall(SYS_capset, &header, data) != 0)
        return systemError("capset");
    return QString();
}

} // namespace

namespace FullDisk {

void enterPrivateMounts()
{
    if (unshare(CLONE_NEWNS) != 0) {
        const QString asRoot = systemError("unshare(CLONE_NEWNS)");
        const QString asUser = enterOwnUserNamespace();
        if (!asUser.isEmpty()) {
            g_noMounts = asRoot + QStringLiteral("; ") + asUser;
            return;
        }
    }
    // Mounts made below a shared mount would show in the parent namespace.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_noMounts = systemError("making / private");
        return;
    }
    g_noMounts.clear();
}

} // namespace FullDisk

SmallDisk::SmallDisk(const QString& folder, int kib)
    : m_folder(QDir::cleanPath(folder))
{
    if (!g_noMounts.isEmpty()) {
        m_unavailable = g_noMounts;
        return;
    }
    if (!QDir().mkpath(m_folder)) {
        m_unavailable = QStringLiteral("cannot make ") + m_folder;
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    if (mount("tavrin-small-disk", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.constData()) != 0) {
        m_unavailable = systemError("mounting a tmpfs");
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    if (!m_mounted)
        return false;
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), block.size()) == block.size()) {
    }
    // The rest of the last block, byte by byte.
    while (::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
    struct statvfs info;
    return statvfs(QFile::encodeName(m_folder).constData(), &info) == 0 && info.f_bavail == 0;
}
