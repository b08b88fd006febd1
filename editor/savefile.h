#pragma once
// Replacing a file so that a failed write never replaces it, whatever its
// name.
//
// The new content goes into a file of its own in the target's folder: made
// without a name where the file system allows (nothing of it is left when
// the program dies meanwhile), otherwise inside a staging folder of ours
// (base/stagingfolder.h), where it has the target's own name.  Neither adds
// anything to the name, so a target whose name takes all the 255 bytes a
// name may have is saved as any other.  Only once every byte is on disk
// (written and counted, synced) does it take the target's place, in one
// rename; otherwise the target stays as it was.  A replaced file's
// successor has its owner, group, ACLs and extended attributes, and its
// mode, set-id bits included; the attributes a write takes (the file
// capabilities) and the mode are set again after the last byte
// (base/fileidentity.h).  A new one gets what the umask leaves of
// rw-rw-rw-.
//
// The target is the file the path leads to as the system opens it: links
// are followed by the system's rules (a link's target read from the folder
// the link really lies in), so the file written is the file a read of the
// path reads and a stamp of it looks at.
//
// Where a new file cannot stand for the old one, the new content is written
// into the file itself: a file with other names (hard links) that would go
// on holding the old content, a file whose owner or group a new file of this
// user cannot have, one with an ACL or an extended attribute a new file of
// this user cannot be given, a writable file in a folder this user may not
// write.  Its old content is copied first to a file of the program's own
// (keptCopyFolder), synced, with a record of the file it belongs to and of
// the old and the new content; a write that fails midway puts the old
// content back (and the file's mode), and only where that fails too does
// the copy stay, the reason naming it.  What the write took from the file
// (its set-id bits, its file capabilities) is given back after it; what
// this user may not give back (the set-id bits of another's file, a
// capability only root may set) is named to the user and in the log
// (reportStoreTrouble).  A copy that a stopped program left is found at
// the next start (keptCopy); a later completed save of the file (by any of
// its names) makes it an offer no more, and says where it stays.
//
// An existing target this user may not write is refused, as is a folder,
// and a pipe, a device or a socket (nothing of which is a file to replace).
// Every failure keeps the reason the system gave, for the user to read.

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include "base/descriptor.h"
#include "base/fileidentity.h"
#include "base/filestamp.h"
#include "base/foldermark.h"

class QByteArray;
class QIODevice;
struct stat;

class SaveFile
{
public:
    explicit SaveFile(const QString& path);
    // Gives up what was written unless it was committed.
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Opens the file for the new content.  False with the reason.
    bool open();
    // Writes the new content through the device (pictures, archives) or
    // whole (write); false with the reason.
    QIODevice* device();
    bool write(const QByteArray& bytes);
    bool write(const char* data, qint64 size);
    // Cuts what was written back to its first size bytes; what is written
    // next follows them.  False with the reason.
    bool cutAt(qint64 size);
    // Hands what the device gathered to the system: false with the reason
    // when the system refused a write (nothing is put in place).
    bool flush();

    // Puts the new content in the target's place once all of it is on
    // disk; expectedSize, when not negative, is the size it must have.
    // False with the reason; the target is then as it was.
    bool commit(qint64 expectedSize = -1);
    // Gives up what was written; the target stays as it was.
    void cancel();

    // Why the last step failed: the system's error number (0 when the
    // system gave none) and the words for it.
    int error() const { return m_error; }
    QString errorText() const;
    // The file put in place by commit().
    const FileStamp& written() const { return m_written; }
    // A write into the file itself that failed and put the old content
    // back: the file as it was before (before) and as it is now (after),
    // the same content under a new time.  Neither exists otherwise.
    const FileStamp& putBackBefore() const { return m_putBackBefore; }
    const FileStamp& putBackAfter() const { return m_putBackAfter; }

    // Where the old content of a file written in place is kept while it is
    // written (and stays when it could not be put back).
    static QString keptCopyFolder();
    // The copies that folder holds: each the whole old content of a file
    // whose save into the file itself was stopped (the program killed, the
    // machine off) before it ended, or what a write an answer asked for
    // wrote over (keepBeforeWritingOver).  Their
    // names begin with their files'.  The oldest comes first.
    static QStringList keptCopies();
    // Removes the copies a save was stopped while making, before it wrote
    // into their files: those files are as they were.
    static void dropUnfinishedCopies();

