#pragma once
// One copy of the program runs per folder whose stores two copies could
// share: the settings folder (the saved devices and the rest of the
// settings), the backup folder (the copies of unsaved edits) and the
// database's folder (bookmarks and breakpoints).  Two copies on one such
// folder would each write its stores from their own memory, the later write
// dropping what the other stored, and a copy that finds another's backups
// takes them for the leftovers of a crash.  Copies started with different
// settings folders may still share the documents or the data folder (one
// HOME, another XDG_CONFIG_HOME), so each folder is guarded, not only the
// settings.  The first copy holds a lock on a mark in each of them for its
// whole run, until the last of its work has ended (base/foldermark.h,
// FolderMark::hold), and a later start that finds any of them held says so,
// asks the first copy to bring its window to the front and ends, touching
// no store.
//
// The lock is never waited for.  Where the system gives a private runtime
// folder, a second mark there, named after each folder, is held as well: a
// folder that cannot hold the lock (one the user may not write, a link or a
// folder at the mark's name) still keeps a second copy out, whichever of
// the two marks the first copy holds.  Without a runtime folder the marks
// in the folders do it alone.  Only where neither mark of a folder can be
// held does the program run without the guarantee, and says so.
//
// The first copy keeps the folders until the last work of its run has
// ended, also after its window closed (an export still writing); its marks
// then say so, and a later start says that it is still finishing.
//
// The first copy is asked through local sockets, which only the user
// reaches: one in the runtime folder and one in the settings folder, both
// served, since a later start may have either.  Each mark held names them,
// so that a start that shares only the backups or the database with the
// first copy reaches it too.  A place whose path is too long for a
// socket's address is reached through the folder's descriptor
// (/proc/self/fd), where the system has it.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "base/descriptor.h"
#include "base/foldermark.h"

class QLocalServer;
class QLocalSocket;
class QWidget;

class SingleCopy : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,      // this copy holds every folder
        Running,    // another copy holds one of them
        Unguarded,  // some folder has no mark held here (why() says why)
    };

    explicit SingleCopy(QObject* parent = nullptr);
    ~SingleCopy() override;

    // Takes the marks without waiting; what this copy holds it keeps until
    // release() or the end of the process, however it ends.  It logs
    // nothing: what it could not do is in notes().
    Claim claim();
    // Why some folder's marks could not be held (Unguarded), naming them,
    // in the language installed now; empty otherwise.
    QString why() const;
    // What could not be done although the folders are guarded (a mark not
    // held where the other mark of its folder is), for the log, which the
    // claim comes before; and the same for a system without a private
    // runtime folder (empty where there is one).
    QStringList notes() const { return m_notes; }
    QString noRuntimeFolder() const { return m_noRuntime; }

    // For a later start (Running): asks the copy that runs to bring its
    // window to the front, at the places the mark found held names and at
    // its own.  False when it could not be reached, or did not answer
    // within a short bound.
    bool askToFront();

    // For the copy that runs: serves the asks of later starts at every
    // place of socketPaths() (toFront() for each); a socket a killed copy
    // left is taken over.
    void listen();
    // Whether an ask can reach this copy.
    bool listening() const;

    // For the copy that runs, once its window has gone while work of its
    // run goes on: the marks stay held and say so, and no ask is served
    // any more (nothing would answer it).
    void finishing();
    // For a later start (Running): whether the copy that holds the folders
    // said it is finishing its work, its window gone.
    bool holderFinishing() const { return m_holderFinishing; }

    // Lets go of the marks and the sockets: the restart's new copy takes
    // them.  Called once all work of this copy's run has ended.
    void release();

    // The folders whose stores two copies could share, made where missing.
    static QStringList guardedFolders();
    // The mark in the settings folder, and the places of the socket in the
    // order they are tried.
    static QString markPath();
    static QStringList socketPaths();

signals:
    void toFront();

private:
    void serve(QLocalSocket* socket);

    std::vector<FolderMark> m_marks;
    QStringList m_askAt;  // the places the mark found held names
    bool m_holderFinishing = false;
    QStringList m_notes;
    QString m_noRuntime;
    // For each folder not guarded, the words for it and why.
    QList<std::function<QString()>> m_unguarded;
    std::function<QString()> m_unguardedNoRuntime;  // said once for them all
    bool m_holdsSettings = false;
    QList<QLocalServer*> m_servers;
    // Folders whose sockets are reached through their descriptors.
    std::vector<Descriptor> m_socketFolders;
};

// Brings a top-level window to the front: shown again when minimised (a
// maximised one stays maximised), raised and activated; a modal dialog open
// over it comes along and keeps the keyboard.
void bringToFront(QWidget* window);
