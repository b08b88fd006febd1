#pragma once
// Runs a Lua snippet in a fresh screen-test state, as the code test does:
// the code test's modules opened (CodeTest::openModules), a prelude run
// first, the screen module's process-wide state reset afterwards.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <thread>

#include <lua.hpp>

#include "capture/codetest.h"
#include "capture/codetestrunner.h"
#include "capture/luabinding.h"
#include "capture/screenluastate.h"
#include "tests/common/waitscale.h"

namespace LuaSnippet {

inline int bind(lua_State* L)
{
    lua_settop(L, 0);
    CodeTest::openModules(L);
    lua_pushinteger(L, lua_gettop(L));
    lua_setglobal(L, "bindingResults");
    // The value types' registry metatables, for checks.
    lua_newtable(L);
    for (const char* name : {"__qarn_point_metatable", "__qarn_size_METATABLE", "__qarn_rect_METATABLE"}) {
        luaL_getmetatable(L, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, "registryMetatables");
    return 0;
}

inline int readResult(lua_State* L)
{
    auto* out = static_cast<QString*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_getglobal(L, "result");
    *out = ScreenLuaState::errorText(L, -1);
    return 0;
}

// "error: <message>" when a step failed, else the global result as text.
// The time limit is generous unless a test asks for a short one: a snippet
// ends by the instruction budget, its error or its end, never because the
// machine is slow.
inline QString run(const char* prelude, const QString& snippet, const QImage& picture, long long limit,
                   const QByteArray& chunkName, int timeMs = 600000)
{
    QString outcome;
    {
        ScreenLuaState state(limit);
        state.setTimeLimit(timeMs);
        if (!picture.isNull())
            state.setPicture(picture);
        QString error = state.call(&bind, nullptr);
        if (error.isEmpty())
            error = state.run(prelude, "=prelude");
        if (error.isEmpty())
            error = state.run(snippet.toUtf8(), chunkName);
        if (error.isEmpty())
            error = state.call(&readResult, &outcome);
        if (!error.isEmpty())
            outcome = QStringLiteral("error: ") + error;
        ResetLuaBinding();
    }
    ResetLuaBinding();
    return outcome;
}

// The grace the tests give a road past its time limit to end itself.  It
// only keeps a road that never ends from holding the test for good: how
// soon the state's own stop comes is the machine's speed, which a test does
// not measure, so the grace lies far beyond it, loaded machine and
// sanitizer builds included.
constexpr int kGraceMs = 120000 * TestEnv::kWaitScale;

// run, on a thread of its own, given grace past the time limit to end the
// snippet itself; "did not end" when it does not (the thread is still
// awaited: the snippet's state stops it, if late).
inline QString runWithin(const char* prelude, const QString& snippet, const QImage& picture, long long limit,
                         const QByteArray& chunkName, int timeMs)
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    QString outcome;
    std::thread worker([&] {
        const QString got = run(prelude, snippet, picture, limit, chunkName, timeMs);
        std::lock_guard<std::mutex> locker(lock);
        outcome = got;
        done = true;
        ended.notify_one();
    });
    bool inTime;
    {
        std::unique_lock<std::mutex> locker(lock);
        inTime = ended.wait_for(locker, std::chrono::milliseconds(timeMs + kGraceMs), [&] { return done; });
    }
    worker.join();
    return inTime ? outcome : QStringLiteral("did not end within %1 ms of its time limit").arg(kGraceMs);
}

// Every way we know by which code under test could freeze the window or end
// the program, and how its test ends instead: with the stop of the state's
// limits ("the script was stopped", naming the line), with an error naming
// a refusal, at once without error (expected empty), or, for the roads
// that only the code-test process's boundary is sure to end (processOnly),
// with the window's own stop ("the script was stopped: it did not end
// within", unless the state's stop came first, as it may where a slow
// machine takes long to reach the long call) or the end of the process
// ("the test ended").  The code runs over a grey picture of the given
// size, with the screen modules bound; the tests give the roads that must
// be stopped a short time limit (roadTimeMs: long enough for what a road
// makes before its loop), the others a generous one, and assert nothing
// about time: a road ends itself (the window's stop is held back far
// beyond it), or, for the roads of the boundary, the window ends it.
// The roads of the boundary run only through the code-test process: they
// loop where the state's limits do not look, crash the interpreter, or end
// the process.
struct Road
{
    const char* name;
    const char* code;
    const char* expected;
    QSize picture;
    int timeMs = 0;  // the time limit of a road that must be stopped; 0: 300 ms
    bool processOnly = false;
};

constexpr const char* kStopped = "the script was stopped";
// The process ended without an outcome: a crash (a signal, or the exit of
// a sanitizer that caught it) or os.exit.
constexpr const char* kEnded = "the test ended";

inline bool stoppedRoad(const Road& road)
{
    return QLatin1String(road.expected) == QLatin1String(kStopped);
}

inline int roadTimeMs(const Road& road)
{
    if (!stoppedRoad(road))
        return 600000;
    return road.timeMs > 0 ? road.timeMs : 300;
}

// The grace the window gives a road past its time limit: the roads that
// end by themselves (the state's stop among them) get a generous one; the
// window stops the others soon.
inline int roadGraceMs(const Road& road)
{
    return road.processOnly && stoppedRoad(road) ? 300 : 600000;
}

inline QVector<Road> roads()
{
    const QSize small(4, 4);
    const QSize phone(1080, 2340);
    return {
        {"plain loop", "while true do end", kStopped, small},
        {"swallowed by pcall in a loop", "while true do pcall(function() while true do end end) end", kStopped, small},
        {"inside a coroutine, resumed in a loop",
         "while true do coroutine.resume(coroutine.create(function() while true do end end)) end", kStopped, small},
        {"inside a transform",
         "screen.setMockMode(screen.MOCK_OUTPUT)\n"
         "screen.setMockTransform(function(r) while true do end end)\n"
         "while true do screen.findColors(Rect(0, 0, 4, 4), '0|0|0x808080') end",
         kStopped, small},
        {"inside an index metamethod",
         "screen.findColor(setmetatable({}, {__index = function() while true do end end}), '0|0|0x000000')", kStopped,
         small},
        // time inside the screen functions
        {"searching a phone-sized picture in a loop",
         "local r = Rect(0, 0, 1080, 2340)\nwhile true do screen.findColors(r, '0|0|0x000000') end", kStopped, phone},
        {"one search with two thousand conditions",
         "local t = {}\nfor i = 1, 1999 do t[i] = {pos = Point(0, 0), color = 0x808080} end\n"
         "t[2000] = {pos = Point(0, 0), color = 0xffffff}\nscreen.findColors(Rect(0, 0, 1080, 2340), t)",
         kStopped, phone},
        // time inside one library call: the interpreter's own functions,
        // which look at no limit while they work
        {"string.rep of nothing 2^50 times", "assert(string.rep('', 2^50) == '' and string.rep('', 2^50, '') == '')",
         kStopped, small, 0, true},
        {"string.rep past the largest string", "string.rep('ab', 2^40)", "resulting string too large", small},
        {"a backtracking find", "string.find(string.rep('a', 5000), '.-.-.-.-b')", kStopped, small, 0, true},
        {"a backtracking match", "string.match(string.rep('a', 5000), '(.-)(.-)(.-)b')", kStopped, small, 0, true},
        {"a backtracking gmatch", "for _ in string.gmatch(string.rep('a', 5000), '.-.-.-.-b') do end", kStopped, small,
         0, true},
        {"a backtracking gsub", "string.gsub(string.rep('a', 5000), 'a*a*a*a*b', '')", kStopped, small, 0, true},
        {"a balance over a long text", "string.find(string.rep('(', 1000000), '%b()')", kStopped, small, 0, true},
        {"a quadratic plain find", "string.find(string.rep('a', 1000000), string.rep('a', 500000) .. 'b', 1, true)",
         kStopped, small, 0, true},
        {"a C metamethod in a library loop",
         "table.move(setmetatable({}, {__index = rawequal}), 1, 2^40, 1, setmetatable({}, {__newindex = rawequal}))",
         kStopped, small},
        {"new keys in a library loop", "table.move({}, 1, 2^40, 1, {})", kStopped, small, 0, true},
        // one library call or one instruction on long data, in a loop: a
        // call is looked at by the hook, one instruction only every so
        // many (the stop then comes late, or the window's)
        {"sorting a million numbers", "local t = {string.byte(string.rep('\\3\\1\\2', 333000), 1, -1)}\n"
         "while true do table.sort(t) end", kStopped, small, 1000},
        {"comparing long strings", "local a = string.rep('\\0', 2^25)\nlocal b = a .. '\\0'\n"
         "while true do local less = a < b end", kStopped, small, 1000, true},
        {"converting a long numeral", "local s = string.rep('1', 2^25)\nwhile true do local n = s + 0 end",
         kStopped, small, 1000, true},
        {"concatenating long strings", "local s = string.rep('a', 2^24)\nwhile true do local t = s .. s end",
         kStopped, small, 1000, true},
        {"one pass over a long string", "local s = string.rep('a', 2^25)\nwhile true do local u = s:upper() end",
         kStopped, small, 1000},
        {"collecting a large heap", "local t = {}\nfor i = 1, 1e6 do t[i] = {} end\nwhile true do collectgarbage() end",
         kStopped, small, 1000},
        {"a string past the memory cap", "local s = string.rep('a', 2^28)", "not enough memory", small},
        {"a long length in table.insert",
         "table.insert(setmetatable({}, {__len = function() return 2^40 end}), 1, 'x')", kStopped, small, 0, true},
        {"a long length in table.remove",
         "table.remove(setmetatable({}, {__len = function() return 2^40 end}), 1)", kStopped, small, 0, true},
        // finalizers run with the hook off
        {"a looping finalizer", "setmetatable({}, {__gc = function() while true do end end})\ncollectgarbage()",
         kStopped, small, 0, true},
        {"a looping finalizer on a file's metatable",
         "getmetatable(io.stdout).__gc = function() while true do end end", kStopped, small, 0, true},
        {"the same through the file's __index", "io.stdout.__index.__gc = function() while true do end end", kStopped,
         small, 0, true},
        {"the same through the debug library", "debug.getmetatable(io.stdout).__gc = function() while true do end end",
         kStopped, small, 0, true},
        {"the same on a file collected while running",
         "local f = io.tmpfile()\ngetmetatable(f).__gc = function() while true do end end\nf = nil\ncollectgarbage()",
         kStopped, small, 0, true},
        {"a file's metatable replaced",
         "local t = {}\ndebug.setmetatable(io.stdout, t)\nt.__gc = function() while true do end end", kStopped, small,
         0, true},
        {"the registry, which holds them all", "for _ in pairs(debug.getregistry()) do end", "", small},
        // the hook switched off
        {"a loop after debug.sethook()", "debug.sethook()\nwhile true do end", kStopped, small, 0, true},
        // forged binary chunks crash the interpreter
        {"a binary chunk through load", "assert(load(string.dump(function() end), 'forged', 'b'))",
         "attempt to load a binary chunk", small},
        {"a binary chunk through a reader function",
         "local chunk = string.dump(function() end)\n"
         "assert(load(function() local piece = chunk chunk = nil return piece end, 'forged', 'bt'))",
         "attempt to load a binary chunk (mode is 't')", small},
        {"a binary chunk through loadfile and dofile",
         "local name = os.tmpname()\nlocal f = assert(io.open(name, 'wb'))\n"
         "f:write(string.dump(function() end))\nf:close()\n"
         "local chunk, err = loadfile(name, 'b')\nlocal ok, err2 = pcall(dofile, name)\nos.remove(name)\n"
         "assert(not chunk and not ok)\nerror(err .. ' / ' .. err2, 0)",
         "attempt to load a binary chunk", small},
        {"a binary chunk through require",
         "local name = os.tmpname()\nlocal f = assert(io.open(name, 'wb'))\n"
         "f:write(string.dump(function() end))\nf:close()\npackage.path = name\n"
         "local ok, err = pcall(require, 'forged')\nos.remove(name)\nerror(err, 0)",
         "attempt to load a binary chunk", small},
        // C code trusts its upvalues and its stack
        {"an upvalue of a C function", "local it = io.lines()\ndebug.setupvalue(it, 1, {})\nit()", kEnded, small, 0,
         true},
        {"a local of a C function", "string.gsub('a', 'a', function() debug.setlocal(2, 1, {}) end)", "", small, 0,
         true},
        {"a library object's user value", "debug.setuservalue(io.stdout, {})", "", small},
        // the interpreter's own slots
        {"a temporary value of a running function",
         "local function f()\n"
         "  for i = 1, 20 do\n"
         "    if debug.getlocal(2, i) == '(*temporary)' then debug.setlocal(2, i, 5) end\n"
         "  end\n"
         "  return 1\n"
         "end\n"
         "local t = {1, 2, f()}",
         kEnded, small, 0, true},
        {"a numeric loop's counter",
         "local done = false\n"
         "for i = 1.0, 10.0 do\n"
         "  if not done then done = true; debug.setlocal(1, 2, {}) end\n"
         "  collectgarbage()\n"
         "end",
         kEnded, small, 0, true},
        {"a numeric loop's limit", "for i = 1, 3 do debug.setlocal(1, 2, 2^40) end", kStopped, small},
        {"a generic loop's generator", "for k in pairs({1, 2}) do debug.setlocal(1, 1, 5) end",
         "attempt to call a number value", small},
        {"debug.getinfo popping a coroutine's values",
         "local co = coroutine.create(function() for i = 1, 3 do coroutine.yield(i) end end)\n"
         "coroutine.resume(co)\n"
         "for i = 1, 40 do pcall(debug.getinfo, co, 0, '>f') end\n"
         "coroutine.resume(co)\ncoroutine.resume(co)\n"
         "debug.getinfo(co, 0, '>f')",
         "", small, 0, true},
        // ending the test
        {"os.exit", "os.exit(0)", "the test ended (exit code 0)", small, 0, true},
        {"os.exit with a code", "os.exit(7, true)", "the test ended (exit code 7)", small, 0, true},
        {"package.loadlib", "package.loadlib('libc.so.6', 'exit')", "package.loadlib is not available here", small},
        // native modules run out of the hook's sight
        {"a native module on the default path", "require('lpeg')", "module 'lpeg' not found", small},
        {"a native module under a name of its own", "require('socket.core')", "module 'socket.core' not found",
         small},
    };
}

// The interpreter's own library, whose opener functions give the standard
// libraries once more: package.cpath may name it.
inline QByteArray interpreterLibrary()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&lua_newstate), &info) == 0 || !info.dli_fname)
        return QByteArray();
    return QByteArray(info.dli_fname);
}

// Code that loads the debug library once more through package.cpath:
// refused, as every native module is.
inline QByteArray rawDebugLibrary()
{
    return "package.cpath = '" + interpreterLibrary() + "'\n"
           "local debug = require('debug-raw')\n"
           "error('the debug library loaded once more: ' .. type(debug.sethook))";
}

inline QImage roadPicture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    return image;
}

} // namespace LuaSnippet
