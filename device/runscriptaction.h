#pragma once
// The device-link worker: owns the phone link (ManageSocket) on a thread of
// its own, connects (with the emulator fallback for 127.0.0.1), packages and
// sends the current project, stops it, asks for screenshots, sends the
// debugger's packages and relays the link's signals.

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "shell/actionthread.h"

class ManageProject;
class ManageSocket;
class RunScriptWindow;
struct LinkFlags;

class RunScriptAction : public ActionThread::Action
{
    Q_OBJECT
public:
    RunScriptAction();
    ~RunScriptAction() override;

    // The job, written by the GUI thread right before it emits runScript().
    void setProject(ManageProject* project) { m_project = project; }
    ManageProject* project() const { return m_project; }
    void setWindow(RunScriptWindow* window) { m_window = window; }
    RunScriptWindow* window() const { return m_window; }
    void setActionType(ActionType type) { m_actionType = type; }
    ActionType actionType() const { return m_actionType; }

    // GUI thread: silences the link (an upload ends after its current frame).
    void Stop();
    // GUI thread: breaks off a connect request and the emulator fallback.
    void StopConnect();
    // Any thread (the owner's cooperative stop): ends the link's waits and
    // abandons a pending call into the window.
    void requestStop() override;

    ManageSocket* link() const { return m_link; }
    bool quitOnDisconnect() const { return m_quitOnDisconnect; }

signals:
    void connected(bool connected);
    void stopRunning(int state);
    void logMessage(const QString& text);
    void logMessages(QStringList lines);
    void changeDeviceName(const QString& name, const QString& appVersion);
    void getCatchScreen(const QString& path);
    void sockError();
    void connectResult(bool ok);

public slots:
    void DoAction() override;
    void OnConnectSocket(QString ip, quint16 port, bool report);
    void OnDisConnectLink(bool quit);
    void OnStopRun();
    void OnRunScript();
    void OnScreenshot(int orientation);
    void OnConnected(bool connected);
    void OnFinish() override;
    void OnSendScript(QString path, bool* ok);

private:
    struct WindowCall;

    void RunProject();
    // Runs fn with the window in the GUI thread and waits for it.  While it
    // waits the worker still serves stop, drop and the debugger's uploads
    // (the GUI thread may be blocked delivering one of them); other commands
    // are kept for afterwards.  False when the wait was abandoned (the
    // thread is ending); abandoned then runs in the GUI thread after fn if fn
    // had already begun.
    bool callInWindow(const std::function<void(RunScriptWindow*)>& fn,
                      const std::function<void()>& abandoned = {});
    bool deferWhileWaiting(std::function<void()> command);

    ManageProject* m_project = nullptr;
    ManageSocket* m_link = nullptr;
    RunScriptWindow* m_window = nullptr;
    ActionType m_actionType = RunScript;
    bool m_quitOnDisconnect = true;

    std::shared_ptr<LinkFlags> m_flags;
    std::shared_ptr<std::atomic<bool>> m_windowCallsCancelled;
    bool m_waitingForWindow = false;
    bool m_windowCallAbandoned = false;
    QList<std::function<void()>> m_deferred;
};
