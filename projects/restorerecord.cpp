#include "projects/restorerecord.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "projects/backupmarks.h"
#include "projects/dirfunctions.h"
#include "projects/filetransaction.h"
#include "common/seams.h"
#include "common/storefiles.h"
#include "editor/savefile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kGroups = {QStringLiteral("src"), QStringLiteral("ui"), QStringLiteral("res"), QStringLiteral("lib")};

bool lowerLess(const QString& a, const QString& b)
{
    return a.toLower() < b.toLower();
}

// Every non-empty regular file below the folder open at root that lies at
// <project>/qmr/<group>/<path>, depth first, names in order with letter case
// ignored; links and hidden entries are not followed.
void scanInto(int root, QList<RestoreRecord>& records)
{
    FolderWalk walk;
    walk.visit = [&records](const FolderWalk::Entry& entry) {
        const FolderEntry& found = entry.entry;
        if (found.isHidden())
            return FolderWalk::Next;
        if (found.isFolder())
            return FolderWalk::Enter;
        if (!found.isFile() || found.info.st_size == 0)
            return FolderWalk::Next;
        // <project>/qmr/<group>/<path below the group folder>
        const QStringList parts = entry.path.split(QLatin1Char('/'));
        if (parts.size() < 4 || parts.at(1) != QLatin1String("qmr") || !kGroups.contains(parts.at(2)))
            return FolderWalk::Next;
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(found.info.st_mtim.tv_sec);
        RestoreRecord record(QLocale::system().toString(modified, QLocale::ShortFormat), parts.at(0),
                             parts.mid(3).join(QLatin1Char('/')), false);
        record.group = parts.at(2);
        records.append(record);
        return FolderWalk::Next;
    };
    // A folder that went or became a link meanwhile offers nothing.
    walk.refused = [](const FolderWalk::Entry&, int) { return true; };
    walk.walk(root);
}

