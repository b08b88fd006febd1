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
#include "device/debugscriptaction.h"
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

void MyMainWindow::showRunControls()
{
    // Every control of the run control follows the state alone: whatever
    // changed it (a job's start or end, the phone's answer, the link, a debug
    // session, an export), what the controls show is what that state allows.
    const RunControlState::Look look = m_runState.look();
    QPushButton* run = m_toolBar->m_buttonRun;
    run->setText(look.runSaysStop ? QObject::tr("stop") : QObject::tr("run"));
    run->setToolTip(look.runSaysStop ? QObject::tr("stop(Shift+F5)") : QObject::tr("run(F5)"));
    run->setEnabled(look.runEnabled);
    QPushButton* preview = m_toolBar->m_buttonPreviewUi;
    preview->setText(look.previewSaysStop ? QObject::tr("stop preview ui") : QObject::tr("preview ui"));
    preview->setToolTip(look.previewSaysStop ? QObject::tr("stop(Shift+F5)") : QObject::tr("preview ui(F4)"));
    preview->setEnabled(look.previewEnabled);
    QPushButton* debug = m_toolBar->m_buttonDebug;
    debug->setText(look.debugSaysStop ? QObject::tr("stop debug") : QObject::tr("debug"));
    debug->setToolTip(look.debugSaysStop ? QObject::tr("stop") : QObject::tr("debug"));
    debug->setEnabled(look.debugEnabled);
    m_title->m_actionRun->setEnabled(look.menuRun);
    m_title->m_actionPreviewUi->setEnabled(look.menuPreview);
    m_title->m_actionStop->setEnabled(look.menuStop);
    m_title->m_actionExportScript->setEnabled(!m_runState.exporting());

    const bool first = !m_runLookShown;
    if (first || look.waitBeside != m_runLook.waitBeside) {
        switch (look.waitBeside) {
        case ActionType::RunScript:
            m_toolBar->SetWaitForRunScript();
            break;
        case ActionType::PreviewUi:
            m_toolBar->SetWaitForPreviewUi();
            break;
        case ActionType::Debug:
            m_toolBar->SetWaitForDebug();
            break;
        default:
            m_toolBar->HideWaitMovie();
            break;
        }
    }
    if (look.documentsReadOnly != m_debugReadOnly)
        SetDebuggingModle(look.documentsReadOnly);
    if (first || look.debugBarStatus != m_runLook.debugBarStatus)
        emit updateDebugStatus(look.debugBarStatus);
    // Without a session the debug tool bar's continue starts one, as the
    // debug button does, and is on only when that button is.
    if (look.debugBarStatus == 3)
        m_debugToolBar->button(vornDebugToolBar::Continue)->setEnabled(look.debugBarCanStart);
    m_runLook = look;
    m_runLookShown = true;
}

