#include "base/threadcall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ThreadCall {

namespace {

// One call, shared by the caller and the inbox; every field under `lock`.
struct Call
{
    Call(QObject* to, std::function<void()> work) : target(to), fn(std::move(work)) {}

    std::mutex lock;
    std::condition_variable finished;
    QPointer<QObject> target;
    std::function<void()> fn;
    bool started = false;
    bool done = false;
    bool dropped = false;    // target had gone when the inbox came
    bool abandoned = false;  // the caller stopped waiting before fn began

    // In target's thread.
    void serve()
    {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> l(lock);
            if (abandoned)
                return;
            if (!target) {
                dropped = true;
                finished.notify_all();
                return;
            }
            started = true;
            work = std::move(fn);
        }
        work();
        // What it holds goes before the caller hears of the end.
        work = nullptr;
        std::lock_guard<std::mutex> l(lock);
        done = true;
        finished.notify_all();
    }
};

// Passed by the caller once it has made the call, its inbox and the event,
// and by the inbox before it looks at anything the caller made.  (The lock cannot be
// the call's own: finding it would read the inbox.)
std::mutex& passLock()
{
    static std::mutex lock;
    return lock;
}

QEvent::Type callEvent()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

class Inbox : public QObject
{
public:
    explicit Inbox(std::shared_ptr<Call> call) : m_call(std::move(call)) {}

    bool event(QEvent* e) override
    {
        // The event too was made by the caller.
        { std::lock_guard<std::mutex> l(passLock()); }
        if (e->type() != callEvent())
            return QObject::event(e);
        m_call->serve();
        m_call.reset();
        deleteLater();
        return true;
    }

private:
    std::shared_ptr<Call> m_call;
};

void deliver(QThread* thread, std::shared_ptr<Call> call)
{
    auto* inbox = new Inbox(std::move(call));
    inbox->moveToThread(thread);
    // The wake-up goes out under the lock too: it writes to the thread's
    // wake-up descriptor, which the thread closes as it ends, and the call
    // may be what ends it.
    std::lock_guard<std::mutex> l(passLock());
    QCoreApplication::postEvent(inbox, new QEvent(callEvent()));
}

} // namespace

void post(QObject* target, std::function<void()> fn)
{
    QThread* thread = target ? target->thread() : nullptr;
    if (!thread)
        return;
    deliver(thread, std::make_shared<Call>(target, std::move(fn)));
}

bool run(QObject* target, std::function<void()> fn, const std::function<bool()>& giveUp)
{
    QThread* thread = target ? target->thread() : nullptr;
    if (!thread)
        return false;
    if (thread == QThread::currentThread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<Call>(target, std::move(fn));
    deliver(thread, call);
    for (;;) {
        // Asked outside the call's lock: the inbox takes it to begin.
        const bool stop = !thread->isRunning() || (giveUp && giveUp());
        std::unique_lock<std::mutex> l(call->lock);
        if (call->done)
            return true;
        if (call->dropped)
            return false;
        if (!call->started && stop) {
            call->abandoned = true;
            return false;
        }
        call->finished.wait_for(l, std::chrono::milliseconds(20));
    }
}

} // namespace ThreadCall
