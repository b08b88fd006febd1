// The messages between the computer-side debug script and the phone's
// client (lualibs/vorndebug/wire.lua), run in the program's own C++-built
// Lua state with LuaSocket's core as the debugger registers it: values
// survive the trip, bad bytes give an error and are never run, frames are
// cut right; a channel's end lets its last message arrive; and a Lua error
// raised inside a LuaSocket call unwinds through its C frames as the
// exception the C++ build of Lua throws.

#include <QtTest>

#include <lua.hpp>

#include "common/seams.h"
#include "tests/common/testmain.h"
#include "tests/device/rawpeer.h"

// Runs the Lua wire module in a Lua state built the way the debugger builds it, with LuaSocket's
// core preloaded, and checks that module from C++ with Qt Test. Each test function builds its own
// LuaFixture, which loads `wire` and `socket` as globals. Most rows are Lua chunks passed to
// run(); a failed assert comes back as the message that QVERIFY2 prints. The malformed test calls
// wire.decode directly through the C API to read its nil-and-message result. The frames test
// prepends a loopback socket pair to each chunk. The last two tests mix in C++ frames and a raw
// peer outside Lua.
extern "C" int luaopen_socket_core(lua_State* L);

namespace {

// A Lua state as the debugger makes it, with `wire` loaded as a global.
class LuaFixture
{
public:
    // The steps run in a fixed order. The standard libraries come first, so `package` exists
    // before its path is set. Next, package.path points at the program's lualibs directory. Then
    // the C opener is put into the preload table, so require('socket.core') finds it there before
    // any file search. Only after that does the chunk require both modules. A failed load stops
    // the whole test run with Lua's message.
    LuaFixture()
        : L(luaL_newstate())
    {
        luaL_openlibs(L);
        // Both path templates share %1, so a single arg() call fills each of them with the program
        // directory.
        const QByteArray path = QStringLiteral("%1/lualibs/?/?.lua;%1/lualibs/?.lua").arg(Seams::programDir()).toLocal8Bit();
        lua_getglobal(L, "package");
        lua_pushstring(L, path.constData());
        lua_setfield(L, -2, "path");
        lua_pop(L, 1);
        // luaL_getsubtable pushes the registry's preload table and creates it if it is absent. The
        // field set below is what LuaSocket's Lua layer finds when it requires socket.core.
        luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
        lua_pushcfunction(L, luaopen_socket_core);
        lua_setfield(L, -2, "socket.core");
        lua_pop(L, 1);
        // Both modules become globals in one chunk. Later check chunks are separate luaL_dostring
        // calls and reach the modules only through these globals.
        if (luaL_dostring(L, "wire = require('vorndebug.wire'); socket = require('socket')") != LUA_OK)
            qFatal("wire.lua: %s", lua_tostring(L, -1));
    }
    ~LuaFixture() { lua_close(L); }

    // Runs a check chunk; empty when it raised nothing, else the message.
    QString run(const QByteArray& chunk)
    {
        // The top is saved here and restored below, which drops the error message or any values
        // the chunk returned. Repeated run() calls on one fixture therefore start from the same
        // stack.
        const int top = lua_gettop(L);
        QString error;
        if (luaL_dostring(L, chunk.constData()) != LUA_OK)
            error = QString::fromUtf8(lua_tostring(L, -1));
        lua_settop(L, top);
        return error;
    }

    // The state is public so that tests can drive the C API on it directly, as malformed and
    // socketErrorUnwindsThroughItsFrames do.
    lua_State* L;
};

// A C++ frame with something to clean up, around a Lua call.
int g_guardsUnwound = 0;
// Each destructor run bumps the global counter. When the count equals the number of guarded calls,
// every frame was left through ordinary C++ unwinding, whether the call returned or raised.
struct Guard
{
    ~Guard() { ++g_guardsUnwound; }
};

// This is registered as a Lua function. The first argument is the function to call and the rest
// are its arguments. lua_call runs it unprotected, so an error raised inside leaves through this
// frame while `guard` is still alive. On a normal return, every value lua_call left on the stack
// counts as a result of this function.
int callGuarded(lua_State* L)
{
    Guard guard;
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

} // namespace

class tst_DebugWire : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void malformed_data();
    void malformed();
    void receivedCodeIsNeverRun();
    void frames_data();
    void frames();
    void socketErrorUnwindsThroughItsFrames();
    void closeLetsTheLastMessageArrive();
};

