// The main window's project commands: the project list and the project tree
// with their context menus, the name and attribute dialogs, the script
// export, the work, library and screenshot folders, and the backup of
// unsaved buffers with the restore offer after an abnormal end.
//
// Every command changes the disk first; the project model, the trees, the
// open documents and the bookmark and breakpoint records follow only when
// the disk operation succeeded.

#include "shell/mymainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTextCodec>
#include <functional>

#include "base/regularfile.h"
#include "base/shownnames.h"
#include "commands/mycommand.h"
#include "device/managedebuginfo.h"
#include "device/previewproject.h"
#include "editor/savefile.h"
#include "editor/managedocument.h"
#include "projects/refreshctags.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "editor/textfile.h"
#include "online/checkupdateversion.h"
#include "projects/backupmarks.h"
#include "projects/dirfunctions.h"
#include "projects/inputfilename.h"
#include "projects/inputprojectname.h"
#include "projects/manageproject.h"
#include "projects/movedirectory.h"
#include "projects/projecttree.h"
#include "projects/restoreselectdialog.h"
#include "projects/setprojectvalue.h"
#include "projects/workpath.h"
#include "common/storefiles.h"
#include "common/mydockwidget.h"
#include "common/mymessagebox.h"
#include "common/mytabwidget.h"
#include "shell/mytoolbar.h"
#include "common/mytreeview.h"
#include "shell/mywindowtitle.h"
#include "base/descriptor.h"
#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/pooltask.h"
#include "common/projectwidget.h"
#include "common/seams.h"
#include "shell/vornremoveprojectdlg.h"

using namespace ProjectTree;

// The body of the export task, on a pool thread: builds the package of the
// project (a copy the task owns) into fileName; empty text on success.
// stopped is asked between files: true ends the build, writing nothing.
QString ZipProject(ManageProject* project, const QString& fileName, const std::function<bool()>& stopped);

