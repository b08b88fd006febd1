// The debugger worker against stub debug scripts: how a session starts or
// fails, what the callbacks do with what the script gives them, how the
// window's commands and breakpoint changes reach the script, stops while the
// debuggee runs, and the packaging and bounded hand-over of the debug
// package.  The worker runs on its own thread, wired as the window wires it.

#include <atomic>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <mutex>
#include <QScopeGuard>
#include <functional>

#include <lua.hpp>

#include "base/threadcall.h"
#include "device/debugscriptaction.h"
#include "device/tvaluecomponent.h"
#include "editor/sqlitetool.h"
#include "common/storefiles.h"
#include "tests/common/sqliteholder.h"
#include "tests/common/storerefusals.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "common/seams.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"
#include "tests/common/threadhold.h"
#include "tests/device/debugfixture.h"

namespace {

// Stub methods of `ide`, each noting its call in the global `calls`.
const QByteArray kStubHead = "calls = {}\n"
                             "sleep = require('socket.core').sleep\n"
                             "function note(...)\n"
                             "  local parts = {}\n"
                             "  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end\n"
                             "  calls[#calls + 1] = table.concat(parts, ' ')\n"
                             "end\n"
                             "ide = {}\n"
                             "function ide:breakpoint(f, l, on) note('breakpoint', f, l, on, math.type(l)) end\n"
                             "function ide:stopDebug() note('stopDebug') end\n"
                             "function ide:run() note('run') end\n"
                             "function ide:over() note('over') end\n"
                             "function ide:step() note('step') end\n"
                             "function ide:out() note('out') end\n"
                             "function ide:DelAllbreakpoints() note('DelAllbreakpoints') end\n"
                             "function ide:serializeValue(v) return tostring(v) end\n";

QByteArray stub(const QByteArray& startDebug)
{
    return kStubHead + "function ide:startDebug(address, phone)\n  note('startDebug', address, phone)\n" + startDebug + "\nend\n";
}

// A Link on a thread of its own (started or not).
struct LinkThread
{
    QThread thread;
    DebugFixture::Link link;
    explicit LinkThread(bool running)
    {
        link.moveToThread(&thread);
        if (running)
            thread.start();
    }
    ~LinkThread()
    {
        // Ended from inside: a quit from here would wake it as it ends.
        ThreadCall::run(&link, [] { QThread::currentThread()->quit(); });
        thread.wait();
    }
};

// The worker on its thread, wired like the main window wires it, with its
// reports recorded in the test's thread.  The test's thread never waits for
// the worker without serving its own events meanwhile: the worker's reports
// come to it as blocking calls, and a worker held in one would never serve
// the test.
class Session : public DebugFixture::Worker
{
public:
    // The bound of a wait for the worker, which only a fault reaches.
    static constexpr int kBoundMs = 60000 * TestEnv::kWaitScale;

    Session() { ActionThread::start(&thread, &action); }

    // Starts a session: true once startDebug has returned.
    bool start()
    {
        emit debugScript();
        return QTest::qWaitFor([this] { return idle(); }, kBoundMs);
    }
    // True once the worker's thread has served everything queued so far.
    bool idle()
    {
        auto served = std::make_shared<std::atomic<bool>>(false);
        ThreadCall::post(&action, [served] { served->store(true); });
        if (!QTest::qWaitFor([served] { return served->load(); }, 200))
            return false;
        // What the worker reported before lies in this thread's queue.
        QCoreApplication::processEvents();
        return true;
    }
    // The script's `calls`, read on the worker's thread; "<not served>"
    // when the worker never came to it.
    QStringList calls()
    {
        QStringList out{"<not served>"};
        onWorker([this, &out] {
            out.clear();
            lua_State* L = action.interpreter();
            if (!L)
                return;
            lua_getglobal(L, "calls");
            for (lua_Integer i = 1; lua_type(L, -1) == LUA_TTABLE && lua_geti(L, -1, i) == LUA_TSTRING; ++i) {
                out << QString::fromUtf8(lua_tostring(L, -1));
                lua_pop(L, 1);
            }
            lua_settop(L, 0);
        });
        return out;
    }
    bool hasInterpreter()
    {
        bool has = true;
        onWorker([this, &has] { has = action.interpreter() != nullptr; });
        return has;
    }

private:
    // Runs fn on the worker's thread and waits for it, serving this thread's
    // events; what fn writes is read here only once it has run (under the
    // lock).  After the bound fn no longer runs.
    void onWorker(const std::function<void()>& fn)
    {
        struct State
        {
            std::mutex lock;
            bool gaveUp = false;
            bool done = false;
        };
        auto state = std::make_shared<State>();
        ThreadCall::post(&action, [state, fn] {
            std::lock_guard<std::mutex> lock(state->lock);
            if (state->gaveUp)
                return;
            fn();
            state->done = true;
        });
        const auto done = [&state] {
            std::lock_guard<std::mutex> lock(state->lock);
            return state->done;
        };
        if (!QTest::qWaitFor(done, kBoundMs)) {
            std::lock_guard<std::mutex> lock(state->lock);
            state->gaveUp = !state->done;
        }
    }
};

} // namespace

