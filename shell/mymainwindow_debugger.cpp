// The main window's debugger slots: starting and ending a debug session,
// the debug tool bar's commands, breakpoint changes from the documents,
// the stop line and the variables of a frame.
//
// The GUI thread never waits for the debugger worker: a session ends by
// telling the worker (its next poll returns) and asking its thread to quit;
// the worker's thread closes the Lua state when it finishes.

#include "shell/mymainwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeView>

#include "commands/mycommand.h"
#include "device/debugscriptaction.h"
#include "device/managedebuginfo.h"
#include "device/tvaluecomponent.h"
#include "device/vorndebugtoolbar.h"
#include "device/vornvariablemodel.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "common/mytabwidget.h"
#include "shell/mytoolbar.h"

void MyMainWindow::connectDebugger()
{
    // The worker waits until the window has handled each progress report.
    const auto handle = [this](void (MyMainWindow::*slot)(ActionType, QString)) {
        return [this, slot](ActionType type, const QString& text) { (this->*slot)(type, text); };
    };
    ActionThread::connectBlocking(m_debugScriptAction, &ActionThread::Action::startAction, this,
                                  handle(&MyMainWindow::startAction));
    ActionThread::connectBlocking(m_debugScriptAction, &ActionThread::Action::finishAction, this,
                                  handle(&MyMainWindow::finishAction));
    ActionThread::connectBlocking(m_debugScriptAction, &ActionThread::Action::doingAction, this,
                                  handle(&MyMainWindow::doingAction));
    // The debugger hands its package to the link worker and waits, bounded,
    // for it to be sent.
    m_debugScriptAction->setLinkWorker(m_runScriptAction);
    m_debugScriptAction->setWindow(this);

    connect(this, SIGNAL(debugScript()), m_debugScriptAction, SLOT(OnDebugScript()));
    connect(this, SIGNAL(debugContinue()), m_debugScriptAction, SLOT(OnContinueDebugScript()));
    connect(this, SIGNAL(delAllBreakPoints()), m_debugScriptAction, SLOT(OnDelAllBreakPoints()));
    connect(this, SIGNAL(debugStop()), m_debugScriptAction, SLOT(OnStopDebugScript()));
    connect(this, SIGNAL(updateBreakpoint(bool, QString, int)), m_debugScriptAction,
            SLOT(OnAddOrRemoveBreakpoint(bool, QString, int)));
    connect(m_debugToolBar, SIGNAL(debugContinue()), this, SLOT(OnContinueDebugScript()));
    connect(m_debugToolBar, SIGNAL(debugStop()), this, SLOT(OnStopDebugScript()));
    connect(m_debugToolBar, SIGNAL(debugOver()), m_debugScriptAction, SLOT(OnDebugOver()));
    connect(m_debugToolBar, SIGNAL(debugStep()), m_debugScriptAction, SLOT(OnDebugStep()));
    connect(m_debugToolBar, SIGNAL(debugOut()), m_debugScriptAction, SLOT(OnDebugOut()));
    connect(m_debugToolBar, SIGNAL(delAllBreakPoints()), this, SLOT(OnDelAllBreakPoints()));
    connect(this, SIGNAL(updateDebugStatus(int)), m_debugToolBar, SLOT(OnUpdateDebugStatus(int)));
    connect(m_debugScriptAction, SIGNAL(gotoUpdateDebugStatus(int)), this, SLOT(OnUpdateDebugStatus(int)));
    // A new stack replaces the call-stack page's tree, which the variable
    // view may show: the view lets go first (connections of one signal are
    // served in the order they were made).
    connect(m_debugScriptAction, &DebugScriptAction::gotoUpdateStackInfo, this,
            [this] { m_variableModel->setupModelData(nullptr); });
    connect(m_debugScriptAction, SIGNAL(gotoUpdateStackInfo(TValueComponent*)), m_command,
            SLOT(OnUpdateStackInfo(TValueComponent*)));
    connect(m_command, SIGNAL(updateVariableInfo(QString, int, TValueComponent*, bool)), this,
            SLOT(OnUpdateVariableInfo(QString, int, TValueComponent*, bool)));

    connect(m_debugThread, SIGNAL(started()), m_debugScriptAction, SLOT(DoAction()));
    connect(m_debugThread, SIGNAL(finished()), m_debugScriptAction, SLOT(OnFinish()));
}

