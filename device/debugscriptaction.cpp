#include "device/debugscriptaction.h"

void DebugScriptAction::OnDebugScript()
{
    emit startAction(Debug, QString());
    emit doingAction(Debug, tr("the debugger is not available in this build"));
    emit finishAction(Debug, tr("the debugger is not available in this build"));
    emit gotoUpdateDebugStatus(4);
}
