// Shaping of UI-control snippets before their insertion into a layout file:
// the caret's line, the commas between siblings, the width in a linear
// layout, the control ids and the indentation, checked as the exact text the
// document ends with, which must still be valid JSON.

#include "tests/common/testmain.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

#include <memory>

#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "editor/uicommandparser.h"
#include "json/json_reader.h"
#include "json/json_value.h"

namespace {

// A layout document as the editor opens it: UTF-8, tab indentation with
// automatic indentation, the JSON lexer with folding.
struct LayoutEditor {
    // Members are built in declaration order: lexer first so its address is valid for the
    // document, document before editor because editor is a reference to the document's own
    // TextDocument; reordering them breaks construction.
    LayoutEditor() : document(nullptr, QStringLiteral("/p/qmr/ui/layout.json"), &lexer, QFont(), QColor(), nullptr, nullptr),
                     editor(*document.getScintilla())
    {
    }
    // text holds the caret as "|".
    void load(const QString& text)
    {
        // The text must hold exactly one '|'; it marks the caret and is removed before the text
        // reaches the editor.
        const int caret = text.indexOf(QLatin1Char('|'));
        QString plain = text;
        plain.remove(caret, 1);
        editor.setText(plain);
        // Scintilla positions count UTF-8 bytes, not characters: for "中文|" the caret index 2
        // becomes byte position 6.
        const int bytes = plain.left(caret).toUtf8().size();
        editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(bytes));
    }
    // The insertion as the main window makes it.
    void insert(const QString& snippet, const QString& name)
    {
        // The four steps run in this order, each taking the previous step's output: the comma and
        // line break, the width for a linear layout, the id number, then the indentation that
        // fills the %s markers; addText then inserts the result at the caret, leaving the caret
        // after it as the expected texts show.
        uiCommandParser parser;
        QString text = parser.AppendComma(&editor, snippet);
        text = parser.HandleInLinearLayout(&editor, text);
        text = parser.ModifyControlId(&editor, text, name);
        text = parser.AlignCommand(&editor, text);
        editor.addText(text);
    }
    // The document with the caret marked.
    QString withCaret() const
    {
        // The reverse of load: the caret's byte position is marked in the UTF-8 bytes and only
        // then decoded, since inserting into the QString at a byte offset would misplace it after
        // any non-ASCII character.
        QByteArray bytes = editor.text().toUtf8();
        const long pos = editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        bytes.insert(static_cast<int>(pos), '|');
        return QString::fromUtf8(bytes);
    }

    QsciLexerJavaScript lexer;
    ManageDocument document;
    TextDocument& editor;
};

// Templates in the form the command panel's list holds them.
const char kText[] = "{\n\t%s\"view\" : \"text\",\n\t%s\"value\" : \"text文本\",\n\t%s\"style\" : {\n\t%s}\n%s}";
// Each %s marks where AlignCommand puts the caret line's indentation and %d, in kEdit, where
// ModifyControlId puts the id number; until both are replaced the snippet is not valid JSON.
const char kDiv[] = "{\n\t%s\"view\" : \"div\",\n\t%s\"style\" : {\n\t%s},\n\t%s\"subviews\" : [\n\t%s]\n%s}";
const char kEdit[] = "{\n\t%s\"id\" : \"Edit%d\",\n\t%s\"view\" : \"input\"\n%s}";

// Returns whether the text parses as JSON; the reader's formatted messages are written to error
// only on failure, and the text goes to the reader as UTF-8 through toStdString.
bool parses(const QString& text, QString* error)
{
    Json::Reader reader;
    Json::Value root;
    const bool ok = reader.parse(text.toStdString(), root, false);
    if (!ok)
        *error = QString::fromStdString(reader.getFormattedErrorMessages());
    return ok;
}

} // namespace

class tst_UiCommandParser : public QObject {
    Q_OBJECT

private slots:
    void insertion_data();
    void insertion();
    void findValidId_data();
    void findValidId();
    void controlKind_data();
    void controlKind();
    void markersAbsent();
};

