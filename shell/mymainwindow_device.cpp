// The main window's device-link, run-control and debugger slots, and the
// output pane's menus and error-line jump.  The run control keeps the
// buttons and menu items in step with the worker's reports; the packaging
// and the phone link are the workers' business.

#include "shell/mymainwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "capture/pictureedit.h"
#include "commands/mycommand.h"
#include "device/connectdevice.h"
#include "device/managesocket.h"
#include "device/managedebuginfo.h"
#include "device/vorndebugtoolbar.h"
#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "editor/textfile.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "shell/mymessagebox.h"
#include "shell/mytabwidget.h"
#include "shell/mytoolbar.h"
#include "shell/mywindowtitle.h"
#include "shell/restart.h"
#include "shell/seams.h"

void MyMainWindow::applyScreenshotsPath()
{
    ManageSocket::setScreenshotPath(m_screenshotsPath);
}

void MyMainWindow::resetRunControls()
{
    m_toolBar->m_buttonRun->setText(QObject::tr("run"));
    m_toolBar->m_buttonRun->setToolTip(QObject::tr("run(F5)"));
    m_toolBar->m_buttonPreviewUi->setText(QObject::tr("preview ui"));
    m_toolBar->m_buttonPreviewUi->setToolTip(QObject::tr("preview ui(F4)"));
    m_toolBar->m_buttonRun->setEnabled(true);
    m_toolBar->m_buttonPreviewUi->setEnabled(true);
    m_toolBar->m_buttonDebug->setEnabled(true);
    m_title->m_actionRun->setEnabled(true);
    m_title->m_actionPreviewUi->setEnabled(true);
    m_title->m_actionStop->setEnabled(false);
    m_running = false;
    m_previewing = false;
}

void MyMainWindow::run()
{
    if (m_lastRun.isValid() && m_lastRun.elapsed() < 1000) {
        MyMessageBox::information(this, QObject::tr("tip"), QObject::tr("Operating too fast"), QMessageBox::Ok,
                                  QMessageBox::NoButton);
        return;
    }
    m_lastRun.start();
    if (m_running) {
        stop();
        return;
    }
    if (!m_linked) {
        addDeviceIp();
        return;
    }
    ManageProject* project = getCurrentProject(true);
    if (!project)
        return;
    m_runScriptAction->setProject(project);
    m_runScriptAction->setWindow(this);
    m_runScriptAction->setActionType(ActionType::RunScript);
    emit runScript();
}

