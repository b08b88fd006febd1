// The editor engine additions: abbreviation expansion on accepting a
// completion entry, find-all, replace without a find, addText, and the
// abbreviation table and keyword set of the Lua lexer.

#include "tests/common/testmain.h"

#include <Qsci/qscilexerjavascript.h>

#include <memory>
#include <QTimer>

#include "editor/linepiece.h"
#include "editor/lualexer.h"
#include "editor/textdocument.h"
#include "tests/editor/minified.h"

#include <Qsci/qsciapis.h>

#include "editor/calltiplist.h"

#include <QScreen>

namespace {

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

// Shows the completion list for the word before the caret and accepts its
// entry, as Return on the highlighted entry does.
void acceptCompletion(TextDocument& editor, const QString& entry, int typed)
{
    // The entry list goes to the engine as UTF-8 bytes. With one entry, that entry is the
    // highlighted one, and `typed` tells the engine how many characters before the caret belong to
    // the word being completed.
    const QByteArray list = entry.toUtf8();
    editor.SendScintilla(QsciScintilla::SCI_AUTOCSHOW, typed, list.constData());
    // Confirms the list really opened before accepting, so a later mismatch in the text points at
    // the acceptance and not at a list that never appeared.
    QVERIFY(editor.SendScintilla(QsciScintilla::SCI_AUTOCACTIVE));
    // Accepting replaces the last `typed` characters with the entry. For words in the abbreviation
    // table, this is where the editor expands them.
    editor.SendScintilla(QsciScintilla::SCI_AUTOCCOMPLETE);
}

// A Lua editor that completes as the documents do.
void completingLuaEditor(TextDocument& editor, LuaLexer& lua)
{
    // Installs the abbreviation table that readXml returns, the same seven-entry table that
    // resourceTable checks, so accepted abbreviations expand.
    lua.SetCustomKeywordMatch(readXml());
    editor.setLexer(&lua);
    // Completion offers both the lexer's API words and the document's own words, from the first
    // typed character.
    editor.setAutoCompletionSource(QsciScintilla::AcsAll);
    editor.setAutoCompletionThreshold(1);
    // Case-insensitive matching is what lets typed "SPECIA" in longDocumentCompletesFromIndex
    // match speciallyNamedValue.
    editor.setAutoCompletionCaseSensitivity(false);
}

} // namespace

// QTest runs each private slot as a test. A slot with a matching _data slot runs once per row that
// the data slot adds.
class tst_TextDocument : public QObject
{
    Q_OBJECT

private slots:
    void abbreviationTable_data();
    void abbreviationTable();
    void resourceTable();
    void keywordSets();

    void expansion_data();
    void expansion();
    void expansionIsOneUndoStep();
    void twoLineExpansionLeavesSelection();
    void typedAbbreviationExpands();
    void typingOffTheScreen();
    void longDocumentCompletesFromIndex();

    void findAll_data();
    void findAll();
    void bytesAroundTheGap();
    void findAllOnALongLine();
    void indexBuiltWhileTypingGoesOn();
    void indexOfAHugeDocument();
    void findAllLeavesSelection();
    void replaceWithoutFind_data();
    void replaceWithoutFind();
    void replaceDuringOwnFind();
    void addTextReadOnly();
    void currentLine();
};

void tst_TextDocument::abbreviationTable_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("entries");  // name=detail
    // Name and detail lose their surrounding whitespace, but inner lines keep their leading
    // blanks: "\r\n x\r\n y \r\n" becomes "x\r\n y", and the test turns that into "x\n y".
    QTest::newRow("entries trimmed")
        << QByteArray("<customKeywords><customKeyword><name> ab </name><detail>\r\n x\r\n y \r\n</detail>"
                      "</customKeyword></customKeywords>")
        << QStringList{"ab=x\n y"};
    // The entry named b has no detail, so it is dropped. The element named other still counts as
    // an entry, and because it comes after the first entry for a, it replaces the detail 1 with 2.
    QTest::newRow("later entry wins, incomplete skipped")
        << QByteArray("<customKeywords><customKeyword><name>a</name><detail>1</detail></customKeyword>"
                      "<customKeyword><name>b</name></customKeyword>"
                      "<other><name>a</name><detail>2</detail></other></customKeywords>")
        << QStringList{"a=2"};
    // With a root element other than customKeywords, nothing is read even though the children look
    // right.
    QTest::newRow("wrong root") << QByteArray("<keywords><customKeyword><name>a</name><detail>1</detail>"
                                              "</customKeyword></keywords>")
                                << QStringList{};
    // Unterminated XML yields an empty table rather than a partial one.
    QTest::newRow("not XML") << QByteArray("<customKeywords><customKeyword>") << QStringList{};
}