// A relative "/" path without empty, "." or ".." parts.
bool isPlainRelative(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

RestoreRecord::RestoreRecord()
    : isChecked(false)
{
}

RestoreRecord::RestoreRecord(const QString& backupTime, const QString& projectName, const QString& filePath,
                             bool isChecked)
    : backupTime(backupTime)
    , projectName(projectName)
    , filePath(filePath)
    , isChecked(isChecked)
{
}

QString RestoreRecord::groupFolder() const
{
    if (!group.isEmpty())
        return group;
    return filePath.endsWith(QLatin1String(".json")) ? QStringLiteral("ui") : QStringLiteral("src");
}

QString RestoreRecord::backupFile(const QString& backupPath) const
{
    return backupPath + QLatin1Char('/') + projectName + QStringLiteral("/qmr/") + groupFolder() + QLatin1Char('/')
           + filePath;
}

QString RestoreRecord::workFile(const QString& workPath) const
{
    return workPath + QLatin1Char('/') + projectName + QStringLiteral("/qmr/") + groupFolder() + QLatin1Char('/')
           + filePath;
}

void registerRestoreRecord()
{
    qRegisterMetaType<RestoreRecord>("RestoreRecord");
    qRegisterMetaType<QList<RestoreRecord>>("QList<RestoreRecord>");
}

bool SortByTimeAscendingOrder(const RestoreRecord& a, const RestoreRecord& b)
{
    return lowerLess(a.backupTime, b.backupTime);
}

bool SortByTimeDescendingOrder(const RestoreRecord& a, const RestoreRecord& b)
{
    return lowerLess(b.backupTime, a.backupTime);
}

bool SortByProjectNameAscendingOrder(const RestoreRecord& a, const RestoreRecord& b)
{
    return lowerLess(a.projectName, b.projectName);
}

bool SortByProjectNameDescendingOrder(const RestoreRecord& a, const RestoreRecord& b)
{
    return lowerLess(b.projectName, a.projectName);
}

bool SortByFilePathAscendingOrder(const RestoreRecord& a, const RestoreRecord& b)
{
    return lowerLess(a.filePath, b.filePath);
}

bool SortByFilePathDescendingOrder(const RestoreRecord& a, const RestoreRecord& b)
{
    return lowerLess(b.filePath, a.filePath);
}

void scanBackupFolder(const QString& backupFolder, QList<RestoreRecord>& records)
{
    const Descriptor root(openFolder(backupFolder));
    if (root.isOpen())
        scanInto(root.get(), records);
}

QList<RestoreRecord> copiesOfWorkFiles(const QString& workPath, const QList<RestoreRecord>& records)
{
    QList<RestoreRecord> copies;
    for (const RestoreRecord& record : records) {
        QString at = workPath + QLatin1Char('/') + record.projectName + QStringLiteral("/qmr/") + record.groupFolder();
        const QStringList folders = record.filePath.split(QLatin1Char('/')).mid(0, record.filePath.count(QLatin1Char('/')));
        bool belowAFile = false;
        for (const QString& folder : folders) {
            at += QLatin1Char('/') + folder;
            // As the restore reaches it: a link counts as what it leads to.
            // (Looked at, never opened.)
            struct stat info;
            if (::stat(QFile::encodeName(at).constData(), &info) == 0 && !S_ISDIR(info.st_mode)) {
                belowAFile = true;
                break;
            }
        }
        if (!belowAFile)
            copies.append(record);
    }
    return copies;
}

QString restoreBackupCopy(const QString& workPath, const QString& backupPath, const RestoreRecord& record)
{
    const QString source = record.backupFile(backupPath);
    const QString target = record.workFile(workPath);
    // Names from the backup folder must not lead anywhere else.
    if (!isPlainRelative(record.projectName) || record.projectName.contains(QLatin1Char('/'))
        || !kGroups.contains(record.groupFolder()) || !isPlainRelative(record.filePath)
        || !isPathInside(source, backupPath) || !isPathInside(target, workPath))
        return QObject::tr("the backup (%1) does not belong to the work folder").arg(source);

    // The file is written only where its real path lies inside the real
    // path of its project: a folder on the way or the file itself may be a
    // link to another place of the same project, never out of it.  The
    // project folder itself may be a link the user made; its real path is
    // the boundary then.
    const QString project = QFileInfo(workPath + QLatin1Char('/') + record.projectName).canonicalFilePath();
    const QString folder = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
    if (project.isEmpty() || folder.isEmpty() || !QFileInfo(folder).isDir())
        return saveFailedText(target, ENOENT);
    if (!isPathInside(folder, project))
        return linkOutsideText(QFileInfo(target).absolutePath());
    QString written = folder + QLatin1Char('/') + QFileInfo(target).fileName();
    if (QFileInfo(written).isSymLink()) {
        // Written through, the link would carry the text wherever it points;
        // a link that leads nowhere has no place inside the project either.
        written = QFileInfo(written).canonicalFilePath();
        if (written.isEmpty() || !isPathInside(written, project))
            return linkOutsideText(target);
    }

    // The copy is read through no link: a backup that a link took the place
    // of (after the scan, while the dialog was open) could carry any file
    // into the project.
    const Descriptor backups(openFolder(backupPath));
    const Descriptor in(backups.isOpen() ? openBelow(backups.get(), QDir(backupPath).relativeFilePath(source)) : -1);
    if (!in.isOpen())
        return openRegularFileError(source, errno);

    // Every step of the write happens through a descriptor of the target's
    // folder whose real path lies inside the project, and the copy is staged
    // below it: a link put in place of the folder or of its staging folder
    // after the check above leads nowhere.
    const auto saveError = [&](int error) { return saveFailedText(target, error); };
    FileTransaction writes;
    writes.setBoundary(project);
    Descriptor out(writes.stageFile(written));
    if (!out.isOpen())
        return errno == EXDEV ? linkOutsideText(QFileInfo(target).absolutePath()) : saveError(errno);
    int why = 0;
    const RegularCopy copied = copyRegularFileInto(in.get(), out.get(), &why);
    bool ok = copied == RegularCopy::Copied;
    // The work file is replaced only once the whole copy is on disk.
    if (ok && ::fsync(out.get()) != 0) {
        why = errno;
        ok = false;
    }
    if (!out.close() && ok) {
        why = errno;
        ok = false;
    }
    if (!ok) {
        writes.discard(written);
        // A backup that cannot be read is the backup's fault, not the work
        // file's.
        if (copied == RegularCopy::SourceRefused || copied == RegularCopy::SourceFailed) {
            qCritical().noquote() << "not restored:" << target << "its backup could not be read";
            return openRegularFileError(source, why);
        }
        qCritical().noquote() << "not restored:" << target << "the copy could not be written";
        return saveError(why);
    }
    // What the file holds now (saved since the copy was made, or written by
    // another program) is kept before the copy takes its place.
    QString kept;
    const QString notKept = SaveFile::keepBeforeWritingOver(written, kept);
    if (!notKept.isEmpty()) {
        writes.discard(written);
        return notKept;
    }
    const bool installed = writes.install(written);
    const int notInstalled = errno;
    SaveFile::writtenOver(kept, target, installed);
    if (!installed)
        return notInstalled == EXDEV ? linkOutsideText(QFileInfo(target).absolutePath()) : saveError(notInstalled);
    writes.commit();
    return QString();
}

QString backupCopyPath(const QString& backupFolder, const QString& workPath, const QString& path)
{
    if (backupFolder.isEmpty() || workPath.isEmpty())
        return QString();
    const QString work = QDir::cleanPath(workPath);
    const QString file = QDir::cleanPath(path);
    if (!isPathInside(file, work)) {
        // Only where both spellings lead to the same folder on disk.
        const QString spelled = file.left(work.size());
        if (file.size() <= work.size() || (file.at(work.size()) != QLatin1Char('/') && !work.endsWith(QLatin1Char('/')))
            || spelled.compare(work, Qt::CaseInsensitive) != 0)
            return QString();
        const QString canonical = QFileInfo(work).canonicalFilePath();
        if (canonical.isEmpty() || QFileInfo(spelled).canonicalFilePath() != canonical)
            return QString();
    }
    QString rest = file.mid(work.size());
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return QDir::cleanPath(backupFolder) + rest;
}

int openBackupCopyFolder(const QString& backupFolder, const QString& copy, bool make)
{
    const QString root = QDir::cleanPath(QFileInfo(backupFolder).absoluteFilePath());
    const QString file = QDir::cleanPath(QFileInfo(copy).absoluteFilePath());
    if (!isPathInside(file, root)) {
        errno = EXDEV;
        return -1;
    }
    if (make && !QDir().mkpath(root))
        return -1;
    Descriptor folder(openFolder(root));
    if (!folder.isOpen())
        return -1;
    const QString relative = QFileInfo(file.mid(root.size() + (root.endsWith(QLatin1Char('/')) ? 0 : 1))).path();
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        const QByteArray name = QFile::encodeName(part);
        int next = openFolderAt(folder.get(), name);
        if (next < 0 && errno == ENOENT && make) {
            if (::mkdirat(folder.get(), name.constData(), 0777) != 0 && errno != EEXIST)
                return -1;
            next = openFolderAt(folder.get(), name);
        }
        if (next < 0)
            return -1;
        folder.reset(next);
    }
    return folder.release();
}

