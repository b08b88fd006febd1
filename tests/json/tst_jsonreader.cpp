// The JSON reader: values, fragments, numbers, escapes, comments, the error
// reports with their positions, and the nesting limit.

#include "tests/common/testmain.h"

#include "json/json_reader.h"
#include "base/pooltask.h"
#include "tests/json/jsontree.h"

namespace {

// Parses with a fresh reader and returns the dump, or "FAILED: " followed by the formatted report.
// A failing row therefore shows the reader's own error in the comparison instead of an empty tree.
// The collect flag goes straight to parse(); comments() passes false to check that the comments
// are dropped.
QByteArray dumpOf(const std::string& text, bool withComments = false, bool collect = true)
{
    Json::Reader reader;
    Json::Value root;
    if (!reader.parse(text, root, collect))
        return QByteArray("FAILED: ") + reader.getFormattedErrorMessages().c_str();
    return QByteArray::fromStdString(JsonTree::dump(root, withComments));
}

// depth counts the brackets on each side, so nestedArrays(3) gives "[[[1]]]" and
// nestedArrays(1000) puts the number 1000 arrays deep.
std::string nestedArrays(int depth)
{
    return std::string(size_t(depth), '[') + "1" + std::string(size_t(depth), ']');
}

} // namespace

// Each slot with a _data twin is data-driven: QTest calls the _data slot to fill the rows, then
// runs the matching slot once for each row.
class tst_JsonReader : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void errors_data();
    void errors();
    void comments_data();
    void comments();
    void nestingLimit_data();
    void nestingLimit();
    void failedParseKeepsRoot();
    void emptyText();
    void readerReuse();
    void sortIndexCounterPerThread();
};

