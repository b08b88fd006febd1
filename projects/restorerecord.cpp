#include "projects/restorerecord.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "base/regularfile.h"
#include "projects/backupmarks.h"
#include "projects/dirfunctions.h"
#include "projects/filetransaction.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QStringList kGroups = {QStringLiteral("src"), QStringLiteral("ui"), QStringLiteral("res"), QStringLiteral("lib")};

bool lowerLess(const QString& a, const QString& b)
{
    return a.toLower() < b.toLower();
}

void scanInto(const QString& root, const QString& folder, QList<RestoreRecord>& records)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            scanInto(root, entry.absoluteFilePath(), records);
            continue;
        }
        if (entry.size() == 0)
            continue;
        // <project>/qmr/<group>/<path below the group folder>
        const QStringList parts = QDir(root).relativeFilePath(entry.absoluteFilePath()).split(QLatin1Char('/'));
        if (parts.size() < 4 || parts.at(1) != QLatin1String("qmr") || !kGroups.contains(parts.at(2)))
            continue;
        RestoreRecord record(QLocale::system().toString(entry.lastModified(), QLocale::ShortFormat), parts.at(0),
                             parts.mid(3).join(QLatin1Char('/')), false);
        record.group = parts.at(2);
        records.append(record);
    }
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
    if (QFileInfo(backupFolder).isDir())
        scanInto(QFileInfo(backupFolder).absoluteFilePath(), backupFolder, records);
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
        return QObject::tr("save file(") + target + QObject::tr(") failed");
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
    const int in = openRegularFileBelow(backupPath, QDir(backupPath).relativeFilePath(source));
    if (in < 0)
        return openRegularFileError(source, errno);
    struct FdGuard {
        int fd;
        ~FdGuard() { ::close(fd); }
    } inGuard{in};

    // Every step of the write happens through a descriptor of the target's
    // folder whose real path lies inside the project: a link put in place
    // of the folder after the check above leads nowhere.
    const QString saveError = QObject::tr("save file(") + target + QObject::tr(") failed");
    FileTransaction writes;
    writes.setBoundary(project);
    const QString staged = writes.stagingPath(written);
    if (staged.isEmpty())
        return errno == EXDEV ? linkOutsideText(QFileInfo(target).absolutePath()) : saveError;
    const int out = ::open(QFile::encodeName(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666);
    if (out < 0)
        return saveError;
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(out, buffer, size_t(got));
        if (!ok)
            break;
    }
    // The work file is replaced only once the whole copy is on disk.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        qWarning().noquote() << "not restored:" << target << "the copy could not be written";
        return saveError;
    }
    if (!writes.install(staged, written))
        return errno == EXDEV ? linkOutsideText(QFileInfo(target).absolutePath()) : saveError;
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

void removeBackupCopies(const QString& copy, const QStringList& kept)
{
    const QFileInfo info(copy);
    if (info.isDir() && !info.isSymLink()) {
        const QFileInfoList entries =
            QDir(copy).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries)
            removeBackupCopies(entry.absoluteFilePath(), kept);
        QDir().rmdir(copy);
    } else if (!kept.contains(QDir::cleanPath(info.absoluteFilePath()))) {
        // The marks of a kept copy stay with it; those of a removed one go,
        // also when the copy is gone already: the backup worker writes a
        // copy's record after the copy, and the copy may be removed between
        // the two.
        const QString owner = backupCopyOfMarks(info.absoluteFilePath());
        if (!owner.isEmpty() && kept.contains(QDir::cleanPath(owner)))
            return;
        if (info.exists() || info.isSymLink())
            QFile::remove(copy);
        const QFileInfo marks(backupMarksPath(info.absoluteFilePath()));
        if (owner.isEmpty() && (marks.exists() || marks.isSymLink()))
            QFile::remove(marks.absoluteFilePath());
    }
}

namespace {

// Beside the projects' folders: the scan offers nothing outside them.
QString orderlyEndMark(const QString& backupFolder)
{
    return backupFolder + QStringLiteral("/orderly-end");
}

} // namespace

void markOrderlyEnd(const QString& backupFolder)
{
    // Made only where nothing is, never through a link.
    QFile mark(orderlyEndMark(backupFolder));
    if (mark.open(QIODevice::NewOnly))
        mark.close();
}

bool leftByOrderlyEnd(const QString& backupFolder)
{
    const QFileInfo mark(orderlyEndMark(backupFolder));
    return mark.isFile() && !mark.isSymLink();
}

bool moveBackupCopyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    QFile::remove(backupMarksPath(to));
    if (!QFile::rename(from, to))
        return false;
    // Without its own marks record the copy restores with the marks the
    // store has; a record left under the old name would be nobody's.
    if (!QFile::rename(backupMarksPath(from), backupMarksPath(to)))
        QFile::remove(backupMarksPath(from));
    return true;
}

bool prepareBackupCopy(const QString& backupFolder, const QString& copy)
{
    if (!QDir().mkpath(backupFolder))
        return false;
    const QString root = QFileInfo(backupFolder).canonicalFilePath();
    if (root.isEmpty() || !isPathInside(copy, backupFolder))
        return false;
    // The deepest folder on the way that is there already must lie inside
    // before anything is made below it, and the copy's folder afterwards.
    const QString folder = QFileInfo(copy).absolutePath();
    QString existing = folder;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink() && isPathInside(existing, backupFolder))
        existing = QFileInfo(existing).absolutePath();
    const QString before = QFileInfo(existing).canonicalFilePath();
    if (before.isEmpty() || !isPathInside(before, root, true) || !QDir().mkpath(folder))
        return false;
    const QString after = QFileInfo(folder).canonicalFilePath();
    if (after.isEmpty() || !isPathInside(after, root, true))
        return false;
    // A link at the copy's place is replaced, never written through.
    return !QFileInfo(copy).isSymLink() || QFile::remove(copy);
}
