// Lua compile check, JSON check and format, and the Lua formatter driven by
// the rules script beside the program.

#include "tests/common/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <lua.hpp>
#include <memory>

#include "editor/codecheck.h"
#include "common/seams.h"

namespace {

// Deleter for std::unique_ptr, so each test's Lua state is closed with lua_close however the test
// function returns, including the early return of a failed QCOMPARE or QVERIFY.
struct LuaStateCloser {
    void operator()(lua_State* state) const { lua_close(state); }
};
using LuaStatePtr = std::unique_ptr<lua_State, LuaStateCloser>;

// withLibraries false gives a bare state with no standard libraries and so no `package` table,
// which is what addLuaPathWithoutPackageLibrary needs; strippedChunk also uses it because
// compiling needs no library.
LuaStatePtr newState(bool withLibraries = true)
{
    LuaStatePtr state(luaL_newstate());
    if (withLibraries)
        luaL_openlibs(state.get());
    return state;
}

QString nested(int depth)
{
    // depth opening brackets, a 1, and depth closing brackets: nested(2) is "[[1]]". The JSON rows
    // use 999 (accepted) and 1000 (past the reader's stack limit).
    return QString(depth, QLatin1Char('[')) + QStringLiteral("1") + QString(depth, QLatin1Char(']'));
}

// lua_Writer for lua_dump: each piece of the dump is appended to the QByteArray passed as `into`,
// and returning 0 tells lua_dump to go on.
int collectChunk(lua_State*, const void* bytes, size_t size, void* into)
{
    static_cast<QByteArray*>(into)->append(static_cast<const char*>(bytes), int(size));
    return 0;
}

// The compiled code of a Lua text without its debug information (line
// numbers), as luac -s writes it; empty when the text does not compile.  A
// first line beginning with "#" is left out, as the file loader does.
QByteArray strippedChunk(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // mid starts at the line feed, so the "\n" stays and every later line keeps its number:
    // "#!x\ny=1" becomes "\ny=1". With no line feed, mid(size) leaves an empty text.
    if (bytes.startsWith('#'))
        bytes = bytes.mid(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
    LuaStatePtr state = newState(false);
    QByteArray chunk;
    // Mode "t" loads text only. Both texts compared in shippedFormatter get the same chunk name,
    // so nothing in the comparison rests on the name.
    if (luaL_loadbufferx(state.get(), bytes.constData(), size_t(bytes.size()), "=chunk", "t") != LUA_OK)
        return chunk;
    // The last argument 1 strips debug information, so two texts that differ only in layout should
    // dump to the same bytes. The dump is appended into chunk through collectChunk.
    lua_dump(state.get(), collectChunk, &chunk, 1);
    return chunk;
}

void writeText(const QString& path, const QString& text)
{
    // Creates the parent folders first; a failed open fails the test but returns only from this
    // helper.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

} // namespace

// Tests of the free functions of codecheck.h. The formatter tests point the program folder at a
// temporary folder that holds their own rules script, and cleanup undoes this after every test
// function.
class tst_CodeCheck : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this after every test function, whether it passed or failed.
    void cleanup();

    void checkLuaCode_data();
    void checkLuaCode();
    void checkLuaCodeReadsFile();
    void checkLuaCodeKeepsStateSmall();

    void checkJsonCode_data();
    void checkJsonCode();
    void checkJsonCodeReadsFile();
    void savedFileThatCannotBeRead_data();
    void savedFileThatCannotBeRead();

    void sortJsonCode_data();
    void sortJsonCode();
    void sortJsonCodeFailureKeepsOut();

    void formatterRules_data();
    void formatterRules();
    void formatterScriptFailures_data();
    void formatterScriptFailures();
    void formatterScriptMissing();
    void formatterCallFailureGoesOn();
    void shippedFormatter_data();
    void shippedFormatter();

    void analysisCode();
    void getWordSpace_data();
    void getWordSpace();

    void addLuaPath_data();
    void addLuaPath();
    void addLuaPathWithoutPackageLibrary();

private:
    // Points the program folder at a folder holding the given rules script.
    void useRulesScript(const QString& script);

    std::unique_ptr<QTemporaryDir> programDir;
};

void tst_CodeCheck::cleanup()
{
    // Puts the program folder back to the build's folder before deleting the temporary one, so the
    // next test (for example shippedFormatter) finds the shipped script again.
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    programDir.reset();
}

void tst_CodeCheck::useRulesScript(const QString& script)
{
    // reset deletes any folder left by an earlier call in the same test before making a new one.
    programDir.reset(new QTemporaryDir);
    QVERIFY(programDir->isValid());
    // configCatchColor.lua is the name sortLuaCode opens in the program folder, as
    // formatterScriptMissing's expected message shows.
    writeText(programDir->filePath(QStringLiteral("configCatchColor.lua")), script);
    Seams::setProgramDir(programDir->path());
}

void tst_CodeCheck::checkLuaCode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The chunk name in each message is "<project>-><path below qmr/src or qmr/ui>", where the
    // project is the folder just before qmr: "/w/proj/qmr/src/main.lua" gives "proj->main.lua".
    QTest::newRow("syntax error in qmr/src")
        << "/w/proj/qmr/src/main.lua" << "local a = 1\nx = = 1"
        << "[string \"proj->main.lua\"]:2: unexpected symbol near '='";
    QTest::newRow("subfolder of qmr/ui")
        << "/w/proj/qmr/ui/sub/util.lua" << "if x then\n"
        << "[string \"proj->sub/util.lua\"]:2: 'end' expected (to close 'if' at line 1) near <eof>";
    QTest::newRow("valid code") << "/w/proj/qmr/src/main.lua" << "local a = 1\nprint(a)\n" << "";
    // error('ran') compiles, and an empty result shows that checkLuaCode only compiles the text
    // and never runs it.
    QTest::newRow("never run") << "/w/proj/qmr/src/main.lua" << "error('ran')" << "";
    // The path has no qmr/src or qmr/ui in it, so nothing is reported even for a syntax error.
    QTest::newRow("outside a project's source folder") << "/w/proj/src/main.lua" << "x = = 1" << "";
    // Only the folder directly before qmr names the project, not the earlier "myproj-old" or
    // "myproj".
    QTest::newRow("project name also earlier in the path")
        << "/home/myproj-old/myproj/work/myproj/qmr/src/a.lua" << "x = = 1"
        << "[string \"myproj->a.lua\"]:1: unexpected symbol near '='";
    // The first qmr/src in the path decides, so the later qmr/ui stays part of the relative name
    // "lib/q/qmr/ui/x.lua".
    QTest::newRow("first project folder of the path")
        << "/w/p/qmr/src/lib/q/qmr/ui/x.lua" << "x = = 1"
        << "[string \"p->lib/q/qmr/ui/x.lua\"]:1: unexpected symbol near '='";
    QTest::newRow("UTF-8 chunk name")
        << QString::fromUtf8("/w/项目/qmr/src/主.lua") << "x = = 1"
        << QString::fromUtf8("[string \"项目->主.lua\"]:1: unexpected symbol near '='");
    // An empty text means reading the saved file, and nothing is checked for a path with another
    // suffix or for a file that is missing.
    QTest::newRow("empty text, path of another kind") << "/w/proj/qmr/src/a.txt" << "" << "";
    QTest::newRow("empty text, missing file") << "/w/proj/qmr/src/missing.lua" << "" << "";
}