// Each row pairs source text with the JsonTree::dump text. i:, u: and r: tell the number kinds
// apart, (name=value) is a member without braces, and <...> appears only when the text holds more
// than one top-level item.
void tst_JsonReader::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("tree");

    // Objects and fragments.
    QTest::newRow("members in source order") << QByteArray("{\"b\":1,\"a\":2}") << QByteArray("{b=i:1,a=i:2}");
    // The name x keeps the slot of its first appearance, so y stays second even though x was
    // written last.
    QTest::newRow("repeated name keeps its place, takes the last value")
        << QByteArray("{\"x\":1,\"y\":2,\"x\":3}") << QByteArray("{x=i:3,y=i:2}");
    QTest::newRow("each object in its own order")
        << QByteArray("[{\"b\":1,\"a\":2},{\"a\":1,\"b\":2}]") << QByteArray("[{b=i:1,a=i:2},{a=i:1,b=i:2}]");
    // A member with no surrounding braces is accepted as a bare member, not refused.
    QTest::newRow("bare member") << QByteArray("\"a\":1") << QByteArray("(a=i:1)");
    QTest::newRow("two bare members with a comma")
        << QByteArray("\"a\":1,\"b\":2") << QByteArray("<(a=i:1),(b=i:2)>");
    QTest::newRow("two bare members without a comma")
        << QByteArray("\"a\":1 \"b\":2") << QByteArray("<(a=i:1),(b=i:2)>");
    // Top-level items may be split by blanks or commas; both spellings give the same two-item
    // sequence.
    QTest::newRow("two objects") << QByteArray("{\"x\":1} {\"y\":2}") << QByteArray("<{x=i:1},{y=i:2}>");
    QTest::newRow("two objects with a comma") << QByteArray("{\"x\":1},{\"y\":2}") << QByteArray("<{x=i:1},{y=i:2}>");
    // Commas and blanks after a single item leave that item alone rather than wrapping it in a
    // one-item sequence.
    QTest::newRow("one object, then blanks and commas") << QByteArray("{\"x\":1} , ,\n") << QByteArray("{x=i:1}");
    QTest::newRow("bare member of an object") << QByteArray("\"ui\":{\"w\":[1,\"a\"]}")
                                                << QByteArray("(ui={w=[i:1,s:\"a\"]})");
    QTest::newRow("escaped quote in a bare member's name")
        << QByteArray("\"a\\\"b\":1") << QByteArray("(a\\x22b=i:1)");
    QTest::newRow("bare number") << QByteArray("123") << QByteArray("i:123");
    QTest::newRow("two numbers") << QByteArray("1 2") << QByteArray("<i:1,i:2>");
    QTest::newRow("literals") << QByteArray("[true,false,null]") << QByteArray("[true,false,null]");
    QTest::newRow("empty array with blanks") << QByteArray("[ ]") << QByteArray("[]");
    QTest::newRow("empty object") << QByteArray("{ }") << QByteArray("{}");
    // The length 11 keeps the zero byte and the garbage inside the text handed to the reader. The
    // expected tree shows that nothing after the zero byte is read.
    QTest::newRow("a zero byte ends the text") << QByteArray("[1]\0garbage", 11) << QByteArray("[i:1]");

    // Numbers.
    QTest::newRow("largest int") << QByteArray("2147483647") << QByteArray("i:2147483647");
    // 2147483648 is one above the largest int and reads as unsigned. Yet the "smallest int" row
    // shows negatives down to -2^63 still read as int, so the chosen kind depends on the sign.
    QTest::newRow("above int") << QByteArray("2147483648") << QByteArray("u:2147483648");
    QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << QByteArray("u:18446744073709551615");
    // One above the largest unsigned value falls back to a real, printed with %.17g as
    // 1.8446744073709552e+19.
    QTest::newRow("2^64 is a real") << QByteArray("18446744073709551616") << QByteArray("r:1.8446744073709552e+19");
    QTest::newRow("smallest int") << QByteArray("-9223372036854775808") << QByteArray("i:-9223372036854775808");
    // One below -2^63 also becomes a real. Its %.17g text is the nearest double, which equals
    // -2^63 itself.
    QTest::newRow("below the smallest int") << QByteArray("-9223372036854775809") << QByteArray("r:-9.2233720368547758e+18");
    // Minus zero reads as the int 0, not as a real.
    QTest::newRow("minus zero") << QByteArray("-0") << QByteArray("i:0");
    // A lone minus inside an array is read as 0, while "[-.]" in errors_data is refused.
    QTest::newRow("lone minus") << QByteArray("[-]") << QByteArray("[i:0]");
    QTest::newRow("fraction") << QByteArray("1.5") << QByteArray("r:1.5");
    QTest::newRow("fraction without a leading digit") << QByteArray("-.5") << QByteArray("r:-0.5");
    QTest::newRow("exponent") << QByteArray("1e3") << QByteArray("r:1000");
    QTest::newRow("exponent with sign") << QByteArray("[2.5E-1,-1e+2]") << QByteArray("[r:0.25,r:-100]");
    // An exponent marker with no digits after it still gives a real, here 1.
    QTest::newRow("exponent without digits") << QByteArray("1e") << QByteArray("r:1");
    // An exponent beyond the range of a double gives infinity, not an error.
    QTest::newRow("overflowing real") << QByteArray("1e999") << QByteArray("r:inf");

    // Strings.
    QTest::newRow("simple escapes") << QByteArray("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\":0")
                                    << QByteArray("(\\x22\\x5C/\\x08\\x0C\\x0A\\x0D\\x09=i:0)");
    QTest::newRow("u00e9") << QByteArray("[\"\\u00e9\"]") << QByteArray("[s:\"\\xC3\\xA9\"]");
    QTest::newRow("upper-case hex") << QByteArray("[\"\\u00C9\"]") << QByteArray("[s:\"\\xC3\\x89\"]");
    // The pair D83D DE00 combines into one code point, stored as the four UTF-8 bytes F0 9F 98 80.
    QTest::newRow("surrogate pair") << QByteArray("[\"\\ud83d\\ude00\"]") << QByteArray("[s:\"\\xF0\\x9F\\x98\\x80\"]");
    QTest::newRow("three-byte code point") << QByteArray("[\"\\u4E2D\"]") << QByteArray("[s:\"\\xE4\\xB8\\xAD\"]");
    QTest::newRow("escaped zero") << QByteArray("[\"a\\u0000b\"]") << QByteArray("[s:\"a\\x00b\"]");
    // Raw bytes, including FF which no UTF-8 text contains, are copied through unchanged.
    QTest::newRow("raw bytes kept") << QByteArray("[\"\x01\xe4\xb8\xad\xff\"]")
                                    << QByteArray("[s:\"\\x01\\xE4\\xB8\\xAD\\xFF\"]");
}

