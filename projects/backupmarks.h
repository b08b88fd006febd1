#pragma once
// The bookmarks and breakpoints of a backed-up document.  The backup copy
// holds only the text; the lines its marks stood on are kept in a record
// beside it, so that a restore puts the marks back on the lines of text they
// belonged to, not on the lines they had at the last save.
//
// The record is a hidden file beside the copy (".<name>.marks", a name that
// fits for every copy's name), which the scan of the backup folder passes
// over.  It names the copy's bytes by their
// hash: a record that was not written with the copy beside it (a crash
// between the two writes, a copy changed afterwards) is not used.  A copy
// without a usable record restores as one always did: the marks stay as
// stored.

#include <QList>
#include <QString>

#include "editor/bookmark.h"

struct BackupMarks {
    // Keyed as the store keys the restored file: bookmarks for files of a
    // project's qmr/src and qmr/ui folders, breakpoints for qmr/src alone.
    QString bookmarkProject;
    QString bookmarkFile;
    QList<BookMark> bookmarks;
    bool hasBreakpoints = false;  // the file can hold breakpoints at all
    QString breakpointProject;
    QString breakpointFile;
    QList<BookMark> breakpoints;
    // The document had read the marks stored for the file when the copy was
    // written; false: the lists are only those set since, added to what is
    // stored at a restore, never in its place.
    bool bookmarksRead = true;
    bool breakpointsRead = true;
};

// The record of the copy at copy: ".<name>.marks" beside it, or for a name
// so long that this would not fit, ".<start of name>~<hash of name>.marks".
QString backupMarksPath(const QString& copy);
// Whether name (in a folder of the backup) is that of a record.
bool isBackupMarksName(const QByteArray& name);

// The record of the marks of a document (as the document hands them to the
// store) whose copy holds the bytes copy: what the backup writes beside it.
// A list the document built without reading what was stored is marked so.
QByteArray backupMarksRecord(const QByteArray& copy, const QList<BookMark>& bookmarks,
                             const QList<BookMark>& breakpoints, bool bookmarksRead = true,
                             bool breakpointsRead = true);

// The marks recorded with copy, for the file at workFile that the copy
// restores.  False when there is nothing to apply: no record (a backup made
// before records were kept), a record that does not belong to the copy or
// cannot be read, or a file that keeps no marks.  Marks on lines the copy
// does not have are left out.
bool readBackupMarks(const QString& copy, const QString& workFile, BackupMarks& marks);
