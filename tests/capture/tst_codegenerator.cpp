// Code generation through the configuration script and the code test that
// runs generated code: the texts handed to the script, the format list,
// getColor/getColorRGB, failures, the instruction budget, and every shipped
// format finding the planted points of a fixture picture.

#include "tests/common/testmain.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>

#include "capture/codegenerator.h"
#include "capture/codetest.h"
#include "capture/codetestrunner.h"
#include "common/seams.h"
#include "tests/capture/luasnippet.h"

using CodeGenerator::PointRow;

// Registers the vector of point rows with Qt's meta-type system so it can serve as a QTest data
// column and be fetched with QFETCH in pointList.
Q_DECLARE_METATYPE(QVector<PointRow>)

namespace {

// 200 x 300, grey; the pattern red (40,50), green (45,50), blue-ish (40,58);
// the first colour also alone at (100,100) and with a wrong second colour
// at (150,200), where the third point is right.
QImage fixture()
{
    // The grey background (90,90,90) matches none of the planted colours, so only the planted
    // pixels can be found. The pattern's green point is 5 to the right of the red one and its blue
    // point 8 below. At (150,200) the same layout has green 180 instead of 230, so only (40,50)
    // carries the whole pattern.
    QImage image(200, 300, QImage::Format_RGB32);
    image.fill(qRgb(90, 90, 90));
    image.setPixel(40, 50, qRgb(230, 20, 20));
    image.setPixel(45, 50, qRgb(20, 230, 20));
    image.setPixel(40, 58, qRgb(20, 40, 240));
    image.setPixel(100, 100, qRgb(230, 20, 20));
    image.setPixel(150, 200, qRgb(230, 20, 20));
    image.setPixel(155, 200, qRgb(20, 180, 20));
    image.setPixel(150, 208, qRgb(20, 40, 240));
    return image;
}

// Builds one table row. The colour cast defaults to "0x000000", which pointList writes out as the
// offset when no cast is given.
PointRow row(bool checked, const QString& coordinate, const QString& cast = QStringLiteral("0x000000"))
{
    PointRow r;
    r.checked = checked;
    r.coordinate = coordinate;
    r.colourCast = cast;
    return r;
}

} // namespace

// Each slot pair with a _data suffix is data-driven. cleanup undoes whatever a test changed
// through the seams and through useScript.
class tst_CodeGenerator : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void pointList_data();
    void pointList();
    void areaFields_data();
    void areaFields();
    void priorityExpression_data();
    void priorityExpression();

    void configNames_data();
    void configNames();
    void argumentsReachTheScript();
    void resultPanes_data();
    void resultPanes();
    void getColor_data();
    void getColor();
    void failures_data();
    void failures();
    void endlessScriptsStop();

    void shippedFormatsFindThePlantedPoints_data();
    void shippedFormatsFindThePlantedPoints();

    void codeTest_data();
    void codeTest();
    void codeTestEnds_data();
    void codeTestEnds();
    void longResultIsCut();

private:
    void useScript(const QString& script);
    std::unique_ptr<QTemporaryDir> programDir;
};

void tst_CodeGenerator::cleanup()
{
    // Resetting the seams first and then pointing the program directory back at the build's own
    // directory means the next test sees the shipped script again. The temporary directory is only
    // deleted after nothing points at it any more.
    Seams::reset();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    programDir.reset();
}

