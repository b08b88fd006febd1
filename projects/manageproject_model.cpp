// The project list and project tree items of a project, and the operations
// that keep its folder trees, its project file, the disk and the items in
// step when files and folders are added, removed or given new names.
#include "projects/manageproject.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/regularfile.h"
#include "base/shownnames.h"
#include "editor/textfile.h"
#include "projects/dirfunctions.h"
#include "projects/projecttree.h"

namespace {

using namespace ProjectTree;

// The look every item of both models shares.
void applyItemLook(QStandardItem* item)
{
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    QFont font = item->font();
    font.setPointSizeF(11.0);
    item->setFont(font);
    item->setSizeHint(QSize(205, 28));
}

// Renames a file or folder without replacing what may have come at the new
// name since it was looked at; a failure's reason, as the system gives it
// (a name too long for the file system, ...), goes to why.
bool renameEntry(const QString& from, const QString& to, QString* why)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS) && !QFileInfo::exists(to) && !QFileInfo(to).isSymLink()) {
        // A file system that cannot rename without replacing.
        result = ::rename(source.constData(), target.constData());
    }
    if (result != 0 && why)
        *why = systemErrorText(errno);
    return result == 0;
}

QString groupFolder(const QString& projectPath, const QString& group)
{
    return QStringLiteral("%1/%2/%3").arg(projectPath, ManageProject::sQmrDir, group);
}

// Whether the folder that holds path lies inside the project folder once
// links are resolved: an item made before a folder on its way was replaced
// by a link out of the project must not reach what the link leads to.
bool heldInside(const QString& path, const QString& projectPath)
{
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString project = QFileInfo(projectPath).canonicalFilePath();
    return !folder.isEmpty() && !project.isEmpty() && isPathInside(folder, project, true);
}

// The node of the folder at path in tree, or null.
const DirUnit* findNode(const DirUnit& tree, const QString& path)
{
    if (samePath(tree.path, path))
        return &tree;
    for (const DirUnit& child : tree.children) {
        if (const DirUnit* found = findNode(child, path))
            return found;
    }
    return nullptr;
}

} // namespace

QStandardItem* ManageProject::createProjectItem(const QString& projectFile)
{
    if (projectFile.isEmpty())
        return nullptr;
    const QFileInfo info(projectFile);
    auto* item = new QStandardItem(QIcon(QStringLiteral(":/images/images/project_icon.png")),
                                   oneLineText(info.completeBaseName()));
    const QString manifest = QStringLiteral("%1/%2/manifest.json").arg(info.absolutePath(), sQmrDir);
    item->setData(manifest, PathRole);
    item->setData(int(ProjectItem), KindRole);
    item->setData(projectFile, OwnerRole);
    item->setToolTip(manifest);
    applyItemLook(item);
    return item;
}

QStandardItem* ManageProject::createDirItem(const DirUnit& node, int type, const QString& text)
{
    auto* item = new QStandardItem(QIcon(QStringLiteral(":/images/images/project_dir_item.png")), oneLineText(text));
    item->setData(node.path, PathRole);
    item->setData(int(FolderItem), KindRole);
    item->setData(type, OwnerRole);
    applyItemLook(item);
    for (const DirUnit& child : node.children)
        item->appendRow(createDirItem(child, type, QDir(child.path).dirName()));
    for (const QString& file : node.files)
        item->appendRow(createFileItem(file));
    // Entries whose names the program cannot name to the system: shown, so
    // that the user sees why find and the package pass them over, and can
    // give them a name; a row without a kind no command acts on.
    for (const QString& name : node.unlisted) {
        QPixmap missing(50, 50);
        missing.fill(Qt::red);
        auto* unlisted = new QStandardItem(QIcon(missing), name);
        unlisted->setToolTip(unlistedNameText(node.path + QLatin1Char('/') + name));
        applyItemLook(unlisted);
        unlisted->setFlags(Qt::ItemIsEnabled);
        item->appendRow(unlisted);
    }
    return item;
}

