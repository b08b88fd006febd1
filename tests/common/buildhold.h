#pragma once
// A package build (any folder copy or archive) held as it lists the first
// folder whose path holds a given piece, until the test releases it: the
// build of a large project, as slow as the test needs whatever the
// machine's speed.  It counts the folders listed after the release, so a
// test sees whether a stop ended the build at once.  Left alone, the hold
// ends by itself after a minute, and says so.
//
// It takes the hook Seams::afterFolderListed when made; the test's Seams
// reset puts the hook back once no build runs any more.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/seams.h"

class BuildHold
{
public:
    explicit BuildHold(const QString& piece, int boundMs = 60000)
        : m_state(std::make_shared<State>())
    {
        std::shared_ptr<State> state = m_state;
        Seams::afterFolderListed = [state, piece, boundMs](const QString& folder) {
            if (state->released) {
                ++state->listedAfter;
                return;
            }
            if (!folder.contains(piece) || state->entered.exchange(true))
                return;
            {
                std::unique_lock<std::mutex> lock(state->lock);
                const auto released = [&state] { return state->released.load(); };
                if (!state->go.wait_for(lock, std::chrono::milliseconds(boundMs), released))
                    state->endedByItself = true;
            }
            state->left = true;
        };
    }
    ~BuildHold() { release(); }
    BuildHold(const BuildHold&) = delete;
    BuildHold& operator=(const BuildHold&) = delete;

    // What the test did before is seen by the build after the hold.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_state->lock);
            m_state->released = true;
        }
        m_state->go.notify_all();
    }
    // The build has reached the folder and waits there.
    bool entered() const { return m_state->entered; }
    // The hold is on: reached, neither released nor ended by itself.
    bool holding() const { return m_state->entered && !m_state->left; }
    // Folders the build listed after the release.
    int listedAfter() const { return m_state->listedAfter; }
    bool endedByItself() const { return m_state->endedByItself; }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable go;
        std::atomic<bool> entered{false};
        std::atomic<bool> released{false};
        std::atomic<bool> left{false};
        std::atomic<bool> endedByItself{false};
        std::atomic<int> listedAfter{0};
    };
    std::shared_ptr<State> m_state;
};