void MyMainWindow::showRunTip(const QString& text)
{
    MyMessageBox::information(this, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void MyMainWindow::startJob(ActionType type, ManageProject* project)
{
    // The job's controls go at once, before anything is saved, built or
    // sent: the window shows that the job has started, whatever the link's
    // worker is busy with, and nothing can be pressed twice meanwhile.
    m_runState.takeJob(type);
    showRunControls();
    // What the worker needs goes with the request, by value: the documents
    // are saved (or the preview project is built) here, in the GUI thread,
    // and the worker packages what lies on disk.
    RunRequest request;
    request.type = type;
    // A Stop pressed from now on reaches the job, also while it still waits
    // behind the worker's other work.
    request.stopsBefore = m_runScriptAction->jobStops();
    if (type == ActionType::PreviewUi) {
        ManageProject* preview = project;
        if (!CreateTempProjiect(preview)) {
            m_runState.dropJob();
            showRunControls();
            return;
        }
        request.projectFile = preview->getProjectFileName();
        delete preview;
    } else {
        saveProjectModifiedFiles(project);
        request.projectFile = project->getProjectFileName();
    }
    // A box of the save may have let the link go meanwhile.
    if (m_runState.job() != type || !m_runScriptThread->isRunning()) {
        m_runState.dropJob();
        showRunControls();
        return;
    }
    jobAskedFor();
    emit runScript(request);
}

bool MyMainWindow::sendStop(bool timed)
{
    if (!m_runState.running() && !m_runState.previewing() && !m_runState.phoneMayRun())
        return false;
    if (!m_runState.linked()) {
        showRunTip(QObject::tr("please connect the device first"));
        return false;
    }
    // Flags and buttons change when the phone answers or the stop time-out
    // fires; a stop pressed again while the first waits for its answer goes
    // again, and the time-out still counts from the first.
    // A package still being built is given up at once; the phone's stop
    // goes behind it.
    m_runScriptAction->StopJob();
    if (m_runScriptThread->isRunning())
        emit stopRun();
    if (timed)
        awaitStopAnswer(true);
    return true;
}

void MyMainWindow::awaitStopAnswer(bool freesRun)
{
    // One time-out for every stop that waits: it counts from the first.
    m_stopUnanswered = true;
    m_jobSinceStop = false;
    m_stopFreesRun = m_stopFreesRun || freesRun;
    if (!m_stopTimer->isActive())
        m_stopTimer->start(Seams::interval(QStringLiteral("stopTimeout"), 3000));
}

void MyMainWindow::jobAskedFor()
{
    // The link takes the stops sent before this job for stops of what ran
    // before it; so does the stop time-out.
    m_jobSinceStop = m_stopTimer->isActive();
}

void MyMainWindow::stopBeforeTheLinkGoes()
{
    m_runScriptAction->Stop();
    if (sendStop(false))
        return;
    // A debug package on the phone whose debugger has not connected yet
    // would run without it once the link and the debugger's port are gone;
    // a connected one is told by the debugger as well.
    if (m_runState.debugReachedPhone() && !m_runState.debugStopWasAsked() && m_runScriptThread->isRunning()) {
        m_runState.debugStopAsked();
        emit stopRun();
    }
}

void MyMainWindow::startAfterStop(ActionType type, const std::function<void()>& next)
{
    // The next package goes once the phone has answered the stop, and not
    // before a short pause that gives the phone a moment to end what runs:
    // a stop answer that came after the next job had gone out would be
    // taken for the end of that job.  A phone that never answers is waited
    // for no longer than the stop time-out, which then frees the buttons as
    // after a stop through the run button.  The job is taken at once (its
    // controls held, its wait shown); the window keeps serving meanwhile.
    m_runState.takeJob(type);
    showRunControls();
    m_stopPause = true;
    m_stopPauseJob = type;
    m_afterStop = next;
    m_stopPauseOver = false;
    const int round = ++m_stopPauseRound;
    m_stopAnswerAwaited = sendStop(true) && m_runScriptThread->isRunning();
    QTimer::singleShot(Seams::interval(QStringLiteral("runStopPause"), 500), this, [this, round] {
        if (round != m_stopPauseRound)
            return;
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
    // a box.
    const int round = m_stopPauseRound;
    QTimer::singleShot(0, this, [this, round] {
        if (round == m_stopPauseRound)
            continueAfterStop();
    });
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

void MyMainWindow::cancelAfterStop(bool stopped)
{
    // A job that waited for the stop of what ran never went out.
    if (m_stopPause && m_afterStop && stopped)
        m_debugInfo->inputString(QObject::tr("stopped before the package was built: nothing was sent to the phone"));
    else if (m_stopPause && m_afterStop)
        m_debugInfo->inputString(QStringLiteral("error:") + RunScriptAction::abandonedText(m_stopPauseJob));
    m_stopPause = false;
    m_stopPauseOver = false;
    m_stopAnswerAwaited = false;
    m_afterStop = nullptr;
    ++m_stopPauseRound;
}

void MyMainWindow::run()
{
    // The press does what the button says: "stop" only ever stops.
    const RunControlState::Press press = m_runState.runPress();
    if (press == RunControlState::Press::Nothing)
        return;
    if (m_lastRun.isValid() && m_lastRun.elapsed() < Seams::interval(QStringLiteral("runGuard"), 1000)) {
        showRunTip(QObject::tr("Operating too fast"));
        return;
    }
    if (press == RunControlState::Press::Stop) {
        if (m_runState.job() == ActionType::RunScript && pressedTooSoon())
            return;
        if (!stopJob())
            sendStop(true);
        if (m_lastRun.isValid())
            m_lastRun.start();
        return;
    }
    if (press == RunControlState::Press::Connect) {
        addDeviceIp();
        return;
    }
    qInfo("begin run script...");
    m_jobPressed.start();
    auto runProject = [this] {
        ManageProject* project = m_runState.linked() ? getCurrentProject(true) : nullptr;
        // The guard starts with the first run that found a project.
        if (project && !m_lastRun.isValid())
            m_lastRun.start();
        if (project && m_runScriptThread->isRunning()) {
            startJob(ActionType::RunScript, project);
        } else {
            m_runState.dropJob();
            showRunControls();
        }
        qInfo("finish run script...");
        if (m_lastRun.isValid())
            m_lastRun.start();
    };
    if (press == RunControlState::Press::Start) {
        runProject();
        return;
    }
    // A preview shows: it is stopped first.
    qInfo("need to stop running ui script...");
    if (m_lastRun.isValid())
        m_lastRun.start();
    startAfterStop(ActionType::RunScript, [runProject] {
        qInfo("finish stop running ui script...");
        runProject();
    });
}

void MyMainWindow::stop()
{
    // "stop running" stops whatever runs: the run or preview on its way,
    // the exports under way and what the phone runs.  The menu item waits
    // for the phone: its stop frees no button when the phone stays silent,
    // but the user still hears, in the same time as the run button's stop,
    // that the phone did not confirm it.
    stopJob();
    stopExports();
    if (sendStop(false))
        awaitStopAnswer(false);
}

bool MyMainWindow::stopJob()
{
    if (!m_runState.jobStoppable())
        return false;
    m_runState.jobStopAsked();
    if (m_stopPause) {
        // It waits for the phone to answer the stop of what ran before: it
        // has not been asked of the worker, and now never is.
        cancelAfterStop(true);
        m_runState.dropJob();
    } else {
        // The worker gives its package up between files and says so; the
        // window never waits for it.
        m_runScriptAction->StopJob();
    }
    showRunControls();
    return true;
}

bool MyMainWindow::stopExports()
{
    if (!m_runState.exportsStoppable())
        return false;
    m_runState.exportsStopAsked();
    m_exportStop->store(true);
    m_exportStop = std::make_shared<std::atomic<bool>>(false);
    showRunControls();
    return true;
}

void MyMainWindow::PreviewUi()
{
    // The press does what the button says: "stop preview ui" only ever
    // stops; the preview stays what the phone shows until it answers (or the
    // stop times out).  A job on its way is not overtaken: the preview
    // folder it packages must not be rebuilt under it.
    const RunControlState::Press press = m_runState.previewPress();
    switch (press) {
    case RunControlState::Press::Nothing:
        return;
    case RunControlState::Press::Stop:
        if (m_runState.job() == ActionType::PreviewUi && pressedTooSoon())
            return;
        if (!stopJob())
            sendStop(true);
        return;
    case RunControlState::Press::Connect:
        addDeviceIp();
        return;
    default:
        break;
    }
    auto preview = [this] {
        ManageProject* project = m_runState.linked() ? getCurrentProject(true) : nullptr;
        if (m_runState.linked() && !project)
            m_debugInfo->inputString(QObject::tr("preview ui fail"));
        if (project && m_runScriptThread->isRunning()) {
            startJob(ActionType::PreviewUi, project);
            return;
        }
        m_runState.dropJob();
        showRunControls();
    };
    m_jobPressed.start();
    if (press == RunControlState::Press::Start) {
        preview();
        return;
    }
    // A script runs: it is stopped first.
    startAfterStop(ActionType::PreviewUi, preview);
}

bool MyMainWindow::pressedTooSoon()
{
    if (!m_jobPressed.isValid() || m_jobPressed.elapsed() >= Seams::interval(QStringLiteral("runGuard"), 1000))
        return false;
    showRunTip(QObject::tr("Operating too fast"));
    return true;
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
        stopBeforeTheLinkGoes();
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
    if (m_runState.linked()) {
        m_toolBar->setShowDisconnectedTip(false);
        stopBeforeTheLinkGoes();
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
    if (type == ManageSocket::EarlierStopConfirmed) {
        // The phone stopped what ran before the job asked for since: what
        // runs now goes on.  The time-out waits no more for such stops.
        m_runState.earlierStopConfirmed();
        if (m_stopTimer->isActive() && m_jobSinceStop) {
            m_stopTimer->stop();
            m_stopUnanswered = false;
            m_stopFreesRun = false;
        }
        showRunControls();
        return;
    }
    if (type == 0) {
        // The debug package's start belongs to the debug session.
        m_runState.phoneStarted();
        showRunControls();
        return;
    }
    if (type != 1)
        return;
    if (isDebugging()) {
        OnUpdateDebugStatus(3);
    } else if (m_runState.debug() == RunControlState::Debug::Starting) {
        // The phone refused the debug package, or its script ended before
        // its debugger came: nothing will connect, and the start gives
        // back what it took now (the phone has stopped already).
        qInfo("the phone stopped the script while the debug session was starting");
        if (!m_runState.debugStopWasAsked())
            m_debugInfo->inputString(QStringLiteral("error:") + DebugScriptAction::phoneStoppedStartText());
        endDebugSession(false);
    }
    m_stopTimer->stop();
    m_stopUnanswered = false;
    m_stopFreesRun = false;
    m_runState.phoneStopped();
    showRunControls();
    stopAnswered();
}

void MyMainWindow::OnStopTimeout()
{
    // The user is told that the phone may still run what it was asked to
    // stop (its lines keep coming), and Stop stays available until the
    // phone says a script stopped.  The run button's stop frees the
    // buttons all the same; the stop still waits for its answer.
    const bool unanswered = m_stopUnanswered;
    if (unanswered)
        m_debugInfo->inputString(QStringLiteral("error:")
                                 + QObject::tr("the phone did not confirm the stop, its script may still be running"));
    m_stopUnanswered = false;
    const bool frees = m_stopFreesRun;
    m_stopFreesRun = false;
    if (unanswered)
        m_runState.stopNotConfirmed(frees);
    showRunControls();
    if (frees)
        stopAnswered();
}

void MyMainWindow::setDeviceName(const QString& device_name, const QString& app_version)
{
    // The window is linked before any box shows: a loss reported while a
    // box is open must find the link it ends.
    m_ipAddress = m_connectDevice->getIpAddress();
    m_ipPort = m_connectDevice->getIpPort();
    m_toolBar->m_labelDevice->setText(device_name);
    m_toolBar->m_labelDevice->setToolTip(device_name);
    m_toolBar->m_labelDevice->show();
    m_title->m_actionConnectDevice->setEnabled(false);
    m_title->m_actionDisconnectDevice->setEnabled(true);
    writeSettings(true);
    m_runState.linkUp();
    showRunControls();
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
    if (m_runState.linked())
        m_toolBar->isConnected(true);
    if (asked && m_runState.linked())
        m_toolBar->isConnected(true);
}

void MyMainWindow::isConnected(bool is_connected)
{
    if (!is_connected)
        m_badDataAsked = false;  // the next connection may ask again
    if (!is_connected && m_runState.linked()) {
        // Everything of the lost link ends before the tool bar's box shows:
        // a further report of the loss, arriving while the box is open,
        // finds nothing left to end, and a debug session (or a start still
        // waiting for the phone) does not wait for the user.  A job on its
        // way, or waiting for a stop's answer, ends with the link.
        m_runState.linkLost();
        cancelAfterStop();
        // A stop that went over the lost link gets no answer; the loss is
        // what the user is told.
        m_stopTimer->stop();
        m_stopUnanswered = false;
        m_stopFreesRun = false;
        m_toolBar->m_labelDevice->hide();
        m_toolBar->m_labelDevice->clear();
        m_toolBar->m_labelDevice->setToolTip(QString());
        m_title->m_actionConnectDevice->setEnabled(true);
        m_title->m_actionDisconnectDevice->setEnabled(false);
        showRunControls();
        if (m_pictureEdit)
            m_pictureEdit->SetIsConnected(false);
        // Also a session still waiting for the phone: its listener closes.
        if (m_runState.debug() != RunControlState::Debug::None || m_debugThread->isRunning())
            OnStopDebugScript();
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
    // The window took the job's controls when it asked for the job; a start
    // of a run or preview it did not ask for takes them now.  A debug
    // session is only ever started by the window.
    if ((type == ActionType::RunScript || type == ActionType::PreviewUi) && m_runState.linked()
        && m_runState.job() == LocalRun) {
        m_runState.takeJob(type);
        showRunControls();
    }
}

void MyMainWindow::finishAction(ActionType type, QString msg)
{
    // Every end of a job gives back what its start took: the controls show
    // the state the job ends in.  A report of a job that has ended already
    // (the link went, the session ended) changes nothing.
    const bool success = msg == QLatin1String("success");
    const bool stopAsked = m_runState.jobStopWasAsked();
    if (!m_runState.endJob(type, success))
        return;
    // The preview project has been sent (or was never complete).
    if (type == ActionType::PreviewUi)
        removePreviewLeftovers();
    showRunControls();
    // A Stop that came after the package had been built went out with it:
    // the phone stops what it has just been given.
    if (success && stopAsked)
        sendStop(true);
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
