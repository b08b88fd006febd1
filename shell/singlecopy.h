#pragma once
// One copy of the program runs per settings folder.  Two copies on one
// settings folder would share every store (the backup folder, the bookmark
// and breakpoint database, the saved devices and the rest of the settings)
// and each would write them from its own memory: the later write drops what
// the other stored, and a copy that finds another's backups takes them for
// the leftovers of a crash.  So the first copy holds a lock on a mark in the
// settings folder for its whole run (base/foldermark.h, FolderMark::hold),
// and a later start finds it held: it says so, asks the first copy to bring
// its window to the front and ends, touching no store.
//
// The lock is never waited for.  Where the system gives a private runtime
// folder, a second mark there, named after the settings folder, is held as
// well: a settings folder that cannot hold the lock (one the user may not
// write, a link or a folder at the mark's name) still keeps a second copy
// out, whichever of the two marks the first copy holds.  Only where neither
// can be held does the program run without the guarantee, and says so.
//
// The first copy is asked through a local socket in the runtime folder (or,
// without one, in the settings folder), which only the user reaches.

#include <QObject>
#include <QString>
#include <QStringList>

#include "base/foldermark.h"

class QLocalServer;
class QLocalSocket;
class QWidget;

class SingleCopy : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,      // this copy holds the settings folder
        Running,    // another copy holds it
        Unguarded,  // no mark could be held here (why() says why)
    };

    explicit SingleCopy(QObject* parent = nullptr);
    ~SingleCopy() override;

    // Takes the marks without waiting; what this copy holds it keeps until
    // release() or the end of the process, however it ends.
    Claim claim();
    // Why the marks could not be held (Unguarded), naming them; empty
    // otherwise.
    QString why() const { return m_why; }

    // For a later start (Running): asks the copy that runs to bring its
    // window to the front.  False when it could not be reached, or did not
    // answer within a short bound.
    bool askToFront();

    // For the copy that runs: serves the asks of later starts (toFront()
    // for each); a socket a killed copy left is taken over.
    void listen();
    // Whether an ask can reach this copy.
    bool listening() const;

    // Lets go of the marks and the socket: the restart's new copy takes
    // them.  Called once everything of this copy's run is written.
    void release();

    // The mark in the settings folder, and the places of the socket in the
    // order they are tried.
    static QString markPath();
    static QStringList socketPaths();

signals:
    void toFront();

private:
    void serve(QLocalSocket* socket);

    FolderMark m_settingsMark;
    FolderMark m_runtimeMark;
    QString m_why;
    bool m_holds = false;
    QLocalServer* m_server = nullptr;
};

// Brings a top-level window to the front: shown again when minimised (a
// maximised one stays maximised), raised and activated; a modal dialog open
// over it comes along and keeps the keyboard.
void bringToFront(QWidget* window);
