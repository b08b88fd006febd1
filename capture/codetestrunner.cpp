#include "capture/codetestrunner.h"

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>

#include "shell/actionthread.h"
#include "shell/seams.h"

// One code test.  Everything it works on is its own: the code, the picture
// copy, the cancel flag.  Its outcome and its end reach the runner through
// Qt (a queued signal, the thread's own end), which the thread sanitizer
// cannot see: each is announced before and taken after (announceEnd,
// takeEnd).
class CodeTestThread : public MenuActionThread
{
    Q_OBJECT
public:
    CodeTestThread(const QByteArray& code, const QImage& picture, const CodeTest::Limits& limits)
        : m_code(code), m_picture(picture), m_limits(limits)
    {
        m_limits.cancel = &m_cancel;
    }

    // The thread's last step, announced once everything else connected to
    // its end has been handed its signal (a queued one still reads this
    // object): call after the owner's own connections.
    void announceEndLast()
    {
        connect(this, &QThread::finished, this, &MenuActionThread::announceEnd, Qt::DirectConnection);
    }

    // Callable from any thread.
    void cancel() { m_cancel.store(true); }
    // After tested(), in the runner's thread.
    CodeTest::Outcome outcome()
    {
        takeEnd();
        return m_outcome;
    }

signals:
    void tested();

protected:
    void run() override
    {
        m_outcome = CodeTest::run(m_code, m_picture, m_limits);
        announceEnd();
        emit tested();
    }

private:
    const QByteArray m_code;
    const QImage m_picture;
    CodeTest::Limits m_limits;
    std::atomic<bool> m_cancel{false};
    CodeTest::Outcome m_outcome;
};

CodeTestRunner::CodeTestRunner(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<CodeTest::Outcome>();
    m_overdue.setSingleShot(true);
    connect(&m_overdue, &QTimer::timeout, this, &CodeTestRunner::overdue);
}

CodeTestRunner::~CodeTestRunner()
{
    m_overdue.stop();
    for (CodeTestThread* thread : m_threads) {
        disconnect(thread, nullptr, this, nullptr);
        thread->cancel();
    }
    // A worker never waits for this thread, so a plain bounded wait will do:
    // no event is served meanwhile, to no half-destroyed window.  A
    // cancelled worker ends at its next look at the limits, except inside a
    // system call.
    QDeadlineTimer deadline(kStopBoundMs);
    for (CodeTestThread* thread : m_threads) {
        if (thread->wait(deadline)) {
            thread->takeEnd();
            delete thread;
        } else {
            qCritical("a code test did not stop within %d ms; it is left running", kStopBoundMs);
            ActionThread::leaveRunning(thread);
        }
    }
}

void CodeTestRunner::start(const QByteArray& code, const QImage& picture)
{
    if (m_current)
        drop(m_current);
    CodeTest::Limits limits;
    m_timeMs = Seams::interval(QStringLiteral("CodeTest.time"), ScreenLuaState::kTimeLimitMs);
    limits.timeMs = m_timeMs;
    auto* thread = new CodeTestThread(code, picture, limits);
    m_threads.append(thread);
    m_current = thread;
    connect(thread, &CodeTestThread::tested, this, [this, thread] {
        if (thread != m_current)
            return;
        m_overdue.stop();
        m_current = nullptr;
        emit finished(thread->outcome());
    });
    connect(thread, &QThread::finished, this, [this, thread] {
        m_threads.removeOne(thread);
        // finished() comes just before the thread's own clean-up ends.
        thread->wait();
        thread->takeEnd();
        delete thread;
    });
    thread->announceEndLast();
    m_overdueMs = m_timeMs + Seams::interval(QStringLiteral("CodeTest.grace"), kGraceMs);
    m_overdue.start(m_overdueMs);
    thread->start();
}

void CodeTestRunner::cancel()
{
    if (m_current)
        drop(m_current);
}

void CodeTestRunner::drop(CodeTestThread* thread)
{
    thread->cancel();
    if (thread == m_current) {
        m_current = nullptr;
        m_overdue.stop();
    }
}

void CodeTestRunner::overdue()
{
    if (!m_current)
        return;
    drop(m_current);
    CodeTest::Outcome outcome;
    outcome.error = tr("the script was stopped: it did not end within %1 seconds").arg(m_overdueMs / 1000.0);
    emit finished(outcome);
}

#include "codetestrunner.moc"