class tst_DebugScriptAction : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void start_data();
    void start();
    void storedBreakpointsWhileHeld();
    void searchPath();
    void commandsReachTheScript();
    void changesWhileRunningArriveInOrder();
    void changesQueuedLateArriveWhenTheCallReturns();
    void stopWhileRunning();
    void stopBeforeTheStart();
    void endedByTheWindow();
    void stackTreeIsHandedOver();
    void scriptErrorEndsTheSession_data();
    void scriptErrorEndsTheSession();
    void packaging_data();
    void packaging();
    void handOverToAStoppedLinkGivesUp();

private:
    void writeStub(const QByteArray& text);
    QString makeProject(const QByteArray& main);
    // Starts a session whose stub reports status 1 and waits for it.
    void startRunning(Session& s);

    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<QTemporaryDir> m_work;
};

void tst_DebugScriptAction::initTestCase()
{
    registerActionType();
    QLoggingCategory::setFilterRules("default.info=false\ndefault.debug=false");
}

void tst_DebugScriptAction::init()
{
    // A program folder of its own: the real libraries, a stub debug.lua.
    m_program = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    const QString real = QStringLiteral(TAVRIN_PROGRAM_DIR) + "/lualibs";
    QVERIFY(QDir().mkpath(m_program->filePath("lualibs")));
    QVERIFY(copyDirectoryFiles(real + "/vorndebug", m_program->filePath("lualibs/vorndebug"), true));
    QVERIFY(copyDirectoryFiles(real + "/socket", m_program->filePath("lualibs/socket"), true));
    Seams::setProgramDir(m_program->path());
    ManageProject::SetLocalIp("127.0.0.7");
    SQLiteTool::GetInstance()->DelAllBreakPointData();
}

void tst_DebugScriptAction::cleanup()
{
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    Seams::clearIntervals();
}

