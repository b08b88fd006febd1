#pragma once
// Opening the files of projects for reading without waiting on something
// that is no file.  Opening a named pipe waits until a writer comes, a device
// may send without end and a socket cannot be read as a file: whatever is
// read whole (documents, the tag file and the files its tags name, find in
// project, the code checks) opens regular files only.  A link to a regular
// file counts as one.

#include <QIODevice>
#include <QString>

class QFile;

// A descriptor (close-on-exec) for reading the regular file at path, the
// bytes as the system takes them; -1 otherwise, with errno telling why
// (EISDIR for a folder, EINVAL for a pipe, a device or a socket).  It never
// waits: what lies at path is looked at before it is opened, and opened so
// that a pipe put there meanwhile does not hold the open either.
int openRegularFile(const char* path);

// Opens file for reading on the regular file at path (mode: ReadOnly, with
// Text if wanted).  Qt's resource paths (":/...") open as usual.  False when
// the file cannot be opened or is no regular file.
bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode = QIODevice::ReadOnly);
