#pragma once
// How many bytes this process has read so far, through every read call, page
// cache or not (-1 where the system does not count them): work measured in
// bytes, whatever the machine's speed.

#include <QByteArray>
#include <QFile>

inline qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// How many bytes the calling thread has written so far, through every write
// call (-1 where the system does not count them).
inline qint64 threadBytesWritten()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}
