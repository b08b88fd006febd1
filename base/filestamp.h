#pragma once
// What a file was when the program last read or wrote it: which file it is
// (device and inode), its size and its modification time to the
// nanosecond.  A file changed since compares unequal, whether another
// program wrote into it, put a new file in its place (as every careful save
// does) or cut it; taking a stamp is one stat, whatever the file's size.

#include <QString>
#include <QtGlobal>

#include <sys/types.h>

struct stat;

struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds since the epoch

    static FileStamp of(const struct stat& info);
    // The file open at fd; none when it cannot be looked at.
    static FileStamp ofDescriptor(int fd);
    // The file at path, a link followed as an open follows it; none when
    // nothing is there.
    static FileStamp ofPath(const QString& path);

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
