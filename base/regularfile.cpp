#include "base/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int notRegular(const struct stat& info)
{
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

} // namespace

int keepIfRegular(int fd)
{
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

namespace {

// Opens path without waiting: a pipe or device put in the file's place after
// a look at it is refused instead of holding the open.  Only a regular file
// is kept open.
int openChecked(const char* path, int flags)
{
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    return keepIfRegular(fd);
}

} // namespace

int openAt(int folder, const char* name, int flags, mode_t mode)
{
#if defined(__SANITIZE_THREAD__)
    if (folder != AT_FDCWD && name && name[0] != '/') {
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(folder) + '/' + name;
        return ::open(path.constData(), flags, mode);
    }
#endif
    return ::openat(folder, name, flags, mode);
}

DIR* openFolderListing(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return dir;
}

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
    return openChecked(path, 0);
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
    // The descriptor is closed by our own code, when file is closed (also
    // by going), rather than inside Qt, whose close the thread checker
    // would not see: it would take the number's next owner on another
    // thread for a race.  Qt lets go of a handle it does not own without
    // using it once its file says it closes.
    if (!file.open(fd, mode, QFileDevice::DontCloseHandle)) {
        ::close(fd);
        return false;
    }
    auto closing = std::make_shared<QMetaObject::Connection>();
    *closing = QObject::connect(&file, &QIODevice::aboutToClose, [fd, closing]() {
        // Once: a file opened anew later has a descriptor of its own.
        const int held = fd;
        QObject::disconnect(*closing);
        ::close(held);
    });
    return true;
}

QString notRegularFileText(const QString& path)
{
    return QObject::tr("the file (%1) is not a regular file, it is not read").arg(path);
}

int refusalToReplace(mode_t mode)
{
    if (S_ISREG(mode) || S_ISLNK(mode))
        return 0;
    return S_ISDIR(mode) ? EISDIR : kNotRegularTarget;
}

QString systemErrorText(int error)
{
    switch (error) {
    case kNotRegularTarget:
        return QObject::tr("it is not a regular file (a pipe, a device or a socket), it is not written over");
    case ENOSPC:
    case EDQUOT:
        return QObject::tr("the disk is full");
    case EROFS:
        return QObject::tr("the file system is read-only");
    case ENOLCK:
        // NFS without its lock service, and other network file systems.
        return QObject::tr("the file system cannot lock files");
    case ESTALE:
        return QObject::tr("the file's server no longer knows it (it was removed or replaced there)");
    case EIO:
        return QObject::tr("the disk or its file system failed to read or write");
    case EACCES:
    case EPERM:
        return QObject::tr("permission denied");
    case ENOENT:
        return QObject::tr("the file or its folder does not exist");
    case ENAMETOOLONG:
        return QObject::tr("the name is too long");
    case ENOMEM:
        return QObject::tr("not enough memory");
    case EFBIG:
        return QObject::tr("the file would grow past the size the system allows");
    case EISDIR:
        return QObject::tr("it is a folder");
    case ENOTDIR:
        return QObject::tr("a part of the path is not a folder");
    case ELOOP:
        return QObject::tr("a link leads to itself or through too many links");
    case EEXIST:
        return QObject::tr("something of that name is already there");
    case ENOTEMPTY:
        return QObject::tr("the folder is not empty");
    case ECONNREFUSED:
        return QObject::tr("the connection was refused");
    case ETIMEDOUT:
        return QObject::tr("no answer came in time");
    case EHOSTUNREACH:
    case ENETUNREACH:
        return QObject::tr("the address cannot be reached");
    default:
        // The system's own words are in its language, not the user's: the
        // number is what a reader can look up.
        return QObject::tr("the system reported the error %1").arg(error);
    }
}

QString withReason(const QString& text, const QString& why)
{
    return why.isEmpty() ? text : text + QLatin1Char('\n') + why;
}

QString openFailedText(const QString& path, int error)
{
    return withReason(QObject::tr("open file(") + path + QObject::tr(") failed"),
                      error != 0 ? systemErrorText(error) : QString());
}

QString saveFailedText(const QString& path, int error)
{
    return saveFailedText(path, error != 0 ? systemErrorText(error) : QString());
}

QString saveFailedText(const QString& path, const QString& reason)
{
    return withReason(QObject::tr("save file(") + path + QObject::tr(") failed"), reason);
}

QString createEmptyFile(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | flags, 0666);
    if (fd < 0)
        return saveFailedText(path, errno);
    if (::close(fd) != 0 && errno != EINTR)
        return saveFailedText(path, errno);
    return QString();
}

