/*
 * Builds stamps from a single stat or fstat and compares them, so that any two missing files are
 * equal whatever fields they carry.
 */
#include "base/filestamp.h"

#include <QFile>

#include <sys/stat.h>

FileStamp FileStamp::of(const struct stat& info)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = qint64(info.st_size);
    // Seconds and nanoseconds become one count: 2 s and 500 ns give 2000000500.
    stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

FileStamp FileStamp::ofDescriptor(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 ? of(info) : FileStamp();
}

FileStamp FileStamp::ofPath(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? of(info) : FileStamp();
}

bool FileStamp::operator==(const FileStamp& other) const
{
    if (exists != other.exists)
        return false;
    return !exists
           || (device == other.device && inode == other.inode && size == other.size && modified == other.modified);
}