void tst_CodeCheck::checkLuaCode()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    LuaStatePtr state = newState();
    // A marker value on the caller's stack: afterwards the top must still be 1 and hold 42, so
    // checkLuaCode pops everything it pushes.
    lua_pushinteger(state.get(), 42); // the caller's own stack stays as it is
    QCOMPARE(::checkLuaCode(path, state.get(), text), expected);
    QCOMPARE(lua_gettop(state.get()), 1);
    QCOMPARE(lua_tointeger(state.get(), 1), lua_Integer(42));
}

// An empty text means the saved file; the suffix test ignores letter case.
void tst_CodeCheck::checkLuaCodeReadsFile()
{
    QTemporaryDir dir;
    // The suffix is in capitals, and the file is still checked as Lua.
    const QString path = dir.filePath(QStringLiteral("proj/qmr/src/main.LUA"));
    writeText(path, QStringLiteral("print(1)\nlocal = 2\n"));
    LuaStatePtr state = newState();
    QCOMPARE(::checkLuaCode(path, state.get(), QString()),
             QStringLiteral("[string \"proj->main.LUA\"]:2: <name> expected near '='"));
    // The same state is checked again: the earlier failure leaves nothing in it that changes the
    // second result.
    writeText(path, QStringLiteral("print(1)\n"));
    QCOMPARE(::checkLuaCode(path, state.get(), QString()), QString());
}

