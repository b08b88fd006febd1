#pragma once
// Background workers: a worker object derived from ActionThread::Action lives
// on a MenuActionThread of its own.  The owner connects the thread's
// started() to DoAction() and finished() to OnFinish(), moves the worker to
// the thread and starts it (ActionThread::start); both slots then run in the
// worker's thread.  ActionThread::stop ends it cooperatively.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>

#include "base/handover.h"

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

// A progress report: the kind of job and the text of a startAction,
// doingAction or finishAction.
struct ActionProgress
{
    ActionType type = LocalRun;
    QString text;
};

namespace ActionThread {

class Action : public QObject
{
    Q_OBJECT
public:
    Action();

    // Asks a running job to end soon; callable from any thread.  Workers with
    // long loops or an interpreter check stopRequested() and return; a worker
    // that waits on something of its own overrides this to wake it as well
    // (and calls the base).
    virtual void requestStop() { m_stopRequested.store(true); }
    bool stopRequested() const { return m_stopRequested.load(); }
    void clearStopRequest() { m_stopRequested.store(false); }

    // The progress report this worker sent last, from any thread: recorded
    // before any receiver of the signal is called.  A receiver connected
    // blocking-queued reads the report here (connectBlocking does), never
    // from the signal's arguments.
    ActionProgress lastProgress() const { return m_progress.get(); }

signals:
    void startAction(ActionType type, QString msg);
    void finishAction(ActionType type, QString msg);
    void doingAction(ActionType type, QString msg);

public slots:
    virtual void DoAction() = 0;
    virtual void OnFinish() = 0;

private:
    std::atomic<bool> m_stopRequested{false};
    HandOver<ActionProgress> m_progress;
};

// Connects one of worker's progress signals to handler, called with the
// report in receiver's thread while the worker waits (blocking-queued).  The
// report comes through lastProgress(), under a standard lock: the signal's
// arguments would be read off the worker's stack and handed back through
// Qt's own semaphore, which the thread sanitizer does not see.
template <typename Handler>
QMetaObject::Connection connectBlocking(Action* worker, void (Action::*signal)(ActionType, QString),
                                        const QObject* receiver, Handler handler)
{
    return QObject::connect(
        worker, signal, receiver,
        [worker, handler] {
            const ActionProgress report = worker->lastProgress();
            handler(report.type, report.text);
        },
        Qt::BlockingQueuedConnection);
}

// Moves `worker` to `thread` when it is not there yet, clears its stop
// request and starts the thread with the inherited priority.  Call it from
// the thread the worker was created in (first start) or any later time
// after the thread has finished.
void start(QThread* thread, Action* worker);

// Ends a worker's thread cooperatively: asks the worker to stop, ends the
// thread's event loop and waits at most `timeoutMs` for the thread to
// finish.  While it waits the calling thread keeps serving its posted events
// except user input, so a worker blocked in a blocking-queued report to the
// caller can finish.  The thread is never terminated (it may hold a lock or
// an interpreter): false means it is still running, which is logged; the
// owner must then keep the thread and the worker alive.
// Call it before the owner's own parts are torn down, since reports the
// worker still sends are delivered while it waits.
bool stop(QThread* thread, Action* worker, int timeoutMs);

// Records a thread whose owner gave up waiting for it (its own bounded wait
// ran out) as left running, as stop does.
void leaveRunning(QThread* thread);

// How many threads a stop gave up on are still running.  While one runs,
// nothing it may use (the protobuf library, the application object) may be
// torn down: the program then ends without tearing down at all.
int leftRunning();

} // namespace ActionThread

class MenuActionThread : public QThread
{
    Q_OBJECT
public:
    MenuActionThread();

    // For the thread sanitizer: the end of the thread (its last step) and
    // the owner's taking of it (after a successful wait); nothing otherwise.
    void announceEnd();
    void takeEnd();

    // QThread::quit() under the lock that the thread's last step takes.
    // A quit, like every call queued to the thread's loop before it, wakes
    // the loop through a descriptor of GLib's that the thread closes as it
    // ends; the lock orders the wake-up before the close, where Qt's own
    // locks are invisible to the thread sanitizer.
    void quitLoop();

private:
    std::mutex m_endLock;
};