void MyMainWindow::debug()
{
    // The press does what the button says: "stop debug" only ever stops.
    switch (m_runState.debugPress()) {
    case RunControlState::Press::Stop:
        if (m_runState.debug() == RunControlState::Debug::Starting && pressedTooSoon())
            return;
        emit m_debugToolBar->debugStop();
        return;
    case RunControlState::Press::Connect:
        addDeviceIp();
        return;
    case RunControlState::Press::Start:
        break;
    default:
        return;
    }
    ManageProject* project = getCurrentProject(true);
    if (!project || !m_runScriptThread->isRunning() || m_debugThread->isRunning())
        return;
    m_debugProjectFile = project->getProjectFileName();
    m_debugScriptAction->setJob({m_debugProjectFile, ManageProject::getLocalIp(), m_ipAddress});
    m_debugScriptAction->setActionType(ActionType::Debug);
    // The session takes its controls at once (the documents turn read-only,
    // the tool bar's stop can give up a start that waits for the phone).
    // The phone answers that a script started when the debug package
    // arrives; that answer may come before the worker's report that it sent
    // the package, and is no run of the run button either way.
    m_runState.debugStarting();
    m_jobPressed.start();
    // The phone's answer to a stop sent before is no answer to this start.
    jobAskedFor();
    emit jobAsked();
    ActionThread::start(m_debugThread, m_debugScriptAction);
    showRunControls();
    emit debugScript();
}

void MyMainWindow::OnContinueDebugScript()
{
    if (!isDebugging()) {
        debug();
        return;
    }
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->HighlightDebuggingLine(-1);
    emit debugContinue();
}

void MyMainWindow::OnStopDebugScript()
{
    // The user's stop of a start whose package is on the phone: the start
    // ends quietly, so the pane says what was stopped.  (A lost link, which
    // ends it too, is said on its own.)
    if (m_runState.linked() && m_runState.debug() == RunControlState::Debug::Starting
        && m_runState.debugReachedPhone() && !m_runState.debugStopWasAsked())
        m_debugInfo->inputString(DebugScriptAction::stoppedWaitingText());
    if (isDebugging() && m_debugScriptAction->isRunning()) {
        // The debug script learns of it at its next poll.
        m_debugScriptAction->requestStop();
    } else if (isDebugging()) {
        emit debugStop();
    } else if (m_debugThread->isRunning()) {
        // Still starting: the start gives up at its next poll and reports
        // status 4, which ends the session.
        m_debugScriptAction->requestStop();
    }
    // The phone is told to stop what runs: the session's end need not.  A
    // start that was stopped ends by itself; its stop is not offered again.
    m_runState.debugStopAsked();
    showRunControls();
    // Only over a live link: after a loss the link's thread is ending and
    // would never serve the blocking call.  The phone's answer is awaited
    // as after the run button's stop.
    if (m_runState.linked() && m_runScriptThread->isRunning()) {
        emit stopRun();
        awaitStopAnswer(false);
    }
}

void MyMainWindow::OnDelAllBreakPoints()
{
    for (ManageFile* file : qAsConst(m_documents)) {
        if (auto* doc = qobject_cast<ManageDocument*>(file))
            doc->RemoveAllBreakpoints();
    }
    // At once, also when no session runs; a session's script is told below.
    SQLiteTool::GetInstance()->DelAllBreakPointData();
    if (m_debugThread->isRunning() && !m_debugScriptAction->DelAllBreakPointsSysn())
        emit delAllBreakPoints();
}

void MyMainWindow::OnUpdateDebugStatus(int status)
{
    if (status == 4 || (status == 3 && isDebugging())) {
        endDebugSession(status == 4);
        return;
    }
    if (status == 0 && m_runState.debug() != RunControlState::Debug::None)
        qInfo("debug start");
    // The tool bar follows the session's statuses; a report of a session
    // that has ended changes nothing.
    m_runState.debugStatus(status);
    showRunControls();
}

