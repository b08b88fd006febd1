// One open document: store keys, breakpoints and bookmarks on its markers,
// the stored markers coming back, the comment toggle, the editor set-up,
// saving and the outside-change report.

#include "tests/common/testmain.h"

#include <Qsci/qscilexerjavascript.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThreadPool>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/lualexer.h"
#include "editor/managedocument.h"
#include "editor/savestream.h"
#include "editor/textfile.h"
#include "editor/sqlitetool.h"
#include "common/seams.h"
#include "tests/common/poolhold.h"
#include "tests/common/sqliteholder.h"
#include "tests/common/unprivileged.h"
#include "tests/editor/documentfixture.h"

using namespace DocumentFixture;

// Checks one open document: the keys it stores its marks under, breakpoints, bookmarks and the
// debug line, marks read late from the store, the comment toggle, folding, the editor set-up,
// saving and the outside-change report. Each test opens documents through open(), which writes the
// file and then gives the editor the same text, so the disk and the document agree from the start.
// init gives every test function and row a fresh temporary folder and empties the stored bookmarks
// and breakpoints, so the store counts each test reads start from nothing. The store's retry
// timing and a held database are set only for the late-read test and restored at its end.
class tst_ManageDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storeKey_data();
    void storeKey();
    void breakpointToggle_data();
    void breakpointToggle();
    void blankLineLosesBreakpoint();
    void markerRecords();
    void bookmarkNavigation();
    void debugLine();
    void storedMarkersComeBack();
    void marksReadLateFollowTheEdits_data();
    void marksReadLateFollowTheEdits();
    void closedDocumentIgnoresLoader();

    void comment_data();
    void comment();
    void foldAll_data();
    void foldAll();

    void setUp();
    void bothMarksShowOnOneLine();
    void callTipIsDark();
    void tabWidthAndWrap();
    void saveWritesAndTakesTime();
    void saveFailureKeepsFile();
    void saveKeepsOwnCharacterSet();
    void saveTakesTheTextAsItStands_data();
    void saveTakesTheTextAsItStands();
    void lineEndsAcrossPieces_data();
    void lineEndsAcrossPieces();
    void saveGivenUpWithItsDocument_data();
    void saveGivenUpWithItsDocument();
    void saveWritesTheFileRead_data();
    void saveWritesTheFileRead();
    void outsideChangeOnPress();

private:
    // Writes the text as UTF-8 to the path first, then builds the document with no parent, a
    // default font and colour, and the given lexer, and puts the same text in its editor; the
    // caller owns what comes back.
    std::unique_ptr<ManageDocument> open(const QString& path, const QString& text, QsciLexer* lexer = nullptr);

    // A fresh temporary folder per test, made in init and deleted with all its files in cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A "work" folder inside the temporary one; the tests put their projects below it as
    // "p/qmr/src/...", the layout the store keys expect.
    QString m_work;
    // One Lua lexer shared by all tests of this object; documents that use it are destroyed within
    // the test, so it outlives each of them.
    LuaLexer m_lua;
};

void tst_ManageDocument::initTestCase()
{
    // Every marker test reads or writes the store, so the run stops here if it is not open.
    QVERIFY(SQLiteTool::GetInstance()->isConnected());
}

void tst_ManageDocument::init()
{
    // A new folder per test function and per data row, so no row sees files a row before it wrote.
    m_dir = std::make_unique<QTemporaryDir>();
    m_work = m_dir->path() + QStringLiteral("/work");
    // Empties both stored tables so that counts such as "one breakpoint record" hold for this test
    // alone.
    SQLiteTool::GetInstance()->DelAllBookMarkData();
    SQLiteTool::GetInstance()->DelAllBreakPointData();
}

void tst_ManageDocument::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<ManageDocument> tst_ManageDocument::open(const QString& path, const QString& text, QsciLexer* lexer)
{
    writeBytes(path, text.toUtf8());
    auto doc = std::make_unique<ManageDocument>(nullptr, path, lexer, QFont(), QColor(), nullptr, nullptr);
    doc->getScintilla()->setText(text);
    return doc;
}

void tst_ManageDocument::storeKey_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("scriptsOnly");
    // An empty project means the path gets no key: storeKey must return false and leave its
    // outputs alone.
    QTest::addColumn<QString>("project");  // empty: no key
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("debuggerFile");
    // Worked case: "/w/p/qmr/src/a.lua" gives project "p", the folder just above qmr, and file
    // "qmr/src/a.lua", while the debugger's name is only the part below src, "a.lua".
    QTest::newRow("script") << "/w/p/qmr/src/a.lua" << false << "p" << "qmr/src/a.lua" << "a.lua";
    QTest::newRow("script in a folder") << "/w/p/qmr/src/sub/b.lua" << false << "p" << "qmr/src/sub/b.lua"
                                        << "sub/b.lua";
    // The project is the folder directly above qmr ("myproj"), not a folder further up whose name
    // merely holds it.
    QTest::newRow("parent holds the project's name")
        << "/w/myproj_all/myproj/qmr/src/a.lua" << false << "myproj" << "qmr/src/a.lua" << "a.lua";
    // Only the first src below qmr counts as the scripts' root: the debugger name keeps the inner
    // "x/src/c.lua".
    QTest::newRow("a src folder below src") << "/w/p/qmr/src/x/src/c.lua" << true << "p" << "qmr/src/x/src/c.lua"
                                            << "x/src/c.lua";
    // A file outside src is keyed unless scriptsOnly is set; its empty debugger name means
    // breakpointFile is not checked for it.
    QTest::newRow("layout file") << "/w/p/qmr/ui/main.json" << false << "p" << "qmr/ui/main.json" << "";
    QTest::newRow("layout file, scripts only") << "/w/p/qmr/ui/main.json" << true << "" << "" << "";
    // A folder named "srcold" is no src folder: the whole name must match, not its start.
    QTest::newRow("folder that only begins like src") << "/w/p/qmr/srcold/a.lua" << false << "" << "" << "";
    QTest::newRow("outside a project") << "/w/p/notes.txt" << false << "" << "" << "";
}

