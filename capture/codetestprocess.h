#pragma once
// One code test in a process of its own (tavrin-codetest): started with
// the request in a private file, read back through a socket with a bounded
// buffer, ended on demand (SIGTERM: it then ends all it started).
// Everything happens on the owner's thread through its event loop; nothing
// here ever blocks on the process, except a few milliseconds for its exit
// status after a kill when the owner goes away.
//
// The process keeps everything the code starts below itself and ends all
// of it, itself last, when its code ends, when it is asked to (SIGTERM)
// and when the program ends; it then ends as the code did, and says on a
// socket of its own whether it ended all (CodeTestChannel::KeeperWord):
// words from any process but the one started are not believed.  Whatever
// the process does, exactly one report follows a start (unless the owner
// kills it first): its outcome, or an error that says how it ended, once
// the process has ended, with a notice when something the test started
// could not be ended.  ended() follows once the process is gone and its
// status collected: the system says when (a descriptor of the process),
// or, where it cannot, a look every few milliseconds.

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <sys/types.h>

#include "capture/codetest.h"
#include "capture/codetestchannel.h"

class QSocketNotifier;

class CodeTestProcess : public QObject
{
    Q_OBJECT
public:
    explicit CodeTestProcess(QObject* parent = nullptr);
    ~CodeTestProcess() override;

    // Starts program (called with this process's id as its argument) on
    // request.  A start that fails reports why, from the event loop.
    void start(const QString& program, const CodeTestChannel::Request& request);
    // Ends the process and everything it started; nothing more is
    // reported, ended() still follows.
    void kill();
    // Ends the process and everything it started unless its outcome is in
    // already; then reports error (with the notice of what is left) once
    // it has ended.
    void stop(const QString& error);
    // The outcome is in: the process is ending.
    bool hasOutcome() const { return m_outcomeIn; }
    // The process while it has not been collected; 0 before and after.
    qint64 processId() const { return m_reaped ? 0 : qint64(m_pid); }
    bool hasEnded() const { return m_reaped; }

    // How often the exit status is looked for once the process has closed
    // its end of the socket or has been killed, where the system gives no
    // descriptor of the process to wait on.
    static constexpr int kReapIntervalMs = 5;
    // How long the process gets to end, once asked to, before it is killed
    // outright: this past the bound its keeper gives itself to end what
    // the test started (the request's endMs).
    static constexpr int kEndMarginMs = 2000;

signals:
    void reported(const CodeTest::Outcome& outcome);
    void ended();

private:
    void readChannel();
    void channelClosed();
    void closeChannel();
    void endTest();
    void watchEnd();
    void stopWatching();
    void tryReap();
    void report(CodeTest::Outcome outcome);
    void reportFailure(const QString& error);
    QString abnormalEnd(int status) const;
    QString leftRunning();

    pid_t m_pid = 0;
    int m_channel = -1;
    // The program's end of the keeper's words.
    int m_words = -1;
    QSocketNotifier* m_notifier = nullptr;
    // A descriptor of the process, readable once it has ended; -1 where
    // the system has none.
    int m_pidFd = -1;
    QSocketNotifier* m_endNotifier = nullptr;
    QByteArray m_received;
    bool m_overflow = false;
    bool m_reported = false;
    bool m_killed = false;
    bool m_reaped = false;
    // The outcome, held until the process has ended.
    bool m_outcomeIn = false;
    CodeTest::Outcome m_outcome;
    // The error of a stop (stop()), reported once the process has ended.
    QString m_stopError;
    QTimer m_reap;
    QTimer m_endBound;
};