namespace {

bool isFolder(const QByteArray& path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

int makeFolderPath(const QByteArray& path)
{
    if (isFolder(path))
        return 0;
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    int error = errno;
    if (error == ENOENT) {
        // A folder above is missing: made first, then this one again.
        const int slash = path.lastIndexOf('/');
        if (slash <= 0)
            return error;
        error = makeFolderPath(path.left(slash));
        if (error != 0)
            return error;
        if (::mkdir(path.constData(), 0777) == 0)
            return 0;
        error = errno;
    }
    // Made by someone else meanwhile: there, as asked.
    return error == EEXIST && isFolder(path) ? 0 : error;
}

} // namespace

int makeFolders(const QString& path)
{
    if (path.isEmpty())
        return ENOENT;
    return makeFolderPath(QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
}

QString openRegularFileError(const QString& path, int error)
{
    if (error == EISDIR || error == EINVAL || error == ELOOP)
        return notRegularFileText(path);
    return openFailedText(path, error);
}

RegularCopy copyRegularFile(const QString& from, int folder, const QByteArray& name, int* error)
{
    const Descriptor in(openRegularFile(QFile::encodeName(from).constData()));
    if (!in.isOpen()) {
        if (error)
            *error = errno;
        return RegularCopy::SourceRefused;
    }
    return copyRegularFile(in.get(), folder, name, error);
}

RegularCopy copyRegularFile(int in, int folder, const QByteArray& name, int* error)
{
    struct stat info;
    if (::fstat(in, &info) != 0) {
        if (error)
            *error = errno;
        return RegularCopy::SourceRefused;
    }
    Descriptor out(openAt(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          info.st_mode & 0777));
    if (!out.isOpen()) {
        if (error)
            *error = errno;
        return RegularCopy::TargetFailed;
    }
    RegularCopy result = copyRegularFileInto(in, out.get(), error);
    if (result == RegularCopy::Copied && !out.close()) {
        if (error)
            *error = errno;
        result = RegularCopy::TargetFailed;
    }
    if (result != RegularCopy::Copied)
        ::unlinkat(folder, name.constData(), 0);
    return result;
}

RegularCopy copyRegularFileInto(int in, int out, int* error)
{
    struct stat info;
    if (::fstat(in, &info) != 0) {
        if (error)
            *error = errno;
        return RegularCopy::SourceRefused;
    }
    // Read by position: whoever read from the descriptor before leaves its
    // offset anywhere.
    off_t at = 0;
    off_t left = info.st_size;
    char buffer[64 * 1024];
    while (left > 0) {
        const ssize_t got = readAllAt(in, at, buffer, size_t(qMin<off_t>(left, off_t(sizeof buffer))));
        if (got < 0) {
            if (error)
                *error = errno;
            return RegularCopy::SourceFailed;
        }
        if (got == 0)
            break;  // the file shrank meanwhile: what it holds is copied
        left -= got;
        at += got;
        if (!writeAll(out, buffer, size_t(got))) {
            if (error)
                *error = errno;
            return RegularCopy::TargetFailed;
        }
    }
    return RegularCopy::Copied;
}

namespace {

// Opens the regular file at path into file; empty text on success, else why
// (missing as readRegularFile says it).
QString openForReading(QFile& file, const QString& path, bool* missing)
{
    if (missing)
        *missing = false;
    if (openRegularFile(file, path))
        return QString();
    const int why = errno;
    if (missing)
        *missing = why == ENOENT;
    return openRegularFileError(path, why);
}

QString readAtMost(QFile& file, const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    errno = 0;
    if (readAtMost(file, maxBytes, bytes))
        return QString();
    return openFailedText(path, errno);
}

} // namespace

bool readAtMost(QFile& file, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    const qint64 limit = maxBytes + 1;
    // What the file says it holds from here, and the one byte that tells
    // whether it grew since.
    qint64 capacity = qBound<qint64>(1, file.size() - file.pos() + 1, limit);
    qint64 have = 0;
    bytes.resize(int(capacity));
    for (;;) {
        const qint64 got = file.read(bytes.data() + have, capacity - have);
        if (got < 0 || file.error() != QFileDevice::NoError) {
            bytes.clear();
            return false;
        }
        have += got;
        if (got == 0 || have == limit)
            break;
        if (have == capacity) {
            capacity = qMin(limit, capacity * 2);
            bytes.resize(int(capacity));
        }
    }
    bytes.resize(int(have));
    return true;
}

QString readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes, bool* missing)
{
    bytes.clear();
    QFile file;
    const QString unopened = openForReading(file, path, missing);
    if (!unopened.isEmpty())
        return unopened;
    const QString tooLarge = QObject::tr("the file(%1) is too large to be opened as text").arg(path);
    if (file.size() > maxBytes)
        return tooLarge;
    const QString unread = readAtMost(file, path, maxBytes, bytes);
    if (!unread.isEmpty())
        return unread;
    // It grew past the bound while it was read, or its size said nothing.
    if (bytes.size() > maxBytes) {
        bytes.clear();
        return tooLarge;
    }
    return QString();
}

QString readRegularFileHead(const QString& path, qint64 maxBytes, QByteArray& bytes, bool* more)
{
    bytes.clear();
    if (more)
        *more = false;
    QFile file;
    const QString unopened = openForReading(file, path, nullptr);
    if (!unopened.isEmpty())
        return unopened;
    const QString unread = readAtMost(file, path, maxBytes, bytes);
    if (!unread.isEmpty())
        return unread;
    if (bytes.size() > maxBytes) {
        bytes.truncate(int(maxBytes));
        if (more)
            *more = true;
    }
    return QString();
}
