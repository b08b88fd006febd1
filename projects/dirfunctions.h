#pragma once
// Whole-folder operations shared by projects, packages, libraries and
// backups.  They show no message; callers word the error from the result.

#include <QString>
#include <QStringList>

// Copies everything below fromDir into toDir (created when missing, its
// parent must exist).  Copied text files are converted to UTF-8.  True when
// every entry was copied.
bool copyDirectoryFiles(const QString& fromDir, const QString& toDir, bool coverFileIfExist);
// copyDirectoryFiles with overwriting, for a package's temporary copy:
// files that are not text are hard-linked where the file system allows.
bool stageDirectoryFiles(const QString& fromDir, const QString& toDir);
// Deletes a folder with everything below it; true when it is gone.  Symbolic
// links inside are removed themselves, never followed.
bool DeleteDirectory(const QString& path);
// Deletes a file, a symbolic link or a folder tree, permanently.
bool DeleteToRecycle(const QString& path);
// Names of the folder's sub-folders ("." and ".." first).
QStringList getSubDirs(const QString& path);
// Absolute paths of the files directly in the folder.
QStringList getFiles(const QString& path);

// Whether path lies inside folder (or is folder itself when allowSame),
// comparing whole path segments after cleaning both.
bool isPathInside(const QString& path, const QString& folder, bool allowSame = false);