void tst_TextDocument::abbreviationTable()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, entries);
    QStringList read;
    for (const auto& entry : readCustomKeywords(xml))
        read << QString::fromStdString(entry.first + "=" + entry.second).replace("\r\n", "\n");
    QCOMPARE(read, entries);
}

void tst_TextDocument::resourceTable()
{
    const CustomKeywords table = readXml();
    // Seven entries, one for each word in the lexer's keyword set 5 that keywordSets checks.
    QCOMPARE(int(table.size()), 7);
    auto lines = [&](const char* name) {
        // Removing "\r" before splitting makes empty body lines appear as empty strings.
        // Blank-only lines, such as the eight blanks inside fori, keep their blanks.
        return QString::fromStdString(table.at(name)).remove('\r').split('\n');
    };
    QCOMPARE(lines("ifi"), (QStringList{"if true then", "", "end"}));
    QCOMPARE(lines("ife"), (QStringList{"if true then", "", "else", "", "end"}));
    QCOMPARE(lines("fori"), (QStringList{"for tmpi=1,10 do", "        ", "end"}));
    QCOMPARE(lines("repeatun"), (QStringList{"repeat", "", "until true"}));
    QCOMPARE(lines("forpa").first(), QStringLiteral("for k,v in pairs(t) do"));
}

void tst_TextDocument::keywordSets()
{
    LuaLexer lexer;
    // Set 5 holds the abbreviation names, so the lexer styles them as keywords. Set 1 holds the
    // ordinary Lua keywords, and set 6 does not exist, which gives a null pointer.
    QCOMPARE(QByteArray(lexer.keywords(5)), QByteArray("ifi ife whilet fori forip forpa repeatun"));
    QVERIFY(QByteArray(lexer.keywords(1)).contains("function"));
    QVERIFY(!lexer.keywords(6));
    QCOMPARE(lexer.description(16), QStringLiteral("User defined 1"));
    // Without a table, GetKeywordDetails answers the word itself. Lookup is case-sensitive, so
    // "IFI" is not found and comes back unchanged even after "ifi" is installed.
    QCOMPARE(lexer.GetKeywordDetails("ifi"), std::string("ifi"));  // no table installed
    lexer.SetCustomKeywordMatch({{"ifi", "X"}});
    QCOMPARE(lexer.GetKeywordDetails("ifi"), std::string("X"));
    QCOMPARE(lexer.GetKeywordDetails("IFI"), std::string("IFI"));
}

void tst_TextDocument::expansion_data()
{
    QTest::addColumn<QString>("lexer");  // lua, json or none
    QTest::addColumn<QString>("before");  // the line, the word typed at its end
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretLine");
    QTest::addColumn<int>("caretIndex");

    QTest::newRow("after a tab") << "lua" << "\tifi" << "ifi" << 3 << "\tif true then\n    \n    end" << 1 << 4;
    // Indentation "  " is added before the stored eight blanks, giving ten. The caret stops after
    // the added indentation (index 2), before the stored blanks, so it sits at the start of the
    // stored second line.
    QTest::newRow("after blanks, stored blanks kept")
        << "lua" << "  fori" << "fori" << 4 << "  for tmpi=1,10 do\n          \n  end" << 1 << 2;
    // Tab then two blanks reaches column 6 at tab width 4, so the continuation lines start with
    // six blanks.
    QTest::newRow("tab and blanks") << "lua" << "\t  ifi" << "ifi" << 3 << "\t  if true then\n      \n      end"
                                    << 1 << 6;
    QTest::newRow("no indentation") << "lua" << "ifi" << "ifi" << 3 << "if true then\n\nend" << 1 << 0;
    QTest::newRow("partly typed word") << "lua" << "x = 1\nwh" << "whilet" << 2 << "x = 1\nwhile true do\n\nend"
                                       << 2 << 0;
    // An entry outside the table is inserted as plain text: "\tprint" is six characters, so the
    // caret sits at index 6 on the same line.
    QTest::newRow("not in the table") << "lua" << "\tpri" << "print" << 3 << "\tprint" << 0 << 6;
    // Under the JavaScript lexer or no lexer, "ifi" simply replaces itself, so the text is
    // unchanged and the caret stays at its end.
    QTest::newRow("JSON never expands") << "json" << "ifi" << "ifi" << 3 << "ifi" << 0 << 3;
    QTest::newRow("no lexer never expands") << "none" << "ifi" << "ifi" << 3 << "ifi" << 0 << 3;
}

