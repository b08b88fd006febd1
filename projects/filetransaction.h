#pragma once
// Writing many files into a project as one step that can be taken back.
//
// A file that replaces another is written whole beside its place under a
// hidden name and then renamed over it, so no reader (and no full disk) ever
// sees it half written.  The file it replaced is kept aside under another
// hidden name until the whole write is done: rollBack() puts every kept file
// back, newest change first, and removes every file and folder the write
// made.  The destructor rolls back unless commit() was called.
//
// Nothing is ever written through a link: a rename replaces a link at the
// destination itself, and a kept link comes back as the link it was.

#include <QString>
#include <QVector>

class FileTransaction
{
public:
    FileTransaction() = default;
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // Makes folder (its parent must exist), recording it.
    bool makeFolder(const QString& folder);
    // Makes folder and its missing parents, recording each one made.
    bool makeFolders(const QString& folder);
    // Records a file this write made at path (written there whole).
    void recordCreated(const QString& path);
    // A free hidden name beside dest for writing its new content.
    static QString stagingPath(const QString& dest);
    // Puts the finished file staged (beside dest) in place of dest.  A file
    // or link already at dest is kept for rollBack(); a folder there is not
    // replaced.  On failure staged is removed and dest is as it was.
    bool install(const QString& staged, const QString& dest);
    // Puts staged in place of dest for good, without keeping the old file.
    static bool replace(const QString& staged, const QString& dest);

    // Drops the kept files: the write stands.
    void commit();
    // Undoes everything recorded, newest first.  False when something could
    // not be put back (a kept file then stays under its hidden name).
    bool rollBack();

private:
    enum class Kind { Folder, File, Kept };
    struct Step {
        Kind kind;
        QString path;   // what was made or replaced
        QString aside;  // Kept: where the old file waits
    };
    QVector<Step> m_steps;
    bool m_done = false;
};