void tst_ManageDocument::storeKey()
{
    QFETCH(QString, path);
    QFETCH(bool, scriptsOnly);
    QFETCH(QString, project);
    QFETCH(QString, file);
    QFETCH(QString, debuggerFile);
    // Sentinels: after a false return both must still read "untouched", showing that storeKey
    // writes nothing when it finds no key.
    QString gotProject = QStringLiteral("untouched");
    QString gotFile = QStringLiteral("untouched");
    const bool keyed = ManageDocument::storeKey(path, scriptsOnly, gotProject, gotFile);
    QCOMPARE(keyed, !project.isEmpty());
    if (keyed) {
        QCOMPARE(gotProject, project);
        QCOMPARE(gotFile, file);
    } else {
        QCOMPARE(gotProject, QStringLiteral("untouched"));
    }
    // Rows with an empty debugger name skip this check.
    if (!debuggerFile.isEmpty())
        QCOMPARE(ManageDocument::breakpointFile(path), debuggerFile);
}

void tst_ManageDocument::breakpointToggle_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("added");
    QTest::newRow("code line") << "p/qmr/src/a.lua" << 1 << true;
    QTest::newRow("blank line") << "p/qmr/src/a.lua" << 2 << false;
    QTest::newRow("white space only") << "p/qmr/src/a.lua" << 3 << false;
    // A Lua file in the layout folder, not under src, takes no breakpoint even though it is a
    // script.
    QTest::newRow("layout folder") << "p/qmr/ui/a.lua" << 1 << false;
    QTest::newRow("outside a project") << "loose/a.lua" << 1 << false;
}

void tst_ManageDocument::breakpointToggle()
{
    QFETCH(QString, relative);
    QFETCH(int, line);
    QFETCH(bool, added);
    auto doc = open(m_work + QLatin1Char('/') + relative, "x = 1\nprint(x)\n\n \t \nend");
    // The string form of the signal must name the exact signature, or the spy sees no emission.
    QSignalSpy spy(doc.get(), SIGNAL(updateBreakpoint(bool, QString, int)));
    doc->addOrRemoveBreakpoint(line);
    QCOMPARE(markedLines(doc.get(), ManageDocument::BreakpointMarker), added ? QList<int>{line} : QList<int>{});
    QCOMPARE(spy.count(), added ? 1 : 0);
    const BookMarkData stored = SQLiteTool::GetInstance()->GetBreakPointData();
    // Stored records are grouped by project, then by the file's key, each a list of BookMark
    // records.
    QCOMPARE(stored.value("p").value("qmr/src/a.lua").size(), added ? 1 : 0);
    if (!added)
        return;
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("a.lua"));
    QCOMPARE(spy.at(0).at(2).toInt(), line + 1);
    // The record keeps the line's text without its line end.
    QCOMPARE(stored.value("p").value("qmr/src/a.lua").first().content, QStringLiteral("print(x)"));

    // The second click removes it, from the editor and the store.
    doc->addOrRemoveBreakpoint(line);
    QVERIFY(markedLines(doc.get(), ManageDocument::BreakpointMarker).isEmpty());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(SQLiteTool::GetInstance()->GetBreakPointData().isEmpty());
}

void tst_ManageDocument::blankLineLosesBreakpoint()
{
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), "a = 1\nb = 2\nc = 3");
    doc->addOrRemoveBreakpoint(1);
    doc->addOrRemoveBreakpoint(2);
    QSignalSpy spy(doc.get(), SIGNAL(updateBreakpoint(bool, QString, int)));
    // The user deletes the text of line 1.
    doc->getScintilla()->setSelection(1, 0, 1, 5);
    doc->getScintilla()->removeSelectedText();
    doc->checkInvalidBreakPoint();
    QCOMPARE(markedLines(doc.get(), ManageDocument::BreakpointMarker), QList<int>{2});
    QCOMPARE(spy.count(), 0);
    const QList<BookMark> stored = SQLiteTool::GetInstance()->GetBreakPointData().value("p").value("qmr/src/a.lua");
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().line, 2);
}

void tst_ManageDocument::markerRecords()
{
    // Two spaces and 118 x's, 120 characters; its record is expected to hold 48 x's, the
    // indentation dropped and the rest cut.
    const QString longLine = QStringLiteral("  ") + QString(118, QLatin1Char('x'));
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), "a = 1\n\n" + longLine + "\r\nend");
    doc->getScintilla()->markerAdd(1, ManageDocument::BookmarkMarker);
    doc->getScintilla()->markerAdd(2, ManageDocument::BookmarkMarker);
    doc->getScintilla()->markerAdd(1, ManageDocument::BreakpointMarker);
    doc->getScintilla()->markerAdd(3, ManageDocument::BreakpointMarker);
    const QList<BookMark> bookmarks = doc->getBookmark();
    QCOMPARE(bookmarks.size(), 2);  // a blank line keeps its bookmark
    QCOMPARE(bookmarks.at(0), BookMark("p", "qmr/src/a.lua", 1, ""));
    QCOMPARE(bookmarks.at(1).content, QString(48, QLatin1Char('x')));
    const QList<BookMark> breakpoints = doc->getBreakPoint();
    QCOMPARE(breakpoints.size(), 1);  // ... a breakpoint does not
    QCOMPARE(breakpoints.at(0), BookMark("p", "qmr/src/a.lua", 3, "end"));

    doc->getScintilla()->setCursorPosition(1, 0);
    doc->removeBookmark(1);
    QCOMPARE(markedLines(doc.get(), ManageDocument::BookmarkMarker), QList<int>{2});
    QCOMPARE(markedLines(doc.get(), ManageDocument::BreakpointMarker), (QList<int>{1, 3}));
    doc->addOrRemoveBookmark();
    QCOMPARE(markedLines(doc.get(), ManageDocument::BookmarkMarker), (QList<int>{1, 2}));

    // The same marker in a file outside any project gives no record, since such a path has no key.
    auto outside = open(m_dir->path() + QStringLiteral("/loose.lua"), "a");
    outside->getScintilla()->markerAdd(0, ManageDocument::BookmarkMarker);
    QVERIFY(outside->getBookmark().isEmpty());
}

void tst_ManageDocument::bookmarkNavigation()
{
    // Seven lines, each holding its own number, so a line's text and index agree.
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), "0\n1\n2\n3\n4\n5\n6");
    TextDocument* editor = doc->getScintilla();
    for (int line : {1, 4})
        editor->markerAdd(line, ManageDocument::BookmarkMarker);
    editor->setCursorPosition(4, 1);
    QCOMPARE(doc->findNextBookmark(false), 4);  // from the caret's line itself
    QCOMPARE(doc->findNextBookmark(true), -1);  // below it: none, no wrap
    QCOMPARE(editor->getCurrentLine(), 4);
    QCOMPARE(doc->findLastBookmark(true), 1);
    int line = -1, index = -1;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(index, 0);
    QCOMPARE(doc->findLastBookmark(true), -1);
    editor->setCursorPosition(5, 0);
    doc->findNextBookmarkInFile();  // wraps to the file's first
    QCOMPARE(editor->getCurrentLine(), 1);
    doc->findNextBookmarkInFile();
    QCOMPARE(editor->getCurrentLine(), 4);
}

