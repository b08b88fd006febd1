#include "device/runscriptaction.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QtDebug>

#include "device/managesocket.h"
#include "device/runscriptwindow.h"
#include "device/vmconnecthelper.h"
#include "projects/manageproject.h"

RunScriptWindow::~RunScriptWindow() = default;

struct RunScriptAction::WindowCall
{
    QMutex lock;
    bool started = false;
    bool done = false;
    bool abandoned = false;
    QEventLoop* wait = nullptr;  // the worker's wait, while it runs
};

RunScriptAction::RunScriptAction()
    : m_flags(std::make_shared<LinkFlags>())
    , m_windowCallsCancelled(std::make_shared<std::atomic<bool>>(false))
{
    registerActionType();
    qRegisterMetaType<bool*>("bool*");
    qRegisterMetaType<quint16>("quint16");
}

RunScriptAction::~RunScriptAction() = default;

void RunScriptAction::DoAction()
{
    m_windowCallsCancelled->store(false);
    m_link = new ManageSocket(this, m_flags);
    connect(m_link, &ManageSocket::logMessage, this, &RunScriptAction::logMessage);
    connect(m_link, &ManageSocket::logMessages, this, &RunScriptAction::logMessages);
    connect(m_link, &ManageSocket::stopRunning, this, &RunScriptAction::stopRunning);
    connect(m_link, &ManageSocket::changeDeviceName, this, &RunScriptAction::changeDeviceName);
    connect(m_link, &ManageSocket::getCatchScreen, this, &RunScriptAction::getCatchScreen);
    connect(m_link, &ManageSocket::sockError, this, &RunScriptAction::sockError);
    connect(m_link, &ManageSocket::connected, this, &RunScriptAction::OnConnected);
}

void RunScriptAction::OnFinish()
{
    if (m_link) {
        m_link->deleteLater();
        m_link = nullptr;
    }
}

void RunScriptAction::Stop()
{
    m_flags->paused = true;
}

void RunScriptAction::StopConnect()
{
    m_flags->stopConnect = true;
    VMConnectHelper::sStopConnect = true;
}

void RunScriptAction::requestStop()
{
    Action::requestStop();
    m_flags->paused = true;
    m_flags->stopConnect = true;
    VMConnectHelper::sStopConnect = true;
    m_windowCallsCancelled->store(true);
}

bool RunScriptAction::deferWhileWaiting(std::function<void()> command)
{
    if (!m_waitingForWindow)
        return false;
    m_deferred.append(std::move(command));
    return true;
}

void RunScriptAction::OnConnectSocket(QString ip, quint16 port, bool report)
{
    if (deferWhileWaiting([this, ip, port, report] { OnConnectSocket(ip, port, report); }))
        return;
    if (!m_link) {
        emit connectResult(false);
        return;
    }
    VMConnectHelper::sStopConnect = false;
    bool ok = m_link->connectHost(ip, port, report);
    if (!ok && ip == QLatin1String("127.0.0.1") && !VMConnectHelper::sStopConnect) {
        VMConnectHelper helper(ip);
        if (helper.ConnectVM())
            ok = m_link->connectHost(ip, port, report);
    }
    emit connectResult(ok);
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
        m_link->disConnectLink();
}

void RunScriptAction::OnStopRun()
{
    if (m_link)
        m_link->stopRun();
}

void RunScriptAction::OnScreenshot(int orientation)
{
    if (deferWhileWaiting([this, orientation] { OnScreenshot(orientation); }))
        return;
    if (m_link)
        m_link->catchScreen(orientation);
    else
        emit getCatchScreen(QString());
}

void RunScriptAction::OnSendScript(QString path, bool* ok)
{
    const bool sent = m_link && m_link->runScript(path);
    // A package that could not be sent is no success for the debugger.
    if (ok)
        *ok = sent && m_link->isConnected();
}

