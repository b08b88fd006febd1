// The screen module as code under test sees it: Lua snippets, each in a
// fresh state over one fixture picture.  Also built with AddressSanitizer
// and UBSan in CI.

#include "tests/common/testmain.h"

#include <cstdio>

#include <lua.hpp>

#include "capture/luabinding.h"
#include "capture/screenapi.h"
#include "capture/screenluastate.h"
#include "tests/capture/luadifferential.h"
#include "tests/capture/luasnippet.h"

namespace {

// Black 100 x 100 with white at (10,10), (30,10) and (10,40), near-white
// (254,254,254) at (50,50) and a red-and-blue pair at (60,70), (62,70).
QImage fixture()
{
    // Every pixel not set below stays black (0,0,0), so a search for black has thousands of
    // candidates; the "max 200 gives at most 99" row relies on that to reach the cap.
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    // The three white pixels are what the default-order and priority rows reorder: (10,10) and
    // (30,10) share a row, and (10,40) shares a column with (10,10).
    image.setPixel(10, 10, qRgb(255, 255, 255));
    image.setPixel(30, 10, qRgb(255, 255, 255));
    image.setPixel(10, 40, qRgb(255, 255, 255));
    // Near-white differs from white by one in each channel: the "fuzz 99" row expects it among the
    // hits, and the exact rows (fuzz 120 and -1) expect it left out.
    image.setPixel(50, 50, qRgb(254, 254, 254));
    // Red here and blue two to the right are the pair the multi-point rows look for; each of those
    // rows expects (60,70), the red pixel's position, whichever offsets the colour string or table
    // uses.
    image.setPixel(60, 70, qRgb(255, 0, 0));
    image.setPixel(62, 70, qRgb(0, 0, 255));
    return image;
}

// Lua run before every snippet. show turns a table of points into "(x,y)" words joined by spaces,
// stopping at the first nil index, so an empty result table shows as the empty string; any
// non-table shows as "type:value", which tells nil apart from an empty table. R covers the whole
// 100 x 100 picture.
const char kPrelude[] = R"lua(
function show(v)
  if type(v) ~= "table" then return type(v) .. ":" .. tostring(v) end
  local parts = {}
  for i, p in ipairs(v) do parts[i] = "(" .. p.x .. "," .. p.y .. ")" end
  return table.concat(parts, " ")
end
R = {x = 0, y = 0, width = 100, height = 100}
)lua";

// The rows expect the returned text to be the value the snippet assigns to the global result, or a
// message starting "error: ". The chunk name "=snippet" makes Lua prefix errors with "snippet:1:",
// which is what the exact error rows compare against. 2,000,000 is the default instruction budget
// for a run.
QString runSnippet(const QString& snippet, bool withPicture = true, long long limit = 2000000)
{
    // A new fixture picture is built for each run, or a null QImage when withPicture is false, so
    // no run sees pixels from another.
    return LuaSnippet::run(kPrelude, snippet, withPicture ? fixture() : QImage(), limit, "=snippet");
}

} // namespace

// Qt Test class: each private slot is one test, and a slot ending in _data fills the row table
// that the slot of the same name without the suffix reads through QFETCH.
class tst_ScreenLua : public QObject
{
    Q_OBJECT

private slots:
    // Rows of a Lua snippet and the text it must produce, all run over the fixture picture.
    void snippets_data();
    void snippets();
    // Checks that mock mode and transform state set by one run are gone in the next.
    void resetBetweenRuns();
    void withoutPicture();
    // Rows of endless or greedy snippets that must be stopped by the real instruction budget,
    // memory cap or timing.
    void endlessLoopsStop_data();
    void endlessLoopsStop();
    // Rows of single Lua expressions whose results and errors must match between a plain
    // interpreter and the code test's state.
    void functionsAsTheInterpreters_data();
    void functionsAsTheInterpreters();
    // Differential check on generated calls, with no row table.
    void randomCallsAsTheInterpreters();
    // Checks that the memory cap turns a huge allocation into a Lua error.
    void memoryIsCapped();
};