namespace {

// Beside the projects' folders: the scan offers nothing outside them.
QString orderlyEndMark(const QString& backupFolder)
{
    return backupFolder + QStringLiteral("/orderly-end");
}

// Removes the copy name in the folder open at folder (full: its path) unless
// it is kept; its marks record goes or stays with it.
void removeBackupCopy(int folder, const QByteArray& name, const QString& full, const QStringList& kept)
{
    if (kept.contains(QDir::cleanPath(full)))
        return;
    // The marks of a kept copy stay with it; those of a removed one go.
    const bool record = isBackupMarksName(name);
    if (record && std::any_of(kept.cbegin(), kept.cend(), [&](const QString& copy) {
            return QDir::cleanPath(backupMarksPath(copy)) == QDir::cleanPath(full);
        }))
        return;
    ::unlinkat(folder, name.constData(), 0);
    if (!record)
        ::unlinkat(folder, QFile::encodeName(QFileInfo(backupMarksPath(full)).fileName()).constData(), 0);
}

// Removes the copies below the folder open at folder (full: its path) and
// the folders left empty.  Each folder below is opened below the one that
// listed it: a folder swapped for a link meanwhile is removed as a link,
// never followed.
void removeCopiesBelow(int folder, const QString& full, const QStringList& kept)
{
    FolderWalk walk;
    walk.visit = [&](const FolderWalk::Entry& entry) {
        if (entry.entry.isFolder())
            return FolderWalk::Enter;
        removeBackupCopy(entry.folder, entry.entry.name, full + QLatin1Char('/') + entry.path, kept);
        return FolderWalk::Next;
    };
    walk.left = [](const FolderWalk::Entry& entry, int) {
        ::unlinkat(entry.folder, entry.entry.name.constData(), AT_REMOVEDIR);  // only when left empty
        return true;
    };
    walk.refused = [&](const FolderWalk::Entry& entry, int) {
        removeBackupCopy(entry.folder, entry.entry.name, full + QLatin1Char('/') + entry.path, kept);
        return true;
    };
    walk.walk(folder);
}

} // namespace

