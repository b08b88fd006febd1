#pragma once
// Walking a tree of folders by descriptors, one folder at a time.
//
// A path is looked up anew at every use, and each folder on it may have
// become a link since it was checked: a folder swapped for a link to a place
// outside between its listing and its use would carry that place into
// whatever reads or writes through the path.  Here every folder is opened
// below the descriptor of the folder that listed it, following no link
// (openat with O_NOFOLLOW | O_DIRECTORY), and every file below its folder's
// descriptor: a link swapped in anywhere after the listing is refused
// (ELOOP), never followed.  Links the walk lists are links; what a caller
// does with one (follow it inside a boundary, name it, skip it) is its own
// choice, made through the same openings.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <sys/stat.h>

#include "base/descriptor.h"

// One entry of a listed folder, as lstat sees it: a link is a link.
struct FolderEntry {
    QByteArray name;
    struct stat info = {};
    bool looked = false;  // info holds what the entry was when listed

    bool isLink() const { return looked && S_ISLNK(info.st_mode); }
    bool isFolder() const { return looked && S_ISDIR(info.st_mode); }
    bool isFile() const { return looked && S_ISREG(info.st_mode); }
    bool isHidden() const { return name.startsWith('.'); }
};

// The entries of the folder open at folder, without "." and "..", ordered by
// name with letter case ignored (then by their bytes).  False with errno when
// the folder cannot be listed.  folder stays open and keeps its offset.
bool listFolder(int folder, QVector<FolderEntry>& entries);

// The folder name in folder, opened without following a link (a link there
// gives ELOOP, anything else that is no folder ENOTDIR).  -1 with errno.
int openFolderAt(int folder, const QByteArray& name);
// The regular file name in folder, opened for reading without following a
// link and without waiting: ELOOP for a link, EISDIR for a folder, EINVAL for
// a pipe, a device or a socket.  -1 with errno.
int openFileAt(int folder, const QByteArray& name);
// The entry at relative ("/"-separated, no "." or "..") below folder, each
// folder on the way opened by openFolderAt and the last part by openFileAt,
// or by openFolderAt when a folder is wanted.  -1 with errno (EINVAL for a
// path that is no plain relative one).
int openBelow(int folder, const QString& relative, bool wantFolder = false);
// The folder at path, the path resolved as given (links on it followed: it
// is the place a user chose); -1 with errno.
int openFolder(const QString& path);

// The folder that path's last part lies in, opened as the system resolves
// it (links on the way followed, so a ".." after a link goes up from the
// link's target, not from the link's name), and that last part (name), not
// followed itself.  -1 with errno (EISDIR when the last part is empty, "."
// or "..").
int openFolderOfLast(const QString& path, QByteArray& name);
// path made absolute with its "." parts and repeated "/" dropped, every ".."
// kept: what it names is left to the system (QDir::cleanPath takes a ".."
// away with the name before it, which is another folder where that name is
// a link).
QString absoluteKeepingUps(const QString& path);
// The folder part of that (the text before its last "/").
QString folderPartOf(const QString& path);

// The folder holding the file that path leads to, with that file's name in
// it (name): the links on the way are followed as the system follows them
// when it opens path, a link's target taken from the folder the link
// really lies in (so "../x" in a linked folder is beside the link's real
// folder, not beside the path's text), up to the system's bound of links.
// The file itself need not exist: a path to nothing, or a link to nothing,
// gives the folder a new file would be made in.  -1 with errno (EISDIR when
// the path leads to a folder by its name alone, ELOOP for too many links).
int openFolderOfTarget(const QString& path, QByteArray& name);

// The path the system gives for what fd has open; empty when it cannot tell.
QString pathOf(int fd);

// True when the two are one file (the same device and inode).
bool sameFile(const struct stat& a, const struct stat& b);
// Removes name from folder only while it is still the file seen (not a link,
// and not another file put at the name since): false, errno set, otherwise.
bool unlinkIfStill(int folder, const QByteArray& name, const struct stat& seen);
// The same for the file open at fd.
bool unlinkIfSame(int folder, const QByteArray& name, int fd);

// count letters and digits at random, for names of our own.
QByteArray randomLetters(int count);
// name when it has at most room bytes; otherwise its start and a hash of all
// of it ("<start>~<16 hex digits>"), room bytes at most and never cut inside
// a UTF-8 character, so that a name with something added still fits.
QByteArray fittedName(const QByteArray& name, int room);

// Goes through the folders below a root depth first, each folder's entries
// in listFolder's order and each folder before what it holds.
class FolderWalk
{
public:
    enum Step { Next, Enter, Stop };
    struct Entry {
        int folder;                // the open folder that holds it
        const FolderEntry& entry;
        QString path;              // below the root, "/"-separated
    };

    // After a folder was listed, before any of its entries is visited (path
    // is empty for the root); false stops the walk.
    std::function<bool(int folder, const QString& path, const QVector<FolderEntry>& entries)> listed;
    // Each entry: Enter goes into a folder (never through a link: a folder
    // that is a link by now is refused), Next goes on, Stop ends the walk.
    std::function<Step(const Entry& entry)> visit;
    // A folder that was entered, once its content was walked (inner is its
    // descriptor, still open); false stops the walk.
    std::function<bool(const Entry& entry, int inner)> left;
    // A folder that was to be entered and could not be opened or listed
    // (errno in error); true goes on with the next entry.  Without it the
    // walk stops.
    std::function<bool(const Entry& entry, int error)> refused;

    // Walks below the folder open at root (which stays open).  False when
    // the walk was stopped, or the root could not be listed (errno).
    bool walk(int root) const;

private:
    enum class Walked { Through, Stopped, Unlisted };
    Walked walkFolder(int folder, const QString& path) const;
};

// Removes what the folder open at folder holds, depth first, each entry by
// its name below the folder that listed it: a folder swapped for a link
// meanwhile is removed as the link it is, never followed.  The entries
// stays accepts are left, and with them the folders that hold them.  Gives
// the first reason something stayed that had to go (errno's number), 0
// when everything went.
int removeBelow(int folder, const std::function<bool(const FolderWalk::Entry& entry)>& stays);