void tst_DebugWire::roundTrip_data()
{
    QTest::addColumn<QByteArray>("check");
    // Each chunk builds v, sends it through encode and decode as u, and
    // raises when u differs.
    const QByteArray same = "local function same(a, b, path)\n"
                            "  path = path or 'v'\n"
                            "  if type(a) ~= type(b) then error(path .. ': ' .. type(a) .. ' vs ' .. type(b)) end\n"
                            "  if type(a) == 'number' and math.type(a) ~= math.type(b) then error(path .. ': number kind') end\n"
                            "  if type(a) ~= 'table' then if a ~= b and (a == a or b == b) then error(path .. ': ' .. tostring(a) .. ' vs ' .. tostring(b)) end return end\n"
                            "  for k, x in pairs(a) do same(x, b[k], path .. '.' .. tostring(k)) end\n"
                            "  for k in pairs(b) do if a[k] == nil then error(path .. ': extra ' .. tostring(k)) end end\n"
                            "end\n";
    // `same` checks the type, the integer-or-float kind and the value, and it walks tables in both
    // directions, so a missing or an extra key fails. The `a == a or b == b` test lets two NaNs
    // pass: each is unequal to itself, so both sides are false and no error is raised. `path`
    // names the first entry that differs, such as `v.3`.
    QTest::newRow("numbers keep their kind") << same + "local v = {1, 2.0, -0.5, math.maxinteger, math.mininteger, 1e300, 1/3}\n"
                                                        "same(v, wire.decode(wire.encode(v)))";
    // NaN is checked on its own: only a NaN makes `n ~= n` true, and math.type must still report a
    // float after the trip.
    QTest::newRow("special floats") << same + "local v = {math.huge, -math.huge}\n"
                                              "local u = wire.decode(wire.encode(v)); same(v, u)\n"
                                              "local n = wire.decode(wire.encode(0/0)); assert(n ~= n and math.type(n) == 'float')";
    // The first string holds all 256 byte values. The others are an empty string and one
    // containing ':' and ';', characters the encoded form also uses as separators, as the
    // malformed rows show.
    QTest::newRow("strings with every byte") << same + "local t = {} for i = 0, 255 do t[#t + 1] = string.char(i) end\n"
                                                       "local v = {table.concat(t), '', 'a:b;c'}\n"
                                                       "same(v, wire.decode(wire.encode(v)))";
    QTest::newRow("keys of every kind, nested tables")
        << same + "local v = {[true] = 1, [false] = 'f', [1.5] = 'x', [-3] = {a = {b = {c = 'deep'}}}, list = {1, 2, 3}}\n"
                  "same(v, wire.decode(wire.encode(v)))";
    // A table key cannot be rebuilt on the other side. It comes back as an opaque value whose
    // tostring matches the original key's text, and next() still finds exactly that one entry,
    // holding 5.
    QTest::newRow("a table key travels as its text")
        << QByteArray("local k = {}\nlocal u = wire.decode(wire.encode({[k] = 5}))\n"
                      "local key, value = next(u)\n"
                      "assert(wire.isOpaque(key) and tostring(key) == tostring(k) and value == 5)");
    // wire.NIL lets a table carry an entry whose value is nil. It arrives as an opaque value that
    // describes itself as 'nil', while `y` beside it stays a plain number.
    QTest::newRow("a nil entry shows as nil")
        << QByteArray("local u = wire.decode(wire.encode({x = wire.NIL, y = 1}))\n"
                      "assert(wire.isOpaque(u.x) and wire.describe(u.x) == 'nil' and u.y == 1)");
    // The __tostring result travels with the table, so `p` both describes and prints as 'Point(1,
    // 2)'. `q` has no metatable and keeps Lua's default 'table: ' text.
    QTest::newRow("tables keep their display text")
        << QByteArray("local v = setmetatable({}, {__tostring = function() return 'Point(1, 2)' end})\n"
                      "local u = wire.decode(wire.encode({p = v, q = {}}))\n"
                      "assert(wire.describe(u.p) == 'Point(1, 2)' and tostring(u.p) == 'Point(1, 2)')\n"
                      "assert(wire.describe(u.q):match('^table: '))");
    // Both the direct self reference `me` and the one a level down, inner.back, arrive as opaque
    // values. The check only requires the direct one's text to end with '(contains itself)'.
    QTest::newRow("a table containing itself ends as text")
        << QByteArray("local v = {name = 'loop'}; v.me = v; v.inner = {back = v}\n"
                      "local u = wire.decode(wire.encode(v))\n"
                      "assert(u.name == 'loop' and wire.isOpaque(u.me) and wire.describe(u.me):match('%(contains itself%)$'))\n"
                      "assert(wire.isOpaque(u.inner.back))");
    // Only a table already on the current path counts as a loop. `shared` sits side by side under
    // `a` and `b`, so both copies arrive as real tables.
    QTest::newRow("the same table twice is sent twice, not as a loop")
        << QByteArray("local shared = {1}\nlocal u = wire.decode(wire.encode({a = shared, b = shared}))\n"
                      "assert(u.a[1] == 1 and u.b[1] == 1)");
    // Each of the three values becomes opaque and describes itself exactly as tostring did on the
    // sending side.
    QTest::newRow("functions, threads and userdata travel as their text")
        << QByteArray("local v = {f = print, co = coroutine.create(print), io = io.stdout}\n"
                      "local u = wire.decode(wire.encode(v))\n"
                      "for k, x in pairs(v) do assert(wire.isOpaque(u[k]) and wire.describe(u[k]) == tostring(x), k) end");
    // With entries = 10, the 30 items give 10 real entries plus one '...' entry whose text counts
    // the other 20. That makes 11 keys in the decoded table.
    QTest::newRow("entries beyond the limit are summed up")
        << QByteArray("local v = {} for i = 1, 30 do v[i] = i end\n"
                      "local u = wire.decode(wire.encode(v, {entries = 10}))\n"
                      "local n = 0 for _ in pairs(u) do n = n + 1 end\n"
                      "assert(n == 11 and wire.describe(u['...']) == '(20 more entries)', n)");
    QTest::newRow("a long string is cut at a character boundary")
        << QByteArray("local s = string.rep('\\u{e9}', 10)\n"
                      "local u = wire.decode(wire.encode(s, {string = 5}))\n"
                      "assert(u == '\\u{e9}\\u{e9}...(20 bytes)', u)");
    // 200 entries, each a 100-character string, far exceed the 3000-byte budget. The check expects
    // some entries whole and the rest shortened or opaque. It also expects the encoded size to
    // stay below 3000 plus 80 bytes per entry.
    QTest::newRow("a message past its size: strings cut short, tables as text")
        << QByteArray("local v = {} for i = 1, 200 do v[i] = {string.rep('x', 100)} end\n"
                      "local text = wire.encode(v, {bytes = 3000})\n"
                      "assert(#text < 3000 + 200 * 80, #text)\n"
                      "local u = wire.decode(text)\n"
                      "local whole, short = 0, 0\n"
                      "for i = 1, 200 do if type(u[i]) == 'table' and not wire.isOpaque(u[i]) then whole = whole + 1 else short = short + 1 end end\n"
                      "assert(whole > 0 and short > 0, whole .. ' ' .. short)");
    // With depth = 2, `v` and `a` stay real tables, and `b`, the third level, arrives as opaque
    // text ending in '{...}'.
    QTest::newRow("tables below the depth limit travel as text")
        << QByteArray("local v = {a = {b = {c = {d = 1}}}}\n"
                      "local u = wire.decode(wire.encode(v, {depth = 2}))\n"
                      "assert(type(u.a) == 'table' and wire.isOpaque(u.a.b) and wire.describe(u.a.b):match('{...}$'))");
    // Each level of quoting halves the backslashes. The C++ text '\\\\n' becomes the Lua source
    // '\\n', which is the two characters backslash and n. So describe must escape the newline, the
    // quote and the zero byte, the last as \000.
    QTest::newRow("display texts") << QByteArray("assert(wire.describe('a\\n\"b\\0') == '\"a\\\\n\\\\\"b\\\\000\"')\n"
                                                "assert(wire.describe(3) == '3' and wire.describe(0.5) == '0.5')\n"
                                                "assert(wire.describe(nil) == 'nil' and wire.describe(true) == 'true')");
}

