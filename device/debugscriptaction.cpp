#include "device/debugscriptaction.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <climits>
#include <memory>

#include <lua.hpp>
#include <sys/socket.h>

#include "base/luamodulepath.h"
#include "base/regularfile.h"
#include "base/shownnames.h"
#include "base/threadcall.h"
#include "device/gentleclose.h"
#include "device/tvaluecomponent.h"
#include "common/storefiles.h"
#include "editor/sqlitetool.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "common/seams.h"

// LuaSocket's native core (Debian's library, resolved against the C++ build
// of Lua this program links).
extern "C" int luaopen_socket_core(lua_State* L);

DebugScriptWindow::~DebugScriptWindow() = default;

namespace {

// The debugger script is a few hundred lines; anything far larger is not it.
constexpr qint64 kMaxDebugScriptBytes = 16 * 1024 * 1024;

// The packaging texts are the device-link worker's, translated once there.
QString linkText(const char* text)
{
    return QCoreApplication::translate("RunScriptAction", text);
}

// The session a callback belongs to: an upvalue of every callback.
DebugScriptAction* sessionOf(lua_State* L)
{
    return static_cast<DebugScriptAction*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The last argument given, as the callbacks read it; 0 when it is none or
// not an integer.
lua_Integer lastInteger(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    int isInteger = 0;
    const lua_Integer value = lua_tointegerx(L, -1, &isInteger);
    return isInteger ? value : 0;
}

QString lastText(lua_State* L)
{
    return lua_gettop(L) < 1 ? QString() : luaTextAt(L, -1);
}

// Outside text (a Lua error of the debug script) on one row of the pane,
// bounded.
QString boundedLine(const QString& text)
{
    constexpr int kMostCharacters = 300;
    QString line = oneLineText(text);
    if (line.size() > kMostCharacters) {
        int end = kMostCharacters;
        if (line.at(end - 1).isHighSurrogate())
            --end;
        line.truncate(end);
        line += QStringLiteral("...");
    }
    return line;
}

int lua_vorn_debug_errorHandle(lua_State* L)
{
    const lua_Integer code = lastInteger(L);
    qInfo().noquote() << QStringLiteral("debug error: ") + QString::number(code);
    sessionOf(L)->reportProblem(int(qBound<lua_Integer>(INT_MIN, code, INT_MAX)));
    return 0;
}

int lua_vorn_debug_reSetBreakpoints(lua_State* L)
{
    sessionOf(L)->ReSetBreakpoints();
    return 0;
}

int lua_vorn_debug_activateDocument(lua_State* L)
{
    Q_UNUSED(L);
    return 0;
}

int lua_vorn_debug_updateStackInfo(lua_State* L)
{
    if (lua_gettop(L) < 1 || !lua_istable(L, -1))
        return luaL_error(L, "arg must be or table");
    DebugScriptAction* session = sessionOf(L);
    emit session->gotoUpdateStackInfo(CreateStackTree(L, -1));
    return 0;
}

int lua_vorn_debug_runScript(lua_State* L)
{
    qInfo("debug runScript");
    lua_pushboolean(L, sessionOf(L)->RunProject());
    return 1;
}

int lua_vorn_debug_checkWhenRunning(lua_State* L)
{
    lua_pushboolean(L, sessionOf(L)->CheckWhenRunning());
    return 1;
}

int lua_vorn_debug_printLog(lua_State* L)
{
    qInfo().noquote() << lastText(L);
    return 0;
}

// The script's connection to the phone's debugger, by its descriptor, is
// ended without a reset (GentleClose): true when the program took it over,
// and the script must then neither use nor close it again.
int lua_vorn_debug_closeGently(lua_State* L)
{
    int isInteger = 0;
    const lua_Integer fd = lua_gettop(L) < 1 ? -1 : lua_tointegerx(L, -1, &isInteger);
    int type = 0;
    socklen_t length = sizeof type;
    // Only a stream socket is taken: any other descriptor is no connection
    // of the script's, and stays as it is.
    const bool taken = isInteger && fd >= 0 && fd <= INT_MAX
                       && ::getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
    if (taken)
        GentleClose::hand(int(fd));
    lua_pushboolean(L, taken);
    return 1;
}

// Calls table.method(table, args...) when the global `table` is a table and
// its field a function.  Arguments: table name, method name, the further
// arguments; results: whether it was called, the method's first result.
int methodThunk(lua_State* L)
{
    const int top = lua_gettop(L);
    if (lua_getglobal(L, lua_tostring(L, 1)) != LUA_TTABLE || lua_getfield(L, -1, lua_tostring(L, 2)) != LUA_TFUNCTION) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushvalue(L, top + 1);  // the table as first argument
    for (int i = 3; i <= top; ++i)
        lua_pushvalue(L, i);
    lua_call(L, top - 1, 1);
    lua_pushboolean(L, 1);
    lua_insert(L, -2);
    return 2;
}

// Pushes thunk, names and nothing else; the caller pushes the arguments and
// calls finishMethodCall.
void beginMethodCall(lua_State* L, const char* table, const char* method)
{
    lua_pushcfunction(L, methodThunk);
    lua_pushstring(L, table);
    lua_pushstring(L, method);
}

// The text of the Lua error value at index.
QString errorText(lua_State* L, int index)
{
    const QString text = luaTextAt(L, index);
    if (!text.isEmpty())
        return text;
    return QStringLiteral("(%1)").arg(QString::fromUtf8(luaL_typename(L, index)));
}

// True when the method was called and raised nothing; *result: whether its
// first result was neither false nor nil; *error: the message of an error
// it raised, empty when none.
bool finishMethodCall(lua_State* L, int nargs, int top, bool* result = nullptr, QString* error = nullptr)
{
    const int state = lua_pcall(L, nargs + 2, 2, 0);
    const bool ok = state == LUA_OK && lua_toboolean(L, -2);
    if (result)
        *result = ok && lua_toboolean(L, -1);
    if (error)
        *error = state == LUA_OK ? QString() : errorText(L, -1);
    lua_settop(L, top);
    return ok;
}

} // namespace

// Outside the anonymous namespace: the worker lets it see its queue.
int lua_vorn_debug_updateDebugStatus(lua_State* L)
{
    const int status = int(lastInteger(L));
    DebugScriptAction* session = sessionOf(L);
    // A script that failed has no more say: its session has ended.  And one
    // failure per session reaches the window (a second would end the next
    // session).
    if (session->m_scriptFailed || (status == 4 && session->m_failureReported))
        return 0;
    if (status == 4)
        session->m_failureReported = true;
    session->reportRunning(status);
    emit session->gotoUpdateDebugStatus(status);
    return 0;
}

void register_vorn_debug_apis(lua_State* L, DebugScriptAction* action)
{
    const struct
    {
        const char* name;
        lua_CFunction fn;
    } callbacks[] = {
        {"lua_vorn_debug_errorHandle", lua_vorn_debug_errorHandle},
        {"lua_vorn_debug_reSetBreakpoints", lua_vorn_debug_reSetBreakpoints},
        {"lua_vorn_debug_activateDocument", lua_vorn_debug_activateDocument},
        {"lua_vorn_debug_updateDebugStatus", lua_vorn_debug_updateDebugStatus},
        {"lua_vorn_debug_updateStackInfo", lua_vorn_debug_updateStackInfo},
        {"lua_vorn_debug_runScript", lua_vorn_debug_runScript},
        {"lua_vorn_debug_checkWhenRunning", lua_vorn_debug_checkWhenRunning},
        {"lua_vorn_debug_printLog", lua_vorn_debug_printLog},
        {"lua_vorn_debug_closeGently", lua_vorn_debug_closeGently},
    };
    for (const auto& c : callbacks) {
        lua_pushlightuserdata(L, action);
        lua_pushcclosure(L, c.fn, 1);
        lua_setglobal(L, c.name);
    }
}

void setLuaFilePath(lua_State* L, const char* addition)
{
    if (!addition || !*addition)
        return;
    const int top = lua_gettop(L);
    if (lua_getglobal(L, "package") == LUA_TTABLE) {
        lua_getfield(L, -1, "path");
        const char* path = lua_tostring(L, -1);
        const QByteArray current = path ? QByteArray(path) : QByteArray();
        if (!current.contains(addition)) {
            const QByteArray extended = current.isEmpty() ? QByteArray(addition) : current + ';' + addition;
            lua_pushlstring(L, extended.constData(), size_t(extended.size()));
            lua_setfield(L, -3, "path");
        }
    }
    lua_settop(L, top);
}

bool call_table_func(lua_State* L, const char* table, const char* method, QString* error)
{
    const int top = lua_gettop(L);
    beginMethodCall(L, table, method);
    return finishMethodCall(L, 0, top, nullptr, error);
}

bool call_startDebug_func(lua_State* L, const char* address, const char* phone, QString* error)
{
    const int top = lua_gettop(L);
    beginMethodCall(L, "ide", "startDebug");
    lua_pushstring(L, address);
    lua_pushstring(L, phone);
    bool result = false;
    finishMethodCall(L, 2, top, &result, error);
    return result;
}

bool call_func_breakpoint(lua_State* L, const char* file, int line, bool on, QString* error)
{
    const int top = lua_gettop(L);
    beginMethodCall(L, "ide", "breakpoint");
    lua_pushstring(L, file);
    lua_pushinteger(L, line);
    lua_pushboolean(L, on);
    return finishMethodCall(L, 3, top, nullptr, error);
}

// ---------------------------------------------------------------------------

DebugScriptAction::DebugScriptAction()
    : m_watch(new QTimer(this))
{
    // A child: it goes with the worker to the worker's thread.
    connect(m_watch, &QTimer::timeout, this, &DebugScriptAction::watchConnection);
}

DebugScriptAction::~DebugScriptAction()
{
    closeInterpreter();
}

void DebugScriptAction::setJob(const Job& job)
{
    std::lock_guard<std::mutex> lock(m_jobLock);
    m_job = job;
}

DebugScriptAction::Job DebugScriptAction::job() const
{
    std::lock_guard<std::mutex> lock(m_jobLock);
    return m_job;
}

void DebugScriptAction::closeInterpreter()
{
    if (m_lua) {
        // The script ends its connections first, as it does at a session's
        // end: closed with the state they could be reset.
        call_table_func(m_lua, "ide", "close");
        lua_close(m_lua);
        m_lua = nullptr;
    }
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_pending.clear();
    m_inCall = false;
}

void DebugScriptAction::OnFinish()
{
    m_watch->stop();
    closeInterpreter();
    // The store keeps a connection per thread; this thread is ending.
    SQLiteTool::GetInstance()->closeConnection();
    m_running.store(false);
    requestStop();
}

void DebugScriptAction::OnDebugScript()
{
    // The stop request was cleared when the thread started; one that stands
    // now came while this start was still queued.
    m_watch->stop();
    closeInterpreter();
    m_ended.store(false);
    m_running.store(false);
    m_sessionOn = false;
    m_told = false;
    m_scriptFailed = false;
    m_failureReported = false;
    emit startAction(m_actionType, QString());

    if (!stopRequested())
        m_lua = luaL_newstate();
    if (!m_lua) {
        if (!stopRequested()) {
            qCritical("the debugger's Lua state cannot be created");
            tell(tr("the debugger's Lua state cannot be created"));
        }
        emit finishAction(m_actionType, QString());
        emit gotoUpdateDebugStatus(4);
        return;
    }
    luaL_openlibs(m_lua);
    const QString program = Seams::programDir();
    QString unsearchable;
    const QByteArray path =
        luaModulePath(QFile::encodeName(program + QStringLiteral("/lualibs")), {"?/?.lua", "?.lua"}, &unsearchable);
    // Without the program's modules the debug script cannot start: said
    // as such, before anything of it runs.
    if (!unsearchable.isEmpty())
        tell(unsearchable);
    setLuaFilePath(m_lua, path.constData());
    luaL_getsubtable(m_lua, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    lua_pushcfunction(m_lua, luaopen_socket_core);
    lua_setfield(m_lua, -2, "socket.core");
    lua_pop(m_lua, 1);
    register_vorn_debug_apis(m_lua, this);

    // Read as a regular file only, opened without waiting: a pipe in its
    // place would hold this thread, and the window's stop with it.
    const QString scriptPath = program + QStringLiteral("/lualibs/debug.lua");
    QByteArray script;
    const QString unread = readRegularFile(scriptPath, kMaxDebugScriptBytes, script);
    const QByteArray chunk = '@' + scriptPath.toLocal8Bit();
    int state = LUA_ERRFILE;
    if (!unsearchable.isEmpty())
        lua_pushstring(m_lua, unsearchable.toUtf8().constData());
    else if (unread.isEmpty())
        state = luaL_loadbufferx(m_lua, script.constData(), size_t(script.size()), chunk.constData(), nullptr);
    else
        lua_pushstring(m_lua, unread.toUtf8().constData());
    if (state == LUA_OK)
        state = lua_pcall(m_lua, 0, 0, 0);
    if (state != LUA_OK) {
        const QString why = lastText(m_lua);
        qInfo().noquote() << QStringLiteral("debug.lua: ") + why;
        tell(tr("the debug script could not be run: %1").arg(boundedLine(why)));
        lua_settop(m_lua, 0);
    }
    qInfo().noquote() << QStringLiteral("load debug.lua state is ") + QString::number(state);

    bool started = false;
    if (state == LUA_OK) {
        const Job job = this->job();
        const QByteArray address = job.listenAddress.toLocal8Bit();
        const QByteArray phone = job.phoneAddress.toLocal8Bit();
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_inCall = true;
        }
        QString error;
        started = call_startDebug_func(m_lua, address.constData(), phone.constData(), &error);
        if (!error.isEmpty())
            scriptFailed(error);
        flushChanges();
        qInfo().noquote() << QStringLiteral("startDebug bResult is ") + (started ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (!started || m_scriptFailed) {
        // Whatever the script or the packaging said comes first; a start
        // that failed without a word (no table ide) is not left silent.  A
        // start the user gave up needs none.
        tell(tr("the debug script started no session"));
        emit finishAction(m_actionType, QString());
        if (!m_failureReported) {
            m_failureReported = true;
            emit gotoUpdateDebugStatus(4);
        }
    }
}

QString DebugScriptAction::problemText(int code)
{
    switch (code) {
    case 1:
        return tr("the computer has no address on the phone's network");
    case 2:
        return tr("the debugger's port %1 could not be opened").arg(8173);
    case 3:
        return tr("the phone's debugger did not connect in time");
    case 4:
        return tr("the phone's debugger did not answer");
    case 5:
        return tr("the phone's debugger could not be reached");
    case 6:
        return tr("the phone's debugger sent something that is no debugger message");
    case 7:
        return tr("the phone's debugger closed the connection");
    default:
        return tr("the debug script reported the problem %1").arg(code);
    }
}

void DebugScriptAction::reportProblem(int code)
{
    // 0 is no code (a call without one).
    if (code != 0)
        tell(problemText(code));
}

void DebugScriptAction::tell(const QString& why)
{
    // One word per session, and none for a session the window has ended
    // (the user stopped it, or the link went, which is said on its own).
    if (m_told || interrupted())
        return;
    m_told = true;
    const QString text = m_sessionOn ? tr("the debug session ended: %1").arg(why)
                                     : tr("the debug session could not start: %1").arg(why);
    emit doingAction(m_actionType, QStringLiteral("error:") + text);
}

void DebugScriptAction::runningCall(const char* method)
{
    if (!m_lua || m_scriptFailed)
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_inCall = true;
    }
    callIde(method);
    flushChanges();
    endIfFailed();
}

void DebugScriptAction::callIde(const char* method)
{
    if (!m_lua || m_scriptFailed)
        return;
    QString error;
    call_table_func(m_lua, "ide", method, &error);
    if (!error.isEmpty())
        scriptFailed(error);
}

void DebugScriptAction::callBreakpoint(const QString& file, int line, bool on)
{
    if (!m_lua || m_scriptFailed)
        return;
    QString error;
    call_func_breakpoint(m_lua, file.toUtf8().constData(), line, on, &error);
    if (!error.isEmpty())
        scriptFailed(error);
}

void DebugScriptAction::scriptFailed(const QString& why)
{
    if (m_scriptFailed)
        return;
    // Nothing of the script is trusted any more: a session left as it was
    // would stand for good (nobody polls, and the phone runs on).
    m_scriptFailed = true;
    m_running.store(false);
    m_watch->stop();
    qCritical().noquote() << QStringLiteral("the debug script failed: ") + why;
    tell(tr("the debug script failed: %1").arg(boundedLine(why)));
}

void DebugScriptAction::endIfFailed()
{
    if (!m_scriptFailed || m_failureReported)
        return;
    m_failureReported = true;
    // The window ends the session and has the phone stop what runs of it;
    // a session it has ended already needs nothing.
    if (!m_ended.load())
        emit gotoUpdateDebugStatus(4);
}

void DebugScriptAction::flushChanges()
{
    QList<Change> changes;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        changes.swap(m_pending);
        m_inCall = false;
    }
    for (const Change& c : qAsConst(changes))
        applyChange(c);
}

void DebugScriptAction::applyChange(const Change& change)
{
    if (change.all)
        callIde("DelAllbreakpoints");
    else
        callBreakpoint(change.file, change.line, change.on);
}

void DebugScriptAction::OnContinueDebugScript()
{
    runningCall("run");
}

void DebugScriptAction::OnDebugOver()
{
    runningCall("over");
}

void DebugScriptAction::OnDebugStep()
{
    runningCall("step");
}

void DebugScriptAction::OnDebugOut()
{
    runningCall("out");
}

void DebugScriptAction::OnStopDebugScript()
{
    m_watch->stop();
    if (!m_lua)
        return;
    callIde("stopDebug");
    // The window waits for the stop's status: a stop that raised ends the
    // session all the same.
    endIfFailed();
    closeInterpreter();
    m_running.store(false);
}

void DebugScriptAction::OnDelAllBreakPoints()
{
    callIde("DelAllbreakpoints");
    endIfFailed();
}

void DebugScriptAction::OnAddOrRemoveBreakpoint(bool on, QString file, int line)
{
    callBreakpoint(file, line, on);
    endIfFailed();
}

bool DebugScriptAction::AddOrRemoveBreakpointSysn(bool on, QString file, int line)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (!m_inCall)
        return false;
    m_pending.append({file, line, on, false});
    return true;
}

