#pragma once
// Writing many files into a project as one step that can be taken back.
//
// A file that replaces another is written whole beside its place and then
// renamed over it, so no reader (and no full disk) ever sees it half written;
// it takes over the old file's owner, group, ACLs, extended attributes and
// mode (base/fileidentity.h).  Where a new file cannot have all of that (a
// file with other names, another's owner), the content is written into the
// old file itself, a copy of its old content kept in "over" meanwhile, and
// what the write took from it (set-id bits, file capabilities) is given
// back after the bytes; what this user may not give back is named to the
// user and in the log.  Old content that could not be put back is kept,
// and the log says where.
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
// destination itself, and a kept link comes back as the link it was.  A
// pipe, a device or a socket at the destination is not replaced
// (kNotRegularTarget, as a save refuses it), nor is a folder.  A path is
// taken as the system takes it: a ".." after a folder link goes up from the
// link's target (base/folderwalk.h, openFolderOfLast), never away as text.  The
// folder a file goes to is held by a descriptor from the moment its staging
// folder is made, and the staging folder and what it holds are reached only
// below that descriptor, following no link: a link put in place of the
// staging folder (or of the folder itself) after it was made leads nowhere.
// With a boundary set, every folder is written through a descriptor whose
// real path was found inside the boundary.

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>
#include <sys/types.h>

struct stat;

#include "base/foldermark.h"

class FileTransaction
{
public:
    FileTransaction();
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // Folders written from now on must really lie inside folder (or be it).
    void setBoundary(const QString& folder);

    // Makes folder and its missing parents, recording each one made.
    bool makeFolders(const QString& folder);
    // Makes folder in the folder open at parent, recording it: the new
    // folder, opened without following a link, or -1 with errno.
    int makeFolderAt(int parent, const QString& folder);
    // A new file of dest's own name in this write's staging folder beside
    // dest, open for writing, for dest's new content: the caller writes it
    // whole and closes it, then install(), replace() or discard() it.  -1
    // (errno set) when no staging folder can be made there or reached
    // below the folder it was made in.  mode as for open(2).
    int stageFile(const QString& dest, mode_t mode = 0666);
    // The same for dest in the folder the caller holds open at folder (dest's
    // own folder, which then names it).  A staging folder this write made in
    // that folder's place earlier must be in this very folder (EXDEV).
    int stageFileAt(int folder, const QString& dest, mode_t mode = 0666);
    // Puts the content staged for dest in dest's place.  A file or link
    // already at dest is kept for rollBack(); a folder there is not
    // replaced.  On failure the staged content goes and dest is as it was.
    bool install(const QString& dest);
    // Puts the content staged for dest in place for good, without keeping
    // the old file.
    bool replace(const QString& dest);
    // Gives up the content staged for dest: it is removed, dest stays.
    void discard(const QString& dest);

    // Drops the kept files: the write stands.
    void commit();
    // Undoes everything recorded, newest first.  False when something could
    // not be put back (a kept file then stays in its staging folder, which a
    // later sweep tries again), or not undone because its folder's path no
    // longer leads to the folder written (it was moved, or swapped for a
    // link): nothing is undone anywhere else.
    bool rollBack();

    // Clears what writes that ended without finishing left in folder: the
    // staging folders whose mark nobody holds (base/stagingfolder.h).  A
    // name that only looks like something a write of ours left is no mark
    // and stays.
    static void sweepFolder(const QString& folder);
    // Sweeps the staging folders recorded by writes that did not end.
    static void sweepRecorded();

private:
    struct Stage {
        QString name;     // of the staging folder, inside its folder
        int folderFd = -1;  // the folder it serves, held while it lives
        std::shared_ptr<FolderMark> mark;  // held locked while it lives
        int kept = 0;     // old files waiting in it
        int pending = 0;  // staged files not placed yet
        bool stuck = false;
    };
    // Kept: the old file moved aside; WrittenOver: the new content written
    // into the old file itself, a copy of its old content kept.
    enum class Kind { Folder, File, Kept, WrittenOver };
    struct Step {
        Kind kind;
        QString folder;  // where it happened
        QString name;    // what was made or replaced there
        QString stage;   // Kept: the staging folder holding the old file
        // The folder it happened in, as the system tells folders apart: what
        // its path leads to later is undone only when it is this folder.
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Makes folder (its parent must exist), recording it.
    bool makeFolder(const QString& folder);
    int openFolder(const QString& folder) const;
    bool liesInside(int fd) const;
    void addStep(Kind kind, int folderFd, const QString& folder, const QString& name, const QString& stage = QString());
    Stage* stageIn(const QString& folder, int held);
    enum class Taken { Carried, WrittenOver, Failed };
    // The content staged for dest, in place of the regular file was: given
    // what makes that file that file (Carried: it may take the file's place
    // now), or written into that file itself (WrittenOver: done, recorded),
    // or neither (Failed, errno set; the staged content is gone).
    Taken takeOver(Stage& stage, const QString& dest, const struct stat& was);
    bool installInPlace(Stage& stage, const QString& dest, int made, const struct stat& was);
    Stage* stageOf(const QString& dest, QByteArray* name);
    void retire(const QString& folder, Stage& stage);
    void retireIdle(const QString& except);
    bool record(const QString& stagePath);
    void finish();

    QString m_boundary;
    QHash<QString, Stage> m_stages;  // by the folder they serve
    QSet<QString> m_swept;           // folders whose leftovers went already
    QVector<Step> m_steps;
    FolderMark m_record;  // the record of the staging folders made
    bool m_done = false;
};