void tst_CodeGenerator::useScript(const QString& script)
{
    // Replacing the pointer deletes any temporary directory from an earlier call in the same test.
    programDir.reset(new QTemporaryDir);
    // A failed QVERIFY returns from this helper only. The test is still marked failed, and the
    // caller goes on.
    QVERIFY(programDir->isValid());
    // The file carries the name the generator loads from the program directory. The failures rows
    // expect "configCatchColor.lua:1:" in compile errors, which shows this.
    QFile file(programDir->filePath(QStringLiteral("configCatchColor.lua")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    // From here on, CodeGenerator reads this script instead of the shipped one until cleanup
    // restores the directory.
    Seams::setProgramDir(programDir->path());
}

void tst_CodeGenerator::pointList_data()
{
    QTest::addColumn<QVector<PointRow>>("rows");
    QTest::addColumn<QString>("expected");

    // Twenty rows, as in the window's table, mostly default. Only the checked rows 1 and 4 with
    // three parts are emitted. Entries are joined by "},{" with no outer braces.
    QVector<PointRow> rows(20);
    rows[1] = row(true, "12,34,0xff0000", "0x101010");
    rows[4] = row(true, "5,6,0x00ff00");
    // Unchecked, so it is left out even though its text is complete.
    rows[7] = row(false, "7,8,0x0000ff");
    QTest::newRow("rows 2 and 5 of 20") << rows
                                        << "x=12,y=34,color=0xff0000,offset=0x101010},{x=5,y=6,color=0x00ff00,offset=0x000000";
    QTest::newRow("one row") << QVector<PointRow>{row(true, "1,2,0xabcdef")} << "x=1,y=2,color=0xabcdef,offset=0x000000";
    // The full-width commas split the text just like ASCII commas.
    QTest::newRow("full-width commas")
        << QVector<PointRow>{row(true, QStringLiteral("12，34，0xff0000"))} << "x=12,y=34,color=0xff0000,offset=0x000000";
    // The parts are not trimmed, so the spaces stay. The fourth part is dropped. The cast text
    // goes into offset unchecked.
    QTest::newRow("parts kept as they stand, extra parts dropped")
        << QVector<PointRow>{row(true, " 1, 2 ,red,more", "junk")} << "x= 1,y= 2 ,color=red,offset=junk";
    // A row with fewer than three parts, an empty row and an unchecked row each give nothing, so
    // the result is empty.
    QTest::newRow("two parts, empty, unchecked: nothing")
        << QVector<PointRow>{row(true, "1,2"), row(true, ""), row(false, "1,2,0x000000")} << "";
}

void tst_CodeGenerator::pointList()
{
    QFETCH(QVector<PointRow>, rows);
    QFETCH(QString, expected);
    QCOMPARE(CodeGenerator::pointList(rows), expected);
}

void tst_CodeGenerator::areaFields_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("expected");
    // Empty text and text with fewer than four parts both fall back to the whole size passed in,
    // here 720 x 1280. Parts past the fourth are ignored.
    QTest::newRow("empty: the whole picture") << "" << "x=0,y=0,width=720,height=1280";
    QTest::newRow("four parts") << "5,6,10,20" << "x=5,y=6,width=10,height=20";
    QTest::newRow("more parts") << "5,6,10,20,9" << "x=5,y=6,width=10,height=20";
    QTest::newRow("three parts: the whole picture") << "5,6,10" << "x=0,y=0,width=720,height=1280";
}

void tst_CodeGenerator::areaFields()
{
    QFETCH(QString, area);
    QFETCH(QString, expected);
    QCOMPARE(CodeGenerator::areaFields(area, QSize(720, 1280)), expected);
}

void tst_CodeGenerator::priorityExpression_data()
{
    // With h = 0 meaning left, v = 0 meaning up and axis = 0 meaning horizontal, the all-zero case
    // collapses to PRIORITY_DEFAULT instead of a sum of three flags.
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("axis");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all first") << 0 << 0 << 0 << "screen.PRIORITY_DEFAULT";
    QTest::newRow("right, top, vertical") << 1 << 0 << 1
                                          << "screen.PRIORITY_RIGHT_FIRST+screen.PRIORITY_UP_FIRST+screen.PRIORITY_VERTICAL_FIRST";
    QTest::newRow("left, bottom, horizontal")
        << 0 << 1 << 0 << "screen.PRIORITY_LEFT_FIRST+screen.PRIORITY_DOWN_FIRST+screen.PRIORITY_HORIZONTAL_FIRST";
}

void tst_CodeGenerator::priorityExpression()
{
    QFETCH(int, h);
    QFETCH(int, v);
    QFETCH(int, axis);
    QFETCH(QString, expected);
    QCOMPARE(CodeGenerator::priorityExpression(h, v, axis), expected);
}

void tst_CodeGenerator::configNames_data()
{
    // Rows with an empty script rely on cleanup having restored the shipped script.
    QTest::addColumn<QString>("script");  // empty: the shipped script
    QTest::addColumn<QStringList>("expected");
    // The shipped script lists exactly these four names in this order.
    // shippedFormatsFindThePlantedPoints builds its rows from this list.
    QTest::newRow("shipped") << QString() << QStringList{"findColor", "findColors", "findColor table", "findColors table"};
    // Names keep the table's order. The number 3 comes back as "3", while the rows below show that
    // any failure or a missing table yields an empty list.
    QTest::newRow("list order, numbers as text") << "config_names = {'b', 'a', 3}" << QStringList{"b", "a", "3"};
    QTest::newRow("not a table") << "config_names = 'x'" << QStringList{};
    QTest::newRow("no names") << "x = 1" << QStringList{};
    QTest::newRow("script fails") << "config_names = {'a'} error('broken')" << QStringList{};
    QTest::newRow("script does not compile") << "config_names = {" << QStringList{};
    // Tables and booleans are skipped without failing the list; the text entries around them stay.
    QTest::newRow("values that are not text are skipped") << "config_names = {'a', {}, true, 'b'}" << QStringList{"a", "b"};
}

void tst_CodeGenerator::configNames()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    if (!script.isEmpty())
        useScript(script);
    QCOMPARE(CodeGenerator::configNames(), expected);
}

