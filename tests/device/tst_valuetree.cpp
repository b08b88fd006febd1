// The debugger's value tree: Lua values into nodes (texts from the debug
// script's serializeValue, keys from tostring, loops and deep nesting cut
// off, the Lua stack left as it was), the stack report into frames, the
// node operations, and the variable model under Qt's model tester.

#include <QAbstractItemModelTester>
#include <QtTest>
#include <functional>
#include <memory>

#include <lua.hpp>

#include "device/tvaluecomponent.h"
#include "device/vornvariablemodel.h"
#include "tests/common/testmain.h"

namespace {

// serializeValue as a debug script might write it.
const char* const kIde = "ide = {}\n"
                         "function ide:serializeValue(v)\n"
                         "  if type(v) == 'string' then return '\"' .. v .. '\"' end\n"
                         "  if type(v) == 'table' then return 'tbl' end\n"
                         "  if type(v) == 'number' then return v end\n"
                         "  return tostring(v)\n"
                         "end\n";

// Owns a fresh Lua state with the standard libraries opened and closes it when the test ends; run
// stops the whole test run, printing Lua's error message, if a chunk fails to load or raises.
struct Lua
{
    Lua() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~Lua() { lua_close(L); }
    void run(const char* chunk)
    {
        // On failure luaL_dostring leaves the error message on top of the stack, which is what
        // qFatal prints.
        if (luaL_dostring(L, chunk) != LUA_OK)
            qFatal("%s", lua_tostring(L, -1));
    }
    lua_State* L;
};

// The tree as text, one line per node: indentation, name = value.
QString dump(const TValueComponent* node, int depth = 0)
{
    // Walks depth first, so each child's subtree follows directly under its line, indented two
    // spaces per level; a table t holding x = 1 under the root gives "t = tbl\n  x = 1\n".
    QString out;
    for (int i = 0; i < node->count(); ++i) {
        const TValueComponent* c = node->child(i);
        out += QString(depth * 2, ' ') + c->name() + " = " + c->value() + "\n";
        out += dump(c, depth + 1);
    }
    return out;
}

// The children's lines of one level, sorted (traversal order is Lua's).
QStringList level(const TValueComponent* node)
{
    QStringList lines;
    for (int i = 0; i < node->count(); ++i)
        lines << node->child(i)->name() + " = " + node->child(i)->value();
    // Sorting makes the comparison independent of the order in which Lua's table traversal hands
    // out the keys.
    lines.sort();
    return lines;
}

// Counts how many levels the first-child chain goes down; a node without children gives 0, and a
// linked chain gives the number of next links the converter kept.
int depthOf(const TValueComponent* node)
{
    int d = 0;
    while (node->count() > 0) {
        node = node->child(0);
        ++d;
    }
    return d;
}

// A leaf that counts its own destruction through a shared integer, so the test can see which nodes
// a composite deletes and when.
class Counting : public TValueLeaf
{
public:
    Counting(int* deleted) : TValueLeaf("x", "1", nullptr), m_deleted(deleted) {}
    ~Counting() override { ++*m_deleted; }

private:
    int* m_deleted;
};

} // namespace

class tst_ValueTree : public QObject
{
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void selfReferenceAndDepthEnd();
    void stackBalancedWhenLuaRaises();
    void stackReport_data();
    void stackReport();
    void compositeOperations();
    void model();
    void modelTester();
    void longRowsAreCut_data();
    void longRowsAreCut();
};