// The expected text is either compared whole or, for an error without "snippet:" in it, matched as
// a substring after the "error: " prefix; see snippets().
void tst_ScreenLua::snippets_data()
{
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<QString>("expected");

    // results and argument limits
    QTest::newRow("absent colour: an empty table, not nil")
        << "result = show(screen.findColor(R, '0|0|0xFF0000,1|0|0xFF0000'))" << "";
    // With the default priority, (10,10) comes before (30,10) and (10,40), so it is the one hit
    // findColor returns.
    QTest::newRow("findColor: first in the default order") << "result = show(screen.findColor(R, '0|0|0xffffff'))"
                                                           << "(10,10)";
    QTest::newRow("found points are point values")
        << "local p = screen.findColor(R, '0|0|0xffffff')[1]\n"
           "result = tostring(p.type == 1 and getmetatable(p) == getmetatable(Point(0, 0)) and p == Point(10, 10))"
        << "true";
    // 0 and 0x10000 both fall back to the default order; 0x7111 is kept and puts (30,10) first.
    QTest::newRow("priority 0 means the default") << "result = show(screen.findColor(R, '0|0|0xffffff', 100, 0))"
                                                  << "(10,10)";
    QTest::newRow("priority 0x10000 means the default")
        << "result = show(screen.findColor(R, '0|0|0xffffff', 100, 0x10000))" << "(10,10)";
    QTest::newRow("priority 0x7111 stays")
        << "result = show(screen.findColor(R, '0|0|0xffffff', 100, 0x7111))" << "(30,10)";
    // The three constants sum to 0x1000 + 0x2010 + 0x4000 = 0x7010 (values checked by the
    // "constants" row), and that order starts at (10,40).
    QTest::newRow("priority as a constant sum")
        << "result = show(screen.findColors(R, '0|0|0xffffff', 100, "
           "screen.PRIORITY_LEFT_FIRST + screen.PRIORITY_DOWN_FIRST + screen.PRIORITY_HORIZONTAL_FIRST))"
        << "(10,40) (10,10) (30,10)";
    // Similarity 99 accepts the near-white pixel one step from white; 120 and -1 both behave as
    // exact matching, giving only the three pure whites.
    QTest::newRow("fuzz 99: tolerance 2") << "result = show(screen.findColors(R, '0|0|0xffffff', 99))"
                                          << "(10,10) (30,10) (10,40) (50,50)";
    QTest::newRow("fuzz 120 is exact") << "result = show(screen.findColors(R, '0|0|0xffffff', 120))"
                                       << "(10,10) (30,10) (10,40)";
    QTest::newRow("fuzz -1 is exact") << "result = show(screen.findColors(R, '0|0|0xffffff', -1))"
                                      << "(10,10) (30,10) (10,40)";
    // Asking for 200 hits on black yields 99, and asking for 0 yields one, so the count is kept
    // between 1 and 99.
    QTest::newRow("max 200 gives at most 99") << "result = #screen.findColors(R, '0|0|0x000000', 100, 0x7000, 200)"
                                              << "99";
    QTest::newRow("max 0 gives at most one") << "result = show(screen.findColors(R, '0|0|0xffffff', 100, 0x7000, 0))"
                                             << "(10,10)";
    QTest::newRow("max 2") << "result = show(screen.findColors(R, '0|0|0xffffff', 100, 0x7000, 2))"
                           << "(10,10) (30,10)";
    // A Rect value works as the area; starting at x = 20 leaves only the white at (30,10) inside
    // it.
    QTest::newRow("rectangle value as the area")
        << "result = show(screen.findColors(Rect(20, 0, 80, 100), '0|0|0xffffff'))" << "(30,10)";
    // The string '20' and the float 0.0 read as the integers 20 and 0; a width of 99.5 has no
    // integer value, reads as 0, and the search finds nothing.
    QTest::newRow("fields of the area read as integers")
        << "result = show(screen.findColors({x = '20', y = 0.0, width = 80, height = 100}, '0|0|0xffffff'))"
        << "(30,10)";
    QTest::newRow("a field without an integer value counts as 0")
        << "result = show(screen.findColors({x = 0, y = 0, width = 99.5, height = 100}, '0|0|0xffffff'))" << "";
    // The second entry carries a tolerance colour after the '-', so the blue pixel only has to lie
    // within 0x000010 of 0x0000ff.
    QTest::newRow("offsets and a tolerance colour")
        << "result = show(screen.findColors(R, '5|5|0xff0000,7|5|0x0000ff-0x000010'))" << "(60,70)";
    // The doubled backslash reaches Lua as an escaped zero byte; everything after it is ignored
    // and the string reads as plain white.
    QTest::newRow("colour string up to its zero byte")
        << "result = show(screen.findColor(R, '0|0|0xffffff\\0 garbage'))" << "(10,10)";
    // A five-digit colour is no error, only an empty result, as is a number passed where the
    // colour string goes.
    QTest::newRow("bad colour string: no error, no hit") << "result = show(screen.findColor(R, '0|0|0xfffff'))" << "";
    QTest::newRow("a number as colours: empty") << "result = show(screen.findColor(R, 5))" << "";

    // colour tables
    QTest::newRow("colour table: white with black two to the right")
        << "result = show(screen.findColors(R, {{pos = {x = 10, y = 10}, color = 0xFFFFFF},\n"
           "  {pos = {x = 12, y = 10}, color = 0x000000, fuzz = 90}}))"
        << "(10,10) (30,10) (10,40)";
    QTest::newRow("colour table with point values and a tolerance colour")
        << "result = show(screen.findColors(R, {{pos = Point(0, 0), color = 0xff0000},\n"
           "  {pos = Point(2, 0), color = 0x0000ee, offset = 0x000011}}))"
        << "(60,70)";
    // The numeric string '1' reads as 1 and a missing color reads as black; in this 5 x 3 area the
    // expected hit is its top-left corner (59,69).
    QTest::newRow("colour table: numeric strings, missing colour is black")
        << "result = show(screen.findColor({x = 59, y = 69, width = 5, height = 3}, {{pos = {x = '1', y = 1}}}))"
        << "(59,69)";
    // An entry fuzz of 101 is passed on as is rather than capped, so grey matches the black pixel
    // at (0,0); max 1 keeps one hit.
    QTest::newRow("colour table: entry similarity is not limited")
        << "result = show(screen.findColors(R, {{pos = Point(0, 0), color = 0x808080, fuzz = 101}}, 100, 0x7000, 1))"
        << "(0,0)";
    // 0xFFFFFFFF matches the same three pixels as 0xFFFFFF.
    QTest::newRow("colour table: hex literal past 32 bits keeps its low bits")
        << "result = show(screen.findColors(R, {{pos = Point(0, 0), color = 0xFFFFFFFF}}))"
        << "(10,10) (30,10) (10,40)";
    // Both index errors are matched as substrings, since their text carries no "snippet:"
    // position.
    QTest::newRow("colour table entry without pos")
        << "result = show(screen.findColor(R, {{color = 0xffffff}}))" << "error: attempt to index a nil value";
    QTest::newRow("colour table entry that cannot be indexed")
        << "result = show(screen.findColor(R, {5}))" << "error: attempt to index a number value";
    // Reading pos.x runs the __index function, which appends a second entry while the module reads
    // the table: t has one entry before the search and two after it, and the search still ends
    // with the three white hits.
    QTest::newRow("colour table growing while read")
        << "local t = {}\n"
           "local grow = {__index = function(_, k)\n"
           "  if k == 'x' then t[#t + 1] = {pos = {x = 0, y = 0}, color = 0xffffff} end\n"
           "  return 0 end}\n"
           "t[1] = {pos = setmetatable({}, grow), color = 0xffffff}\n"
           "result = #t .. ' ' .. show(screen.findColors(R, t)) .. ' ' .. #t"
        << "1 (10,10) (30,10) (10,40) 2";

    // argument errors
    QTest::newRow("findColor with the rectangle alone")
        << "screen.findColor(R)" << "error: snippet:1: func arguments' size should be [2, 4]! here got 1";
    // Argument-count errors carry the snippet position and the allowed range, [2, 4] for findColor
    // and [2, 5] for findColors, so they are compared whole.
    QTest::newRow("findColors with six arguments")
        << "screen.findColors(R, '', 1, 2, 3, 4)" << "error: snippet:1: func arguments' size should be [2, 5]! here got 6";
    // A number as the area gives the module's own message rather than a standard bad-argument
    // error.
    QTest::newRow("findColors with a number as its rectangle") << "screen.findColors(5, '0|0|0xffffff')"
                                                              << "error: arguments has error";
    // An explicit nil is not treated as an omitted argument: it fails as a bad argument of the
    // same position.
    QTest::newRow("explicit nil similarity") << "screen.findColors(R, '0|0|0xffffff', nil)"
                                             << "error: snippet:1: bad argument #3 to 'findColors' (number expected, got nil)";
    QTest::newRow("explicit nil priority") << "screen.findColor(R, '0|0|0xffffff', 90, nil)"
                                           << "error: snippet:1: bad argument #4 to 'findColor' (number expected, got nil)";
    QTest::newRow("explicit nil max") << "screen.findColors(R, '0|0|0xffffff', 90, 0x7000, nil)"
                                      << "error: snippet:1: bad argument #5 to 'findColors' (number expected, got nil)";
    // A fraction and a float with an integral value past 32 bits (2^40 // 1 stays a float) both
    // fail as having no integer representation.
    QTest::newRow("similarity with a fraction") << "screen.findColors(R, '0|0|0xffffff', 90.5)"
                                                << "error: snippet:1: bad argument #3 to 'findColors' (number has no integer representation)";
    QTest::newRow("similarity past 32 bits") << "screen.findColors(R, '0|0|0xffffff', 2^40 // 1)"
                                             << "error: snippet:1: bad argument #3 to 'findColors' (number has no integer representation)";
    QTest::newRow("setMockMode without an integer") << "screen.setMockMode('x')"
                                                    << "error: snippet:1: bad argument #1 to 'setMockMode' (number expected, got string)";

    // the picture the search reads
    QTest::newRow("overwriting vornImage changes nothing")
        << "vornImage = nil\nresult = show(screen.findColor(R, '0|0|0xffffff'))" << "(10,10)";
    QTest::newRow("vornImage set to another value")
        << "vornImage = 12\nresult = show(screen.findColor(R, '0|0|0xffffff'))" << "(10,10)";
    // The global still holds a light userdata before any snippet changes it.
    QTest::newRow("vornImage is a light userdata") << "result = type(vornImage)" << "userdata";

    // mock mode and transforms
    QTest::newRow("output transform doubles the hits")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) return {x = r.x * 2, y = r.y * 2} end)\n"
           "local a = show(screen.findColors(R, '0|0|0xffffff'))\n"
           "screen.setMockTransform(nil)\n"
           "result = a .. ' / ' .. show(screen.findColors(R, '0|0|0xffffff'))"
        << "(20,20) (60,20) (20,80) / (10,10) (30,10) (10,40)";
    // The transform receives each hit as a Rect value of type 3 and zero size (Size type 2), here
    // Rect(10, 10, 0, 0) for the first white pixel.
    QTest::newRow("the transform receives rectangle values")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "local seen\n"
           "screen.setMockTransform(function(r) seen = r; return r end)\n"
           "screen.findColor(R, '0|0|0xffffff')\n"
           "result = seen.type .. ' ' .. seen.width .. ' ' .. seen.size.type .. ' ' .. tostring(seen == Rect(10, 10, 0, 0))"
        << "3 0 2 true";
    // With MOCK_INPUT the transform sees the area (width above 0) and each offset (width 0);
    // replacing the area with one from x = 20 leaves only (30,10).
    QTest::newRow("input transform moves the area")
        << "screen.setMockMode(screen.MOCK_INPUT)\n"
           "screen.setMockTransform(function(r) if r.width > 0 then return {x = 20, y = 0, width = 80, height = 100} end return r end)\n"
           "result = show(screen.findColors(R, '0|0|0xffffff'))"
        << "(30,10)";
    // Negating x turns the offset -2|0 into 2|0, so the string looks for blue two to the right of
    // red and finds the pair at (60,70).
    QTest::newRow("input transform turns offsets")
        << "screen.setMockMode(screen.MOCK_INPUT)\n"
           "screen.setMockTransform(function(r) if r.width == 0 then return {x = -r.x, y = r.y} end return r end)\n"
           "result = show(screen.findColors(R, '0|0|0xff0000,-2|0|0x0000ff'))"
        << "(60,70)";
    // A transform that raises an error is ignored for that point, so the hits come back as found.
    QTest::newRow("a raising transform leaves points as found")
        << "screen.setMockMode(screen.MOCK_BOTH)\n"
           "screen.setMockTransform(function(r) error('no') end)\n"
           "result = show(screen.findColors(R, '0|0|0xffffff'))"
        << "(10,10) (30,10) (10,40)";
    // A transform returning nil is different: indexing its result fails and the whole search ends
    // with that error.
    QTest::newRow("a transform returning nil ends the search")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) end)\n"
           "result = show(screen.findColors(R, '0|0|0xffffff'))"
        << "error: attempt to index a nil value";
    // A string result has no x or y, and the point reads as (0,0).
    QTest::newRow("a transform returning a string gives zeros")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) return 'abc' end)\n"
           "result = show(screen.findColor(R, '0|0|0xffffff'))"
        << "(0,0)";
    // The transform is read from the global vornMockTransform at each call, so assigning the
    // global directly replaces what setMockTransform set.
    QTest::newRow("the global is looked up at every call")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) return r end)\n"
           "vornMockTransform = function(r) return {x = 1, y = 2} end\n"
           "result = show(screen.findColor(R, '0|0|0xffffff'))"
        << "(1,2)";
    // setMockTransform(5) stops the transform although the global still holds the old function
    // afterwards.
    QTest::newRow("a non-function removes the transform")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) return {x = 1, y = 2} end)\n"
           "screen.setMockTransform(5)\n"
           "result = show(screen.findColor(R, '0|0|0xffffff')) .. ' ' .. type(vornMockTransform)"
        << "(10,10) function";
    // The first hit is transformed to (0,0); the transform removes itself during that call, so the
    // later hits stay as found.
    QTest::newRow("a transform that removes itself")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) screen.setMockTransform(nil); return {x = 0, y = 0} end)\n"
           "result = show(screen.findColors(R, '0|0|0xffffff'))"
        << "(0,0) (30,10) (10,40)";
    // A transform may search again; each of the two white hits is replaced by the red pixel's
    // point.
    QTest::newRow("a transform that searches again")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) local p = screen.findColor(R, '0|0|0xff0000')[1]; return p or r end)\n"
           "result = show(screen.findColors(R, '0|0|0xffffff', 100, 0x7000, 2))"
        << "(60,70) (60,70)";
    // Inside a coroutine the transform still runs and moves (10,10) to (11,10).
    QTest::newRow("a search inside a coroutine")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) return {x = r.x + 1, y = r.y} end)\n"
           "local co = coroutine.create(function() return show(screen.findColor(R, '0|0|0xffffff')) end)\n"
           "local ok, text = coroutine.resume(co)\n"
           "result = tostring(ok) .. ' ' .. text"
        << "true (11,10)";
    // A transform that yields is ignored like one that raises, and the coroutine finishes with the
    // untransformed point.
    QTest::newRow("a transform that yields is ignored")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) coroutine.yield() end)\n"
           "local co = coroutine.create(function() return show(screen.findColor(R, '0|0|0xffffff')) end)\n"
           "local ok, text = coroutine.resume(co)\n"
           "result = tostring(ok) .. ' ' .. text"
        << "true (10,10)";

    // the base and debug libraries as the interpreter has them
    QTest::newRow("setmetatable sets metatables")
        << "result = getmetatable(setmetatable({}, {__index = {a = 1}})).__index.a" << "1";
    // The protected-metatable error is matched as a substring; the number error carries the
    // position and is compared whole.
    QTest::newRow("setmetatable keeps protected metatables")
        << "setmetatable(setmetatable({}, {__metatable = 1}), {})" << "error: cannot change a protected metatable";
    QTest::newRow("setmetatable with a number")
        << "setmetatable({}, 5)" << "error: snippet:1: bad argument #2 to 'setmetatable' (nil or table expected)";
    // Both finalizer rows expect __gc to run when collectgarbage is called, whether the metatable
    // came from setmetatable or debug.setmetatable.
    QTest::newRow("a finalizer runs")
        << "setmetatable({}, {__gc = function() result = 'collected' end})\ncollectgarbage()" << "collected";
    QTest::newRow("a finalizer set through the debug library runs")
        << "debug.setmetatable({}, {__gc = function() result = 'collected' end})\ncollectgarbage()" << "collected";
    // setmetatable looks up __gc without __index: the call succeeds and the __index function is
    // never run, so rawget still finds no __gc in mt.
    QTest::newRow("a __gc behind __index is no finalizer")
        << "local mt = setmetatable({}, {__index = function(t, k) rawset(t, '__gc', print) end})\n"
           "local ok = pcall(setmetatable, {}, mt)\n"
           "result = tostring(ok) .. ' ' .. tostring(rawget(mt, '__gc') == nil)"
        << "true true";
    // (a loop after it is the code-test process's to end)
    QTest::newRow("debug.sethook switches the limit off")
        << "debug.sethook()\nresult = tostring(debug.gethook())" << "nil";

    // the module set
    QTest::newRow("constants")
        << "result = string.format('%x %x %x %x %x %x %x %d %d %d %d', screen.PRIORITY_DEFAULT, screen.PRIORITY_LEFT_FIRST,\n"
           " screen.PRIORITY_RIGHT_FIRST, screen.PRIORITY_UP_FIRST, screen.PRIORITY_DOWN_FIRST,\n"
           " screen.PRIORITY_HORIZONTAL_FIRST, screen.PRIORITY_VERTICAL_FIRST, screen.MOCK_NONE,\n"
           " screen.MOCK_INPUT, screen.MOCK_OUTPUT, screen.MOCK_BOTH)"
        << "7000 1000 1001 2000 2010 4000 4100 0 1 2 3";
    // require returns the same tables as the globals screen, Point and Rect, and the expected
    // bindingResults value is 4.
    QTest::newRow("modules are loaded and global")
        << "result = tostring(require('screen') == screen and require('Point') == Point and package.loaded.Rect == Rect "
           "and Size ~= nil) .. ' ' .. bindingResults"
        << "true 4";
}