void tst_DebugWire::roundTrip()
{
    QFETCH(QByteArray, check);
    LuaFixture lua;
    // Every row gets a fresh fixture, so globals set by one chunk never reach another row.
    const QString error = lua.run(check);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_DebugWire::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // An empty input and any text whose first byte is no kind letter, Lua source included, all
    // fail with the same message.
    QTest::newRow("empty") << QByteArray() << "unknown kind";
    QTest::newRow("unknown kind letter") << QByteArray("x") << "unknown kind";
    QTest::newRow("Lua source") << QByteArray("return os.exit(1)") << "unknown kind";
    // 's10:abc' announces 10 bytes after the colon, but only 3 follow.
    QTest::newRow("string longer than the bytes") << QByteArray("s10:abc") << "runs past the end";
    QTest::newRow("length without digits") << QByteArray("s:abc") << "bad length";
    // Eleven digits are refused as a length, although such a number fits easily in 64 bits.
    QTest::newRow("length with too many digits") << QByteArray("s12345678901:a") << "bad length";
    // 'T' alone is one complete value, so the second 'T', at byte 2 counting from 1, is left over.
    QTest::newRow("bytes after the value") << QByteArray("TT") << "unexpected bytes at byte 2";
    QTest::newRow("integer with letters") << QByteArray("i12a;") << "bad integer";
    // Twenty nines lie outside the 64-bit integer range, and the value is rejected, not wrapped or
    // turned into a float.
    QTest::newRow("integer beyond 64 bits") << QByteArray("i99999999999999999999;") << "bad integer";
    QTest::newRow("float in hex") << QByteArray("d0x10;") << "bad number";
    // Without the closing ';' the digits have no end, and the message is the general 'bad number',
    // not 'bad integer'.
    QTest::newRow("number without its end") << QByteArray("i12") << "bad number";
    // The key decoded from 'n' is nil, which a Lua table cannot hold as a key.
    QTest::newRow("nil key") << QByteArray("t0:1;nT") << "table key is nil";
    // A NaN key is refused along with nil, since Lua raises an error when either is used as a
    // table key.
    QTest::newRow("NaN key") << QByteArray("t0:1;dnan;T") << "table key is nil or not a number";
    // The announced count alone is more entries than the remaining bytes could hold.
    QTest::newRow("more entries than bytes") << QByteArray("t0:99999999;") << "more entries than bytes";
    // Two entries are announced, but the bytes hold only one key and its value. The read for the
    // next kind finds the input empty, as in the first row.
    QTest::newRow("table cut short") << QByteArray("t0:2;i1;T") << "unknown kind";
    // Each level is a one-entry table whose key is 'T' and whose value is the next table. The
    // final 'T' is the innermost value, and 70 levels are enough to pass the nesting limit.
    QByteArray deep;
    for (int i = 0; i < 70; ++i)
        deep += "t0:1;T";
    deep += "T";
    QTest::newRow("nesting beyond the limit") << deep << "nested too deep";
}