void MyMainWindow::stop()
{
    if (!m_running && !m_previewing)
        return;
    if (!m_linked) {
        MyMessageBox::information(this, QObject::tr("tip"), QObject::tr("please connect the device first"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (m_runScriptThread->isRunning())
        emit stopRun();
    m_stopTimer->start(Seams::interval(QStringLiteral("stopTimeout"), 3000));
}

void MyMainWindow::PreviewUi()
{
    if (m_previewing) {
        stop();
        return;
    }
    if (!m_linked) {
        addDeviceIp();
        return;
    }
    ManageProject* project = getCurrentProject(false);
    if (!project) {
        m_debugInfo->inputString(QObject::tr("preview ui fail"));
        return;
    }
    m_runScriptAction->setProject(project);
    m_runScriptAction->setWindow(this);
    m_runScriptAction->setActionType(ActionType::PreviewUi);
    emit runScript();
}

bool MyMainWindow::CreateTempProjiect(ManageProject*& project)
{
    // The preview project is built by the UI preview; until it exists there
    // is nothing to preview.
    Q_UNUSED(project);
    return false;
}

void MyMainWindow::addDeviceIp()
{
    if (m_toolBar->m_buttonAddDevice->property("ISCONNECT").toBool()) {
        m_toolBar->setShowDisconnectedTip(false);
        m_runScriptAction->Stop();
        if (m_runScriptThread->isRunning()) {
            if (m_running || m_previewing)
                emit stopRun();
            emit disConnectLink(true);
        }
        return;
    }
    if (m_runScriptThread->isRunning()) {
        m_runScriptThread->quit();
        return;
    }
    ActionThread::start(m_runScriptThread, m_runScriptAction);
    m_connectDevice->InitIPComboBox();
    // The dialog is accepted once the phone has answered; the window's own
    // report of that answer may still be on its way.
    const int result = m_connectDevice->exec();
    if (result != QDialog::Accepted && !m_linked && m_runScriptThread->isRunning())
        m_runScriptThread->quit();
}

void MyMainWindow::acceptSignal(int type)
{
    if (type == 0) {
        m_running = true;
        m_toolBar->m_buttonRun->setText(QObject::tr("stop"));
        m_toolBar->m_buttonRun->setToolTip(QObject::tr("stop(Shift+F5)"));
        m_title->m_actionRun->setEnabled(false);
        m_title->m_actionStop->setEnabled(true);
        return;
    }
    if (m_debugging)
        OnUpdateDebugStatus(3);
    m_stopTimer->stop();
    resetRunControls();
}

void MyMainWindow::setDeviceName(const QString& device_name, const QString& app_version)
{
    Q_UNUSED(app_version);
    m_linked = true;
    m_ipAddress = m_connectDevice->getIpAddress();
    m_ipPort = m_connectDevice->getIpPort();
    writeSettings(true);
    m_toolBar->isConnected(true);
    m_toolBar->m_labelDevice->setText(device_name);
    m_toolBar->m_labelDevice->show();
    m_title->m_actionConnectDevice->setEnabled(false);
    m_title->m_actionDisconnectDevice->setEnabled(true);
    if (m_pictureEdit)
        m_pictureEdit->SetIsConnected(true);
}

void MyMainWindow::isConnected(bool is_connected)
{
    m_toolBar->isConnected(is_connected);
    if (is_connected || !m_linked)
        return;
    m_linked = false;
    m_toolBar->HideWaitMovie();
    m_toolBar->m_labelDevice->hide();
    resetRunControls();
    m_title->m_actionConnectDevice->setEnabled(true);
    m_title->m_actionDisconnectDevice->setEnabled(false);
    if (m_pictureEdit)
        m_pictureEdit->SetIsConnected(false);
    if (m_debugging)
        OnUpdateDebugStatus(3);
}

void MyMainWindow::readDataError()
{
    const auto answer = MyMessageBox::information(
        this, QObject::tr("tip"),
        QObject::tr("ide accept error data,make sure your app is lastest,and it needs to restart,start it now"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The restart goes through the normal close, with its question about
    // unsaved documents; a close that is refused keeps this copy running.
    Restart::request();
    QWidget* top = window();
    if (!top->close())
        Restart::cancel();
}

void MyMainWindow::startAction(ActionType type, QString msg)
{
    Q_UNUSED(msg);
    if (type < ActionType::RunScript || type > ActionType::Debug)
        return;
    m_title->m_actionRun->setEnabled(false);
    m_title->m_actionPreviewUi->setEnabled(false);
    m_title->m_actionStop->setEnabled(false);
    m_toolBar->m_buttonRun->setEnabled(false);
    m_toolBar->m_buttonDebug->setEnabled(false);
    m_toolBar->m_buttonPreviewUi->setEnabled(false);
    if (type == ActionType::RunScript)
        m_toolBar->SetWaitForRunScript();
    else if (type == ActionType::PreviewUi)
        m_toolBar->SetWaitForPreviewUi();
    else
        m_toolBar->SetWaitForDebug();
    if (type == ActionType::Debug) {
        for (ManageFile* file : qAsConst(m_documents)) {
            if (auto* doc = qobject_cast<ManageDocument*>(file))
                doc->getScintilla()->setReadOnly(true);
        }
    }
}

void MyMainWindow::finishAction(ActionType type, QString msg)
{
    if (msg == QLatin1String("success")) {
        if (type == ActionType::RunScript) {
            m_running = true;
            m_toolBar->m_buttonRun->setText(QObject::tr("stop"));
            m_toolBar->m_buttonRun->setToolTip(QObject::tr("stop(Shift+F5)"));
            m_title->m_actionRun->setEnabled(false);
        } else if (type == ActionType::PreviewUi) {
            m_previewing = true;
            m_toolBar->m_buttonPreviewUi->setText(QObject::tr("stop preview ui"));
            m_toolBar->m_buttonPreviewUi->setToolTip(QObject::tr("stop(Shift+F5)"));
            m_title->m_actionPreviewUi->setEnabled(false);
        }
        m_title->m_actionStop->setEnabled(true);
    } else if (!msg.isEmpty()) {
        m_debugInfo->inputString(msg);
    }
    if (type >= ActionType::RunScript && type <= ActionType::Debug) {
        m_toolBar->HideWaitMovie();
        m_toolBar->m_buttonRun->setEnabled(true);
        m_toolBar->m_buttonPreviewUi->setEnabled(true);
        m_title->m_actionStop->setEnabled(true);
    }
}

void MyMainWindow::doingAction(ActionType type, QString msg)
{
    Q_UNUSED(type);
    m_debugInfo->inputString(msg);
}

void MyMainWindow::OnConnectDev(QString entry)
{
    const QStringList parts = entry.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return;
    if (m_linked && m_runScriptThread->isRunning()) {
        m_toolBar->setShowDisconnectedTip(false);
        emit disConnectLink(false);
    }
}

void MyMainWindow::OnStopTimeout()
{
    acceptSignal(1);
}

// ---------------------------------------------------------------------------
// Output and search-result panes

void MyMainWindow::showDebugMenu(const QPoint& pos)
{
    Q_UNUSED(pos);
    if (m_debugInfo->isEmpty()) {
        m_debugMenu->setEnabled(false);
    } else {
        m_debugMenu->setEnabled(true);
        const bool selected = m_debugInfo->getScintilla()->hasSelectedText();
        for (QAction* action : m_debugMenu->actions()) {
            if (action->data().toInt() == 2)
                action->setEnabled(selected);
        }
    }
    m_debugMenu->exec(QCursor::pos());
}

void MyMainWindow::showSearchMenu(const QPoint& pos)
{
    Q_UNUSED(pos);
    if (m_searchInfo->isEmpty()) {
        m_searchMenu->setEnabled(false);
    } else {
        m_searchMenu->setEnabled(true);
        const bool selected = m_searchInfo->getScintilla()->hasSelectedText();
        for (QAction* action : m_searchMenu->actions()) {
            if (action->data().toInt() == 2)
                action->setEnabled(selected);
        }
    }
    m_searchMenu->exec(QCursor::pos());
}

void MyMainWindow::manageDebugMenu(QAction* action)
{
    if (!action)
        return;
    switch (action->data().toInt()) {
    case 1:
        m_debugInfo->clear();
        break;
    case 2:
        m_debugInfo->getScintilla()->copy();
        break;
    case 3: {
        static QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        ManageProject* project = getCurrentProject(true);
        if (!project)
            return;
        QString name = QFileInfo(project->getProjectFileName()).fileName();
        name.chop(8);
        const QString proposed = folder + QLatin1Char('/') + name + QLatin1Char('_')
                                 + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
        const QString path =
            Seams::getSaveFileName(this, QObject::tr("save"), proposed, QStringLiteral("Text files (*.txt)"));
        if (path.isEmpty())
            return;
        folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        const QString error = writeFile(path, m_debugInfo->getScintilla()->text(), m_codec);
        if (!error.isEmpty())
            m_debugInfo->inputString(QStringLiteral("error:") + error);
        break;
    }
    default:
        break;
    }
}

void MyMainWindow::manageSearchMenu(QAction* action)
{
    if (!action)
        return;
    switch (action->data().toInt()) {
    case 1:
        m_searchInfo->clear();
        break;
    case 2:
        m_searchInfo->getScintilla()->copy();
        break;
    default:
        break;
    }
}

void MyMainWindow::OnDebugEditMouseDoubleClick()
{
    QsciScintilla* editor = m_debugInfo->getScintilla();
    int line = 0;
    int column = 0;
    editor->getCursorPosition(&line, &column);
    const LuaErrorReference ref = ManageDebugInfo::parseErrorReference(editor->text(line));
    if (!ref.valid || ref.line <= 0)
        return;
    QString projectFolder;
    if (!ref.projectFolder.isEmpty()) {
        projectFolder = m_workPath + QLatin1Char('/') + ref.projectFolder;
    } else {
        ManageProject* project = getCurrentProject(true);
        if (!project)
            return;
        projectFolder = m_workPath + QLatin1Char('/') + QFileInfo(project->getProjectFileName()).completeBaseName();
    }
    const QString sourceFolder = projectFolder + QStringLiteral("/qmr/src");
    const QString path = sourceFolder + QLatin1Char('/') + ref.file;
    // The reference comes from the phone: it may only name a file of a
    // project's script folder inside the work folder.
    if (!isPathInside(projectFolder, m_workPath) || !isPathInside(path, sourceFolder) || !QFile::exists(path))
        return;
    onJumpTopSymbol(path, ref.line - 1, 0);
}
