#pragma once
// What the debugger tests share: a project in a work folder, the window's
// side of the worker and a device-link worker that takes packages.

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <memory>

#include "device/debugscriptaction.h"
#include "device/tvaluecomponent.h"
#include "projects/manageproject.h"
#include "tests/common/ownedworker.h"

namespace DebugFixture {

// The project "Demo" in work with the given main.lua; its project file.
inline QString makeProject(const QString& work, const QByteArray& main)
{
    ManageProject p;
    const QString file = work + "/Demo/Demo.qmrproj";
    p.createMyProject(file, false);
    QFile f(p.getSourcePath() + "/main.lua");
    f.open(QIODevice::WriteOnly);
    f.write(main);
    return file;
}

// The window's side: saves are recorded with the thread they ran in.
class Window : public QObject, public DebugScriptWindow
{
    Q_OBJECT
public:
    QStringList saved;
    QList<QThread*> threads;
    void saveDebugProjectFiles(const QString& projectFile) override
    {
        saved << projectFile;
        threads << QThread::currentThread();
    }
};

// The device-link worker's side of the hand-over: takes every package
// (or refuses them all) and records where.
class Link : public QObject
{
    Q_OBJECT
public:
    bool accept = true;
    QStringList packages;
    QList<QThread*> threads;

public slots:
    void OnSendScript(QString path, bool* ok)
    {
        packages << path;
        threads << QThread::currentThread();
        *ok = accept;
    }
};

// The debugger worker on its thread, commanded and wired as the main
// window does it, with its reports recorded in the test's thread: events
// "start:<type>:<text>", "doing:..." and "finish:...", the statuses and the
// stack trees.
class Worker : public QObject
{
    Q_OBJECT
    OwnedWorker<DebugScriptAction> m_worker;

public:
    DebugScriptAction& action = m_worker.worker();
    MenuActionThread& thread = m_worker.thread();
    QStringList events;
    QList<int> statuses;
    QList<std::shared_ptr<TValueComponent>> stacks;

    Worker()
    {
        connect(&thread, &QThread::started, &action, &DebugScriptAction::DoAction);
        connect(&thread, &QThread::finished, &action, &DebugScriptAction::OnFinish);
        connect(this, &Worker::debugScript, &action, &DebugScriptAction::OnDebugScript);
        connect(this, &Worker::debugContinue, &action, &DebugScriptAction::OnContinueDebugScript);
        connect(this, &Worker::debugOver, &action, &DebugScriptAction::OnDebugOver);
        connect(this, &Worker::debugStep, &action, &DebugScriptAction::OnDebugStep);
        connect(this, &Worker::debugOut, &action, &DebugScriptAction::OnDebugOut);
        connect(this, &Worker::debugStop, &action, &DebugScriptAction::OnStopDebugScript);
        connect(this, &Worker::delAllBreakPoints, &action, &DebugScriptAction::OnDelAllBreakPoints);
        connect(this, &Worker::updateBreakpoint, &action, &DebugScriptAction::OnAddOrRemoveBreakpoint);
        const auto note = [this](const char* kind) {
            return [this, kind](ActionType t, const QString& m) { events << QString("%1:%2:%3").arg(kind).arg(t).arg(m); };
        };
        ActionThread::connectBlocking(&action, &ActionThread::Action::startAction, this, note("start"));
        ActionThread::connectBlocking(&action, &ActionThread::Action::doingAction, this, note("doing"));
        ActionThread::connectBlocking(&action, &ActionThread::Action::finishAction, this, note("finish"));
        connect(&action, &DebugScriptAction::gotoUpdateDebugStatus, this, [this](int s) { statuses << s; });
        connect(&action, &DebugScriptAction::gotoUpdateStackInfo, this,
                [this](TValueComponent* r) { stacks << std::shared_ptr<TValueComponent>(r); });
    }
    ~Worker() override { stop(); }

    void stop()
    {
        action.setEnded();
        m_worker.end();
    }

signals:
    void debugScript();
    void debugContinue();
    void debugOver();
    void debugStep();
    void debugOut();
    void debugStop();
    void delAllBreakPoints();
    void updateBreakpoint(bool on, QString file, int line);
};

} // namespace DebugFixture
