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
    // The write clears the set-id bits and takes the file capabilities the
    // file has now: they come back after, as far as this user may; the log
    // names what could not.  (Where its attributes cannot be read, its
    // owner and mode still come back.)
    FileIdentity::Identity identity;
    identity.read(target.get(), info);
    if (!FileIdentity::writeOver(kept.get(), target.get(), qint64(keptInfo.st_size)))
        return false;
    const FileIdentity::Lost lost = identity.giveTo(target.get());
    if (!lost.isEmpty()) {
        const QString path = pathOf(folderFd) + QLatin1Char('/') + QFile::decodeName(dest);
        qCritical().noquote() << FileIdentity::lostText(path, lost);
    }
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
    // What the write kept of the old content: whole files in "old", which
    // take their place again, and copies in "over" of files it wrote into,
    // which are written back into them; a finished write's simply go.  What
    // cannot go back stays, and the log says where.
    const auto backOrGone = [&](const char* sub, bool (*back)(int, const QByteArray&, int, const QByteArray&),
                                const char* how) {
        const Descriptor kept(openFolderAt(stage.get(), QByteArray(sub)));
        if (!kept.isOpen())
            return;
        for (const QByteArray& entry : namesIn(kept.get())) {
            const bool ok = committed ? ::unlinkat(kept.get(), entry.constData(), 0) == 0
                                      : back(kept.get(), entry, folder, entry);
            if (!ok) {
                const QString path = pathOf(folder) + QLatin1Char('/') + QFile::decodeName(entry);
                qCritical().noquote() << "the old content of" << path << "could not be" << how
                                      << "back, it is kept in" << pathOf(kept.get());
                whole = false;
            }
        }
    };
    backOrGone(kOld, &putBack, "put");
    backOrGone(kOver, &writeBack, "written");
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
