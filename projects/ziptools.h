#pragma once
// Zip archives of folders, written and read as streams (no archive is ever
// held in memory whole), and the archive listing used by library import.

#include <QString>
#include <QStringList>
#include <functional>

#include <quazip/JlCompress.h>

class FileTransaction;
class QIODevice;
class QuaZip;

namespace tavrin {

// QuaZip's static archive functions plus the listing of the entries below a
// folder of an archive.
class JlCompress : public ::JlCompress
{
public:
    // Opens archive (made absolute unless it is a ":/" resource) and lists it;
    // empty when the archive cannot be opened.
    static QStringList entryList(QString archive, const QString& folder, bool recursive, bool stripSlash);
    // The entry names below folder of an archive open for reading, each
    // folder before its contents when recursive; folder names end in "/"
    // unless stripSlash.  The folder itself is not listed.
    static QStringList entryList(QuaZip* zip, const QString& folder, bool recursive, bool stripSlash);
};

} // namespace tavrin

namespace ZipTools {

// Asked between the entries of an archive and between the pieces of a large
// file: true ends the archive at once, as failed with packageStoppedText().
using StopCheck = std::function<bool()>;

// Writes a zip archive of everything below folder (sub-folders with entries
// of their own, names relative to folder in UTF-8, files deflated) to device,
// which must be open for writing and seekable; the archive starts at the
// device's position 0.  Empty text on success.
QString writeFolderArchive(const QString& folder, QIODevice* device, const StopCheck& stopped = StopCheck());
// The same into a new file.
QString writeFolderArchive(const QString& folder, const QString& archiveFile,
                           const StopCheck& stopped = StopCheck());
// Replaces file with header followed by a zip archive of folder; the old file
// stays untouched when anything fails.
QString writePackage(const QString& file, const QByteArray& header, const QString& folder,
                     const StopCheck& stopped = StopCheck());
// Lower-case hexadecimal SHA-1 of a file, read in pieces; empty on failure.
QByteArray sha1Hex(const QString& file);
// Whether an archive entry name may be extracted below a folder: relative,
// no ".." segment, no drive or backslash tricks.
bool isSafeEntryName(const QString& name);
// Extracts the named entries of archive below target.  Refuses the whole set
// when any name is unsafe.  Each file is written whole before it takes its
// place; nothing is written through a link.  Every change is recorded in
// writes when given (the caller then commits or takes it back); without it a
// failure takes back everything this call changed.
QString extractEntries(const QString& archive, const QStringList& entries, const QString& target,
                       FileTransaction* writes = nullptr);

} // namespace ZipTools
