#pragma once
// Marks: small regular files that tell what an ended process left behind
// from work still in progress.
//
// Work that leaves something on disk until it is done (a working copy, a
// file being written, a staging folder) makes a mark beside it or inside it
// and holds the mark locked while it runs.  The system lets go of the lock
// when the process ends, however it ends, so a mark of ours that nobody
// holds says that its work stopped before it cleaned up: the next sweep
// removes what it marks, and the mark.  What carries no mark of ours is
// never touched.
//
// A mark is made, looked at and removed only by its name below a folder
// descriptor the caller holds, and only a regular file is a mark.  Nothing
// under a mark's name is opened through a link or in a way that waits (a
// named pipe there would hold its opener until some writer came, and with
// it every later build that waits for the first), a lock is only tried,
// never waited for, and a link, a folder, a pipe, a device or a socket under
// a mark's name is nobody's mark.

#include <QByteArray>

#include <functional>
#include <sys/types.h>

#include "base/descriptor.h"

class FolderMark
{
public:
    // What lies under a mark's name.
    enum class Found {
        Nothing,  // no entry of that name
        Foreign,  // no mark of ours: a link, a folder, a pipe, a device, a
                  // socket, or a file that does not begin with the text
        Held,     // a mark its process holds (or one that cannot be locked
                  // here, which may be held all the same)
        Free,     // a mark nobody holds: its work stopped
    };

    FolderMark() = default;
    FolderMark(FolderMark&&) noexcept = default;
    FolderMark& operator=(FolderMark&&) noexcept = default;
    FolderMark(const FolderMark&) = delete;
    FolderMark& operator=(const FolderMark&) = delete;
    // Lets go of a mark held; it stays where it is.
    ~FolderMark() = default;

    // Makes the mark name in folder: a new regular file (EEXIST when
    // anything is there: nothing is opened, followed or replaced), locked,
    // and then holding text, open for reading and writing.  The text comes
    // only after the lock: a sweep that looks in between finds no text and
    // leaves the mark alone.  On a file system without locks the mark is
    // made without its text, so that no sweep ever takes it for a
    // leftover; its own work removes it.  A sweep that locked the new file
    // before its maker could takes the name (EEXIST too: another name is
    // the way on).  False with errno, nothing left at name.
    bool make(int folder, const QByteArray& name, const QByteArray& text = QByteArray(), mode_t mode = 0644);

    // Looks at name in folder as a mark that begins with text (any regular
    // file when text is empty).  A free mark found is held from then on,
    // locked, until it is removed or let go, so that no other sweep takes
    // it meanwhile.  Marks are opened for writing where the system allows
    // (a lock may need it, see hold); one it lets this process only read
    // and then cannot lock is taken for held.
    Found find(int folder, const QByteArray& name, const QByteArray& text = QByteArray());

    // Holds the lasting mark name in folder: one file that stays where it
    // is, so that whoever holds its lock is the one holder of what it marks
    // (a folder of a running copy of the program).  It is made when nothing
    // is there (a new regular file), opened when it is (a regular file
    // only, reached through no link, without waiting), and locked without
    // waiting.  Once locked it holds text (when given, and the system lets
    // this process write it), for others who find it held (textOf).  Unlike
    // a mark that make() makes, it is never removed: a holder that removed
    // it on its way out could leave a later holder locking a file no longer
    // at the name while a third one makes and locks a new one.  False with
    // errno: EWOULDBLOCK when another process holds it, ELOOP for a link,
    // EISDIR or EINVAL when no regular file is there, ENOLCK (or the
    // system's own answer, EBADF for a mark that may only be read where a
    // lock needs writing) where it cannot be locked, any other when it
    // cannot be made or opened.
    bool hold(int folder, const QByteArray& name, const QByteArray& text = QByteArray(), mode_t mode = 0600);
    // Replaces the text of the lasting mark held (hold); false where it is
    // not held or the system lets this process only read it.
    bool setText(const QByteArray& text);
    // The first most bytes of the regular file name in folder, as they are
    // (no lock taken, nothing waited for, no link followed); empty when
    // there is no such file.
    static QByteArray textOf(int folder, const QByteArray& name, int most);

    bool isHeld() const { return m_fd.isOpen(); }
    // Whether the mark held is locked (false on a file system without locks).
    bool isLocked() const { return m_locked; }
    // The mark held, open for reading, and for writing wherever the system
    // lets this process write it; -1.
    int descriptor() const { return m_fd.get(); }
    const QByteArray& name() const { return m_name; }

    // Removes the mark's name while it is still this mark's (a file put at
    // the name since stays), then lets go of it.  False when the name did
    // not go.
    bool remove();
    // Lets go of the mark; it stays.
    void release();

private:
    Descriptor m_folder;  // a copy of the folder's descriptor
    Descriptor m_fd;
    QByteArray m_name;
    bool m_locked = false;
};

// Removes what stopped work left in a folder: every regular file whose name
// isMark accepts is looked at as a mark with text (FolderMark::find), and
// for each free one clear removes what it marks, with the mark still held;
// when clear says so (or there is none) the mark goes too.  The folder is
// listed by a listing of its own: the caller's descriptor keeps its offset.
class MarkSweep
{
public:
    std::function<bool(const QByteArray& name)> isMark;
    QByteArray text;
    // Removes what the free mark marks, in the folder open at folder; false
    // keeps the mark (what it marks could not all go: a later sweep tries
    // again).
    std::function<bool(int folder, FolderMark& mark)> clear;
    // Called once the folder was listed, before any mark is looked at.
    std::function<void()> listed;

    // False when the folder could not be listed (errno).
    bool run(int folder) const;
};
