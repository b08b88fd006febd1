#pragma once
// One backed-up file offered for restore after an abnormal end, the scan of
// the backup folder that finds them, and the copy that puts one back.

#include <QList>
#include <QMetaType>
#include <QString>

class QDir;

struct RestoreRecord {
    RestoreRecord();
    RestoreRecord(const QString& backupTime, const QString& projectName, const QString& filePath, bool isChecked);
    RestoreRecord(const RestoreRecord& other) = default;
    RestoreRecord& operator=(const RestoreRecord& other) = default;

    QString backupTime;   // last-modified time of the copy, system locale short format
    QString projectName;  // the project's folder in the work folder
    QString filePath;     // below the project's group folder, "/" separated
    bool isChecked;       // ticked for restore
    // The group folder below the project's "qmr" folder the copy came from
    // ("src", "ui", "res" or "lib"), so that every copy goes back where it
    // was; empty for a record made without it: ".json" files then go to
    // "ui", every other file to "src".
    QString group;

    QString groupFolder() const;
    // Where the copy lies below backupPath, and where it goes below workPath.
    QString backupFile(const QString& backupPath) const;
    QString workFile(const QString& workPath) const;
};
Q_DECLARE_METATYPE(RestoreRecord)
Q_DECLARE_METATYPE(QList<RestoreRecord>)

// Registers "RestoreRecord" and QList<RestoreRecord>; safe to call more than once.
void registerRestoreRecord();

// Row orders of the restore table: the field of the column, lower-cased,
// compared as text.
bool SortByTimeAscendingOrder(const RestoreRecord& a, const RestoreRecord& b);
bool SortByTimeDescendingOrder(const RestoreRecord& a, const RestoreRecord& b);
bool SortByProjectNameAscendingOrder(const RestoreRecord& a, const RestoreRecord& b);
bool SortByProjectNameDescendingOrder(const RestoreRecord& a, const RestoreRecord& b);
bool SortByFilePathAscendingOrder(const RestoreRecord& a, const RestoreRecord& b);
bool SortByFilePathDescendingOrder(const RestoreRecord& a, const RestoreRecord& b);

// Appends one record for each non-empty file below backupFolder that lies at
// <project>/qmr/<group>/<path> (depth first, names in order, letter case
// ignored; links and hidden entries are not followed).
void scanBackupFolder(const QString& backupFolder, QList<RestoreRecord>& records);

// The records of the scan that can be backup copies of files of the work
// folder at workPath.  The backup writes each copy where its file lies below
// the work folder, so a record that lies below the place of a file of its
// project (a folder of the backup where the project has a file, where the
// copy of that file stood) is no copy of anything, and is left out.  Every
// other record stays, also one whose project or folder is gone (its restore
// says why and keeps it).
QList<RestoreRecord> copiesOfWorkFiles(const QString& workPath, const QList<RestoreRecord>& records);

// Puts a record's copy from backupPath back over its file in workPath.  The
// copy is read only as a regular file reached through no link below
// backupPath (it may have been replaced since the scan).  It is written whole
// beside the work file and then takes its place, both through the folder
// whose real path was found inside the project, so the work file stays as it
// was when anything fails and a link put in the folder's place meanwhile is
// not followed; a missing project or group folder is not created.  Empty
// text on success, else why.
QString restoreBackupCopy(const QString& workPath, const QString& backupPath, const RestoreRecord& record);

// Where the backup copy of the file at path lies: the backup folder followed
// by the file's path below the work folder.  Empty when the file does not lie
// in the work folder.  Paths are compared exactly; the work folder written in
// another letter case counts only where the file system takes both spellings
// for the same folder.
QString backupCopyPath(const QString& backupFolder, const QString& workPath, const QString& path);

// The folder that holds the copy at copy below backupFolder, opened: each
// folder below the backup folder is opened below the one that holds it,
// following no link (ELOOP), so that a link put at a folder of the backup
// tree, however late, leads nowhere.  The backup folder itself is taken as
// its path leads.  With make, the folders missing on the way are made (the
// backup folder too).  -1 with errno; EXDEV when copy does not lie in the
// backup folder.
int openBackupCopyFolder(const QString& backupFolder, const QString& copy, bool make);

// Removes a backup copy, or every copy below a folder of the backup folder
// backupFolder (the folder itself too), and the folders left empty, except
// the paths listed in kept (cleaned absolute paths).  Each copy's marks
// record goes or stays with it.  Links are removed themselves, never
// followed, also on the way to copy.
void removeBackupCopies(const QString& backupFolder, const QString& copy, const QStringList& kept);

// Marks the backup folder as left by an orderly quit: the copies it still
// holds are those that could not be restored, no sign of an abnormal end.
// The next start's clearing of the folder takes the mark away with the rest.
void markOrderlyEnd(const QString& backupFolder);
// Whether the folder carries that mark.
bool leftByOrderlyEnd(const QString& backupFolder);

// Moves a backup copy, with its marks record, to another name of the backup
// folder (its folders made as needed), replacing what is there; both are
// reached as openBackupCopyFolder reaches them.  False when the copy could
// not be moved.
bool moveBackupCopyFile(const QString& backupFolder, const QString& from, const QString& to);