// Runs each row in its own state and then checks the module's static state.
void tst_ScreenLua::snippets()
{
    QFETCH(QString, snippet);
    QFETCH(QString, expected);
    const QString got = runSnippet(snippet);
    // mid(7) drops the seven characters of "error: "; the rest must occur in the result, and the
    // result must itself start with "error: ".
    if (expected.startsWith(QLatin1String("error: ")) && !expected.contains(QLatin1String("snippet:")))
        QVERIFY2(got.contains(expected.mid(7)) && got.startsWith(QLatin1String("error: ")), qPrintable(got));
    else
        QCOMPARE(got, expected);
    // After every row the static mock mode must be back to 0 and no transform must remain,
    // whatever the snippet set.
    QCOMPARE(ScreenAPI::_mockMode, 0);
    QVERIFY(!ScreenAPI::_transformFunc);
}

void tst_ScreenLua::resetBetweenRuns()
{
    // One run leaves a transform and mock mode behind; the reset after it
    // means the next run sees neither.
    QCOMPARE(runSnippet("screen.setMockMode(2)\nscreen.setMockTransform(function(r) return {x = 0, y = 0} end)\n"
                        "result = show(screen.findColor(R, '0|0|0xffffff'))"),
             QStringLiteral("(0,0)"));
    QCOMPARE(runSnippet("result = show(screen.findColor(R, '0|0|0xffffff'))"), QStringLiteral("(10,10)"));
    // ScreenAPI::mageRef must also be cleared once the runs are over.
    QVERIFY(!ScreenAPI::mageRef);
}