// A parse failure yields "FAILED: ..." from dumpOf, so the mismatch prints the error report.
void tst_JsonReader::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, tree);
    QCOMPARE(dumpOf(text.toStdString()), tree);
}

// A report reads "* Line L, Column C" followed by the indented message. Some rows add "See Line,
// Column for detail.", which points inside a string token. Lines and columns start at 1.
void tst_JsonReader::errors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("report");

    // A top-level string is taken as the name of a bare member. The error is therefore the missing
    // colon, at column 8, just past the closing quote.
    QTest::newRow("lone string") << QByteArray("\"hello\"")
                                 << QByteArray("* Line 1, Column 8\n  Missing ':' after object member name\n");
    QTest::newRow("missing colon in an object") << QByteArray("{\"a\" 1}")
                                                << QByteArray("* Line 1, Column 6\n  Missing ':' after object member name\n");
    // Column 4 is the bracket, where a value was expected after the comma.
    QTest::newRow("comma before the bracket") << QByteArray("[1,]")
                                              << QByteArray("* Line 1, Column 4\n  Syntax error: value, object or array expected.\n");
    QTest::newRow("array of a comment only") << QByteArray("[ // c\n]")
                                             << QByteArray("* Line 2, Column 1\n  Syntax error: value, object or array expected.\n");
    QTest::newRow("comma before the brace") << QByteArray("{\"a\":1,}")
                                            << QByteArray("* Line 1, Column 8\n  Missing '}' or object member name\n");
    QTest::newRow("number as a name") << QByteArray("{1:2}")
                                      << QByteArray("* Line 1, Column 2\n  Missing '}' or object member name\n");
    QTest::newRow("missing comma in an object") << QByteArray("{\"a\":1 \"b\":2}")
                                                << QByteArray("* Line 1, Column 8\n  Missing ',' or '}' in object declaration\n");
    QTest::newRow("comment taken as the separator") << QByteArray("{\"a\":1 // c\n \"b\":2}")
                                                    << QByteArray("* Line 2, Column 5\n  Missing '}' or object member name\n");
    QTest::newRow("missing comma in an array") << QByteArray("[1 2]")
                                               << QByteArray("* Line 1, Column 4\n  Missing ',' or ']' in array declaration\n");
    QTest::newRow("misspelt literal") << QByteArray("[tru]")
                                      << QByteArray("* Line 1, Column 2\n  Syntax error: value, object or array expected.\n");
    QTest::newRow("stray token after the last item") << QByteArray("[1] x")
                                                      << QByteArray("* Line 1, Column 5\n  Syntax error: value, object or array expected.\n");
    // An unclosed block comment is reported at its start, column 1.
    QTest::newRow("unterminated comment") << QByteArray("/* open")
                                          << QByteArray("* Line 1, Column 1\n  Syntax error: value, object or array expected.\n");
    QTest::newRow("blanks only") << QByteArray(" \n")
                                 << QByteArray("* Line 2, Column 1\n  Syntax error: value, object or array expected.\n");
    // An unterminated string is reported at its opening quote, column 2, as a plain syntax error.
    QTest::newRow("unterminated string") << QByteArray("[\"abc]")
                                         << QByteArray("* Line 1, Column 2\n  Syntax error: value, object or array expected.\n");
    // The first position is the token's start, the opening quote. The detail position, column 5,
    // is the closing quote just after "\q".
    QTest::newRow("bad escape") << QByteArray("\"a\\q\"")
                                << QByteArray("* Line 1, Column 1\n  Bad escape sequence in string\nSee Line 1, Column 5 for detail.\n");
    QTest::newRow("short unicode escape") << QByteArray("[\"\\u12\"]")
                                          << QByteArray("* Line 1, Column 2\n  Bad unicode escape sequence in string: four digits expected.\nSee Line 1, Column 5 for detail.\n");
    QTest::newRow("non-hex unicode escape") << QByteArray("[\"\\u12x4\"]")
                                            << QByteArray("* Line 1, Column 2\n  Bad unicode escape sequence in string: hexadecimal digit expected.\nSee Line 1, Column 8 for detail.\n");
    QTest::newRow("half a pair at the end") << QByteArray("[\"\\ud83d\"]")
                                            << QByteArray("* Line 1, Column 2\n  additional six characters expected to parse unicode surrogate pair.\nSee Line 1, Column 9 for detail.\n");
    QTest::newRow("half a pair, then text") << QByteArray("[\"\\ud83dxxxxxx\"]")
                                            << QByteArray("* Line 1, Column 2\n  expecting another \\u token to begin the second half of a unicode surrogate pair\nSee Line 1, Column 10 for detail.\n");
    QTest::newRow("half a pair, then another escape") << QByteArray("[\"\\ud83d\\nxxxx\"]")
                                                      << QByteArray("* Line 1, Column 2\n  expecting another \\u token to begin the second half of a unicode surrogate pair\nSee Line 1, Column 11 for detail.\n");
    QTest::newRow("error in a member name") << QByteArray("{\"a\\x\":1}")
                                            << QByteArray("* Line 1, Column 2\n  Bad escape sequence in string\nSee Line 1, Column 6 for detail.\n");
    QTest::newRow("not a number") << QByteArray("[-.]")
                                  << QByteArray("* Line 1, Column 2\n  '-.' is not a number.\n");
    QTest::newRow("columns count bytes") << QByteArray("[\n\"\xe4\xb8\xad\" 1]")
                                         << QByteArray("* Line 2, Column 7\n  Missing ',' or ']' in array declaration\n");
    QTest::newRow("detail after a three-byte character") << QByteArray("\"\n\xe4\xb8\xad\\q\"")
                                                          << QByteArray("* Line 1, Column 1\n  Bad escape sequence in string\nSee Line 2, Column 6 for detail.\n");
    QTest::newRow("CR LF and CR end lines") << QByteArray("[1,\r\n2,\r3 4]")
                                            << QByteArray("* Line 3, Column 3\n  Missing ',' or ']' in array declaration\n");
    // Only the report for the 2 at column 9 appears, though later parts of the text are malformed
    // too.
    QTest::newRow("only the first error is kept") << QByteArray("{\"a\":[1 2], \"b\" 3, [}")
                                                  << QByteArray("* Line 1, Column 9\n  Missing ',' or ']' in array declaration\n");
    // The error is at column 5, the end of the text, where the member's value should begin.
    QTest::newRow("bare member without a value") << QByteArray("\"a\":")
                                                 << QByteArray("* Line 1, Column 5\n  Syntax error: value, object or array expected.\n");
}

