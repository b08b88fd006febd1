#pragma once
// The computer side of the script debugger: a worker on a thread of its own
// that, for each debug session, runs the debug script "lualibs/debug.lua"
// beside the program in a Lua state of its own (with LuaSocket's core and
// the lua_vorn_debug_* callbacks).  The window's commands become calls of
// the script's table `ide`; the script's callbacks become status reports,
// stack trees, log lines, the project's stored breakpoints, the debug
// package sent through the device-link worker and connections to the phone
// ended without a reset.
//
// The Lua state is only used on the worker's thread.  A call that lets the
// debuggee run (startDebug, run, over, step, out) keeps the thread busy
// until the debuggee stops; meanwhile the script polls CheckWhenRunning,
// which hands it the stop request and the breakpoint changes the window
// queued with AddOrRemoveBreakpointSysn.
//
// A Lua error in any call of the script ends the session: the pane is told
// the error, the window gets status 4 (it has the phone stop what runs of
// the session) and the script is called no more.

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

#include "common/actionthread.h"

class QTimer;
class TValueComponent;
struct lua_State;

// What the debugger needs of the main window; carried out in the window's
// thread while the worker waits.
class DebugScriptWindow
{
public:
    virtual ~DebugScriptWindow();
    // Saves the modified open documents of the project with this project file.
    virtual void saveDebugProjectFiles(const QString& projectFile) = 0;
};

class DebugScriptAction : public ActionThread::Action
{
    Q_OBJECT
public:
    DebugScriptAction();
    ~DebugScriptAction() override;

    // The job of the next session, written by the GUI thread before it
    // starts the worker's thread.  Values only: the worker opens its own
    // copy of the project for packaging.
    struct Job
    {
        QString projectFile;    // the project's .qmrproj file
        QString listenAddress;  // the computer's address on the phone link
        QString phoneAddress;   // the phone's address: the only one let in
    };
    void setJob(const Job& job);
    Job job() const;
    void setActionType(ActionType type) { m_actionType = type; }
    ActionType actionType() const { return m_actionType; }
    // Saves documents before packaging (a QObject living in the GUI thread).
    void setWindow(DebugScriptWindow* window) { m_window = window; }
    // The device-link worker: its slot OnSendScript(QString, bool*) sends a
    // package, in the worker's own thread.
    void setLinkWorker(QObject* link) { m_link = link; }

    // Flags shared with the GUI thread.
    bool isRunning() const { return m_running.load(); }  // last status was 1
    void setEnded() { m_ended.store(true); }             // the window ended the session
    bool isEnded() const { return m_ended.load(); }

    // GUI thread: while a call of the script lets the debuggee run, queues a
    // breakpoint change for the script's next poll and returns true; false
    // when no such call is in progress (send the change through
    // OnAddOrRemoveBreakpoint instead).  file: below the project's src
    // folder; line: from 1.
    bool AddOrRemoveBreakpointSysn(bool on, QString file, int line);
    // The same for "delete all breakpoints" (false: use OnDelAllBreakPoints).
    // The window deletes the stored breakpoints itself, at once.
    bool DelAllBreakPointsSysn();

    // Bodies of four callbacks (worker thread, inside a script call).
    void ReSetBreakpoints();
    bool RunProject();
    bool CheckWhenRunning();
    // The debug script's code of why the session could not start or broke:
    // the output pane is told, once per session.
    void reportProblem(int code);
    static QString problemText(int code);

    // Worker thread: the session's Lua state, null between sessions.
    lua_State* interpreter() const { return m_lua; }

    // How long the worker waits for the window and the link worker (ms).
    static constexpr int kWindowCallBoundMs = 60000;
    static constexpr int kSendBoundMs = 300000;
    // While the debuggee stands at a line, how often the script looks
    // whether the phone's connection still stands (seam interval
    // "DebugScriptAction.watch").
    static constexpr int kWatchMs = 500;

    // The words of a start the phone ended before its debugger came (its
    // answer that the script stopped): the window says them.
    static QString phoneStoppedStartText();
    // The words of a start the user stopped while it waited for the phone's
    // debugger (its package had gone out): the window says them.
    static QString stoppedWaitingText();

signals:
    void gotoUpdateDebugStatus(int status);
    void gotoUpdateStackInfo(TValueComponent* root);

public slots:
    void DoAction() override {}
    void OnFinish() override;
    void OnDebugScript();
    void OnContinueDebugScript();
    void OnDebugOver();
    void OnDebugStep();
    void OnDebugOut();
    void OnStopDebugScript();
    void OnDelAllBreakPoints();
    void OnAddOrRemoveBreakpoint(bool on, QString file, int line);

private:
    friend int lua_vorn_debug_updateDebugStatus(lua_State* L);

    struct Change
    {
        QString file;
        int line;
        bool on;
        bool all;  // delete every breakpoint (file, line and on unused)
    };
    void applyChange(const Change& change);

    void closeInterpreter();
    // Calls of the script's table `ide`: a Lua error is the script's failure.
    void callIde(const char* method);
    void callBreakpoint(const QString& file, int line, bool on);
    // A call of the script raised: the session ends (once).  Inside a call
    // of the script the end waits until the outermost call has returned
    // (endIfFailed); meanwhile the script is told at its poll that the
    // session is over.
    void scriptFailed(const QString& why);
    void endIfFailed();
    // A call of the script that may let the debuggee run; breakpoint changes
    // queued meanwhile reach the script before this returns.
    void runningCall(const char* method);
    void flushChanges();
    void reportRunning(int status);
    void watchConnection();
    // Says in the output pane why the session could not start or ended:
    // once per session, and not for a session the window has ended.
    void tell(const QString& why);
    bool interrupted() const { return stopRequested() || m_ended.load(); }
    // Runs fn in target's thread and waits for it to finish: false, and fn
    // never runs, when target's thread ends, the session is interrupted or
    // boundMs pass before fn has begun.
    bool callInThread(QObject* target, std::function<void()> fn, int boundMs);

    lua_State* m_lua = nullptr;
    ActionType m_actionType = Debug;
    DebugScriptWindow* m_window = nullptr;
    QObject* m_link = nullptr;

    mutable std::mutex m_jobLock;
    Job m_job;

    // Worker thread: asks the script's watch while the debuggee stands.
    QTimer* m_watch = nullptr;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_ended{false};
    // Worker thread: the session reported status 0; the pane has been told
    // why the session failed (by this worker, the packaging or the link).
    bool m_sessionOn = false;
    bool m_told = false;
    // Worker thread: a call of the script raised; the session has ended, or
    // ends as the outermost call returns, and the script is called no more.
    bool m_scriptFailed = false;
    // Worker thread: status 4 has gone to the window for this session.
    bool m_failureReported = false;

    std::mutex m_queueLock;
    bool m_inCall = false;  // guarded by m_queueLock
    QList<Change> m_pending;
};

// The script interface (worker thread).
void register_vorn_debug_apis(lua_State* L, DebugScriptAction* action);
void setLuaFilePath(lua_State* L, const char* addition);
// True when the method was there and returned; error: set to the message
// of a Lua error it raised (empty when it raised none).
bool call_table_func(lua_State* L, const char* table, const char* method, QString* error = nullptr);
bool call_startDebug_func(lua_State* L, const char* address, const char* phone, QString* error = nullptr);
bool call_func_breakpoint(lua_State* L, const char* file, int line, bool on, QString* error = nullptr);