void tst_ScreenLua::withoutPicture()
{
    // With a null QImage the search fails with "no picture to search" rather than reading pixels.
    QVERIFY(runSnippet("screen.findColor(R, '0|0|0xffffff')", false).contains(QLatin1String("no picture to search")));

    // A state not made for the colour tool has no picture either.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // LuaBinding runs inside a protected call, so an error it raises comes back as a status and
    // fails the compare instead of aborting.
    lua_pushcfunction(L, [](lua_State* S) {
        LuaBinding(S);
        return 0;
    });
    QCOMPARE(lua_pcall(L, 0, 0, 0), LUA_OK);
    // luaL_dostring returns 1 on failure and leaves the message on top of the stack, which the
    // next check reads.
    QCOMPARE(luaL_dostring(L, "screen.findColor({x = 0, y = 0, width = 1, height = 1}, '0|0|0x000000')"), 1);
    QVERIFY(QString::fromUtf8(lua_tostring(L, -1)).contains(QLatin1String("no picture to search")));
    lua_close(L);
}

void tst_ScreenLua::endlessLoopsStop_data()
{
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("timeMs");
    // Roads marked processOnly are skipped here; the rest become rows with their code, expected
    // text, picture size and time allowance.
    for (const LuaSnippet::Road& road : LuaSnippet::roads()) {
        if (!road.processOnly)
            QTest::newRow(road.name) << QString::fromUtf8(road.code) << QString::fromUtf8(road.expected)
                                     << road.picture << LuaSnippet::roadTimeMs(road);
    }
    // The interpreter's library must be found for the last row to mean anything.
    QVERIFY(!LuaSnippet::interpreterLibrary().isEmpty());
    // The raw debug library code must fail with "module 'debug-raw' not found" on a 4 x 4 picture,
    // within 600000 ms.
    QTest::newRow("the interpreter's library named by package.cpath")
        << QString::fromUtf8(LuaSnippet::rawDebugLibrary()) << "module 'debug-raw' not found" << QSize(4, 4) << 600000;
}