void tst_CodeGenerator::argumentsReachTheScript()
{
    // The script joins every argument with '|'. math.type shows that the area fields and the
    // similarity arrive as Lua floats, even though the request carries integers. The picture is
    // visible to the script as the userdata global vornImage.
    useScript("config_names = {'echo'}\n"
              "function exeConfig(format, points, area, similarity, priority)\n"
              "  return table.concat({format, points, math.type(area.x), area.x, area.y, area.width, area.height,\n"
              "    math.type(similarity), similarity, priority, type(vornImage)}, '|')\n"
              "end");
    CodeGenerator::Request request;
    request.picture = fixture();
    request.format = QStringLiteral("echo");
    request.points = QStringLiteral("x=1,y=2,color=0x000000,offset=0x000000");
    // An empty area gives the fixture's full 200 x 300, which the script receives as 0.0, 0.0,
    // 200.0 and 300.0.
    request.area = CodeGenerator::areaFields(QString(), request.picture.size());
    request.similarity = 95;
    request.priority = CodeGenerator::priorityExpression(0, 0, 0);
    const CodeGenerator::Result result = CodeGenerator::generate(request);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.left, QStringLiteral("echo|x=1,y=2,color=0x000000,offset=0x000000|float|0.0|0.0|200.0|300.0|float|95.0|"
                                         "screen.PRIORITY_DEFAULT|userdata"));
    // The echoed text holds no separator, so everything lands in the left pane.
    QCOMPARE(result.right, QString());
}

void tst_CodeGenerator::resultPanes_data()
{
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    // The returned text is split at "@@@@@@". The first piece fills the left pane and the second
    // the right; any further pieces are dropped.
    QTest::newRow("two parts") << "'a@@@@@@b'" << "a" << "b";
    QTest::newRow("no separator: left only") << "'only'" << "only" << "";
    QTest::newRow("three separators: the first two parts") << "'a@@@@@@b@@@@@@c@@@@@@d'" << "a" << "b";
    QTest::newRow("empty parts kept") << "'@@@@@@b'" << "" << "b";
    // A number is turned into text. A table gives two empty panes and no error.
    QTest::newRow("a number") << "42" << "42" << "";
    QTest::newRow("neither text nor number") << "{}" << "" << "";
}

void tst_CodeGenerator::resultPanes()
{
    QFETCH(QString, returned);
    QFETCH(QString, left);
    QFETCH(QString, right);
    // The returned column is a Lua expression pasted into the script's return statement.
    useScript(QStringLiteral("function exeConfig() return %1 end").arg(returned));
    CodeGenerator::Request request;
    request.picture = fixture();
    // Only the picture is set; this script ignores the format, points and the other fields.
    const CodeGenerator::Result result = CodeGenerator::generate(request);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.left, left);
    QCOMPARE(result.right, right);
}

