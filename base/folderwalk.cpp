/*
 * Lists, opens and removes the entries of a folder tree through descriptors, looking each name up
 * below the open folder that listed it without following links. listFolder gives the lstat-ed,
 * sorted entries that FolderWalk::walkFolder goes through; it opens each folder to enter with
 * openFolderAt and recurses, calling listed, then visit for each entry, then left or refused for
 * each entered folder. removeBelow builds on those callbacks: it unlinks files on visit and
 * folders on leaving, and keeps the first errno. The path helpers split a path at its last "/" and
 * resolve links one at a time from an open folder.
 */
#include "base/folderwalk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/regularfile.h"

bool listFolder(int folder, QVector<FolderEntry>& entries)
{
    entries.clear();
    // A listing of its own: the caller's descriptor keeps its offset, and a
    // folder listed twice is listed whole twice.
    const int own = openAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return false;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        Descriptor closing(own);
        return false;
    }
    // readdir returns null both at the end and on failure, so only a cleared errno tells the two
    // apart.
    errno = 0;
    while (const dirent* found = ::readdir(dir)) {
        FolderEntry entry;
        entry.name = QByteArray(found->d_name);
        if (entry.name == "." || entry.name == "..")
            continue;
        // Looked up through the caller's folder, not the listing's copy. A failed fstatat still
        // keeps the entry, with looked false, so every is* test on it is false.
        entry.looked = ::fstatat(folder, found->d_name, &entry.info, AT_SYMLINK_NOFOLLOW) == 0;
        entries.append(entry);
        // fstatat may have set errno, which would otherwise be taken for a readdir failure when
        // the loop ends.
        errno = 0;
    }
    const int why = errno;
    ::closedir(dir);
    if (why != 0) {
        entries.clear();
        errno = why;
        return false;
    }
    // The order ignores case first and then compares bytes. For example "a" sorts before "B", and
    // "B" (0x42) sorts before "b" (0x62), which the case-blind compare takes as equal.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const int order = QFile::decodeName(a.name).compare(QFile::decodeName(b.name), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return true;
}

int openFolderAt(int folder, const QByteArray& name)
{
    int fd;
    do {
        fd = openAt(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // The ENOTDIR from O_DIRECTORY is checked with lstat, so a link here reads as ELOOP whatever
    // the system reported.
    if (fd < 0 && errno == ENOTDIR) {
        // The system may say "no folder" of a link it did not follow.
        struct stat info;
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            errno = ELOOP;
        else
            errno = ENOTDIR;
    }
    return fd;
}

int openFileAt(int folder, const QByteArray& name)
{
    int fd;
    do {
        fd = openAt(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // keepIfRegular closes fd itself when it is no regular file and sets errno to say why.
    return fd < 0 ? -1 : keepIfRegular(fd);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool unlinkIfStill(int folder, const QByteArray& name, const struct stat& seen)
{
    struct stat there;
    if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // With AT_SYMLINK_NOFOLLOW, a link now at the name has its own inode, so it fails this test
    // too.
    if (!sameFile(seen, there)) {
        errno = ESTALE;
        return false;
    }
    return ::unlinkat(folder, name.constData(), 0) == 0;
}

bool unlinkIfSame(int folder, const QByteArray& name, int fd)
{
    struct stat opened;
    // fstat of the open descriptor gives the identity the name must still have.
    return ::fstat(fd, &opened) == 0 && unlinkIfStill(folder, name, opened);
}

int openBelow(int folder, const QString& relative, bool wantFolder)
{
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty parts were dropped by the split, so "a//b" is a, b, and "/x" would pass as x: the
    // leading "/" is tested on the text itself.
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral("."))
        || relative.startsWith(QLatin1Char('/'))) {
        errno = EINVAL;
        return -1;
    }
    Descriptor at;
    int current = folder;
    // For "a/b/c", a and b are opened in turn, each below the one before, and c is opened by the
    // call after the loop. current starts as the caller's folder, which at never holds.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        Descriptor next(openFolderAt(current, QFile::encodeName(parts.at(i))));
        if (!next.isOpen())
            return -1;
        at = std::move(next);
        current = at.get();
    }
    const QByteArray last = QFile::encodeName(parts.last());
    return wantFolder ? openFolderAt(current, last) : openFileAt(current, last);
}

int openFolder(const QString& path)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

// path cut at its last "/" into its folder (empty: none given) and its last
// part.
void splitLast(const QByteArray& path, QByteArray& folder, QByteArray& last)
{
    const int slash = path.lastIndexOf('/');
    // "x" gives an empty folder and "x"; "/x" gives "/" and "x"; "a/b/" gives "a/b" and an empty
    // last part.
    folder = slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : path.left(slash);
    last = path.mid(slash + 1);
}

bool namesAFolder(const QByteArray& last)
{
    return last.isEmpty() || last == "." || last == "..";
}

} // namespace

int openFolderOfLast(const QString& path, QByteArray& name)
{
    QByteArray folderPart;
    QByteArray last;
    splitLast(QFile::encodeName(path), folderPart, last);
    if (namesAFolder(last)) {
        // An empty path names nothing; any other path here ends in "/", "." or "..".
        errno = path.isEmpty() ? ENOENT : EISDIR;
        return -1;
    }
    // A bare name lies in the working folder.
    const int folder = openFolder(folderPart.isEmpty() ? QStringLiteral(".") : QFile::decodeName(folderPart));
    if (folder >= 0)
        name = last;
    return folder;
}

QString absoluteKeepingUps(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QStringList kept;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String("."))
            kept.append(part);
    }
    // With the working folder "/home", "a/./b/../c" gives "/home/a/b/../c".
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