void tst_DebugWire::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    LuaFixture lua;
    lua_getglobal(lua.L, "wire");
    lua_getfield(lua.L, -1, "decode");
    lua_pushlstring(lua.L, bytes.constData(), size_t(bytes.size()));
    // pcall must return LUA_OK, because decode reports bad input by returning nil and a message
    // rather than by raising. Two results are kept for that reason.
    QCOMPARE(lua_pcall(lua.L, 1, 2, 0), LUA_OK);
    // Index -2 is the first result, which must be nil; index -1 is the message.
    QVERIFY(lua_isnil(lua.L, -2));
    const QString message = QString::fromUtf8(lua_tostring(lua.L, -1));
    QVERIFY2(message.contains(error), qPrintable(message));
}

void tst_DebugWire::receivedCodeIsNeverRun()
{
    // Code in a string, and code where a value belongs: the first is a
    // string, the second an error, and neither has run.
    LuaFixture lua;
    // The global `ran` would become true if any of the three decodes executed the text, so `ran`
    // still being nil at the end shows that none did.
    const QString error = lua.run("ran = nil\n"
                                  "local code = 'ran = true'\n"
                                  "local v = wire.decode('s' .. #code .. ':' .. code)\n"
                                  "assert(v == code)\n"
                                  "assert(wire.decode('t0:1;s1:x' .. code) == nil)\n"
                                  "local u = wire.decode(wire.encode({c = 'setb', f = code, l = 1}))\n"
                                  "assert(u.f == code and ran == nil)");
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_DebugWire::frames_data()
{
    // A frame is the body's length in decimal, a newline, then the body from wire.encode. In the
    // first row, receive(0) must time out after every byte but the last. That shows a partial head
    // or body is held back, not misread.
    QTest::addColumn<QByteArray>("check");
    // a: the receiving channel, raw: the sending socket.
    QTest::newRow("two messages in one write, then one byte by byte")
        << QByteArray("local one, two = wire.encode({c = 'run'}), wire.encode({c = 'step', n = 2})\n"
                      "raw:send(#one .. '\\n' .. one .. #two .. '\\n' .. two)\n"
                      "assert(a:receive(2).c == 'run')\n"
                      "assert(a:receive(2).n == 2)\n"
                      "local three = wire.encode({c = 'over'})\n"
                      "local frame = #three .. '\\n' .. three\n"
                      "for i = 1, #frame - 1 do raw:send(frame:sub(i, i)); local m, e = a:receive(0); assert(m == nil and e == 'timeout') end\n"
                      "raw:send(frame:sub(-1))\n"
                      "assert(a:receive(2).c == 'over')");
    // `b` wraps `raw` too, so its send writes the frame itself, and the nested stack tables must
    // survive the trip.
    QTest::newRow("a message through the channel's own send")
        << QByteArray("local b = wire.channel(raw)\n"
                      "assert(b:send({c = 'paused', stack = {{func = 'f', values = {x = 1}}}}))\n"
                      "local m = a:receive(2)\n"
                      "assert(m.c == 'paused' and m.stack[1].values.x == 1)");
    QTest::newRow("nothing yet") << QByteArray("local m, e = a:receive(0.05)\nassert(m == nil and e == 'timeout')");
    // An orderly close by the peer is reported as 'closed', not as a timeout.
    QTest::newRow("peer closed") << QByteArray("raw:close()\nlocal m, e = a:receive(2)\nassert(m == nil and e == 'closed', e)");
    // The head must be digits only; the 'x' before the newline makes it a bad frame.
    QTest::newRow("a head that is no number")
        << QByteArray("raw:send('12x\\n')\nlocal m, e = a:receive(2)\nassert(m == nil and e == 'bad frame', e)");
    // A bare newline is a bad frame, not a length of zero.
    QTest::newRow("an empty head") << QByteArray("raw:send('\\n')\nlocal m, e = a:receive(2)\nassert(e == 'bad frame', e)");
    // A head of ten digits is refused as a bad frame, even though every character is a digit.
    QTest::newRow("a head too long")
        << QByteArray("raw:send('1234567890\\n')\nlocal m, e = a:receive(2)\nassert(e == 'bad frame', e)");
    // Nine digits are accepted as a head, but this length exceeds the size limit. The error
    // arrives without any body being sent, so the channel refuses before waiting for the bytes.
    QTest::newRow("a length above the limit")
        << QByteArray("raw:send('999999999\\n')\nlocal m, e = a:receive(2)\nassert(e == 'message too large', e)");
    QTest::newRow("a body that is no value")
        << QByteArray("raw:send('5\\nabcde')\nlocal m, e = a:receive(2)\nassert(m == nil and e:match('^bad message'), e)");
}

void tst_DebugWire::frames()
{
    QFETCH(QByteArray, check);
    LuaFixture lua;
    // Binding port 0 lets the system pick a free port, which getsockname reads back. The connect
    // completes against the listen backlog before accept runs, and the 2-second timeout stops a
    // failed accept from hanging. The row's chunk is appended to this setup and runs in the same
    // chunk, using the globals `raw` and `a`.
    const QString error = lua.run("local server = assert(socket.bind('127.0.0.1', 0))\n"
                                  "local _, port = server:getsockname()\n"
                                  "raw = assert(socket.connect('127.0.0.1', port))\n"
                                  "server:settimeout(2)\n"
                                  "a = wire.channel(assert(server:accept()))\n"
                                  "server:close()\n"
                                  + check);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_DebugWire::socketErrorUnwindsThroughItsFrames()
{
    // socket.select reads its table with lua_gettable, so the table's
    // __index runs inside LuaSocket's C code; the error it raises must
    // leave through LuaSocket's frames and ours as the C++ exception of
    // this Lua build: the guard's destructor runs and the state stays
    // usable.  A C library whose frames could not be unwound would end the
    // process here.
    LuaFixture lua;
    // `guarded` becomes a Lua global, so the chunk can call it through pcall with the target
    // function as its first argument.
    lua_register(lua.L, "guarded", callGuarded);
    // The counter is reset here because it is a process-wide global shared by every fixture.
    g_guardsUnwound = 0;
    // The saved top is compared at the end: every call that was unwound must have left the Lua
    // stack as it found it.
    const int top = lua_gettop(lua.L);
    // Three rounds of the select error show that the state recovers every time. The settimeout
    // call on a string fails in LuaSocket's own argument check, whose message names the tcp class.
    // The final accept, with timeout 0 and nothing pending, returns nil, showing that sockets
    // still work after the errors.
    const QString error = lua.run(
        "local bad = setmetatable({}, {__index = function() error('raised inside select') end})\n"
        "for round = 1, 3 do\n"
        "  local ok, message = pcall(guarded, socket.select, bad, nil, 0)\n"
        "  assert(not ok and message:find('raised inside select'), tostring(message))\n"
        "end\n"
        "local ok, message = pcall(guarded, socket.tcp().settimeout, 'not a socket', 1)\n"
        "assert(not ok and message:find('tcp'), tostring(message))\n"
        "local server = assert(socket.bind('127.0.0.1', 0))\n"
        "server:settimeout(0)\n"
        "assert(server:accept() == nil)\n"
        "server:close()");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Four guarded calls ran: three selects and one settimeout. All of them raised, and each guard
    // was still destroyed.
    QCOMPARE(g_guardsUnwound, 4);
    QCOMPARE(lua_gettop(lua.L), top);
}

void tst_DebugWire::closeLetsTheLastMessageArrive()
{
    // The phone's client says that the script ended and closes, while the
    // computer has sent something the client never read: the computer reads
    // the message and then an orderly end.  Closed with unread bytes, the
    // socket would be reset, and a reset can throw the message away.
    RawPeer::Listener computer;
    LuaFixture lua;
    // The client connects to the listener's port from inside Lua and is wrapped in a channel, as
    // the phone's client is.
    QString error = lua.run("a = wire.channel(assert(socket.connect('127.0.0.1', "
                            + QByteArray::number(computer.port()) + ")))");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Accept runs after the Lua connect, so the connection is already queued and waiting.
    RawPeer::Connection connection(computer.accept());
    QVERIFY(connection.isOpen());
    // This is a complete message in the wire format, which the client never reads. Left sitting in
    // the client's receive buffer, it is what would turn a plain close into a reset.
    const QByteArray unread = "t0:4;s1:cs4:setbs1:fs8:main.luas1:li3;";
    QVERIFY(connection.send(QByteArray::number(unread.size()) + "\n" + unread));
    // After close, `a.sock` must be nil, showing that the channel released its socket.
    error = lua.run("assert(a:send({c = 'ended'}, 1))\na:close(0.2)\nassert(a.sock == nil)");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QByteArray received;
    // readToTheEnd collects every byte until the connection ends and reports which kind of end it
    // saw.
    const RawPeer::End how = connection.readToTheEnd(received);
    // 's1:cs5:ended' is the `c = 'ended'` entry as encoded, so finding it shows that the last
    // message arrived despite the unread bytes.
    QVERIFY2(received.contains("s1:cs5:ended"), received.constData());
    // Comparing the names rather than the enum values makes a failure print the kind of end that
    // actually occurred.
    QCOMPARE(RawPeer::endName(how), RawPeer::endName(RawPeer::End::Orderly));
}

TAVRIN_TEST_MAIN(tst_DebugWire)
#include "tst_debugwire.moc"
