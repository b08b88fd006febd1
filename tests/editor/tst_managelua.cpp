// The function list of a Lua text: a plain scan for "function" and "(".

#include "tests/common/testmain.h"

#include "editor/managelua.h"

// Registers QList<int> with Qt's meta-type system so that the type can be carried in a QVariant.
Q_DECLARE_METATYPE(QList<int>)

class tst_ManageLua : public QObject {
    Q_OBJECT

private slots:
    void getFunctionName_data();
    void getFunctionName();
    void getFileFunctions();
};

void tst_ManageLua::getFunctionName_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("line7"); // the unit's line for index 7

    // Each row feeds one line to getFunctionName with index 7 and to getFileFunctions as a
    // one-line text. The expected line is 7 whenever the keyword has a "(" after it, even when the
    // name is empty, and -1 otherwise.
    QTest::newRow("plain") << "function foo(a, b)" << "foo" << true << 7;
    QTest::newRow("local") << "local function bar()" << "bar" << true << 7;
    QTest::newRow("field") << "function M.baz(x)" << "M.baz" << true << 7;
    QTest::newRow("method") << "function obj:qux()" << "obj:qux" << true << 7;
    QTest::newRow("white space around the name") << "function   spaced  (x)" << "spaced" << true << 7;
    QTest::newRow("tab before the name") << "function\tt(x)" << "t" << true << 7;
    QTest::newRow("anonymous") << "callback(function() end)" << "" << false << 7;
    QTest::newRow("no parenthesis after it") << "local function" << "" << false << -1;
    // The "(" stands before the keyword, so the line counts as having no parenthesis after it.
    QTest::newRow("parenthesis only before it") << "f(x) -- function" << "" << false << -1;
    QTest::newRow("no keyword") << "local x = 1" << "" << false << -1;
    // Comments are not skipped: "builds", between the keyword and the "(", is taken as a name.
    QTest::newRow("comment naming one word") << "-- this function builds (x)" << "builds" << true << 7;
    // getFunctionName returns a name with a blank inside it, but the list leaves it out.
    QTest::newRow("comment with blanks") << "-- the function to build (x)" << "to build" << false << 7;
    QTest::newRow("only the first keyword counts") << "function a() return function b() end end" << "a" << true << 7;
    // The keyword is matched inside a longer word, and the trimmed text between its end and the
    // "(" is the name: here "x".
    QTest::newRow("inside a longer word") << "myfunctionx(y)" << "x" << true << 7;
    // The "\r" lies after the "(", so it does not touch the name.
    QTest::newRow("carriage return at the end") << "function crlf()\r" << "crlf" << true << 7;
}

void tst_ManageLua::getFunctionName()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QFETCH(int, line7);
    ManageLua lua;
    const FunctionUnit unit = lua.getFunctionName(line, 7);
    QCOMPARE(unit.name, name);
    QCOMPARE(unit.line, line7);
    const QList<FunctionUnit> listedUnits = lua.getFileFunctions(line);
    QCOMPARE(listedUnits.size(), listed ? 1 : 0);
    if (listed)
        QCOMPARE(listedUnits.first().line, 0);
}

void tst_ManageLua::getFileFunctions()
{
    const QString text = QStringLiteral(
        "-- header\r\n"                     // 0
        "local function helper(x)\r\n"      // 1
        "  return x\r\n"                    // 2
        "end\r\n"                           // 3
        "\n"                                // 4
        "function M.run(a,\n"               // 5
        "  b)\n"                            // 6
        "function\n"                        // 7
        "  split()\n"                       // 8
        "t.cb = function() end\n"           // 9
        "function last()");                 // 10
    ManageLua lua;
    const QList<FunctionUnit> functions = lua.getFileFunctions(text);
    QStringList names;
    QList<int> lines;
    for (const FunctionUnit& unit : functions) {
        names << unit.name;
        lines << unit.line;
    }
    // A name split over two lines is not found.
    QCOMPARE(names, (QStringList{"helper", "M.run", "last"}));
    QCOMPARE(lines, (QList<int>{1, 5, 10}));

    // The bytes as the editor holds them give the same, names outside ASCII
    // included.
    const QString more = text + QString::fromUtf8("\nfunction 中文(x)\nfunction  a\u3000b()\n");
    const QByteArray bytes = more.toUtf8();
    QStringList fromBytes;
    // This overload takes the raw UTF-8 bytes and their count, and must number lines and decode
    // names as the QString overload does.
    for (const FunctionUnit& unit : lua.getFileFunctions(bytes.constData(), bytes.size()))
        fromBytes << QStringLiteral("%1:%2").arg(unit.line).arg(unit.name);
    QStringList fromText;
    for (const FunctionUnit& unit : lua.getFileFunctions(more))
        fromText << QStringLiteral("%1:%2").arg(unit.line).arg(unit.name);
    QCOMPARE(fromBytes, fromText);
    // Four units means only one of the two added lines is listed.
    QCOMPARE(fromBytes.size(), 4);
}

TAVRIN_TEST_MAIN(tst_ManageLua)
#include "tst_managelua.moc"