void tst_CodeGenerator::getColor_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("expected");
    // getColor packs the channels as 0xRRGGBB. The pixel (230,20,20) becomes 0xe61414, which is
    // 15078420 in decimal.
    QTest::newRow("getColor") << "string.format('0x%06x', getColor(40, 50))" << "0xe61414";
    QTest::newRow("getColorRGB") << "table.concat({getColorRGB(45, 50)}, ',')" << "20,230,20";
    // x = 200 is one past the last column. Instead of raising, the call returns 12345, which is
    // 0x003039. Split into channels that is 0,48,57, the value the next row expects.
    QTest::newRow("outside the picture") << "getColor(200, 0)" << "12345";
    QTest::newRow("outside, as channels") << "table.concat({getColorRGB(-1, 5)}, ',')" << "0,48,57";
    // The string '40' and the float 50.0 are both accepted as integers and read the same pixel as
    // (40,50).
    QTest::newRow("numeric strings") << "getColor('40', 50.0)" << "15078420";
    QTest::newRow("three arguments") << "getColor(1, 2, 3)" << "error:参数数目错误！";
    QTest::newRow("one argument") << "getColorRGB(1)" << "error:参数数目错误！";
    // 1.5 cannot become an integer, so the call raises Lua's own conversion error.
    QTest::newRow("no integer") << "getColor(1.5, 2)" << "error:number has no integer representation";
}

void tst_CodeGenerator::getColor()
{
    QFETCH(QString, call);
    QFETCH(QString, expected);
    // pcall turns any error of the call into text prefixed "error:" in the left pane, so generate
    // itself reports no error.
    useScript(QStringLiteral("function exeConfig()\n"
                             "  local ok, v = pcall(function() return %1 end)\n"
                             "  return ok and tostring(v) or 'error:' .. v\n"
                             "end")
                  .arg(call));
    CodeGenerator::Request request;
    request.picture = fixture();
    const CodeGenerator::Result result = CodeGenerator::generate(request);
    QCOMPARE(result.error, QString());
    // Error rows are matched by containment, because the message carries position text in front.
    if (expected.startsWith(QLatin1String("error:")))
        QVERIFY2(result.left.startsWith(QLatin1String("error:")) && result.left.contains(expected.mid(6)),
                 qPrintable(result.left));
    else
        QCOMPARE(result.left, expected);
}

void tst_CodeGenerator::failures_data()
{
    // The text "shipped" is a marker for the shipped script. It is never written as a script.
    QTest::addColumn<QString>("script");  // null: no script beside the program
    QTest::addColumn<QString>("error");
    // Without a script exeConfig is nil, so the call fails as a call of nil.
    QTest::newRow("no script") << QString() << "attempt to call a nil value";
    QTest::newRow("script does not compile") << "function exeConfig(" << "configCatchColor.lua:1:";
    QTest::newRow("script chunk fails") << "error('chunk broke')" << "configCatchColor.lua:1: chunk broke";
    // Level 0 keeps Lua from adding a position, so the message is exactly the text given.
    QTest::newRow("exeConfig raises") << "function exeConfig() error('no such format', 0) end" << "no such format";
    // A table error value has no text, so the interpreter's placeholder message is reported.
    QTest::newRow("error value is a table") << "function exeConfig() error({}) end" << "(error object is a table value)";
    // The shipped script rejects the format "nope" and quotes it in the message.
    QTest::newRow("shipped script: unknown format") << "shipped" << "unknown format \"nope\"";
}

void tst_CodeGenerator::failures()
{
    QFETCH(QString, script);
    QFETCH(QString, error);
    QString format = QStringLiteral("nope");
    if (script.isNull()) {
        // A fresh, empty directory, so no configCatchColor.lua is found.
        programDir.reset(new QTemporaryDir);
        Seams::setProgramDir(programDir->path());
    } else if (script != QLatin1String("shipped")) {
        useScript(script);
    }
    CodeGenerator::Request request;
    request.picture = fixture();
    request.format = format;
    request.points = QStringLiteral("x=1,y=2,color=0x000000,offset=0x000000");
    request.area = CodeGenerator::areaFields(QString(), request.picture.size());
    request.priority = QStringLiteral("screen.PRIORITY_DEFAULT");
    const CodeGenerator::Result result = CodeGenerator::generate(request);
    // Whenever an error is reported, both panes stay empty.
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
    QCOMPARE(result.left, QString());
    QCOMPARE(result.right, QString());
}

