// The styled writer: layout golden outputs, number and string texts,
// comments, fragments, and parse-write-parse round trips.

#include "tests/common/testmain.h"

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <limits>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "tests/json/jsontree.h"

namespace {

// Reads text into root and returns the reader's success; the third argument is set because the
// comment rows of layout expect comments read from the text to reappear in the styled output.
bool parse(const std::string& text, Json::Value& root)
{
    Json::Reader reader;
    return reader.parse(text, root, true);
}

// Parses text and writes it back in styled form, with byName choosing members sorted by name
// instead of their read order. A parse failure yields the marker text "PARSE FAILED", so QCOMPARE
// prints it beside the expected layout instead of comparing an empty tree.
QByteArray styled(const QByteArray& text, bool byName = false)
{
    Json::Value root;
    if (!parse(text.toStdString(), root))
        return QByteArray("PARSE FAILED");
    return QByteArray::fromStdString(root.toStyledString(byName));
}

// Builds a flat array of count one-digit numbers cycling 0 to 9: digits(3) is "[0,1,2]",
// digits(12) ends in "9,0,1]", and count 0 gives "[]".
QByteArray digits(int count, const char* separator = ",")
{
    QByteArray list = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            list += separator;
        list += QByteArray::number(i % 10);
    }
    return list + "]";
}

// Expected multi-line layout of digits(count): each element on its own line after three blanks,
// with a comma on all but the last. elementLines(2) is "[\n   0,\n   1\n]\n".
QByteArray elementLines(int count)
{
    QByteArray lines = "[\n";
    for (int i = 0; i < count; ++i)
        lines += "   " + QByteArray::number(i % 10) + (i + 1 < count ? ",\n" : "\n");
    return lines + "]\n";
}

} // namespace

class tst_JsonWriter : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void numbers_data();
    void numbers();
    void integers();
    void quoting_data();
    void quoting();
    void byteNamesWrittenWhole();
    void emptyFragmentsInsideAnArray();
    void numbersUnderCommaLocale();
    void roundTrip_data();
    void roundTrip();
};