void tst_ManageDocument::debugLine()
{
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), "a\nb\nc");
    doc->HighlightDebuggingLine(0);
    QCOMPARE(markedLines(doc.get(), ManageDocument::DebugLineMarker), QList<int>{0});
    doc->HighlightDebuggingLine(2);
    QCOMPARE(markedLines(doc.get(), ManageDocument::DebugLineMarker), QList<int>{2});
    // A line of -1 clears it entirely.
    doc->HighlightDebuggingLine(-1);
    QVERIFY(markedLines(doc.get(), ManageDocument::DebugLineMarker).isEmpty());
    doc->addOrRemoveBreakpoint(0);
    doc->addOrRemoveBreakpoint(1);
    // Two breakpoints set through the toggle and all removed at once.
    doc->RemoveAllBreakpoints();
    QVERIFY(markedLines(doc.get(), ManageDocument::BreakpointMarker).isEmpty());
}

void tst_ManageDocument::storedMarkersComeBack()
{
    const QString path = m_work + QStringLiteral("/p/qmr/src/a.lua");
    QList<BookMark> bookmarks{BookMark("p", "qmr/src/a.lua", 0, "a"), BookMark("p", "qmr/src/a.lua", 2, "c"),
                              BookMark("p", "qmr/src/a.lua", 40, "beyond the end")};
    QList<BookMark> breakpoints{BookMark("p", "qmr/src/a.lua", 1, "b")};
    SQLiteTool::GetInstance()->UpdateBookData(bookmarks);
    SQLiteTool::GetInstance()->UpdateBreakPointData(breakpoints);
    auto doc = open(path, "a\nb\nc");
    // Marks are read from the store off the window's thread: until the answer comes the document
    // reports them not loaded.
    QVERIFY(!doc->bookmarksLoaded());
    QSignalSpy shown(doc.get(), SIGNAL(bookmarksShown()));
    doc->ShowBookMark();
    doc->ShowBreakPoint();
    QVERIFY(shown.wait());
    QVERIFY(doc->bookmarksLoaded());
    QCOMPARE(markedLines(doc.get(), ManageDocument::BookmarkMarker), (QList<int>{0, 2}));
    // Breakpoints have no signal of their own here, so their markers are awaited until they show.
    QTRY_COMPARE(markedLines(doc.get(), ManageDocument::BreakpointMarker), QList<int>{1});

    // A file outside any project loads nothing but still reports it is done.
    auto loose = open(m_dir->path() + QStringLiteral("/loose.lua"), "a");
    QSignalSpy looseShown(loose.get(), SIGNAL(bookmarksShown()));
    loose->ShowBookMark();
    // The signal still comes, so a caller waiting on it is not left waiting for a file with no
    // key.
    QVERIFY(looseShown.wait());
}

void tst_ManageDocument::marksReadLateFollowTheEdits_data()
{
    // Each edit: "insert:line:index:text", "delete:line:index:toLine:toIndex",
    // "undo", "redo" or "all:text" (the whole text replaced), with "\n" in
    // texts written as "|".
    QTest::addColumn<QString>("text");
    // Lines that carry a breakpoint in the store before the file is opened.
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<QStringList>("edits");
    // Ten lines "l0" to "l9", each ending in a line feed, so the text has an empty eleventh line.
    const QString ten = QStringLiteral("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\n");
    const QList<int> marks{1, 3, 4, 6, 9};
    QTest::newRow("Enter at a marked line's start") << ten << marks << QStringList{"insert:3:0:|"};
    QTest::newRow("Enter within a marked line") << ten << marks << QStringList{"insert:3:1:|"};
    QTest::newRow("Enter at a marked line's end, three times")
        << ten << marks << QStringList{"insert:3:2:|", "insert:4:0:|", "insert:5:0:|"};
    QTest::newRow("lines pasted at the top") << ten << marks << QStringList{"insert:0:0:--a|--b|--c|"};
    QTest::newRow("lines inserted and removed above and between")
        << ten << marks << QStringList{"insert:0:0:--a|--b|", "delete:2:0:3:0", "insert:4:1:x|y", "delete:8:0:9:0"};
    QTest::newRow("a marked line deleted whole") << ten << marks << QStringList{"delete:3:0:4:0"};
    QTest::newRow("a deletion across marked lines from within a line")
        << ten << marks << QStringList{"delete:2:1:6:1"};
    QTest::newRow("Backspace over line ends three times")
        << ten << marks << QStringList{"delete:5:2:6:0", "delete:4:2:5:0", "delete:3:2:4:0"};
    QTest::newRow("Delete at a line's end three times")
        << ten << marks << QStringList{"delete:2:2:3:0", "delete:2:4:3:0", "delete:2:6:3:0"};
    QTest::newRow("an insert undone, redone, undone")
        << ten << marks << QStringList{"insert:2:0:a|b|", "undo", "redo", "undo", "insert:5:1:|"};
    QTest::newRow("a deletion undone") << ten << marks << QStringList{"delete:3:0:5:0", "undo"};
    QTest::newRow("the whole text replaced") << ten << marks << QStringList{"all:x|y|z|"};
    // No line end after "l2": inserting "\nm" at its end makes a new last line.
    QTest::newRow("the last line without a line end")
        << QStringLiteral("l0\nl1\nl2") << QList<int>{0, 2} << QStringList{"insert:2:2:|m", "insert:0:0:|"};
    QTest::newRow("lines ending in CR LF")
        << QStringLiteral("l0\r\nl1\r\nl2\r\nl3\r\n") << QList<int>{1, 2} << QStringList{"insert:1:0:a\r|b\r|", "delete:0:2:1:0"};
}