// A saved file that is there but cannot be taken as text is not passed as
// checked: the reason comes back instead.  (A missing file passes: there is
// nothing to check.)
void tst_CodeCheck::savedFileThatCannotBeRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // a sparse file of that size instead of bytes
    QTest::addColumn<QString>("error"); // %1 is the path
    const QByteArray gb = QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromUtf8("-- 你好\nlocal = 1\n"));
    // qint64(2) << 30 is 2147483648 bytes, that is 2 GiB.
    QTest::newRow("Lua, 2 GiB") << "main.lua" << QByteArray() << (qint64(2) << 30)
                                << "the file(%1) is too large to be opened as text";
    QTest::newRow("JSON, 2 GiB") << "layout.json" << QByteArray() << (qint64(2) << 30)
                                 << "the file(%1) is too large to be opened as text";
    QTest::newRow("Lua, not UTF-8") << "main.lua" << gb << qint64(0) << "the text of file(%1) cannot be read as UTF-8";
}

void tst_CodeCheck::savedFileThatCannotBeRead()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("proj/qmr/src/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // resize grows the still empty file to the given size with zero bytes.
    if (size > 0)
        QVERIFY(file.resize(size));
    file.close();
    LuaStatePtr state = newState();
    // A ".lua" name takes the Lua check, any other the JSON check. Both get an empty text, so both
    // read the file from disk.
    const QString result = name.endsWith(QLatin1String(".lua")) ? ::checkLuaCode(path, state.get(), QString())
                                                                 : ::checkJsonCode(path, QString());
    // contains rather than equality, since the result may hold more text; arg puts the path in
    // place of %1.
    QVERIFY2(result.contains(error.arg(path)), qPrintable(result));
}

// The window checks every Lua document in one long-lived state: compiled
// chunks must not pile up in it, and a stopped collector stays stopped.
void tst_CodeCheck::checkLuaCodeKeepsStateSmall()
{
    QString text;
    // 2000 functions make a large chunk, so a compiled chunk kept in the state on each check would
    // show clearly in the memory count.
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("function f%1(a) return { a, '%1', a * %1 } end\n").arg(i);
    LuaStatePtr state = newState();
    const QString path = QStringLiteral("/w/p/qmr/src/many.lua");
    QCOMPARE(::checkLuaCode(path, state.get(), text), QString());
    // The number of kilobytes in use after one check, as the baseline for the 20 further checks.
    const int afterOne = lua_gc(state.get(), LUA_GCCOUNT, 0);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(::checkLuaCode(path, state.get(), text), QString());
    // Under twice the baseline after 21 checks: if each check left its chunk behind, the count
    // would grow by about one chunk a check.
    QVERIFY2(lua_gc(state.get(), LUA_GCCOUNT, 0) < afterOne * 2,
             qPrintable(QStringLiteral("%1 KB after one check, %2 KB after 21")
                            .arg(afterOne)
                            .arg(lua_gc(state.get(), LUA_GCCOUNT, 0))));
    QVERIFY(lua_gc(state.get(), LUA_GCISRUNNING, 0));

    // Once the collector is stopped, a failing check must leave it stopped, so checkLuaCode does
    // not restart it on its own.
    lua_gc(state.get(), LUA_GCSTOP, 0);
    QCOMPARE(::checkLuaCode(path, state.get(), QStringLiteral("x = = 1")),
             QStringLiteral("[string \"p->many.lua\"]:1: unexpected symbol near '='"));
    QVERIFY(!lua_gc(state.get(), LUA_GCISRUNNING, 0));
}

void tst_CodeCheck::checkJsonCode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A JSON failure is reported as "<path>:" followed by the reader's "* Line L, Column C" and
    // message. A fragment of bare members and comments are accepted.
    QTest::newRow("valid") << "/p/ui/a.json" << "{\"a\":1}" << "";
    QTest::newRow("fragment of bare members") << "/p/ui/a.json" << "\"a\":1,\"b\":[2]" << "";
    QTest::newRow("with comments") << "/p/ui/a.json" << "// c\n{\"a\":1 /* d */}" << "";
    QTest::newRow("missing colon") << "/p/ui/a.json" << "{\"a\" 1}"
                                   << "/p/ui/a.json:* Line 1, Column 6\n  Missing ':' after object member name\n";
    // Columns count UTF-8 bytes. The character "名" takes bytes 3 to 5, so after {"名":1, the '}'
    // the reader looks for falls at byte 10, not at character 8.
    QTest::newRow("column in bytes") << "x.json" << QString::fromUtf8("{\"名\":1,}")
                                     << "x.json:* Line 1, Column 10\n  Missing '}' or object member name\n";
    QTest::newRow("second line") << "any/path" << "[1,\n2,]"
                                 << "any/path:* Line 2, Column 3\n  Syntax error: value, object or array expected.\n";
    QTest::newRow("nesting at the limit") << "a.json" << nested(999) << "";
    // The depth error has no line or column, only the path and the message.
    QTest::newRow("nesting past the limit") << "a.json" << nested(1000)
                                            << "a.json:Exceeded stackLimit in readValue().";
    QTest::newRow("empty text, path of another kind") << "/p/ui/a.lua" << "" << "";
}

