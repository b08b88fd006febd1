#pragma once
// Writing many files into a project as one step that can be taken back.
//
// A file that replaces another is written whole beside its place and then
// renamed over it, so no reader (and no full disk) ever sees it half written.
// The file it replaced is kept aside until the whole write is done:
// rollBack() puts every kept file back, newest change first, and removes
// every file and folder the write made.  The destructor rolls back unless
// commit() was called.
//
// New content waits in a hidden staging folder of this write in the folder
// it goes to ("<folder>/.tavrin-stage-<random>/new/<name>", the old content in
// ".../old/<name>"), so a file keeps its own name, however long, and one
// rename on the same file system puts it in place.  The staging folder holds
// a mark that its write keeps locked; the system lets go of the lock when the
// process ends, however it ends.  What a killed write left behind is swept
// by sweepFolder() before the next write into that folder, and at the next
// start (sweepRecorded()) for every staging folder recorded in the
// application's data folder: content that was staged but not placed goes,
// and a file the unfinished write had replaced gets its old content back.
//
// Nothing is ever written through a link: a rename replaces a link at the
// destination itself, and a kept link comes back as the link it was.  With a
// boundary set, every folder is written through a descriptor whose real path
// was found inside the boundary, so a link put in a folder's place after a
// check leads nowhere.

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

class FileTransaction
{
public:
    FileTransaction();
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // Folders written from now on must really lie inside folder (or be it).
    void setBoundary(const QString& folder);

    // Makes folder (its parent must exist), recording it.
    bool makeFolder(const QString& folder);
    // Makes folder and its missing parents, recording each one made.
    bool makeFolders(const QString& folder);
    // Records a file this write made at path (written there whole).
    void recordCreated(const QString& path);
    // Where to write the new content of dest: a free path of dest's own name
    // in this write's staging folder beside dest.  Empty when no staging
    // folder can be made there (the error is left in errno).
    QString stagingPath(const QString& dest);
    // Puts the finished file staged (from stagingPath(dest)) in place of
    // dest.  A file or link already at dest is kept for rollBack(); a folder
    // there is not replaced.  On failure staged is removed and dest is as it
    // was.
    bool install(const QString& staged, const QString& dest);
    // Puts staged in place of dest for good, without keeping the old file.
    bool replace(const QString& staged, const QString& dest);
    // Gives up the content staged for dest: it is removed, dest stays.
    void discard(const QString& dest);

    // Drops the kept files: the write stands.
    void commit();
    // Undoes everything recorded, newest first.  False when something could
    // not be put back (a kept file then stays in its staging folder, which a
    // later sweep tries again).
    bool rollBack();

    // Clears what writes that ended without finishing left in folder: the
    // staging folders nobody holds, and the files that earlier versions
    // staged under hidden names beside their place.
    static void sweepFolder(const QString& folder);
    // Sweeps the staging folders recorded by writes that did not end.
    static void sweepRecorded();

private:
    struct Stage {
        QString name;     // of the staging folder, inside its folder
        int markFd = -1;  // the locked mark
        int kept = 0;     // old files waiting in it
        int pending = 0;  // staged files not placed yet
        bool stuck = false;
    };
    enum class Kind { Folder, File, Kept };
    struct Step {
        Kind kind;
        QString folder;  // where it happened
        QString name;    // what was made or replaced there
        QString stage;   // Kept: the staging folder holding the old file
    };

    int openFolder(const QString& folder) const;
    Stage* stageIn(const QString& folder);
    void retire(const QString& folder, Stage& stage);
    void retireIdle(const QString& except);
    bool record(const QString& stagePath);
    void finish();

    QString m_boundary;
    QHash<QString, Stage> m_stages;  // by the folder they serve
    QSet<QString> m_swept;           // folders whose leftovers went already
    QVector<Step> m_steps;
    int m_recordFd = -1;
    QString m_record;
    bool m_done = false;
};