void tst_ScreenLua::endlessLoopsStop()
{
    QFETCH(QString, snippet);
    QFETCH(QString, expected);
    QFETCH(QSize, picture);
    QFETCH(int, timeMs);
    // The real instruction budget and memory cap: the snippet ends itself,
    // with the stop or the error expected, before the window would give up
    // on it.
    const QString got = LuaSnippet::runWithin(kPrelude, snippet, LuaSnippet::roadPicture(picture),
                                              ScreenLuaState::kInstructionLimit, "=snippet", timeMs);
    // An empty expected text means the snippet must end by itself: an error result or a "did not
    // end" result fails the row.
    if (expected.isEmpty())
        QVERIFY2(!got.startsWith(QLatin1String("error:")) && !got.startsWith(QLatin1String("did not end")),
                 qPrintable(got));
    else
        QVERIFY2(got.startsWith(QLatin1String("error:")) && got.contains(expected), qPrintable(got));
}

// Each expression is wrapped and run in both states by functionsAsTheInterpreters().
void tst_ScreenLua::functionsAsTheInterpreters_data()
{
    // What string.rep, the pattern functions, the table functions, the
    // loading functions and the debug and metatable functions give, errors
    // included, in the code test's state (whose loading functions refuse
    // binary chunks) against the interpreter's.
    QTest::addColumn<QString>("expression");
    // The expression text is also its row name.
    const char* const expressions[] = {
        "string.rep('ab', 3)", "string.rep('ab', 3, ', ')", "string.rep('x', 0)", "string.rep('x', -1)",
        "string.rep('', 5, '-')", "string.rep('x', 1, '-')", "string.rep('x', 1.5)", "string.rep()",
        "('abc'):rep(2)",
        "string.find('hello world', 'o w')", "string.find('hello', 'l', 1, true)", "string.find('a.b', '.', 1, true)",
        "string.find('abc', 'b', -1)", "string.find('abc', 'b', -10)", "string.find('abc', '', 10)",
        "string.find('abc', '', 4)", "string.find('a\\0b', '\\0')", "string.find('hello', '(l)(l)')",
        "string.find('hello', '()ll()')", "string.find('hello', '^h')", "string.find('hello', '^e')",
        "string.find('hello', 'o$')", "string.find('a$b', '$b')", "string.find('  x', '%s*()')",
        "string.match('key = value', '(%w+)%s*=%s*(%w+)')", "string.match('2024-01-02', '(%d+)-(%d+)-(%d+)')",
        "string.match('THE (quick) fox', '%((%a+)%)')", "string.match('f(a(b)c)d', '%b()')",
        "string.match('THE quick', '%f[%a]%a+', 4)", "string.match('abab', '(ab)%1')", "string.match('aaa', 'a-b')",
        "string.match('aaab', 'a-b')", "string.match('aaab', 'a*')", "string.match('', 'a?')",
        "string.match('x=1, y=2', '[^,]+')", "string.match('a]b', '[]]')", "string.match('a-b', '[a-]+')",
        "string.match('A1_', '[%w_]+')", "string.match('abc', '[^%a]')", "string.match('\\0x', '%z')",
        "string.match('abc', '.-b')", "string.match('abc', '()')", "string.match('hello', '(h)(e)(l)(l)(o)')",
        "string.gsub('hello world', 'o', '0')", "string.gsub('hello world', 'o', '0', 1)",
        "string.gsub('hello', '', '-')", "string.gsub('abc', '%w', '%0%0')", "string.gsub('abc', '(%w)', '[%1]')",
        "string.gsub('abc', '%w', {a = 1, b = true})", "string.gsub('abc', '%w', function(c) return c:upper() end)",
        "string.gsub('abc', '%w', function() return nil end)", "string.gsub('abc', '^a', 'x')",
        "string.gsub('a b', '(%w)', '%%')", "string.gsub('abc', 'b', '%2')", "string.gsub('abc', 'b', '%')",
        "string.gsub('abc', 'b', {b = {}})", "string.gsub('abc', 'b', 5)", "string.gsub('abc', 'b', nil)",
        "string.gsub('abc', '(', 'x')", "string.gsub('abc', 'a)', 'x')", "string.gsub('abc', '%', 'x')",
        "string.gsub('abc', '[a', 'x')", "string.gsub('abc', '%b', 'x')", "string.gsub('abc', '%f', 'x')",
        "string.gsub('abc', '%1', 'x')", "string.gsub('a', '(((((((((((((((((((((((((((((((((a)))))))))))))))))))))))))))))))))', 'x')",
        "string.find(string.rep('a', 300), string.rep('a?', 300) .. string.rep('a', 300))",
        "(function() local r = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do r[#r + 1] = k .. v end "
        "return table.concat(r, ' ') end)()",
        "(function() local r = {} for w in string.gmatch('one two', '%a*') do r[#r + 1] = '[' .. w .. ']' end "
        "return table.concat(r) end)()",
        "(function() local r = {} for p in string.gmatch('abc', '()') do r[#r + 1] = p end return table.concat(r, ',') end)()",
        "(function() local r = {} for w in string.gmatch('^a^a', '^a') do r[#r + 1] = w end return #r end)()",
        // edges: positions, zero bytes and bytes above 127, numbers as strings
        "string.find('abc', 'b', math.mininteger)", "string.find('abc', 'b', math.maxinteger)",
        "string.match('abc', '()', 4)", "string.match('abc', '()', 5)", "string.find('a\\200b', '[\\128-\\255]')",
        "string.match('\\255\\0x', '%Z+')", "string.find('a\\0b\\0', 'b\\0')", "string.match('a\\0b', '[%z]b')",
        "string.gsub('a\\0b', '%z', '0')", "string.find(12345, 34)", "string.gsub(1.5, '%.', ',')",
        "string.rep(1, 3, 0)",
        // replacements: captures, escapes, counts, values that are no strings
        "string.gsub('abc', '', '%0', 2)", "string.gsub('abc', 'x*', '-')", "string.gsub('abc', '%w', '%1')",
        "string.gsub('abc', '(b)', '%2')", "string.gsub('abc', 'b', '%a')", "string.gsub('abc', 'b', 'x%')",
        "string.gsub('abc', '()b', '%1')", "string.gsub('abc', 'b', 'x', 0)", "string.gsub('abc', 'b', 'x', -1)",
        "string.gsub('abc', 'b', 'x', 2.0)", "string.gsub('abc', 'b', 'x', 1.5)",
        "string.gsub('abc', '%w', {a = false, b = 2.5})", "string.gsub('abc', '()', {[1] = 'x'})",
        "string.gsub('abc', '%w', function(c) if c == 'b' then return true end end)",
        "string.gsub('abc', '(a)(b)', function(...) return select('#', ...) end)",
        // back-references, frontiers, balances, captures
        "string.match('aaa', '(a)%1%1')", "string.match('abab', '()ab%1')", "string.match('aa', '(a%1)')",
        "string.find('THE END', '%f[%z]')", "string.find('ab', '%f[^%z]')", "string.match('x', '%bxy')",
        "string.match('(a(b)', '%b()')", "string.find('a', '%ba')", "string.match(string.rep('a', 40), string.rep('(a)', 33))",
        "string.match('a', '(()')", "string.find('a', '[a')", "string.find('a', '[]')", "string.find('a', '[^]')",
        "string.find('a+b', '+')", "string.match(string.rep('a', 250), string.rep('a?', 250) .. 'b')",
        // library functions as replacements (named in their errors), and
        // replacements that call the pattern functions again, past the
        // interpreter's nesting limit
        "string.gsub('abc', '%w', string.upper)", "string.gsub('abc', '%w', string.rep)",
        "string.gsub('abc', '%w', string.gsub)", "pcall(string.find)",
        "(function() local function f(s) return (s:gsub('.', f)) end return f(string.rep('a', 300)) end)()",
        // through the strings' metatable, and what is not replaced
        "('abc'):find('b')", "('%d'):rep(2, ',')", "('hello'):gsub('l', {l = 'L'})", "('x'):len()",
        "getmetatable('').__index.find == string.find",
        "(function() local r = {} for a, b in ('k=v, x=y'):gmatch('(%w+)=(%w+)') do r[#r + 1] = a .. b end "
        "return table.concat(r, ',') end)()",
        "string.format('%5.2f|%d|%s|%q', 3.14159, 42, 'a', 'b\\n')",
        "(function() local t = {1, 2, 3} table.insert(t, 4) table.insert(t, 1, 0) return table.concat(t, ',') end)()",
        "(function() local t = {1, 2, 3} table.insert(t, 5, 9) end)()", "table.insert({}, 1, 2, 3)",
        "(function() local t = {1, 2, 3} local v = table.remove(t, 1) return v, table.concat(t, ',') end)()",
        "(function() local t = {1, 2, 3} return table.remove(t), table.remove(t, 3), #t end)()",
        "(function() local t = {} return table.remove(t), table.remove(t, 0), #t end)()",
        "(function() local t = {1, 2, 3} return table.remove(t, 7) end)()", "table.remove(5)",
        "(function() return table.concat(table.move({1, 2, 3}, 1, 3, 2), ',') end)()",
        "(function() return table.concat(table.move({1, 2, 3}, 2, 3, 1), ',') end)()",
        "(function() return table.concat(table.move({1, 2, 3}, 1, 3, 1, {}), ',') end)()",
        "table.move({}, 1, math.maxinteger, 2)", "table.move({}, -1, math.maxinteger, 1)",
        "table.remove(setmetatable({}, {__len = function() return math.maxinteger end}), 0)",
        "table.insert(setmetatable({}, {__len = function() return -1 end}), 1, 'x')",
        "(function() local log = {} local p = setmetatable({}, {__index = function(_, k) return k * 10 end, "
        "__newindex = function(_, k, v) log[#log + 1] = k .. '=' .. v end}) table.move(p, 1, 3, 5, p) "
        "return table.concat(log, ' ') end)()",
        // table.sort: the same comparisons in the same order, so the same
        // result and the same errors, whatever the order function
        "(function() local t = {5, 2, 8, 1, 9, 2} table.sort(t) return table.concat(t, ',') end)()",
        "(function() local t = {5, 2, 8, 1, 9} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',') end)()",
        "(function() local t = {'b', 'a', 'B', 'aa', ''} table.sort(t, nil) return table.concat(t, ',') end)()",
        "(function() local t = {} for i = 1, 300 do t[i] = (i * 7919) % 1000 end table.sort(t) return t[1], t[150], t[300] end)()",
        "(function() local t = {3, 1, 2, 5, 4} local n = 0 pcall(table.sort, t, function(a, b) n = n + 1 return true end) "
        "return n, table.concat(t, ',') end)()",
        "(function() local t = {} for i = 1, 50 do t[i] = i % 7 end local calls = {} "
        "table.sort(t, function(a, b) calls[#calls + 1] = a .. '<' .. b return a < b end) return table.concat(calls, ' ') end)()",
        "(function() local t = {} for i = 1, 20 do t[i] = 21 - i end local ok, e = pcall(table.sort, t, function(a, b) "
        "if a == 7 then error('seven') end return a < b end) return ok, e, table.concat(t, ',') end)()",
        "table.sort({3, 'a', 1})", "table.sort({1, 2}, 5)", "table.sort(5)", "table.sort({})", "table.sort({1}, 5)",
        "table.sort(setmetatable({}, {__len = function() return math.maxinteger end}))",
        "(function() local log = {} local t = {3, 1, 2} local p = setmetatable({}, {__index = function(_, k) "
        "log[#log + 1] = 'get' .. k return t[k] end, __newindex = function(_, k, v) log[#log + 1] = 'set' .. k .. '=' .. v "
        "t[k] = v end, __len = function() return 3 end}) table.sort(p) return table.concat(log, ' ') end)()",
        "(function() local mt = {__lt = function(a, b) return a.v < b.v end} local t = {} for i = 1, 10 do "
        "t[i] = setmetatable({v = (i * 3) % 10}, mt) end table.sort(t) local r = {} for i = 1, 10 do r[i] = t[i].v end "
        "return table.concat(r, ',') end)()",
        // debug.getinfo
        "debug.getinfo(1, 'Sl').currentline", "debug.getinfo(1, 'S').what", "debug.getinfo(print).what",
        "debug.getinfo(print, 'S').short_src", "debug.getinfo(100)", "debug.getinfo(1, 'x')", "debug.getinfo('x')",
        "debug.getinfo()", "debug.getinfo(1, 'u').nparams", "debug.getinfo(1, 't').istailcall",
        "debug.getinfo(1, 'n').namewhat", "debug.getinfo(1, 'f').func ~= nil",
        "debug.getinfo(function(a, b, ...) end, 'u').isvararg", "debug.getinfo(print, 'L').activelines",
        "(function() local n = 0 for _ in pairs(debug.getinfo(function() end, 'L').activelines) do n = n + 1 end return n end)()",
        "(function() local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
        "local i = debug.getinfo(co, 0, 'nSl') return i.name, i.what, i.currentline end)()",
        "(function() local co = coroutine.create(print) return debug.getinfo(co, 0), debug.getinfo(co, 'x') end)()",
        "(function() local f = function() end return debug.getinfo(f, 'f').func == f end)()",
        // text-only loading, the debug functions and metatables
        "load('return 1 + 1')()", "load('return x', 'chunk', 't', {x = 5})()", "load('x x')", "load(5)",
        "load('return 1', 'c', 'b')", "load(function() return nil end)()",
        "(function() local parts = {'return ', '4'} return load(function() return table.remove(parts, 1) end)() end)()",
        "load(function() return {} end)", "loadfile('/nonexistent/x.lua')", "dofile('/nonexistent/x.lua')",
        // a text chunk refused by the mode asked for, whichever way it comes
        "load((function() local done = false return function() if done then return nil end done = true "
        "return 'return 1' end end)(), 'c', 'b')",
        "(function() local name = os.tmpname() local f = io.open(name, 'w') f:write('return 1') f:close() "
        "local a, b = loadfile(name, 'b') os.remove(name) return a, b end)()",
        "debug.setlocal(100, 'x', 1)", "debug.getlocal(100, 'x')",
        "(function() local a = 7 local f = function() return a end return debug.getupvalue(f, 1) end)()",
        "(function() local a = 7 local f = function() return a end return debug.setupvalue(f, 1, 9), f() end)()",
        "(function(x) return debug.getlocal(1, 1) end)(5)", "(function(x) debug.setlocal(1, 1, 6) return x end)(5)",
        "debug.getlocal(100, 1)", "debug.getlocal(print, 1)", "debug.getlocal(function(a, b) end, 2)",
        "getmetatable('').__index == string", "getmetatable(io.stdout).__name",
        "getmetatable(io.stdout) == getmetatable(io.stderr)", "io.stdout:write('') == io.stdout",
        "tostring(io.stdout):sub(1, 6)", "setmetatable({}, {__metatable = 'no'}) and getmetatable(setmetatable({}, {__metatable = 'no'}))",
        "debug.getmetatable(setmetatable({}, {__metatable = 'no'})).__metatable",
    };
    for (const char* expression : expressions)
        QTest::newRow(expression) << QString::fromUtf8(expression);
}

