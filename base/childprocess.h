#pragma once
// A program the program runs and waits for (ctags, adb, arp) ends with
// the thread that started it, however that thread's process ends, a crash
// or SIGKILL included: the system sends it SIGKILL then (the parent-death
// signal, which follows the thread that forked it).  Use it from a thread
// that outlives the program it starts.

#include <QProcess>

class ChildProcess : public QProcess
{
public:
    explicit ChildProcess(QObject* parent = nullptr);

protected:
    // Runs in the new process before its program starts: only calls that
    // are safe between fork and exec.
    void setupChildProcess() override;

private:
    const qint64 m_parent;
};
