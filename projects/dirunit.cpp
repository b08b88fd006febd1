/*
 * Keeps a project's folder tree as nested DirUnit values, each holding its own file paths, names
 * it cannot list, and child nodes. Lookups compare paths with samePath, so letter case is matched
 * as the file system matches it. getFiles and getUnlisted flatten the tree depth-first. push_back,
 * removeOne, rename and movePaths change paths in place, and removeOne and rename also act on
 * disk.
 */
#include "projects/dirunit.h"

#include <QFile>
#include <QFileInfo>

#include "base/shownnames.h"
#include "projects/dirfunctions.h"

namespace {

// Names are matched as the file system matches them: where it tells
// `Case.lua` from `case.lua`, they are two entries of the tree.
int indexOfPath(const QStringList& list, const QString& path)
{
    // Linear scan that returns the first matching index, or -1; callers use it to skip duplicates.
    for (int i = 0; i < list.size(); ++i) {
        if (samePath(list.at(i), path))
            return i;
    }
    return -1;
}

} // namespace

DirUnit::DirUnit() = default;

// The node's path is the absolute folder of filePath, while the file keeps the text it was given.
DirUnit::DirUnit(const QString& filePath)
    : path(QFileInfo(filePath).absolutePath())
    , files({filePath})
{
}

DirUnit::DirUnit(const QString& path, const QList<DirUnit>& children, const QStringList& files)
    : path(path)
    , children(children)
    , files(files)
{
}

QStringList DirUnit::getFiles() const
{
    QStringList all = files;
    for (const DirUnit& child : children)
        all += child.getFiles();
    return all;
}

QStringList DirUnit::getUnlisted() const
{
    QStringList all;
    // unlisted holds bare names, so each one is joined to this node's path here.
    for (const QString& name : unlisted)
        all.append(oneLineText(path) + QLatin1Char('/') + name);
    for (const DirUnit& child : children)
        all += child.getUnlisted();
    return all;
}

void DirUnit::push_back(const QString& filePath)
{
    const QString parent = QFileInfo(filePath).absolutePath();
    // A file directly in this folder is added once; a duplicate is ignored.
    if (samePath(parent, path)) {
        if (indexOfPath(files, filePath) < 0)
            files.append(filePath);
        return;
    }
    bool matched = false;
    // There is no break, so every child with that path gets the file.
    for (DirUnit& child : children) {
        if (samePath(child.path, parent)) {
            matched = true;
            if (indexOfPath(child.files, filePath) < 0)
                child.files.append(filePath);
        }
    }
    // E.g. path "/p" and file "/p/a/b/c.lua" with no child "/p/a/b": a node "/p/a/b" is appended
    // directly under "/p".
    if (!matched)
        children.append(DirUnit(filePath));
}

bool DirUnit::removeOne(const QString& target, bool isFile, bool deleteFromDisk, int* error)
{
    if (isFile) {
        const int at = indexOfPath(files, target);
        if (at >= 0) {
            files.removeAt(at);
            // The entry leaves the tree before the deletion, so a failed deletion still drops it
            // from the tree.
            return deleteFromDisk ? DeleteToRecycle(target, error) : true;
        }
        for (DirUnit& child : children) {
            if (child.removeOne(target, isFile, deleteFromDisk, error))
                return true;
        }
        return false;
    }

    // Folders are looked for among direct children first, then deeper, then this node itself,
    // which is deleted on disk but stays in the tree.
    for (int i = 0; i < children.size(); ++i) {
        if (samePath(children.at(i).path, target)) {
            children.removeAt(i);
            return DeleteToRecycle(target, error);
        }
    }
    for (DirUnit& child : children) {
        if (child.removeOne(target, isFile, deleteFromDisk, error))
            return true;
    }
    if (samePath(path, target))
        return DeleteToRecycle(target, error);
    return false;
}

bool DirUnit::rename(const QString& oldPath, const QString& newPath, bool isFile)
{
    if (!isFile)
        return false;
    const int at = indexOfPath(files, oldPath);
    if (at >= 0) {
        // The tree takes newPath before the disk rename, whether or not that rename succeeds.
        files[at] = newPath;
        return QFile::rename(oldPath, newPath);
    }
    for (DirUnit& child : children) {
        if (child.rename(oldPath, newPath, isFile))
            return true;
    }
    return false;
}

namespace {

// newPath + the rest of path after oldPath, when path is oldPath or lies
// below it (whole segments, letter case as the file system sees it); else
// path unchanged.
QString moved(const QString& path, const QString& oldPath, const QString& newPath)
{
    if (samePath(path, oldPath))
        return newPath;
    // E.g. oldPath "/a/b": "/a/b/x" becomes newPath + "/x", but "/a/bc" stays because the next
    // character is not '/'.
    if (path.size() > oldPath.size() && path.at(oldPath.size()) == QLatin1Char('/')
        && samePath(path.left(oldPath.size()), oldPath))
        return newPath + path.mid(oldPath.size());
    return path;
}

} // namespace

void DirUnit::movePaths(const QString& oldPath, const QString& newPath)
{
    path = moved(path, oldPath, newPath);
    for (QString& file : files)
        file = moved(file, oldPath, newPath);
    for (DirUnit& child : children)
        child.movePaths(oldPath, newPath);
}

void DirUnit::clear()
{
    path.clear();
    children.clear();
    files.clear();
    unlisted.clear();
}

bool DirUnit::isEmpty() const
{
    // Names in unlisted do not count.
    return children.isEmpty() && files.isEmpty();
}