QStandardItem* ManageProject::createFileItem(const QString& path)
{
    auto* item = new QStandardItem(QIcon(QStringLiteral(":/images/images/project_item_icon.png")),
                                   oneLineText(QFileInfo(path).fileName()));
    item->setData(path, PathRole);
    item->setData(int(FileItem), KindRole);
    item->setData(projectPath, OwnerRole);
    item->setToolTip(path);
    applyItemLook(item);
    if (!QFileInfo::exists(path)) {
        QPixmap missing(50, 50);
        missing.fill(Qt::red);
        item->setIcon(QIcon(missing));
    }
    return item;
}

void ManageProject::updateProjectItem(QStandardItem*& item)
{
    item = createProjectItem(projectFileName);
    if (!item)
        return;
    item->appendRow(createDirItem(srcDir, SrcType, QObject::tr("source files")));
    item->appendRow(createDirItem(uiDir, UiType, QObject::tr("ui files")));
    item->appendRow(createDirItem(resDir, ResType, QObject::tr("res files")));
    item->appendRow(createDirItem(libDir, LibType, QObject::tr("lib files")));
}

void ManageProject::rescanTrees()
{
    srcDir.clear();
    uiDir.clear();
    resDir.clear();
    libDir.clear();
    srcDir = searchDir(groupFolder(projectPath, sSrcDir), true, projectPath);
    uiDir = searchDir(groupFolder(projectPath, sUiDir), true, projectPath);
    resDir = searchDir(groupFolder(projectPath, sResDir), true, projectPath);
    libDir = searchDir(groupFolder(projectPath, sLibDir), false, projectPath);
}

QStandardItem* ManageProject::openMyProjectModel(QStandardItemModel*& tree)
{
    if (!tree)
        return nullptr;
    QDir().mkpath(groupFolder(projectPath, sLibDir));
    rescanTrees();
    tree->clear();
    QStandardItem* item = nullptr;
    updateProjectItem(item);
    if (item)
        tree->appendRow(item);
    return item;
}

QStandardItem* ManageProject::openMyProjectListModel(QStandardItemModel*& list)
{
    if (!list)
        return nullptr;
    QStandardItem* item = createProjectItem(projectFileName);
    if (item)
        list->appendRow(item);
    return item;
}

void ManageProject::refreshProject(QStandardItemModel*& tree)
{
    rescanTrees();
    if (tree) {
        tree->clear();
        QStandardItem* item = nullptr;
        updateProjectItem(item);
        if (item)
            tree->appendRow(item);
    }
    saveMyProject(projectFileName);
}

QString ManageProject::groupPath(int type) const
{
    switch (type) {
    case SrcType:
        return groupFolder(projectPath, sSrcDir);
    case UiType:
        return groupFolder(projectPath, sUiDir);
    case ResType:
        return groupFolder(projectPath, sResDir);
    case LibType:
        return groupFolder(projectPath, sLibDir);
    default:
        return QString();
    }
}

DirUnit* ManageProject::groupTree(int type)
{
    switch (type) {
    case SrcType:
        return &srcDir;
    case UiType:
        return &uiDir;
    case ResType:
        return &resDir;
    case LibType:
        return &libDir;
    default:
        return nullptr;
    }
}

QString ManageProject::addGroupFile(DirUnit& tree, bool layout, const QString& path, QStandardItem* folderItem,
                                    QStandardItem*& newItem, bool alreadyOnDisk)
{
    if (!alreadyOnDisk) {
        // A link at the new file's place, also one that leads nowhere, would
        // have the new file written wherever it points.
        if (tree.getFiles().contains(path))
            return QStringLiteral("[%1]").arg(path) + QObject::tr("is exist");
        // Nor is anything else at that name (a folder would be listed as
        // the file, which it is not).
        struct stat there;
        if (::lstat(QFile::encodeName(path).constData(), &there) == 0 && !S_ISREG(there.st_mode))
            return withReason(QStringLiteral("[%1]").arg(path) + QObject::tr("is exist"),
                              QObject::tr("a folder or something else that is no file has that name"));
        // A file that could not be made is not listed.
        if (layout) {
            QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
            QString text;
            readFile(QStringLiteral(":/layout.json"), text, utf8);
            text.replace(QStringLiteral("%s"), QFileInfo(projectFileName).completeBaseName());
            const QString error = writeFile(path, text, utf8);
            if (!error.isEmpty())
                return error;
        } else if (!QFileInfo::exists(path)) {
            // Made only where nothing is, not even a link.
            const QString error = createEmptyFile(path, O_EXCL | O_NOFOLLOW);
            if (!error.isEmpty())
                return error;
        }
    }
    tree.push_back(path);
    saveProjectFiles();
    if (folderItem) {
        newItem = createFileItem(path);
        folderItem->appendRow(newItem);
    }
    return QString();
}