void tst_CodeCheck::checkJsonCode()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::checkJsonCode(path, text), expected);
}

void tst_CodeCheck::checkJsonCodeReadsFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.JSON"));
    // In {"a":[1,]} the ']' after the comma is byte 9, which is the column reported. The suffix is
    // in capitals and still counts as JSON.
    writeText(path, QStringLiteral("{\"a\":[1,]}"));
    QCOMPARE(::checkJsonCode(path, QString()),
             path + QStringLiteral(":* Line 1, Column 9\n  Syntax error: value, object or array expected.\n"));
    // A missing file passes with an empty result, as it does for Lua.
    QCOMPARE(::checkJsonCode(dir.filePath(QStringLiteral("missing.json")), QString()), QString());
}

void tst_CodeCheck::sortJsonCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    // Members keep their source order. The output indents by three spaces, writes " : " between
    // name and value, and ends with a line feed.
    QTest::newRow("source order kept")
        << "{\"b\":1,\"a\":[1,2]}" << "{\n   \"b\" : 1,\n   \"a\" : [ 1, 2 ]\n}\n";
    QTest::newRow("comments kept")
        << "{\n  // lead\n  \"a\": 1, // same\n  \"b\": {\"c\":true}\n}"
        << "{\n   // lead\n   \"a\" : 1, // same\n   \"b\" : {\n      \"c\" : true\n   }\n}\n";
    // Bare members stay without braces, and each ends with a comma, the last one as well.
    QTest::newRow("bare members stay bare") << "\"a\":1,\"b\":\"x\"" << "\"a\" : 1,\n\"b\" : \"x\",\n";
    QTest::newRow("UTF-8 text") << QString::fromUtf8("{\"名\":\"值\"}")
                                << QString::fromUtf8("{\n   \"名\" : \"值\"\n}\n");
    // Nothing after a zero byte may go missing.
    QTest::newRow("zero byte in a comment")
        << QString::fromUtf8("{\n  // a\0b\n  \"x\": 1\n}", 21)
        << QString::fromUtf8("{\n   // a\0b\n   \"x\" : 1\n}\n", 25);
    // The escaped zero byte stays as the six characters of its escape, and the member after it is
    // kept.
    QTest::newRow("zero byte in a member name") << "{\"a\\u0000b\":1,\"c\":2}"
                                                << "{\n   \"a\\u0000b\" : 1,\n   \"c\" : 2\n}\n";
}

void tst_CodeCheck::sortJsonCode()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QString out;
    // An empty return means success and out holds the formatted text.
    QCOMPARE(::sortJsonCode(code, out), QString());
    QCOMPARE(out, expected);
    // Formatting the result again changes nothing.
    QString again;
    // Formatting the output again gives the same text, so the format is a fixed point.
    QCOMPARE(::sortJsonCode(out, again), QString());
    QCOMPARE(again, expected);
}

void tst_CodeCheck::sortJsonCodeFailureKeepsOut()
{
    QString out = QStringLiteral("unchanged");
    // An empty input returns no error and still leaves out as it was.
    QCOMPARE(::sortJsonCode(QString(), out), QString());
    QCOMPARE(out, QStringLiteral("unchanged"));
    QCOMPARE(::sortJsonCode(QStringLiteral("{\"a\" 1}"), out),
             QStringLiteral("* Line 1, Column 6\n  Missing ':' after object member name\n"));
    QCOMPARE(out, QStringLiteral("unchanged"));
    // The depth error comes back without a path, since sortJsonCode has none.
    QCOMPARE(::sortJsonCode(nested(1000), out), QStringLiteral("Exceeded stackLimit in readValue()."));
    QCOMPARE(out, QStringLiteral("unchanged"));
}