    // What a kept copy says of its file, and what that file holds now.
    // A copy is offered back only while the save that kept it is the last
    // word on its file; once it is no longer offered (retireKeptCopy) it
    // stays where it is, unasked.
    struct KeptCopy {
        enum class State {
            Unrecorded,  // no record, or one that cannot be read: its file is not known
            Mixed,       // the file may hold part of the new content and part of the old
            HoldsNew,    // the save had ended: the copy is of no more use
            HoldsOld,    // the file was not touched yet: likewise
            Gone,        // nothing is at the file's path any more (renamed, removed)
            Changed,     // the file holds what no stopped save leaves: changed since
            Replaced,    // what a put-back wrote over: kept, never offered
            Retired,     // no longer offered, and said so before
        };
        QString copy;  // the copy's path
        QString file;  // the path of the file it was kept for
        State state = State::Unrecorded;
    };
    // Looks at the copy at path (one of keptCopies) and at its file.
    static KeptCopy keptCopy(const QString& copy);
    // Writes the copy's content over its file, as a save does, once what
    // the file holds is kept as a copy of its own (replaced gets its path);
    // the copy and its record go once it is there.  A file no longer at its
    // path is not made anew.  Empty on success, else why not (nothing is
    // kept then but what stood).
    static QString putKeptCopyBack(const KeptCopy& kept, QString* replaced = nullptr);
    // Before a write over the file at path that the user's answer asked
    // for (a put-back, a restore, an import or export over a file, a save
    // over a change made on disk): keeps what it holds now as a copy (copy
    // gets its path; empty where nothing is there), never offered back.
    // Empty on success, else why: nothing is kept, and the write must not
    // go ahead, or it would lose what it replaces.
    static QString keepBeforeWritingOver(const QString& path, QString& copy);
    // The same for text of path's that is in no file (a tab's unsaved text
    // a reload replaces): bytes are kept.
    static QString keepTextBeforeReplacing(const QString& path, const QByteArray& bytes, QString& copy);
    // After that write: where it stood, the copy stays and is named in the
    // pane, once, as news (told, when given, with %1 for the copy; else in
    // the words for a file written over); where it did not, the copy goes.
    // Nothing happens for an empty copy.
    static void writtenOver(const QString& copy, const QString& path, bool written, const QString& told = QString());
    // The copy is no longer offered: it stays, and so does a record of it
    // (set aside as it was, when it could not be read).
    static void retireKeptCopy(const QString& copy);
    // Removes the copy and its record.
    static void removeKeptCopy(const QString& copy);

private:
    class Device;
    bool fail(int error);
    bool failWith(const QString& reason);
    bool place();
    bool openInPlace(const struct stat& there);
    bool keepOldContent(int keptFolder, const QByteArray& keptName, qint64 newSize);
    void retireCopiesOfFile() const;
    bool openDevice();
    bool commitInPlace(qint64 newSize);

    QString m_path;
    Descriptor m_folder;
    QByteArray m_name;
    Descriptor m_fd;
    Device* m_device = nullptr;
    bool m_unnamed = false;
    bool m_inPlace = false;  // the content goes into the target itself
    Descriptor m_target;     // the target, open for writing in place
    bool m_replacing = false;  // a file stands there: what makes it that file is given after the bytes
    FileIdentity::Identity m_identity;  // what made it that file
    QByteArray m_stage;  // the staging folder made, if any
    FolderMark m_mark;   // its mark
    bool m_open = false;
    // A completed save retires what earlier saves of the file kept (a
    // put-back leaves the copy it puts back to its own end).
    bool m_retireOlderCopies = true;
    int m_error = 0;
    QString m_reason;
    FileStamp m_written;
    FileStamp m_putBackBefore;
    FileStamp m_putBackAfter;
};

// Replaces the file at path by bytes through a save file.  Empty on success,
// otherwise the reason (the old file is then untouched); written, when
// given, gets the stamp of the file put in place.
// putBackBefore and putBackAfter, when given, get the file's stamps before
// and after a write into the file itself that failed and put the old
// content back (SaveFile::putBackBefore).
QString saveFileBytes(const QString& path, const QByteArray& bytes, FileStamp* written = nullptr,
                      FileStamp* putBackBefore = nullptr, FileStamp* putBackAfter = nullptr);
