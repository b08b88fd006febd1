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

#include "base/regularfile.h"
#include "editor/textfile.h"
#include "projects/filetransaction.h"
#include "shell/seams.h"

namespace {

QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// A hard link is a copy for every reader as long as nobody writes into it;
// the package builder only ever replaces staged files, so linking saves
// copying large resources.  The file linked is the one open at from, not
// whatever its name holds by now.
bool linkFile(int from, const QString& to)
{
    const QByteArray src = "/proc/self/fd/" + QByteArray::number(from);
    const QByteArray dst = QFile::encodeName(to);
    return ::linkat(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// Closes a descriptor when it goes out of scope.
struct Pinned {
    int fd = -1;
    ~Pinned()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Length of the well-formed UTF-8 sequence at bytes[i], 0 when there is none.
int utf8Sequence(const QByteArray& bytes, int i)
{
    const auto at = [&](int k) { return i + k < bytes.size() ? uchar(bytes[i + k]) : 0; };
    const auto follows = [&](int k) { return (at(k) & 0xC0) == 0x80; };
    const uchar b = at(0);
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return follows(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const uchar low = b == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        const uchar high = b == 0xED ? 0x9F : 0xBF;  // no surrogates
        return at(1) >= low && at(1) <= high && follows(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const uchar low = b == 0xF0 ? 0x90 : 0x80;
        const uchar high = b == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        return at(1) >= low && at(1) <= high && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

// The name as far as it is UTF-8, every other byte written as \xNN.
QString escapedName(const QByteArray& name)
{
    QString out;
    for (int i = 0; i < name.size();) {
        const int length = utf8Sequence(name, i);
        if (length > 0) {
            out += QString::fromUtf8(name.constData() + i, length);
            i += length;
        } else {
            out += QStringLiteral("\\x")
                 + QString::number(uchar(name[i]), 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return out;
}

bool isUtf8Name(const QByteArray& name)
{
    for (int i = 0; i < name.size();) {
        const int length = utf8Sequence(name, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// What a project copy must not pass over without a word, found by reading
// the folder itself: the folder listing leaves out a name that is not valid
// UTF-8 (it cannot tell it apart) and a link that leads round to itself (it
// does not exist for the listing).  Hidden names are not copied and not
// looked at.
struct UnlistedNames {
    QString notUtf8;  // the first in byte order, escaped
    QString looping;  // the first in byte order
};

UnlistedNames unlistedNames(const QString& folder)
{
    UnlistedNames found;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = openFolderListing(path.constData());
    if (!dir)
        return found;
    QList<QByteArray> bad;
    QList<QByteArray> loops;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        if (!isUtf8Name(name)) {
            bad << name;
            continue;
        }
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat st;
        const QByteArray full = path + '/' + name;
        if (::lstat(full.constData(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(full.constData(), &st) != 0
            && errno == ELOOP)
            loops << name;
    }
    ::closedir(dir);
    std::sort(bad.begin(), bad.end());
    std::sort(loops.begin(), loops.end());
    if (!bad.isEmpty())
        found.notUtf8 = escapedName(bad.first());
    if (!loops.isEmpty())
        found.looping = QString::fromUtf8(loops.first());
    return found;
}

QString loopingLinkText(const QString& link)
{
    return QObject::tr("the link (%1) leads to itself or to a folder above it, it is not followed").arg(link);
}

struct CopyJob {
    QString boundary;      // canonical: links are followed only to places inside
    bool cover = false;
    bool linkBinaries = false;
    QString* error = nullptr; // when set: why the copy stopped, in the user's words
    bool needUtf8 = false;    // a text file that cannot be converted stops the copy
    // Project copies also list links that lead nowhere, to name them.
    QDir::Filters filters = QDir::AllEntries;
    QSet<QString> active;  // canonical folders being copied, against link loops
    FileTransaction* writes = nullptr; // when set: records every change, to undo it
    FileTransaction staging;           // otherwise: stages replacements, recording nothing
    QString linksLeave;    // when set: the folder a link out of leaves, for its message
    QString targetRoot;    // canonical target folder: links in the target lead no further
};

bool fail(CopyJob& job, const QString& text)
{
    if (job.error && job.error->isEmpty())
        *job.error = text;
    return false;
}

bool copyTree(const QString& fromDir, const QString& toDir, CopyJob& job)
{
    // A link back to a folder being copied would recurse without end.  A
    // project copy has named such a link already; here it only guards.
    const QString self = canonicalOrClean(fromDir);
    if (job.active.contains(self))
        return job.error ? fail(job, loopingLinkText(fromDir)) : true;
    job.active.insert(self);
    struct Leave {
        QSet<QString>& active;
        QString self;
        ~Leave() { active.remove(self); }
    } leave{job.active, self};

    if (job.error) {
        const UnlistedNames unlisted = unlistedNames(fromDir);
        if (!unlisted.notUtf8.isEmpty()) {
            return fail(job, QObject::tr("the name of the file (%1) is not valid UTF-8, the file cannot be copied")
                                 .arg(fromDir + QLatin1Char('/') + unlisted.notUtf8));
        }
        if (!unlisted.looping.isEmpty())
            return fail(job, loopingLinkText(fromDir + QLatin1Char('/') + unlisted.looping));
    }
    const QFileInfo target(toDir);
    if (target.exists() || target.isSymLink()) {
        // A folder of the target that is a link is followed only while it
        // stays inside the target: nothing is written through one elsewhere.
        if (!job.targetRoot.isEmpty() && !isPathInside(canonicalOrClean(toDir), job.targetRoot, true)) {
            return fail(job, QObject::tr("the folder (%1) is a link that leads out of %2, nothing is written "
                                         "through it")
                                 .arg(toDir, QDir::toNativeSeparators(job.targetRoot)));
        }
    }
    if (!target.isDir()) {
        const bool made = job.writes ? job.writes->makeFolder(toDir) : QDir().mkdir(toDir);
        if (!made)
            return fail(job, QObject::tr("save file(") + toDir + QObject::tr(") failed"));
    }
    if (job.targetRoot.isEmpty())
        job.targetRoot = canonicalOrClean(toDir);
    const QFileInfoList entries = QDir(fromDir).entryInfoList(job.filters);
    if (Seams::afterFolderListed)
        Seams::afterFolderListed(fromDir);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString source = entry.absoluteFilePath();
        const auto leadsOut = [&] {
            return fail(job, job.linksLeave.isEmpty()
                                 ? linkOutsideText(source)
                                 : QObject::tr("the link (%1) leads out of %2, it is not followed")
                                       .arg(source, QDir::toNativeSeparators(job.linksLeave)));
        };
        QString leadsTo;
        if (entry.isSymLink()) {
            leadsTo = entry.canonicalFilePath();
            if (!isPathInside(leadsTo, job.boundary, true))
                return leadsOut();
            // Its content is being copied already, or holds it: following it
            // could not end, and leaving it out would go unnoticed.
            if (job.error && (job.active.contains(leadsTo) || isPathInside(self, leadsTo, true)))
                return fail(job, loopingLinkText(source));
        }
        if (Seams::afterEntryChecked)
            Seams::afterEntryChecked(source);
        if (!entry.isDir() && !entry.isFile())
            continue; // sockets, pipes and devices hold no project data
        const QString dest = toDir + QLatin1Char('/') + name;
        if (entry.isDir()) {
            if (!copyTree(source, dest, job))
                return false;
            continue;
        }
        const QFileInfo existing(dest);
        const bool taken = existing.exists() || existing.isSymLink();
        // Without overwriting, a taken name stops the copy.
        if (taken && (!job.cover || existing.isDir()))
            return fail(job, QObject::tr("save file(") + dest + QObject::tr(") failed"));
        // A file that replaces another is written whole beside it first, so
        // that a failed write leaves the old one; a link there is replaced,
        // never written through.
        FileTransaction& changes = job.writes ? *job.writes : job.staging;
        const QString written = taken || job.writes ? changes.stagingPath(dest) : dest;
        if (written.isEmpty())
            return fail(job, QObject::tr("save file(") + dest + QObject::tr(") failed"));
        // What was checked is opened once, and everything below reads that
        // file: a link put in its place after the listing is not followed,
        // nor is a checked link that leads elsewhere by now.  A link's target
        // is opened by its canonical path below the boundary, so that no
        // link on the way is followed either.
        Pinned pinned;
        if (leadsTo.isEmpty()) {
            pinned.fd = openRegularFileNoLink(QFile::encodeName(source).constData());
        } else {
            const QString below = QDir(job.boundary).relativeFilePath(leadsTo);
            pinned.fd = openRegularFileBelow(job.boundary, below);
        }
        if (pinned.fd < 0) {
            const int why = errno;
            if (written != dest)
                changes.discard(dest);
            // Opened without waiting and only as a regular file: a pipe put
            // in the file's place after the listing holds nothing to copy.
            if (why == EINVAL || why == EISDIR)
                continue;
            // A link where the listing found a file, or on the way to what a
            // checked link led to, is not followed: the copy stops.
            if (!leadsTo.isEmpty() && why == ELOOP)
                return leadsOut();
            return fail(job, openRegularFileError(source, why));
        }
        bool copied = false;
        if (isTextFile(dest)) {
            // Text arrives in UTF-8.  One whose set cannot be made out is
            // copied as it is, unless the caller needs every text in UTF-8.
            const QString error = copyTextFileAsUtf8(pinned.fd, source, written);
            copied = error.isEmpty();
            if (!copied && job.needUtf8)
                return fail(job, error);
        } else if (job.linkBinaries) {
            copied = linkFile(pinned.fd, written);
        }
        if (!copied)
            copied = copyRegularFile(pinned.fd, written) == RegularCopy::Copied;
        if (!copied)
            return fail(job, QObject::tr("save file(") + dest + QObject::tr(") failed"));
        if (written != dest) {
            const bool placed = job.writes ? job.writes->install(written, dest) : changes.replace(written, dest);
            if (!placed)
                return fail(job, QObject::tr("save file(") + dest + QObject::tr(") failed"));
        }
    }
    return true;
}

bool copyChecked(const QString& fromDir, const QString& toDir, CopyJob& job)
{
    // Copying a folder into a folder below itself would never end.
    if (isPathInside(canonicalOrClean(toDir), canonicalOrClean(fromDir), true))
        return fail(job, QObject::tr("save file(") + toDir + QObject::tr(") failed"));
    if (job.boundary.isEmpty())
        job.boundary = canonicalOrClean(fromDir);
    return copyTree(fromDir, toDir, job);
}

} // namespace

QString importFile(const QString& source, const QString& target, const QString& projectFolder)
{
    const QString saveError = QObject::tr("save file(") + target + QObject::tr(") failed");
    FileTransaction writes;
    writes.setBoundary(projectFolder);
    const QString staged = writes.stagingPath(target);
    if (staged.isEmpty())
        return errno == EXDEV ? linkOutsideText(QFileInfo(target).absolutePath()) : saveError;
    int why = 0;
    switch (copyRegularFile(source, staged, &why)) {
    case RegularCopy::Copied:
        break;
    case RegularCopy::SourceRefused:
        return openRegularFileError(source, why);
    case RegularCopy::TargetFailed:
        return saveError;
    }
    if (!writes.install(staged, target))
        return errno == EXDEV ? linkOutsideText(QFileInfo(target).absolutePath()) : saveError;
    writes.commit();
    return QString();
}

QString linkOutsideText(const QString& link)
{
    return QObject::tr("the link (%1) leads out of the project folder, it is not followed").arg(link);
}

bool copyDirectoryFiles(const QString& fromDir, const QString& toDir, bool coverFileIfExist)
{
    CopyJob job;
    job.cover = coverFileIfExist;
    return copyChecked(fromDir, toDir, job);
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
    job.filters |= QDir::System;
    if (!copyChecked(fromDir, toDir, job) && error.isEmpty())
        error = QObject::tr("save file(") + toDir + QObject::tr(") failed");
    return error;
}

QString stageDirectoryFiles(const QString& fromDir, const QString& toDir, const QString& projectFolder)
{
    QString error;
    CopyJob job;
    job.boundary = canonicalOrClean(projectFolder);
    job.cover = true;
    job.linkBinaries = true;
    job.needUtf8 = true;
    job.error = &error;
    job.filters |= QDir::System;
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
    // Links that lead nowhere are listed too: they are named, not lost.
    job.filters |= QDir::System;
    if (!copyChecked(fromDir, toDir, job)) {
        // Only what this move made goes again, newest first; the origin was
        // not touched.
        writes.rollBack();
        if (error.isEmpty())
            error = QObject::tr("save file(") + toDir + QObject::tr(") failed");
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

bool DeleteDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).isSymLink())
        return QFile::remove(path);
    QDir dir(path);
    if (!dir.exists())
        return true;
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // A link is removed itself: what it points to lies outside this tree.
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath());
        else
            DeleteDirectory(entry.absoluteFilePath());
    }
    return QDir().rmdir(path);
}

bool DeleteToRecycle(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    if (info.isFile())
        return QFile::remove(path);
    return DeleteDirectory(path);
}

QStringList getSubDirs(const QString& path)
{
    QDir dir(path);
    if (!dir.exists())
        return QStringList();
    return dir.entryList(QDir::Dirs);
}

QStringList getFiles(const QString& path)
{
    QStringList result;
    QDir dir(path);
    if (!dir.exists())
        return result;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files);
    for (const QFileInfo& entry : entries)
        result.append(entry.absoluteFilePath());
    return result;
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