void removeBackupCopies(const QString& backupFolder, const QString& copy, const QStringList& kept)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(copy).absoluteFilePath()));
    const QByteArray name = QFile::encodeName(info.fileName());
    if (info.filePath() == QDir::cleanPath(QFileInfo(backupFolder).absoluteFilePath())) {
        // The backup folder itself, as its path leads; it goes when it is
        // left empty.  The mark of the copy that runs stays with it.
        const Descriptor folder(openFolder(info.filePath()));
        if (folder.isOpen())
            removeCopiesBelow(folder.get(), info.filePath(),
                              kept + QStringList{info.filePath() + QLatin1Char('/') + QFile::decodeName(runningMarkName())});
        const Descriptor parent(openFolder(info.absolutePath()));
        if (parent.isOpen())
            ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR);
        return;
    }
    const Descriptor parent(openBackupCopyFolder(backupFolder, info.filePath(), false));
    if (!parent.isOpen())
        return;
    struct stat there;
    if (::fstatat(parent.get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        // The copy may be gone before its marks record came: the worker
        // writes a large copy's record a while after the copy.
        if (errno == ENOENT)
            removeBackupCopy(parent.get(), name, info.filePath(), kept);
        return;
    }
    if (!S_ISDIR(there.st_mode)) {
        removeBackupCopy(parent.get(), name, info.filePath(), kept);
        return;
    }
    const Descriptor folder(openFolderAt(parent.get(), name));
    if (!folder.isOpen())
        return;
    removeCopiesBelow(folder.get(), info.filePath(), kept);
    ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR);
}

bool moveBackupCopyFile(const QString& backupFolder, const QString& from, const QString& to)
{
    const QString source = QDir::cleanPath(QFileInfo(from).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(to).absoluteFilePath());
    if (source == target)
        return true;
    const Descriptor fromFolder(openBackupCopyFolder(backupFolder, source, false));
    if (!fromFolder.isOpen())
        return false;
    const QByteArray fromName = QFile::encodeName(QFileInfo(source).fileName());
    struct stat info;
    // Only a copy moves: a link or a folder under a copy's name is nobody's.
    if (::fstatat(fromFolder.get(), fromName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    const Descriptor toFolder(openBackupCopyFolder(backupFolder, target, true));
    if (!toFolder.isOpen())
        return false;
    if (Seams::afterFolderChecked)
        Seams::afterFolderChecked(QFileInfo(target).absolutePath());
    const QByteArray toName = QFile::encodeName(QFileInfo(target).fileName());
    const QByteArray fromMarks = QFile::encodeName(QFileInfo(backupMarksPath(source)).fileName());
    const QByteArray toMarks = QFile::encodeName(QFileInfo(backupMarksPath(target)).fileName());
    // The rename replaces what stands at the new name, a link as the link it
    // is; the old name's record must not stay with the new copy.
    ::unlinkat(toFolder.get(), toMarks.constData(), 0);
    if (::renameat(fromFolder.get(), fromName.constData(), toFolder.get(), toName.constData()) != 0)
        return false;
    // Without its own marks record the copy restores with the marks the
    // store has; a record left under the old name would be nobody's.
    if (::renameat(fromFolder.get(), fromMarks.constData(), toFolder.get(), toMarks.constData()) != 0)
        ::unlinkat(fromFolder.get(), fromMarks.constData(), 0);
    return true;
}

void markOrderlyEnd(const QString& backupFolder)
{
    // Made only where nothing is, below the folder as its path leads, never
    // through a link.
    const Descriptor folder(openFolder(QDir::cleanPath(backupFolder)));
    if (!folder.isOpen())
        return;
    const QByteArray name = QFile::encodeName(QFileInfo(orderlyEndMark(backupFolder)).fileName());
    FolderMark().make(folder.get(), name, QByteArray(), 0666);
}

bool leftByOrderlyEnd(const QString& backupFolder)
{
    const Descriptor folder(openFolder(QDir::cleanPath(backupFolder)));
    if (!folder.isOpen())
        return false;
    const QByteArray name = QFile::encodeName(QFileInfo(orderlyEndMark(backupFolder)).fileName());
    FolderMark mark;
    const FolderMark::Found found = mark.find(folder.get(), name);
    return found == FolderMark::Found::Free || found == FolderMark::Found::Held;
}