void tst_DebugScriptAction::writeStub(const QByteArray& text)
{
    QFile f(Seams::programDir() + "/lualibs/debug.lua");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QString tst_DebugScriptAction::makeProject(const QByteArray& main)
{
    return DebugFixture::makeProject(m_work->path(), main);
}

void tst_DebugScriptAction::startRunning(Session& s)
{
    s.action.setJob({QString(), "127.0.0.1", "127.0.0.9"});
    emit s.debugScript();
    QTRY_VERIFY(s.action.isRunning());
}

void tst_DebugScriptAction::start_data()
{
    QTest::addColumn<QByteArray>("script");  // null: no debug.lua
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("calls");

    // A start that fails says why in the output pane, once.
    const auto failedSaying = [](const QString& why) {
        return QStringList{"start:3:", "doing:3:error:the debug session could not start: " + why, "finish:3:"};
    };
    const QStringList notRun = failedSaying("the debug script could not be run: *");
    const QStringList failed = failedSaying("the debug script started no session");
    const QStringList started{"start:3:"};
    const QString startCall = "startDebug 127.0.0.1 127.0.0.9";
    QTest::newRow("no debug.lua") << QByteArray() << QList<int>{4} << notRun << QStringList();
    // Read only as a regular file: a pipe would hold the worker for good.
    QTest::newRow("debug.lua is a named pipe") << QByteArray("<pipe>") << QList<int>{4} << notRun << QStringList();
    QTest::newRow("debug.lua does not compile") << QByteArray("ide = {") << QList<int>{4} << notRun << QStringList();
    QTest::newRow("debug.lua raises while it runs") << QByteArray("error('boom')") << QList<int>{4} << notRun
                                                    << QStringList();
    // Lua's search list cannot name such a folder: its modules cannot be
    // loaded, and the start says so before anything of it runs.
    QTest::newRow("the program's folder holds ';'") << QByteArray("<program folder x;y>") << QList<int>{4}
                                                    << failedSaying("the folder *") << QStringList();
    QTest::newRow("no table ide") << QByteArray("calls = {}\nide = 5") << QList<int>{4} << failed << QStringList();
    QTest::newRow("no startDebug") << kStubHead << QList<int>{4} << failed << QStringList();
    QTest::newRow("startDebug gives false") << stub("return false") << QList<int>{4} << failed
                                            << QStringList{startCall};
    QTest::newRow("startDebug gives nothing") << stub("") << QList<int>{4} << failed << QStringList{startCall};
    // The error is the reason given.
    QTest::newRow("startDebug raises") << stub("error('no phone')") << QList<int>{4}
                                       << failedSaying("the debug script failed: *") << QStringList{startCall};
    QTest::newRow("startDebug raises once the session has begun")
        << stub("lua_vorn_debug_updateDebugStatus(0)\nerror('no phone')") << QList<int>{0, 4}
        << QStringList{"start:3:", "doing:3:error:the debug session ended: the debug script failed: *", "finish:3:"}
        << QStringList{startCall};
    QTest::newRow("startDebug gives true") << stub("lua_vorn_debug_updateDebugStatus(0)\nreturn true") << QList<int>{0}
                                           << started << QStringList{startCall};
    QTest::newRow("startDebug gives any other value") << stub("return 'yes'") << QList<int>() << started
                                                      << QStringList{startCall};
    QTest::newRow("a status that is no integer counts as 0")
        << stub("lua_vorn_debug_updateDebugStatus('two')\nlua_vorn_debug_updateDebugStatus(1.5)\n"
                "lua_vorn_debug_updateDebugStatus()\nreturn true")
        << QList<int>{0, 0, 0} << started << QStringList{startCall};
    QTest::newRow("the last argument counts")
        << stub("lua_vorn_debug_updateDebugStatus(2, 3)\nreturn true") << QList<int>{3} << started
        << QStringList{startCall};
    QTest::newRow("callbacks with too few arguments")
        << stub("lua_vorn_debug_printLog()\nlua_vorn_debug_errorHandle()\nlua_vorn_debug_activateDocument()\n"
                "local ok, e = pcall(lua_vorn_debug_updateStackInfo)\nnote('stack', ok, e)\n"
                "ok, e = pcall(lua_vorn_debug_updateStackInfo, 5)\nnote('stack', ok, e)\nreturn true")
        << QList<int>() << started
        << QStringList{startCall, "stack false arg must be or table", "stack false arg must be or table"};
    QTest::newRow("stored breakpoints, lines from 1 below src")
        << stub("lua_vorn_debug_reSetBreakpoints()\nreturn true") << QList<int>() << started
        << QStringList{startCall, "breakpoint game/src/run.lua 5 true integer", "breakpoint main.lua 1 true integer",
                       "breakpoint main.lua 10 true integer"};
}

void tst_DebugScriptAction::start()
{
    QFETCH(QByteArray, script);
    QFETCH(QList<int>, statuses);
    QFETCH(QStringList, events);
    QFETCH(QStringList, calls);
    std::unique_ptr<PipeWatch> watch;
    if (script == "<pipe>") {
        QVERIFY(makePipe(m_program->filePath("lualibs/debug.lua")));
        watch.reset(new PipeWatch(m_program->filePath("lualibs/debug.lua")));
    } else if (script == "<program folder x;y>") {
        // A whole program folder there, with a debug.lua that would start.
        const QString odd = m_program->filePath("x;y");
        QVERIFY(QDir().mkpath(odd));
        QVERIFY(QFile::rename(m_program->filePath("lualibs"), odd + "/lualibs"));
        Seams::setProgramDir(odd);
        writeStub(stub("lua_vorn_debug_updateDebugStatus(0)\nreturn true"));
    } else if (!script.isNull()) {
        writeStub(script);
    }
    // Another project's, and a file outside src, must not be sent.
    const QList<QList<BookMark>> stored{
        {{"Demo", "qmr/src/main.lua", 0, "a"}, {"Demo", "qmr/src/main.lua", 9, "b"}},
        {{"Demo", "qmr/ui/main.json", 2, "c"}},
        {{"Demo", "qmr/src/game/src/run.lua", 4, "d"}},
        {{"Other", "qmr/src/other.lua", 1, "e"}}};
    for (QList<BookMark> records : stored)
        SQLiteTool::GetInstance()->UpdateBreakPointData(records);
    Session s;
    s.action.setJob({m_work->filePath("Demo/Demo.qmrproj"), "127.0.0.1", "127.0.0.9"});
    QVERIFY(s.start());
    if (watch)
        QVERIFY2(watch->finish(), "the debugger waited on debug.lua");
    QCOMPARE(s.statuses, statuses);
    // An expected event ending in "*" is the beginning of the one reported.
    QCOMPARE(s.events.size(), events.size());
    for (int i = 0; i < events.size(); ++i) {
        const QString& e = events.at(i);
        if (e.endsWith('*'))
            QVERIFY2(s.events.at(i).startsWith(e.chopped(1)), qPrintable(s.events.at(i)));
        else
            QCOMPARE(s.events.at(i), e);
    }
    QCOMPARE(s.calls(), calls);
}

// Another program holds the bookmark database as the script asks for the
// stored breakpoints: none is sent, and the output pane says they could not
// be read (not that there are none).
void tst_DebugScriptAction::storedBreakpointsWhileHeld()
{
    Seams::setInterval(QStringLiteral("SQLiteTool.busyBudget"), 200);
    StoreRefusals refusals;
    writeStub(stub("lua_vorn_debug_reSetBreakpoints()\nreturn true"));
    QList<BookMark> records{{"Demo", "qmr/src/main.lua", 0, "a"}};
    SQLiteTool::GetInstance()->UpdateBreakPointData(records);
    SqliteHolder holder(SQLiteTool::GetInstance()->databaseFile());
    QTRY_VERIFY(holder.held());
    Session s;
    s.action.setJob({m_work->filePath("Demo/Demo.qmrproj"), "127.0.0.1", "127.0.0.9"});
    QVERIFY(s.start());
    QCOMPARE(s.calls(), QStringList{"startDebug 127.0.0.1 127.0.0.9"});
    QVERIFY(!holder.letGoByItself());
    QCOMPARE(refusals.told().filter(QStringLiteral("the stored breakpoints could not be read")).size(), 1);
}

void tst_DebugScriptAction::searchPath()
{
    // The addition goes once to the end of package.path, and not at all when
    // the path already holds it whole (set from the environment).
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "package.path = './?.lua'");
    setLuaFilePath(L, "/p/lualibs/?.lua");
    setLuaFilePath(L, "/p/lualibs/?.lua");
    setLuaFilePath(L, "");
    luaL_dostring(L, "return package.path");
    QCOMPARE(QString(lua_tostring(L, -1)), QString("./?.lua;/p/lualibs/?.lua"));
    luaL_dostring(L, "package.path = '/p/lualibs/?.lua;/q/?.lua'");
    setLuaFilePath(L, "/p/lualibs/?.lua");
    luaL_dostring(L, "return package.path");
    QCOMPARE(QString(lua_tostring(L, -1)), QString("/p/lualibs/?.lua;/q/?.lua"));
    lua_close(L);
}

