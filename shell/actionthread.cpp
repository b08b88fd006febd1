#include "shell/actionthread.h"

void registerActionType()
{
    qRegisterMetaType<ActionType>("ActionType");
}

MenuActionThread::MenuActionThread()
    : QThread(nullptr)
{
    QThread::setTerminationEnabled(true);
}