// Both spellings of the error getter must give the same report.
void tst_JsonReader::errors()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, report);
    Json::Reader reader;
    Json::Value root;
    QVERIFY(!reader.parse(text.toStdString(), root, true));
    QCOMPARE(QByteArray::fromStdString(reader.getFormattedErrorMessages()), report);
    QCOMPARE(QByteArray::fromStdString(reader.getFormatedErrorMessages()), report);
}

// #b is a comment before a value, #s one on the value's line, and #a one after it (only after the
// whole text).
void tst_JsonReader::comments_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("tree");

    // A comment before the closing brace still belongs to the value on its line.
    QTest::newRow("same line, before the brace")
        << QByteArray("{\"a\":1 // one\n}") << QByteArray("{a=i:1#s(// one)}");
    // A comment after the comma still goes with the value before the comma, because they share a
    // line.
    QTest::newRow("same line, after the comma")
        << QByteArray("{\"a\":1, // one\n\"b\":2}") << QByteArray("{a=i:1#s(// one),b=i:2}");
    QTest::newRow("own line before a member")
        << QByteArray("{\n// about b\n\"b\":2}") << QByteArray("{b=i:2#b(// about b)}");
    // Own-line comments before one value are joined with a newline, and each CR LF becomes a plain
    // LF.
    QTest::newRow("lines joined, CR LF made LF")
        << QByteArray("{\r\n// x\r\n/* y */\r\n\"b\":2}") << QByteArray("{b=i:2#b(// x\\x0A/* y */)}");
    // A block comment that ends on a later line is put before the next value, not on the line of
    // 1.
    QTest::newRow("block over two lines is not on the value's line")
        << QByteArray("[1, /* a\nb */ 2]") << QByteArray("[i:1,i:2#b(/* a\\x0Ab */)]");
    QTest::newRow("two comments on one line are both kept")
        << QByteArray("[1 /* a */ /* b */]") << QByteArray("[i:1#s(/* a */ /* b */)]");
    QTest::newRow("before and after the whole text")
        << QByteArray("// head\n{\"a\":1} // tail\n// end\n")
        << QByteArray("{a=i:1}#b(// head)#s(// tail)#a(// end)");
    QTest::newRow("between top-level items")
        << QByteArray("\"a\":1, // one\n// two\n\"b\":2\n")
        << QByteArray("<(a=i:1#s(// one)),(b=i:2)#b(// two)>");
    // The next member or element makes room for itself; the comment still
    // finds the value it follows.
    QTest::newRow("same line, across the growth of an object")
        << QByteArray("{\"a\":1,\"b\":2,\"c\":3,\"x\":4 /*c*/,\"e\": /*d*/ 5}")
        << QByteArray("{a=i:1,b=i:2,c=i:3,x=i:4#s(/*c*/ /*d*/),e=i:5}");
    QTest::newRow("same line, across the growth of an array")
        << QByteArray("[1,2,3,4 /*c*/, /*d*/ 5]") << QByteArray("[i:1,i:2,i:3,i:4#s(/*c*/ /*d*/),i:5]");
    // The comment after "[" on the first line goes to the last value finished on that line, d's 4,
    // not to the array that follows.
    QTest::newRow("comment on a bare member's line after more items")
        << QByteArray("\"a\":1 \"b\":2 \"c\":3 \"d\":4 [ // c\n 5]")
        << QByteArray("<(a=i:1),(b=i:2),(c=i:3),(d=i:4#s(// c)),[i:5]>");
    // //a shares 1's line. //b follows the comma on the next line, so it becomes 2's
    // before-comment.
    QTest::newRow("comment after a comma at the top level")
        << QByteArray("1 //a\n, //b\n2") << QByteArray("<i:1#s(//a),i:2#b(//b)>");
}