void tst_DebugScriptAction::commandsReachTheScript()
{
    writeStub(stub("return true"));
    Session s;
    s.action.setJob({QString(), "127.0.0.1", "127.0.0.9"});
    QVERIFY(s.start());
    emit s.debugContinue();
    emit s.debugOver();
    emit s.debugStep();
    emit s.debugOut();
    emit s.updateBreakpoint(false, QString::fromUtf8("\xe5\x9b\xbe/x.lua"), 4);
    emit s.delAllBreakPoints();
    QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    // No call of the script is in progress: changes go the direct way.
    QVERIFY(!s.action.AddOrRemoveBreakpointSysn(true, "y.lua", 2));
    QCOMPARE(s.calls(), (QStringList{"startDebug 127.0.0.1 127.0.0.9", "run", "over", "step", "out",
                                     QString::fromUtf8("breakpoint \xe5\x9b\xbe/x.lua 4 false integer"),
                                     "DelAllbreakpoints"}));
    emit s.debugStop();
    QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    QVERIFY(!s.hasInterpreter());
    // Without an interpreter the commands do nothing.
    emit s.debugContinue();
    emit s.updateBreakpoint(true, "a.lua", 1);
    QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    QVERIFY(!s.hasInterpreter());
}

void tst_DebugScriptAction::changesWhileRunningArriveInOrder()
{
    // The debuggee runs until the window ends the session; each poll hands
    // over what was queued since the one before.  Every poll that goes on
    // adds a byte to a file.
    const QString pollFile = m_program->filePath("polls");
    writeStub(stub("lua_vorn_debug_updateDebugStatus(1)\n"
                   "local polls = 0\n"
                   "while not lua_vorn_debug_checkWhenRunning() do\n"
                   "  polls = polls + 1\n"
                   "  local f = io.open('" + pollFile.toUtf8() + "', 'a') f:write('.') f:close()\n"
                   "  sleep(0.005)\n"
                   "end\n"
                   "note('ended after polls', polls > 0)\n"
                   "return true"));
    // Two more polls than now: the later one began after this moment.
    const auto pollAfterNow = [&pollFile] {
        const qint64 seen = QFileInfo(pollFile).size();
        return QTest::qWaitFor([&] { return QFileInfo(pollFile).size() >= seen + 2; }, 10000 * TestEnv::kWaitScale);
    };
    Session s;
    startRunning(s);
    QVERIFY(s.action.AddOrRemoveBreakpointSysn(true, "a.lua", 3));
    QVERIFY(s.action.AddOrRemoveBreakpointSysn(false, "a.lua", 3));
    QVERIFY(pollAfterNow());
    QVERIFY(s.action.AddOrRemoveBreakpointSysn(true, "b/c.lua", 7));
    QVERIFY(s.action.DelAllBreakPointsSysn());
    QVERIFY(pollAfterNow());
    s.action.setEnded();
    QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    QCOMPARE(s.calls(), (QStringList{"startDebug 127.0.0.1 127.0.0.9", "breakpoint a.lua 3 true integer",
                                     "breakpoint a.lua 3 false integer", "breakpoint b/c.lua 7 true integer",
                                     "DelAllbreakpoints", "ended after polls true"}));
    QVERIFY(!s.action.AddOrRemoveBreakpointSysn(true, "late.lua", 1));
    QVERIFY(!s.action.DelAllBreakPointsSysn());
}

