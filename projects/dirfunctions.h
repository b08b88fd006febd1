#pragma once
// Whole-folder operations shared by projects, packages, libraries and
// backups.  They show no message; callers word the error from the result.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class FileTransaction;

// Copies everything below fromDir into toDir (created when missing, its
// parent must exist).  Copied text files are converted to UTF-8 where their
// set can be made out (else copied as they are).  A symbolic link is
// followed only when it leads to a place inside fromDir; one that leads out
// is never followed and fails the copy.  A file that replaces another is
// written whole before it takes the other's place.  A folder of toDir that is
// a link leading out of toDir is not written through: the copy fails.  True
// when every entry was copied; otherwise why (when asked for) says what
// stopped the copy, in the user's words.
bool copyDirectoryFiles(const QString& fromDir, const QString& toDir, bool coverFileIfExist, QString* why = nullptr);
// The same into toDir, the folder of that name in the folder open at parent:
// reached below parent, following no link (a link there fails the copy).
bool copyDirectoryFilesAt(const QString& fromDir, int parent, const QString& toDir, bool coverFileIfExist,
                          QString* why = nullptr);
// The same for a project's files, overwriting: links are followed while
// they lead to a place inside projectFolder.  Empty text on success, else why
// the copy stopped, naming the project's own file: a link that leads out of
// the project (or nowhere, or round to itself or to a folder that holds it),
// a file that cannot be written, a file whose name is not valid UTF-8 (shown
// with its other bytes as \xNN).  With writes, every change is recorded
// there, so that the caller can take the whole copy back.
QString copyProjectFiles(const QString& fromDir, const QString& toDir, const QString& projectFolder,
                         FileTransaction* writes = nullptr);
// copyProjectFiles for a package's temporary copy, which needs every text
// file in UTF-8: one that cannot be converted stops it, by name, and so does
// a name the phone cannot unpack (isPackableName).  Files that are not text
// are hard-linked where the file system allows.
// stopped, when given, is asked before each entry: true ends the copy with
// packageStoppedText().
QString stageDirectoryFiles(const QString& fromDir, const QString& toDir, const QString& projectFolder,
                            const std::function<bool()>& stopped = std::function<bool()>());
// What a package build that was asked to stop (the run's Stop, the program's
// quit) gives instead of its package.
QString packageStoppedText();
// Moves everything below fromDir into toDir (created when missing), text
// converted as copyDirectoryFiles does, then deletes fromDir.  Nothing is
// overwritten.  A link that leads out of fromDir (or nowhere, or round to
// itself or to a folder that holds it), a name that is not valid UTF-8 or a
// name already taken stops the move before fromDir is touched, and what was
// copied until then is removed again.  Empty text on success, else why, in
// the user's words.
QString moveDirectoryContents(const QString& fromDir, const QString& toDir);
// Copies the file source (from anywhere) to target, a file in a folder of
// the project at projectFolder, as Import Files does: source is read only
// when it is a regular file, opened without waiting (a link to one counts);
// the copy is written whole and then takes target's place by a rename, so
// target is never missing, and it keeps target's permissions.  Nothing is
// written through a folder that leads out of the project.  Empty text on
// success, else why, naming the file.
QString importFile(const QString& source, const QString& target, const QString& projectFolder);
// The error text for a link that leads out of the project folder.
QString linkOutsideText(const QString& link);
// The words for an entry whose name is not UTF-8 (shown as shownName gives
// it), which the project tree lists without acting on it.
QString unlistedNameText(const QString& shownPath);
// Deletes a folder with everything below it; true when it is gone.  Symbolic
// links inside are removed themselves, never followed.  When it is not gone,
// error (when given) gets why: the system's error number for the first
// entry that could not be removed, or for the folder itself (ENOTEMPTY where
// only hidden entries were left in it).
bool DeleteDirectory(const QString& path, int* error = nullptr);
// The same for the folder name in the folder open at parent, reached below
// it without following a link (a link there is not removed: false).
bool DeleteDirectoryAt(int parent, const QByteArray& name, int* error = nullptr);
// Deletes a file, a symbolic link or a folder tree, permanently; error as
// DeleteDirectory gives it.
bool DeleteToRecycle(const QString& path, int* error = nullptr);
// Names of the folder's sub-folders ("." and ".." first).
QStringList getSubDirs(const QString& path);
// Absolute paths of the files directly in the folder.
QStringList getFiles(const QString& path);
// Names of every entry of the folder that is no folder (nor a link to one):
// files, links to nothing, hidden ones and any other kind.
QStringList getNonFolders(const QString& path);

// One entry of a folder as the project views and dialogs list it.
struct ShownEntry {
    QString name;
    bool isLink = false;    // a symbolic link, described by what it leads to
    bool isFolder = false;  // a folder, or a link to one
    bool isFile = false;    // a regular file, or a link to one
};
// The entries of the folder open at folder that the project views show, in
// listFolder's order (names with letter case ignored): no hidden name (one
// starting with "."), nothing that is neither a folder nor a regular file
// (after a link), and no name that does not survive its trip through a path
// text (one that is not valid in the local encoding); such names go to
// unlisted, when given, as shownName writes them.  False, with nothing
// shown, when the folder cannot be listed.
bool shownEntries(int folder, QVector<ShownEntry>& shown, QStringList* unlisted = nullptr);
// The same for the folder at path, opened once by openFolder and listed
// through that descriptor, so the names all come from one folder even when
// the path changes meanwhile.
bool shownEntries(const QString& path, QVector<ShownEntry>& shown);
// path and name joined as the absolute path of an entry of the folder at
// path, as QDir names it (cleaned, one separator).
QString entryPath(const QString& path, const QString& name);

// Whether path lies inside folder (or is folder itself when allowSame),
// comparing whole path segments after cleaning both.
bool isPathInside(const QString& path, const QString& folder, bool allowSame = false);

// Whether the file system that holds path takes two names that differ only
// in letter case for one name.  Asked of the nearest entry of path that
// exists and has a name with letters; where there is none on path's own
// file system, the platform's usual answer.
bool ignoresLetterCase(const QString& path);
// Whether two paths name one place as the file system compares names: the
// same text once cleaned, or texts that differ only in letter case where the
// file system ignores it.  `Case.lua` and `case.lua` are two files where
// case counts.
bool samePath(const QString& a, const QString& b);
// isPathInside, the folder's spelling compared as samePath compares.
bool isPathInsideAsNamed(const QString& path, const QString& folder, bool allowSame = false);