void tst_ManageDocument::marksReadLateFollowTheEdits()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, stored);
    QFETCH(QStringList, edits);
    // Shortens the store's named retry intervals so that reads wait and retry quickly while the
    // database is held.
    Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
    Seams::setInterval(QStringLiteral("SQLiteTool.busyBudget"), 200);
    Seams::setInterval(QStringLiteral("SQLiteTool.readRound"), 20);
    // Puts the intervals back at any exit, a failed check included, so later tests run with the
    // usual timing.
    const auto reset = qScopeGuard([] { Seams::reset(); });
    SQLiteTool* store = SQLiteTool::GetInstance();
    QList<BookMark> records;
    for (int line : stored)
        records << BookMark("p", "qmr/src/a.lua", line, QStringLiteral("l%1").arg(line));
    store->UpdateBreakPointData(records);

    // The store is held when the file is opened: its marks are read only
    // once the user has edited the text.
    SqliteHolder holder(store->databaseFile());
    QTRY_VERIFY(holder.held());
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), text);
    TextDocument* editor = doc->getScintilla();
    // What the editor does to markers that were there from the open.
    const int kSeen = editor->markerDefine(QsciScintilla::Invisible);
    QVERIFY(kSeen >= 0);
    // Placed on the stored lines as though the marks had been shown at the open.
    for (int line : stored)
        editor->markerAdd(line, kSeen);
    doc->ShowBreakPoint();
    // The pool going idle and one turn of events show that, with the store held, no marks reached
    // the editor.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::processEvents();
    QVERIFY(!doc->marksRead(ManageDocument::BreakpointMarker));
    QVERIFY(markedLines(doc.get(), ManageDocument::BreakpointMarker).isEmpty());
    for (const QString& edit : edits) {
        const QStringList w = edit.split(QLatin1Char(':'));
        const auto textOf = [](const QString& t) { return QString(t).replace(QLatin1Char('|'), QLatin1Char('\n')); };
        if (w.at(0) == "insert") {
            editor->insertAt(textOf(w.mid(3).join(QLatin1Char(':'))), w.at(1).toInt(), w.at(2).toInt());
        } else if (w.at(0) == "delete") {
            editor->setSelection(w.at(1).toInt(), w.at(2).toInt(), w.at(3).toInt(), w.at(4).toInt());
            editor->removeSelectedText();
        } else if (w.at(0) == "undo") {
            editor->undo();
        } else if (w.at(0) == "redo") {
            editor->redo();
        } else {
            // An "all:" edit selects the whole text and replaces it, so every marker loses its
            // line.
            editor->selectAll();
            editor->replaceSelectedText(textOf(w.mid(1).join(QLatin1Char(':'))));
        }
    }
    // Taken before the release, so it is where the markers stood after the last edit.
    const QList<int> expected = markedLines(doc.get(), kSeen);

    // Once the hold ends the store answers; the marks read then must follow the edits made while
    // they were out, matching the invisible marker line for line.
    holder.release();
    QVERIFY(holder.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(doc->marksRead(ManageDocument::BreakpointMarker), 20000);
    QCOMPARE(markedLines(doc.get(), ManageDocument::BreakpointMarker), expected);
}

void tst_ManageDocument::closedDocumentIgnoresLoader()
{
    // A stored bookmark that a late answer could put on a document.
    QList<BookMark> bookmarks{BookMark("p", "qmr/src/a.lua", 0, "a")};
    SQLiteTool::GetInstance()->UpdateBookData(bookmarks);
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), "a");
    doc->ShowBookMark();
    doc.reset();  // closed before the loader answers
    // The loader queues its answer before its task ends; a step queued after
    // the pool has gone idle comes after that answer.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    bool answered = false;
    // Queued after the pool is idle, so by the time it runs the closed document's answer has been
    // handled without a crash.
    QMetaObject::invokeMethod(qApp, [&answered] { answered = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(answered);
    // A second document loads its own marks; none appear, so the first document's answer did not
    // land on it.
    auto other = open(m_work + QStringLiteral("/p/qmr/src/b.lua"), "b");
    QSignalSpy shown(other.get(), SIGNAL(bookmarksShown()));
    other->ShowBookMark();
    QVERIFY(shown.wait());
    QVERIFY(markedLines(other.get(), ManageDocument::BookmarkMarker).isEmpty());
}

void tst_ManageDocument::comment_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fromLine");  // -1: no selection, the caret's line
    QTest::addColumn<int>("toLine");
    QTest::addColumn<int>("caretLine");
    QTest::addColumn<int>("caretIndex");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretIndexAfter");

    // Worked case: the prefix goes before the tab at index 0, and the caret at index 3 moves on by
    // the prefix's two characters to 5.
    QTest::newRow("caret line, before indentation") << "--" << "\tx = 1\ny" << -1 << -1 << 0 << 3 << "--\tx = 1\ny" << 5;
    // The reverse: "--" taken from the line's start, caret 5 back to 3.
    QTest::newRow("caret line, uncomment") << "--" << "--\tx = 1\ny" << -1 << -1 << 0 << 5 << "\tx = 1\ny" << 3;
    // The prefix goes in before the caret at index 0, yet the caret stays at 0.
    QTest::newRow("caret at index 0 stays") << "--" << "x = 1" << -1 << -1 << 0 << 0 << "--x = 1" << 0;
    // "--" found after two spaces of indentation is taken out with the space after it kept, "  --
    // x" giving "   x", and the caret goes from 6 to 4.
    QTest::newRow("uncomment after indentation") << "--" << "  -- x" << -1 << -1 << 0 << 6 << "   x" << 4;
    QTest::newRow("lines, one uncommented")
        << "--" << "a\n\n--b\nrest" << 0 << 2 << 0 << 1 << "--a\n\n----b\nrest" << 3;
    // Every non-blank selected line starts with the prefix, so it comes off each of them.
    QTest::newRow("lines, all commented") << "--" << "--a\n\n--b\nrest" << 0 << 2 << 2 << 0 << "a\n\nb\nrest" << 0;
    QTest::newRow("slashes, CR LF lines") << "//" << "a\r\nb\r\nc" << 0 << 1 << 1 << 1 << "//a\r\n//b\r\nc" << 3;
}

void tst_ManageDocument::comment()
{
    QFETCH(QString, prefix);
    QFETCH(QString, text);
    QFETCH(int, fromLine);
    QFETCH(int, toLine);
    QFETCH(int, caretLine);
    QFETCH(int, caretIndex);
    QFETCH(QString, after);
    QFETCH(int, caretIndexAfter);
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), text);
    TextDocument* editor = doc->getScintilla();
    // Empties the undo history so that the one undo at the end can only reverse what setComment
    // did, not the text set at the open.
    editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    if (fromLine >= 0)
        editor->setSelection(fromLine, 0, toLine, 1);
    editor->setCursorPosition(caretLine, caretIndex);
    if (fromLine >= 0)
        editor->setSelection(fromLine, 0, toLine, 1);
    // The prefix is passed in; the document does not take it from the file's type here.
    doc->setComment(prefix);
    QCOMPARE(editor->text(), after);
    int line = -1, index = -1;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(index, caretIndexAfter);
    // One undo step gives the text back.
    editor->undo();
    QCOMPARE(editor->text(), text);
}