void tst_DebugScriptAction::changesQueuedLateArriveWhenTheCallReturns()
{
    // Queued while the debuggee ran, but the script stopped polling (it was
    // about to report a stop): the change reaches the script right after
    // the call, before any change made later through the direct way.  The
    // script says when it has had its last poll ("polled") and returns once
    // the test lets it ("go").
    const QString polled = m_program->filePath("polled");
    const QString go = m_program->filePath("go");
    writeStub(stub("lua_vorn_debug_updateDebugStatus(1)\n"
                   "while not lua_vorn_debug_checkWhenRunning() do sleep(0.005) end\n"
                   "io.open('" + polled.toUtf8() + "', 'w'):close()\n"
                   "while true do local f = io.open('" + go.toUtf8() + "') if f then f:close() break end sleep(0.005) end\n"
                   "note('returns')\n"
                   "return true"));
    Session s;
    startRunning(s);
    s.action.setEnded();
    QTRY_VERIFY(QFile::exists(polled));
    QVERIFY(s.action.AddOrRemoveBreakpointSysn(true, "a.lua", 3));
    emit s.updateBreakpoint(false, "a.lua", 3);
    QVERIFY(TestEnv::writeFile(go, "go"));
    QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    QCOMPARE(s.calls(), (QStringList{"startDebug 127.0.0.1 127.0.0.9", "returns", "breakpoint a.lua 3 true integer",
                                     "breakpoint a.lua 3 false integer"}));
}