// Each row holds the input text, whether members are written sorted by name, and the exact styled
// output including its final line end.
void tst_JsonWriter::layout_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QByteArray>("expected");

    // The same object is written both ways: by default members keep the order they were read in,
    // "b" before "a"; with byName "a" comes first. A short array of numbers stays on one line as
    // "[ 1, 2 ]".
    QTest::newRow("insertion order")
        << QByteArray("{\"b\":1,\"a\":[1,2]}") << false
        << QByteArray("{\n   \"b\" : 1,\n   \"a\" : [ 1, 2 ]\n}\n");
    QTest::newRow("name order")
        << QByteArray("{\"b\":1,\"a\":[1,2]}") << true
        << QByteArray("{\n   \"a\" : [ 1, 2 ],\n   \"b\" : 1\n}\n");
    QTest::newRow("empty object") << QByteArray("{}") << false << QByteArray("{}\n");
    QTest::newRow("empty array") << QByteArray("[]") << false << QByteArray("[]\n");
    QTest::newRow("empty containers as members")
        << QByteArray("{\"o\":{},\"a\":[]}") << false << QByteArray("{\n   \"o\" : {},\n   \"a\" : []\n}\n");
    // Width worked out: "[ " plus 23 digits, 22 ", " separators and " ]" make 2 + 23 + 44 + 2 = 71
    // columns, which still fits on one line; 24 digits make 74 and every element takes its own
    // line, so the limit lies between these two.
    QTest::newRow("23 digits on one line (71 columns)") << digits(23) << false
                                                        << QByteArray("[ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2 ]\n");
    QTest::newRow("24 digits, one per line (74 columns)") << digits(24) << false << elementLines(24);
    QTest::newRow("25 elements, always one per line")
        << QByteArray("[" + QByteArray("\"\",").repeated(24) + "\"\"]") << false
        << QByteArray("[\n" + QByteArray("   \"\",\n").repeated(24) + "   \"\"\n]\n");
    // Width again: "[ ", the 42 and 32 quoted characters, one ", " and " ]" come to 80 columns, so
    // the two strings are written one per line.
    QTest::newRow("long strings break the line")
        << QByteArray("[\"" + QByteArray(40, 'x') + "\",\"" + QByteArray(30, 'y') + "\"]") << false
        << QByteArray("[\n   \"" + QByteArray(40, 'x') + "\",\n   \"" + QByteArray(30, 'y') + "\"\n]\n");
    // An array holding an object is written one element per line however short it is, and the
    // object's members indent three blanks further.
    QTest::newRow("number and object in an array")
        << QByteArray("[1,{\"a\":2}]") << false
        << QByteArray("[\n   1,\n   {\n      \"a\" : 2\n   }\n]\n");
    // The inner "[ 1 ]" keeps one line while the array holding it goes multi-line; an object or a
    // multi-line array used as a member value opens on the member's own line after " : ".
    QTest::newRow("member holding an object and a multi-line array")
        << QByteArray("{\"o\":{\"x\":1},\"l\":[[1],2]}") << false
        << QByteArray("{\n   \"o\" : {\n      \"x\" : 1\n   },\n   \"l\" : [\n      [ 1 ],\n      2\n   ]\n}\n");
    // Text that is not one value is read as a sequence of top-level fragments. Each bare member is
    // written with a trailing comma and a line end, even when it is the only one, while top-level
    // values are joined by a comma alone, as "1,2".
    QTest::newRow("two bare members") << QByteArray("\"a\":1,\"b\":2") << false
                                      << QByteArray("\"a\" : 1,\n\"b\" : 2,\n");
    QTest::newRow("single bare member") << QByteArray("\"a\":1") << false << QByteArray("\"a\" : 1,\n");
    QTest::newRow("bare member, then a number") << QByteArray("\"a\":1 2") << false
                                                << QByteArray("\"a\" : 1,2\n");
    QTest::newRow("two objects") << QByteArray("{\"x\":1}{\"y\":2}") << false
                                 << QByteArray("{\n   \"x\" : 1\n},\n{\n   \"y\" : 2\n}\n");
    QTest::newRow("two numbers") << QByteArray("1 2") << false << QByteArray("1,2\n");
    QTest::newRow("literals") << QByteArray("[true,false,null]") << false << QByteArray("[ true, false, null ]\n");

    // Comments.
    QTest::newRow("same-line comment stays on its line")
        << QByteArray("{\"a\":1, // one\n\"b\":2 // two\n}") << false
        << QByteArray("{\n   \"a\" : 1, // one\n   \"b\" : 2 // two\n}\n");
    // A comment before a member is written on lines of its own at the member's indent, six blanks
    // here inside the nested object, and several comment lines keep their order.
    QTest::newRow("before-comment above the member at its indent")
        << QByteArray("{\"o\":{\n// about x\n// more\n\"x\":1}}") << false
        << QByteArray("{\n   \"o\" : {\n      // about x\n      // more\n      \"x\" : 1\n   }\n}\n");
    // A comment after the whole text follows on its own line and is followed by an empty line; a
    // comment before the whole text is preceded by one. Both layouts must also survive the second
    // pass in layout.
    QTest::newRow("after-comment of the whole text")
        << QByteArray("[1]\n// end") << false << QByteArray("[ 1 ]\n// end\n\n");
    QTest::newRow("before-comment of the whole text")
        << QByteArray("// head\n1") << false << QByteArray("\n// head\n1\n");
    // A comment inside an array forces one element per line, even though the two numbers alone
    // would fit on one line.
    QTest::newRow("comment makes an array multi-line")
        << QByteArray("[1, // one\n2]") << false << QByteArray("[\n   1, // one\n   2\n]\n");
    QTest::newRow("comment before an element")
        << QByteArray("[1,\n// two\n2]") << false << QByteArray("[\n   1,\n   // two\n   2\n]\n");
    // A "//" comment ends its line: what follows must not join it.
    QTest::newRow("line comment ending in a blank")
        << QByteArray("{\"a\":1, // note \n\"b\":2}") << false
        << QByteArray("{\n   \"a\" : 1, // note \n   \"b\" : 2\n}\n");
    QTest::newRow("line comment between top-level numbers")
        << QByteArray("1 // one\n2") << false << QByteArray("1, // one\n2\n");
    QTest::newRow("block comment between top-level numbers")
        << QByteArray("1 /* one */ 2") << false << QByteArray("1, /* one */2\n");
}

// Compares the styled output with the expected text, then styles that expected text again, so
// every expected layout must itself parse and come out unchanged.
void tst_JsonWriter::layout()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, byName);
    QFETCH(QByteArray, expected);
    QCOMPARE(styled(text, byName), expected);
    // The layout is stable: written again it does not change.
    QCOMPARE(styled(expected, byName), expected);
}