void tst_TextDocument::expansion()
{
    QFETCH(QString, lexer);
    QFETCH(QString, before);
    QFETCH(QString, entry);
    QFETCH(int, typed);
    QFETCH(QString, after);
    QFETCH(int, caretLine);
    QFETCH(int, caretIndex);

    LuaLexer lua;
    lua.SetCustomKeywordMatch(readXml());
    QsciLexerJavaScript json;
    TextDocument editor(nullptr, nullptr);
    editor.setUtf8(true);
    // The tab width fixes how many blanks a tab in the typed line's indentation turns into on the
    // continuation lines.
    editor.setTabWidth(4);
    if (lexer == "lua")
        editor.setLexer(&lua);
    else if (lexer == "json")
        editor.setLexer(&json);
    editor.setText(before);
    // The caret must sit right after the typed word, because acceptCompletion counts `typed`
    // characters back from it.
    editor.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    acceptCompletion(editor, entry, typed);
    QCOMPARE(editor.text(), after);
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    QCOMPARE(line, caretLine);
    QCOMPARE(index, caretIndex);
    // After acceptance, expanded or not, no completion list stays open.
    QVERIFY(!editor.SendScintilla(QsciScintilla::SCI_AUTOCACTIVE));
    editor.setLexer(nullptr);
}

void tst_TextDocument::expansionIsOneUndoStep()
{
    LuaLexer lua;
    lua.SetCustomKeywordMatch(readXml());
    TextDocument editor(nullptr, nullptr);
    editor.setLexer(&lua);
    editor.setText("\tife");
    // Emptying the undo buffer keeps setText out of the history, so the only undoable action is
    // the acceptance itself.
    editor.SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    editor.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    acceptCompletion(editor, "ife", 3);
    // ife expands to five lines (if, body, else, body, end).
    QCOMPARE(editor.lines(), 5);
    editor.undo();
    QCOMPARE(editor.text(), QStringLiteral("\tife"));
    // A single undo restores the typed word and leaves nothing more to undo. The replacement and
    // the expansion therefore form one undo step.
    QVERIFY(!editor.isUndoAvailable());
    editor.setLexer(nullptr);
}

void tst_TextDocument::twoLineExpansionLeavesSelection()
{
    LuaLexer lua;
    lua.SetCustomKeywordMatch({{"two", "first\nsecond"}});
    TextDocument editor(nullptr, nullptr);
    editor.setTabWidth(4);
    editor.setLexer(&lua);
    editor.setText("\ttwo");
    editor.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    acceptCompletion(editor, "two", 3);
    // The continuation line gets four blanks for the tab, matching tab width 4, rather than a copy
    // of the tab.
    QCOMPARE(editor.text(), QStringLiteral("\tfirst\n    second"));
    // When the expansion's second line has text, that text is selected, so typing overwrites it.
    QCOMPARE(editor.selectedText(), QStringLiteral("second"));
    editor.setLexer(nullptr);
}

void tst_TextDocument::typedAbbreviationExpands()
{
    // As the user does it: typing opens the list, Return accepts.
    LuaLexer lua;
    TextDocument editor(nullptr, nullptr);
    completingLuaEditor(editor, lua);
    // A shown, exposed window is needed for key clicks to reach the viewport and for the
    // completion list to open.
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The lexer's completion list is ready once it is built.
    QVERIFY(!qobject_cast<CallTipList*>(lua.apis())->isPreparing());
    QTest::keyClicks(editor.viewport(), "repeatu");
    // The list opens from the event loop, so the check polls until it appears.
    QTRY_VERIFY(editor.SendScintilla(QsciScintilla::SCI_AUTOCACTIVE));
    QTest::keyClick(editor.viewport(), Qt::Key_Return);
    // With no indentation before the typed word, repeatun expands exactly as stored.
    QCOMPARE(editor.text(), QStringLiteral("repeat\n\nuntil true"));
    editor.setLexer(nullptr);
}