void tst_DebugScriptAction::stopWhileRunning()
{
    // Every poll after the stop request calls stopDebug again, until the
    // script returns; queued changes then wait.
    writeStub(stub("lua_vorn_debug_updateDebugStatus(1)\n"
                   "stops = 0\n"
                   "function ide:stopDebug() note('stopDebug'); stops = stops + 1 end\n"
                   "while stops < 3 do lua_vorn_debug_checkWhenRunning(); sleep(0.005) end\n"
                   "return true"));
    Session s;
    startRunning(s);
    s.action.requestStop();
    QVERIFY(s.action.AddOrRemoveBreakpointSysn(true, "a.lua", 3));
    QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    const QStringList calls = s.calls();
    QCOMPARE(calls.count("stopDebug"), 3);
    QCOMPARE(calls.first(), QString("startDebug 127.0.0.1 127.0.0.9"));
    QCOMPARE(calls.last(), QString("breakpoint a.lua 3 true integer"));
}

void tst_DebugScriptAction::stopBeforeTheStart()
{
    // The user stops while the start is still queued behind other work:
    // no session begins.
    writeStub(stub("return true"));
    Session s;
    s.action.setJob({QString(), "127.0.0.1", "127.0.0.9"});
    ThreadCall::post(&s.action, [] { QThread::msleep(200); });
    emit s.debugScript();
    s.action.requestStop();
    QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    QCOMPARE(s.statuses, QList<int>{4});
    QCOMPARE(s.events, (QStringList{"start:3:", "finish:3:"}));
    QVERIFY(!s.hasInterpreter());
}

void tst_DebugScriptAction::endedByTheWindow()
{
    writeStub(stub("lua_vorn_debug_updateDebugStatus(1)\n"
                   "local first = lua_vorn_debug_checkWhenRunning()\n"
                   "while not lua_vorn_debug_checkWhenRunning() do sleep(0.005) end\n"
                   "note('poll gave', first, 'then', true)\n"
                   "lua_vorn_debug_updateDebugStatus(3)\n"
                   "return true"));
    Session s;
    startRunning(s);
    s.action.setEnded();
    QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    QVERIFY(!s.action.isRunning());
    QCOMPARE(s.statuses, (QList<int>{1, 3}));
    QCOMPARE(s.calls().last(), QString("poll gave false then true"));
}

void tst_DebugScriptAction::stackTreeIsHandedOver()
{
    writeStub(stub("lua_vorn_debug_updateStackInfo({\n"
                   "  {func = 'f at line 3 (defined at main.lua:2)', values = {a = 1, t = {x = 'y'}}},\n"
                   "  'skipped',\n"
                   "  {func = 'main chunk at line 9 (defined in main.lua)', values = {}}})\n"
                   "lua_vorn_debug_updateStackInfo({})\n"
                   "return true"));
    Session s;
    s.action.setJob({QString(), "127.0.0.1", "127.0.0.9"});
    QVERIFY(s.start());
    QTRY_COMPARE(s.stacks.size(), 2);
    TValueComponent* root = s.stacks.at(0).get();
    QCOMPARE(root->count(), 2);
    QCOMPARE(root->child(0)->name(), QString("f at line 3 (defined at main.lua:2)"));
    QCOMPARE(root->child(0)->count(), 2);
    QCOMPARE(root->child(1)->count(), 0);
    QCOMPARE(s.stacks.at(1)->count(), 0);
}

