#pragma once
// Background workers: a worker object derived from ActionThread::Action lives
// on a MenuActionThread of its own.  The owner moves the worker to the thread
// and starts it; the thread's started() runs DoAction() and its finished()
// runs OnFinish(), both in the worker's thread.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>

enum ActionType : int {
    LocalRun = 0,   // the current Lua file in the computer's own interpreter
    RunScript = 1,  // package and run the current project on the phone
    PreviewUi = 2,  // preview the current project's UI on the phone
    Debug = 3       // a debugging run of the current project
};
Q_DECLARE_METATYPE(ActionType)

// Registers ActionType under the name "ActionType"; call before any queued
// connection that carries it is made.  Safe to call more than once.
void registerActionType();

namespace ActionThread {

class Action : public QObject
{
    Q_OBJECT
public:
    Action() : QObject(nullptr) {}

signals:
    void startAction(ActionType type, QString msg);
    void finishAction(ActionType type, QString msg);
    void doingAction(ActionType type, QString msg);

public slots:
    virtual void DoAction() = 0;
    virtual void OnFinish() = 0;
};

} // namespace ActionThread

class MenuActionThread : public QThread
{
    Q_OBJECT
public:
    MenuActionThread();
};