void MyMainWindow::endDebugSession(bool stopPhone)
{
    qInfo("debug stop");
    // The debuggee may still run on the phone when the session broke (the
    // phone's debugger detaches and lets it go on): it is stopped, as a stop
    // of the user's would have.  Why the session broke is the worker's to
    // say, once.
    const bool leftRunning = stopPhone && m_runState.debugReachedPhone() && !m_runState.debugStopWasAsked();
    // The script's next poll returns and the worker's thread ends by
    // itself; nothing here waits for it.
    m_debugScriptAction->setEnded();
    m_debugThread->quitLoop();
    m_runState.debugEnded();
    m_variableModel->setupModelData(nullptr);
    m_command->clearCallStackView();
    m_command->leaveCallstackWidget();
    // The debug button, the tool bar, the documents and the wait animation
    // come back as the session took them, whichever way it ended.
    showRunControls();
    if (leftRunning && m_runState.linked() && m_runScriptThread->isRunning()) {
        emit stopRun();
        awaitStopAnswer(false);
    }
}

void MyMainWindow::OnUpdateVariableInfo(QString file, int line, TValueComponent* component, bool highlight)
{
    m_variableModel->setupModelData(component);
    // The stop belongs to the project being debugged, whichever is selected.
    ManageProject* project = m_projects.value(m_debugProjectFile);
    if (!project)
        project = getCurrentProject(false);
    if (!project)
        return;
    if (highlight) {
        for (ManageFile* f : qAsConst(m_documents)) {
            if (auto* doc = qobject_cast<ManageDocument*>(f))
                doc->HighlightDebuggingLine(-1);
        }
    }
    // The name comes from the phone: only a file of the project's script
    // folder is opened.
    const QString src = project->getSourcePath();
    const QString path = QDir::cleanPath(src + QLatin1Char('/') + file);
    if (!file.isEmpty() && line > 0 && isPathInside(path, src) && QFileInfo(path).isFile()) {
        onJumpTopSymbol(path, line - 1, 0);
        ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
        if (highlight && doc && samePath(doc->getFileName(), path))
            doc->HighlightDebuggingLine(line - 1);
    }
    m_command->showCallstackWidget();
}

void MyMainWindow::SetDebuggingModle(bool on)
{
    // Documents opened meanwhile follow the same rule (addFileWidget).
    m_debugReadOnly = on;
    const int tabs = qMin(m_codeWidget->count(), m_documents.size());
    for (int i = 0; i < tabs; ++i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (!doc)
            continue;
        doc->getScintilla()->setReadOnly(on);
        if (!on)
            doc->HighlightDebuggingLine(-1);
    }
}

bool MyMainWindow::isDebuggedProjectFile(const QString& path) const
{
    // The script names files by their path below src, which a file of
    // another project may share: the document's project folder must be the
    // debugged one, whole and exactly.
    QString project;
    QString file;
    if (m_debugProjectFile.isEmpty() || !ManageDocument::storeKey(path, true, project, file))
        return false;
    const QString folder = QDir::cleanPath(path.left(path.size() - file.size() - 1));
    return folder == QDir::cleanPath(QFileInfo(m_debugProjectFile).absolutePath());
}

void MyMainWindow::OnAddOrRemoveBreakpoint(bool bIsAdd, QString file, int line)
{
    // Without a session the next one reads the store, which the document
    // has already written.  While a call of the debug script lets the
    // debuggee run, the change waits for the script's next poll; otherwise
    // it reaches the script at once.  A document of another project keeps
    // its markers to itself.
    if (!m_debugThread->isRunning())
        return;
    auto* doc = qobject_cast<ManageDocument*>(sender());
    if (!doc || !isDebuggedProjectFile(doc->getFileName()))
        return;
    if (!m_debugScriptAction->AddOrRemoveBreakpointSysn(bIsAdd, file, line))
        emit updateBreakpoint(bIsAdd, file, line);
}

void MyMainWindow::saveDebugProjectFiles(const QString& projectFile)
{
    saveProjectModifiedFiles(m_projects.value(projectFile));
}