QString folderPartOf(const QString& path)
{
    const QString absolute = absoluteKeepingUps(path);
    const int slash = absolute.lastIndexOf(QLatin1Char('/'));
    // A slash at 0, as in "/x", leaves the root.
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

int openFolderOfTarget(const QString& path, QByteArray& name)
{
    QByteArray last;
    Descriptor folder(openFolderOfLast(path, last));
    if (!folder.isOpen())
        return -1;
    QByteArray folderPart;
    // The system's own bound on the links one lookup follows.
    for (int links = 0; links <= 40; ++links) {
        char target[PATH_MAX + 1];
        // readlinkat does not end the text with a zero; only length bytes count.
        const ssize_t length = ::readlinkat(folder.get(), last.constData(), target, sizeof target);
        if (length < 0) {
            // Not a link (EINVAL), or nothing there yet: the file is here.
            if (errno != EINVAL && errno != ENOENT)
                return -1;
            name = last;
            return folder.release();
        }
        // A target that fills the whole buffer may have been cut off.
        if (length >= ssize_t(sizeof target)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        splitLast(QByteArray(target, int(length)), folderPart, last);
        if (namesAFolder(last)) {
            errno = EISDIR;
            return -1;
        }
        // This open has no O_NOFOLLOW, so links on the target's folder part are followed. An
        // absolute folder part is opened as given, and the open folder is not used for it.
        if (!folderPart.isEmpty()) {
            // Relative to the folder the link lies in, which is open.
            int next;
            do {
                next = openAt(folder.get(), folderPart.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            } while (next < 0 && errno == EINTR);
            if (next < 0)
                return -1;
            folder.reset(next);
        }
    }
    // Every read in the loop found another link.
    errno = ELOOP;
    return -1;
}

QString pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX + 1];
    // Reads the /proc/self/fd link, which the system keeps for each open descriptor.
    const ssize_t length = ::readlink(link, target, PATH_MAX);
    if (length <= 0)
        return QString();
    return QFile::decodeName(QByteArray(target, int(length)));
}

bool FolderWalk::walk(int root) const
{
    return walkFolder(root, QString()) == Walked::Through;
}

FolderWalk::Walked FolderWalk::walkFolder(int folder, const QString& path) const
{
    QVector<FolderEntry> entries;
    if (!listFolder(folder, entries))
        return Walked::Unlisted;
    if (listed && !listed(folder, path, entries))
        return Walked::Stopped;
    for (const FolderEntry& found : qAsConst(entries)) {
        const QString name = QFile::decodeName(found.name);
        const Entry entry{folder, found, path.isEmpty() ? name : path + QLatin1Char('/') + name};
        // Without visit, every entry is passed over, so no folder is entered.
        const Step step = visit ? visit(entry) : Next;
        if (step == Stop)
            return Walked::Stopped;
        if (step != Enter)
            continue;
        // Opened below the folder that listed it: a folder swapped for a
        // link since is refused here, whatever the visitor saw.
        Descriptor inner(openFolderAt(folder, found.name));
        // On failure, errno still holds the reason from openFolderAt or listFolder, and refused
        // receives it.
        const Walked walked = inner.isOpen() ? walkFolder(inner.get(), entry.path) : Walked::Unlisted;
        if (walked == Walked::Stopped)
            return walked;
        if (walked == Walked::Unlisted) {
            if (!refused || !refused(entry, errno))
                return Walked::Stopped;
            continue;
        }
        // inner is closed only when this iteration ends, so left still gets it open.
        if (left && !left(entry, inner.get()))
            return Walked::Stopped;
    }
    return Walked::Through;
}

QByteArray randomLetters(int count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return out;
}

QByteArray fittedName(const QByteArray& name, int room)
{
    if (name.size() <= room)
        return name;
    const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16);
    // With room 20 and a 30-byte name, keep is 3 and the result is 3 + 1 + 16 = 20 bytes.
    int keep = room - 1 - hash.size();
    // Not inside a character.
    while (keep > 0 && (uchar(name.at(keep)) & 0xC0) == 0x80)
        --keep;
    return name.left(keep) + '~' + hash;
}

int removeBelow(int folder, const std::function<bool(const FolderWalk::Entry& entry)>& stays)
{
    // The first entry that stays says why the folder stays too.
    int first = 0;
    // removed always returns true, so a failed removal never stops the walk. ENOENT counts as
    // already gone.
    const auto removed = [&first](int at, const QByteArray& entry, int flags) {
        if (::unlinkat(at, entry.constData(), flags) != 0 && errno != ENOENT && first == 0)
            first = errno;
        return true;
    };
    FolderWalk walk;
    walk.visit = [&removed, &stays](const FolderWalk::Entry& entry) {
        if (stays && stays(entry))
            return FolderWalk::Next;
        // Folders are entered. Everything else, links and entries that could not be looked at
        // included, is unlinked as a name.
        if (entry.entry.isFolder())
            return FolderWalk::Enter;
        removed(entry.folder, entry.entry.name, 0);
        return FolderWalk::Next;
    };
    walk.left = [&removed](const FolderWalk::Entry& entry, int) {
        // A folder that kept something fails here with ENOTEMPTY, which counts only when nothing
        // failed earlier.
        return removed(entry.folder, entry.entry.name, AT_REMOVEDIR);
    };
    walk.refused = [&first](const FolderWalk::Entry& entry, int why) {
        // A link by now: it goes itself.  A folder that could not be opened
        // stays, for the reason it could not.
        if (::unlinkat(entry.folder, entry.entry.name.constData(), 0) != 0 && errno != ENOENT && first == 0)
            first = why;
        return true;
    };
    // All of these callbacks return true and visit never returns Stop, so the walk fails only when
    // the root cannot be listed, with listFolder's errno.
    if (!walk.walk(folder) && first == 0)
        first = errno;
    return first;
}