// The same text is parsed twice: once collecting comments, where the tree must match the row, and
// once not collecting them.
void tst_JsonReader::comments()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, tree);
    QCOMPARE(dumpOf(text.toStdString(), true), tree);
    // Not collected: the same values without any comment.
    QVERIFY(!dumpOf(text.toStdString(), true, false).contains('#'));
}

// 999 levels must parse and 1000 must be refused, for arrays, objects and arrays under a bare
// member.
void tst_JsonReader::nestingLimit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("999 arrays") << QByteArray::fromStdString(nestedArrays(999)) << false;
    QTest::newRow("1000 arrays") << QByteArray::fromStdString(nestedArrays(1000)) << true;
    std::string objects;
    for (int i = 0; i < 999; ++i)
        objects += "{\"a\":";
    QTest::newRow("999 objects") << QByteArray::fromStdString(objects + "1" + std::string(999, '}')) << false;
    // One more "{\"a\":" in front of the 999 makes 1000 objects, closed by 1000 braces.
    QTest::newRow("1000 objects")
        << QByteArray::fromStdString("{\"a\":" + objects + "1" + std::string(1000, '}')) << true;
    // The bare member adds no level of its own: 999 arrays under it still parse.
    QTest::newRow("bare member holding 999 levels")
        << QByteArray::fromStdString("\"m\":" + nestedArrays(999)) << false;
    QTest::newRow("bare member holding 1000 levels")
        << QByteArray::fromStdString("\"m\":" + nestedArrays(1000)) << true;
}