void RunScriptAction::OnRunScript()
{
    if (deferWhileWaiting([this] { OnRunScript(); }))
        return;
    emit startAction(m_actionType, QString());
    m_windowCallAbandoned = false;
    RunProject();

    // Commands that arrived while the window worked run now, in order;
    // when the thread is ending they belong to no connection any more.
    const QList<std::function<void()>> later = m_deferred;
    m_deferred.clear();
    if (m_windowCallAbandoned)
        return;
    for (const auto& command : later)
        QMetaObject::invokeMethod(this, command, Qt::QueuedConnection);
}

void RunScriptAction::RunProject()
{
    const ActionType type = m_actionType;
    if (!m_project) {
        emit doingAction(type, tr("An error occurred while trying to run the script"));
        emit finishAction(type, QString());
        return;
    }
    emit doingAction(type, tr("Be being packaged script, please later"));

    bool ownsProject = false;
    if (type == PreviewUi) {
        struct Result
        {
            ManageProject* project;
            bool made = false;
        };
        auto result = std::make_shared<Result>(Result{m_project});
        const bool answered = callInWindow(
            [result](RunScriptWindow* w) { result->made = w->CreateTempProjiect(result->project); },
            [result] {
                if (result->made)
                    delete result->project;
            });
        if (!answered || !result->made) {
            emit finishAction(type, QString());
            return;
        }
        m_project = result->project;
        ownsProject = true;
    } else {
        ManageProject* project = m_project;
        if (!callInWindow([project](RunScriptWindow* w) { w->saveProjectModifiedFiles(project); })) {
            emit finishAction(type, QString());
            return;
        }
    }

    const QString path = m_project->getProjectFileName().replace(QLatin1String("qmrproj"), QLatin1String("qmr"));
    const QString error = m_project->zipProject(path, false);
    bool sent = false;
    if (error.isEmpty() && m_link)
        sent = m_link->runScript(path);
    if (ownsProject) {
        delete m_project;
        m_project = nullptr;
    }
    if (!error.isEmpty()) {
        emit doingAction(type, tr("export script failed:") + error);
        emit finishAction(type, QString());
        return;
    }
    // A lost link has already reached the window as connected(false).
    if (m_link && m_link->isConnected())
        emit finishAction(type, sent ? QStringLiteral("success") : QString());
}

bool RunScriptAction::callInWindow(const std::function<void(RunScriptWindow*)>& fn,
                                   const std::function<void()>& abandoned)
{
    RunScriptWindow* window = m_window;
    QObject* target = dynamic_cast<QObject*>(window);
    if (!target) {
        if (window)
            qCritical() << "the run window is no QObject; its operations cannot be called";
        return window == nullptr;
    }
    if (target->thread() == QThread::currentThread()) {
        fn(window);
        return true;
    }

    auto call = std::make_shared<WindowCall>();
    auto cancelled = m_windowCallsCancelled;
    QMetaObject::invokeMethod(
        target,
        [call, cancelled, window, fn, abandoned] {
            {
                QMutexLocker l(&call->lock);
                if (call->abandoned || cancelled->load())
                    return;
                call->started = true;
            }
            fn(window);
            QMutexLocker l(&call->lock);
            call->done = true;
            if (call->wait)
                QMetaObject::invokeMethod(call->wait, "quit", Qt::QueuedConnection);
            if (call->abandoned && abandoned)
                abandoned();
        },
        Qt::QueuedConnection);

    QEventLoop wait;
    {
        QMutexLocker l(&call->lock);
        if (call->done)
            return true;
        call->wait = &wait;
    }
    m_waitingForWindow = true;
    // Returns on the window's quit, or at once when the thread is ending.
    wait.exec();
    m_waitingForWindow = false;
    QMutexLocker l(&call->lock);
    call->wait = nullptr;
    if (!call->done) {
        call->abandoned = true;
        m_windowCallAbandoned = true;
    }
    return call->done;
}