// Each row gives the document with its caret as '|', the snippet, the control name passed to
// ModifyControlId, and the exact document expected afterwards, caret included.
void tst_UiCommandParser::insertion_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // With nothing around the caret no comma or line break is added and every %s becomes empty.
    QTest::newRow("empty document")
        << QString("|") << QString(kDiv) << QString("div组件")
        << QString("{\n\t\"view\" : \"div\",\n\t\"style\" : {\n\t},\n\t\"subviews\" : [\n\t]\n}|");

    // The caret line's four blanks replace every %s, so each inner line reads "\t    " and the
    // closing brace "    }".
    QTest::newRow("indented blank line, outside every block")
        << QString("    |") << QString(kText) << QString("text组件")
        << QString("    {\n\t    \"view\" : \"text\",\n\t    \"value\" : \"text文本\",\n\t    \"style\" : {\n\t    }\n    }|");

    // The caret right after a sibling's "}" gets ",", a line break to the automatic "\t\t"
    // indentation, then the snippet whose inner lines carry "\t" and eight blanks.
    QTest::newRow("after the closing brace of a sibling: line break and its comma")
        << QString("{\n\t\"subviews\" : [\n\t\t{\n\t\t\t\"value\" : \"中文\"\n\t\t}|\n\t]\n}")
        << QString(kText) << QString("text组件")
        << QString("{\n\t\"subviews\" : [\n\t\t{\n\t\t\t\"value\" : \"中文\"\n\t\t},\n\t\t{\n"
                   "\t        \"view\" : \"text\",\n\t        \"value\" : \"text文本\",\n"
                   "\t        \"style\" : {\n\t        }\n        }|\n\t]\n}");

    // A sibling follows the blank line, so the comma goes after the inserted snippet rather than
    // before it.
    QTest::newRow("blank line between siblings: no break, comma after the snippet")
        << QString("[\n\t{\n\t\t\"view\" : \"a\"\n\t},\n\t|\n\t{\n\t\t\"view\" : \"b\"\n\t}\n]")
        << QString(kText) << QString("text组件")
        << QString("[\n\t{\n\t\t\"view\" : \"a\"\n\t},\n\t{\n\t    \"view\" : \"text\",\n"
                   "\t    \"value\" : \"text文本\",\n\t    \"style\" : {\n\t    }\n    },|\n"
                   "\t{\n\t\t\"view\" : \"b\"\n\t}\n]");

    // The caret stands before an object on its own line, so the snippet is inserted there and
    // followed by a comma, with no line break added.
    QTest::newRow("before a following object on the same line")
        << QString("[\n\t|{\n\t\t\"view\" : \"b\"\n\t}\n]")
        << QString(kText) << QString("text组件")
        << QString("[\n\t{\n\t    \"view\" : \"text\",\n\t    \"value\" : \"text文本\",\n"
                   "\t    \"style\" : {\n\t    }\n    },|\n\t{\n\t\t\"view\" : \"b\"\n\t}\n]");

    // Both breaks add the bracket line's indentation in blanks to the caret's
    // new line, on top of the automatic indentation.
    QTest::newRow("inside an empty array on one line")
        << QString("{\n\t\"subviews\" : [|]\n}")
        << QString(kText) << QString("text组件")
        << QString("{\n\t\"subviews\" : [\n\t            {\n\t                \"view\" : \"text\",\n"
                   "\t                \"value\" : \"text文本\",\n\t                \"style\" : {\n"
                   "\t                }\n                }|\n\t\t]\n}");

    // In a block whose type is LinearLayout the snippet gets a last member "width" : 100, and the
    // comma after the style's "}" that it needs.
    QTest::newRow("linear layout gets a width")
        << QString("{\n\t\"type\" : \"LinearLayout\",\n\t\"subviews\" : [\n\t\t|\n\t]\n}")
        << QString(kText) << QString("text组件")
        << QString("{\n\t\"type\" : \"LinearLayout\",\n\t\"subviews\" : [\n\t\t{\n"
                   "\t        \"view\" : \"text\",\n\t        \"value\" : \"text文本\",\n"
                   "\t        \"style\" : {\n\t        },\n\t        \"width\" : 100\n        }|\n\t]\n}");

    // The layout type is found even though it is written after the subviews array holding the
    // caret.
    QTest::newRow("linear layout declared after the block")
        << QString("{\n\t\"subviews\" : [\n\t\t|\n\t],\n\t\"type\":\"LinearLayout\"\n}")
        << QString(kEdit) << QString("EditText")
        << QString("{\n\t\"subviews\" : [\n\t\t{\n\t        \"id\" : \"Edit1\",\n"
                   "\t        \"view\" : \"input\",\n\t        \"width\" : 100\n        }|\n\t],\n"
                   "\t\"type\":\"LinearLayout\"\n}");

    // Only LinearLayout adds the width; FrameLayout leaves the snippet's members unchanged.
    QTest::newRow("another layout type gets no width")
        << QString("{\n\t\"type\" : \"FrameLayout\",\n\t\"subviews\" : [\n\t\t|\n\t]\n}")
        << QString(kEdit) << QString("Edit")
        << QString("{\n\t\"type\" : \"FrameLayout\",\n\t\"subviews\" : [\n\t\t{\n"
                   "\t        \"id\" : \"Edit1\",\n\t        \"view\" : \"input\"\n        }|\n\t]\n}");

    // With Edit3 and Edit12 present the new id is Edit13: one past the largest of the kind, not
    // past the count of them or the first gap.
    QTest::newRow("id after the existing ones of the kind")
        << QString("[\n\t{\n\t\t\"id\" : \"Edit3\"\n\t},\n\t{\n\t\t\"id\" : \"Edit12\"\n\t}|\n]")
        << QString(kEdit) << QString("Edit")
        << QString("[\n\t{\n\t\t\"id\" : \"Edit3\"\n\t},\n\t{\n\t\t\"id\" : \"Edit12\"\n\t},\n\t{\n"
                   "\t    \"id\" : \"Edit13\",\n\t    \"view\" : \"input\"\n    }|\n]");
}