void tst_ManageDocument::foldAll_data()
{
    // Fold headers of the text below: 0, 5 and 8 at the top level, 1 inside 0.
    QTest::addColumn<QList<int>>("closedBefore");
    QTest::addColumn<QList<int>>("closedAfter");
    QTest::newRow("all open: the top level closes") << QList<int>() << QList<int>{0, 5, 8};
    QTest::newRow("first open, a later one closed: all open") << QList<int>{5} << QList<int>();
    QTest::newRow("first open, the last one closed: all open") << QList<int>{8} << QList<int>();
    QTest::newRow("only a nested one closed: all open") << QList<int>{1} << QList<int>();
    QTest::newRow("first closed: all open") << QList<int>{0} << QList<int>();
    QTest::newRow("mixed, nested included: all open") << QList<int>{1, 0, 8} << QList<int>();
    QTest::newRow("all closed: all open") << QList<int>{0, 5, 8} << QList<int>();
}

void tst_ManageDocument::foldAll()
{
    QFETCH(QList<int>, closedBefore);
    QFETCH(QList<int>, closedAfter);
    // Lines: 0 "function a", 1 "if", 2 "y()", 3 and 4 "end", 5 "function b", 6 and 7 its body and
    // end, 8 "function c", 9 and 10 its body and end.
    const QString text = QStringLiteral(
        "function a()\n\tif x then\n\t\ty()\n\tend\nend\n"
        "function b()\n\treturn 1\nend\n"
        "function c()\n\treturn 2\nend\n");
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), text, &m_lua);
    TextDocument* editor = doc->getScintilla();
    // Restyles the text with the Lua lexer so the fold levels read below are set.
    editor->recolor();
    const QList<int> headers{0, 1, 5, 8};
    for (int line = 0; line < editor->lines(); ++line) {
        const bool header = editor->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, line) &
                            QsciScintilla::SC_FOLDLEVELHEADERFLAG;
        QCOMPARE(header, headers.contains(line));
    }
    // Closes the folds this row starts with; the loop after it checks they are closed and no
    // others.
    for (int line : closedBefore)
        editor->foldLine(line);
    for (int line : headers)
        QCOMPARE(!editor->SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, line), closedBefore.contains(line));

    // From the rows: with every header open, only the top-level headers close; with any closed,
    // nested ones included, all open.
    doc->fold();
    QList<int> closed;
    for (int line : headers) {
        if (!editor->SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, line))
            closed.append(line);
    }
    QCOMPARE(closed, closedAfter);
    // A closed fold hides the lines below its header; an open one shows them.
    for (int line = 0; line < editor->lines(); ++line) {
        bool hidden = false;
        for (int header : closedAfter) {
            const int last = int(editor->SendScintilla(QsciScintilla::SCI_GETLASTCHILD, header, -1L));
            hidden = hidden || (line > header && line <= last);
        }
        QCOMPARE(!editor->SendScintilla(QsciScintilla::SCI_GETLINEVISIBLE, line), hidden);
    }
}

void tst_ManageDocument::setUp()
{
    // A text file, so no lexer is set; the colours checked are then the document's own.
    auto plain = open(m_dir->path() + QStringLiteral("/notes.txt"), "text");
    QsciScintilla* editor = plain->getScintilla();
    QCOMPARE(editor->paper(), QColor("#1f2022"));
    QCOMPARE(editor->color(), QColor("#c0c1c2"));
    QVERIFY(!plain->lexer());
    // Wide enough for the breakpoint's dot and the bookmark's flag side by side.
    QCOMPARE(editor->marginWidth(1), 32);
    // Mask 3 lets only markers 0 and 1 show in margin 1.
    QCOMPARE(editor->marginMarkerMask(1), 3);
    // Clicks in the marker margin are reported to the editor, so a click there can reach the
    // breakpoint toggle.
    QVERIFY(editor->marginSensitivity(1));
    QCOMPARE(editor->folding(), QsciScintilla::BoxedTreeFoldStyle);
    QVERIFY(editor->isUtf8());
    QVERIFY(editor->indentationsUseTabs());
    // Completion draws on every source and opens after one typed character.
    QCOMPARE(editor->autoCompletionSource(), QsciScintilla::AcsAll);
    QCOMPARE(editor->autoCompletionThreshold(), 1);
    // Marker 2 is in no margin's mask: its line gets a red background.
    for (int margin = 0; margin < 3; ++margin)
        QCOMPARE(editor->marginMarkerMask(margin) & (1 << ManageDocument::DebugLineMarker), 0);

    // "ifi" is an abbreviation that the installed table expands.
    auto lua = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), "ifi", &m_lua);
    QCOMPARE(lua->lexer(), &m_lua);
    // Style 5 of the lexer takes the same dark ground as the plain editor.
    QCOMPARE(m_lua.paper(5), QColor("#1f2022"));
    // The document installed the abbreviation table in the lexer.
    QCOMPARE(QString::fromStdString(m_lua.GetKeywordDetails("ifi")).left(12), QStringLiteral("if true then"));
}

