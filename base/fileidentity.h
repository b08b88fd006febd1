#pragma once
// What makes a file that file beyond its bytes, for every writer that puts
// new content in the place of a user's file (the save file of documents,
// pictures and packages; the staged writes of imports, copies, extraction
// and restores).
//
// A new file stands for the old one only with the old one's owner, group,
// ACLs and extended attributes, and its mode set bit for bit once the last
// byte is written: the system clears the set-user-ID and set-group-ID bits
// at a write by a user (and at a change of owner), so a mode set before the
// bytes does not last.  Where the new file cannot be given all of that (a
// file with other names, another's owner, a group this user is not in, an
// attribute this user may not set), the writer writes into the old file
// itself instead and puts its mode back afterwards.

#include <QtGlobal>

#include <sys/types.h>

struct stat;

namespace FileIdentity {

// Gives the new file open at to the owner, group, ACLs and extended
// attributes of the old file open at from (described by fromInfo), and
// takes from it an access ACL it only inherited from its folder where the
// old file has none.  0 when the new file has all of it now; otherwise the
// error number of what it could not be given.  The mode is left to
// putModeBack, after the bytes.
int carryOver(int from, const struct stat& fromInfo, int to);

// Whether a new file can stand for the old one at all: one with other names
// (hard links) cannot, those names would go on holding the old content.
bool newFileCanStandFor(const struct stat& old);

// Sets the mode of the file open at fd to mode (set-id bits included) once
// its bytes are written.  0, or the error number (EPERM where the file is
// another's: a write of this user cleared its set-id bits for good).
int putModeBack(int fd, mode_t mode);

// Writes the first size bytes of the file open at from over the start of
// the file open at to and cuts to there.  False with errno.
bool writeOver(int from, int to, qint64 size);

} // namespace FileIdentity