void tst_CodeCheck::formatterRules_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    // A rules script defines isdecindent(line), which returns dec and back, and isincindent(line),
    // which returns inc. From the rows: a line is written at max(0, level - dec) tabs, and the
    // level then becomes max(0, level - back + inc).
    const QString zeros = QStringLiteral(
        "function isdecindent(line) return 0, 0 end\n"
        "function isincindent(line) return 0 end\n");
    // Each listed line gives {dec, back, inc}; other lines give zeros.
    const QString table = QStringLiteral(
        "local rules = { open = {0, 0, 1}, close = {1, 1, 0}, middle = {1, 1, 1},\n"
        "  big = {5, 0, 0}, drop = {0, 3, 0}, half = {1.5}, text = {'1', '0', '1'} }\n"
        "local function rule(line) return rules[line] or {0, 0, 0} end\n"
        "function isdecindent(line) local r = rule(line) return r[1], r[2] end\n"
        "function isincindent(line) return rule(line)[3] end\n");

    QTest::newRow("zeros keep two lines") << zeros << "a\nb" << "a\nb";
    // The empty piece after the final line feed is a line of its own, so inside a block it gets
    // the level's tabs, as in the row "final line feed inside a block".
    QTest::newRow("zeros keep one final line feed") << zeros << "a\nb\n" << "a\nb\n";
    QTest::newRow("lines are trimmed") << zeros << "  a \t\n\t b" << "a\nb";
    // Traced: open is written at level 0 and raises the level to 1. x is at 1. middle {1,1,1} is
    // at 1-1=0 and leaves the level at 1-1+1=1. close {1,1,0} is at 0 and brings the level to 0.
    QTest::newRow("block") << table << "open\nx\nmiddle\ny\nclose\nz" << "open\n\tx\nmiddle\n\ty\nclose\nz";
    QTest::newRow("blank line gets the level's tabs") << table << "open\n   \nclose" << "open\n\t\nclose";
    QTest::newRow("final line feed inside a block") << table << "open\nx\n" << "open\n\tx\n\t";
    // big {5,0,0}: max(0, 1-5) gives no tabs on its own line, and since back is 0 the level stays
    // 1, so x still gets one tab.
    QTest::newRow("dec above the level gives no tabs") << table << "open\nbig\nx" << "open\nbig\n\tx";
    QTest::newRow("level never below 0") << table << "drop\nx\nopen\ny" << "drop\nx\nopen\n\ty";
    // half returns only 1.5, so dec, back and inc all count 0 and the level stays 1.
    QTest::newRow("non-integers and missing results count 0") << table << "open\nhalf\nx" << "open\n\thalf\n\tx";
    // text {'1','0','1'}: the line is at 1-1=0 tabs, and the level becomes 1-0+1=2, so x gets two
    // tabs.
    QTest::newRow("numeric strings convert") << table << "open\ntext\nx" << "open\ntext\n\t\tx";

    // Whatever the script returns, an indent is at most as deep as Lua
    // itself lets code nest (200 levels).
    const QString extremes = QStringLiteral(
        "local M, m = math.maxinteger, math.mininteger\n"
        "local rules = { up = {0, 0, M}, deep = {m, 0, 0}, back = {0, m, 0}, down = {M, M, 0}, open = {0, 0, 1} }\n"
        "local function rule(line) return rules[line] or {0, 0, 0} end\n"
        "function isdecindent(line) local r = rule(line) return r[1], r[2] end\n"
        "function isincindent(line) return rule(line)[3] end\n");
    // The cap applied to every result: a line never gets more than 200 tabs.
    const QString deepest(200, QLatin1Char('\t'));
    // up raises the level by math.maxinteger, which is capped at 200, so x and the second up line
    // are at 200 tabs. Another rise keeps the level at 200.
    QTest::newRow("huge rise") << extremes << "up\nx\nup\ny" << "up\n" + deepest + "x\n" + deepest + "up\n" + deepest + "y";
    // A dec of math.mininteger would put deep at level 1 minus it, which is capped at 200; back is
    // 0, so x after it is back at level 1.
    QTest::newRow("huge negative dec") << extremes << "open\ndeep\nx" << "open\n" + deepest + "deep\n\tx";
    QTest::newRow("huge negative back") << extremes << "back\nx" << "back\n" + deepest + "x";
    // down takes math.maxinteger from 200, which gives 0 tabs and level 0, so nothing overflows in
    // either direction.
    QTest::newRow("huge drop after a huge rise") << extremes << "up\ndown\nx" << "up\ndown\nx";
}