void tst_ValueTree::conversion_data()
{
    // Each setup chunk runs in a fresh state and must leave the value under test in the global v.
    QTest::addColumn<QByteArray>("setup");     // Lua run before; leaves the value in global v
    QTest::addColumn<QString>("rootValue");
    QTest::addColumn<QStringList>("children"); // first level, sorted
    QTest::addColumn<bool>("composite");

    // kIde's serializeValue returns numbers unchanged and quotes strings, so 42 shows as 42 and
    // 'hi' shows as "hi".
    QTest::newRow("number") << QByteArray(QByteArray(kIde) + "v = 42") << "42" << QStringList() << false;
    QTest::newRow("string") << QByteArray(QByteArray(kIde) + "v = 'hi'") << "\"hi\"" << QStringList() << false;
    QTest::newRow("nil") << QByteArray(QByteArray(kIde) + "v = nil") << "nil" << QStringList() << false;
    QTest::newRow("empty table") << QByteArray(QByteArray(kIde) + "v = {}") << "tbl" << QStringList() << true;
    QTest::newRow("keys by tostring")
        << QByteArray(QByteArray(kIde) + "v = {10, [true] = 'yes', name = 'n'}") << "tbl"
        << QStringList{"1 = 10", "name = \"n\"", "true = \"yes\""} << true;
    QTest::newRow("UTF-8 names and values")
        << QByteArray(QByteArray(kIde) + "v = {['\xe5\x90\x8d'] = '\xe5\x80\xbc'}") << "tbl"
        << QStringList{QString::fromUtf8("\xe5\x90\x8d = \"\xe5\x80\xbc\"")} << true;
    // Without a usable serializeValue the keys are still listed, but every value text is expected
    // to be empty.
    QTest::newRow("no serializeValue: empty texts")
        << QByteArray("ide = {}\nv = {a = 1}") << "" << QStringList{"a = "} << true;
    QTest::newRow("ide not a table") << QByteArray("ide = 5\nv = {a = 1}") << "" << QStringList{"a = "} << true;
    QTest::newRow("serializeValue raises: empty texts")
        << QByteArray("ide = {serializeValue = function() error('no') end}\nv = {a = 1}") << "" << QStringList{"a = "} << true;
    // v is a number here, so the node is a leaf; its text is empty because serializeValue's result
    // is a table.
    QTest::newRow("serializeValue gives a table: empty text")
        << QByteArray("ide = {serializeValue = function() return {} end}\nv = 1") << "" << QStringList() << false;
    // The table key's __tostring raises, so only b remains among the children.
    QTest::newRow("key whose tostring raises is left out")
        << QByteArray(QByteArray(kIde)
                      + "local k = setmetatable({}, {__tostring = function() error('no') end})\nv = {[k] = 1, b = 2}")
        << "tbl" << QStringList{"b = 2"} << true;
    // The key's name is what its __tostring returns, here K.
    QTest::newRow("key whose tostring gives no text") << QByteArray(
        QByteArray(kIde) + "local k = setmetatable({}, {__tostring = function() return 'K' end})\nv = {[k] = 1}")
                                                      << "tbl" << QStringList{"K = 1"} << true;
    // Both metamethods raise, so the row only passes if the table is traversed raw and read
    // without __index.
    QTest::newRow("metatable __pairs and __index are not used") << QByteArray(
        QByteArray(kIde) + "v = setmetatable({a = 1}, {__pairs = function() error('no') end, __index = function() error('no') end})")
                                                                << "tbl" << QStringList{"a = 1"} << true;
}

void tst_ValueTree::conversion()
{
    QFETCH(QByteArray, setup);
    QFETCH(QString, rootValue);
    QFETCH(QStringList, children);
    QFETCH(bool, composite);
    Lua lua;
    lua.run(setup.constData());
    // The sentinel sits just below v; after conversion it must still be at -2 with v on top.
    lua_pushinteger(lua.L, 7);  // something below, which must stay
    lua_getglobal(lua.L, "v");
    const int top = lua_gettop(lua.L);
    // The value to convert is the one on top of the stack; the stack height is checked right after
    // the call.
    std::unique_ptr<TValueComponent> node(CreateTValueTree(lua.L, "root", nullptr));
    QCOMPARE(lua_gettop(lua.L), top);
    QCOMPARE(lua_tointeger(lua.L, -2), lua_Integer(7));
    QCOMPARE(node->name(), QString("root"));
    QCOMPARE(node->value(), rootValue);
    QCOMPARE(node->parent(), nullptr);
    QCOMPARE(level(node.get()), children);
    // Tables, even empty ones, are expected as composites; every other value becomes a leaf.
    QCOMPARE(dynamic_cast<TValueComposite*>(node.get()) != nullptr, composite);
    for (int i = 0; i < node->count(); ++i)
        QCOMPARE(node->child(i)->parent(), node.get());
}

