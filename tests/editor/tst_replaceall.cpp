// Replace all in one pass: the text it leaves, the count, replacements that
// hold the searched text, the caret, one undo step, and the markers and
// closed folds of the document.

#include "tests/common/testmain.h"

#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>

#include <QSignalSpy>

#include "editor/replaceall.h"

namespace {

// Returns the caret as a byte offset, because Scintilla positions count bytes in UTF-8 mode, which
// is how caretKeepsItsPlace gives its rows.
long caretPosition(QsciScintilla& editor)
{
    return editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
}

QList<long> markerLines(QsciScintilla& editor)
{
    QList<long> lines;
    // SCI_MARKERNEXT with mask -1 finds the next line at or after the start that holds any marker
    // number, or -1 when none is left. Searching again from l + 1 keeps the same line from being
    // found twice, so the lines come out ascending, with each line listed once.
    for (long l = editor.SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 0UL, -1L); l >= 0;
         l = editor.SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, static_cast<unsigned long>(l + 1), -1L))
        lines << l;
    return lines;
}

} // namespace

class tst_ReplaceAll : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void caretKeepsItsPlace_data();
    void caretKeepsItsPlace();
    void oneUndoStep();
    void markersStayOnTheirLines();
    void closedFoldsStayClosed();
    void readOnlyEditor();
};

// Each row gives the count of original matches. Replacements are not searched again, so "a a\na"
// with "aa" stops at 3, and "abab" with "a" gives "aa" after 2.
void tst_ReplaceAll::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");

    QTest::newRow("replacement holds the searched text")
        << "a a\na" << "a" << "aa" << true << false << "aa aa\naa" << 3;
    QTest::newRow("replacement is the searched text twice around")
        << "foo(foo)" << "foo" << "foo.foo" << true << false << "foo.foo(foo.foo)" << 2;
    QTest::newRow("matches made by replacing are not replaced")
        << "abab" << "ab" << "a" << true << false << "aa" << 2;
    QTest::newRow("whole words only") << "find finding find" << "find" << "seek" << true << true << "seek finding seek" << 2;
    QTest::newRow("case ignored") << "Tap tap TAP" << "tap" << "touch" << false << false << "touch touch touch" << 3;
    QTest::newRow("case kept") << "Tap tap TAP" << "tap" << "touch" << true << false << "Tap touch TAP" << 1;
    QTest::newRow("text beyond ASCII around the matches")
        << QString::fromUtf8("中文 foo 😀 foo\n名字foo") << "foo" << QString::fromUtf8("点击")
        << true << false << QString::fromUtf8("中文 点击 😀 点击\n名字点击") << 3;
    // Both "x" are whole words, so replacing them with nothing leaves " = 1 -- " and a count of 2.
    QTest::newRow("replaced by nothing") << "x = 1 -- x" << "x" << "" << true << true << " = 1 -- " << 2;
    QTest::newRow("no match") << "nothing" << "zzz" << "y" << true << false << "nothing" << 0;
    QTest::newRow("empty search text") << "abc" << "" << "y" << true << false << "abc" << 0;
}

void tst_ReplaceAll::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(QString, expected);
    QFETCH(int, count);

    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setText(text);
    // The spy is attached after setText, so it sees only changes made by the replace.
    QSignalSpy changed(&editor, &QsciScintilla::textChanged);
    QCOMPARE(replaceAllInEditor(&editor, search, replacement, caseSensitive, wholeWord), count);
    QCOMPARE(editor.text(), expected);
    // textChanged must fire exactly when something was replaced, and never on 0 matches.
    QCOMPARE(changed.isEmpty(), count == 0);
}

void tst_ReplaceAll::caretKeepsItsPlace_data()
{
    // The matches start at bytes 3 and 10, and each grows by 3 bytes. Caret 8 comes after one
    // match, so 8 + 3 = 11. Caret 11 lies inside the second match, at 10..13, and lands at 13,
    // where that replacement now starts. Caret 16 becomes 16 + 6 = 22, the new end.
    QTest::addColumn<int>("caret");     // in "ab foo cd foo ef", bytes
    QTest::addColumn<int>("expected");  // in "ab longer cd longer ef"
    QTest::newRow("before every match") << 1 << 1;
    QTest::newRow("after one match") << 8 << 11;
    QTest::newRow("inside a match") << 11 << 13;
    QTest::newRow("at the end") << 16 << 22;
}