void tst_CodeCheck::formatterRules()
{
    QFETCH(QString, script);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    useRulesScript(script);
    QString out;
    // An empty return means the formatter ran; out holds the text.
    QCOMPARE(::sortLuaCode(code, out), QString());
    QCOMPARE(out, expected);
}

void tst_CodeCheck::formatterScriptFailures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    // The failure is prefixed with "sort code failed! ". The script text itself is the chunk name,
    // because the script is loaded as a string.
    QTest::newRow("does not compile") << "function ("
                                      << "sort code failed! [string \"function (\"]:1: <name> expected near '('";
    QTest::newRow("fails when run") << "error('boom')"
                                    << "sort code failed! [string \"error('boom')\"]:1: boom";
}

void tst_CodeCheck::formatterScriptFailures()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    useRulesScript(script);
    // sortLuaCode also logs the same text as a critical message, and the ignore marks that message
    // as expected.
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(expected));
    QString out = QStringLiteral("kept");
    QCOMPARE(::sortLuaCode(QStringLiteral("a\nb"), out), expected);
    // On failure, out keeps whatever it held before.
    QCOMPARE(out, QStringLiteral("kept"));
}

void tst_CodeCheck::formatterScriptMissing()
{
    QTemporaryDir empty;
    // A program folder with no rules script in it.
    Seams::setProgramDir(empty.path());
    QString out = QStringLiteral("kept");
    QCOMPARE(::sortLuaCode(QStringLiteral("a"), out),
             QStringLiteral("open file(") + empty.path()
                 + QStringLiteral("/configCatchColor.lua) failed\nthe file or its folder does not exist"));
    QCOMPARE(out, QStringLiteral("kept"));
}

// A failing call is logged; the line keeps the values reached (dec and back
// from the first call, zero inc) and formatting goes on.
void tst_CodeCheck::formatterCallFailureGoesOn()
{
    // The script defines no isincindent, so each call of it fails with a nil call, and the line
    // "bad" also makes isdecindent fail.
    useRulesScript(QStringLiteral(
        "function isdecindent(line) if line == 'bad' then error('no rule') end return 1, 0 end\n"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("attempt to call a nil value")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(":1: no rule$")));
    QString out;
    QCOMPARE(::sortLuaCode(QStringLiteral("a\nbad"), out), QString());
    // Both lines are written with no tabs, and the failures do not end the run or produce an error
    // result.
    QCOMPARE(out, QStringLiteral("a\nbad"));
}