void tst_TextDocument::typingOffTheScreen()
{
    // A window partly off the desktop: the caret lies on no screen.  Typing
    // goes on without the completion list (the engine would fail placing it).
    TextDocument editor(nullptr, nullptr);
    editor.setAutoCompletionSource(QsciScintilla::AcsAll);
    editor.setAutoCompletionThreshold(1);
    editor.setText("print(1)\n");
    // The window is placed 50 pixels beyond the bottom-right corner of the primary screen, so its
    // caret position maps to no screen.
    editor.setGeometry(QRect(QGuiApplication::primaryScreen()->geometry().bottomRight() + QPoint(50, 50),
                             QSize(300, 200)));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClicks(editor.viewport(), "pri");
    // Every typed character arrived even though no list could be shown.
    QCOMPARE(editor.text(), QStringLiteral("print(1)\npri"));
    QVERIFY(!editor.SendScintilla(QsciScintilla::SCI_AUTOCACTIVE));
    // The threshold is unchanged, so skipping the list off screen does not switch completion off
    // for later typing.
    QCOMPARE(editor.autoCompletionThreshold(), 1);

    // On the screen the list opens as usual.
    editor.move(QGuiApplication::primaryScreen()->geometry().topLeft());
    QTest::keyClick(editor.viewport(), Qt::Key_Return);
    // Back on screen, "pr" matches document words such as print and pri, and the list must open
    // again.
    QTest::keyClicks(editor.viewport(), "pr");
    QTRY_VERIFY(editor.SendScintilla(QsciScintilla::SCI_AUTOCACTIVE));
}

void tst_TextDocument::longDocumentCompletesFromIndex()
{
    LuaLexer lua;
    TextDocument editor(nullptr, nullptr);
    completingLuaEditor(editor, lua);
    QString text;
    // i % 50 repeats fifty names: kIndexFromLines lines give counter0 to counter49. With local and
    // speciallyNamedValue that makes the 52 words expected below, and reaching the line count
    // switches to the index.
    for (int i = 0; i < TextDocument::kIndexFromLines; ++i)
        text += QStringLiteral("local counter%1 = 1\n").arg(i % 50);
    editor.setText(text + QStringLiteral("speciallyNamedValue = 2\n"));
    QVERIFY(editor.completesFromIndex());
    // Read through TextDocument, the configured source is still AcsAll, even though completion now
    // comes from the index.
    QCOMPARE(editor.autoCompletionSource(), QsciScintilla::AcsAll);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The lexer's completion list is ready once it is built.
    QVERIFY(!qobject_cast<CallTipList*>(lua.apis())->isPreparing());
    editor.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);

    // The document's words, once indexed.
    QTRY_COMPARE_WITH_TIMEOUT(editor.indexedWords(), 52, 5000);  // local, counter0..49, speciallyNamedValue
    // Typed in capitals, so the match relies on case-insensitive lookup in the index.
    QTest::keyClicks(editor.viewport(), "SPECIA");
    // Checked without polling: once the index is built, the list opens on the key itself.
    QVERIFY(editor.SendScintilla(QsciScintilla::SCI_AUTOCACTIVE));
    QTest::keyClick(editor.viewport(), Qt::Key_Return);
    // Accepting replaces the six typed characters with the whole indexed word.
    QVERIFY(editor.text().endsWith(QStringLiteral("speciallyNamedValue = 2\nspeciallyNamedValue")));

    // The API list, and the expansion of an abbreviation from it.
    QTest::keyClick(editor.viewport(), Qt::Key_Return);
    // whi matches whilet from the lexer's API list, so index completion still offers API entries
    // and still expands them.
    QTest::keyClicks(editor.viewport(), "whi");
    QTRY_VERIFY(editor.SendScintilla(QsciScintilla::SCI_AUTOCACTIVE));
    QTest::keyClick(editor.viewport(), Qt::Key_Return);
    QVERIFY(editor.text().endsWith(QStringLiteral("\nwhile true do\n\nend")));

    // Short again: the engine's own search.
    editor.setText(QStringLiteral("short"));
    QVERIFY(!editor.completesFromIndex());
    // Read through the base class, so this checks the source the engine itself uses, which must be
    // AcsAll again once the document is short.
    QCOMPARE(static_cast<QsciScintilla&>(editor).autoCompletionSource(), QsciScintilla::AcsAll);

    // A minified script has few lines but many bytes: it is indexed too,
    // also when a paste makes it long without a new line.
    editor.setText(QString::fromLatin1(minifiedLine(TextDocument::kIndexFromBytes + 10)) + "\nsecond");
    QVERIFY(editor.completesFromIndex());
    editor.setText(QStringLiteral("short"));
    QVERIFY(!editor.completesFromIndex());
    editor.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    // Inserting at the end of "short" keeps the document on one line, so only the byte count can
    // have switched the index on.
    editor.insert(QString::fromLatin1(minifiedLine(TextDocument::kIndexFromBytes + 10)));
    QVERIFY(editor.completesFromIndex());
    QCOMPARE(editor.lines(), 1);
    editor.setText(QStringLiteral("short"));
    QVERIFY(!editor.completesFromIndex());
    editor.setLexer(nullptr);
}