bool DebugScriptAction::DelAllBreakPointsSysn()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (!m_inCall)
        return false;
    m_pending.append({QString(), 0, false, true});
    return true;
}

void DebugScriptAction::reportRunning(int status)
{
    m_running.store(status == 1);
    if (status == 0)
        m_sessionOn = true;
    // Standing at a line nobody reads the phone's connection: a watch does,
    // so that a connection that goes meanwhile ends the session at once
    // (the phone's client lets the script run on without its debugger).
    if (status == 2)
        m_watch->start(Seams::interval(QStringLiteral("DebugScriptAction.watch"), kWatchMs));
    else
        m_watch->stop();
}

void DebugScriptAction::watchConnection()
{
    // Between the script's calls only: a command queued to this thread
    // runs before or after, never inside.
    if (!m_lua || m_scriptFailed || interrupted()) {
        m_watch->stop();
        return;
    }
    callIde("watch");
    endIfFailed();
}

QString DebugScriptAction::phoneStoppedStartText()
{
    return tr("the debug session could not start: %1").arg(tr("the phone stopped the script before its debugger connected"));
}

QString DebugScriptAction::stoppedWaitingText()
{
    return tr("the debug session was stopped while it waited for the phone's debugger");
}

bool DebugScriptAction::CheckWhenRunning()
{
    if (m_lua && !m_scriptFailed) {
        if (stopRequested()) {
            callIde("stopDebug");
        } else {
            QList<Change> changes;
            {
                std::lock_guard<std::mutex> lock(m_queueLock);
                changes.swap(m_pending);
            }
            for (const Change& c : qAsConst(changes))
                applyChange(c);
        }
    }
    // A failure inside this poll ends the script's call; the session ends
    // once it has returned.
    return m_ended.load() || m_scriptFailed;
}