QString ManageProject::addSourceFiles(const QString& path, QStandardItem* folderItem, QStandardItem*& newItem,
                                      bool alreadyOnDisk)
{
    return addGroupFile(srcDir, false, path, folderItem, newItem, alreadyOnDisk);
}

QString ManageProject::addResouceFiles(const QString& path, QStandardItem* folderItem, QStandardItem*& newItem,
                                       bool alreadyOnDisk)
{
    return addGroupFile(resDir, false, path, folderItem, newItem, alreadyOnDisk);
}

QString ManageProject::addLibFiles(const QString& path, QStandardItem* folderItem, QStandardItem*& newItem,
                                   bool alreadyOnDisk)
{
    return addGroupFile(libDir, false, path, folderItem, newItem, alreadyOnDisk);
}

QString ManageProject::addUiFiles(const QString& path, QStandardItem* folderItem, QStandardItem*& newItem,
                                  bool alreadyOnDisk)
{
    return addGroupFile(uiDir, true, path, folderItem, newItem, alreadyOnDisk);
}

QString ManageProject::addNewFile(const QString& path, int type, QStandardItem* folderItem, QStandardItem*& newItem)
{
    DirUnit* tree = groupTree(type);
    if (!tree)
        return QObject::tr("save file(") + path + QObject::tr(") failed");
    const bool layout = !path.endsWith(QLatin1String(".lua"), Qt::CaseInsensitive);
    return addGroupFile(*tree, layout, path, folderItem, newItem, false);
}

void ManageProject::removeFileModel(const QString& path, QStandardItem* folderItem)
{
    if (!folderItem)
        return;
    for (int row = 0; row < folderItem->rowCount(); ++row) {
        const QStandardItem* child = folderItem->child(row);
        if (child && samePath(child->data(PathRole).toString(), path)) {
            folderItem->removeRow(row);
            return;
        }
    }
}

