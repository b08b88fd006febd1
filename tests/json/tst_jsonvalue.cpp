// The JSON value model: member order by name and by insertion, the sort
// index counter, the kinds each operation accepts, copies and comments.

#include "tests/common/testmain.h"

#include "json/json_reader.h"
#include "tests/json/jsontree.h"

namespace {

// On failure this only warns and returns root as the reader left it, so the test itself reports
// the mismatch later.
Json::Value parsed(const std::string& text)
{
    Json::Reader reader;
    Json::Value root;
    if (!reader.parse(text, root, true))
        qWarning("parse failed: %s", reader.getFormattedErrorMessages().c_str());
    return root;
}

// Converts the names to a QStringList so that QCOMPARE can print both sides.
QStringList names(const Json::Value::Members& members)
{
    QStringList list;
    for (const std::string& name : members)
        list << QString::fromStdString(name);
    return list;
}

// Each enumerator selects one call in wrongKind that must throw Json::LogicError.
enum Operation {
    memberNamesOfArray,
    writableIndexOfInt,
    readIndexOfObject,
    writableNegativeIndex,
    readNegativeIndex,
    writableNameOfArray,
    readNameOfArray,
    commentWithoutSlash,
};

} // namespace

// Lets Operation serve as a QTest data column.
Q_DECLARE_METATYPE(Operation)

class tst_JsonValue : public QObject {
    Q_OBJECT

private slots:
    void memberNames_data();
    void memberNames();
    void keyedInsert();
    void wrongKind_data();
    void wrongKind();
    void containers();
    void copyAndSwap();
    void comments();
    void stringsAreCounted();
};

// getMemberNames(true) sorts by name, while getMemberNames(false) keeps insertion order.
void tst_JsonValue::memberNames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("byName");
    QTest::addColumn<QStringList>("byInsertion");

    QTest::newRow("three members") << QByteArray("{\"b\":1,\"a\":2,\"c\":3}")
                                   << QStringList{"a", "b", "c"} << QStringList{"b", "a", "c"};
    QTest::newRow("repeated name") << QByteArray("{\"x\":1,\"y\":2,\"x\":3}")
                                   << QStringList{"x", "y"} << QStringList{"x", "y"};
    // In byte order, "a" precedes "ab" as a shorter prefix. é starts with byte C3, which as
    // unsigned is above z's 7A, so é sorts last.
    QTest::newRow("bytes compared unsigned, shorter first")
        << QByteArray("{\"b\":1,\"\xc3\xa9\":2,\"ab\":3,\"a\":4,\"z\":5}")
        << QStringList{"a", "ab", "b", "z", QString::fromUtf8("\xc3\xa9")}
        << QStringList{"b", QString::fromUtf8("\xc3\xa9"), "ab", "a", "z"};
    QTest::newRow("bare member") << QByteArray("\"only\":1") << QStringList{"only"} << QStringList{"only"};
    // A null value gives empty name lists rather than throwing, unlike an array in wrongKind.
    QTest::newRow("null value") << QByteArray("null") << QStringList() << QStringList();
}

void tst_JsonValue::memberNames()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, byName);
    QFETCH(QStringList, byInsertion);
    const Json::Value root = parsed(text.toStdString());
    QCOMPARE(names(root.getMemberNames(true)), byName);
    QCOMPARE(names(root.getMemberNames(false)), byInsertion);
}

void tst_JsonValue::keyedInsert()
{
    // The second object's indexes are higher than the first's; only the
    // order inside one object matters.
    const Json::Value list = parsed("[{\"b\":1,\"a\":2},{\"a\":1,\"b\":2}]");
    QCOMPARE(names(list[1].getMemberNames(false)), (QStringList{"a", "b"}));
    // Two objects of two members each advance the counter to 4 over the whole parse.
    QCOMPARE(Json::g_index, 4);

    Json::Value value;
    Json::g_index = 10;
    // A writable look-up on a null value turns it into an object and inserts a null member. The
    // counter goes from 10 to 11.
    value["first"];
    QCOMPARE(value.type(), Json::objectValue);
    QCOMPARE(value.size(), 1u);
    QCOMPARE(value["first"].type(), Json::nullValue);
    QCOMPARE(Json::g_index, 11); // the look-up above found the member
    // Adding second takes the counter to 12. Writing first again reuses its slot, so the counter
    // stays at 12 and first stays ahead of second.
    value["second"] = Json::Value(2);
    value["first"] = Json::Value(1);
    QCOMPARE(Json::g_index, 12);
    QCOMPARE(names(value.getMemberNames(false)), (QStringList{"first", "second"}));
    QCOMPARE(names(value.getMemberNames(true)), (QStringList{"first", "second"}));

    const Json::Value& constant = value;
    // A const look-up of a missing name returns null without inserting a member or moving the
    // counter.
    QCOMPARE(constant["missing"].type(), Json::nullValue);
    QCOMPARE(value.size(), 2u);
    QCOMPARE(Json::g_index, 12);
}