void tst_CodeGenerator::endlessScriptsStop()
{
    // The real budget, as the program uses it: the loop ends in about a
    // second of plain Lua with a message instead of freezing the window.
    useScript("config_names = {'a'}\nfunction exeConfig() while true do end end");
    CodeGenerator::Request request;
    request.picture = fixture();
    const CodeGenerator::Result result = CodeGenerator::generate(request);
    // generate stops the endless loop with this message instead of hanging the test.
    QVERIFY2(result.error.contains(QLatin1String("the script was stopped")), qPrintable(result.error));

    // The budget also covers running the script's chunk when configNames reads the names. An
    // endless chunk gives an empty list.
    useScript("repeat until false");
    QCOMPARE(CodeGenerator::configNames(), QStringList());
}

void tst_CodeGenerator::shippedFormatsFindThePlantedPoints_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("area");
    QTest::addColumn<int>("similarity");
    QTest::addColumn<QVector<int>>("directions");
    // The rows are built from the names the shipped script lists, two per format.
    for (const QString& format : CodeGenerator::configNames()) {
        // The second row's area 30,40,150,180 covers x 30..179 and y 40..219. That includes
        // (40,50) as well as the decoys at (100,100) and (150,200). Similarity 100 and the
        // reversed order 1,1,1 must still find only (40,50).
        QTest::addRow("%s, whole picture", qPrintable(format)) << format << QString() << 95 << QVector<int>{0, 0, 0};
        QTest::addRow("%s, area and other order", qPrintable(format))
            << format << QStringLiteral("30,40,150,180") << 100 << QVector<int>{1, 1, 1};
    }
}

void tst_CodeGenerator::shippedFormatsFindThePlantedPoints()
{
    QFETCH(QString, format);
    QFETCH(QString, area);
    QFETCH(int, similarity);
    QFETCH(QVector<int>, directions);
    const QImage picture = fixture();
    QVector<PointRow> rows(20);
    // The colours are the fixture's exact values in hex: 230,20,20 is 0xe61414, 20,230,20 is
    // 0x14e614, and 20,40,240 is 0x1428f0.
    rows[0] = row(true, "40,50,0xe61414");
    rows[1] = row(true, "45,50,0x14e614");
    rows[2] = row(true, "40,58,0x1428f0", "0x000008");
    CodeGenerator::Request request;
    request.picture = picture;
    request.format = format;
    request.points = CodeGenerator::pointList(rows);
    request.area = CodeGenerator::areaFields(area, picture.size());
    request.similarity = similarity;
    request.priority = CodeGenerator::priorityExpression(directions[0], directions[1], directions[2]);
    const CodeGenerator::Result result = CodeGenerator::generate(request);
    QCOMPARE(result.error, QString());
    // Every shipped format has to fill both panes, and each pane is run as test code below.
    QVERIFY(!result.left.isEmpty());
    QVERIFY(!result.right.isEmpty());
    CodeTest::Limits limits;
    // A generous time limit so a slow machine does not fail the search. The instruction limit
    // keeps its default.
    limits.timeMs = 600000;
    for (const QString& code : {result.left, result.right}) {
        const CodeTest::Outcome outcome = CodeTest::run(code.toUtf8(), picture, limits);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error + QLatin1Char('\n') + code));
        // (100,100) has no green or blue partner, and (150,200) has the wrong green, so each
        // generated code must find exactly one point.
        QCOMPARE(outcome.points, QVector<QPoint>{QPoint(40, 50)});
    }
}