void tst_DebugScriptAction::scriptErrorEndsTheSession_data()
{
    // The session stands at a line (statuses 0 and 2); then a call of the
    // script raises.  method: the stub's raising method; command: what the
    // window does; the statuses from the start; whether the pane is told
    // (not after the user's own stop).
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<bool>("said");

    const QByteArray polls = "lua_vorn_debug_updateDebugStatus(1)\n"
                             "while not lua_vorn_debug_checkWhenRunning() do sleep(0.005) end\n"
                             "note('run returned')";
    QTest::newRow("continue, once the debuggee is said to run")
        << QByteArray("function ide:run() lua_vorn_debug_updateDebugStatus(1) error('broken') end") << "continue"
        << QList<int>{0, 2, 1, 4} << true;
    QTest::newRow("step over, before anything is said") << QByteArray("function ide:over() error('broken') end")
                                                       << "over" << QList<int>{0, 2, 4} << true;
    QTest::newRow("a breakpoint set while the debuggee stands")
        << QByteArray("function ide:breakpoint() error('broken') end") << "breakpoint" << QList<int>{0, 2, 4} << true;
    QTest::newRow("delete all while the debuggee stands")
        << QByteArray("function ide:DelAllbreakpoints() error('broken') end") << "delete all" << QList<int>{0, 2, 4}
        << true;
    QTest::newRow("the connection's watch while the debuggee stands")
        << QByteArray("function ide:watch() error('broken') end") << "wait" << QList<int>{0, 2, 4} << true;
    QTest::newRow("the window's stop while the debuggee stands")
        << QByteArray("function ide:stopDebug() error('broken') end") << "stop" << QList<int>{0, 2, 4} << true;
    // The phone's answer to the same stop ended the session in the window
    // before the worker came to the stop: the failure is said all the
    // same, and the window needs no status of a session it has ended.
    QTest::newRow("the window's stop, its session ended meanwhile by the phone's answer")
        << QByteArray("function ide:stopDebug() error('broken') end") << "stop, ended meanwhile" << QList<int>{0, 2}
        << true;
    // Inside a call that polls: the poll tells the script that the session
    // is over, and the session ends once the call has returned.
    QTest::newRow("a breakpoint handed over at a poll")
        << "function ide:breakpoint() error('broken') end\nfunction ide:run() " + polls + " end"
        << "breakpoint at a poll" << QList<int>{0, 2, 1, 4} << true;
    QTest::newRow("the user's stop at a poll")
        << "function ide:stopDebug() error('broken') end\nfunction ide:run() " + polls + " end" << "stop at a poll"
        << QList<int>{0, 2, 1, 4} << false;
}

void tst_DebugScriptAction::scriptErrorEndsTheSession()
{
    // A Lua error in any call of the script ends the session with status 4
    // (the window then has the phone stop what runs), says the error once,
    // and nothing more reaches the script.  Left as it was, the session
    // would stand for good: nobody polls for the stop, the phone runs on.
    QFETCH(QByteArray, method);
    QFETCH(QString, command);
    QFETCH(QList<int>, statuses);
    QFETCH(bool, said);
    Seams::setInterval("DebugScriptAction.watch", command == "wait" ? 10 : 600000);
    writeStub(stub("lua_vorn_debug_updateDebugStatus(0)\nlua_vorn_debug_updateDebugStatus(2)\nreturn true") + method
              + "\n");
    Session s;
    s.action.setJob({QString(), "127.0.0.1", "127.0.0.9"});
    QVERIFY(s.start());
    QCOMPARE(s.statuses, (QList<int>{0, 2}));
    if (command == "continue") {
        emit s.debugContinue();
    } else if (command == "over") {
        emit s.debugOver();
    } else if (command == "breakpoint") {
        emit s.updateBreakpoint(true, "main.lua", 3);
    } else if (command == "delete all") {
        emit s.delAllBreakPoints();
    } else if (command == "stop") {
        emit s.debugStop();
    } else if (command == "stop, ended meanwhile") {
        // The window's order: its stop to the worker, then the end.
        ThreadHold held(&s.action);
        QTRY_VERIFY(held.entered());
        emit s.debugStop();
        s.action.setEnded();
        held.release();
        // No status comes of it: what the worker says comes before it
        // serves a later step.
        QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    } else if (command != "wait") {
        emit s.debugContinue();
        QTRY_VERIFY(s.action.isRunning());
        if (command == "stop at a poll")
            s.action.requestStop();
        else
            QVERIFY(s.action.AddOrRemoveBreakpointSysn(true, "main.lua", 3));
    }
    QTRY_COMPARE(s.statuses, statuses);
    QVERIFY(!s.action.isRunning());
    const QStringList errors = s.events.filter("doing:3:error:");
    if (said) {
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.at(0).startsWith("doing:3:error:the debug session ended: the debug script failed: ")
                     && errors.at(0).endsWith(": broken"),
                 qPrintable(errors.at(0)));
    } else {
        QCOMPARE(errors, QStringList());
    }
    if (command.endsWith("at a poll"))
        QVERIFY(s.calls().contains("run returned"));
    // Nothing more reaches the script, and nothing more is reported.
    const QStringList calls = s.calls();
    emit s.debugContinue();
    emit s.updateBreakpoint(false, "main.lua", 3);
    emit s.delAllBreakPoints();
    QVERIFY(QTest::qWaitFor([&s] { return s.idle(); }, Session::kBoundMs));
    QCOMPARE(s.calls(), calls);
    QCOMPARE(s.statuses, statuses);
    QCOMPARE(s.events.filter("doing:3:error:").size(), errors.size());
}

