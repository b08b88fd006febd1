#pragma once
// What the backup worker needs of the main window.  The window implements it
// (as a QObject living in the GUI thread); the worker has the operation
// carried out in the GUI thread while it waits.

#include <QString>

class BackupWindow
{
public:
    virtual ~BackupWindow();
    // Writes every unsaved editor buffer of a file in the work folder into
    // folder, under its path below the work folder.
    virtual void BackupModifiedFiles(QString folder) = 0;
};
