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
#include "device/appversion.h"
#include "device/connectdevice.h"
#include "device/managesocket.h"
#include "device/managedebuginfo.h"
#include "device/previewproject.h"
#include "device/vorndebugtoolbar.h"
#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "editor/textfile.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "common/mymessagebox.h"
#include "common/mytabwidget.h"
#include "shell/mytoolbar.h"
#include "shell/mywindowtitle.h"
#include "common/seams.h"
#include "common/version.h"

void MyMainWindow::applyScreenshotsPath()
{
    ManageSocket::setScreenshotPath(m_screenshotsPath);
}

void MyMainWindow::resetRunControls()
{
    m_toolBar->m_buttonRun->setText(QObject::tr("run"));
    m_toolBar->m_buttonRun->setToolTip(QObject::tr("run(F5)"));
    m_toolBar->m_buttonRun->setEnabled(true);
    m_toolBar->m_buttonPreviewUi->setText(QObject::tr("preview ui"));
    m_toolBar->m_buttonPreviewUi->setToolTip(QObject::tr("preview ui(F4)"));
    m_toolBar->m_buttonPreviewUi->setEnabled(true);
    m_toolBar->m_buttonDebug->setEnabled(true);
    m_title->m_actionRun->setEnabled(true);
    m_title->m_actionPreviewUi->setEnabled(true);
    m_title->m_actionStop->setEnabled(false);
    m_running = false;
    m_previewing = false;
}