void tst_UiCommandParser::insertion()
{
    QFETCH(QString, document);
    QFETCH(QString, snippet);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    LayoutEditor layout;
    layout.load(document);
    layout.insert(snippet, name);
    const QString result = layout.withCaret();
    // The caret marker is not JSON, so it is removed before parsing; the failure message keeps it
    // to show where the insertion happened.
    QString text = result;
    text.remove(QLatin1Char('|'));
    QString error;
    QVERIFY2(parses(text, &error), qPrintable(result + QStringLiteral("\n") + error));
    // Parsing is checked before the exact comparison so a broken insertion reports the reader's
    // message rather than only a text difference.
    QCOMPARE(result, expected);
}

void tst_UiCommandParser::findValidId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("id");

    // The ids cover the cases the rows rely on: " Edit12 " with blanks around it still counts (the
    // Edit row expects 13), "40" is digits only, and "Edit99" under "name" is no id, or the Edit
    // row would give 100.
    const QString ids = QStringLiteral("{\"id\":\"Edit3\"}, { \"id\" : \" Edit12 \" }, {\"id\":\"ComboBox7\"}, "
                                       "{\"id\":\"40\"}, {\"name\":\"Edit99\"}");
    QTest::newRow("largest of the kind plus one") << ids << "Edit" << 13;
    QTest::newRow("other kind") << ids << "ComboBox" << 8;
    QTest::newRow("no id of the kind") << ids << "RadioGroup" << 1;
    // An empty kind counts only ids made of digits, so "40" gives 41.
    QTest::newRow("empty kind counts ids of digits only") << ids << "" << 41;
    QTest::newRow("empty text") << QString() << "Edit" << 1;
    // "Edit5x" has letters after its number, so no Edit id is counted and the first one, 1, is
    // given.
    QTest::newRow("letters after the number are no id") << QString("{\"id\":\"Edit5x\"}") << "Edit" << 1;
    // No int follows these: they are left out, and the number given is
    // still one nobody uses.
    QTest::newRow("the largest 64-bit number")
        << QString("{\"id\":\"Edit3\"}, {\"id\":\"Edit9223372036854775807\"}") << "Edit" << 4;
    // A number past 64 bits is left out like the one above, leaving no Edit id and giving 1.
    QTest::newRow("past 64 bits") << QString("{\"id\":\"Edit99999999999999999999999\"}") << "Edit" << 1;
    // 2147483647 has no int after it and is left out, so Edit8 is the largest counted and 9 is
    // given.
    QTest::newRow("the largest int") << QString("{\"id\":\"Edit2147483647\"}, {\"id\":\"Edit8\"}") << "Edit" << 9;
    // 2147483646 plus one still fits in an int, so the largest int itself is returned.
    QTest::newRow("one below the largest int")
        << QString("{\"id\":\"Edit2147483646\"}") << "Edit" << 2147483647;
    // The one after the largest counted id is the largest int, and taken.
    QTest::newRow("the largest int and the one below it")
        << QString("{\"id\":\"Edit2147483647\"}, {\"id\":\"Edit2147483646\"}") << "Edit" << 1;
    // 2147483646 plus one is the largest int, which is in use, so the smallest id nobody uses is
    // given: 1 and 2 are taken, so 3.
    QTest::newRow("the two largest ints and the smallest ids")
        << QString("{\"id\":\"Edit2147483646\"}, {\"id\":\"Edit1\"}, {\"id\":\"Edit2147483647\"}, "
                   "{\"id\":\"Edit2\"}, {\"id\":\"Edit4\"}")
        << "Edit" << 3;
}