// The texts match C's "%.17g" form: whole values lose their point (1.0 gives "1"), 0.1 shows its
// binary error, and exponents keep a sign and at least two digits ("e-07"). NaN is written as
// null, and the infinities as 1e+9999, a number past the largest double.
void tst_JsonWriter::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("1.0") << 1.0 << QByteArray("1");
    QTest::newRow("0.1") << 0.1 << QByteArray("0.10000000000000001");
    QTest::newRow("1e3") << 1e3 << QByteArray("1000");
    QTest::newRow("3.14") << 3.14 << QByteArray("3.1400000000000001");
    QTest::newRow("1e17") << 1e17 << QByteArray("1e+17");
    QTest::newRow("-2.5e-7") << -2.5e-7 << QByteArray("-2.4999999999999999e-07");
    QTest::newRow("negative zero") << -0.0 << QByteArray("-0");
    QTest::newRow("smallest denormal") << 5e-324 << QByteArray("4.9406564584124654e-324");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QByteArray("null");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("1e+9999");
    QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity() << QByteArray("-1e+9999");
}

// Checks the free conversion and the styled writer on a lone number; the styled form only adds the
// final line end.
void tst_JsonWriter::numbers()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(Json::valueToString(value)), text);
    QCOMPARE(QByteArray::fromStdString(Json::Value(value).toStyledString(false)), text + "\n");
}

// The 64-bit extremes come out digit for digit, which a double with its 53-bit mantissa could not
// hold; the signed minimum also has no positive counterpart in its type. A default string value
// writes as "\"\"".
void tst_JsonWriter::integers()
{
    QCOMPARE(Json::valueToString(Json::LargestInt(std::numeric_limits<Json::LargestInt>::min())),
             std::string("-9223372036854775808"));
    QCOMPARE(Json::valueToString(Json::LargestUInt(std::numeric_limits<Json::LargestUInt>::max())),
             std::string("18446744073709551615"));
    QCOMPARE(Json::valueToString(Json::LargestInt(-5)), std::string("-5"));
    QCOMPARE(Json::valueToString(true), std::string("true"));
    QCOMPARE(Json::valueToString(false), std::string("false"));
    QCOMPARE(Json::Value(Json::stringValue).toStyledString(false), std::string("\"\"\n"));
}

void tst_JsonWriter::quoting_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("quoted");
    QTest::newRow("plain") << QByteArray("abc") << QByteArray("\"abc\"");
    QTest::newRow("tab, quote, 0x01") << QByteArray("a\t\"\x01") << QByteArray("\"a\\t\\\"\\u0001\"");
    QTest::newRow("short escapes") << QByteArray("\\\b\f\n\r") << QByteArray("\"\\\\\\b\\f\\n\\r\"");
    QTest::newRow("0x1F upper-case hex") << QByteArray("\x1f") << QByteArray("\"\\u001F\"");
    QTest::newRow("slash and high bytes unchanged") << QByteArray("/\xe4\xb8\xad\x7f\xff")
                                                    << QByteArray("\"/\xe4\xb8\xad\x7f\xff\"");
    QTest::newRow("zero byte in the counted form") << QByteArray("a\0b", 3) << QByteArray("\"a\\u0000b\"");
}

void tst_JsonWriter::quoting()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, quoted);
    QCOMPARE(QByteArray::fromStdString(Json::valueToQuotedStringN(bytes.constData(), size_t(bytes.size()))), quoted);
    // The terminated form would stop at a zero byte, so it is compared only on rows without one.
    if (!bytes.contains('\0'))
        QCOMPARE(QByteArray::fromStdString(Json::valueToQuotedString(bytes.constData())), quoted);
    // The value is built from a std::string, which keeps embedded zero bytes, so the styled writer
    // must quote the whole byte count.
    QCOMPARE(QByteArray::fromStdString(Json::Value(bytes.toStdString()).toStyledString(false)), quoted + "\n");
}

// A name holding a zero byte is written whole, so that formatting neither
// shortens it nor merges it with another member.
void tst_JsonWriter::byteNamesWrittenWhole()
{
    QCOMPARE(styled("{\"a\\u0000b\":1,\"a\":2}"),
             QByteArray("{\n   \"a\\u0000b\" : 1,\n   \"a\" : 2\n}\n"));
}

// Trees made through the interface may hold fragment kinds anywhere; an
// empty one writes nothing and keeps the array's layout whole.
void tst_JsonWriter::emptyFragmentsInsideAnArray()
{
    Json::Value array(Json::arrayValue);
    // The u suffix keeps the call on the unsigned index, because a bare 0 is also a null pointer
    // constant.
    array[0u] = Json::Value(Json::sequenceValue);
    array[1u] = Json::Value(Json::pairValue);
    array[2u] = Json::Value(1);
    // Each empty fragment writes nothing but keeps its place and its separator, giving "[ , , 1 ]"
    // on one line.
    QCOMPARE(array.toStyledString(false), std::string("[ , , 1 ]\n"));
}