void tst_TextDocument::findAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expr");
    QTest::addColumn<bool>("re");
    QTest::addColumn<bool>("cs");
    QTest::addColumn<bool>("wo");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("three on one line") << "a\nx x x\nb x" << "x" << false << true << false << QList<int>{1, 1, 1, 2};
    QTest::newRow("case") << "Ab ab AB" << "ab" << false << true << false << QList<int>{0};
    QTest::newRow("no case") << "Ab ab AB" << "ab" << false << false << false << QList<int>{0, 0, 0};
    // Whole-word matching skips the ab inside abc.
    QTest::newRow("whole word") << "abc ab\nab" << "ab" << false << true << true << QList<int>{0, 1};
    // The expression matches f1 and f22 but not the lone f or g3.
    QTest::newRow("expression") << "f1\nf22 f\ng3" << "f[0-9]+" << true << true << false << QList<int>{0, 1};
    // An empty expression finds nothing rather than matching everywhere.
    QTest::newRow("empty expression") << "abc" << "" << false << false << false << QList<int>{};
    QTest::newRow("no match") << "abc" << "z" << false << false << false << QList<int>{};
}

void tst_TextDocument::findAll()
{
    QFETCH(QString, text);
    QFETCH(QString, expr);
    QFETCH(bool, re);
    QFETCH(bool, cs);
    QFETCH(bool, wo);
    QFETCH(QList<int>, lines);
    TextDocument editor(nullptr, nullptr);
    editor.setText(text);
    QList<int> found;
    int line = -1;
    QString lineText;
    for (bool more = editor.findAllFirst(line, lineText, expr, re, cs, wo); more;
         more = editor.findAllNext(line, lineText)) {
        found.append(line);
        // The answered text is the whole matching line, including its line end.
        QCOMPARE(lineText, editor.text(line));
        // Stops a find-all that never ends from looping forever.
        QVERIFY(found.size() < 100);
    }
    QCOMPARE(found, lines);
    // Once exhausted, findAllNext keeps answering false.
    QVERIFY(!editor.findAllNext(line, lineText));
}

void tst_TextDocument::indexBuiltWhileTypingGoesOn()
{
    // A document that becomes long (here by a paste of a minified line) is
    // indexed at once, not only once typing pauses for a second.
    LuaLexer lua;
    TextDocument editor(nullptr, nullptr);
    completingLuaEditor(editor, lua);
    editor.setText(QStringLiteral("short"));
    QVERIFY(!editor.completesFromIndex());
    editor.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    editor.insert(QString::fromLatin1(minifiedLine(TextDocument::kIndexFromBytes + 10)) + " speciallyNamedValue");
    QVERIFY(editor.completesFromIndex());
    QTimer typing;
    // An x is inserted at the document start every 200 ms, so edits never pause for a second, yet
    // the index must still fill within ten seconds.
    connect(&typing, &QTimer::timeout, &editor, [&editor]() { editor.insertAt(QStringLiteral("x"), 0, 0); });
    typing.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(editor.indexedWords() > 0, 10000);
}

