// The widget-free find against the editor's own find-all on the same text:
// letter case, whole words (non-ASCII word characters, punctuation and
// symbols included), several matches on one line, lines and their texts
// (pieces of the long ones, whatever characters stand where a piece ends).

#include "tests/common/testmain.h"

#include "editor/linepiece.h"
#include "editor/textdocument.h"
#include "editor/textfinder.h"

namespace {

// The editor's own find-all over the same text.
QVector<LineMatch> editorFindAll(const QString& text, const QString& expression, bool caseSensitive, bool wholeWord)
{
    // Hits are appended in the order the editor reports them; an empty vector means findAllFirst
    // found nothing, which is the result expected for the empty-expression and no-match rows.
    QVector<LineMatch> matches;
    // The document gets no parent widgets, and UTF-8 is switched on before the text goes in, so
    // the Chinese, accented and four-byte rows reach the editor's search as UTF-8.
    TextDocument editor(nullptr, nullptr);
    editor.setUtf8(true);
    editor.setText(text);
    LineMatch match;
    // Only the first call takes the search settings; findAllNext continues the same search and
    // overwrites the one LineMatch, which is why each hit is appended by value before the next
    // call.
    if (!editor.findAllFirst(match.line, match.text, expression, false, caseSensitive, wholeWord))
        return matches;
    do {
        matches.append(match);
    } while (editor.findAllNext(match.line, match.text));
    return matches;
}

// Flattens the matches to "line:text" pairs joined by '|', e.g. (1, "a b") and (3, "x") give "1:a
// b|3:x", so two results compare equal only with the same lines, texts and order, and a failure
// prints both.
QString describe(const QVector<LineMatch>& matches)
{
    QStringList parts;
    for (const LineMatch& m : matches)
        parts << QStringLiteral("%1:%2").arg(m.line).arg(m.text);
    return parts.join(QLatin1Char('|'));
}

} // namespace

class tst_TextFinder : public QObject {
    Q_OBJECT

private slots:
    void sameAsTheEditor_data();
    void sameAsTheEditor();
};

