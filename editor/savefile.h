#pragma once
// Replacing a file through QSaveFile so that a failed write never replaces it.
//
// QSaveFile::commit() flushes what is still in its write buffer (up to
// 16 KiB) but does not look at whether that flush worked: on a full disk a
// small text is "written", the empty temporary file is renamed over the old
// one and commit() reports success.  Every save file is therefore finished
// here: the buffer is flushed and the flush checked, the bytes on disk
// counted, and only then is the file committed; otherwise the writing is
// cancelled and the old file stays as it was.

#include <QIODevice>
#include <QString>

class QByteArray;
class QSaveFile;

// Commits an open save file once everything written to it is on disk;
// expectedSize, when not negative, is the size the file must have.  Empty on
// success; otherwise the reason (the save file is discarded and the old file
// kept).
QString commitSaveFile(QSaveFile& file, qint64 expectedSize = -1);

// Replaces the file at path by bytes through a save file opened with mode
// (QIODevice::WriteOnly is always added), committed as above.  Empty on
// success, otherwise the reason; the old file is then untouched.
QString saveFileBytes(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly);