// Refusal comes as a thrown Json::RuntimeError, not as a false return. Root must be left null
// after the throw.
void tst_JsonReader::nestingLimit()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, refused);
    Json::Reader reader;
    Json::Value root;
    try {
        QVERIFY(reader.parse(text.toStdString(), root, true));
        QVERIFY(!refused);
    } catch (const Json::RuntimeError& e) {
        QVERIFY(refused);
        QCOMPARE(QByteArray(e.what()), QByteArray("Exceeded stackLimit in readValue()."));
        QCOMPARE(root.type(), Json::nullValue);
    }
}

// A failed parse must leave root's value and its before-comment exactly as they were.
void tst_JsonReader::failedParseKeepsRoot()
{
    Json::Reader reader;
    Json::Value root(7);
    root.setComment("// mine", Json::placeBefore);
    QVERIFY(!reader.parse("{\"a\":[1,}", root, true));
    QCOMPARE(QByteArray::fromStdString(JsonTree::dump(root, true)), QByteArray("i:7#b(// mine)"));
}

// Unlike blank-only text, empty text fails with no report at all.
void tst_JsonReader::emptyText()
{
    Json::Reader reader;
    Json::Value root;
    QVERIFY(!reader.parse(std::string(), root, true));
    QCOMPARE(reader.getFormattedErrorMessages(), std::string());
}

// A successful parse clears the report left by an earlier failure on the same reader. The test
// expects g_index to equal the two members that parse inserted.
void tst_JsonReader::readerReuse()
{
    Json::Reader reader;
    Json::Value root;
    QVERIFY(!reader.parse("[1,]", root, true));
    QVERIFY(!reader.getFormattedErrorMessages().empty());
    QVERIFY(reader.parse("{\"b\":1,\"a\":2}", root, true));
    QCOMPARE(reader.getFormattedErrorMessages(), std::string());
    QCOMPARE(Json::g_index, 2);
    QVERIFY(!reader.parse("\n\n[2 3]", root, true));
    QCOMPARE(QByteArray::fromStdString(reader.getFormattedErrorMessages()),
             QByteArray("* Line 3, Column 4\n  Missing ',' or ']' in array declaration\n"));
}

// Package builds parse on worker threads while the editor parses on the GUI
// thread: a parse elsewhere must not move this thread's counter.
void tst_JsonReader::sortIndexCounterPerThread()
{
    // With this thread's counter at 100, the worker's three-member parse must read 3 on its
    // thread. Afterwards this thread must still read 100.
    Json::g_index = 100;
    const PoolTask<int> other = PoolTask<int>::start([] {
        Json::Reader reader;
        Json::Value root;
        reader.parse("{\"a\":1,\"b\":2,\"c\":3}", root, true);
        return Json::g_index;
    });
    QCOMPARE(other.result(), 3);
    QCOMPARE(Json::g_index, 100);
}

TAVRIN_TEST_MAIN(tst_JsonReader)
#include "tst_jsonreader.moc"
