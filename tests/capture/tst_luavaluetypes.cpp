// Point, Size and Rect as Lua code sees them: constructors, every operator
// and method, and the 32-bit arithmetic of the phone's interpreter (wrapping
// results, no trap on INT32_MIN / -1 or a division by zero).

#include "tests/common/testmain.h"

#include <lua.hpp>

#include "capture/luabinding.h"
#include "capture/screenluastate.h"
#include "tests/capture/luasnippet.h"

namespace {

// s(v): P(x,y), S(w,h) or R(x,y,w,h) for values of the three kinds (type
// tag and registry metatable both checked, a rectangle's size field too);
// anything else as tostring gives it.
const char kPrelude[] = R"lua(
local reg = registryMetatables
function s(v)
  if type(v) ~= "table" then return tostring(v) end
  local mt = getmetatable(v)
  if v.type == 1 and mt == reg.__qarn_point_metatable then
    return "P(" .. v.x .. "," .. v.y .. ")"
  elseif v.type == 2 and mt == reg.__qarn_size_METATABLE then
    return "S(" .. v.width .. "," .. v.height .. ")"
  elseif v.type == 3 and mt == reg.__qarn_rect_METATABLE then
    local size = v.size
    if getmetatable(size) ~= reg.__qarn_size_METATABLE or size.type ~= 2
       or size.width ~= v.width or size.height ~= v.height then
      return "R with a wrong size"
    end
    return "R(" .. v.x .. "," .. v.y .. "," .. v.width .. "," .. v.height .. ")"
  end
  return "table"
end
)lua";

// Runs the prelude and then "result = s(<expression>)" through LuaSnippet::run with an empty
// QImage, and returns what that gives. The chunk name "=expression" starts with '=', so Lua uses
// it as it stands and errors read "expression:1: ...", which is the form the rows expect.
QString evaluate(const QString& expression)
{
    return LuaSnippet::run(kPrelude, QStringLiteral("result = s(%1)").arg(expression), QImage(), 1000000, "=expression");
}

} // namespace

// One data-driven test feeds each Lua expression through evaluate and compares the text it
// returns. A second test checks that binding into the same state twice keeps the value types
// working.
class tst_LuaValueTypes : public QObject
{
    Q_OBJECT

private slots:
    // Builds one row for each expression, and the expression text doubles as the row's name.
    void expressions_data();
    // Compares the evaluated text with the expected text, either exactly or, for bare binding
    // errors, by their ending only.
    void expressions();
    // Binds twice into one ScreenLuaState and checks that Point keeps the metatable it had before.
    void bindingTwiceReusesMetatables();
};

