#pragma once
// The device-link worker: owns the phone link (ManageSocket) on a thread of
// its own, connects (with the emulator fallback for 127.0.0.1), packages and
// sends a project, stops it, asks for screenshots, sends the debugger's
// packages and relays the link's signals.
//
// Everything a job needs travels by value in its request: the worker never
// holds a pointer into an object of the GUI thread, and it never waits for
// the GUI thread.  The GUI thread never waits for the worker either: every
// command arrives queued, and Stop(), StopJob(), StopConnect() and
// requestStop() only set flags that the link and the package build read
// between their steps.

#include <QMetaType>
#include <QString>
#include <atomic>
#include <memory>

#include "common/actionthread.h"
#include "base/handover.h"

class ManageSocket;
struct LinkFlags;

// One job: package the project of projectFile (its files as they are on
// disk; the window has saved its documents, or built the preview project,
// before it asks) and send it to the phone.
struct RunRequest
{
    ActionType type = RunScript;
    QString projectFile;
    // The worker's count of StopJob() calls when the window asked for the
    // job (jobStops()): a StopJob() since, also one made while the request
    // still waited behind the worker's other work, stops it.
    quint64 stopsBefore = 0;

    // The package file: beside the project file, named after it, ".qmr".
    QString packagePath() const;
};
Q_DECLARE_METATYPE(RunRequest)

// What the phone says of itself as the link comes up.
struct DeviceName
{
    QString name;
    QString appVersion;
};

class RunScriptAction : public ActionThread::Action
{
    Q_OBJECT
public:
    RunScriptAction();
    ~RunScriptAction() override;

    // GUI thread: silences the link (an upload ends after its current frame,
    // waits and reconnects give up) until the next TCP connection.
    void Stop();
    // GUI thread: breaks off a connect request and the emulator fallback.
    void StopConnect();
    // Any thread (the run's Stop): a package being built for a job asked
    // for before is given up between its files and not sent.  The queued
    // stop the phone gets is sent as before.
    void StopJob() { ++m_jobStops; }
    quint64 jobStops() const { return m_jobStops.load(); }
    // Any thread (the owner's cooperative stop): ends the link's waits.
    void requestStop() override;

    // The link (tests look at it from their own thread).
    ManageSocket* link() const { return m_link; }
    bool quitOnDisconnect() const { return m_quitOnDisconnect; }
    // The phone's name and app version as changeDeviceName last gave them,
    // from any thread.  A receiver connected blocking-queued reads them here
    // rather than from the signal's arguments (see HandOver).
    DeviceName deviceName() const { return m_deviceName.get(); }
    // What the pane says of a job whose package never went out because the
    // link was closed first.
    static QString abandonedText(ActionType type);

signals:
    void connected(bool connected);
    void stopRunning(int state);
    void logMessage(const QString& text);
    void logMessages(QStringList lines);
    void changeDeviceName(const QString& name, const QString& appVersion);
    void getCatchScreen(const QString& path);
    void sockError();
    // A connect request's answer; when it failed, why (empty: not known,
    // or given up).
    void connectResult(bool ok, const QString& why = QString());

public slots:
    void DoAction() override;
    void OnConnectSocket(QString ip, quint16 port, bool report);
    void OnDisConnectLink(bool quit);
    void OnStopRun();
    void OnRunScript(RunRequest request);
    void OnScreenshot(int orientation);
    // The user gave up the screenshots asked for: the pictures that come
    // for them are left out.
    void OnScreenshotGivenUp();
    // A debug session was asked for: its package is on its way, and the
    // stops sent before it concern what ran before it.
    void OnJobAsked();
    void OnConnected(bool connected);
    void OnFinish() override;
    void OnSendScript(QString path, bool* ok);

private:
    void RunProject(const RunRequest& request);
    // A job whose package has not gone out while the link is being dropped
    // is abandoned: true, and the pane is told.
    bool abandoned(ActionType type);

    std::atomic<ManageSocket*> m_link{nullptr};
    std::atomic<bool> m_quitOnDisconnect{true};
    std::atomic<quint64> m_jobStops{0};
    std::shared_ptr<LinkFlags> m_flags;
    HandOver<DeviceName> m_deviceName;
};