void tst_CodeGenerator::codeTest_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");  // "x,y x,y" or "error:<part of the message>"
    QTest::newRow("point from findColor") << "point = screen.findColor(Rect(0, 0, 200, 300), '0|0|0xe61414')" << "40,50";
    // findColors lists every pixel of the colour in the order the search returns them: the pattern
    // point and both decoys.
    QTest::newRow("points from findColors")
        << "points = screen.findColors(Rect(0, 0, 200, 300), '0|0|0xe61414')" << "40,50 100,100 150,200";
    // point is read first. points is only used when point is nil.
    QTest::newRow("point wins over points") << "point = {{x = 1, y = 2}} points = {{x = 3, y = 4}}" << "1,2";
    // point must be a list. A single table with x and y has no list part, so nothing is read.
    QTest::newRow("a single point table lists nothing") << "point = {x = 10, y = 20}" << "";
    QTest::newRow("a list with that table") << "point = {{x = 10, y = 20}}" << "10,20";
    // false is not nil, so points is never consulted and the result is empty.
    QTest::newRow("false keeps points from being read") << "point = false points = {{x = 1, y = 1}}" << "";
    // Entries that are not tables are skipped. Fields are converted: 10.5 has no integer value and
    // becomes 0, '7' becomes 7, and missing fields give 0,0.
    QTest::newRow("entries that are no tables are skipped") << "points = {5, 'a', {x = 10.5, y = '7'}, {}}" << "0,7 0,0";
    QTest::newRow("neither set") << "local p = 1" << "";
    QTest::newRow("runs as typed: comments and lines")
        << "-- find red\nlocal r = Rect(0, 0, 200, 300)\npoint = screen.findColor(r, [[0|0|0xe61414]]) -- done" << "40,50";
    // What test code commonly does besides the screen functions: loops,
    // string.format, method calls on strings, patterns, gsub with a table,
    // the table functions; all of it as the interpreter has it.
    QTest::newRow("ordinary test code runs as written")
        << "local r = Rect(0, 0, 200, 300)\n"
           "local specs = {}\n"
           "for _, c in ipairs({0xe61414, 0x14e614}) do specs[#specs + 1] = string.format('0|0|0x%06x', c) end\n"
           "local found = {}\n"
           "for _, spec in ipairs(specs) do\n"
           "  for _, p in ipairs(screen.findColors(r, spec)) do table.insert(found, ('%d,%d'):format(p.x, p.y)) end\n"
           "end\n"
           "table.sort(found)\n"
           "local text = table.concat(found, ';')\n"
           "local spaced, n = text:gsub(';', ' ')\n"
           "assert(n == #found - 1 and spaced:find(' ', 1, true) and getmetatable('').__index == string)\n"
           "assert(('x'):rep(3, '-') == 'x-x-x' and text:match('^(%d+),') == '100')\n"
           "assert(('a1b2'):gsub('%d', {['1'] = 'one'}) == 'aoneb2')\n"
           "points = {}\n"
           "for x, y in text:gmatch('(%d+),(%d+)') do\n"
           "  if not (x .. ',' .. y):find('^1') then points[#points + 1] = {x = tonumber(x), y = math.tointeger(y)} end\n"
           "end\n"
           "table.remove(points, 1)"
        << "45,50";
    // Syntax errors name the chunk "code" followed by the line.
    QTest::newRow("syntax error") << "point = = 1" << "error:code:1:";
    QTest::newRow("runtime error") << "point = nil + 1" << "error:attempt to perform arithmetic on a nil value";
    // The result is read as Lua code reads it: the list up to its raw
    // length, the globals and the fields through their metamethods.
    QTest::newRow("the list's length is its raw length")
        << "point = setmetatable({}, {__len = function() return 1 end})" << "";
    // x and y are read through __index, here 3 for 'x' and 4 for anything else.
    QTest::newRow("fields through __index")
        << "point = {setmetatable({}, {__index = function(_, k) return k == 'x' and 3 or 4 end})}" << "3,4";
    QTest::newRow("a field's metamethod that raises")
        << "point = {setmetatable({}, {__index = function() error('bad field') end})}" << "error:bad field";
    // The reader calls itself again through the metamethod until the stack runs out. The result is
    // an error, not a crash.
    QTest::newRow("a field's metamethod that calls the reader, which reads it again")
        << "point = {setmetatable({}, {__index = function(t, k) debug.getinfo(2, 'f').func() end})}"
        << "error:stack overflow";
    // The globals are read through _G's metatable, so points is found even though it is never
    // assigned.
    QTest::newRow("the globals through __index")
        << "setmetatable(_G, {__index = function(_, k) if k == 'points' then return {{x = 1, y = 2}} end end})"
        << "1,2";
    // The finalizer runs at collectgarbage, print is allowed, and the global it sets is seen when
    // the result is read.
    QTest::newRow("a finalizer that prints runs")
        << "setmetatable({}, {__gc = function() print('collected') points = {{x = 5, y = 6}} end})\n"
           "collectgarbage()"
        << "5,6";
    // Point values and the result of Rect:tl() count as points, just like tables with x and y.
    QTest::newRow("point values") << "point = {Point(3, 4), Rect(5, 6, 1, 1):tl()}" << "3,4 5,6";
}

