#pragma once
// A folder of this run's own in the system's temporary folder, for what the
// run keeps only while it lasts (a store set aside for the session).
//
// "<temporary folder>/<application>-<6 letters>" (mode 0700) holds the mark
// ".session" (base/foldermark.h), which the run keeps locked while the
// folder lives.  remove(), and the destructor, take the folder away with
// everything in it, the mark last.  A run that ends without (a kill, a
// crash, an end that skips the quit) leaves the folder with a mark nobody
// holds; sweep() at a later start removes such folders.  Only folders of
// the user the program runs as, holding our mark, with nobody holding it,
// are swept: a folder of another copy that runs is held and stays, and a
// folder of that name without the mark is nobody's of ours and stays.
//
// Everything in it is reached below the folder's descriptor, and nothing
// is followed: a link put there is removed as the link it is.

#include <QByteArray>
#include <QString>

#include "base/descriptor.h"
#include "base/foldermark.h"

class SessionFolder
{
public:
    // Makes the folder (isValid() tells whether it could be made).
    SessionFolder();
    ~SessionFolder();
    SessionFolder(const SessionFolder&) = delete;
    SessionFolder& operator=(const SessionFolder&) = delete;

    bool isValid() const { return m_folder.isOpen(); }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

    // Removes the folder with everything in it; false when something stayed
    // (the folder and its mark then stay for a later sweep).  Once called,
    // the folder is no longer this run's.
    bool remove();

    // Removes the folders of this kind in the temporary folder that ended
    // runs of this user left; gives how many went.
    static int sweep();

private:
    Descriptor m_parent;
    Descriptor m_folder;
    QByteArray m_name;
    QString m_path;
    FolderMark m_mark;
};
