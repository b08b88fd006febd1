#pragma once
// Runs the colour picker's code tests away from the window: each test on a
// worker thread of its own with its own Lua state, the code and a copy of
// the picture handed over by value, the outcome sent back by a queued
// signal.  The window keeps painting and answering while a test runs.
//
// The worker stops the code itself at the time limit.  Should it not report
// within a grace period after that (a system call that blocks: io.read from
// a terminal, os.execute of a long command), the runner reports the stop on
// its own and leaves the worker to end by itself; its outcome is dropped.
// A new test while one runs cancels that one and drops its outcome; so
// does cancel().

#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>

#include "capture/codetest.h"

class CodeTestThread;

class CodeTestRunner : public QObject
{
    Q_OBJECT
public:
    explicit CodeTestRunner(QObject* parent = nullptr);
    // Cancels every worker and waits for them a bounded time; a worker that
    // does not end is left running (ActionThread::leftRunning) and never
    // destroyed under it.
    ~CodeTestRunner() override;

    void start(const QByteArray& code, const QImage& picture);
    // Stops the awaited test, if any, without waiting for it: its worker is
    // told to stop and whatever it reports is dropped, so nothing of it
    // (outcome or overdue report) reaches finished().
    void cancel();
    // A test whose outcome is still awaited.
    bool isRunning() const { return m_current != nullptr; }
    // Worker threads that have not ended yet, awaited or dropped.
    int workers() const { return m_threads.size(); }

    static constexpr int kGraceMs = 2000;
    static constexpr int kStopBoundMs = 1000;

signals:
    void finished(const CodeTest::Outcome& outcome);

private:
    void drop(CodeTestThread* thread);
    void overdue();

    CodeTestThread* m_current = nullptr;
    QList<CodeTestThread*> m_threads;
    QTimer m_overdue;
    int m_timeMs = 0;
    int m_overdueMs = 0;
};