void MyMainWindow::showRunTip(const QString& text)
{
    MyMessageBox::information(this, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void MyMainWindow::startJob(ActionType type, ManageProject* project)
{
    // What the worker needs goes with the request, by value: the documents
    // are saved (or the preview project is built) here, in the GUI thread,
    // and the worker packages what lies on disk.
    RunRequest request;
    request.type = type;
    if (type == ActionType::PreviewUi) {
        ManageProject* preview = project;
        if (!CreateTempProjiect(preview))
            return;
        request.projectFile = preview->getProjectFileName();
        delete preview;
    } else {
        saveProjectModifiedFiles(project);
        request.projectFile = project->getProjectFileName();
    }
    m_jobPending = true;
    emit runScript(request);
    // The window shows at once that the job has started, whatever the link's
    // worker is busy with; its own start report repeats this.
    startAction(type, QString());
}

void MyMainWindow::afterStopPause(const std::function<void()>& next)
{
    // The next package goes once the phone has answered the stop, and not
    // before a short pause that gives the phone a moment to end what runs:
    // a stop answer that came after the next job had gone out would be
    // taken for the end of that job.  A phone that never answers is waited
    // for no longer than the stop time-out, which then frees the buttons as
    // after a stop through the run button.  The window keeps serving
    // meanwhile.
    m_stopPause = true;
    m_afterStop = next;
    m_stopPauseOver = false;
    m_stopAnswerAwaited = m_linked && m_runScriptThread->isRunning();
    if (m_stopAnswerAwaited)
        m_stopTimer->start(Seams::interval(QStringLiteral("stopTimeout"), 3000));
    QTimer::singleShot(Seams::interval(QStringLiteral("runStopPause"), 500), this, [this] {
        m_stopPauseOver = true;
        continueAfterStop();
    });
}

void MyMainWindow::stopAnswered()
{
    if (!m_stopAnswerAwaited)
        return;
    m_stopAnswerAwaited = false;
    // Not inside the report that brought the answer: the next job may open
    // the connect dialog.
    QTimer::singleShot(0, this, &MyMainWindow::continueAfterStop);
}

void MyMainWindow::continueAfterStop()
{
    if (!m_stopPause || !m_stopPauseOver || m_stopAnswerAwaited)
        return;
    m_stopPause = false;
    const std::function<void()> next = std::move(m_afterStop);
    m_afterStop = nullptr;
    next();
}

void MyMainWindow::run()
{
    if (m_stopPause || m_jobPending)
        return;
    if (m_lastRun.isValid() && m_lastRun.elapsed() < Seams::interval(QStringLiteral("runGuard"), 1000)) {
        showRunTip(QObject::tr("Operating too fast"));
        return;
    }
    if (m_running) {
        stop();
        m_stopTimer->start(Seams::interval(QStringLiteral("stopTimeout"), 3000));
        if (m_lastRun.isValid())
            m_lastRun.start();
        return;
    }
    if (!m_linked) {
        addDeviceIp();
        return;
    }
    qInfo("begin run script...");
    auto runProject = [this] {
        if (ManageProject* project = getCurrentProject(true)) {
            if (!m_lastRun.isValid())
                m_lastRun.start();
            if (m_runScriptThread->isRunning())
                startJob(ActionType::RunScript, project);
        }
        qInfo("finish run script...");
        if (m_lastRun.isValid())
            m_lastRun.start();
    };
    if (!m_previewing) {
        runProject();
        return;
    }
    qInfo("need to stop running ui script...");
    stop();
    if (m_lastRun.isValid())
        m_lastRun.start();
    afterStopPause([this, runProject] {
        m_previewing = false;
        qInfo("finish stop running ui script...");
        if (m_linked)
            runProject();
    });
}

void MyMainWindow::stop()
{
    if (!m_running && !m_previewing)
        return;
    if (!m_linked) {
        showRunTip(QObject::tr("please connect the device first"));
        return;
    }
    // Flags and buttons change when the phone answers or the stop time-out
    // of the run button fires.
    if (m_runScriptThread->isRunning())
        emit stopRun();
}

void MyMainWindow::PreviewUi()
{
    // A job on its way is not overtaken: the preview folder it packages
    // must not be rebuilt under it.
    if (m_stopPause || m_jobPending)
        return;
    if (m_previewing) {
        stop();
        m_previewing = false;
        return;
    }
    auto preview = [this] {
        if (!m_linked) {
            addDeviceIp();
            return;
        }
        ManageProject* project = getCurrentProject(true);
        if (!project) {
            m_debugInfo->inputString(QObject::tr("preview ui fail"));
            return;
        }
        if (m_runScriptThread->isRunning())
            startJob(ActionType::PreviewUi, project);
    };
    if (!m_running) {
        preview();
        return;
    }
    stop();
    afterStopPause([this, preview] {
        m_previewing = false;
        preview();
    });
}

bool MyMainWindow::CreateTempProjiect(ManageProject*& project)
{
    const PreviewProject preview(m_workPath);
    QString error = preview.makeFolder();
    if (!error.isEmpty()) {
        m_debugInfo->inputString(error);
        return false;
    }
    QString current;
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        current = doc->getFileName();
    const QString layout =
        PreviewProject::chooseLayout(current, project ? project->getUiFiles().getFiles() : QStringList());
    if (layout.isEmpty()) {
        m_debugInfo->inputString(QObject::tr("There is no json file"));
        return false;
    }
    if (project)
        saveProjectModifiedFiles(project);
    std::unique_ptr<ManageProject> made;
    error = preview.fill(layout, project ? project->getResPath() : QString(), made);
    if (!error.isEmpty()) {
        m_debugInfo->inputString(error);
        return false;
    }
    project = made.release();
    return true;
}

void MyMainWindow::endLinkThread()
{
    // The thread ends by itself once its current step is over; the window
    // does not wait for it.
    m_runScriptThread->quitLoop();
}

void MyMainWindow::ensureLinkThread()
{
    if (m_quitting)
        return;
    // Not running: the request just posted is served by the new run.  A
    // thread whose loop has ended but that still runs its clean-up is taken
    // care of once it has really ended (afterLinkThreadEnd).
    if (!m_runScriptThread->isRunning())
        ActionThread::start(m_runScriptThread, m_runScriptAction);
}

void MyMainWindow::afterLinkThreadEnd()
{
    // The link's thread ends by itself after a loss, so a request may reach
    // it after its loop has ended (the window learns of the loss only
    // later): such a request is never served, and a connect dialog would
    // wait for its answer for ever.  Once the thread has really ended
    // (finished() comes before its last clean-up, when it cannot be started
    // again yet), what it left unserved is dropped, and a connect that the
    // dialog still waits for goes to a new run of the thread.
    if (m_quitting || !m_runScriptThread->isFinished())
        return;  // quitting, or started again meanwhile
    if (!m_runScriptThread->wait(0)) {
        QTimer::singleShot(kLinkThreadPollMs, this, &MyMainWindow::afterLinkThreadEnd);
        return;
    }
    m_runScriptThread->takeEnd();
    QCoreApplication::removePostedEvents(m_runScriptAction, QEvent::MetaCall);
    if (m_connectDevice->awaitsConnectResult()) {
        qInfo("the link's thread ended before it served a connect request; it is started again for it");
        ActionThread::start(m_runScriptThread, m_runScriptAction);
        m_connectDevice->repeatConnectRequest();
    }
}

void MyMainWindow::addDeviceIp()
{
    if (m_toolBar->m_buttonAddDevice->property("ISCONNECT").toBool()) {
        m_toolBar->setShowDisconnectedTip(false);
        m_runScriptAction->Stop();
        stop();
        if (m_runScriptThread->isRunning())
            emit disConnectLink(true);
        else
            isConnected(false);
        return;
    }
    if (m_runScriptThread->isRunning()) {
        // A thread without a device (its phone never answered, or the link
        // was lost while it was kept for another device) is ended; the
        // dialog's connect request starts a new one once it has ended.
        endLinkThread();
    } else {
        ActionThread::start(m_runScriptThread, m_runScriptAction);
    }
    m_badDataAsked = false;
    m_connectAsked = true;
    m_connectDevice->exec();
    if (!m_connectDevice->connectSucceeded()) {
        m_connectAsked = false;
        endLinkThread();
    }
}

void MyMainWindow::OnConnectDev(QString entry)
{
    const QStringList parts = entry.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return;
    const QString address = parts.at(1);
    bool numeric = false;
    const quint16 port = parts.at(2).toUShort(&numeric);
    ensureLinkThread();
    if (m_linked) {
        m_toolBar->setShowDisconnectedTip(false);
        m_runScriptAction->Stop();
        stop();
        emit disConnectLink(false);
    }
    m_badDataAsked = false;
    m_connectAsked = true;
    m_connectDevice->setConnectSucceeded(false);
    m_connectDevice->ShowToConnectIp(address, numeric ? port : quint16(0), false);
    if (!m_connectDevice->connectSucceeded()) {
        m_connectAsked = false;
        endLinkThread();
    }
}

void MyMainWindow::acceptSignal(int type)
{
    if (type == 0) {
        if (m_debugRunPending) {
            m_debugRunPending = false;
            return;
        }
        m_running = true;
        m_toolBar->m_buttonRun->setText(QObject::tr("stop"));
        m_toolBar->m_buttonRun->setToolTip(QObject::tr("stop(Shift+F5)"));
        m_title->m_actionRun->setEnabled(false);
        m_title->m_actionStop->setEnabled(true);
        return;
    }
    if (type != 1)
        return;
    if (m_debugging)
        OnUpdateDebugStatus(3);
    m_stopTimer->stop();
    resetRunControls();
    stopAnswered();
}

void MyMainWindow::OnStopTimeout()
{
    acceptSignal(1);
}

void MyMainWindow::setDeviceName(const QString& device_name, const QString& app_version)
{
    // The window is linked before any box shows: a loss reported while a
    // box is open must find the link it ends.
    m_ipAddress = m_connectDevice->getIpAddress();
    m_ipPort = m_connectDevice->getIpPort();
    m_toolBar->m_labelDevice->setText(device_name);
    m_toolBar->m_labelDevice->show();
    m_title->m_actionConnectDevice->setEnabled(false);
    m_title->m_actionDisconnectDevice->setEnabled(true);
    writeSettings(true);
    m_linked = true;
    if (m_pictureEdit)
        m_pictureEdit->SetIsConnected(true);
    if (!isAppVersionAccepted(app_version, QLatin1String(kProgramVersion)))
        showRunTip(QObject::tr("app version is not fit for IDE,please update app"));
    // A link lost while the tip was open has been taken down already.  The
    // tool bar's first report of a link only arms its messages; a connect
    // the user asked for is reported again now that the phone has said its
    // name, which shows "connect success" once.
    const bool asked = m_connectAsked;
    m_connectAsked = false;
    if (m_linked)
        m_toolBar->isConnected(true);
    if (asked && m_linked)
        m_toolBar->isConnected(true);
}

void MyMainWindow::isConnected(bool is_connected)
{
    if (!is_connected)
        m_badDataAsked = false;  // the next connection may ask again
    if (!is_connected && m_linked) {
        // Everything of the lost link ends before the tool bar's box shows:
        // a further report of the loss, arriving while the box is open,
        // finds nothing left to end, and a debug session (or a start still
        // waiting for the phone) does not wait for the user.
        m_linked = false;
        m_jobPending = false;
        m_toolBar->HideWaitMovie();
        m_toolBar->m_labelDevice->hide();
        m_toolBar->m_labelDevice->clear();
        m_title->m_actionConnectDevice->setEnabled(true);
        m_title->m_actionDisconnectDevice->setEnabled(false);
        m_stopTimer->stop();
        resetRunControls();
        if (m_pictureEdit)
            m_pictureEdit->SetIsConnected(false);
        // Also a session still waiting for the phone: its listener closes.
        if (m_debugging || m_debugThread->isRunning())
            OnStopDebugScript();
        // No answer to a stop comes over a lost link.
        stopAnswered();
    }
    m_toolBar->isConnected(is_connected);
}

void MyMainWindow::readDataError()
{
    // A phone that sends what cannot be read does so at every heartbeat: the
    // question comes once per connection and never over itself.
    if (m_badDataAsked || m_badDataQuestionOpen) {
        qInfo("unreadable data from the phone again; the restart has been offered for this connection");
        return;
    }
    m_badDataAsked = true;
    m_badDataQuestionOpen = true;
    const auto answer = MyMessageBox::information(
        this, QObject::tr("tip"),
        QObject::tr("ide accept error data,make sure your app is lastest,and it needs to restart,start it now"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    m_badDataQuestionOpen = false;
    if (answer != QMessageBox::Yes)
        return;
    restartThroughClose();
}

void MyMainWindow::startAction(ActionType type, QString msg)
{
    Q_UNUSED(msg);
    if (type < ActionType::RunScript || type > ActionType::Debug)
        return;
    m_title->m_actionRun->setEnabled(false);
    m_toolBar->m_buttonRun->setEnabled(false);
    m_toolBar->m_buttonDebug->setEnabled(false);
    m_title->m_actionPreviewUi->setEnabled(false);
    m_toolBar->m_buttonPreviewUi->setEnabled(false);
    m_title->m_actionStop->setEnabled(false);
    if (type == ActionType::RunScript)
        m_toolBar->SetWaitForRunScript();
    else if (type == ActionType::PreviewUi)
        m_toolBar->SetWaitForPreviewUi();
    else
        m_toolBar->SetWaitForDebug();
    if (type == ActionType::Debug)
        SetDebuggingModle(true);
}

void MyMainWindow::finishAction(ActionType type, QString msg)
{
    const bool success = msg == QLatin1String("success");
    if (type == ActionType::RunScript || type == ActionType::PreviewUi)
        m_jobPending = false;
    switch (type) {
    case ActionType::RunScript:
        m_running = success;
        if (success) {
            m_toolBar->m_buttonRun->setText(QObject::tr("stop"));
            m_toolBar->m_buttonRun->setToolTip(QObject::tr("stop(Shift+F5)"));
            m_title->m_actionRun->setEnabled(false);
            m_title->m_actionStop->setEnabled(true);
        }
        break;
    case ActionType::PreviewUi:
        m_previewing = success;
        if (success) {
            m_toolBar->m_buttonPreviewUi->setText(QObject::tr("stop preview ui"));
            m_toolBar->m_buttonPreviewUi->setToolTip(QObject::tr("stop(Shift+F5)"));
            m_title->m_actionPreviewUi->setEnabled(false);
            m_title->m_actionStop->setEnabled(true);
        }
        // The preview project has been sent (or was never complete).
        removePreviewLeftovers();
        break;
    case ActionType::Debug:
        break;
    default:
        return;
    }
    m_toolBar->HideWaitMovie();
    m_toolBar->m_buttonRun->setEnabled(true);
    m_toolBar->m_buttonPreviewUi->setEnabled(true);
    m_title->m_actionStop->setEnabled(true);
    if (type == ActionType::Debug && success)
        m_debugRunPending = true;
}

void MyMainWindow::doingAction(ActionType type, QString msg)
{
    if (type > ActionType::Debug)
        return;
    m_debugInfo->inputString(msg);
}

// ---------------------------------------------------------------------------
// Output and search-result panes

void MyMainWindow::showDebugMenu(const QPoint& pos)
{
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
    // Where it was asked for: the mouse, or the caret for the keys.
    m_debugMenu->exec(m_debugInfo->getScintilla()->viewport()->mapToGlobal(pos));
}

void MyMainWindow::showSearchMenu(const QPoint& pos)
{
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
    m_searchMenu->exec(m_searchInfo->getScintilla()->viewport()->mapToGlobal(pos));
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
