#pragma once
// Opening the files of projects for reading without waiting on something
// that is no file.  Opening a named pipe waits until a writer comes, a device
// may send without end and a socket cannot be read as a file: whatever is
// read whole (documents, the tag file and the files its tags name, find in
// project, the code checks) opens regular files only.  A link to a regular
// file counts as one.

#include <QIODevice>
#include <QString>
#include <dirent.h>
#include <sys/types.h>

#include "base/descriptor.h"

class QFile;

// A descriptor (close-on-exec) for reading the regular file at path, the
// bytes as the system takes them; -1 otherwise, with errno telling why
// (EISDIR for a folder, EINVAL for a pipe, a device or a socket).  It never
// waits: what lies at path is looked at before it is opened, and opened so
// that a pipe put there meanwhile does not hold the open either.
int openRegularFile(const char* path);

// fd when it is open on a regular file, made blocking again; otherwise it
// is closed, and -1 with errno telling why (as openRegularFile).
int keepIfRegular(int fd);

// openat(2), as the program calls it everywhere: every descriptor opened
// below a folder descriptor is opened here.  This is the one place where
// the thread-checker build opens differently from what users run: the
// checker does not see the descriptors openat makes, and so takes the next
// owner of such a number on another thread for a race; in its builds the
// same open goes through the folder descriptor's name under /proc
// (/proc/self/fd/N/name, which reaches the same folder and follows the same
// rules for name), which it does see.
int openAt(int folder, const char* name, int flags, mode_t mode = 0);

// The listing of the folder at path (closedir ends it), or null with errno
// telling why.  The folder is opened as a descriptor first: the listing's
// descriptor is then one whose opening every checker of the program's
// threads sees, as it sees the other files' (a number freed by one thread
// and taken by another is no race).
DIR* openFolderListing(const char* path);

// Opens file for reading on the regular file at path (mode: ReadOnly, with
// Text if wanted).  Qt's resource paths (":/...") open as usual.  False when
// the file cannot be opened or is no regular file.  The descriptor is closed
// when file is closed or goes, whichever comes first.
bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The user's words for a file that is not read because it is no regular
// file (a folder, a pipe, a device, a socket), naming it.
QString notRegularFileText(const QString& path);

// The error number of a write that would put a new regular file where
// something of another kind is (a pipe, a device, a socket), which it does
// not write over: no number the system gives; systemErrorText says so.
constexpr int kNotRegularTarget = 0x7e57;
// Why a new regular file does not take the place of what is there, by its
// mode (from a look that follows no link): 0 for a regular file or a link,
// EISDIR for a folder, kNotRegularTarget for a pipe, a device or a socket.
int refusalToReplace(mode_t mode);

// The words for an error number, the one place every reason the system
// gives is worded: the program's own, in the user's language, for the
// causes a user can do something about (a full disk, a read-only file
// system, a missing permission, a file or folder that is gone, a name too
// long, a folder or a link loop in the way, a folder that is not empty, a
// refused or unanswered connection), and one text naming the number for any
// other.  A reason is a phrase without a closing full stop, so that it reads
// the same on a line of its own and inside a sentence.
QString systemErrorText(int error);
// A failure's text with its reason on a line of its own (the text alone
// when there is no reason): the program's texts stay as they are, in every
// language, and the reason follows.
QString withReason(const QString& text, const QString& why);
// "open file(path) failed" and "save file(path) failed", with the reason
// when there is one (error 0 or an empty reason: none).
QString openFailedText(const QString& path, int error);
QString saveFailedText(const QString& path, int error);
QString saveFailedText(const QString& path, const QString& reason);
// Makes the file at path empty, as open(2) with O_CREAT and flags does
// (O_EXCL: only where nothing is, no link there followed; O_TRUNC: a file
// there emptied), with what the umask leaves of rw-rw-rw-.  Empty on
// success, else "save file(path) failed" with the reason.
QString createEmptyFile(const QString& path, int flags);
// Makes the folder at path and every folder above it that is missing, as
// QDir::mkpath does (rwxrwxrwx, less what the umask takes), but says why
// not: 0 when a folder is there by then, else the system's error number for
// the first folder that could not be made (EEXIST: something that is no
// folder has its name).
int makeFolders(const QString& path);
// Why the file at path could not be opened by openRegularFile (errno as it
// left it), naming the file: a file that is no regular one is said to be
// so, any other failure is the usual open error with its reason.
QString openRegularFileError(const QString& path, int error);

// Copies the regular file at from into a new file name in the folder open
// at folder.  The new file is made, never opened where something is (a link
// there is not followed), with from's permissions as far as the umask lets
// them, as a copy by hand gets them.  At most as many bytes as from held when
// it was opened are copied, so a file that grows meanwhile cannot hold the
// copy.  A failed copy leaves nothing at name.  SourceRefused: from is no
// regular file or cannot be opened; SourceFailed: reading it failed midway
// (errno tells why); TargetFailed: the new file could not be made or
// written.
enum class RegularCopy { Copied, SourceRefused, SourceFailed, TargetFailed };
RegularCopy copyRegularFile(const QString& from, int folder, const QByteArray& name, int* error = nullptr);
// The same from a regular file open for reading at from (as the two
// openRegularFile give it), read from its start whatever its offset; from
// stays open.
RegularCopy copyRegularFile(int from, int folder, const QByteArray& name, int* error = nullptr);
// The same into out, a file open for writing that the caller made (and
// closes, or removes when the copy failed).
RegularCopy copyRegularFileInto(int from, int out, int* error = nullptr);

// Reads at most maxBytes + 1 bytes of file from where it stands into bytes:
// whatever its size said, a file that grows meanwhile (or a file of the
// system whose size says nothing) is read no further than one byte past the
// bound, and a caller sees by that byte that it went on.  The buffer is
// sized by what the file says it holds and grows only as the file gives
// more, never to the bound at once: a buffer of the bound is a mapping of
// its size for every file read, which threads reading many small files at
// once wait on one another to make and undo.  maxBytes stays below 1 GiB.
// False on a read error, bytes empty.
bool readAtMost(QFile& file, qint64 maxBytes, QByteArray& bytes);

// Reads the whole regular file at path, opened as openRegularFile opens it.
// A file larger than maxBytes is not read.  Empty text on success, else why,
// naming the file; a file that is not there gives missing (when asked for)
// and the usual open error.
QString readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes, bool* missing = nullptr);
// The first maxBytes bytes of the regular file at path, opened as
// readRegularFile opens it; a longer file is not refused, more (when asked
// for) says that it went on.  At most one byte past the bound is read.
QString readRegularFileHead(const QString& path, qint64 maxBytes, QByteArray& bytes, bool* more = nullptr);