void tst_ReplaceAll::caretKeepsItsPlace()
{
    QFETCH(int, caret);
    QFETCH(int, expected);
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setText(QStringLiteral("ab foo cd foo ef"));
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(caret));
    QCOMPARE(replaceAllInEditor(&editor, QStringLiteral("foo"), QStringLiteral("longer"), true, false), 2);
    QCOMPARE(editor.text(), QStringLiteral("ab longer cd longer ef"));
    QCOMPARE(caretPosition(editor), long(expected));
}

void tst_ReplaceAll::oneUndoStep()
{
    QsciScintilla editor;
    editor.setUtf8(true);
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("line %1 old\n").arg(i);
    editor.setText(text);
    editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // Each line holds "old" once as a whole word, so there are 500 matches.
    QCOMPARE(replaceAllInEditor(&editor, QStringLiteral("old"), QStringLiteral("new"), true, true), 500);
    QVERIFY(!editor.text().contains(QLatin1String("old")));
    editor.undo();
    QCOMPARE(editor.text(), text);
    QVERIFY(!editor.isUndoAvailable());
    editor.redo();
    QCOMPARE(editor.text().count(QLatin1String("new")), 500);
}

void tst_ReplaceAll::markersStayOnTheirLines()
{
    QsciScintilla editor;
    editor.setUtf8(true);
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("call(old, %1)\n").arg(i);
    editor.setText(text);
    editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // The marked lines cover the first line, adjacent pairs and the last line. line % 2 alternates
    // marker numbers 0 and 1, and markerLines sees both because it searches with mask -1.
    const QList<long> marked = {0, 1, 57, 58, 200, 299};
    for (const long line : marked)
        editor.SendScintilla(QsciScintillaBase::SCI_MARKERADD, static_cast<unsigned long>(line), line % 2);
    QCOMPARE(replaceAllInEditor(&editor, QStringLiteral("old"), QStringLiteral("renamed"), true, false), 300);
    QCOMPARE(markerLines(editor), marked);
    QCOMPARE(editor.text(50), QStringLiteral("call(renamed, 50)\n"));
    // Undoing must restore both the text and the markers on the same lines.
    editor.undo();
    QCOMPARE(editor.text(), text);
    QCOMPARE(markerLines(editor), marked);
}

void tst_ReplaceAll::closedFoldsStayClosed()
{
    QsciScintilla editor;
    QsciLexerLua lexer;
    editor.setUtf8(true);
    editor.setLexer(&lexer);
    editor.setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    editor.setText(QStringLiteral("function a()\n  old()\n  old()\nend\nfunction b()\n  old()\nend\n"));
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    editor.SendScintilla(QsciScintillaBase::SCI_FOLDLINE, 0UL, QsciScintillaBase::SC_FOLDACTION_CONTRACT);
    QVERIFY(!editor.SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 1UL));
    QCOMPARE(replaceAllInEditor(&editor, QStringLiteral("old"), QStringLiteral("new"), true, false), 3);
    QCOMPARE(editor.text(), QStringLiteral("function a()\n  new()\n  new()\nend\nfunction b()\n  new()\nend\n"));
    QVERIFY(!editor.SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 1UL));
    QVERIFY(!editor.SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 2UL));
    QVERIFY(editor.SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 5UL));
}

void tst_ReplaceAll::readOnlyEditor()
{
    QsciScintilla editor;
    editor.setText(QStringLiteral("old old"));
    // On a read-only editor nothing is replaced, and the count reported is 0.
    editor.setReadOnly(true);
    QCOMPARE(replaceAllInEditor(&editor, QStringLiteral("old"), QStringLiteral("new"), true, false), 0);
    QCOMPARE(editor.text(), QStringLiteral("old old"));
}

TAVRIN_TEST_MAIN(tst_ReplaceAll)
#include "tst_replaceall.moc"