void tst_TextFinder::sameAsTheEditor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expression");
    // Each row is run under all four combinations of case and whole-word settings, but this count
    // is checked for only one of them; the others are checked only against the editor.
    QTest::addColumn<int>("count");  // of the case-sensitive whole-word search

    struct Case {
        const char* name;
        const char* text;
        const char* expression;
        int count;
    };
    // Worked count: in "Find FIND find fInD" the case-sensitive whole-word search for "find"
    // accepts only the third word, giving 1; "aaa\naa" gives 0 for "a" because every "a" touches
    // another letter.
    const Case cases[] = {
        {"word against longer word", "find finding find\nrefind find_x", "find", 2},
        {"letter case", "Find FIND find fInD", "find", 1},
        {"operator between blanks or letters", "a == b === c\nd==e", "==", 2},
        {"operator inside a longer run", "x ===== y", "==", 0},
        {"word before punctuation", "x.foo(y) foo_bar foo2 (foo)", "foo", 2},
        {"underscore is a word character", "__init__ _ a_", "_", 1},
        {"digits", "x1 1 11 1.5", "1", 2},
        {"several on one line", "aaa\naa", "a", 0},
        {"overlapping candidates", "aaaa\naaaaa", "aa", 0},
        {"blank inside the expression", "a b  a b\ta b", "a b", 3},
        {"lines", "one\ntwo one\n\nthree one\none", "one", 4},
        {"Chinese words", "中文 中文字 中文\n名字，名字　名字", "中文", 2},
        {"Chinese between punctuation", "名字，名字　名字(名字)", "名字", 4},
        {"accented letters", "éclair éclairs Éclair", "éclair", 1},
        {"combining mark", "cafe\u0301 cafe", "cafe", 1},
        {"case folding beyond ASCII", "ÄBC äbc ÄbC", "äbc", 1},
        {"Greek sigma forms", "ΣΊΣΥΦΟΣ σίσυφος σίσυφοσ", "σίσυφος", 1},
        {"Kelvin and long s", "\u212Aelvin kelvin \u017Fun sun", "kelvin", 1},
        {"symbol outside the basic plane", "a\U0001F600b \U0001F600 \U0001F600\U0001F600", "\U0001F600", 2},
        {"letter outside the basic plane", "\U00010400\U00010428 \U00010428", "\U00010428", 1},
        {"currency and maths symbols", "a+b +=c €5 €€", "€", 1},
        {"tabs and control characters", "\tfoo\x01" "foo\x7f" "foo", "foo", 3},
        {"dotted and dotless i", "İstanbul istanbul ıstanbul ISTANBUL", "istanbul", 1},
        {"empty expression", "anything", "", 0},
        {"no match", "nothing here", "zzz", 0},
    };
    for (const Case& c : cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.text) << QString::fromUtf8(c.expression) << c.count;

    // Long lines: the editor reads only the bytes around a match, and its
    // pieces must be those of the whole line.
    const QString filler = QStringLiteral("x=1;").repeated(150);
    // Filler is "x=1;" 150 times, 600 characters, so the first line holds three "find"s far apart;
    // the second line adds the fourth.
    QTest::newRow("long line: matches at its start, middle and end")
        << "find " + filler + " find " + filler + " find\nfind" << "find" << 4;
    // kLinePieceChars - 4 blanks-free letters plus " find" (5 characters) make the line
    // kLinePieceChars + 1 characters long, so its last character starts a new piece.
    QTest::newRow("line one longer than a piece")
        << QStringLiteral("y").repeated(kLinePieceChars - 4) + " find" << "find" << 1;
    // One letter fewer than the row above: the line is exactly kLinePieceChars characters, and
    // "find" ends on the piece's last character.
    QTest::newRow("line as long as a piece")
        << QStringLiteral("y").repeated(kLinePieceChars - 5) + " find" << "find" << 1;
    // 120 repeats of four characters give 480 characters, 1440 UTF-8 bytes, so both "名字" stand far
    // from the line's start and one of them ends the line.
    const QString chinese = QString::fromUtf8("中文字，").repeated(120);
    QTest::newRow("long Chinese line")
        << chinese + QString::fromUtf8("名字 ") + chinese + QString::fromUtf8(" 名字") << QString::fromUtf8("名字") << 2;
    // Four-byte characters on either side of where pieces are cut.
    for (int shift = 0; shift < 4; ++shift) {
        // The 0 to 3 ASCII letters before the 200 four-byte characters shift them by 0 to 3 bytes,
        // so across the four rows the characters start at every byte offset modulo 4.
        const QString faces = QString::fromUtf8("\U0001F600").repeated(200);
        QTest::newRow(qPrintable(QStringLiteral("characters outside the basic plane, shift %1").arg(shift)))
            << QStringLiteral("a").repeated(shift) + faces + " find " + QStringLiteral("b").repeated(shift) + faces
            << "find" << 1;
    }
}

void tst_TextFinder::sameAsTheEditor()
{
    QFETCH(QString, text);
    QFETCH(QString, expression);
    QFETCH(int, count);

    for (const bool caseSensitive : {true, false}) {
        for (const bool wholeWord : {false, true}) {
            // Both searches run on the same text with the same settings; ours is the widget-free
            // TextFinder.
            const QVector<LineMatch> ours = findAllLines(text, TextFinder(expression, caseSensitive, wholeWord));
            const QVector<LineMatch> editor = editorFindAll(text, expression, caseSensitive, wholeWord);
            // Compared through describe so the failure message shows both lists and the settings
            // that produced them.
            QVERIFY2(describe(ours) == describe(editor),
                     qPrintable(QStringLiteral("case %1 whole %2\n ours:   %3\n editor: %4")
                                    .arg(caseSensitive).arg(wholeWord).arg(describe(ours), describe(editor))));
            // Only the case-sensitive whole-word pass is checked against the row's count, the one
            // the count column describes.
            if (caseSensitive && wholeWord)
                QCOMPARE(ours.size(), count);
        }
    }
}

TAVRIN_TEST_MAIN(tst_TextFinder)
#include "tst_textfinder.moc"
