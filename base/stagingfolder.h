#pragma once
// The hidden staging folder in which a write keeps new content (and the old
// content it replaced) until the write is done.
//
// "<folder>/.tavrin-stage-<8 letters>" holds the mark "tavrin-staging",
// which its write keeps locked (base/foldermark.h), and two folders: "new"
// for content not yet in place and "old" for files it replaced; a third,
// "over", made when needed, holds a copy of the old content of a file the
// write wrote into itself (one a new file could not stand for,
// base/fileidentity.h), which goes back into that file, not in its place.  A file
// waits there under its own name, so every name the file system takes fits
// (a name beside the file with something added would not for a long one),
// and one rename on the same file system puts it in place.  A staging folder
// whose mark nobody holds is what a stopped write left: sweep() puts the old
// content back (unless the write had finished, "committed") and removes the
// rest.  A folder of that name without the mark is nobody's and stays.
//
// Everything is reached below descriptors, following no link.

#include <QByteArray>

class FolderMark;

namespace StagingFolder {

extern const QByteArray kPrefix;  // ".tavrin-stage-"
extern const char kMark[];        // "tavrin-staging"
extern const char kNew[];         // "new"
extern const char kOld[];         // "old"
extern const char kOver[];        // "over"
extern const char kCommitted[];   // "committed": the write stands

// A fresh name for a staging folder.
QByteArray freshName();

// Makes the staging folder name in folder with its mark, held in mark, and
// its two folders.  False with errno and nothing left (EEXIST: the name is
// taken, another one is the way on).
bool make(int folder, const QByteArray& name, FolderMark& mark);

// The folder sub ("new", "old" or "over") of the staging folder name in folder,
// reached through no link; -1 with errno.
int openSub(int folder, const QByteArray& name, const char* sub);

// Removes the files (and links) in the folder sub of the staging folder
// open at stage, then sub itself.  False when something stays.
bool clearSub(int stage, const char* sub);

// Removes the staging folder name in folder of a write that is over: what
// "new" still holds goes, and so does "old" unless keepOld (old content that
// could not be put back), in which case the staging folder and its mark stay
// for a later sweep.  mark is let go either way.  False when old content
// stayed.
bool retire(int folder, const QByteArray& name, FolderMark& mark, bool keepOld = false);

// Puts the old content kept at keptFd/name back at folderFd/dest.  When the
// two are one file already (the write was stopped between keeping and
// replacing) only the extra name goes.
bool putBack(int keptFd, const QByteArray& name, int folderFd, const QByteArray& dest);

// Writes the copy kept at keptFd/name back into the file folderFd/dest (its
// mode as it is now kept, set-id bits included, and its file capabilities;
// the log names what could not be given back), synced, and removes the
// copy.  A file gone from dest meanwhile gets the copy in its place.
bool writeBack(int keptFd, const QByteArray& name, int folderFd, const QByteArray& dest);

enum class Swept { Gone, Held, Kept };
// Sweeps the staging folder name in folder when nobody holds its mark:
// content staged and not placed goes; the old content of a write that did
// not finish goes back in place (a finished one's goes).
Swept sweep(int folder, const QByteArray& name);

// Sweeps every staging folder in folder.
void sweepAll(int folder);

} // namespace StagingFolder