void tst_ScreenLua::functionsAsTheInterpreters()
{
    QFETCH(QString, expression);
    // show prints every returned value as type:value, including nils counted by table.pack, and
    // pcall turns an error into "false" followed by its message, so errors are compared as text
    // too.
    const QByteArray code = "local function show(...)\n"
                            "  local t = table.pack(...)\n"
                            "  for i = 1, t.n do t[i] = type(t[i]) .. ':' .. tostring(t[i]) end\n"
                            "  return table.concat(t, ' ')\n"
                            "end\n"
                            "local ok, result = pcall(function() return show("
        + expression.toUtf8() + ") end)\nreturn tostring(ok) .. ' ' .. result";
    // The wrapper loads in text mode; a failure to load or run it is prefixed "failed: " so it
    // cannot pass as a result.
    const auto evaluate = [&](lua_State* L) {
        if (luaL_loadbufferx(L, code.constData(), size_t(code.size()), "=snippet", "t") != LUA_OK
            || lua_pcall(L, 0, 1, 0) != LUA_OK)
            return QStringLiteral("failed: ") + ScreenLuaState::errorText(L, -1);
        return ScreenLuaState::errorText(L, -1);
    };
    // The expected text comes from a plain state with the standard libraries, closed before the
    // code test's state is made.
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    const QString expected = evaluate(plain);
    lua_close(plain);
    ScreenLuaState state;
    // Binding returns an empty string on success; any text is the bind error.
    QCOMPARE(state.call(&LuaSnippet::bind, nullptr), QString());
    QCOMPARE(evaluate(state.state()), expected);
}

