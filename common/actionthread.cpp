#include "common/actionthread.h"

#include <QDebug>
#include <QSet>
#include <mutex>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void registerActionType()
{
    qRegisterMetaType<ActionType>("ActionType");
}

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

MenuActionThread::MenuActionThread()
    : QThread(nullptr)
{
    QThread::setTerminationEnabled(true);
}

void MenuActionThread::announceEnd()
{
    // After a quit under this lock (quitLoop) the loop cannot have ended
    // before the lock was let go.
    { std::lock_guard<std::mutex> locker(m_endLock); }
    // The thread sanitizer cannot see Qt's own signal that a thread has
    // ended; what the thread did before is handed to whoever waited for it.
#if defined(__SANITIZE_THREAD__)
    __tsan_release(this);
#endif
}

void MenuActionThread::quitLoop()
{
    std::lock_guard<std::mutex> locker(m_endLock);
    quit();
}

void MenuActionThread::takeEnd()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(this);
#endif
}

namespace ActionThread {

Action::Action()
    : QObject(nullptr)
{
    // Connected first, so the report is recorded before any receiver of the
    // signal is called; in the emitting thread.
    for (auto signal : {&Action::startAction, &Action::doingAction, &Action::finishAction})
        connect(this, signal, this, [this](ActionType type, QString text) { m_progress.put({type, text}); },
                Qt::DirectConnection);
}

namespace {
std::mutex g_leftLock;
QSet<QThread*> g_left;

void markLeftRunning(QThread* thread)
{
    {
        std::lock_guard<std::mutex> locker(g_leftLock);
        if (g_left.contains(thread))
            return;
        g_left.insert(thread);
    }
    // finished() comes from the thread itself as it ends.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        std::lock_guard<std::mutex> locker(g_leftLock);
        g_left.remove(thread);
    }, Qt::DirectConnection);
    // It may have ended between the last look and the connection.
    if (thread->isFinished()) {
        std::lock_guard<std::mutex> locker(g_leftLock);
        g_left.remove(thread);
    }
}
} // namespace

void leaveRunning(QThread* thread)
{
    markLeftRunning(thread);
}

int leftRunning()
{
    std::lock_guard<std::mutex> locker(g_leftLock);
    return g_left.size();
}

void start(QThread* thread, Action* worker)
{
    // Connected after the owner's clean-up, so it comes last at the end.
    if (auto* menuThread = qobject_cast<MenuActionThread*>(thread))
        QObject::connect(menuThread, &QThread::finished, menuThread, &MenuActionThread::announceEnd,
                         Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    if (auto* menuThread = qobject_cast<MenuActionThread*>(thread)) {
        // A thread started again may still be in the clean-up of its last
        // run (isRunning() is false from the end of its loop on), which
        // Qt's start waits for: waited for here instead, what that clean-up
        // did comes before the new run also for the thread sanitizer.  Only
        // the finished() slots are left then, so the wait is short.
        if (!thread->isRunning() && thread->wait())
            menuThread->takeEnd();
    }
    if (worker->thread() != thread)
        worker->moveToThread(thread);
    worker->clearStopRequest();
    thread->start(QThread::InheritPriority);
}

bool stop(QThread* thread, Action* worker, int timeoutMs)
{
    if (worker)
        worker->requestStop();
    auto* menuThread = qobject_cast<MenuActionThread*>(thread);
    // Not started, or really ended (isRunning() is already false while the
    // clean-up after the event loop still runs).
    if (!thread || thread->wait(0)) {
        if (menuThread)
            menuThread->takeEnd();
        return true;
    }
    if (menuThread)
        menuThread->quitLoop();
    else
        thread->quit();
    if (thread == QThread::currentThread()) {
        qCritical("a worker thread cannot wait for its own end");
        return false;
    }

    // Serve posted events while waiting: a worker may be blocked in a
    // blocking-queued report to this thread, even inside its clean-up after
    // finished() (isFinished() is already true then, so only wait() tells
    // that the thread has really ended).
    QDeadlineTimer deadline(timeoutMs);
    if (!thread->wait(0)) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (thread->wait(0) || deadline.hasExpired())
                loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (thread->wait(0)) {
        if (menuThread)
            menuThread->takeEnd();
        return true;
    }
    qCritical("a worker thread did not stop within %d ms; it is left running", timeoutMs);
    markLeftRunning(thread);
    return false;
}

} // namespace ActionThread
