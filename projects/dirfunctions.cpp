#include "projects/dirfunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include "editor/textfile.h"

namespace {

QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// A hard link is a copy for every reader as long as nobody writes into it;
// the package builder only ever replaces staged files, so linking saves
// copying large resources.
bool linkFile(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    return ::linkat(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool copyTree(const QString& fromDir, const QString& toDir, bool cover, bool linkBinaries,
              QSet<QString>& active)
{
    // A link back to a folder being copied would recurse without end.
    const QString self = canonicalOrClean(fromDir);
    if (active.contains(self))
        return true;
    active.insert(self);

    QDir target(toDir);
    if (!target.exists() && !QDir().mkdir(toDir)) {
        active.remove(self);
        return false;
    }
    const QFileInfoList entries = QDir(fromDir).entryInfoList();
    bool ok = true;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString dest = toDir + QLatin1Char('/') + name;
        if (entry.isDir()) {
            if (!copyTree(entry.absoluteFilePath(), dest, cover, linkBinaries, active)) {
                ok = false;
                break;
            }
            continue;
        }
        if (cover) {
            const QFileInfo existing(dest);
            if (existing.isFile() || existing.isSymLink())
                QFile::remove(dest);
        }
        const bool text = isTextFile(dest);
        bool copied = false;
        if (linkBinaries && !text)
            copied = linkFile(entry.absoluteFilePath(), dest);
        if (!copied)
            copied = QFile::copy(entry.absoluteFilePath(), dest);
        if (!copied) {
            ok = false;
            break;
        }
        if (text)
            convertUtf8(dest);
    }
    active.remove(self);
    return ok;
}

bool copyChecked(const QString& fromDir, const QString& toDir, bool cover, bool linkBinaries)
{
    // Copying a folder into a folder below itself would never end.
    if (isPathInside(canonicalOrClean(toDir), canonicalOrClean(fromDir), true))
        return false;
    QSet<QString> active;
    return copyTree(fromDir, toDir, cover, linkBinaries, active);
}

} // namespace

bool copyDirectoryFiles(const QString& fromDir, const QString& toDir, bool coverFileIfExist)
{
    return copyChecked(fromDir, toDir, coverFileIfExist, false);
}

bool stageDirectoryFiles(const QString& fromDir, const QString& toDir)
{
    return copyChecked(fromDir, toDir, true, true);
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