void tst_ScreenLua::randomCallsAsTheInterpreters()
{
    // string.find, match, gmatch, gsub, rep and table.insert, remove, move
    // in the code test's state against the interpreter's, on random calls:
    // a fixed seed and a few thousand calls (quick enough for the sanitizer
    // builds too); TAVRIN_LUA_CASES and TAVRIN_LUA_SEED run others, and
    // TAVRIN_LUA_TRACE prints each call before it runs.  A difference prints
    // as the Lua call that repeats it.
    const int cases = qEnvironmentVariableIsSet("TAVRIN_LUA_CASES") ? qEnvironmentVariableIntValue("TAVRIN_LUA_CASES")
                                                                    : 10000;
    const quint32 seed = qEnvironmentVariableIsSet("TAVRIN_LUA_SEED")
        ? quint32(qEnvironmentVariableIntValue("TAVRIN_LUA_SEED"))
        : 20250301u;
    const bool trace = qEnvironmentVariableIsSet("TAVRIN_LUA_TRACE");
    LuaDifferential::Generator generator(seed);
    // Deleted with lua_close, and empty until the first pass of the loop fills it.
    std::unique_ptr<lua_State, void (*)(lua_State*)> plain(nullptr, &lua_close);
    std::unique_ptr<ScreenLuaState> codeTest;
    QStringList differences;
    // The loop stops early once 20 differences have been collected.
    for (int i = 0; i < cases && differences.size() < 20; ++i) {
        // Fresh states now and then: the code test's counts every
        // instruction against its budget.
        if (i % 1000 == 0) {
            plain.reset(luaL_newstate());
            luaL_openlibs(plain.get());
            QVERIFY(LuaDifferential::pushRunner(plain.get()));
            codeTest = std::make_unique<ScreenLuaState>();
            // 24 * 3600 * 1000 = 86,400,000 ms, one day, so the time limit never ends a run here.
            codeTest->setTimeLimit(24 * 3600 * 1000);
            QCOMPARE(codeTest->call(&LuaSnippet::bind, nullptr), QString());
            QVERIFY(LuaDifferential::pushRunner(codeTest->state()));
        }
        const LuaDifferential::Case c = generator.next();
        if (trace)
            std::fprintf(stderr, "%s\n", c.lua().constData());
        // The same case runs in both states, and any difference is kept as its Lua text.
        const QString expected = LuaDifferential::run(plain.get(), 1, c);
        const QString got = LuaDifferential::run(codeTest->state(), 1, c);
        if (got != expected) {
            differences << QString::fromLatin1(c.lua());
            // The warning prints the call with both results so it can be repeated by hand.
            qWarning().noquote() << c.lua() << "\n  interpreter:" << expected << "\n  here:       " << got;
        }
    }
    QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("%1 calls differ").arg(differences.size())));
}

void tst_ScreenLua::memoryIsCapped()
{
    QString got;
    {
        // A 2,000,000-instruction budget and a 64 MiB cap; the 100 MiB string asks for more than
        // the cap.
        ScreenLuaState state(2000000, 64 * 1024 * 1024);
        // The inner scope closes the state before the check, so only the returned text is used.
        got = state.run("local s = string.rep('x', 100 * 1024 * 1024)", "=snippet");
    }
    // The cap must show as Lua's "not enough memory" error.
    QVERIFY2(got.contains(QLatin1String("not enough memory")), qPrintable(got));
}

TAVRIN_TEST_MAIN(tst_ScreenLua)
#include "tst_screenlua.moc"