void tst_ValueTree::selfReferenceAndDepthEnd()
{
    Lua lua;
    lua.run(kIde);
    // v reaches itself both directly through self and through sub.up; its dump has five lines:
    // name, self and sub at the top, then up and other under sub.
    lua.run("v = {name = 'me'}; v.self = v; v.sub = {up = v, other = {}}\n"
            "deep = {}; local c = deep; for i = 1, 5000 do c.next = {}; c = c.next end\n"
            "wide = {}; for i = 1, 200 do wide[i] = wide end");
    const int top = lua_gettop(lua.L);

    lua_getglobal(lua.L, "v");
    std::unique_ptr<TValueComponent> loop(CreateTValueTree(lua.L, nullptr, nullptr));
    // The test pushed v itself, so it pops it to keep the stack at top for the final check.
    lua_pop(lua.L, 1);
    QCOMPARE(dump(loop.get()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 5);
    QVERIFY(level(loop.get()).contains("self = tbl (contains itself)"));
    QVERIFY(dump(loop.get()).contains("  up = tbl (contains itself)"));
    QVERIFY(dump(loop.get()).contains("  other = tbl"));  // a sibling on another path is shown

    lua_getglobal(lua.L, "deep");
    std::unique_ptr<TValueComponent> deep(CreateTValueTree(lua.L, "deep", nullptr));
    lua_pop(lua.L, 1);
    // Conversion stops at kValueTreeMaxDepth levels, however long the chain continues.
    QCOMPARE(depthOf(deep.get()), kValueTreeMaxDepth);

    lua_getglobal(lua.L, "wide");
    std::unique_ptr<TValueComponent> wide(CreateTValueTree(lua.L, "wide", nullptr));
    lua_pop(lua.L, 1);
    QCOMPARE(wide->count(), 200);
    // Each entry of wide is a loop back to wide, so it is shown without children.
    QCOMPARE(wide->child(0)->count(), 0);
    QCOMPARE(lua_gettop(lua.L), top);
}

void tst_ValueTree::stackBalancedWhenLuaRaises()
{
    // Conversion inside a callback, the way the debugger calls it: errors of
    // the script's functions are contained, nothing is left on the stack.
    Lua lua;
    // serializeValue raises for every number, so each numeric value's conversion hits a Lua error
    // inside the callback.
    lua.run("ide = {serializeValue = function(self, v) if type(v) == 'number' then error('x') end return 's' end}");
    // A captureless lambda converts to lua_CFunction; it returns the change in stack height and
    // the number of children.
    lua_register(lua.L, "convert", [](lua_State* L) -> int {
        const int top = lua_gettop(L);
        std::unique_ptr<TValueComponent> n(CreateTValueTree(L, "n", nullptr));
        lua_pushinteger(L, lua_gettop(L) - top);
        lua_pushinteger(L, n->count());
        return 2;
    });
    // The table has four keys (1, 2, 3 and x); moved must be 0 and all four children must be there
    // despite the errors.
    lua.run("local moved, count = convert({1, 2, 3, x = {y = 1}})\n"
            "assert(moved == 0 and count == 4)");
}

void tst_ValueTree::stackReport_data()
{
    QTest::addColumn<QByteArray>("stack");
    QTest::addColumn<QStringList>("frames");
    // -1 marks a frame that came out as a leaf rather than a composite.
    QTest::addColumn<QList<int>>("variables");  // per frame; -1 for a leaf frame

    QTest::newRow("frames in order with their variables")
        << QByteArray("{ {func = 'f at line 3 (defined at main.lua:1)', values = {a = 1, b = 2}},\n"
                      "  {func = 'main chunk at line 9 (defined in main.lua)', values = {}} }")
        << QStringList{"f at line 3 (defined at main.lua:1) = tbl", "main chunk at line 9 (defined in main.lua) = tbl"}
        << QList<int>{2, 0};
    // Only table entries count as frames; the number and the string are dropped.
    QTest::newRow("entries that are no frames are skipped")
        << QByteArray("{ 5, 'x', {func = 'g', values = {z = 1}} }") << QStringList{"g = tbl"} << QList<int>{1};
    QTest::newRow("no frames at all") << QByteArray("{ 1, 2 }") << QStringList() << QList<int>();
    QTest::newRow("values missing: a leaf showing nil")
        << QByteArray("{ {func = 'h'} }") << QStringList{"h = nil"} << QList<int>{-1};
    // A numeric func becomes the name 12; a missing func gives an empty name.
    QTest::newRow("func a number, func missing")
        << QByteArray("{ {func = 12, values = {}}, {values = {q = 1}} }") << QStringList{"12 = tbl", " = tbl"}
        << QList<int>{0, 1};
}

void tst_ValueTree::stackReport()
{
    QFETCH(QByteArray, stack);
    QFETCH(QStringList, frames);
    QFETCH(QList<int>, variables);
    Lua lua;
    lua.run(kIde);
    lua.run(("s = " + stack).constData());
    lua_getglobal(lua.L, "s");
    const int top = lua_gettop(lua.L);
    // CreateStackTree takes the report's stack index instead of assuming the top; here the report
    // is the top item.
    std::unique_ptr<TValueComponent> root(CreateStackTree(lua.L, -1));
    QCOMPARE(lua_gettop(lua.L), top);
    // The root is an unnamed container whose children are the frames.
    QCOMPARE(root->name(), QString());
    QCOMPARE(root->value(), QString());
    QStringList got;
    QList<int> counts;
    for (int i = 0; i < root->count(); ++i) {
        got << root->child(i)->name() + " = " + root->child(i)->value();
        counts << (dynamic_cast<TValueComposite*>(root->child(i)) ? root->child(i)->count() : -1);
    }
    QCOMPARE(got, frames);
    QCOMPARE(counts, variables);
}

void tst_ValueTree::compositeOperations()
{
    int deleted = 0;
    auto root = std::make_unique<TValueComposite>("r", "", nullptr);
    auto* a = new Counting(&deleted);
    // b is constructed with root as its parent but becomes a child only through the add call
    // below.
    auto* b = new TValueComposite("b", "", root.get());
    auto* b1 = new Counting(&deleted);
    root->add(a);
    root->add(b);
    b->add(b1);
    QCOMPARE(root->count(), 2);
    QCOMPARE(root->child(1), b);
    // Indices outside 0..count-1 give nullptr instead of failing.
    QCOMPARE(root->child(2), nullptr);
    QCOMPARE(root->child(-1), nullptr);
    QCOMPARE(root->indexOf(b), 1);
    // indexOf only searches direct children, so the grandchild b1 is not found.
    QCOMPARE(root->indexOf(b1), -1);
    QCOMPARE(a->child(0), nullptr);
    QCOMPARE(a->count(), 0);

    root->remove(b1);  // not a child of root: ignored
    QCOMPARE(deleted, 0);
    // Removing b deletes it together with its own children; only b1 is a Counting, so the counter
    // becomes 1.
    root->remove(b);  // deletes b with b1
    QCOMPARE(deleted, 1);
    QCOMPARE(root->count(), 1);
    // Destroying root deletes its remaining child a, bringing the count to 2.
    root.reset();
    QCOMPARE(deleted, 2);
}

void tst_ValueTree::model()
{
    Lua lua;
    lua.run(kIde);
    lua.run("s = { {func = 'f', values = {t = {x = 1, y = {z = 2}}}} }");
    lua_getglobal(lua.L, "s");
    std::unique_ptr<TValueComponent> root(CreateStackTree(lua.L, -1));
    VornVariableModel model(nullptr);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.index(0, 0).isValid());

    // The model shows the given node's children as its top rows, here the variables of frame f.
    model.setupModelData(root->child(0));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 1);
    const QModelIndex t = model.index(0, 0);
    // Each row's display text is the node's name, " = ", and its value.
    QCOMPARE(t.data().toString(), QString("t = tbl"));
    QVERIFY(!model.parent(t).isValid());
    QCOMPARE(model.rowCount(t), 2);
    QVERIFY(!model.index(2, 0, t).isValid());
    QModelIndex y;
    // y is searched for because the order of x and y under t depends on Lua's traversal.
    for (int i = 0; i < 2; ++i) {
        if (model.index(i, 0, t).data().toString() == "y = tbl")
            y = model.index(i, 0, t);
    }
    QVERIFY(y.isValid());
    QCOMPARE(model.parent(y), t);
    QCOMPARE(model.index(0, 0, y).data().toString(), QString("z = 2"));
    QCOMPARE(model.parent(model.index(0, 0, y)), y);
    QVERIFY(!t.data(Qt::ToolTipRole).isValid());

    // Replacing the tree, even with nullptr, must emit one modelReset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setupModelData(nullptr);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 0);
}

