#pragma once
// A worker on a thread of its own, owned as the program owns its workers: the
// owner ends it with ActionThread::stop, and a thread that has not ended
// within the bound is left running with its worker, never destroyed under
// it (QThread would abort the process, and the worker may still run).  The
// test fails then; the harness ends such a process without tearing anything
// down (TAVRIN_TEST_MAIN).

#include <QtTest>

#include "common/actionthread.h"
#include "tests/common/waitscale.h"

template <class Worker>
class OwnedWorker
{
public:
    // Generous: a worker's steps hear a stop within milliseconds; the bound
    // only ends the wait for one that never does.
    static constexpr int kStopBoundMs = 10000 * TestEnv::kWaitScale;

    OwnedWorker()
        : m_worker(new Worker)
        , m_thread(new MenuActionThread)
    {
    }
    ~OwnedWorker()
    {
        if (end()) {
            delete m_worker;
            delete m_thread;
        }
    }
    OwnedWorker(const OwnedWorker&) = delete;
    OwnedWorker& operator=(const OwnedWorker&) = delete;

    Worker& worker() { return *m_worker; }
    MenuActionThread& thread() { return *m_thread; }

    // Ends the thread (again, when it was started again): true when it has
    // ended.  The worker stays until the owner goes.
    bool end()
    {
        if (m_left)
            return false;
        if (ActionThread::stop(m_thread, m_worker, kStopBoundMs))
            return true;
        m_left = true;
        QTest::qFail("a worker's thread did not end; it is left running", __FILE__, __LINE__);
        return false;
    }

private:
    Worker* m_worker;
    MenuActionThread* m_thread;
    bool m_left = false;
};