namespace {

// The preview project's folder; no project may take its name.
const char* const kPreviewFolder = PreviewProject::kFolderName;

// Why no project may be named as the preview project's folder.
QString previewNameText()
{
    return QObject::tr("the name %1 is kept for the project of the UI preview").arg(QLatin1String(kPreviewFolder));
}

bool isPreviewName(const QString& name)
{
    return name.compare(QLatin1String(kPreviewFolder), Qt::CaseInsensitive) == 0;
}

void tip(QWidget* parent, const QString& text)
{
    MyMessageBox::information(parent, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

// The path below the project folder when path lies below its qmr/src or
// qmr/ui folder: the key of bookmark and breakpoint records.
QString recordKey(const ManageProject* project, const QString& path)
{
    const QString folder = project->getProjectPath();
    if (!isPathInside(path, project->getSourcePath()) && !isPathInside(path, project->getUiPath()))
        return QString();
    return QDir::cleanPath(path).mid(QDir::cleanPath(folder).size() + 1);
}

// How the file system that holds path compares names: a rename that changes
// only the letter case is refused only where the case makes no difference.
Qt::CaseSensitivity namesCase(const QString& path)
{
    return ignoresLetterCase(path) ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

QString projectFolderName(const ManageProject* project)
{
    return QFileInfo(project->getProjectPath()).fileName();
}

} // namespace

// ---------------------------------------------------------------------------
// Start-up steps of the frame

void MyMainWindow::removePreviewLeftovers()
{
    // Only a folder the preview made (and marked) goes.
    PreviewProject(m_workPath).remove();
}

void MyMainWindow::refreshProjectList()
{
    ManageProject::refreshWorkPath(m_workPath, m_projectListModel, m_projects);
}

// ---------------------------------------------------------------------------
// The current project

ManageProject* MyMainWindow::projectFor(const QString& projectFile)
{
    if (ManageProject* project = m_projects.value(projectFile))
        return project;
    auto* project = new ManageProject;
    project->openMyProject(projectFile);
    m_projects.insert(projectFile, project);
    return project;
}

ManageProject* MyMainWindow::getCurrentProject(bool showMessage)
{
    QString projectFile;
    QModelIndex index = m_projectView->currentIndex();
    if (index.isValid()) {
        while (index.parent().isValid())
            index = index.parent();
        projectFile = index.data(OwnerRole).toString();
    } else {
        index = m_projectListView->currentIndex();
        if (index.isValid())
            projectFile = index.data(OwnerRole).toString();
    }
    if (!projectFile.isEmpty() && QFileInfo(projectFile).isFile())
        return projectFor(projectFile);
    if (showMessage) {
        tip(this, QObject::tr("please select the valid project"));
        refreshProjectList();
    }
    return nullptr;
}

// The project of the project list's current row: the list's own commands act
// on the row they were chosen on, whatever the tree shows.
ManageProject* MyMainWindow::listRowProject()
{
    const QModelIndex index = m_projectListView->currentIndex();
    const QString projectFile = index.isValid() ? index.data(OwnerRole).toString() : QString();
    if (!projectFile.isEmpty() && QFileInfo(projectFile).isFile())
        return projectFor(projectFile);
    tip(this, QObject::tr("please select the valid project"));
    refreshProjectList();
    return nullptr;
}

void MyMainWindow::startTagRefresh(ManageProject* project)
{
    if (!project)
        return;
    // The task gets its own copy: a rescan may destroy the project meanwhile.
    std::shared_ptr<ManageProject> copy = project->snapshot();
    PoolTask<void>::start([copy]() { RefreshCtagsFilee(copy.get()); });
}

// ---------------------------------------------------------------------------
// Project list

namespace {
// The page coming into view takes the width of the one leaving.
void swapFirstSizes(QSplitter* splitter)
{
    QList<int> sizes = splitter->sizes();
    if (sizes.size() >= 2) {
        sizes.swapItemsAt(0, 1);
        splitter->setSizes(sizes);
    }
}
} // namespace

void MyMainWindow::showProjectTree()
{
    if (m_projectWidget->isHidden())
        swapFirstSizes(m_mainSplit);
    m_projectListDock->hide();
    m_projectWidget->show();
    m_projectView->expandToDepth(0);
}

void MyMainWindow::selectMyProject(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QString projectFile = index.data(OwnerRole).toString();
    if (!projectFile.isEmpty() && !QFileInfo(projectFile).isFile()) {
        // A folder (or anything else) in the project file's place: the
        // project cannot be opened, and an empty tree would not say why.
        tip(this, QObject::tr("the project file (%1) is not a regular file, the project cannot be opened")
                      .arg(oneLineText(projectFile)));
        return;
    }
    if (!projectFile.isEmpty()) {
        ManageProject* project = projectFor(projectFile);
        project->openMyProjectModel(m_projectModel);
        m_projectTitle->setText(oneLineText(QFileInfo(projectFile).completeBaseName()));
        startTagRefresh(project);
    }
    // The list goes out of sight: the keys go on in the tree that takes its
    // place, not to whatever widget comes next.
    const bool listHadFocus = m_projectListView->hasFocus();
    showProjectTree();
    if (listHadFocus) {
        if (!m_projectView->currentIndex().isValid() && m_projectModel->rowCount() > 0)
            m_projectView->setCurrentIndex(m_projectModel->index(0, 0));
        m_projectView->setFocus(Qt::OtherFocusReason);
    }
}

void MyMainWindow::goBackProjectList()
{
    if (!m_projectWidget->isHidden())
        swapFirstSizes(m_mainSplit);
    const bool treeHadFocus = m_projectWidget->isAncestorOf(QApplication::focusWidget());
    m_projectListDock->show();
    m_projectWidget->hide();
    m_projectView->clearSelection();
    if (treeHadFocus)
        m_projectListView->setFocus(Qt::OtherFocusReason);
}

void MyMainWindow::showProjectMenu(const QPoint& pos)
{
    const QModelIndex index = m_projectListView->indexAt(pos);
    const bool onProject = index.isValid() && index.data(KindRole).isValid();
    if (onProject)
        m_projectListView->setCurrentIndex(index);
    for (QAction* action : m_projectListMenu->actions()) {
        if (action->data().toInt() >= 3)
            action->setEnabled(onProject);
    }
    // At the row asked about: the mouse's, or the current one for the keys.
    m_projectListMenu->exec(m_projectListView->viewport()->mapToGlobal(pos));
}

void MyMainWindow::manageProjectListView(QAction* action)
{
    if (!action)
        return;
    switch (action->data().toInt()) {
    case 1:
        createProject();
        break;
    case 2:
        loadProject();
        break;
    case 3:
        removeProject();
        break;
    case 5:
        if (ManageProject* project = listRowProject())
            exportProject(project);
        break;
    case 6:
        if (ManageProject* project = listRowProject())
            renameProject(project);
        break;
    case 7:
        refreshProjectList();
        break;
    default:
        break;
    }
}

void MyMainWindow::createProject()
{
    QStringList names;
    for (const QString& key : m_projects.keys())
        names.append(QFileInfo(key).completeBaseName());
    InputProjectName dialog(m_lastProjectName, names, false, this, QString(), m_libsPath, false);
    dialog.reserveName(QLatin1String(kPreviewFolder), previewNameText());
    // The project's folder is made in the work folder: no file's name there.
    dialog.setTakenEntries(getNonFolders(m_workPath), InputProjectName::noFolderTakenText());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.getProjectName();
    m_lastProjectName = name;

    const QString folder = m_workPath + QStringLiteral("/%1").arg(name);
    if (QFileInfo::exists(folder)) {
        tip(this, QObject::tr("the project file is exist"));
        return;
    }
    const int notMade = makeFolders(folder);
    if (notMade != 0) {
        tip(this, withReason(QObject::tr("create dir failed"), systemErrorText(notMade)));
        return;
    }
    const QString projectFile = QDir(folder).absolutePath() + QStringLiteral("/%1.qmrproj").arg(name);
    if (m_projects.contains(projectFile)) {
        tip(this, QObject::tr("project [") + projectFile + QObject::tr("]is exist"));
        return;
    }
    auto* project = new ManageProject;
    const QString error = project->createMyProject(projectFile, true);
    if (!error.isEmpty()) {
        // A project that could not be made whole is none: what was made of
        // it goes, or is named when it cannot.
        delete project;
        QString text = QObject::tr("the project was not created: ") + error;
        int why = 0;
        if (!DeleteDirectory(folder, &why))
            text = withReason(text + QLatin1Char('\n') + QObject::tr("what was made of it is left in %1").arg(folder),
                              systemErrorText(why));
        tip(this, text);
        return;
    }
    if (QStandardItem* row = project->openMyProjectListModel(m_projectListModel))
        m_projectListView->setCurrentIndex(row->index());
    // Libraries that could not be added are all taken back: the project
    // stands without them, which the one report of the creation says.
    const QString libErrors = project->InsertLibs(dialog.getSleOfficialLibs(), dialog.getSleLibs());
    project->openMyProjectModel(m_projectModel);
    m_projects.insert(projectFile, project);

    showProjectTree();
    m_projectTitle->setText(oneLineText(QFileInfo(projectFile).completeBaseName()));

    if (QStandardItem* top = m_projectModel->item(0)) {
        for (int row = 0; row < top->rowCount(); ++row) {
            QStandardItem* group = top->child(row);
            if (group && group->data(OwnerRole).toInt() == ManageProject::SrcType && group->rowCount() > 0) {
                selectFile(group->child(0)->index());
                break;
            }
        }
    }
    if (libErrors.isEmpty())
        m_debugInfo->inputString(QObject::tr("create project successful"));
    else
        m_debugInfo->inputString(QStringLiteral("error:") + QObject::tr("the project was created without its libraries: ")
                                 + libErrors);
    startTagRefresh(project);
}

void MyMainWindow::loadProject(QString file_name)
{
    QString folder = file_name;
    if (folder.isEmpty()) {
        folder = Seams::getExistingDirectory(this, QObject::tr("select the directory you want to load"), m_workPath);
        if (folder.isEmpty())
            return;
    }
    // A project that already is one of the work folder (named on the command
    // line, or chosen again) has nothing to import: it is opened.
    const QString chosen = QFileInfo(folder).canonicalFilePath();
    const QString work = QFileInfo(m_workPath).canonicalFilePath();
    if (!chosen.isEmpty() && !work.isEmpty() && QFileInfo(chosen).absolutePath() == work
        && ManageProject::isProject(chosen)) {
        refreshProjectList();
        const QString name = QFileInfo(chosen).fileName();
        const QString projectFile = m_workPath + QStringLiteral("/%1/%1.qmrproj").arg(name);
        for (int row = 0; row < m_projectListModel->rowCount(); ++row) {
            const QModelIndex index = m_projectListModel->index(row, 0);
            if (samePath(index.data(OwnerRole).toString(), projectFile)) {
                m_projectListView->setCurrentIndex(index);
                selectMyProject(index);
                break;
            }
        }
        return;
    }
    // Loaded, it would take the preview project's folder.
    if (isPreviewName(QFileInfo(QDir::cleanPath(folder)).fileName())) {
        tip(this, previewNameText());
        return;
    }
    const QString error = ManageProject::loadMyProject(folder, m_workPath);
    if (!error.isEmpty()) {
        tip(this, error);
        return;
    }
    refreshProjectList();
}

void MyMainWindow::saveProject()
{
    ManageProject* project = getCurrentProject(true);
    if (!project) {
        m_debugInfo->inputString(QObject::tr("save failed:unavailable project"));
        return;
    }
    const QStringList files = project->getSrcFiles().getFiles() + project->getResFiels().getFiles()
                              + project->getUiFiles().getFiles();
    for (const QString& path : m_documents.keys()) {
        ManageFile* doc = m_documents.value(path);
        if (!doc)
            continue;
        bool listed = false;
        for (const QString& file : files)
            listed = listed || samePath(file, doc->getFileName());
        if (listed)
            saveFileIndex(GetTabIndexFromToolTip(doc->getFileName()));
    }
    m_debugInfo->inputString(QObject::tr("save success"));
    startTagRefresh(project);
}

void MyMainWindow::removeProject()
{
    // A save under way ends first: its end would put the file back where it
    // stood.
    waitForSaves();
    VornRemoveProjectDlg dialog(nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QModelIndex row = m_projectListView->currentIndex();
    const QString projectFile = row.isValid() ? row.data(OwnerRole).toString() : QString();
    if (projectFile.isEmpty() || !QFileInfo(projectFile).isFile()) {
        tip(this, QObject::tr("please select the valid project"));
        refreshProjectList();
        return;
    }
    const QString folder = QFileInfo(projectFile).absolutePath();
    ManageProject* project = projectFor(projectFile);

    // Its scripts and layouts close without a question; their unsaved
    // changes go with the project.
    const QStringList files = project->getSrcFiles().getFiles() + project->getUiFiles().getFiles();
    for (const QString& file : files)
        closeUnvalidFile(file);
    for (const QString& key : m_documents.keys()) {
        if (isPathInside(key, project->getSourcePath()) || isPathInside(key, project->getUiPath()))
            closeUnvalidFile(key);
    }

    m_projects.remove(projectFile);
    delete project;
    if (m_projectModel->rowCount() > 0)
        m_projectModel->removeRow(0);
    m_projectListModel->removeRow(row.row());

    if (dialog.IsDeleteProject()) {
        // Only a folder of the work folder is ever deleted; links inside it
        // are removed, never followed.
        int why = 0;
        const bool deleted =
            isPathInside(folder, m_workPath) && DeleteToRecycle(QDir::toNativeSeparators(folder), &why);
        if (deleted)
            removeBackupCopy(folder);
        m_debugInfo->inputString(deleted ? QObject::tr("remove project directory success")
                                         : withReason(QObject::tr("remove project directory failed"),
                                                      why != 0 ? systemErrorText(why) : QString()));
    } else {
        // Made only where nothing is (whatever stands there keeps the folder
        // out already), below the project folder, never through a link.
        const Descriptor project(openFolder(folder));
        if (project.isOpen())
            FolderMark().make(project.get(), QByteArrayLiteral("DM"), QByteArray(), 0666);
    }
    m_command->DeleteProjectMarkView(QFileInfo(folder).fileName());
}

void MyMainWindow::renameProject(ManageProject* project)
{
    // A save under way ends first: its end would put the file back where it
    // stood.
    waitForSaves();
    const QString oldName = QFileInfo(project->getProjectFileName()).completeBaseName();
    const QString oldKey = project->getProjectFileName();
    const QString oldFolder = project->getProjectPath();
    QStringList names;
    for (const QString& key : m_projects.keys())
        names.append(QFileInfo(key).completeBaseName());
    InputProjectName dialog(oldName, names, true, nullptr, QString(), QString(), true, namesCase(oldFolder));
    dialog.reserveName(QLatin1String(kPreviewFolder), previewNameText());
    dialog.setTakenEntries(getNonFolders(QFileInfo(QDir::cleanPath(oldFolder)).absolutePath()),
                           InputProjectName::noFolderTakenText());
    dialog.setWindowTitle(QObject::tr("rename"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString newName = dialog.getProjectName();

    m_projects.remove(oldKey);
    QString why;
    const bool renamed = project->setProjectName(newName, m_projectListModel, m_projectModel, &why);
    m_projects.insert(project->getProjectFileName(), project);
    if (!renamed) {
        const QString text = withReason(QObject::tr("the project rename failed"), why);
        tip(this, text);
        return;
    }
    m_projectView->expandToDepth(0);
    m_projectTitle->setText(oneLineText(newName));
    // The tag file is named after the project: the one under the old name
    // came along into the renamed folder and is replaced by a fresh one.
    removeTagFile(project->getProjectPath() + QLatin1Char('/') + oldName);
    RefreshCtagsFilee(project);
    followFolderMove(oldFolder, project->getProjectPath(), m_workPath);
}

// ---------------------------------------------------------------------------
// Project tree

void MyMainWindow::showFileMenu(const QPoint& pos)
{
    const QModelIndex index = m_projectView->indexAt(pos);
    QStandardItem* item = m_projectModel->itemFromIndex(index);
    if (!item || kind(item) == 0)
        return;
    m_projectView->setCurrentIndex(index);
    // One menu serves files and folders: its remove and rename entries name
    // what they act on.
    const bool file = kind(item) == FileItem;
    for (QAction* action : m_fileMenu->actions()) {
        const int command = action->data().toInt();
        action->setEnabled(menuEnabled(command, item));
        if (command == Remove)
            action->setText(file ? QObject::tr("remove the file") : QObject::tr("remove the folder"));
        else if (command == Rename)
            action->setText(file ? QObject::tr("rename the file") : QObject::tr("rename the folder"));
    }
    m_fileMenu->exec(m_projectView->viewport()->mapToGlobal(pos));
}

void MyMainWindow::manageProjectView(QAction* action)
{
    if (!action)
        return;
    ManageProject* project = getCurrentProject(true);
    if (!project)
        return;
    QStandardItem* item = m_projectModel->itemFromIndex(m_projectView->currentIndex());
    if (!item)
        return;
    const int command = action->data().toInt();
    // The menu's states are also checked here: group folders keep their names.
    if (command != Refresh && !menuEnabled(command, item))
        return;
    switch (command) {
    case CreateFile: {
        QStandardItem* folder = folderOf(item);
        const int type = dirType(folder);
        if (type == ManageProject::SrcType || type == ManageProject::UiType)
            newFile(project, folder);
        break;
    }
    case CreateDir:
        createDir(project, item);
        break;
    case LoadFile:
        loadFiles(project, item);
        break;
    case Remove:
        removeTreeItem(project, item);
        break;
    case Rename:
        if (kind(item) == FileItem)
            renameTreeFile(project, item);
        else
            renameTreeFolder(project, item);
        break;
    default:
        project->refreshProject(m_projectModel);
        m_projectView->expandAll();
        break;
    }
}

void MyMainWindow::newFile(ManageProject* project, QStandardItem* parent_item)
{
    if (!project)
        project = getCurrentProject(true);
    if (!project)
        return;
    QStandardItem* folder = parent_item;
    if (!folder)
        folder = folderOf(m_projectModel->itemFromIndex(m_projectView->currentIndex()));
    const int type = dirType(folder);
    // Scripts and layouts live in the src and ui groups only.
    if (!folder || kind(folder) != FolderItem
        || (type != ManageProject::SrcType && type != ManageProject::UiType)) {
        tip(this, QObject::tr("please select the directory you want to create"));
        return;
    }
    const QString target = folder->data(PathRole).toString();
    m_lastFileSuffix = type == ManageProject::UiType ? QStringLiteral(".json") : QStringLiteral(".lua");
    QStringList names;
    QStringList folders;
    QVector<ShownEntry> entries;
    shownEntries(target, entries);
    for (const ShownEntry& entry : entries) {
        if (entry.isFile)
            names.append(QFileInfo(entry.name).completeBaseName());
        else
            folders.append(entry.name);
    }
    InputFileName dialog(m_lastFileSuffix, m_lastFileName, names, this, false);
    // A folder's name is no file's: refused with its reason, as a file's is.
    dialog.setTakenEntries(folders);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = target + QLatin1Char('/') + dialog.getFileName();
    QStandardItem* created = nullptr;
    // The file belongs to the group of its folder, whatever its kind: a
    // script made among the layouts is removed and renamed with them.
    const QString error = project->addNewFile(path, type, folder, created);
    if (!error.isEmpty()) {
        m_debugInfo->inputString(QStringLiteral("error:") + error);
        return;
    }
    if (created) {
        selectFile(created->index());
        m_projectView->setCurrentIndex(created->index());
    }
}

void MyMainWindow::createDir(ManageProject* project, QStandardItem* item)
{
    QStandardItem* parent = folderOf(item);
    const QString parentPath = parent->data(PathRole).toString();
    InputProjectName dialog(QStringLiteral("newfolder"), getSubDirs(parentPath), true, this,
                            tr("input folder name :"), QString(), false);
    // A file's name is no new folder's: refused with its reason while typed.
    dialog.setTakenEntries(getNonFolders(parentPath), InputProjectName::noFolderTakenText());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.getProjectName();
    const QString path = QDir(parentPath).absolutePath() + QLatin1Char('/') + name;
    const int notMade = makeFolders(path);
    if (notMade != 0) {
        m_debugInfo->inputString(QStringLiteral("error:")
                                 + withReason(QObject::tr("create dir failed"), systemErrorText(notMade)));
        return;
    }
    parent->appendRow(project->createDirItem(DirUnit(path, {}, {}), dirType(parent), name));
}

void MyMainWindow::loadFiles(ManageProject* project, QStandardItem* item)
{
    const QString start = item->data(PathRole).toString();
    const QString filter = kind(item) == FolderItem && dirType(item) == ManageProject::LibType
                               ? QStringLiteral("Lib File (*.qmr *.so *.dylib)")
                               : QString();
    const QStringList files = Seams::getOpenFileNames(this, QObject::tr("open file"), start, filter);
    if (files.isEmpty())
        return;
    // The folder is taken once: a chosen file that replaces the file whose
    // menu was used removes that file's row, and with it the item.
    QStandardItem* folder = folderOf(item);
    if (!folder)
        return;
    bool loaded = false;
    for (const QString& file : files)
        loaded = loadFile(file, project, folder) != nullptr || loaded;
    m_debugInfo->inputString(loaded ? QObject::tr("load files successfully") : QObject::tr("load files failed"));
}

QStandardItem* MyMainWindow::loadFile(const QString& file, ManageProject* project, QStandardItem* item)
{
    if (!project || !item || file.isEmpty())
        return nullptr;
    QStandardItem* folder = folderOf(item);
    if (!folder)
        return nullptr;
    const QString destination = folder->data(PathRole).toString();
    const QString name = QFileInfo(file).fileName();
    // A hidden name would leave the tree, find and the package at the next
    // look at the folder.
    if (name.startsWith(QLatin1Char('.'))) {
        m_debugInfo->inputString(QStringLiteral("error:") + QObject::tr("file name cannot start with a dot")
                                 + QStringLiteral(" (%1)").arg(oneLineText(file)));
        return nullptr;
    }
    const QString target = QDir(destination).absolutePath() + QLatin1Char('/') + name;
    const bool sameFolder = QFileInfo(file).absoluteDir() == QDir(destination);
    if (sameFolder)
        return nullptr;
    const QFileInfo existing(target);
    const bool replacing = existing.exists() || existing.isSymLink();
    // A file never takes a folder's place: nothing to ask.
    if (existing.isDir() && !existing.isSymLink()) {
        m_debugInfo->inputString(QStringLiteral("error:")
                                 + withReason(QStringLiteral("[%1]").arg(target) + QObject::tr("is exist"),
                                              InputFileName::entryTakenText()));
        return nullptr;
    }
    if (replacing) {
        const auto answer = MyMessageBox::information(
            this, QObject::tr("tip"), QObject::tr("exist the same name file! do you want to overwrite it"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return nullptr;
    }
    // What the file there held is kept first, and named once it is
    // replaced: Yes loses none of it.
    QString kept;
    if (replacing) {
        const QString notKept = SaveFile::keepBeforeWritingOver(target, kept);
        if (!notKept.isEmpty()) {
            m_debugInfo->inputString(QStringLiteral("error:") + notKept);
            return nullptr;
        }
    }
    // Only a regular file is read, and the copy takes the old file's place
    // in one rename: a failure at any step leaves the file that was there.
    const QString error = importFile(file, target, project->getProjectPath());
    SaveFile::writtenOver(kept, target, error.isEmpty());
    if (!error.isEmpty()) {
        m_debugInfo->inputString(QStringLiteral("error:") + error);
        return nullptr;
    }
    if (replacing)
        project->removeFileModel(target, folder);

    const int type = dirType(folder);
    QStandardItem* created = nullptr;
    switch (type) {
    case ManageProject::SrcType:
        project->addSourceFiles(target, folder, created, true);
        break;
    case ManageProject::ResType:
        project->addResouceFiles(target, folder, created, true);
        break;
    case ManageProject::LibType:
        project->addLibFiles(target, folder, created, true);
        break;
    default:
        project->addUiFiles(target, folder, created, true);
        break;
    }
    if (!created)
        return nullptr;
    m_projectView->setCurrentIndex(created->index());
    if (type != ManageProject::ResType && type != ManageProject::LibType)
        selectFile(created->index());
    return created;
}

void MyMainWindow::removeTreeItem(ManageProject* project, QStandardItem* item)
{
    // A save under way ends first: its end would put the file back where it
    // stood.
    waitForSaves();
    const bool isFile = kind(item) == FileItem;
    const QString path = item->data(PathRole).toString();
    // The deletion closes the file's tabs without a word: where one holds
    // unsaved text, Return keeps it all.
    const auto answer = MyMessageBox::information(
        this, QObject::tr("delete"),
        isFile ? QObject::tr("Are you sure to delete the file") : QObject::tr("Are you sure to delete the dir"),
        QMessageBox::Yes | QMessageBox::No, holdsUnsavedText(path, !isFile) ? QMessageBox::No : QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    const QString key = recordKey(project, path);
    const QString error = project->removeItem(path, true, item->parent());
    // Documents go only with their files: a failed deletion keeps them open,
    // and one that failed midway in a folder closes those of the files that
    // went.
    if (!isFile)
        closeDocumentsBelow(path);
    if (!QFileInfo::exists(path)) {
        if (isFile)
            closeUnvalidFile(path);
        removeBackupCopy(path);
    }
    m_debugInfo->inputString(error.isEmpty() ? QObject::tr("remove successfully") : QStringLiteral("error:") + error);
    if (!error.isEmpty() || key.isEmpty())
        return;
    if (isFile)
        m_command->DeleteFileMarkView(projectFolderName(project), key);
    else
        m_command->DeleteDirMarkView(projectFolderName(project), key + QLatin1Char('/'));
}

void MyMainWindow::renameTreeFile(ManageProject* project, QStandardItem* item)
{
    // A save under way ends first: its end would put the file back where it
    // stood.
    waitForSaves();
    const QString oldPath = item->data(PathRole).toString();
    const int current = m_codeWidget->currentIndex();
    ManageDocument* currentDoc = GetDocFromTabIndex(current);
    if (currentDoc && samePath(currentDoc->getFileName(), oldPath) && currentDoc->isSave()) {
        const auto answer = MyMessageBox::information(this, QObject::tr("tip"),
                                                      QObject::tr("the file is modified, save first"),
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes)
            saveFileIndex(current);
    }

    const QFileInfo info(oldPath);
    const QString suffix = info.suffix();
    QStringList files;
    if (suffix.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        files = project->getUiFiles().getFiles();
    else if (suffix.compare(QLatin1String("lua"), Qt::CaseInsensitive) == 0)
        files = project->getSrcFiles().getFiles();
    else if (suffix.compare(QLatin1String("qmr"), Qt::CaseInsensitive) == 0)
        files = project->getLibFiels().getFiles();
    else
        files = project->getResFiels().getFiles();
    QStringList names;
    for (const QString& file : files)
        names.append(QFileInfo(file).completeBaseName());

    InputFileName dialog(QStringLiteral(".") + suffix, info.completeBaseName(), names, this, true, namesCase(oldPath));
    dialog.setWindowTitle(QObject::tr("rename"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString newPath = info.absolutePath() + QLatin1Char('/') + QFileInfo(dialog.getFileName()).completeBaseName();
    if (!suffix.isEmpty())
        newPath += QLatin1Char('.') + suffix;

    QString why;
    if (!project->renameItem(oldPath, newPath, dirType(item), true, &why)) {
        const QString text = withReason(QObject::tr("rename file failed"), why);
        tip(this, text);
        return;
    }
    moveDocument(oldPath, newPath);
    item->setText(oneLineText(QFileInfo(newPath).fileName()));
    item->setData(newPath, PathRole);
    item->setToolTip(newPath);
    m_debugInfo->inputString(QObject::tr("rename file successfully"));

    const QString oldKey = recordKey(project, oldPath);
    const QString newKey = recordKey(project, newPath);
    if (oldKey.isEmpty() || newKey.isEmpty())
        return;
    const QString name = projectFolderName(project);
    m_command->UpdateFileBookmarkData(name, oldKey, newKey);
    SQLiteTool::GetInstance()->UpdateBreakPointDataUseFilename(name, oldKey, newKey, true);
}

void MyMainWindow::renameTreeFolder(ManageProject* project, QStandardItem* item)
{
    // A save under way ends first: its end would put the file back where it
    // stood.
    waitForSaves();
    const QString oldPath = QDir::cleanPath(item->data(PathRole).toString());
    const QString parentPath = QFileInfo(oldPath).absolutePath();
    InputProjectName dialog(QFileInfo(oldPath).fileName(), getSubDirs(parentPath), true, nullptr, QString(), QString(),
                            true, namesCase(oldPath));
    dialog.setTakenEntries(getNonFolders(parentPath), InputProjectName::noFolderTakenText());
    dialog.setWindowTitle(QObject::tr("rename"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString newPath = parentPath + QLatin1Char('/') + dialog.getProjectName();
    const int type = dirType(item);
    QString why;
    if (!project->renameItem(oldPath, newPath, type, false, &why)) {
        const QString text = withReason(QObject::tr("rename dir failed"), why);
        tip(this, text);
        return;
    }
    // The folder's item is made again from the disk, so that every level
    // below it has its new paths at once.
    QStandardItem* parent = item->parent();
    const int row = item->row();
    parent->removeRow(row);
    QStandardItem* renamed = project->createDirItem(ManageProject::searchDir(newPath, true, project->getProjectPath()), type,
                                                    dialog.getProjectName());
    parent->insertRow(row, renamed);
    m_projectView->setCurrentIndex(renamed->index());
    moveDocumentsBelow(oldPath, newPath);
    m_debugInfo->inputString(QObject::tr("rename dir successfully"));

    const QString oldKey = recordKey(project, oldPath);
    const QString newKey = recordKey(project, newPath);
    if (oldKey.isEmpty() || newKey.isEmpty())
        return;
    const QString name = projectFolderName(project);
    m_command->UpdateDirBookmarkData(name, oldKey + QLatin1Char('/'), newKey + QLatin1Char('/'));
    SQLiteTool::GetInstance()->UpdateBreakPointDataUseFiles(name, oldKey + QLatin1Char('/'),
                                                            newKey + QLatin1Char('/'));
}

void MyMainWindow::selectFile(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    QStandardItem* item = m_projectModel->itemFromIndex(index);
    if (kind(item) == ProjectItem) {
        ManageProject* project = getCurrentProject(true);
        if (!project)
            return;
        // A manifest that cannot be read is not shown as the defaults, which
        // an OK would write over it.
        const QString problem = project->manifestProblem(QString());
        if (!problem.isEmpty()) {
            tip(this, problem);
            return;
        }
        setProjectValue dialog(project->getJsonFile(QString()), project->getClibSetting(QString()), QStringList(),
                               QStringList(), this);
        if (dialog.exec() == QDialog::Accepted) {
            const QString error = project->createJsonFile(dialog.getVariantMap(), dialog.getClibSettingMap(), QString());
            if (!error.isEmpty())
                tip(this, error);
        }
        return;
    }
    const QString path = index.data(PathRole).toString();
    if (!QFileInfo(path).isFile())
        return;
    const int type = dirType(item);
    if (type == ManageProject::LibType)
        return;

    int found = -1;
    for (int i = 0; i < m_codeWidget->count() && found < 0; ++i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (doc && samePath(doc->getFileName(), path))
            found = i;
    }
    if (found < 0) {
        addFileWidget(path, true);
    } else {
        ManageDocument* doc = GetDocFromTabIndex(found);
        if (!doc->changedSinceAsked()) {
            m_codeWidget->setCurrentIndex(found);
        } else {
            askReloadChanged(found);
        }
    }
    if (type == ManageProject::SrcType)
        m_command->setCurrentSource(1);
    else if (type == ManageProject::UiType)
        m_command->setCurrentSource(2);
    // The file opened (or made) takes the keys: the next letters are text,
    // not the tree's search for a row.
    ManageDocument* shown = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (shown && samePath(shown->getFileName(), path))
        shown->getScintilla()->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Open documents that follow renames and removals

void MyMainWindow::moveDocument(const QString& oldPath, const QString& newPath)
{
    ManageFile* file = m_documents.value(oldPath);
    auto* doc = qobject_cast<ManageDocument*>(file);
    if (!doc)
        return;
    const int index = GetTabIndexFromToolTip(oldPath);
    doc->setFileName(newPath);
    // The file's new place is this program's doing, not a change from
    // outside (a copied file has a new time).
    doc->reloadLastModifyTime();
    moveBackupCopy(oldPath, newPath);
    m_documents.remove(oldPath);
    m_documents.insert(newPath, doc);
    if (index >= 0) {
        m_codeWidget->setTabToolTip(index, newPath);
        // The unsaved mark stays with the new name.
        const QString name = oneLineText(QFileInfo(newPath).fileName());
        m_codeWidget->setTabText(index, doc->isSave() ? QStringLiteral("*") + name : name);
    }
}

void MyMainWindow::moveDocumentsBelow(const QString& oldFolder, const QString& newFolder)
{
    const QString from = QDir::cleanPath(oldFolder);
    for (const QString& key : m_documents.keys()) {
        // A file still at its old place did not go (a move that stopped part
        // way, or another folder whose name differs only in letter case).
        if (isPathInsideAsNamed(key, from) && !QFileInfo::exists(key))
            moveDocument(key, QDir::cleanPath(newFolder) + QDir::cleanPath(key).mid(from.size()));
    }
}

void MyMainWindow::followFolderMove(const QString& oldFolder, const QString& newFolder, const QString& workFolder)
{
    moveDocumentsBelow(oldFolder, newFolder);
    // Bookmarks and breakpoints name a project by its folder: a project
    // folder that went to a place of another name takes them along.
    const QFileInfo from(QDir::cleanPath(oldFolder));
    if (from.exists() || QDir::cleanPath(from.absolutePath()) != QDir::cleanPath(workFolder))
        return;
    const QString oldName = from.fileName();
    const QString newName = QFileInfo(QDir::cleanPath(newFolder)).fileName();
    if (oldName == newName || newName.isEmpty())
        return;
    m_command->UpdateProjectBookmarkData(oldName, newName);
    SQLiteTool::GetInstance()->UpdateBreakPointDataUseProjectname(oldName, newName);
}

bool MyMainWindow::holdsUnsavedText(const QString& path, bool folder) const
{
    // The documents the deletion would close (closeUnvalidFile,
    // closeDocumentsBelow).
    for (auto it = m_documents.constBegin(); it != m_documents.constEnd(); ++it) {
        const bool goes = folder ? isPathInsideAsNamed(it.key(), path) : it.key() == path;
        if (goes && it.value() && it.value()->isSave())
            return true;
    }
    return false;
}

void MyMainWindow::closeDocumentsBelow(const QString& folder)
{
    // Only documents whose files went with the folder: a folder whose name
    // differs only in letter case is another folder where case counts.
    for (const QString& key : m_documents.keys()) {
        if (isPathInsideAsNamed(key, folder) && !QFileInfo::exists(key))
            closeUnvalidFile(key);
    }
}

// ---------------------------------------------------------------------------
// Export

void MyMainWindow::exportScript()
{
    if (ManageProject* project = getCurrentProject(true))
        exportProject(project);
}

void MyMainWindow::exportProject(ManageProject* project)
{
    saveProjectModifiedFiles(project);
    const QString proposed =
        m_lastOpenDir + QStringLiteral("/%1.qmr").arg(QFileInfo(project->getProjectFileName()).completeBaseName());
    const QString fileName = Seams::getSaveFileName(this, QObject::tr("choose the file to save the script in"),
                                                    proposed, QStringLiteral("QMR(*.qmr)"));
    if (fileName.isEmpty())
        return;
    m_lastOpenDir = QFileInfo(fileName).absolutePath();
    // A package there, which the chooser asked to replace, is kept first and
    // named once the new one stands in its place.
    QString kept;
    const QString notKept = SaveFile::keepBeforeWritingOver(fileName, kept);
    if (!notKept.isEmpty()) {
        const QString text = QObject::tr("export script failed:") + notKept;
        m_debugInfo->inputString(text);
        MyMessageBox::information(this, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    m_debugInfo->inputString(QObject::tr("be being exporting script, please later"));
    // The export holds the run, the preview and its own menu item until its
    // end, and "stop running" stops it meanwhile (the run control shows it).
    m_runState.exportStarted();
    showRunControls();

    // The build runs on its own copy of the project and reports through a
    // watcher that goes with the window: nothing of the window is reached
    // from the pool thread.
    std::shared_ptr<ManageProject> copy = project->snapshot();
    const std::shared_ptr<const std::atomic<bool>> stop = m_exportStop;
    const auto build = PoolTask<QString>::start([copy, fileName, stop]() {
        return ZipProject(copy.get(), fileName, [stop] { return stop->load(); });
    });
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, build, fileName, kept]() {
        watcher->deleteLater();
        SaveFile::writtenOver(kept, fileName, build.result().isEmpty());
        emit finishZipProject(build.result(), fileName);
    });
    watcher->setFuture(build.future());
}

QString ZipProject(ManageProject* project, const QString& fileName, const std::function<bool()>& stopped)
{
    return project->zipProject(fileName, false, stopped);
}

void MyMainWindow::OnFinishZipProject(QString tip, QString fileName)
{
    // The controls come back when the last of overlapping exports has ended,
    // as the run control's state then allows (Stop only while something
    // runs), before any box.
    m_runState.exportEnded();
    showRunControls();
    // The user's stop is no failure: no box, and the file named was not
    // written (one there before is as it was).
    if (tip == packageStoppedText()) {
        m_debugInfo->inputString(QObject::tr("the export was stopped: %1 was not written").arg(fileName));
        return;
    }
    if (!tip.isEmpty()) {
        const QString text = QObject::tr("export script failed:") + tip;
        m_debugInfo->inputString(text);
        MyMessageBox::information(this, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
    } else {
        m_debugInfo->inputString(QObject::tr("export script success, the file name is:") + fileName);
    }
}

void MyMainWindow::saveProjectModifiedFiles(ManageProject* project)
{
    if (!project)
        return;
    for (int i = 0; i < m_documents.size() && i < m_codeWidget->count(); ++i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (doc && QFileInfo::exists(doc->getFileName()))
            saveFileIndex(i);
    }
}

// ---------------------------------------------------------------------------
// Work, library and screenshot folders

void MyMainWindow::reportMove(const QString& origin, const QString& target, const QString& workFolder)
{
    const QString error = moveDirectoryContents(origin, target);
    // Open tabs (and records) follow whatever went: all of it on success.
    followFolderMove(origin, target, workFolder);
    if (error.isEmpty()) {
        m_debugInfo->inputString(QObject::tr("move directory successfully"));
        return;
    }
    m_debugInfo->inputString(QObject::tr("failed to move directory"));
    for (const QString& line : error.split(QLatin1Char('\n')))
        m_debugInfo->inputString(QStringLiteral("error:") + line);
    tip(this, QObject::tr("failed to move directory") + QLatin1Char('\n') + error);
}

bool MyMainWindow::changeWorkFolder(const QString& path)
{
    // A save under way ends first: its end would put the file back where it
    // stood.
    waitForSaves();
    MoveDirectory move(path, this);
    const int answer = move.exec();
    // Cancelling the move cancels the change of the work folder.
    if (answer != QDialog::Accepted && answer != MoveDirectory::Declined)
        return false;

    const QString oldWork = m_workPath;
    m_workPath = path;
    // The tree shows a project of the old folder: it goes with it.
    m_projectModel->clear();
    m_projectTitle->clear();
    refreshProjectList();
    m_debugInfo->inputString(QObject::tr("set work path successfully"));
    if (answer == QDialog::Accepted) {
        reportMove(move.getOriginPath(), move.getNewPath(), oldWork);
    } else {
        // The records name projects of the old folder.
        m_command->DeleteAllBookMarkData();
        SQLiteTool::GetInstance()->DelAllBreakPointData();
    }
    qDeleteAll(m_projects);
    m_projects.clear();
    m_projectListModel->clear();
    refreshProjectList();
    return true;
}

void MyMainWindow::setWorkPath()
{
    WorkPath dialog(m_workPath, m_libsPath, m_screenshotsPath, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    bool changed = false;
    if (dialog.isWorkPathChanged)
        changed = changeWorkFolder(dialog.getPath()) || changed;
    if (dialog.isLibsPathChanged) {
        m_libsPath = dialog.libsPath;
        m_debugInfo->inputString(QObject::tr("set libs path successfully"));
        MoveDirectory move(m_libsPath, this);
        if (move.exec() == QDialog::Accepted)
            reportMove(move.getOriginPath(), move.getNewPath());
        changed = true;
    }
    if (dialog.isScreenshotPathChanged) {
        m_screenshotsPath = dialog.screenshotPath;
        applyScreenshotsPath();
        m_debugInfo->inputString(QObject::tr("set screenshot path successfully"));
        changed = true;
    }
    if (changed)
        writeSettings(false);
}

// ---------------------------------------------------------------------------
// Backup of unsaved buffers

BackupBatch MyMainWindow::takeBackupCopies(QString folder)
{
    BackupBatch batch;
    batch.folder = folder;
    batch.codec = m_codec ? m_codec->name() : QByteArray("UTF-8");
    batch.kept = m_keptBackups;
    batch.ledger = m_backupLedger;
    batch.mark = m_backupLedger->snapshot();
    for (int i = 0; i < m_documents.size() && i < m_codeWidget->count(); ++i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (!doc || !doc->isSave())
            continue;
        const QString path = doc->getFileName();
        // Each file has a copy of its own: paths are compared exactly, so
        // that no copy stands for two files.
        BackupCopy copy;
        copy.document = path;
        copy.copy = backupCopyPath(folder, m_workPath, path);
        if (copy.copy.isEmpty() || !QFileInfo(path).isFile())
            continue;
        // A backup the start could not restore is not written over.
        if (m_keptBackups.contains(QDir::cleanPath(copy.copy)) && !retireKeptBackup(copy.copy, path))
            continue;
        TextDocument* editor = doc->getScintilla();
        copy.text = editor->bytes();
        copy.utf8 = editor->isUtf8();
        QString project;
        QString file;
        copy.keepsMarks = doc->getNameData(project, file);
        if (copy.keepsMarks) {
            copy.bookmarks = doc->getBookmark();
            copy.breakpoints = doc->getBreakPoint();
            copy.bookmarksRead = doc->marksRead(ManageDocument::BookmarkMarker);
            copy.breakpointsRead = doc->marksRead(ManageDocument::BreakpointMarker);
        }
        batch.copies.append(copy);
    }
    return batch;
}

void MyMainWindow::BackupModifiedFiles(QString folder)
{
    writeBackupCopies(takeBackupCopies(folder));
}

void MyMainWindow::GetBackupInfo(QDir dir, QList<RestoreRecord>& records)
{
    scanBackupFolder(dir.absolutePath(), records);
}

void MyMainWindow::ClearBackupFile()
{
    const QString folder = m_backupAction->backupPath;
    if (folder.isEmpty())
        return;
    m_backupLedger->voidCopies(folder);
    // Copies that could not be restored stay for the next start.
    removeBackupCopies(folder, folder, m_keptBackups);
}

bool MyMainWindow::retireKeptBackup(const QString& copy, const QString& document)
{
    QString kept;
    const QString notKept = SaveFile::keepBeforeWritingOver(copy, kept);
    if (!notKept.isEmpty()) {
        reportRefusedStore(QStringList{copy}, notKept);
        return false;
    }
    SaveFile::writtenOver(kept, copy, true,
                          QObject::tr("the backup of %1 that could not be restored at the start is kept in %2")
                              .arg(document));
    // This run's copy of the file is a copy as any other from now on.
    m_keptBackups.removeAll(QDir::cleanPath(copy));
    return true;
}

void MyMainWindow::removeBackupCopy(const QString& path)
{
    // Until the start-up offer is handled the folder holds the last run's
    // copies, which are not this run's to remove.
    if (!m_backupReportHandled)
        return;
    const QString copy = backupCopyPath(m_backupAction->backupPath, m_workPath, path);
    if (copy.isEmpty() || isPathInside(copy, m_workPath, true))
        return;
    // A copy the worker is writing now goes as soon as it is written.
    m_backupLedger->voidCopies(copy);
    if (!QFileInfo::exists(copy))
        return;
    qInfo().noquote() << QStringLiteral("remove backfile ") + copy;
    removeBackupCopies(m_backupAction->backupPath, copy, m_keptBackups);
}

void MyMainWindow::moveBackupCopy(const QString& oldPath, const QString& newPath)
{
    if (!m_backupReportHandled)
        return;
    const QString folder = m_backupAction->backupPath;
    const QString from = backupCopyPath(folder, m_workPath, oldPath);
    if (from.isEmpty() || isPathInside(from, m_workPath, true))
        return;
    // A copy the worker is writing under the old name now goes as soon as it
    // is written; the next backup writes it under the new one.
    m_backupLedger->voidCopies(from);
    if (!QFileInfo(from).isFile() || m_keptBackups.contains(QDir::cleanPath(from)))
        return;
    // Left under the old name, the copy would bring that file back at a
    // restore; where it cannot go along, the next backup writes it anew.
    const QString to = backupCopyPath(folder, m_workPath, newPath);
    if (!to.isEmpty() && !isPathInside(to, m_workPath, true) && moveBackupCopyFile(folder, from, to))
        return;
    removeBackupCopies(folder, from, m_keptBackups);
}

void MyMainWindow::applyRestoredMarks(const QList<RestoreRecord>& restored, const QString& folder)
{
    // The restored text has lines the store never saw: its marks are those
    // recorded with the copy, for the page, the store and the documents
    // opened next (they read the store after the changes posted now).
    for (const RestoreRecord& record : restored) {
        BackupMarks marks;
        if (!readBackupMarks(record.backupFile(folder), record.workFile(m_workPath), marks))
            continue;
        m_command->restoreBookMarks(marks.bookmarkProject, marks.bookmarkFile, marks.bookmarks, marks.bookmarksRead);
        if (marks.hasBreakpoints) {
            FileMarks breakpoints;
            breakpoints.project = marks.breakpointProject;
            breakpoints.file = marks.breakpointFile;
            breakpoints.records = marks.breakpoints;
            breakpoints.read = marks.breakpointsRead;
            SQLiteTool::GetInstance()->FreshBreakPointData(breakpoints);
        }
    }
}

void MyMainWindow::OnRestoreTheBackup(QList<RestoreRecord> records, QString folder)
{
    // A report that arrives while the window is closing leaves everything as
    // it is for the next start.
    if (m_quitting)
        return;
    // One that comes while the quit's questions are open is handled there
    // and then (the backup worker waits for it before it writes a copy of
    // this run), so a quit the user stops has changed nothing; only the
    // last session's files wait for the answer.

    // Only what can be a copy of a file of the work folder is offered.
    records = copiesOfWorkFiles(m_workPath, records);
    if (!records.isEmpty()) {
        RestoreSelectDialog dialog(m_workPath, folder, records, this);
        if (leftByOrderlyEnd(folder))
            dialog.offerKeptCopies();
        dialog.exec();
        applyRestoredMarks(dialog.restoredRecords(), folder);
        const QList<RestoreRecord> failed = dialog.failedRecords();
        // What the answer did, in the pane: copies not ticked (all of them
        // after "cancel") go with the backup folder now.
        const int restored = dialog.restoredRecords().size();
        const int givenUp = records.size() - restored - failed.size();
        m_debugInfo->inputString(failed.isEmpty()
                                     ? QObject::tr("Backups of the last run: %1 restored, %2 given up.")
                                           .arg(restored)
                                           .arg(givenUp)
                                     : QObject::tr("Backups of the last run: %1 restored, %2 given up, %3 kept for "
                                                   "the next start.")
                                           .arg(restored)
                                           .arg(givenUp)
                                           .arg(failed.size()));
        for (const RestoreRecord& record : failed)
            m_keptBackups.append(QDir::cleanPath(record.backupFile(folder)));
        if (!failed.isEmpty()) {
            const QString text = QObject::tr("these backups could not be restored and are kept in %1:")
                                     .arg(QDir::toNativeSeparators(folder))
                                 + QLatin1Char('\n') + dialog.failureTexts().join(QLatin1Char('\n'));
            for (const QString& line : dialog.failureTexts())
                m_debugInfo->inputString(QStringLiteral("error:") + line);
            tip(this, text);
        }
    }
    ClearBackupFile();
    m_backupReportHandled = true;
    if (m_closingForQuit)
        m_lastFilesDeferred = true;
    else
        openLastFiles();
    m_checkUpdate->holdOffer(false);
}
