#include "device/runcontrolstate.h"

#include <algorithm>

bool RunControlState::Look::operator==(const Look& o) const
{
    return runEnabled == o.runEnabled && runSaysStop == o.runSaysStop && previewEnabled == o.previewEnabled
           && previewSaysStop == o.previewSaysStop && debugEnabled == o.debugEnabled
           && debugSaysStop == o.debugSaysStop && menuRun == o.menuRun && menuPreview == o.menuPreview
           && menuStop == o.menuStop && waitBeside == o.waitBeside && documentsReadOnly == o.documentsReadOnly
           && debugBarStatus == o.debugBarStatus && debugBarCanStart == o.debugBarCanStart;
}

RunControlState::Look RunControlState::look() const
{
    Look l;
    // A button reads "stop" from the moment its job was asked for.
    l.runSaysStop = m_running || m_job == ActionType::RunScript;
    l.previewSaysStop = m_previewing || m_job == ActionType::PreviewUi;
    l.debugSaysStop = m_debug != Debug::None;
    // A control is on exactly when a press on it does something.
    l.runEnabled = runPress() != Press::Nothing;
    l.previewEnabled = previewPress() != Press::Nothing;
    l.debugEnabled = debugPress() != Press::Nothing;
    // The menu's "run" and "preview ui" only start; "stop running" only
    // stops: what the phone runs or may still run, the run or preview on
    // its way, the exports.
    l.menuRun = l.runEnabled && !l.runSaysStop;
    l.menuPreview = l.previewEnabled && !l.previewSaysStop;
    l.menuStop = m_running || m_previewing || m_phoneMayRun || jobStoppable() || exportsStoppable();
    if (m_job != LocalRun)
        l.waitBeside = m_job;
    else if (m_debug == Debug::Starting)
        l.waitBeside = ActionType::Debug;
    l.documentsReadOnly = m_debug != Debug::None;
    l.debugBarStatus = m_debug == Debug::None ? 3 : m_debugStatus;
    l.debugBarCanStart = l.debugEnabled;
    return l;
}

bool RunControlState::jobStoppable() const
{
    return (m_job == ActionType::RunScript || m_job == ActionType::PreviewUi) && !m_jobStopAsked;
}

RunControlState::Press RunControlState::runPress() const
{
    if (m_job == ActionType::RunScript)
        return jobStoppable() ? Press::Stop : Press::Nothing;
    if (m_job != LocalRun)
        return Press::Nothing;
    if (m_running)
        return Press::Stop;
    if (m_exports > 0)
        return Press::Nothing;
    if (!m_linked)
        return Press::Connect;
    return m_previewing ? Press::StopFirst : Press::Start;
}

RunControlState::Press RunControlState::previewPress() const
{
    if (m_job == ActionType::PreviewUi)
        return jobStoppable() ? Press::Stop : Press::Nothing;
    if (m_job != LocalRun)
        return Press::Nothing;
    if (m_previewing)
        return Press::Stop;
    if (m_exports > 0)
        return Press::Nothing;
    if (!m_linked)
        return Press::Connect;
    return m_running ? Press::StopFirst : Press::Start;
}

RunControlState::Press RunControlState::debugPress() const
{
    // A session stops from the moment it was asked for: while its package
    // is built and sent, and while it waits for the phone's debugger.  An
    // export holds no debug session (it packages a copy of its own).
    if (m_debug == Debug::On)
        return Press::Stop;
    if (m_debug == Debug::Starting)
        return m_debugStopAsked ? Press::Nothing : Press::Stop;
    if (m_job != LocalRun)
        return Press::Nothing;
    if (!m_linked)
        return Press::Connect;
    // What runs on the phone would be replaced by the debug package.
    if (m_running || m_previewing)
        return Press::Nothing;
    return Press::Start;
}

void RunControlState::linkUp()
{
    m_linked = true;
}

void RunControlState::linkLost()
{
    // The debug session ends through the window's own path (its worker is
    // told first, and its end report follows); everything else of the link
    // ends here, the debug session's packaging included.
    m_linked = false;
    m_job = LocalRun;
    m_jobStopAsked = false;
    m_running = false;
    m_previewing = false;
    m_phoneMayRun = false;
}

void RunControlState::takeJob(ActionType type)
{
    m_job = type;
    m_jobStopAsked = false;
}

bool RunControlState::endJob(ActionType type, bool success)
{
    if (type == LocalRun || m_job != type)
        return false;
    m_job = LocalRun;
    m_jobStopAsked = false;
    if (!success)
        return true;
    switch (type) {
    case ActionType::RunScript:
        m_running = true;
        break;
    case ActionType::PreviewUi:
        m_previewing = true;
        break;
    case ActionType::Debug:
        m_debugPackageSent = m_debug != Debug::None;
        break;
    default:
        break;
    }
    return true;
}

void RunControlState::dropJob()
{
    m_job = LocalRun;
    m_jobStopAsked = false;
}

void RunControlState::phoneStarted()
{
    if (m_debugRunPending) {
        m_debugRunPending = false;
        return;
    }
    m_running = true;
}

void RunControlState::phoneStopped()
{
    m_running = false;
    m_previewing = false;
    m_phoneMayRun = false;
}

void RunControlState::stopNotConfirmed(bool freesRun)
{
    if (!m_linked)
        return;
    m_phoneMayRun = true;
    if (freesRun) {
        m_running = false;
        m_previewing = false;
    }
}

void RunControlState::debugStarting()
{
    m_debug = Debug::Starting;
    m_job = ActionType::Debug;
    m_debugStatus = 0;
    m_debugRunPending = true;
    m_debugPackageSent = false;
    m_debugStopAsked = false;
}

void RunControlState::debugStatus(int status)
{
    if (m_debug == Debug::None)
        return;  // a report of a session that has ended
    switch (status) {
    case 0:
        m_debug = Debug::On;
        m_debugStatus = 0;
        m_debugRunPending = false;
        break;
    case 1:
    case 2:
    case 3:
        m_debugStatus = status;
        break;
    default:
        break;
    }
}

void RunControlState::debugEnded()
{
    m_debug = Debug::None;
    m_debugStatus = 0;
    m_debugRunPending = false;
    m_debugPackageSent = false;
    m_debugStopAsked = false;
    if (m_job == ActionType::Debug)
        m_job = LocalRun;
}

void RunControlState::exportStarted()
{
    ++m_exports;
    m_exportStopAsked = false;
}

void RunControlState::exportEnded()
{
    m_exports = std::max(0, m_exports - 1);
    if (m_exports == 0)
        m_exportStopAsked = false;
}