void tst_DebugScriptAction::packaging_data()
{
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<bool>("linkAccepts");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("result");

    const QString packing = "doing:3:Be being packaged script, please later";
    QTest::newRow("sent") << true << QByteArray("print(1)\n") << true
                          << QStringList{"start:3:", packing, "finish:3:success"} << "runScript true";
    QTest::newRow("the link is down") << true << QByteArray("print(1)\n") << false
                                      << QStringList{"start:3:", packing, "finish:3:"} << "runScript false";
    QTest::newRow("no project") << false << QByteArray() << true
                                << QStringList{"start:3:", "doing:3:An error occurred while trying to run the script",
                                               "finish:3:"}
                                << "runScript false";
    QTest::newRow("a script that does not compile") << true << QByteArray("if then\n") << true << QStringList()
                                                    << "runScript false";
}

void tst_DebugScriptAction::packaging()
{
    QFETCH(bool, withProject);
    QFETCH(QByteArray, main);
    QFETCH(bool, linkAccepts);
    QFETCH(QStringList, events);
    QFETCH(QString, result);
    writeStub(stub("note('runScript', lua_vorn_debug_runScript())\nreturn true"));
    const QString project = withProject ? makeProject(main) : QString();

    DebugFixture::Window window;
    LinkThread linkThread(true);
    DebugFixture::Link& link = linkThread.link;
    link.accept = linkAccepts;
    Session s;
    s.action.setJob({project, "127.0.0.1", "127.0.0.9"});
    s.action.setWindow(&window);
    s.action.setLinkWorker(&link);
    QVERIFY(s.start());
    QCOMPARE(s.calls().last(), result);
    if (events.isEmpty()) {
        QCOMPARE(s.events.size(), 4);
        QVERIFY(s.events.at(2).startsWith("doing:3:export script failed:"));
        QCOMPARE(s.events.at(3), QString("finish:3:"));
        QVERIFY(link.packages.isEmpty());
    } else {
        QCOMPARE(s.events, events);
    }
    if (withProject) {
        QCOMPARE(window.saved, QStringList{project});
        QCOMPARE(window.threads, QList<QThread*>{QThread::currentThread()});
    }
    if (withProject && !events.isEmpty()) {
        const QString package = m_work->filePath("Demo/Demo.qmr");
        QCOMPARE(link.packages, QStringList{package});
        QCOMPARE(link.threads, QList<QThread*>{&linkThread.thread});
        QVERIFY(QFile::exists(package));
    }
}

void tst_DebugScriptAction::handOverToAStoppedLinkGivesUp()
{
    // The link's thread has ended (the phone was dropped after the session
    // began): the worker does not wait for it, and a send queued in vain
    // never happens later.
    writeStub(stub("note('runScript', lua_vorn_debug_runScript())\nreturn true"));
    const QString project = makeProject("print(1)\n");
    DebugFixture::Window window;
    LinkThread linkThread(false);
    DebugFixture::Link& link = linkThread.link;
    Session s;
    s.action.setJob({project, "127.0.0.1", "127.0.0.9"});
    s.action.setWindow(&window);
    s.action.setLinkWorker(&link);
    // A send that waited for the link's thread would hold the start for its
    // bound of minutes; the start's own wait is far shorter.
    QVERIFY(s.start());
    QCOMPARE(s.calls().last(), QString("runScript false"));
    QCOMPARE(s.events.last(), QString("finish:3:"));
    linkThread.thread.start();
    // The send queued in vain lies in the link's thread before a step
    // queued now.
    ThreadHold served(&link);
    QTRY_VERIFY(served.entered());
    QVERIFY(link.packages.isEmpty());
}

TAVRIN_TEST_MAIN(tst_DebugScriptAction)
#include "tst_debugscriptaction.moc"
