#pragma once
// Runs the colour picker's code tests away from the window: each test in a
// process of its own (CodeTestProcess), the code and a copy of the picture
// handed over in a private file, the outcome read back through a bounded
// socket.  The window keeps painting and answering while a test runs, and
// nothing the code does (crash, end, loop inside a library call) reaches
// the program.
//
// The process stops the code itself at the time limit.  Should it not
// report within a grace period after that (a system call that blocks, a
// library call that never looks at the limit), the runner ends it and
// reports the stop, naming the limit.  A new test while one runs kills
// that one and drops its outcome; so does cancel(), and so does the
// runner's end.  A test is reported once its process has ended, and with
// it everything the test started (or with a notice of what could not be).

#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>

#include "capture/codetest.h"

class CodeTestProcess;

class CodeTestRunner : public QObject
{
    Q_OBJECT
public:
    explicit CodeTestRunner(QObject* parent = nullptr);
    // Kills every process; waits for none of them more than a few
    // milliseconds.
    ~CodeTestRunner() override;

    void start(const QByteArray& code, const QImage& picture);
    // Kills the awaited test, if any, without waiting for it: nothing of it
    // (outcome or overdue report) reaches finished().
    void cancel();
    // A test whose outcome is still awaited.
    bool isRunning() const { return m_current != nullptr; }
    // Test processes whose end has not been collected yet, awaited or
    // dropped.
    int processCount() const { return m_processes.size(); }
    // The awaited test's process; 0 when there is none.
    qint64 processId() const;

    // The time a test gets past its limit to report before it is ended:
    // time enough for the state's own stop, whose message names the line,
    // where the code is in Lua; a second at most past the limit where it
    // is inside one long call.
    static constexpr int kGraceMs = 1000;
    // How long the test's keeper tries to end what the test started once
    // the test ends, before it ends all the same and says what is left.
    static constexpr int kEndMs = 2000;

signals:
    void finished(const CodeTest::Outcome& outcome);

private:
    void drop(CodeTestProcess* process);
    void overdue();

    CodeTestProcess* m_current = nullptr;
    QList<CodeTestProcess*> m_processes;
    QTimer m_overdue;
    int m_timeMs = 0;
    int m_overdueMs = 0;
};
