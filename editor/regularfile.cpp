#include "editor/regularfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int notRegular(const struct stat& info)
{
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

} // namespace

int openRegularFile(const char* path)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    struct stat before;
    if (::stat(path, &before) != 0)
        return -1;
    if (!S_ISREG(before.st_mode)) {
        errno = notRegular(before);
        return -1;
    }
    // Opened without waiting: a pipe or device put in the file's place after
    // the look above is refused below instead of holding the open.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat opened;
    const bool looked = ::fstat(fd, &opened) == 0;
    if (!looked || !S_ISREG(opened.st_mode)) {
        const int reason = looked ? notRegular(opened) : errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes so that the
    // descriptor behaves as any other.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode)
{
    mode = (mode & QIODevice::Text) | QIODevice::ReadOnly;
    if (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"))) {
        file.setFileName(path);
        return file.open(mode);
    }
    const int fd = openRegularFile(QFile::encodeName(path).constData());
    if (fd < 0)
        return false;
    // A failed open closes the descriptor itself.
    return file.open(fd, mode, QFileDevice::AutoCloseHandle);
}