// A line with a breakpoint and a bookmark shows both marks whole: each
// pixel of the dot (as a breakpoint alone draws it) and of the flag (as a
// bookmark alone draws it) is there unchanged.
void tst_ManageDocument::bothMarksShowOnOneLine()
{
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), "a = 1\nb = 2\nc = 3\nd = 4\n", &m_lua);
    QsciScintilla* editor = doc->getScintilla();
    editor->markerAdd(1, ManageDocument::BreakpointMarker);
    editor->markerAdd(2, ManageDocument::BookmarkMarker);
    editor->markerAdd(3, ManageDocument::BreakpointMarker);
    editor->markerAdd(3, ManageDocument::BookmarkMarker);
    editor->resize(400, 200);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    const QImage shot = editor->grab().toImage();
    // Margin 1 begins where margin 0 ends, so this is its left edge in the shot.
    const int left = editor->marginWidth(0);
    const int width = editor->marginWidth(1);
    const int height = int(editor->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0));
    const auto strip = [&](int line) {
        const long position = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
        // The top of the line's first character in the widget, where its strip starts.
        const int top = int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0, position));
        return shot.copy(left, top, width, height);
    };
    const QImage ground = strip(0);
    const QImage dot = strip(1);
    const QImage flag = strip(2);
    const QImage both = strip(3);
    for (const auto& [mark, name] : {std::make_pair(dot, "dot"), std::make_pair(flag, "flag")}) {
        int drawn = 0;
        int covered = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (mark.pixel(x, y) == ground.pixel(x, y))
                    continue;
                ++drawn;
                covered += both.pixel(x, y) != mark.pixel(x, y);
            }
        }
        // More than 20 drawn pixels shows the mark was drawn at all, so an empty comparison cannot
        // pass.
        QVERIFY2(drawn > 20, name);
        QVERIFY2(covered == 0, qPrintable(QString("%1: %2 of %3 pixels covered").arg(name).arg(covered).arg(drawn)));
    }
    editor->hide();
}

// The engine's call tip is a white box of its own; it takes the dark look.
void tst_ManageDocument::callTipIsDark()
{
    auto doc = open(m_work + QStringLiteral("/p/qmr/src/a.lua"), "screen.findColor(", &m_lua);
    QsciScintilla* editor = doc->getScintilla();
    editor->resize(400, 200);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // Top-level widgets before the tip; the tip is the new one that is visible.
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    editor->SendScintilla(QsciScintilla::SCI_CALLTIPSHOW, 0UL, "screen.findColor(table,string,int,int)");
    QWidget* tip = nullptr;
    QTRY_VERIFY((tip = [&]() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isVisible())
                return w;
        return nullptr;
    }()));
    const QImage shot = tip->grab().toImage();
    // Counts pixels with a lightness above 160 as light.
    int light = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            light += QColor(shot.pixel(x, y)).lightness() > 160;
    // The ground is dark; only the text is light.
    QVERIFY2(QColor(shot.pixel(1, 1)).lightness() < 80, qPrintable(QColor(shot.pixel(1, 1)).name()));
    // At most a quarter of the tip is light, so its ground cannot be white.
    QVERIFY2(light < shot.width() * shot.height() / 4,
             qPrintable(QString("%1 of %2 pixels light").arg(light).arg(shot.width() * shot.height())));
    QVERIFY(light > 0);  // the text shows
    editor->SendScintilla(QsciScintilla::SCI_CALLTIPCANCEL);
    editor->hide();
}

void tst_ManageDocument::tabWidthAndWrap()
{
    // The tab width and wrap are shared by all documents; they are kept here and put back at the
    // end.
    const int width = ManageDocument::sTabWidth;
    const bool wrap = ManageDocument::sIsWrapWord;
    auto first = open(m_dir->path() + QStringLiteral("/a.txt"), "a");
    QCOMPARE(first->getScintilla()->wrapMode(), QsciScintilla::WrapNone);
    // Setting them on one document also sets the shared values, which the document opened after it
    // takes.
    first->SetTabWidth(7);
    first->SetWrapWord(true);
    QCOMPARE(first->getScintilla()->tabWidth(), 7);
    QCOMPARE(first->getScintilla()->wrapMode(), QsciScintilla::WrapWord);
    auto later = open(m_dir->path() + QStringLiteral("/b.txt"), "b");
    QCOMPARE(later->getScintilla()->tabWidth(), 7);
    QCOMPARE(later->getScintilla()->wrapMode(), QsciScintilla::WrapWord);
    // Puts the shared values back so later tests open documents as before.
    ManageDocument::sTabWidth = width;
    ManageDocument::sIsWrapWord = wrap;
}

void tst_ManageDocument::saveWritesAndTakesTime()
{
    const QString path = m_dir->path() + QStringLiteral("/a.lua");
    auto doc = open(path, "old");
    doc->getScintilla()->setText("new\r\nline");
    // An empty string is success; the CR LF in the text is written as a lone line feed,
    // "new\r\nline" becoming "new\nline".
    QCOMPARE(doc->save(QTextCodec::codecForName("UTF-8")), QString());
    QCOMPARE(readBytes(path), QByteArray("new\nline"));
    // The file written is the one the document knows: no change on disk.
    QVERIFY(!doc->changedOnDisk());
    QVERIFY(!doc->changedSinceAsked());

    const QString copy = m_dir->path() + QStringLiteral("/backup/a.lua");
    QDir().mkpath(QFileInfo(copy).absolutePath());
    // Writing a copy elsewhere leaves the document's own path as it was.
    QCOMPARE(doc->SaveFile(copy, nullptr), QString());
    QCOMPARE(readBytes(copy), QByteArray("new\nline"));
    QCOMPARE(doc->getFileName(), path);
}

void tst_ManageDocument::saveFailureKeepsFile()
{
    const QString path = m_dir->path() + QStringLiteral("/gone/a.lua");
    auto doc = open(path, "text");
    // The folder goes after the open, so writing the file must fail.
    QVERIFY(QDir(m_dir->path() + QStringLiteral("/gone")).removeRecursively());
    doc->setSaveState(true);
    // The error names the path it could not write.
    const QString error = doc->save(nullptr);
    QVERIFY(error.contains(path));
    QVERIFY(doc->isSave());  // only the window clears the flag, after success
}

void tst_ManageDocument::saveKeepsOwnCharacterSet()
{
    const QString path = m_dir->path() + QStringLiteral("/gb.lua");
    auto doc = open(path, "");
    QTextCodec* latin1 = QTextCodec::codecForName("ISO-8859-1");
    // Latin-1 holds "é" as the one byte 0xE9, which is what the file must then get.
    doc->setFileCodec(latin1);
    doc->getScintilla()->setText(QString::fromUtf8("-- caf\u00e9\n"));
    QCOMPARE(doc->save(nullptr), QString());
    QCOMPARE(readBytes(path), QByteArray("-- caf\xe9\n"));
    // Text the set cannot hold goes to UTF-8 instead of becoming "?".
    doc->getScintilla()->setText(QString::fromUtf8("-- ✓\n"));
    QCOMPARE(doc->save(nullptr), QString());
    QCOMPARE(readBytes(path), QByteArray("-- \xe2\x9c\x93\n"));
    // After falling back to UTF-8 the document holds no set of its own.
    QVERIFY(!doc->fileCodec());
}