void tst_UiCommandParser::findValidId()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(int, id);
    // FindValidId works on the given text alone; no editor or caret is involved.
    QCOMPARE(uiCommandParser().FindValidId(text, kind), id);
}

void tst_UiCommandParser::controlKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    // The document holds one id of every kind, numbered differently.
    QTest::newRow("radio group") << "RadioGroup组件" << 3;
    QTest::newRow("edit") << "Edit组件" << 5;
    // A name holding both Edit and CheckBoxGroup is given an Edit id, 5.
    QTest::newRow("edit wins over check box group") << "CheckBoxGroupEdit" << 5;
    QTest::newRow("check box group") << "CheckBoxGroup" << 8;
    QTest::newRow("combo box") << "ComboBox" << 10;
    QTest::newRow("linear layout with its blank") << "LinearLayout 组件" << 2;
    // Names with no recognised kind, such as this one and the lower-case "edit" below, fall back
    // to the digits-only ids and get 21, one past 20.
    QTest::newRow("linear layout without blank: digits only") << "LinearLayout" << 21;
    QTest::newRow("case matters") << "edit" << 21;
}

void tst_UiCommandParser::controlKind()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    LayoutEditor layout;
    // The caret is put at the end; ModifyControlId reads the existing ids from the editor's text.
    layout.load(QStringLiteral("[{\"id\":\"RadioGroup2\"},{\"id\":\"Edit4\"},{\"id\":\"CheckBoxGroup7\"},"
                               "{\"id\":\"ComboBox9\"},{\"id\":\"Group1\"},{\"id\":\"20\"}]|"));
    // A one-member snippet with only the %d marker, so the returned text shows the chosen number
    // and nothing else.
    const QString snippet = uiCommandParser().ModifyControlId(&layout.editor, QStringLiteral("\"id\" : \"%d\""), name);
    QCOMPARE(snippet, QStringLiteral("\"id\" : \"%1\"").arg(id));
}

void tst_UiCommandParser::markersAbsent()
{
    LayoutEditor layout;
    layout.load(QStringLiteral("\t\t|"));
    uiCommandParser parser;
    const QString plain = QStringLiteral("{\n\t\"view\" : \"div\"\n}");
    // Without a %d the id step returns the snippet unchanged.
    QCOMPARE(parser.ModifyControlId(&layout.editor, plain, QStringLiteral("Edit")), plain);
    // Without a %s the indentation step returns the snippet unchanged.
    QCOMPARE(parser.AlignCommand(&layout.editor, plain), plain);
    // The caret line's two tabs come out as eight blanks in place of %s.
    QCOMPARE(parser.AlignCommand(&layout.editor, QStringLiteral("%s}")), QStringLiteral("        }"));
}

TAVRIN_TEST_MAIN(tst_UiCommandParser)
#include "tst_uicommandparser.moc"