void tst_JsonValue::wrongKind_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("names of an array") << memberNamesOfArray
                                       << QByteArray("in Json::Value::getMemberNames(), value must be objectValue");
    QTest::newRow("writable index of an int") << writableIndexOfInt
                                              << QByteArray("in Json::Value::operator[](ArrayIndex): requires arrayValue");
    QTest::newRow("read index of an object") << readIndexOfObject
                                             << QByteArray("in Json::Value::operator[](ArrayIndex)const: requires arrayValue");
    QTest::newRow("writable negative index") << writableNegativeIndex
                                             << QByteArray("in Json::Value::operator[](int index): index cannot be negative");
    QTest::newRow("read negative index") << readNegativeIndex
                                         << QByteArray("in Json::Value::operator[](int index) const: index cannot be negative");
    QTest::newRow("writable name of an array") << writableNameOfArray
                                               << QByteArray("in Json::Value::resolveReference(key, end): requires objectValue");
    QTest::newRow("read name of an array") << readNameOfArray
                                           << QByteArray("in Json::Value::find(key, end, found): requires objectValue or nullValue");
    QTest::newRow("comment without a slash") << commentWithoutSlash
                                             << QByteArray("in Json::Value::setComment(): Comments must start with /");
}

// Each case must throw Json::LogicError with exactly the row's message. If the call returns
// normally, QFAIL ends the row.
void tst_JsonValue::wrongKind()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, message);
    Json::Value array(Json::arrayValue);
    Json::Value object(Json::objectValue);
    Json::Value number(5);
    const Json::Value& constArray = array;
    const Json::Value& constObject = object;
    try {
        switch (operation) {
        case memberNamesOfArray:
            array.getMemberNames(false);
            break;
        case writableIndexOfInt:
            // The 0u literal picks the ArrayIndex overload, while -1 below picks the int overload
            // that checks for a negative index.
            number[0u];
            break;
        case readIndexOfObject:
            constObject[0u];
            break;
        case writableNegativeIndex:
            array[-1];
            break;
        case readNegativeIndex:
            constArray[-1];
            break;
        case writableNameOfArray:
            array["a"];
            break;
        case readNameOfArray:
            constArray["a"];
            break;
        case commentWithoutSlash:
            number.setComment("# not a comment", Json::placeBefore);
            break;
        }
        QFAIL("no exception");
    } catch (const Json::LogicError& e) {
        QCOMPARE(QByteArray(e.what()), message);
    }
}

void tst_JsonValue::containers()
{
    Json::Value array;
    // Writing index 5 turns null into an array of size 6, with positions 0 to 4 left null.
    array[5u] = Json::Value(true);
    QCOMPARE(array.type(), Json::arrayValue);
    QCOMPARE(array.size(), 6u); // the highest index plus one
    const Json::Value& constArray = array;
    // A const read past the filled slots returns null and leaves the size at 6.
    QCOMPARE(constArray[2u].type(), Json::nullValue);
    QCOMPARE(array.size(), 6u);
    QCOMPARE(array[2].type(), Json::nullValue); // the writable form inserts
    // Null and a string both report size 0.
    QCOMPARE(Json::Value().size(), 0u);
    QCOMPARE(Json::Value("text").size(), 0u);

    // The fragment kinds take index and keyed access like their plain kinds.
    Json::Value sequence(Json::sequenceValue);
    // The sequence kind accepts index writes like an array, yet isArray() is false for it.
    sequence[0u] = Json::Value(1);
    sequence[1u] = Json::Value(2);
    QCOMPARE(sequence.size(), 2u);
    QVERIFY(!sequence.isArray());
    // The pair kind takes keyed writes and lists its names, yet isObject() is false for it.
    Json::Value pair(Json::pairValue);
    pair["a"] = Json::Value(1);
    QCOMPARE(pair.size(), 1u);
    QVERIFY(!pair.isObject());
    QCOMPARE(names(pair.getMemberNames(true)), QStringList{"a"});

    // Binding the temporary to a const reference keeps it alive to the end of the scope. Reads
    // through it must give null, not throw.
    const Json::Value& null = Json::Value();
    QCOMPARE(null[3u].type(), Json::nullValue);
    QCOMPARE(null["x"].type(), Json::nullValue);
    QVERIFY(null.getMemberNames(false).empty());
}