void tst_CodeGenerator::codeTest()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    CodeTest::Limits limits;
    // These limits apply to every row, including the loop-heavy ordinary-code row.
    limits.instructions = 1000000;
    limits.timeMs = 600000;
    const CodeTest::Outcome outcome = CodeTest::run(code.toUtf8(), fixture(), limits);
    // For error rows the message only has to contain the text after "error:", and no points may
    // come back.
    if (expected.startsWith(QLatin1String("error:"))) {
        QVERIFY2(outcome.error.contains(expected.mid(6)), qPrintable(outcome.error));
        QVERIFY(outcome.points.isEmpty());
        return;
    }
    QCOMPARE(outcome.error, QString());
    QStringList got;
    for (const QPoint& p : outcome.points)
        got << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
}

void tst_CodeGenerator::codeTestEnds_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<int>("graceMs");
    // processOnly marks the rows that only the process boundary can end, through the runner or the
    // process's end.
    QTest::addColumn<bool>("processOnly");
    for (const LuaSnippet::Road& road : LuaSnippet::roads())
        QTest::newRow(road.name) << QString::fromUtf8(road.code) << QString::fromUtf8(road.expected) << road.picture
                                 << LuaSnippet::roadTimeMs(road) << LuaSnippet::roadGraceMs(road)
                                 << road.processOnly;
}

void tst_CodeGenerator::codeTestEnds()
{
    // As the window runs it, through the runner with the real limits:
    // whatever the code does, the test ends with the stop or the error
    // expected, instead of freezing the window or ending the program: by
    // itself, before the runner would give up on it ("did not end"), or,
    // for the roads only the process's boundary ends, by the runner or the
    // end of the process.
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QFETCH(QSize, picture);
    QFETCH(int, timeMs);
    QFETCH(int, graceMs);
    QFETCH(bool, processOnly);
    // Every other row gets the standard grace, so it has to end by its own limits before the
    // runner gives up. processOnly rows keep the grace their road asks for.
    if (!processOnly)
        graceMs = LuaSnippet::kGraceMs;
    // The seams replace the runner's time and grace intervals for this run.
    Seams::setInterval(QStringLiteral("CodeTest.time"), timeMs);
    Seams::setInterval(QStringLiteral("CodeTest.grace"), graceMs);
    CodeTestRunner runner;
    QSignalSpy finished(&runner, &CodeTestRunner::finished);
    runner.start(code.toUtf8(), LuaSnippet::roadPicture(picture));
    // The runner reports by itself once the grace has passed.
    QVERIFY(finished.wait(std::min(timeMs + graceMs, 600000) + 60000));
    // The first emission's first argument carries the outcome.
    const QString error = finished.first().first().value<CodeTest::Outcome>().error;
    if (!processOnly)
        QVERIFY2(!error.contains(QLatin1String("did not end within")), qPrintable(error));
    if (expected.isEmpty())
        QCOMPARE(error, QString());
    else
        QVERIFY2(error.contains(expected), qPrintable(error));
    // Polls until the runner has no process left, so no child process outlives the test.
    QTRY_COMPARE(runner.processCount(), 0);
}

void tst_CodeGenerator::longResultIsCut()
{
    // A million points: the first kMaxPoints are read, the rest counted.
    CodeTest::Limits limits;
    limits.timeMs = 600000;
    const CodeTest::Outcome outcome =
        CodeTest::run("points = {}\nfor i = 1, 1000000 do points[i] = {x = i, y = 7} end\npoints[1000001] = 5",
                      fixture(), limits);
    QCOMPARE(outcome.error, QString());
    // Reading stops at kMaxPoints entries, taken in list order. The last one read is therefore
    // (kMaxPoints, 7).
    QCOMPARE(outcome.points.size(), CodeTest::kMaxPoints);
    QCOMPARE(outcome.points.last(), QPoint(CodeTest::kMaxPoints, 7));
    // more counts the table entries past the cap: 1000000 minus kMaxPoints.
    QCOMPARE(outcome.more, qint64(1000000 - CodeTest::kMaxPoints));
}

TAVRIN_TEST_MAIN(tst_CodeGenerator)
#include "tst_codegenerator.moc"