void tst_LuaValueTypes::expressions_data()
{
    // The Lua source put inside s(...), unchanged.
    QTest::addColumn<QString>("expression");
    // Either what s gives, tostring's text for a result that is not one of the three value types,
    // or an error text starting with "error: ".
    QTest::addColumn<QString>("expected");

    // Rows come in groups: constructors, point and size operators, 32-bit wrapping, then
    // rectangles. Because the module table counts as argument 1, "bad argument #2" names the first
    // value the caller gives. In the wrapping rows, Point(-2147483648, 6) / -1 gives
    // P(-2147483648,-6): the x part wraps back to INT32_MIN instead of trapping.
    const QList<QPair<const char*, const char*>> rows = {
        // constructors (the interpreter counts the module table, passed
        // through __call, as argument 1)
        {"Point()", "P(0,0)"},
        {"Point(3, 4)", "P(3,4)"},
        {"Point('3', 4.0)", "P(3,4)"},
        {"Point({x = 1})", "P(1,0)"},
        {"Point({x = 1.5, y = '2'})", "P(0,2)"},
        {"Point(Size(5, 6))", "P(0,0)"},
        {"Point.ZERO()", "P(0,0)"},
        {"Point.INVALID()", "P(-1,-1)"},
        {"Point(1)", "error: arguments has error"},
        {"Point(1, 2, 3)", "error: arguments has error"},
        {"Point(1.5, 2)", "error: expression:1: bad argument #2 to 'Point' (number has no integer representation)"},
        {"Point(2147483648, 0)", "error: expression:1: bad argument #2 to 'Point' (number has no integer representation)"},
        {"Point(nil, 0)", "error: expression:1: bad argument #2 to 'Point' (number expected, got nil)"},
        {"Point({x = 2147483648, y = -2147483648})", "P(0,-2147483648)"},
        {"Size()", "S(0,0)"},
        {"Size(5, 6)", "S(5,6)"},
        {"Size(Point(5, 6))", "S(5,6)"},
        {"Size(Size(5, 6))", "S(5,6)"},
        {"Size({width = 5, height = 6})", "S(-1,-1)"},
        {"Size({width = 5, height = 6, type = 2})", "S(5,6)"},
        {"Size({x = 5, y = 6, type = 3})", "S(-1,-1)"},
        {"Size.ZERO()", "S(0,0)"},
        {"Size.INVALID()", "S(-1,-1)"},
        {"Size('a')", "error: arguments has error"},
        {"Rect()", "R(0,0,-1,-1)"},
        {"Rect.ZERO()", "R(0,0,0,0)"},
        {"Rect.INVALID", "nil"},
        {"Rect(1, 2, 3, 4)", "R(1,2,3,4)"},
        {"Rect({x = 1, y = 2, width = 3, height = 4})", "R(1,2,3,4)"},
        {"Rect(Point(1, 2))", "R(1,2,0,0)"},
        {"Rect(1, 2, 3)", "error: arguments has error"},
        {"Rect(1, 2, 3, 'x')", "error: expression:1: bad argument #5 to 'Rect' (number expected, got string)"},

        // point and size operators
        {"Point(3, 4) + Point(1, 2)", "P(4,6)"},
        {"Point(3, 4) + {x = 1, y = 1}", "P(4,5)"},
        {"Point(3, 4) - 1", "P(3,4)"},
        {"1 - Point(3, 4)", "P(-3,-4)"},
        {"-Point(1, -2)", "P(-1,2)"},
        {"Point(3, 4) * 2", "P(6,8)"},
        {"2 * Point(3, 4)", "P(6,8)"},
        {"Point(3, 4) * '2'", "P(6,8)"},
        {"Point(3, 4) * 1.5", "P(0,0)"},
        {"Point(3, 4) * Point(1, 1)", "P(0,0)"},
        {"Point(3, 4) * 'x'", "P(0,0)"},
        {"Point(7, -7) / 2", "P(3,-3)"},
        {"Point(-7, 7) / -2", "P(3,-3)"},
        {"Point(7, 7) / Point(1, 1)", "P(7,7)"},
        {"5 / Point(1, 1)", "P(0,0)"},
        {"Point(7, 7) / 0", "P(0,0)"},
        {"Point(7, 7) / 0.5", "P(0,0)"},
        {"Point(3, 4) == Point(3, 4)", "true"},
        {"Point(3, 4) == Point(3, 5)", "false"},
        {"Point(3, 4) == {x = 3, y = 4}", "true"},
        {"Size(3, 4) == Point(3, 4)", "false"},
        {"Size(3, 4) + Size(1, 1)", "S(4,5)"},
        {"Size(3, 4) - Size(1, 1)", "S(2,3)"},
        {"-Size(3, 4)", "S(-3,-4)"},
        {"Size(3, 4) * 3", "S(9,12)"},
        {"Size(9, 4) / 2", "S(4,2)"},

        // 32-bit wrapping
        {"Point(2147483647, 0) + Point(1, 0)", "P(-2147483648,0)"},
        {"Point(-2147483648, 0) - Point(1, 0)", "P(2147483647,0)"},
        {"-Point(-2147483648, 1)", "P(-2147483648,-1)"},
        {"Point(-2147483648, 6) / -1", "P(-2147483648,-6)"},
        {"Point(65536, 3) * 65536", "P(0,196608)"},
        {"Point(2147483647, 1) * 2", "P(-2,2)"},
        {"Point(1, 1) * 2147483648", "P(0,0)"},
        {"Size(2147483647, 2147483647) + Size(2147483647, 2147483647)", "S(-2,-2)"},
        {"Rect(2147483647, 0, 1, 1):br()", "P(-2147483648,1)"},
        {"Rect(2147483640, 0, 100, 10):contains(Point(2147483645, 5))", "false"},

        // rectangles
        {"Rect(1, 2, 3, 4) == Rect({x = 1, y = 2, width = 3, height = 4})", "true"},
        {"Rect(1, 2, 3, 4) == Rect(1, 2, 3, 5)", "false"},
        {"Rect(0, 0, 10, 10):contains(Point(9, 9))", "true"},
        {"Rect(0, 0, 10, 10):contains(Point(10, 0))", "false"},
        {"Rect(0, 0, 10, 10):contains(Point(0, 0))", "true"},
        {"Rect(0, 0, 10, 10):contains({x = 5, y = 5})", "false"},
        {"Rect(-2, -2, 1, 1):contains({x = 5, y = 5})", "false"},
        {"Rect(-2, -2, 2, 2):contains(5)", "true"},
        {"Rect(0, 0, 10, 10):tl()", "P(0,0)"},
        {"Rect(3, 4, 10, 10):br()", "P(13,14)"},
        {"Rect(0, 0, 10, 10):union(Rect(20, 20, 5, 5))", "R(0,0,25,25)"},
        {"Rect():union(Rect(1, 2, 3, 4))", "R(1,2,3,4)"},
        {"Rect(1, 2, 3, 4):union(Rect())", "R(1,2,3,4)"},
        {"Rect(1, 2, 3, 4):union(7)", "R(1,2,3,4)"},
        {"Rect(0, 0, 10, 10):intersect(Rect(5, 5, 10, 10))", "R(5,5,5,5)"},
        {"Rect(0, 0, 10, 10):intersect(Rect(10, 0, 5, 5))", "R(0,0,0,0)"},
        {"Rect(0, 0, 10, 10):intersect(Rect(2, 3, 4, 5))", "R(2,3,4,5)"},
        {"Rect(0, 0, 10, 10):intersect('x')", "R(0,0,0,0)"},
        {"Rect(1, 2, 3, 4).size", "S(3,4)"},
        {"(function() local r = Rect(1, 2, 3, 4); r.width = 9; return r.size end)()", "S(3,4)"},
        {"Point(1, 2).tl", "nil"},
    };
    // Each pair becomes a row named after its expression, and both strings are read as UTF-8.
    for (const auto& row : rows)
        QTest::newRow(row.first) << QString::fromUtf8(row.first) << QString::fromUtf8(row.second);
}

