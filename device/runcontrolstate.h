#pragma once
// The run control's state: the phone link, the job on its way to the phone,
// what the phone runs for this window, the debug session and the exports
// under way.  Every control of the run control (the run, preview and debug
// buttons with their texts, the menu items "run", "preview ui" and "stop
// running", the wait animation, the documents' read-only state and the
// debug tool bar) follows from this state alone (look()), and so does what
// a press of a button does (runPress(), previewPress(), debugPress()).  The
// window changes the state only through the operations below and then shows
// its look: whatever ends a run, a preview or a debug session (success, a
// package that could not be made or sent, a refusal, a lost link, another
// phone, a stop), every control comes back as the state it ends in allows,
// and a button that reads "stop" never starts anything.
//
// A job runs from the moment its button is pressed: a run or preview whose
// package is still being built or sent, a debug session that waits for its
// package or for the phone's debugger, and an export can each be stopped
// from then on.

#include "common/actionthread.h"

class RunControlState
{
public:
    // What a press of a button does.
    enum class Press {
        Connect,    // no phone: the connect dialog
        Start,      // the job starts
        StopFirst,  // what runs is stopped; the job starts once the phone has answered
        Stop,       // the button reads "stop": the stop goes to the phone
        Nothing,    // a job is on its way (or a debug session starts)
    };
    enum class Debug { None, Starting, On };

    struct Look
    {
        bool runEnabled = true;
        bool runSaysStop = false;
        bool previewEnabled = true;
        bool previewSaysStop = false;
        bool debugEnabled = true;
        bool debugSaysStop = false;
        bool menuRun = true;
        bool menuPreview = true;
        bool menuStop = false;
        // The job whose button shows the wait animation; LocalRun: none.
        ActionType waitBeside = LocalRun;
        bool documentsReadOnly = false;
        // The debug tool bar shows the buttons of this debug status (3: the
        // look without a session).
        int debugBarStatus = 3;
        // Without a session the debug tool bar's continue starts one, as the
        // debug button does.
        bool debugBarCanStart = true;

        bool operator==(const Look& other) const;
        bool operator!=(const Look& other) const { return !(*this == other); }
    };
    Look look() const;

    Press runPress() const;
    Press previewPress() const;
    Press debugPress() const;

    // The link: up once the phone has said its name.  Its loss ends
    // everything that went over it.
    bool linked() const { return m_linked; }
    void linkUp();
    void linkLost();

    // A job (run or preview) the window asks the link's worker for: taken
    // when asked (also while it waits for the phone to answer the stop of
    // what ran before), ended by the worker's end report, or dropped when it
    // was never asked for after all.  LocalRun: no job.
    ActionType job() const { return m_job; }
    void takeJob(ActionType type);
    // False when no such job was on its way (a report of a job the window
    // has ended already, or of another one): nothing changes then.
    bool endJob(ActionType type, bool success);
    void dropJob();
    // The user stopped the run or preview on its way (once: its controls
    // then wait for its end).  A package that went out all the same is
    // stopped on the phone once the job has ended.
    bool jobStoppable() const;
    void jobStopAsked() { m_jobStopAsked = true; }
    bool jobStopWasAsked() const { return m_jobStopAsked; }

    // The phone's reports: a script started (the debug package's start
    // belongs to the debug session), or what ran has stopped (its answer to
    // a stop, or the stop's time-out).
    void phoneStarted();
    void phoneStopped();
    // A stop the phone did not confirm in time: it may still run what it
    // was asked to stop, so Stop stays available until the phone says a
    // script stopped (the run button's stop gives Run back all the same).
    // A confirmation of a stop sent before the last job ends only that.
    void stopNotConfirmed(bool freesRun);
    void earlierStopConfirmed() { m_phoneMayRun = false; }
    bool phoneMayRun() const { return m_phoneMayRun; }
    bool running() const { return m_running; }
    bool previewing() const { return m_previewing; }

    // The debug session: its start takes the debug job at once; status 0
    // turns it on; its end gives everything back.
    Debug debug() const { return m_debug; }
    void debugStarting();
    void debugStatus(int status);
    // The session reached the phone: its package went out (the phone may
    // run what is left of it when the session breaks).
    bool debugReachedPhone() const { return m_debug != Debug::None && (m_debug == Debug::On || m_debugPackageSent); }
    // The window has asked the session to stop (the phone has been told to
    // stop what runs).
    void debugStopAsked() { m_debugStopAsked = true; }
    bool debugStopWasAsked() const { return m_debugStopAsked; }
    void debugEnded();

    // Exports of a script package hold the run and the preview (they would
    // wait for the one package build at a time), not a stop.  The user stops
    // every export under way at once; one started after that can be stopped
    // again.
    void exportStarted();
    void exportEnded();
    bool exporting() const { return m_exports > 0; }
    bool exportsStoppable() const { return m_exports > 0 && !m_exportStopAsked; }
    void exportsStopAsked() { m_exportStopAsked = true; }

private:
    bool m_linked = false;
    ActionType m_job = LocalRun;
    bool m_running = false;
    bool m_previewing = false;
    bool m_jobStopAsked = false;
    bool m_phoneMayRun = false;
    int m_exports = 0;
    bool m_exportStopAsked = false;
    Debug m_debug = Debug::None;
    int m_debugStatus = 0;
    // The phone's next start report is the debug package's.
    bool m_debugRunPending = false;
    bool m_debugPackageSent = false;
    bool m_debugStopAsked = false;
};
