#include "projects/dirfunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "base/shownnames.h"
#include "editor/textfile.h"
#include "projects/filetransaction.h"
#include "common/seams.h"
#include "projects/namerules.h"

namespace {

QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

QString loopingLinkText(const QString& link)
{
    return QObject::tr("the link (%1) leads to itself or to a folder above it, it is not followed").arg(link);
}

// error: what the system said (errno), 0 for nothing.
QString saveFailed(const QString& path, int error)
{
    return saveFailedText(path, error);
}

// The folder a copy writes into, with the descriptor it is written through.
struct CopyTarget {
    int fd;        // the open folder
    QString path;  // as named to the user
};

struct CopyJob {
    QString boundary;      // canonical: links are followed only to places inside
    Descriptor boundaryFd; // the boundary folder: what a link leads to is opened below it
    bool cover = false;
    bool linkBinaries = false;
    QString* error = nullptr; // when set: why the copy stopped, in the user's words
    QString* said = nullptr;  // the same, for a copy that checks no more than usual
    bool needUtf8 = false;    // a text file that cannot be converted stops the copy
    bool packable = false;    // a name the phone cannot unpack stops the copy
    bool listBroken = false;  // links that lead nowhere are named, not passed over
    QSet<QString> active;  // real paths of the folders being copied, against link loops
    FileTransaction* writes = nullptr; // when set: records every change, to undo it
    FileTransaction staging;           // otherwise: stages replacements, recording nothing
    std::function<bool()> stopped; // when set: asked before each entry, true ends the copy
    QString linksLeave;    // when set: the folder a link out of leaves, for its message
    QString targetRoot;    // real path of the target folder: links in the target lead no further
    Descriptor targetRootFd;
};

bool fail(CopyJob& job, const QString& text)
{
    QString* why = job.error ? job.error : job.said;
    if (why && why->isEmpty())
        *why = text;
    return false;
}

bool copyTree(int from, const QString& fromDir, const CopyTarget& parent, const QString& toDir, CopyJob& job);

// The folder toDir, name of the folder open at parent: opened, or made when
// it is missing.  A folder of the target that is a link is followed only
// while it stays inside the target, and then opened below the target's own
// descriptor: nothing is written through one elsewhere.
int openTargetFolder(const CopyTarget& parent, const QString& toDir, CopyJob& job)
{
    const QByteArray name = QFile::encodeName(QFileInfo(toDir).fileName());
    const int fd = openFolderAt(parent.fd, name);
    if (fd >= 0 || (errno != ENOENT && errno != ELOOP)) {
        if (fd < 0)
            fail(job, saveFailed(toDir, errno));
        return fd;
    }
    if (errno == ENOENT) {
        const int made = job.writes ? job.writes->makeFolderAt(parent.fd, toDir)
                         : ::mkdirat(parent.fd, name.constData(), 0777) == 0 ? openFolderAt(parent.fd, name)
                                                                              : -1;
        if (made < 0)
            fail(job, saveFailed(toDir, errno));
        return made;
    }
    const QString leadsTo = QFileInfo(pathOf(parent.fd) + QLatin1Char('/') + QFile::decodeName(name))
                                .canonicalFilePath();
    if (leadsTo.isEmpty() || !isPathInside(leadsTo, job.targetRoot, true) || !QFileInfo(leadsTo).isDir()) {
        fail(job, QObject::tr("the folder (%1) is a link that leads out of %2, nothing is written through it")
                      .arg(toDir, QDir::toNativeSeparators(job.targetRoot)));
        return -1;
    }
    const int below = leadsTo == job.targetRoot ? ::dup(job.targetRootFd.get())
                                                : openBelow(job.targetRootFd.get(),
                                                            QDir(job.targetRoot).relativeFilePath(leadsTo), true);
    if (below < 0)
        fail(job, saveFailed(toDir, errno));
    return below;
}

// Copies the regular file open at pinned to name in the target folder.  A
// file that replaces another is written whole beside it first, so that a
// failed write leaves the old one; a link there is replaced, never written
// through.
bool copyFile(int pinned, const QString& source, const CopyTarget& target, const QString& dest, CopyJob& job)
{
    const QByteArray name = QFile::encodeName(QFileInfo(dest).fileName());
    struct stat there;
    const bool taken = ::fstatat(target.fd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    // Without overwriting, a taken name stops the copy.
    if (taken && (!job.cover || S_ISDIR(there.st_mode)))
        return fail(job, saveFailed(dest, S_ISDIR(there.st_mode) ? EISDIR : EEXIST));
    struct stat info;
    if (::fstat(pinned, &info) != 0)
        return fail(job, openRegularFileError(source, errno));
    const mode_t mode = info.st_mode & 0777;
    const bool text = isTextFile(dest);
    FileTransaction& changes = job.writes ? *job.writes : job.staging;
    const bool staged = taken || job.writes;

    // A hard link is a copy for every reader as long as nobody writes into
    // it; the package builder only ever replaces staged files, so linking
    // saves copying large resources.  The file linked is the one open at
    // pinned, not whatever its name holds by now.
    if (!staged && !text && job.linkBinaries) {
        const QByteArray open = "/proc/self/fd/" + QByteArray::number(pinned);
        if (::linkat(AT_FDCWD, open.constData(), target.fd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
    }
    Descriptor out(staged ? changes.stageFileAt(target.fd, dest, mode)
                          : openAt(target.fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   mode));
    if (!out.isOpen())
        return fail(job, saveFailed(dest, errno));
    const auto drop = [&](const QString& why) {
        out.reset();
        if (staged)
            changes.discard(dest);
        else
            ::unlinkat(target.fd, name.constData(), 0);
        return fail(job, why);
    };
    bool copied = false;
    if (text) {
        // Text arrives in UTF-8.  One whose set cannot be made out is
        // copied as it is, unless the caller needs every text in UTF-8.
        QByteArray bytes;
        const QString error = textFileAsUtf8(pinned, source, bytes);
        if (!error.isEmpty() && job.needUtf8)
            return drop(error);
        if (error.isEmpty()) {
            if (!writeAll(out.get(), bytes.constData(), size_t(bytes.size())))
                return drop(saveFailed(dest, errno));
            copied = true;
        }
    }
    if (!copied) {
        int why = 0;
        const RegularCopy result = copyRegularFileInto(pinned, out.get(), &why);
        if (result == RegularCopy::SourceRefused || result == RegularCopy::SourceFailed)
            return drop(openRegularFileError(source, why));
        if (result != RegularCopy::Copied)
            return drop(saveFailed(dest, why));
    }
    if (!out.close())
        return drop(saveFailed(dest, errno));
    if (staged && !(job.writes ? job.writes->install(dest) : changes.replace(dest)))
        return fail(job, saveFailed(dest, errno));
    return true;
}

// One entry of a folder being copied, found by the listing of from.
bool copyEntry(int from, const QString& fromDir, const FolderEntry& entry, const CopyTarget& target, CopyJob& job)
{
    const QString name = QFile::decodeName(entry.name);
    const QString source = fromDir + QLatin1Char('/') + name;
    const QString dest = target.path + QLatin1Char('/') + name;
    const auto leadsOut = [&] {
        return fail(job, job.linksLeave.isEmpty()
                             ? linkOutsideText(source)
                             : QObject::tr("the link (%1) leads out of %2, it is not followed")
                                   .arg(source, QDir::toNativeSeparators(job.linksLeave)));
    };
    Descriptor opened;
    bool folder = entry.isFolder();
    if (entry.isLink()) {
        const QString self = pathOf(from);
        const QString leadsTo = QFileInfo(self + QLatin1Char('/') + name).canonicalFilePath();
        // A link that leads nowhere holds nothing to copy; a project copy
        // names it.
        if (leadsTo.isEmpty() && !job.listBroken)
            return true;
        if (!isPathInside(leadsTo, job.boundary, true))
            return leadsOut();
        // Its content is being copied already, or holds it: following it
        // could not end, and leaving it out would go unnoticed.
        if (job.active.contains(leadsTo) || isPathInside(self, leadsTo, true))
            return job.error ? fail(job, loopingLinkText(source)) : true;
        if (Seams::afterEntryChecked)
            Seams::afterEntryChecked(source);
        // What the link leads to is opened by its real path below the
        // boundary, so that no link on the way is followed either.
        folder = QFileInfo(leadsTo).isDir();
        opened.reset(openBelow(job.boundaryFd.get(), QDir(job.boundary).relativeFilePath(leadsTo), folder));
        if (!opened.isOpen()) {
            const int why = errno;
            // Opened without waiting and only as a regular file: a pipe put
            // there after the check holds nothing to copy.
            if (!folder && (why == EINVAL || why == EISDIR))
                return true;
            // A link on the way to what the checked link led to is not
            // followed: the copy stops.
            return why == ELOOP || why == ENOTDIR ? leadsOut() : fail(job, openRegularFileError(source, why));
        }
    } else {
        if (!folder && !entry.isFile())
            return true;  // sockets, pipes and devices hold no project data
        if (Seams::afterEntryChecked)
            Seams::afterEntryChecked(source);
        // What was checked is opened below the folder that listed it: a link
        // put in its place after the listing is not followed.
        opened.reset(folder ? openFolderAt(from, entry.name) : openFileAt(from, entry.name));
        if (!opened.isOpen()) {
            const int why = errno;
            if (!folder && (why == EINVAL || why == EISDIR))
                return true;
            if (folder && why == ELOOP)
                return leadsOut();
            return fail(job, folder ? saveFailed(dest, why) : openRegularFileError(source, why));
        }
    }
    if (folder)
        return copyTree(opened.get(), source, target, dest, job);
    return copyFile(opened.get(), source, target, dest, job);
}

// Copies the content of the folder open at from (named fromDir) into toDir,
// the folder of that name in parent (made when missing).
bool copyTree(int from, const QString& fromDir, const CopyTarget& parent, const QString& toDir, CopyJob& job)
{
    // A link back to a folder being copied would recurse without end.  A
    // project copy has named such a link already; here it only guards.
    const QString self = pathOf(from);
    if (job.active.contains(self))
        return job.error ? fail(job, loopingLinkText(fromDir)) : true;
    job.active.insert(self);
    struct Leave {
        QSet<QString>& active;
        QString self;
        ~Leave() { active.remove(self); }
    } leave{job.active, self};

    Descriptor target;
    FolderWalk walk;
    walk.listed = [&](int, const QString&, const QVector<FolderEntry>& entries) {
        if (job.error) {
            // What a project copy must not pass over without a word: a name
            // that is not valid UTF-8 and a link that leads round to itself,
            // the first of each in byte order.  Hidden names are not copied
            // and not looked at.
            QList<QByteArray> bad;
            QList<QByteArray> loops;
            QList<QByteArray> unpackable;
            for (const FolderEntry& entry : entries) {
                if (entry.isHidden())
                    continue;
                if (!isUtf8(entry.name)) {
                    bad << entry.name;
                    continue;
                }
                if (job.packable && !isPackableName(QString::fromUtf8(entry.name)))
                    unpackable << entry.name;
                struct stat info;
                if (entry.isLink() && ::fstatat(from, entry.name.constData(), &info, 0) != 0 && errno == ELOOP)
                    loops << entry.name;
            }
            std::sort(bad.begin(), bad.end());
            std::sort(loops.begin(), loops.end());
            if (!bad.isEmpty()) {
                return fail(job, QObject::tr("the name of the file (%1) is not valid UTF-8, the file cannot be copied")
                                     .arg(fromDir + QLatin1Char('/') + shownName(bad.first())));
            }
            std::sort(unpackable.begin(), unpackable.end());
            if (!unpackable.isEmpty()) {
                return fail(job, QObject::tr("the name of %1 holds \\ or :, which the phone cannot unpack: rename it "
                                             "to build the package")
                                     .arg(fromDir + QLatin1Char('/') + shownName(unpackable.first())));
            }
            if (!loops.isEmpty())
                return fail(job, loopingLinkText(fromDir + QLatin1Char('/') + QString::fromUtf8(loops.first())));
        }
        target.reset(openTargetFolder(parent, toDir, job));
        if (!target.isOpen())
            return false;
        if (job.targetRoot.isEmpty()) {
            job.targetRoot = pathOf(target.get());
            job.targetRootFd.reset(::dup(target.get()));
        }
        if (Seams::afterFolderListed)
            Seams::afterFolderListed(fromDir);
        return true;
    };
    walk.visit = [&](const FolderWalk::Entry& entry) {
        if (entry.entry.isHidden())
            return FolderWalk::Next;
        if (job.stopped && job.stopped()) {
            fail(job, packageStoppedText());
            return FolderWalk::Stop;
        }
        const CopyTarget here{target.get(), toDir};
        return copyEntry(from, fromDir, entry.entry, here, job) ? FolderWalk::Next : FolderWalk::Stop;
    };
    if (walk.walk(from))
        return true;
    // A folder that cannot be listed stops the copy; a stop inside has
    // given its reason already.
    return fail(job, saveFailed(toDir, errno));
}

// Copies fromDir into toDir, which is the folder of its name in the folder
// open at heldParent when one is given (reached below it, following no
// link), else the folder its path leads to.
bool copyChecked(const QString& fromDir, const QString& toDir, CopyJob& job, int heldParent = -1)
{
    // Copying a folder into a folder below itself would never end.
    if (isPathInside(canonicalOrClean(toDir), canonicalOrClean(fromDir), true))
        return fail(job, saveFailed(toDir, 0));
    if (job.boundary.isEmpty())
        job.boundary = canonicalOrClean(fromDir);
    // The folders the user named are taken as they are found now, links
    // and all; everything below them is reached through their descriptors.
    job.boundaryFd.reset(openFolder(job.boundary));
    const Descriptor from(openFolder(fromDir));
    const QFileInfo to(QDir::cleanPath(QFileInfo(toDir).absoluteFilePath()));
    const Descriptor parent(heldParent >= 0 ? ::dup(heldParent) : openFolder(to.absolutePath()));
    if (!job.boundaryFd.isOpen() || !from.isOpen() || !parent.isOpen())
        return fail(job, saveFailed(toDir, errno));
    // The target folder itself may be a link the user made: followed, unless
    // it is reached below a folder held.
    const Descriptor existing(heldParent >= 0 ? openFolderAt(heldParent, QFile::encodeName(to.fileName()))
                                              : openFolder(to.absoluteFilePath()));
    if (existing.isOpen()) {
        job.targetRoot = pathOf(existing.get());
        job.targetRootFd.reset(::dup(existing.get()));
    }
    return copyTree(from.get(), fromDir, CopyTarget{parent.get(), to.absolutePath()}, toDir, job);
}

} // namespace

QString importFile(const QString& source, const QString& target, const QString& projectFolder)
{
    const auto saveError = [&](int error) { return saveFailed(target, error); };
    const Descriptor in(openRegularFile(QFile::encodeName(source).constData()));
    if (!in.isOpen())
        return openRegularFileError(source, errno);
    struct stat info;
    if (::fstat(in.get(), &info) != 0)
        return openRegularFileError(source, errno);
    FileTransaction writes;
    writes.setBoundary(projectFolder);
    Descriptor staged(writes.stageFile(target, info.st_mode & 0777));
    if (!staged.isOpen())
        return errno == EXDEV ? linkOutsideText(QFileInfo(target).absolutePath()) : saveError(errno);
    int why = 0;
    const RegularCopy copied = copyRegularFileInto(in.get(), staged.get(), &why);
    if (copied == RegularCopy::Copied && !staged.close())
        why = errno;
    if (copied != RegularCopy::Copied || why != 0) {
        writes.discard(target);
        if (copied == RegularCopy::SourceRefused || copied == RegularCopy::SourceFailed)
            return openRegularFileError(source, why);
        return saveError(why);
    }
    if (!writes.install(target))
        return errno == EXDEV ? linkOutsideText(QFileInfo(target).absolutePath()) : saveError(errno);
    writes.commit();
    return QString();
}

QString unlistedNameText(const QString& shownPath)
{
    return QObject::tr("the name of %1 is not valid UTF-8: it is not opened, searched or packed; give it a valid "
                       "name outside the program")
        .arg(shownPath);
}

QString linkOutsideText(const QString& link)
{
    return QObject::tr("the link (%1) leads out of the project folder, it is not followed").arg(link);
}

bool copyDirectoryFiles(const QString& fromDir, const QString& toDir, bool coverFileIfExist, QString* why)
{
    CopyJob job;
    job.cover = coverFileIfExist;
    job.said = why;
    return copyChecked(fromDir, toDir, job);
}

bool copyDirectoryFilesAt(const QString& fromDir, int parent, const QString& toDir, bool coverFileIfExist,
                          QString* why)
{
    CopyJob job;
    job.cover = coverFileIfExist;
    job.said = why;
    return copyChecked(fromDir, toDir, job, parent);
}

QString copyProjectFiles(const QString& fromDir, const QString& toDir, const QString& projectFolder,
                         FileTransaction* writes)
{
    QString error;
    CopyJob job;
    job.boundary = canonicalOrClean(projectFolder);
    job.cover = true;
    job.error = &error;
    job.writes = writes;
    job.listBroken = true;
    if (!copyChecked(fromDir, toDir, job) && error.isEmpty())
        error = saveFailed(toDir, 0);
    return error;
}

QString packageStoppedText()
{
    return QObject::tr("stopped while the package was being built: nothing was sent to the phone");
}

QString stageDirectoryFiles(const QString& fromDir, const QString& toDir, const QString& projectFolder,
                            const std::function<bool()>& stopped)
{
    QString error;
    CopyJob job;
    job.stopped = stopped;
    job.boundary = canonicalOrClean(projectFolder);
    job.cover = true;
    job.linkBinaries = true;
    job.needUtf8 = true;
    job.packable = true;
    job.error = &error;
    job.listBroken = true;
    copyChecked(fromDir, toDir, job);
    return error;
}

QString moveDirectoryContents(const QString& fromDir, const QString& toDir)
{
    QString error;
    FileTransaction writes;
    CopyJob job;
    job.error = &error;
    job.writes = &writes;
    job.linksLeave = fromDir;
    // Links that lead nowhere are named, not lost.
    job.listBroken = true;
    if (!copyChecked(fromDir, toDir, job)) {
        // Only what this move made goes again, newest first; the origin was
        // not touched.
        writes.rollBack();
        if (error.isEmpty())
            error = saveFailed(toDir, 0);
        return error + QLatin1Char('\n')
             + QObject::tr("nothing was moved, %1 is left as it was").arg(QDir::toNativeSeparators(fromDir));
    }
    writes.commit();
    if (!DeleteDirectory(fromDir)) {
        // Hidden entries are not copied and so not deleted either: they stay.
        return QObject::tr(
                   "the content was copied into %1, but %2 could not be removed completely: what is left in it "
                   "was not moved")
            .arg(QDir::toNativeSeparators(toDir), QDir::toNativeSeparators(fromDir));
    }
    return QString();
}

namespace {

// False, with why in error when asked for.
bool notGone(int* error, int why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool DeleteDirectory(const QString& path, int* error)
{
    if (path.isEmpty())
        return notGone(error, ENOENT);
    if (QFileInfo(path).isSymLink())
        return ::unlink(QFile::encodeName(path).constData()) == 0 || notGone(error, errno);
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    const Descriptor parent(openFolder(info.absolutePath()));
    if (!parent.isOpen())
        return notGone(error, errno);
    return DeleteDirectoryAt(parent.get(), QFile::encodeName(info.fileName()), error);
}

bool DeleteDirectoryAt(int parent, const QByteArray& name, int* error)
{
    const Descriptor folder(openFolderAt(parent, name));
    if (!folder.isOpen())
        return notGone(error, errno);
    // Hidden entries stay, and with them their folder: what a move did not
    // copy is not deleted either.
    const int first = removeBelow(folder.get(), [](const FolderWalk::Entry& entry) { return entry.entry.isHidden(); });
    if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0)
        return true;
    return notGone(error, first != 0 ? first : errno);
}

bool DeleteToRecycle(const QString& path, int* error)
{
    if (path.isEmpty())
        return notGone(error, ENOENT);
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        return ::unlink(QFile::encodeName(path).constData()) == 0 || notGone(error, errno);
    if (!info.exists())
        return true;
    return DeleteDirectory(path, error);
}

bool shownEntries(int folder, QVector<ShownEntry>& shown, QStringList* unlisted)
{
    shown.clear();
    if (unlisted)
        unlisted->clear();
    QVector<FolderEntry> entries;
    if (!listFolder(folder, entries))
        return false;
    for (const FolderEntry& entry : entries) {
        if (entry.isHidden() || !entry.looked)
            continue;
        ShownEntry item;
        item.name = QFile::decodeName(entry.name);
        // A path made of a name that does not come back the same names nothing:
        // such a name is only shown, escaped, for the user to put right.
        if (QFile::encodeName(item.name) != entry.name) {
            if (unlisted)
                unlisted->append(shownName(entry.name));
            continue;
        }
        item.isLink = entry.isLink();
        struct stat info = entry.info;
        // What a link leads to is only looked at, never opened here.
        if (item.isLink && ::fstatat(folder, entry.name.constData(), &info, 0) != 0)
            continue;
        item.isFolder = S_ISDIR(info.st_mode);
        item.isFile = S_ISREG(info.st_mode);
        if (item.isFolder || item.isFile)
            shown.append(item);
    }
    if (unlisted)
        std::sort(unlisted->begin(), unlisted->end());
    return true;
}

bool shownEntries(const QString& path, QVector<ShownEntry>& shown)
{
    shown.clear();
    const Descriptor folder(openFolder(path));
    return folder.isOpen() && shownEntries(folder.get(), shown);
}

QString entryPath(const QString& path, const QString& name)
{
    const QString folder = QDir(path).absolutePath();
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QStringList getSubDirs(const QString& path)
{
    QVector<ShownEntry> entries;
    if (!shownEntries(path, entries))
        return QStringList();
    QStringList names{QStringLiteral("."), QStringLiteral("..")};
    for (const ShownEntry& entry : entries) {
        if (entry.isFolder)
            names.append(entry.name);
    }
    return names;
}

QStringList getFiles(const QString& path)
{
    QVector<ShownEntry> entries;
    shownEntries(path, entries);
    QStringList result;
    for (const ShownEntry& entry : entries) {
        if (entry.isFile)
            result.append(entryPath(path, entry.name));
    }
    return result;
}

QStringList getNonFolders(const QString& path)
{
    QStringList names;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.isDir())
            names.append(entry.fileName());
    }
    return names;
}

bool isPathInside(const QString& path, const QString& folder, bool allowSame)
{
    const QString p = QDir::cleanPath(path);
    QString f = QDir::cleanPath(folder);
    if (p.isEmpty() || f.isEmpty())
        return false;
    if (p == f)
        return allowSame;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return p.startsWith(f);
}

namespace {

QString swapLetterCase(const QString& name)
{
    QString swapped = name;
    for (QChar& c : swapped)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return swapped;
}

} // namespace

bool ignoresLetterCase(const QString& path)
{
    QString entry = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    dev_t device = 0;
    bool found = false;
    while (entry.size() > 1) {
        const int cut = entry.lastIndexOf(QLatin1Char('/'));
        const QString folder = cut <= 0 ? QStringLiteral("/") : entry.left(cut);
        const QString name = entry.mid(cut + 1);
        struct stat self;
        if (Seams::lookUpName(QFile::encodeName(entry), &self) == 0) {
            struct stat parent;
            if (::stat(QFile::encodeName(folder).constData(), &parent) != 0)
                break;
            if (!found) {
                found = true;
                device = parent.st_dev;
            }
            // A name is looked up by the file system of its folder; another
            // file system higher up says nothing about this one.
            if (parent.st_dev != device)
                break;
            const QString swapped = swapLetterCase(name);
            if (swapped != name) {
                struct stat other;
                if (Seams::lookUpName(QFile::encodeName(folder + QLatin1Char('/') + swapped), &other) != 0)
                    return false;
                if (other.st_dev != self.st_dev || other.st_ino != self.st_ino)
                    return false;
                // One entry answers to both spellings, whichever of them (or
                // of a third) the folder stores; only two hard links, which
                // the folder lists as two names, make both spellings lead to
                // one file where case counts.
                const QByteArray where = QFile::encodeName(folder);
                return !(Seams::folderListsName(where, QFile::encodeName(name))
                         && Seams::folderListsName(where, QFile::encodeName(swapped)));
            }
        }
        entry = folder;  // not there (yet), or no letters to ask with
    }
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

bool samePath(const QString& a, const QString& b)
{
    const QString x = QDir::cleanPath(a);
    const QString y = QDir::cleanPath(b);
    if (x == y)
        return true;
    // Both spellings are asked, so that the answer does not depend on the
    // order of the two.
    return x.compare(y, Qt::CaseInsensitive) == 0 && ignoresLetterCase(x) && ignoresLetterCase(y);
}

bool isPathInsideAsNamed(const QString& path, const QString& folder, bool allowSame)
{
    if (isPathInside(path, folder, allowSame))
        return true;
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    if (p.isEmpty() || f.isEmpty())
        return false;
    if (p.size() == f.size())
        return allowSame && samePath(p, f);
    return p.size() > f.size() && p.at(f.size()) == QLatin1Char('/') && samePath(p.left(f.size()), f);
}