// A variable holding megabytes (a file read whole) shows the start of its
// row and an ellipsis; the view is never handed the whole text.
void tst_ValueTree::longRowsAreCut_data()
{
    // Rows are cut to kMaxRowChars characters of "name = value" followed by an ellipsis.
    const int max = VornVariableModel::kMaxRowChars;
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("short") << "s" << "\"abc\"" << "s = \"abc\"";
    // "s = " takes 4 characters, so max - 4 value characters fill the row exactly and nothing is
    // cut.
    QTest::newRow("at the bound") << "s" << QString(max - 4, 'v') << "s = " + QString(max - 4, 'v');
    QTest::newRow("one beyond") << "s" << QString(max - 3, 'v') << "s = " + QString(max - 4, 'v') + ellipsis;
    QTest::newRow("a value of megabytes") << "s" << QString(8 << 20, 'v') << "s = " + QString(max - 4, 'v') + ellipsis;
    // The key alone exceeds the bound, so the row is its first max characters plus the ellipsis,
    // without " = ".
    QTest::newRow("a key of megabytes") << QString(8 << 20, 'k') << "1" << QString(max, 'k') + ellipsis;
    // The key plus the following space reach exactly max characters, so the cut falls right after
    // the space.
    QTest::newRow("a key up to the bound") << QString(max - 1, 'k') << "1" << QString(max - 1, 'k') + " " + ellipsis;
    // "s = " plus max - 5 characters fills max - 1 positions; the emoji's surrogate pair would
    // take positions max - 1 and max, so the whole pair is dropped instead of being split.
    QTest::newRow("a pair across the bound stays whole")
        << "s" << QString(max - 5, 'v') + QString::fromUcs4(U"\U0001F600") + "tail"
        << "s = " + QString(max - 5, 'v') + ellipsis;
}