// In a document beyond what the index holds, the index is made of the text
// around the caret; the window's thread copies that part as the engine
// holds it, never moving the engine's gap across the document (the next key
// would move it back: both cost time with the document's size).
void tst_TextDocument::indexOfAHugeDocument()
{
    TextDocument editor(nullptr, nullptr);
    editor.setAutoCompletionSource(QsciScintilla::AcsDocument);
    editor.setAutoCompletionThreshold(1);
    // Each filler alone is a mebibyte larger than the index can hold, so neither end word can fall
    // inside the indexed part around the caret.
    const long side = TextDocument::kIndexMostBytes + 1024 * 1024;
    // "xx " repeated side / 3 times gives about side bytes made of the single word xx.
    const QByteArray filler = QByteArray("xx ").repeated(int(side / 3));
    const QByteArray text = "startOnly " + filler + "nearCaret " + filler + "endOnly";
    editor.SendScintilla(QsciScintilla::SCI_SETTEXT, 0UL, text.constData());
    QVERIFY(editor.completesFromIndex());
    // Adding 4 to where nearCaret starts puts the caret between "near" and "Caret".
    const long caret = text.indexOf("nearCaret") + 4;
    editor.SendScintilla(QsciScintilla::SCI_GOTOPOS, caret);
    editor.insertAt(QStringLiteral("y"), 0, int(caret));
    QCOMPARE(long(editor.SendScintilla(QsciScintilla::SCI_GETGAPPOSITION)), caret + 1);
    // "xx" and "nearyCaret"; the words at the far ends are not indexed.
    QTRY_COMPARE_WITH_TIMEOUT(editor.indexedWords(), 2, 10000);
    // Building the index left the gap where the edit put it.
    QCOMPARE(long(editor.SendScintilla(QsciScintilla::SCI_GETGAPPOSITION)), caret + 1);
}

// The bytes as the engine holds them, copied from both sides of its gap
// without moving it.
void tst_TextDocument::bytesAroundTheGap()
{
    TextDocument editor(nullptr, nullptr);
    editor.setUtf8(true);
    // A hundred copies of a two-line text with multi-byte UTF-8 characters, so byte offsets and
    // character offsets differ.
    editor.setText(QString::fromUtf8("local a = \"\xe4\xb8\xad\xe6\x96\x87\"\nfunction b() end\n").repeated(100));
    editor.insertAt(QString::fromUtf8("-- \xe6\x96\x87\n"), 50, 0);
    const long gap = editor.SendScintilla(QsciScintilla::SCI_GETGAPPOSITION);
    QVERIFY(gap > 0 && gap < editor.SendScintilla(QsciScintilla::SCI_GETLENGTH));
    const QByteArray whole = editor.text().toUtf8();
    QCOMPARE(editor.bytes(), whole);
    // A 16-byte span from 7 bytes before the gap crosses it. The copy must join both sides in
    // document order.
    QCOMPARE(editor.bytesBetween(gap - 7, gap + 9), whole.mid(int(gap) - 7, 16));
    // An empty range gives empty bytes.
    QCOMPARE(editor.bytesBetween(gap, gap), QByteArray());
    // Neither copy moved the gap.
    QCOMPARE(long(editor.SendScintilla(QsciScintilla::SCI_GETGAPPOSITION)), gap);
}

void tst_TextDocument::findAllOnALongLine()
{
    // A match in a minified line of a megabyte answers a piece of the line
    // around it, not the line.
    TextDocument editor(nullptr, nullptr);
    editor.setUtf8(true);
    editor.setText(QString::fromLatin1(minifiedLine(1 << 20, "tapWhenReady", 300 << 10)) + "\nshort tapWhenReady\n");
    int line = -1;
    QString lineText;
    QStringList texts;
    for (bool more = editor.findAllFirst(line, lineText, "tapWhenReady", false, true, false); more;
         more = editor.findAllNext(line, lineText))
        texts << QStringLiteral("%1:%2").arg(line).arg(lineText.size() <= kLinePieceChars + 2 && lineText.contains("tapWhenReady"));
    QCOMPARE(texts, (QStringList{"0:1", "0:1", "0:1", "1:1"}));
    // On a short line the answer is the whole line again, including its line end.
    QCOMPARE(lineText, QStringLiteral("short tapWhenReady\n"));
}

