#include "device/runscriptaction.h"

#include <QThread>

#include "base/threadcall.h"
#include "device/managesocket.h"
#include "device/vmconnecthelper.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"

QString RunRequest::packagePath() const
{
    QString path = projectFile;
    return path.replace(QLatin1String("qmrproj"), QLatin1String("qmr"));
}

RunScriptAction::RunScriptAction()
    : m_flags(std::make_shared<LinkFlags>())
{
    registerActionType();
    qRegisterMetaType<bool*>("bool*");
    qRegisterMetaType<quint16>("quint16");
    qRegisterMetaType<RunRequest>("RunRequest");
}

RunScriptAction::~RunScriptAction() = default;

void RunScriptAction::DoAction()
{
    m_flags->ending = false;
    auto* link = new ManageSocket(this, m_flags);
    m_link = link;
    connect(link, &ManageSocket::logMessage, this, &RunScriptAction::logMessage);
    connect(link, &ManageSocket::logMessages, this, &RunScriptAction::logMessages);
    connect(link, &ManageSocket::stopRunning, this, &RunScriptAction::stopRunning);
    connect(link, &ManageSocket::changeDeviceName, this, [this](const QString& name, const QString& appVersion) {
        m_deviceName.put({name, appVersion});
        emit changeDeviceName(name, appVersion);
    });
    connect(link, &ManageSocket::getCatchScreen, this, &RunScriptAction::getCatchScreen);
    connect(link, &ManageSocket::sockError, this, &RunScriptAction::sockError);
    connect(link, &ManageSocket::connected, this, &RunScriptAction::OnConnected);
    // A connect request whose connection came up is answered once the phone
    // has said its name, or has not within the link's bound.
    connect(link, &ManageSocket::connectAnswered, this, &RunScriptAction::connectResult);
}

void RunScriptAction::OnFinish()
{
    if (ManageSocket* link = m_link.exchange(nullptr))
        link->deleteLater();
}

void RunScriptAction::Stop()
{
    m_flags->paused = true;
}

void RunScriptAction::StopConnect()
{
    m_flags->stopConnect = true;
    VMConnectHelper::sStopConnect = true;
    // A request that already has its connection and waits for the phone's
    // name is given up in the link's thread.
    ThreadCall::post(this, [this] {
        if (ManageSocket* link = m_link.load())
            link->abandonConnect();
    });
}

void RunScriptAction::requestStop()
{
    Action::requestStop();
    m_flags->ending = true;
    m_flags->stopConnect = true;
    VMConnectHelper::sStopConnect = true;
}

void RunScriptAction::OnConnectSocket(QString ip, quint16 port, bool report)
{
    if (!m_link) {
        emit connectResult(false);
        return;
    }
    // A new request: whatever an earlier one was told to give up is over.
    VMConnectHelper::sStopConnect = false;
    bool ok = m_link.load()->connectHost(ip, port, report);
    if (!ok && ip == QLatin1String("127.0.0.1") && !VMConnectHelper::sStopConnect && !stopRequested()) {
        VMConnectHelper helper(ip);
        if (helper.ConnectVM())
            ok = m_link.load()->connectHost(ip, port, report);
        if (!helper.configProblem().isEmpty())
            emit logMessage(QStringLiteral("error:") + helper.configProblem());
    }
    // Up: the link answers once the phone has said its name (or not).
    if (!ok)
        emit connectResult(false, m_link.load()->connectFailure());
}

void RunScriptAction::OnConnected(bool connected)
{
    if (!connected && m_quitOnDisconnect)
        QThread::currentThread()->quit();
    emit this->connected(connected);
}

void RunScriptAction::OnDisConnectLink(bool quit)
{
    m_quitOnDisconnect = quit;
    if (m_link)
        m_link.load()->disConnectLink();
}

void RunScriptAction::OnStopRun()
{
    if (m_link)
        m_link.load()->stopRun();
}

void RunScriptAction::OnScreenshot(int orientation)
{
    if (m_link)
        m_link.load()->catchScreen(orientation);
    else
        emit getCatchScreen(QString());
}

void RunScriptAction::OnScreenshotGivenUp()
{
    if (m_link)
        m_link.load()->giveUpScreenshots();
}

void RunScriptAction::OnJobAsked()
{
    if (m_link)
        m_link.load()->jobComing();
}

bool RunScriptAction::abandoned(ActionType type)
{
    // The link is being dropped (the user disconnects or connects another
    // phone): a package that has not gone out by now is not sent, and the
    // job says so; an upload under way is cut short by the link, which says
    // that it was not delivered.
    if (!m_flags->paused)
        return false;
    emit doingAction(type, QStringLiteral("error:") + abandonedText(type));
    return true;
}

QString RunScriptAction::abandonedText(ActionType type)
{
    switch (type) {
    case ActionType::PreviewUi:
        return tr("the preview was abandoned: the connection to the phone was closed");
    case ActionType::Debug:
        return tr("the debug session was abandoned: the connection to the phone was closed");
    default:
        return tr("the run was abandoned: the connection to the phone was closed");
    }
}

void RunScriptAction::OnSendScript(QString path, bool* ok)
{
    // The link has told the pane why a package did not go.
    const bool sent = m_link && !abandoned(ActionType::Debug) && m_link.load()->runScript(path).isEmpty();
    // A package that could not be sent is no success for the debugger.
    if (ok)
        *ok = sent && m_link.load()->isConnected();
}

void RunScriptAction::OnRunScript(RunRequest request)
{
    OnJobAsked();
    emit startAction(request.type, QString());
    RunProject(request);
}

void RunScriptAction::RunProject(const RunRequest& request)
{
    const ActionType type = request.type;
    if (request.projectFile.isEmpty()) {
        emit doingAction(type, tr("An error occurred while trying to run the script"));
        emit finishAction(type, QString());
        return;
    }
    emit doingAction(type, tr("Be being packaged script, please later"));

    // The worker's own project object, read from disk: nothing of the
    // window's projects is touched here.
    const QString path = request.packagePath();
    // A Stop pressed since the window asked, the link's drop or the quit
    // ends the build between its files (a large project would hold the
    // worker, and a disconnect or the quit behind it, for long), and a
    // package built by then does not go.
    const quint64 stopsBefore = request.stopsBefore;
    const auto stopped = [this, stopsBefore] {
        return stopRequested() || m_flags->paused || m_jobStops.load() != stopsBefore;
    };
    QString error;
    {
        ManageProject project;
        error = project.openMyProject(request.projectFile);
        if (error.isEmpty())
            error = project.zipProject(path, false, stopped);
    }
    if (stopped()) {
        // Not the build's failure: the link's drop says it was abandoned,
        // a Stop that it was stopped.
        if (!abandoned(type))
            emit doingAction(type, packageStoppedText());
        emit finishAction(type, QString());
        return;
    }
    if (!error.isEmpty()) {
        // The words of the export's own failure: a run fails in building the
        // same package.
        emit doingAction(type, QObject::tr("export script failed:") + error);
        emit finishAction(type, QString());
        return;
    }
    // The link has told the pane why a package did not go; the job ends
    // without success then.
    const bool sent = m_link && m_link.load()->runScript(path).isEmpty();
    // One rule for the end of a job: it is reported unless the link was lost
    // meanwhile, which has reached the window as connected(false) already.
    if (m_link && m_link.load()->isConnected())
        emit finishAction(type, sent ? QStringLiteral("success") : QString());
}