// The rules shipped beside the program.
void tst_CodeCheck::shippedFormatter_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    QTest::newRow("function and if blocks")
        << "local function f(a)\nif a then\nreturn 1\nelseif b then\nreturn 2\nelse\nreturn 3\nend\nend"
        << "local function f(a)\n\tif a then\n\t\treturn 1\n\telseif b then\n\t\treturn 2\n\telse\n\t\treturn 3\n\tend\nend";
    QTest::newRow("old indentation replaced")
        << "    while true do\n  x = x + 1\n        end" << "while true do\n\tx = x + 1\nend";
    QTest::newRow("callbacks open one level")
        << "foo(function()\nprint(1)\nend, function()\nprint(2)\nend)"
        << "foo(function()\n\tprint(1)\nend, function()\n\tprint(2)\nend)";
    QTest::newRow("tables")
        << "local t = {\na = 1,\nc = {\nx = 2,\n},\n}" << "local t = {\n\ta = 1,\n\tc = {\n\t\tx = 2,\n\t},\n}";
    QTest::newRow("one-line blocks change nothing")
        << "for i = 1, 3 do print(i) end\nif a then b() end\nx = 1"
        << "for i = 1, 3 do print(i) end\nif a then b() end\nx = 1";
    QTest::newRow("repeat until") << "repeat\nx = x - 1\nuntil x == 0" << "repeat\n\tx = x - 1\nuntil x == 0";
    QTest::newRow("keywords in strings and comments")
        << "if a then -- do end\ns = \"end\" .. 'function'\nend" << "if a then -- do end\n\ts = \"end\" .. 'function'\nend";
    QTest::newRow("continuation lines")
        << "call(a,\nb,\nc)\nnext()" << "call(a,\n\tb,\n\tc)\nnext()";
    QTest::newRow("long string lines keep no indent")
        << "if a then\ns = [[\nraw\n]]\nend" << "if a then\n\ts = [[\nraw\n]]\nend";
    QTest::newRow("stray closer") << "end\nx" << "end\nx";

    // Only layout changes: a line that begins inside a string keeps its
    // text exactly, and so does one inside a long comment.
    QTest::newRow("long string lines keep their blanks")
        << "if a then\n  s = [[\n    raw  \n\n  two\n]]\nend"
        << "if a then\n\ts = [[\n    raw  \n\n  two\n]]\nend";
    QTest::newRow("level-2 long string holding ]]")
        << "do\n  x = [==[\n  ]] inside\n  ]=] still\n  ]==] .. 'y'\nend"
        << "do\n\tx = [==[\n  ]] inside\n  ]=] still\n  ]==] .. 'y'\nend";
    QTest::newRow("string opening mid-line keeps trailing blanks")
        << "  f('a', [[x   \n  y]])" << "f('a', [[x   \n  y]])";
    QTest::newRow("line ending the string goes on with code")
        << "local t = {\n  s = [[\n  a\n  ]], n = f(function()\n  return 1\n  end),\n}"
        << "local t = {\n\ts = [[\n  a\n  ]], n = f(function()\n\t\treturn 1\n\tend),\n}";
    QTest::newRow("nested-looking opener closes at the first ]]")
        << "x = [[ [[ ]]\n  y = 1" << "x = [[ [[ ]]\ny = 1";
    QTest::newRow("long comment")
        << "do\n--[[ note\n   end ]]\nx()\nend" << "do\n\t--[[ note\n   end ]]\n\tx()\nend";
    QTest::newRow("level-2 long comment holding ]]")
        << "if a then\n--[==[\n  ]]\n  ]==] b()\n    c()\nend"
        << "if a then\n\t--[==[\n  ]]\n  ]==] b()\n\tc()\nend";
    QTest::newRow("brackets in a line comment or a short string open nothing")
        << "-- [[ no string\n  x = '[[' .. \"[==[\"\n  y = 1" << "-- [[ no string\nx = '[[' .. \"[==[\"\ny = 1";
    QTest::newRow("short string continued after a backslash")
        << "do\n  s = 'a\\\n   b'\n  y()\nend" << "do\n\ts = 'a\\\n   b'\n\ty()\nend";
    QTest::newRow("short string skipping a line break with \\z")
        << "do\n  s = \"a\\z\n     b\"\nend" << "do\n\ts = \"a\\z\n     b\"\nend";
    QTest::newRow("first line #! is no code") << "#!/usr/bin/lua '[[\n  x = 1" << "#!/usr/bin/lua '[[\nx = 1";
}

void tst_CodeCheck::shippedFormatter()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // The rows use the shipped rules script from the build's program folder, which cleanup
    // restores after every test.
    QVERIFY(QFile::exists(Seams::programDir() + QStringLiteral("/configCatchColor.lua")));
    QString out;
    QCOMPARE(::sortLuaCode(code, out), QString());
    QCOMPARE(out, expected);
    // The result checks like the original, compiles to the same code and
    // formats to itself.
    LuaStatePtr state = newState();
    // The formatted text must check exactly as the input does: both empty, or the same message.
    QCOMPARE(::checkLuaCode(QStringLiteral("/w/p/qmr/src/a.lua"), state.get(), out),
             ::checkLuaCode(QStringLiteral("/w/p/qmr/src/a.lua"), state.get(), code));
    const QByteArray compiled = strippedChunk(code);
    // strippedChunk is empty when the input does not compile (as in "stray closer"), and then the
    // byte comparison is skipped.
    if (!compiled.isEmpty())
        QCOMPARE(strippedChunk(out), compiled);
    QString again;
    QCOMPARE(::sortLuaCode(out, again), QString());
    QCOMPARE(again, expected);
}