void tst_LuaValueTypes::expressions()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    // Each call builds a fresh run with the prelude, so no global set by one row can reach
    // another.
    const QString got = evaluate(expression);
    // An expected error that lacks "expression:" comes from the binding itself and carries no
    // source position. Such a row passes when the result starts with "error: " and ends with the
    // expected text minus its 7-character "error: " prefix. For example, "error: arguments has
    // error" matches any result that starts with "error: " and ends in "arguments has error".
    // Every other row must match exactly.
    if (expected.startsWith(QLatin1String("error: ")) && !expected.contains(QLatin1String("expression:")))
        QVERIFY2(got.startsWith(QLatin1String("error: ")) && got.endsWith(expected.mid(7)), qPrintable(got));
    else
        QCOMPARE(got, expected);
}

void tst_LuaValueTypes::bindingTwiceReusesMetatables()
{
    // Unlike evaluate, this keeps one state alive across several calls, so globals survive from
    // one step to the next.
    ScreenLuaState state(1000000);
    // In this test, each call or run step passes only when it returns an empty string.
    QCOMPARE(state.call(&LuaSnippet::bind, nullptr), QString());
    // Stores the metatable of a fresh Point in the global "first", so the second binding cannot
    // replace the value being compared.
    QCOMPARE(state.run("first = getmetatable(Point(1, 1))", "=a"), QString());
    // The second bind into the same state.
    QCOMPARE(state.call(&LuaSnippet::bind, nullptr), QString());
    // The assert fails, and run returns its error, if the new Point's metatable differs from the
    // stored one or if addition and equality stop working after the rebind. The chunk names "=a"
    // and "=b" show which run an error came from.
    QCOMPARE(state.run("assert(getmetatable(Point(1, 1)) == first and Point(1, 2) + Point(1, 1) == Point(2, 3))", "=b"),
             QString());
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output is included right after the
// test entry point.
TAVRIN_TEST_MAIN(tst_LuaValueTypes)
#include "tst_luavaluetypes.moc"