void DebugScriptAction::ReSetBreakpoints()
{
    qInfo("ReSetBreakpoints");
    const QString projectFolder = QFileInfo(job().projectFile).absolutePath();
    const QString project = projectFolder.mid(projectFolder.lastIndexOf(QLatin1Char('/')) + 1);
    SQLiteTool* store = SQLiteTool::GetInstance();
    bool read = false;
    const BookMarkData stored = store->readMarks(MarkTable::Breakpoints, &read);
    // Not "none": the script runs without the stored breakpoints, and the
    // user is told why.
    if (!read)
        reportStoreTrouble(QObject::tr("the stored breakpoints could not be read (another program holds the "
                                       "bookmark database %1): the script runs without them")
                               .arg(store->databaseFile()));
    // Keys are paths below the project folder; the script names files by
    // their path below the project's script folder.
    const QString srcPrefix = ManageProject::sQmrDir + QLatin1Char('/') + ManageProject::sSrcDir + QLatin1Char('/');
    const QMap<QString, QList<BookMark>> files = stored.value(project);
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        if (!file.key().startsWith(srcPrefix))
            continue;
        const QByteArray name = file.key().mid(srcPrefix.size()).toUtf8();
        for (const BookMark& mark : file.value()) {
            if (!m_lua || m_scriptFailed)
                return;
            callBreakpoint(QString::fromUtf8(name), mark.line + 1, true);
        }
    }
}