// Numbers read and write the same under a locale whose decimal mark is a
// comma.  The locale is compiled for the test into a temporary folder.
void tst_JsonWriter::numbersUnderCommaLocale()
{
    QTemporaryDir localeDir;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                     localeDir.filePath(QStringLiteral("de_DE.UTF-8"))});
    // tools/install-deps.sh installs the locales package: without it this
    // case cannot run, which is a failure of the set-up, not a pass.
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit
        || !QFile::exists(localeDir.filePath(QStringLiteral("de_DE.UTF-8"))))
        QFAIL("localedef cannot build de_DE.UTF-8: install the Debian package locales (tools/install-deps.sh)");
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    // LOCPATH makes the C library look for compiled locales in the temporary folder; the previous
    // value is kept so it can be restored.
    qputenv("LOCPATH", localeDir.path().toLocal8Bit());
    // The name is copied into a std::string because the text setlocale returns may be overwritten
    // by the next setlocale call.
    const std::string oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    // The outcome is stored, not checked yet: a failing QVERIFY returns at once and would leave
    // the comma locale and LOCPATH in place for later tests.
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char check[16];
    // Prints 1.5 under the new locale, so the check below proves the decimal mark really became a
    // comma.
    std::snprintf(check, sizeof(check), "%.1f", 1.5);
    const std::string localeText = check;

    Json::Value root;
    // Reading, styled writing and the lone conversion all run while the comma locale is active;
    // their results are checked only after the restore.
    const bool parsed = parse("[1.5, -2.25e1, 0.1]", root);
    const std::string written = parsed ? root.toStyledString(false) : std::string();
    const std::string single = Json::valueToString(3.14);

    // The locale and LOCPATH are restored before any check can end the test early.
    std::setlocale(LC_NUMERIC, oldNumeric.c_str());
    // qgetenv returns a null array when the variable was unset, so an unset variable is restored
    // as unset rather than as an empty value.
    if (oldLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocPath);

    QVERIFY(switched);
    QCOMPARE(localeText, std::string("1,5")); // the locale really uses a comma
    QVERIFY(parsed);
    // -2.25e1 read as -22.5 shows that both the point and the exponent are read the JSON way, not
    // by the locale.
    QCOMPARE(JsonTree::dump(root), std::string("[r:1.5,r:-22.5,r:0.10000000000000001]"));
    QCOMPARE(written, std::string("[ 1.5, -22.5, 0.10000000000000001 ]\n"));
    QCOMPARE(single, std::string("3.1400000000000001"));
}

void tst_JsonWriter::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("layout file") << QByteArray(
        "// screen\n{\n\"name\": \"main\", \"w\": 720, \"h\": 1280.5,\n"
        "\"views\": [ {\"type\": \"button\", \"text\": \"\\u6309\\u94ae\", \"pos\": [1, 2]}, /* spare */ {} ],\n"
        "\"flags\": {\"visible\": true, \"tag\": null} // end of flags\n}\n// after\n");
    QTest::newRow("fragment") << QByteArray("\"a\": [1, 2], // one\n\"b\": {\"c\": -0.5}\n{\"d\": 1}, 3");
    QTest::newRow("extreme numbers") << QByteArray("[-9223372036854775808, 18446744073709551615, 1e308, 5e-324, 1e999]");
    QTest::newRow("strings") << QByteArray("[\"\\u0000\\u001f\\t\\\"\", \"\xe4\xb8\xad\", \"\\ud83d\\ude00\"]");
    QTest::newRow("deep") << QByteArray(std::string(400, '[').c_str()) + "{\"a\":1}" + QByteArray(std::string(400, ']').c_str());
}

// For each write order the written text must parse again. In read order the reread tree must equal
// the first and write the same text again. In name order the reread tree's own read order is
// already name order, so only the fixed point is checked: writing by name, reading and writing by
// name again gives the same text.
void tst_JsonWriter::roundTrip()
{
    QFETCH(QByteArray, text);
    Json::Value first;
    QVERIFY(parse(text.toStdString(), first));
    for (bool byName : {false, true}) {
        Json::Value second;
        const std::string written = first.toStyledString(byName);
        QVERIFY2(parse(written, second), written.c_str());
        // Receives the place of the first difference found by JsonTree::same, printed when the
        // trees differ.
        std::string where;
        if (byName) {
            // Name order changes the insertion order, nothing else.
            Json::Value third;
            QVERIFY(parse(second.toStyledString(true), third));
            QCOMPARE(third.toStyledString(true), written);
        } else {
            QVERIFY2(JsonTree::same(first, second, &where), where.c_str());
            QCOMPARE(second.toStyledString(false), written);
        }
    }
}

TAVRIN_TEST_MAIN(tst_JsonWriter)
#include "tst_jsonwriter.moc"