// A save beside the window takes a large text in pieces, a turn of the
// window each, which the pool writes while the next is taken: an edit
// before the last piece was taken is in what is written, wherever it fell
// (in a piece already written, the file is written again from there), and
// the document is then saved.  Line ends split by a piece's end are one
// line end still; a file in a set of its own gets its own set.
void tst_ManageDocument::saveTakesTheTextAsItStands_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("turns");  // turns of the window before the edit
    QTest::addColumn<int>("line");   // where the edit falls; -1: none
    QTest::newRow("no edit") << "" << 0 << -1;
    QTest::newRow("an edit in what was taken already") << "" << 0 << 0;
    QTest::newRow("an edit in what is still to take") << "" << 0 << 150000;
    QTest::newRow("an edit in the second piece, a few turns on") << "" << 3 << 25000;
    QTest::newRow("a CR LF split by a piece's end") << "CR LF split" << 0 << -1;
    QTest::newRow("a CR ending a piece, its LF typed after the piece was taken") << "LF typed after CR" << 0 << -1;
    QTest::newRow("a CR ending a piece, the next piece taken again") << "CR LF split" << 2 << 25000;
    QTest::newRow("a file in a set of its own, an edit in what was taken") << "Latin-1" << 1 << 0;
}

void tst_ManageDocument::saveTakesTheTextAsItStands()
{
    QFETCH(QString, fixture);
    QFETCH(int, turns);
    QFETCH(int, line);
    const QString path = m_dir->path() + QStringLiteral("/big.lua");
    QString text;
    // Just over 9 million characters of numbered lines, more than one piece.
    for (int i = 0; text.size() < 9 * 1024 * 1024; ++i)
        text += QStringLiteral("print('line %1 of a text larger than one piece')\n").arg(i);
    // The first piece's end as a character index; the text is ASCII, so characters and bytes agree
    // here.
    const int pieceEnd = int(SaveStream::kPiece);
    // Puts the CR as the first piece's last character and the LF as the second's first.
    if (fixture == "CR LF split")
        text.replace(pieceEnd - 1, 2, QStringLiteral("\r\n"));
    else if (fixture == "LF typed after CR")
        text.replace(pieceEnd - 1, 2, QStringLiteral("\rx"));
    else if (fixture == "Latin-1")
        text.replace(pieceEnd - 1, 2, QString::fromUtf8("\u00e9\u00e9"));
    auto doc = open(path, "");
    doc->getScintilla()->setText(text);
    if (fixture == "Latin-1")
        doc->setFileCodec(QTextCodec::codecForName("ISO-8859-1"));
    QSignalSpy ended(doc.get(), &ManageDocument::saveEnded);
    // The save starts and returns at once; a second start while it runs is refused.
    QVERIFY(doc->startSave(nullptr));
    QVERIFY(doc->saving());
    QVERIFY(!doc->startSave(nullptr));  // one save at a time
    if (fixture == "LF typed after CR") {
        // The first piece, ending in the CR, is taken at the start.
        doc->getScintilla()->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, long(pieceEnd), "\n");
    }
    // Each turn of the event loop lets the document take a further piece.
    for (int turn = 0; turn < turns; ++turn)
        QCoreApplication::processEvents();
    if (line >= 0)
        doc->getScintilla()->insertAt(QStringLiteral("-- edited \u00e9\n"), line, 0);
    // The text as it stands after the edit, with CR LF and lone CRs made line feeds as the save
    // writes them.
    QString expected = doc->getScintilla()->text();
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
    QCOMPARE(ended.first().first().toString(), QString());
    const QByteArray written = readBytes(path);
    // Sizes first, so a mismatch reports two numbers rather than two 9 MB strings.
    QCOMPARE(written.size(), fixture == "Latin-1" ? expected.size() : expected.toUtf8().size());
    QVERIFY(written == (fixture == "Latin-1" ? expected.toLatin1() : expected.toUtf8()));
    QVERIFY(!doc->isSave());
    QVERIFY(!doc->changedOnDisk());
}

// The file's line ends as the pieces of a text give them: the same as the
// whole text's, wherever the pieces were cut.
void tst_ManageDocument::lineEndsAcrossPieces_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone CRs") << QByteArray("a\rb\r");
    QTest::newRow("CR CR LF, LF CR") << QByteArray("\r\r\na\n\rb\n\r\n");
    QTest::newRow("line feeds only") << QByteArray("a\nb\n\n");
}

void tst_ManageDocument::lineEndsAcrossPieces()
{
    QFETCH(QByteArray, text);
    QByteArray whole = text;
    lineFeedsOnly(whole);
    // Every way of cutting it in three, empty pieces too.
    for (int first = 0; first <= text.size(); ++first) {
        for (int second = first; second <= text.size(); ++second) {
            QByteArray written;
            bool afterCr = false;
            for (const auto& cut : {std::make_pair(0, first), std::make_pair(first, second),
                                    std::make_pair(second, int(text.size()))}) {
                QByteArray piece = text.mid(cut.first, cut.second - cut.first);
                size_t begin = 0;
                const size_t kept = SaveStream::lineFeedsOnly(piece.data(), size_t(piece.size()), afterCr, &begin);
                written.append(piece.constData() + begin, int(kept));
            }
            QVERIFY2(written == whole, qPrintable(QStringLiteral("cut at %1 and %2").arg(first).arg(second)));
        }
    }
}

// A document that goes while its save is under way gives the save up, also
// once all its text was taken: the file stays as it was (a file deleted
// meanwhile is not brought back), and the pool's thread that wrote it is
// free.
void tst_ManageDocument::saveGivenUpWithItsDocument_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("while the text is taken") << "taking";
    QTest::newRow("the text all taken, not yet written") << "taken";
}

void tst_ManageDocument::saveGivenUpWithItsDocument()
{
    QFETCH(QString, when);
    const QString path = m_dir->path() + QStringLiteral("/big.lua");
    QString text;
    // "taking" needs a text of several pieces; "taken" a text of about 100 characters, taken whole
    // at once.
    for (int i = 0; text.size() < (when == "taking" ? 9 * 1024 * 1024 : 100); ++i)
        text += QStringLiteral("print('line %1')\n").arg(i);
    auto doc = open(path, "-- old\n");
    doc->getScintilla()->setText(text);
    std::unique_ptr<PoolHold> hold;
    if (when == "taken") {
        // Keeps the pool busy, so the text is taken but its write cannot begin until the hold is
        // released.
        hold = std::make_unique<PoolHold>();
        QTRY_VERIFY(hold->holding());
    }
    QVERIFY(doc->startSave(nullptr));
    // One turn lets the save take its first piece before the document goes.
    QCoreApplication::processEvents();
    doc.reset();
    if (hold)
        hold->release();
    // Every task has ended, so the file's bytes and the folder's entries are final.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCOMPARE(readBytes(path), QByteArray("-- old\n"));
    // Only the file itself is left: the save left nothing of its own beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"big.lua"});
}

