#pragma once
// Temporary stand-in for the device-link worker until the device link's own
// RunScriptAction is merged (that one replaces this file): the signals and
// slots the main window wires, without a phone link.

#include <QString>
#include <QStringList>

#include "shell/actionthread.h"

class RunScriptAction : public ActionThread::Action
{
    Q_OBJECT
public:
    RunScriptAction() = default;

signals:
    void connected(bool up);
    void stopRunning(int type);
    void logMessage(const QString& line);
    void logMessages(QStringList lines);
    void changeDeviceName(const QString& name, const QString& appVersion);
    void getCatchScreen(const QString& path);
    void sockError();
    void connectResult(bool ok);

public slots:
    void DoAction() override {}
    void OnConnectSocket(QString address, quint16 port, bool report)
    {
        Q_UNUSED(address); Q_UNUSED(port); Q_UNUSED(report);
        emit connectResult(false);
    }
    void OnDisConnectLink(bool quitThread) { if (quitThread) thread()->quit(); }
    void OnStopRun() {}
    void OnRunScript() {}
    void OnScreenshot(int orientation) { Q_UNUSED(orientation); emit getCatchScreen(QString()); }
    void OnConnected(bool up) { Q_UNUSED(up); }
    void OnFinish() override {}
    void OnSendScript(QString package, bool* connected) { Q_UNUSED(package); if (connected) *connected = false; }
};
