#pragma once
// A step queued to a worker that holds the worker's thread until the test
// releases it.  Left alone, the hold ends by itself only after a minute, and
// says so: a call that returned while the hold was on has not waited for the
// worker, whatever the machine's speed.

#include <QObject>
#include <memory>

#include "base/threadcall.h"
#include "tests/common/holdgate.h"

class ThreadHold
{
public:
    explicit ThreadHold(QObject* worker, int boundMs = 60000)
        : m_gate(std::make_shared<HoldGate>())
    {
        std::shared_ptr<HoldGate> gate = m_gate;
        ThreadCall::post(worker, [gate, boundMs] { gate->hold(boundMs); });
    }
    ~ThreadHold() { release(); }
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;

    // What the test did before is seen by the worker after the hold.
    void release() { m_gate->release(); }
    // The worker's thread has reached the step.
    bool entered() const { return m_gate->entered; }
    // The hold is on: reached, neither released nor ended by itself.
    bool holding() const { return m_gate->holding(); }
    // The bound passed before the test released it.
    bool endedByItself() const { return m_gate->endedByItself; }

private:
    std::shared_ptr<HoldGate> m_gate;
};