// The save writes the file the document read, by the path it was opened
// with, and the file stays what it was: its other names, owner and group,
// its place in a folder the user may not write.  What is written is what
// the document then knows: no change on disk is seen after it.
void tst_ManageDocument::saveWritesTheFileRead_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("a \"..\" link under a folder link") << "dot-dot link";
    QTest::newRow("a file with two names") << "two names";
    QTest::newRow("a file of another owner in a shared folder") << "another owner";
    QTest::newRow("a writable file in a read-only folder") << "read-only folder";
}

void tst_ManageDocument::saveWritesTheFileRead()
{
    QFETCH(QString, fixture);
    const QByteArray old = "local old = 1\n";
    QString base = m_dir->path();
    if (fixture == "another owner") {
        // Root's file, which everybody may write, in a folder everybody may
        // write: the user's save leaves it root's.
        if (Unprivileged::isRoot()) {
            // Lets others pass into the temporary folder, so the row handed on can reach the
            // shared folder.
            QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0755), 0);
            writeBytes(base + "/shared/main.lua", old);
            // Folder and file open to every user, while both remain root's.
            QCOMPARE(::chmod(QFile::encodeName(base + "/shared").constData(), 0777), 0);
            QCOMPARE(::chmod(QFile::encodeName(base + "/shared/main.lua").constData(), 0666), 0);
            Unprivileged::handToRow(base);
        }
        UNPRIVILEGED_ROW();
        // The folder the row was handed; empty when no such row was run, and the test then skips.
        base = Unprivileged::handedToRow();
        if (base.isEmpty())
            QSKIP("only root can make a file of another owner");
    } else if (fixture == "read-only folder") {
        UNPRIVILEGED_ROW();
    }
    QString path;       // the path the document has
    QString real;       // the file a read of it reads
    QString otherName;  // another name of it
    QString untouched;  // a file the save must not write
    if (fixture == "dot-dot link") {
        // The lualib folder is reached through the link proj/lib.
        QVERIFY(QDir().mkpath(base + "/opt/shared/lualib"));
        QVERIFY(QDir().mkpath(base + "/proj"));
        real = base + "/opt/shared/common/util.lua";
        writeBytes(real, old);
        untouched = base + "/proj/common/util.lua";
        writeBytes(untouched, old);
        QVERIFY(QFile::link(base + "/opt/shared/lualib", base + "/proj/lib"));
        // A relative link inside lualib: resolved from lualib's real place it names
        // opt/shared/common/util.lua, while taken by name from "proj/lib/.." it would name
        // proj/common/util.lua, the file that must stay untouched.
        QVERIFY(QFile::link("../common/util.lua", base + "/opt/shared/lualib/util.lua"));
        path = base + "/proj/lib/util.lua";
    } else if (fixture == "two names") {
        real = path = base + "/src/main.lua";
        writeBytes(real, old);
        otherName = base + "/main.lua";
        // A second name for the same file; written in place, both names see the new text.
        QCOMPARE(::link(QFile::encodeName(real).constData(), QFile::encodeName(otherName).constData()), 0);
    } else if (fixture == "another owner") {
        real = path = base + "/shared/main.lua";
    } else {
        real = path = base + "/src/main.lua";
        writeBytes(real, old);
        // No new file can be made in the read-only folder, while the file itself stays writable.
        QCOMPARE(::chmod(QFile::encodeName(base + "/src").constData(), 0555), 0);
    }
    // Makes the folder writable again on any exit, so the temporary folder can be deleted.
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(base + "/src").constData(), 0755); });
    struct stat before;
    // Inode, owner, group and mode before the saves, compared after them.
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &before), 0);

    auto doc = std::make_unique<ManageDocument>(nullptr, path, nullptr, QFont(), QColor(), nullptr, nullptr);
    doc->getScintilla()->setText(QString::fromUtf8(old));
    for (const char* text : {"local new = 2\n", "local newer = 3\n"}) {
        doc->getScintilla()->setText(QString::fromUtf8(text));
        // The file written is the file the document knows.
        QVERIFY(!doc->changedOnDisk());
        // Two saves in a row: after each the file read through the real path holds the newest
        // text.
        QCOMPARE(doc->save(nullptr), QString());
        QVERIFY(!doc->changedOnDisk());
        QVERIFY(!doc->changedSinceAsked());
        QCOMPARE(readBytes(real), QByteArray(text));
    }
    if (!untouched.isEmpty())
        QCOMPARE(readBytes(untouched), old);
    // The other name shows the last text because both names are one file.
    if (!otherName.isEmpty())
        QCOMPARE(readBytes(otherName), QByteArray("local newer = 3\n"));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &after), 0);
    if (fixture != "dot-dot link")
        QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
}

void tst_ManageDocument::outsideChangeOnPress()
{
    const QString path = m_dir->path() + QStringLiteral("/a.lua");
    auto doc = open(path, "a");
    // Records the file's present modification time as the one the document knows.
    doc->reloadLastModifyTime();
    QSignalSpy spy(doc.get(), SIGNAL(changedOutside()));
    // A press with the file unchanged reports nothing.
    emit doc->getScintilla()->mousepressed();
    QCOMPARE(spy.count(), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write("b");
    file.close();
    QVERIFY(file.open(QIODevice::Append));
    // Puts the file's time five seconds ahead, so it differs from the recorded one however coarse
    // the file system's clock.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    emit doc->getScintilla()->mousepressed();
    // One press after the change gives one report.
    QCOMPARE(spy.count(), 1);
    // Removed: every press reports it.
    doc->reloadLastModifyTime();
    QVERIFY(QFile::remove(path));
    emit doc->getScintilla()->mousepressed();
    emit doc->getScintilla()->mousepressed();
    // With the file gone each press reports, two presses giving two more.
    QCOMPARE(spy.count(), 3);
}

TAVRIN_TEST_MAIN(tst_ManageDocument)
#include "tst_managedocument.moc"
