// The main window's project commands, the project list and tree, and the
// backup of unsaved buffers.  The project commands are placeholders until the
// project list and tree work lands; the frame needs the project list filled,
// the preview leftovers removed and the backup folder handled.

#include "shell/mymainwindow.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>
#include <QStandardItemModel>

#include "device/managedebuginfo.h"
#include "device/previewproject.h"
#include "editor/managedocument.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "shell/mymessagebox.h"
#include "shell/mytabwidget.h"
#include "shell/mytreeview.h"

void MyMainWindow::removePreviewLeftovers()
{
    // Only a folder the preview made (and marked) goes.
    PreviewProject(m_workPath).remove();
}

void MyMainWindow::refreshProjectList()
{
    ManageProject::refreshWorkPath(m_workPath, m_projectListModel, m_projects);
}

ManageProject* MyMainWindow::getCurrentProject(bool showMessage)
{
    // The project of the current project-list row; the project tree's own
    // choice comes with the project commands.
    const QModelIndex index = m_projectListView->currentIndex();
    const QString projectFile = index.isValid() ? index.data(Qt::UserRole + 3).toString() : QString();
    if (!projectFile.isEmpty() && QFileInfo::exists(projectFile)) {
        if (ManageProject* project = m_projects.value(projectFile))
            return project;
        auto* project = new ManageProject;
        if (project->openMyProject(projectFile).isEmpty()) {
            m_projects.insert(projectFile, project);
            return project;
        }
        delete project;
    }
    if (showMessage) {
        MyMessageBox::information(this, QObject::tr("tip"), QObject::tr("please select the valid project"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        refreshProjectList();
    }
    return nullptr;
}

void MyMainWindow::saveProjectModifiedFiles(ManageProject* project)
{
    if (!project)
        return;
    for (int i = 0; i < m_codeWidget->count(); ++i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (doc && QFileInfo::exists(doc->getFileName()))
            saveFileIndex(i);
    }
}

void MyMainWindow::BackupModifiedFiles(QString folder)
{
    for (int i = 0; i < m_codeWidget->count(); ++i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (!doc || !doc->isSave())
            continue;
        const QString path = doc->getFileName();
        if (!isPathInside(path, m_workPath))
            continue;
        const QString copy = folder + QDir::cleanPath(path).mid(QDir::cleanPath(m_workPath).size());
        QDir().mkpath(QFileInfo(copy).absolutePath());
        doc->SaveFile(copy, m_codec);
    }
}

void MyMainWindow::GetBackupInfo(QDir dir, QList<RestoreRecord>& records)
{
    QDirIterator it(dir.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        RestoreRecord record;
        record.time = it.fileInfo().lastModified().toString();
        record.file = dir.relativeFilePath(it.filePath());
        record.project = record.file.section(QLatin1Char('/'), 0, 0);
        records.append(record);
    }
}

void MyMainWindow::ClearBackupFile()
{
    if (!m_backupAction->backupPath.isEmpty())
        DeleteDirectory(m_backupAction->backupPath);
}

void MyMainWindow::OnRestoreTheBackup(QList<RestoreRecord> records, QString folder)
{
    Q_UNUSED(records);
    Q_UNUSED(folder);
    // A report that arrives while the window is closing leaves everything as
    // it is for the next start.
    if (m_quitting)
        return;
    m_backupReportHandled = true;
    // Until the restore dialog exists the backups stay where they are; the
    // last documents are reopened.
    openLastFiles();
}

void MyMainWindow::createProject() {}
void MyMainWindow::saveProject() {}
void MyMainWindow::loadProject(QString file_name) { Q_UNUSED(file_name); }
void MyMainWindow::selectMyProject(const QModelIndex& index) { Q_UNUSED(index); }
void MyMainWindow::goBackProjectList() {}

void MyMainWindow::showProjectMenu(const QPoint& pos)
{
    const QModelIndex index = m_projectListView->indexAt(pos);
    const bool onProject = index.isValid() && index.data(Qt::UserRole + 2).isValid();
    for (QAction* action : m_projectListMenu->actions()) {
        const int id = action->data().toInt();
        if (id == 3 || id == 5 || id == 6 || id == 7)
            action->setEnabled(onProject);
    }
    m_projectListMenu->exec(QCursor::pos());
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
    case 7:
        refreshProjectList();
        break;
    default:
        break;
    }
}

void MyMainWindow::newFile(ManageProject* project, QStandardItem* parent_item)
{
    Q_UNUSED(project);
    Q_UNUSED(parent_item);
}

void MyMainWindow::selectFile(const QModelIndex& index)
{
    if (index.data(Qt::UserRole + 2).toInt() == 3)
        addFileWidget(index.data(Qt::UserRole + 1).toString(), true);
}

void MyMainWindow::showFileMenu(const QPoint& pos)
{
    Q_UNUSED(pos);
    m_fileMenu->exec(QCursor::pos());
}

void MyMainWindow::manageProjectView(QAction* action) { Q_UNUSED(action); }
void MyMainWindow::exportScript() {}

void MyMainWindow::OnFinishZipProject(QString tip, QString fileName)
{
    Q_UNUSED(fileName);
    if (!tip.isEmpty())
        m_debugInfo->inputString(tip);
}

void MyMainWindow::setWorkPath() {}
