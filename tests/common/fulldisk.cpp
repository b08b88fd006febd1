#include "tests/common/fulldisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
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

namespace FullDisk {

void enterPrivateMounts()
{
    if (unshare(CLONE_NEWNS) != 0) {
        g_noMounts = systemError("unshare(CLONE_NEWNS)");
        return;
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