bool DebugScriptAction::callInThread(QObject* target, std::function<void()> fn, int boundMs)
{
    const QDeadlineTimer deadline(boundMs);
    return ThreadCall::run(target, std::move(fn), [this, &deadline] { return deadline.hasExpired() || interrupted(); });
}

bool DebugScriptAction::RunProject()
{
    const ActionType type = m_actionType;
    const QString projectFile = job().projectFile;
    if (projectFile.isEmpty()) {
        m_told = true;
        emit doingAction(type, linkText("An error occurred while trying to run the script"));
        emit finishAction(type, QString());
        return false;
    }
    emit doingAction(type, linkText("Be being packaged script, please later"));

    DebugScriptWindow* window = m_window;
    if (window
        && !callInThread(dynamic_cast<QObject*>(window),
                         [window, projectFile] { window->saveDebugProjectFiles(projectFile); }, kWindowCallBoundMs)) {
        emit finishAction(type, QString());
        return false;
    }

    QString error;
    ManageProject project;
    error = project.openMyProject(projectFile);
    const QString package = QString(projectFile).replace(QLatin1String("qmrproj"), QLatin1String("qmr"));
    // The session's stop or the quit ends a large build between its files,
    // and a package built by then does not go.
    if (error.isEmpty())
        error = project.zipProject(package, type == Debug, [this] { return interrupted(); });
    if (interrupted()) {
        m_told = true;
        emit doingAction(type, packageStoppedText());
        emit finishAction(type, QString());
        return false;
    }
    if (!error.isEmpty()) {
        m_told = true;
        emit doingAction(type, QObject::tr("export script failed:") + error);
        emit finishAction(type, QString());
        return false;
    }

    auto connected = std::make_shared<bool>(false);
    QObject* link = m_link;
    const bool called = callInThread(
        link,
        [link, package, connected] {
            QMetaObject::invokeMethod(link, "OnSendScript", Qt::DirectConnection, Q_ARG(QString, package),
                                      Q_ARG(bool*, connected.get()));
        },
        kSendBoundMs);
    const bool sent = called && *connected;
    qInfo().noquote() << QStringLiteral("send script bResult is ") + (sent ? QStringLiteral("true") : QStringLiteral("false"));
    // A package that did not go has been spoken of by the link (or the
    // link's loss has).
    if (!sent && called)
        m_told = true;
    emit finishAction(type, sent ? QStringLiteral("success") : QString());
    if (sent)
        QThread::msleep(500);
    return sent;
}
