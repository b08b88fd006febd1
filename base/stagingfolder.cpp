#include "base/stagingfolder.h"

#include <QDebug>
#include <QFile>
#include <QVector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "base/fileidentity.h"
#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"

namespace StagingFolder {

const QByteArray kPrefix(".tavrin-stage-");
// The mark, an empty file (it takes no room on a full disk), is what makes a
// folder ours: a folder of that name without it is never touched.
const char kMark[] = "tavrin-staging";
const char kNew[] = "new";
const char kOld[] = "old";
const char kOver[] = "over";
const char kCommitted[] = "committed";

namespace {

// The names in an open folder, without "." and "..", listed whole whatever
// the descriptor's own offset (another listing of the same descriptor left
// it at the end).
QList<QByteArray> namesIn(int fd)
{
    QList<QByteArray> names;
    QVector<FolderEntry> entries;
    if (listFolder(fd, entries)) {
        for (const FolderEntry& entry : qAsConst(entries))
            names << entry.name;
    }
    return names;
}

} // namespace

QByteArray freshName()
{
    return kPrefix + randomLetters(8);
}

bool make(int folder, const QByteArray& name, FolderMark& mark)
{
    if (::mkdirat(folder, name.constData(), 0700) != 0)
        return false;
    const Descriptor stage(openFolderAt(folder, name));
    // The mark is locked at once; a sweep that found it first takes it for
    // a stopped write's and removes the still empty folder, and the making
    // fails.  On a file system without locks the folder is swept only by
    // its own write.
    const bool ready = stage.isOpen() && mark.make(stage.get(), kMark, QByteArray(), 0600)
                       && ::mkdirat(stage.get(), kNew, 0700) == 0 && ::mkdirat(stage.get(), kOld, 0700) == 0;
    if (ready)
        return true;
    const int why = errno;
    if (stage.isOpen()) {
        ::unlinkat(stage.get(), kNew, AT_REMOVEDIR);
        ::unlinkat(stage.get(), kOld, AT_REMOVEDIR);
        mark.remove();
    }
    ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
    errno = why;
    return false;
}

int openSub(int folder, const QByteArray& name, const char* sub)
{
    const Descriptor staging(openFolderAt(folder, name));
    return staging.isOpen() ? openFolderAt(staging.get(), QByteArray(sub)) : -1;
}

bool clearSub(int stage, const char* sub)
{
    const int fd = openFolderAt(stage, QByteArray(sub));
    if (fd < 0)
        return errno == ENOENT;
    for (const QByteArray& name : namesIn(fd))
        ::unlinkat(fd, name.constData(), 0);
    ::close(fd);
    return ::unlinkat(stage, sub, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool retire(int folder, const QByteArray& name, FolderMark& mark, bool keepOld)
{
    bool oldGone = true;
    const Descriptor stage(openFolderAt(folder, name));
    if (stage.isOpen()) {
        clearSub(stage.get(), kNew);
        if (keepOld || !clearSub(stage.get(), kOld) || !clearSub(stage.get(), kOver)) {
            oldGone = false;
        } else {
            ::unlinkat(stage.get(), kCommitted, 0);
            mark.remove();
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        }
    }
    mark.release();
    return oldGone;
}

bool putBack(int keptFd, const QByteArray& name, int folderFd, const QByteArray& dest)
{
    struct stat kept;
    struct stat there;
    if (::fstatat(keptFd, name.constData(), &kept, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (::fstatat(folderFd, dest.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(kept, there))
        return ::unlinkat(keptFd, name.constData(), 0) == 0;
    return ::renameat(keptFd, name.constData(), folderFd, dest.constData()) == 0;
}

bool writeBack(int keptFd, const QByteArray& name, int folderFd, const QByteArray& dest)
{
    const Descriptor kept(openAt(keptFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat keptInfo;
    if (!kept.isOpen() || ::fstat(kept.get(), &keptInfo) != 0)
        return errno == ENOENT;
    const Descriptor target(openAt(folderFd, dest.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!target.isOpen() && errno == ENOENT)
        return ::renameat(keptFd, name.constData(), folderFd, dest.constData()) == 0;
    struct stat info;
    if (!target.isOpen() || ::fstat(target.get(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;  // something else took the file's place: the copy stays
        return false;
    }
    // The write clears the set-id bits the file has now (its own mode, put
    // back after the write into it): they come back after.
    if (!FileIdentity::writeOver(kept.get(), target.get(), qint64(keptInfo.st_size)))
        return false;
    FileIdentity::putModeBack(target.get(), info.st_mode);
    return ::fsync(target.get()) == 0 && ::unlinkat(keptFd, name.constData(), 0) == 0;
}

Swept sweep(int folder, const QByteArray& name)
{
    const Descriptor stage(openFolderAt(folder, name));
    if (!stage.isOpen())
        return errno == ENOENT ? Swept::Gone : Swept::Kept;
    FolderMark mark;
    switch (mark.find(stage.get(), kMark)) {
    case FolderMark::Found::Free:
        break;
    case FolderMark::Found::Held:
        return Swept::Held;
    default:
        return Swept::Kept;
    }
    struct stat done;
    const bool committed = ::fstatat(stage.get(), kCommitted, &done, AT_SYMLINK_NOFOLLOW) == 0;
    bool whole = true;
    const Descriptor old(openFolderAt(stage.get(), QByteArray(kOld)));
    if (old.isOpen()) {
        for (const QByteArray& entry : namesIn(old.get())) {
            const bool ok = committed ? ::unlinkat(old.get(), entry.constData(), 0) == 0
                                      : putBack(old.get(), entry, folder, entry);
            if (!ok) {
                qWarning().noquote() << "the old content of" << QFile::decodeName(entry)
                                     << "could not be put back, it is kept in" << pathOf(old.get());
                whole = false;
            }
        }
    }
    const Descriptor over(openFolderAt(stage.get(), QByteArray(kOver)));
    if (over.isOpen()) {
        for (const QByteArray& entry : namesIn(over.get())) {
            const bool ok = committed ? ::unlinkat(over.get(), entry.constData(), 0) == 0
                                      : writeBack(over.get(), entry, folder, entry);
            if (!ok) {
                qWarning().noquote() << "the old content of" << QFile::decodeName(entry)
                                     << "could not be written back, it is kept in" << pathOf(over.get());
                whole = false;
            }
        }
    }
    clearSub(stage.get(), kNew);
    if (!whole || !clearSub(stage.get(), kOld) || !clearSub(stage.get(), kOver))
        return Swept::Kept;
    ::unlinkat(stage.get(), kCommitted, 0);
    mark.remove();
    return ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 ? Swept::Gone : Swept::Kept;
}

void sweepAll(int folder)
{
    for (const QByteArray& name : namesIn(folder)) {
        if (name.startsWith(kPrefix))
            sweep(folder, name);
    }
}

} // namespace StagingFolder
