#pragma once
// Stand-in until the debugger lands: the debugger worker with the signals and
// slots the main window wires.  It reports that debugging is not available.

#include <QString>

#include "shell/actionthread.h"

class TValueComponent;

class DebugScriptAction : public ActionThread::Action
{
    Q_OBJECT
public:
    DebugScriptAction() = default;

signals:
    void gotoUpdateDebugStatus(int status);
    void gotoUpdateStackInfo(TValueComponent* root);
    void sendScript(QString package, bool* connected);

public slots:
    void DoAction() override {}
    void OnFinish() override {}
    void OnDebugScript();
    void OnContinueDebugScript() {}
    void OnStopDebugScript() { emit gotoUpdateDebugStatus(3); }
    void OnDebugOver() {}
    void OnDebugStep() {}
    void OnDebugOut() {}
    void OnDelAllBreakPoints() {}
    void OnAddOrRemoveBreakpoint(bool on, QString file, int line) { Q_UNUSED(on); Q_UNUSED(file); Q_UNUSED(line); }
};
