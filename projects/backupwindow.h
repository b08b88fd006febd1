#pragma once
// What the backup worker needs of the main window.  The window implements it
// (as a QObject living in the GUI thread); the worker has the operation
// carried out in the GUI thread while it waits.

#include <QString>

#include "projects/backupcopies.h"

class BackupWindow
{
public:
    virtual ~BackupWindow();
    // Every unsaved editor buffer of a file in the work folder, as the
    // editor holds it, with its copy's place in folder (under its path
    // below the work folder).  Takes no more than one copy of the bytes:
    // the worker converts and writes them (writeBackupCopies).
    virtual BackupBatch takeBackupCopies(QString folder) = 0;
};