QString ManageProject::removeItem(const QString& path, bool deleteOnDisk, QStandardItem* folderItem)
{
    int type = folderItem ? folderItem->data(OwnerRole).toInt() : 0;
    if (type != SrcType && type != UiType && type != LibType)
        type = ResType;
    DirUnit* tree = groupTree(type);
    const QFileInfo info(path);
    const bool isFile = info.isFile() || (info.isSymLink() && !info.isDir());
    bool ok = false;
    int why = 0;
    // Only what lies below the group folder goes; the group folder itself,
    // or a path outside it, is refused.
    if (isPathInside(path, groupPath(type)) && heldInside(path, projectPath)) {
        ok = tree->removeOne(path, isFile, deleteOnDisk, &why);
        // A folder made after the last scan is not in the tree yet: it still
        // goes from the disk when asked.
        if (!ok && !isFile && deleteOnDisk && info.isDir())
            ok = DeleteToRecycle(path, &why);
    }
    QString error;
    if (!ok) {
        // The closing part is translated too, so no English word is left in
        // a translated message.
        const QString lead = QFileInfo::exists(path) && isFile ? QObject::tr("delete file[") : QObject::tr("delete dir[");
        error = withReason(lead + path + QObject::tr("] failed"), why != 0 ? systemErrorText(why) : QString());
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        keepItem(path, type, folderItem);
    else
        removeFileModel(path, folderItem);
    saveProjectFiles();
    return error;
}

void ManageProject::keepItem(const QString& path, int type, QStandardItem* folderItem)
{
    // A deletion that failed midway took part of a folder (hidden entries
    // and what the user may not delete stay): the group is read again, so
    // that the tree holds what is there and no more.
    DirUnit* tree = groupTree(type);
    if (!tree)
        return;
    *tree = searchDir(groupPath(type), type != LibType, projectPath);
    if (!folderItem)
        return;
    for (int row = 0; row < folderItem->rowCount(); ++row) {
        QStandardItem* child = folderItem->child(row);
        if (!child || !samePath(child->data(PathRole).toString(), path))
            continue;
        if (child->data(KindRole).toInt() != FolderItem)
            return;
        const DirUnit* node = findNode(*tree, path);
        // The row is kept (the view keeps its place and what is open):
        // only what lies below it is made again.
        child->removeRows(0, child->rowCount());
        if (!node)
            return;
        QStandardItem* fresh = createDirItem(*node, type, child->text());
        while (fresh->rowCount() > 0)
            child->appendRow(fresh->takeRow(0));
        delete fresh;
        return;
    }
}

bool ManageProject::renameItem(const QString& oldPath, const QString& newPath, int type, bool isFile, QString* why)
{
    Q_UNUSED(isFile);
    DirUnit* tree = groupTree(type);
    bool ok = false;
    // Inside its own group only: the group folder itself keeps its name.
    const QString group = groupPath(type);
    if (tree && isPathInside(oldPath, group) && isPathInside(newPath, group) && heldInside(oldPath, projectPath)
        && heldInside(newPath, projectPath)) {
        // Nothing is renamed onto what is there already, and the user is
        // told that it is.
        if (QFileInfo::exists(newPath)) {
            if (why)
                *why = systemErrorText(EEXIST);
        } else {
            ok = renameEntry(oldPath, newPath, why);
        }
        if (ok)
            tree->movePaths(oldPath, newPath);
    }
    saveProjectFiles();
    return ok;
}

bool ManageProject::setProjectName(const QString& newName, QStandardItemModel*& list, QStandardItemModel*& tree,
                                   QString* why)
{
    const QString oldFile = projectFileName;
    const QFileInfo oldInfo(oldFile);
    const QString baseName = oldInfo.completeBaseName();
    const QString suffix = oldInfo.suffix();
    QDir work(QFileInfo(projectPath).absolutePath());
    if (!newName.isEmpty() && work.exists(newName) && why)
        *why = systemErrorText(EEXIST);
    if (newName.isEmpty() || work.exists(newName)
        || !renameEntry(work.absoluteFilePath(baseName), work.absoluteFilePath(newName), why)) {
        qCritical().noquote() << QObject::tr("the project rename failed");
        return false;
    }
    const QString newFolder = work.absoluteFilePath(newName);
    QDir folder(newFolder);
    const QString newFileName = newName + QStringLiteral(".%1").arg(suffix);
    if (!renameEntry(folder.absoluteFilePath(oldInfo.fileName()), folder.absoluteFilePath(newFileName), why)) {
        qCritical().noquote() << QObject::tr("the project config rename failed");
        // The project stays whole under its old name.
        work.rename(newName, baseName);
        return false;
    }
    const QString newFile = QStringLiteral("%1/%2.%3").arg(folder.absolutePath(), newName, suffix);
    if (list) {
        for (int row = 0; row < list->rowCount(); ++row) {
            QStandardItem* item = list->item(row, 0);
            if (item && samePath(item->data(OwnerRole).toString(), oldFile)) {
                item->setText(oneLineText(newName));
                item->setData(newFile, OwnerRole);
                const QString manifest = QStringLiteral("%1/%2/manifest.json").arg(folder.absolutePath(), sQmrDir);
                item->setData(manifest, PathRole);
                item->setToolTip(manifest);
            }
        }
    }
    projectFileName = newFile;
    projectPath = QFileInfo(newFile).absolutePath();
    refreshProject(tree);
    return true;
}

std::shared_ptr<ManageProject> ManageProject::snapshot() const
{
    auto copy = std::make_shared<ManageProject>();
    copy->srcDir = srcDir;
    copy->resDir = resDir;
    copy->uiDir = uiDir;
    copy->libDir = libDir;
    copy->projectFileName = projectFileName;
    copy->projectPath = projectPath;
    copy->manifestDefaults = manifestDefaults;
    return copy;
}