void tst_CodeCheck::analysisCode()
{
    // dec is the length of the text the script receives, back 2 and inc 3, so the outputs show
    // both the trimming and the values passed through.
    useRulesScript(QStringLiteral(
        "function isdecindent(line) return #line, 2 end\n"
        "function isincindent(line) return 3 end\n"));
    LuaStatePtr state = newState();
    QString script;
    QFile file(Seams::programDir() + QStringLiteral("/configCatchColor.lua"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Running the script defines its two global functions in this state; analysisCode calls them
    // there.
    QCOMPARE(luaL_dostring(state.get(), file.readAll().constData()), 0);

    QString line = QStringLiteral("  four \t");
    int dec = -1, back = -1, inc = -1;
    QVERIFY(::analysisCode(line, state.get(), dec, back, inc));
    // The line is trimmed in place to "four", and dec 4 = #"four" shows that the script got the
    // trimmed text.
    QCOMPARE(line, QStringLiteral("four"));
    QCOMPARE(dec, 4);
    QCOMPARE(back, 2);
    QCOMPARE(inc, 3);
    // analysisCode leaves the Lua stack empty.
    QCOMPARE(lua_gettop(state.get()), 0);

    QString blank = QStringLiteral(" \t ");
    dec = 7, back = 8, inc = 9;
    QVERIFY(::analysisCode(blank, state.get(), dec, back, inc));
    QCOMPARE(blank, QString());
    // A blank line is trimmed to empty, and dec, back and inc keep their old values 7, 8 and 9.
    QCOMPARE(dec, 7);
    QCOMPARE(back, 8);
    QCOMPARE(inc, 9);
}

void tst_CodeCheck::getWordSpace_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // A count of 0 or below gives an empty string, and n gives n tabs.
    QTest::newRow("negative") << -2 << "";
    QTest::newRow("zero") << 0 << "";
    QTest::newRow("three") << 3 << "\t\t\t";
}

void tst_CodeCheck::getWordSpace()
{
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(::getWordSpace(count), expected);
}

void tst_CodeCheck::addLuaPath_data()
{
    QTest::addColumn<QString>("folder");  // the program's, below the temporary one
    QTest::newRow("a plain folder") << "";
    // The search list would read these as two entries, or as the module's
    // name: such a folder is left out, not misread.
    QTest::newRow("a folder holding ';'") << "x;y";
    // In package.path, ';' separates entries and '?' stands for the module name, so a folder
    // holding either is left out and an error is logged.
    QTest::newRow("a folder holding '?'") << "a?b";
}

// Modules beside the program can be required once the path is extended.
void tst_CodeCheck::addLuaPath()
{
    QFETCH(QString, folder);
    // Only used to make programDir, the temporary folder cleanup removes. The rules script inside
    // it is empty.
    useRulesScript(QString());
    const QString program = folder.isEmpty() ? programDir->path() : programDir->filePath(folder);
    QVERIFY(QDir().mkpath(program));
    Seams::setProgramDir(program);
    writeText(program + QStringLiteral("/besideprogram.lua"), QStringLiteral("return { answer = 42 }"));
    LuaStatePtr state = newState();
    lua_getglobal(state.get(), "package");
    lua_getfield(state.get(), -1, "path");
    const QString before = QString::fromUtf8(lua_tostring(state.get(), -1));
    // Clears the stack so the check after addLuaPath starts at a top of 0.
    lua_settop(state.get(), 0);

    if (!folder.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("package.path not extended: the folder ")));
    ::addLuaPath(state.get(), QTextCodec::codecForName("utf-8"));
    // addLuaPath leaves the stack as it found it, even when it only logs.
    QCOMPARE(lua_gettop(state.get()), 0);
    lua_getglobal(state.get(), "package");
    lua_getfield(state.get(), -1, "path");
    const QString after = QString::fromUtf8(lua_tostring(state.get(), -1));
    lua_settop(state.get(), 0);
    if (!folder.isEmpty()) {
        QCOMPARE(after, before);
        return;
    }
    // The new entry is appended after the old ones, so the default search entries are still tried
    // first.
    QCOMPARE(after, before + QLatin1Char(';') + program + QStringLiteral("/?.lua"));
    // require finds besideprogram.lua through the new "?.lua" entry of the program folder.
    QCOMPARE(luaL_dostring(state.get(), "return require('besideprogram').answer"), 0);
    QCOMPARE(lua_tointeger(state.get(), -1), lua_Integer(42));
}

void tst_CodeCheck::addLuaPathWithoutPackageLibrary()
{
    // A bare state has no package table; addLuaPath logs, with a null codec as well, and leaves
    // the stack empty.
    LuaStatePtr state = newState(false);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("package.path not extended")));
    ::addLuaPath(state.get(), nullptr);
    QCOMPARE(lua_gettop(state.get()), 0);
}

TAVRIN_TEST_MAIN(tst_CodeCheck)
#include "tst_codecheck.moc"