// The copy is changed deeply, but the original's dump, comments included, must not change. The
// copy keeps the before-comment read from "// c".
void tst_JsonValue::copyAndSwap()
{
    Json::Value original = parsed("// c\n{\"a\":[1,{\"b\":\"x\"}]}");
    const std::string before = JsonTree::dump(original, true);
    Json::Value copy = original;
    copy["a"][1]["b"] = Json::Value("changed");
    copy["a"][1].setComment("// new", Json::placeSameLine);
    QCOMPARE(JsonTree::dump(original, true), before);
    QCOMPARE(JsonTree::dump(copy), std::string("{a=[i:1,{b=s:\"changed\"}]}"));
    QVERIFY(copy.hasComment(Json::placeBefore));

    Json::Value x(1);
    x.setComment("// x", Json::placeBefore);
    Json::Value y("y");
    y.setComment("// y", Json::placeBefore);
    // swapPayload exchanges only the values, so each side keeps its comment. swap then exchanges
    // values and comments, bringing x back to 1 with "// y".
    x.swapPayload(y);
    QCOMPARE(JsonTree::dump(x, true), std::string("s:\"y\"#b(// x)"));
    QCOMPARE(JsonTree::dump(y, true), std::string("i:1#b(// y)"));
    x.swap(y);
    QCOMPARE(JsonTree::dump(x, true), std::string("i:1#b(// y)"));
    // Assigning a new value also drops x's before-comment, as the plain dump shows.
    x = Json::Value(2.5);
    QCOMPARE(JsonTree::dump(x, true), std::string("r:2.5"));
}

void tst_JsonValue::comments()
{
    Json::Value value(1);
    QVERIFY(!value.hasComment(Json::placeBefore));
    value.setComment("// one\n", Json::placeBefore);
    QCOMPARE(value.getComment(Json::placeBefore), std::string("// one"));
    value.setComment("/* two */\n\n", Json::placeBefore);
    QCOMPARE(value.getComment(Json::placeBefore), std::string("/* two */\n"));
    value.setComment("// after", Json::placeAfter);
    QVERIFY(value.hasComment(Json::placeAfter));
    QVERIFY(!value.hasComment(Json::placeSameLine));
    // A place with no comment returns an empty string.
    QCOMPARE(value.getComment(Json::placeSameLine), std::string());
}

void tst_JsonValue::stringsAreCounted()
{
    // The string is built with length 3, so its zero byte is part of the value. getString and
    // asString must both report all three bytes.
    const Json::Value value(std::string("a\0b", 3));
    const char* begin = nullptr;
    const char* end = nullptr;
    QVERIFY(value.getString(&begin, &end));
    QCOMPARE(end - begin, 3);
    QCOMPARE(value.asString(), std::string("a\0b", 3));
    // getString returns false for a value that is not a string.
    QVERIFY(!Json::Value(1).getString(&begin, &end));

    Json::Value object;
    // The zero byte makes "k\0x" a name of its own, apart from "k", so the object holds two
    // members. Sorted by name, "k" comes first as the shorter prefix.
    object[std::string("k\0x", 3)] = Json::Value(1);
    object["k"] = Json::Value(2);
    QCOMPARE(object.size(), 2u);
    QCOMPARE(object.getMemberNames(true).front(), std::string("k"));
}

TAVRIN_TEST_MAIN(tst_JsonValue)
#include "tst_jsonvalue.moc"