void tst_ValueTree::longRowsAreCut()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    // root lives on the test's stack; the leaf added to it is deleted with it.
    TValueComposite root(QString(), QString(), nullptr);
    root.add(new TValueLeaf(name, value, &root));
    VornVariableModel model(nullptr);
    model.setupModelData(&root);
    QCOMPARE(model.index(0, 0).data().toString(), shown);
}

void tst_ValueTree::modelTester()
{
    Lua lua;
    lua.run(kIde);
    // big gives 40 nested entries, loop refers to itself, e is empty and n is a number; the second
    // frame has no variables.
    lua.run("local big = {} for i = 1, 40 do big[i] = {i, {i}} end\n"
            "local loop = {}; loop.me = loop\n"
            "s = { {func = 'f', values = {big = big, loop = loop, e = {}, n = 1}}, {func = 'g', values = {}} }");
    lua_getglobal(lua.L, "s");
    // Two separate trees are built from the same report, so the model can be moved from one to the
    // other.
    std::unique_ptr<TValueComponent> first(CreateStackTree(lua.L, -1));
    std::unique_ptr<TValueComponent> second(CreateStackTree(lua.L, -1));
    VornVariableModel model(nullptr);
    // The tester checks the model's consistency after each change and fails the test through
    // QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setupModelData(first->child(0));
    model.setupModelData(first->child(1));
    // The model is switched between nodes of one tree and then its root, each switch going through
    // the tester.
    model.setupModelData(first.get());
    // The tree is replaced: the model moves to the new one before the old goes.
    model.setupModelData(second->child(0));
    // The old tree is freed only after the model has been moved off it; the new rows are f's four
    // variables.
    first.reset();
    QCOMPARE(model.rowCount(), 4);
    model.setupModelData(nullptr);
}

TAVRIN_TEST_MAIN(tst_ValueTree)
#include "tst_valuetree.moc"
