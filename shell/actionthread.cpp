/*
 * Starts and stops the worker threads of background actions: start moves the worker onto its
 * thread, clears any earlier stop request and starts the thread; stop asks the worker to stop,
 * quits the thread's event loop and waits for its end up to a deadline, keeping events other than
 * user input flowing in the caller's thread meanwhile.
 */
#include "shell/actionthread.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void registerActionType()
{
    qRegisterMetaType<ActionType>("ActionType");
}

MenuActionThread::MenuActionThread()
    : QThread(nullptr)
{
    QThread::setTerminationEnabled(true);
}

namespace ActionThread {

void start(QThread* thread, Action* worker)
{
    if (worker->thread() != thread)
        worker->moveToThread(thread);
    worker->clearStopRequest();
    thread->start(QThread::InheritPriority);
}

bool stop(QThread* thread, Action* worker, int timeoutMs)
{
    if (worker)
        worker->requestStop();
    if (!thread || !thread->isRunning())
        return true;
    thread->quit();
    if (thread == QThread::currentThread()) {
        qCritical("a worker thread cannot wait for its own end");
        return false;
    }

    // One deadline covers both waits: with 3000 ms given and 2900 spent in the loop, the final
    // wait gets 100 ms; it always gets at least 50 ms.
    QDeadlineTimer deadline(timeoutMs);
    if (!thread->wait(0)) {
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(int(qMax<qint64>(0, deadline.remainingTime())));
        // finished() may have come before the connection was made.
        if (!thread->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // finished() is emitted just before the thread really ends.
    if (thread->wait((unsigned long)qMax<qint64>(50, deadline.remainingTime())))
        return true;
    qCritical("a worker thread did not stop within %d ms; it is left running", timeoutMs);
    return false;
}

} // namespace ActionThread
