#pragma once
// What makes a file that file beyond its bytes, for every writer that puts
// new content in the place of a user's file (the save file of documents,
// pictures and packages; the staged writes of imports, copies, extraction
// and restores).
//
// A new file stands for the old one only with the old one's owner, group,
// ACLs and extended attributes, and its mode set bit for bit once the last
// byte is written: the system clears the set-user-ID and set-group-ID bits
// at a write by a user (and at a change of owner), and the file
// capabilities at every write, root's too, so a mode or a capability set
// before the bytes does not last.  Where the new file cannot be given all
// of that (a file with other names, another's owner, a group this user is
// not in, an attribute this user may not set), the writer writes into the
// old file itself instead; either way the writer gives the file what the
// write took from it once the bytes are written (Identity), and says what
// it could not give back.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

struct stat;

namespace FileIdentity {

// What of a file's identity a file could not be given.
struct Lost {
    bool owner = false;             // its owner and group
    mode_t mode = 0;                // the bits of its mode it lacks (set-id bits among them)
    QList<QByteArray> attributes;   // extended attributes (ACLs among them), by name
    int error = 0;                  // the system's reason for the first
    bool isEmpty() const { return !owner && mode == 0 && attributes.isEmpty(); }
};

// A file's owner, group, mode and extended attributes (its ACLs among
// them), read before its bytes are written, to be given back after them:
// the system takes the set-id bits and the file capabilities
// (security.capability) at every write and every change of owner, even
// root's, so whatever was set before the bytes does not last.
class Identity
{
public:
    // Reads it of the file open at fd, described by info.  False with
    // errno where its extended attributes could not be read: giveTo then
    // leaves them as they are and gives the owner, group and mode alone.
    bool read(int fd, const struct stat& info);
    // Gives the file open at fd what of it the file lacks now, as far as
    // this user may: the owner and group first (a change of owner takes the
    // rest), then the extended attributes (an access ACL the file got from
    // its folder goes where the old file had none), then, with mode, the
    // mode.  What it could not give.
    Lost giveTo(int fd, bool mode = true) const;

private:
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    mode_t m_mode = 0;
    bool m_attributesRead = false;
    QList<QPair<QByteArray, QByteArray>> m_attributes;
};

// The user's words for what the file at path could not keep when it was
// written, naming each thing and the system's reason.
QString lostText(const QString& path, const Lost& lost);

// Gives the new file open at to the owner, group, ACLs and extended
// attributes of the old file open at from (described by fromInfo), and
// takes from it an access ACL it only inherited from its folder where the
// old file has none.  0 when the new file has all of it now; otherwise the
// error number of what it could not be given.  Done before the bytes, it
// tells whether a new file can stand for the old one; what a write takes
// again and the mode are given back after them (Identity::giveTo).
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