void tst_TextDocument::findAllLeavesSelection()
{
    TextDocument editor(nullptr, nullptr);
    editor.setText("one two\ntwo");
    editor.setSelection(0, 0, 0, 3);
    int line = -1;
    QString text;
    QVERIFY(editor.findAllFirst(line, text, "two", false, true, false));
    QCOMPARE(text, QStringLiteral("one two\n"));
    QVERIFY(editor.findAllNext(line, text));
    QCOMPARE(line, 1);
    // Find-all moved neither the selection nor the caret.
    QCOMPARE(editor.selectedText(), QStringLiteral("one"));
}

void tst_TextDocument::replaceWithoutFind_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("after");
    // Flags 0 make "\1" literal text: with "bc" selected in "abcd", the result is "a", then
    // "x\1y", then "d".
    QTest::newRow("plain") << 0 << "x\\1y" << "ax\\1yd";
    // Flags -1 is only this test's signal to start an expression find first. The replace itself
    // still runs with flags 0.
    QTest::newRow("plain after a find with an expression") << -1 << "x\\1y" << "ax\\1yd";
}

void tst_TextDocument::replaceWithoutFind()
{
    QFETCH(int, flags);
    QFETCH(QString, replacement);
    QFETCH(QString, after);
    TextDocument editor(nullptr, nullptr);
    editor.setText("abcd");
    if (flags < 0) {
        // A find with an expression is in progress; flags 0 make the next
        // replace plain all the same.
        QVERIFY(editor.findFirst("b\\(c\\)", true, true, false, false));
        flags = 0;
    }
    editor.setSelection(0, 1, 0, 3);
    // The find state flags are set before replace, so replace follows them instead of the pending
    // expression find.
    editor.SetFindStateFlags(flags);
    editor.replace(replacement);
    QCOMPARE(editor.text(), after);
    // After replacing, the inserted text is selected.
    QCOMPARE(editor.selectedText(), replacement);
}

void tst_TextDocument::replaceDuringOwnFind()
{
    // QScintilla's own find and replace keep working together.
    TextDocument editor(nullptr, nullptr);
    editor.setText("a1 a2 a3");
    // An expression find with a capture group, case-sensitive, not whole-word, without wrapping.
    QVERIFY(editor.findFirst("a\\([0-9]\\)", true, true, false, false));
    // "\1" takes the captured digit, so a1 becomes b1.
    editor.replace("b\\1");
    QVERIFY(editor.findNext());
    editor.replace("b\\1");
    // Two replacements, each keeping its own digit, and the third match untouched.
    QCOMPARE(editor.text(), QStringLiteral("b1 b2 a3"));
}

void tst_TextDocument::addTextReadOnly()
{
    TextDocument editor(nullptr, nullptr);
    editor.setText("ab");
    // The undo history starts empty, so the undo below can only remove what addText inserted.
    editor.SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    editor.setCursorPosition(0, 1);
    editor.setReadOnly(true);
    // addText inserts at the caret between a and b even though the editor is read-only.
    editor.addText(QString::fromUtf8("x\n中y"));
    QCOMPARE(editor.text(), QString::fromUtf8("ax\n中yb"));
    // The editor is read-only again after the insertion.
    QVERIFY(editor.isReadOnly());
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    // The caret ends after the inserted text, on its second line.
    QCOMPARE(index, 2);
    editor.setReadOnly(false);
    // Undo needs a writable editor. One undo removes the whole insertion.
    editor.undo();
    QCOMPARE(editor.text(), QStringLiteral("ab"));
}

void tst_TextDocument::currentLine()
{
    TextDocument editor(nullptr, nullptr);
    editor.setText("a\nb\nc");
    editor.setCursorPosition(2, 1);
    // getCurrentLine counts from zero, like setCursorPosition: the third line is 2.
    QCOMPARE(editor.getCurrentLine(), 2);
}

TAVRIN_TEST_MAIN(tst_TextDocument)
#include "tst_textdocument.moc"
