// The find-in-project dialog (range list, what starts a search, batches to
// the window) and the symbol-search pop-up (entries from a real tag file,
// list heights, keys, the jump).

#include "tests/common/testmain.h"

#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include "editor/linepiece.h"
#include "editor/mycombobox.h"
#include "projects/refreshctags.h"
#include "projects/searchalldialog.h"
#include "editor/vornsymbolsearchdialog.h"
#include "projects/manageproject.h"
#include "tests/common/bytesread.h"
#include "tests/common/pipewatch.h"
#include "tests/editor/minified.h"

namespace {

// Parent folders are made first so nested paths such as lib/util.lua can be written; a failed open
// is recorded as a test failure but only returns from this helper, so the caller goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Stands for the main window: receives batches and jumps.
class Window : public QWidget
{
    Q_OBJECT
public:
    // One entry per OnFinishSearch call: the result lines and the call's first flag, in arrival
    // order.
    QList<QPair<QStringList, bool>> batches;
    // Each jump's file and line, in the order the dialog asked for them.
    QList<QPair<QString, int>> jumps;
public slots:
    // The row targets passed as the third argument are dropped; only the lines and the flag are
    // checked.
    void OnFinishSearch(QStringList lines, bool first, QVector<RowTarget>) { batches.append({lines, first}); }
    void onJumpTopSymbol(QString file, int line) { jumps.append({file, line}); }
};

} // namespace

// QtTest runs the private slots in declaration order. Every test reads the projects and the tag
// file built in initTestCase. handMadeTags and largeFileTags build their files on the first call
// and hand back the cached path after that.
class tst_SearchDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rangeList();
    void searchStartsOnlyWithTextAndProject();
    void resultsReachTheWindow();
    void symbolEntries_data();
    void symbolEntries();
    void symbolKeys();
    void symbolJump();
    void symbolSelectionAndMissingTags();
    void symbolTagsThatLeadNowhere_data();
    void symbolTagsThatLeadNowhere();
    void symbolManyDefinitions();
    void symbolsInLargeFiles_data();
    void symbolsInLargeFiles();

private:
    // Creates name/name.qmrproj under the temporary folder and registers it in m_projects, keyed
    // by that file path; the map owns the project until cleanupTestCase.
    ManageProject* makeProject(const QString& name);
    // A project folder with a tag file written by hand (returns its path).
    QString handMadeTags();
    // Tags into a minified file and into a file of 20 MB.
    QString largeFileTags();

    QTemporaryDir m_dir;
    // Both dialogs receive this map. QMap sorts by key, so ".../game/game.qmrproj" comes before
    // ".../other/..." and firstKey() and first() both give the game project.
    QMap<QString, ManageProject*> m_projects;
    // The game project's tag file, rebuilt whenever a test adds or removes a source file.
    QString m_tags;
    QString m_src;
    // Stays 0 until largeFileTags has written its files. After that it holds the line of late()
    // and doubles as the "already built" flag.
    int m_lateLine = 0;
};

ManageProject* tst_SearchDialogs::makeProject(const QString& name)
{
    const QString file = m_dir.filePath(name + "/" + name + ".qmrproj");
    auto* project = new ManageProject;
    project->createMyProject(file, false);
    m_projects.insert(file, project);
    return project;
}

void tst_SearchDialogs::initTestCase()
{
    // Every path below lives in this folder, so nothing can run without it.
    QVERIFY(m_dir.isValid());
    // Two projects give the range list its two entries; only game gets sources.
    ManageProject* game = makeProject(QStringLiteral("game"));
    makeProject(QStringLiteral("other"));
    m_src = game->getSourcePath();
    writeFile(m_src + "/main.lua",
              "local M = {}\n"
              "function plain(a)\n  return a\nend\n"
              "function M.dotted(x)\nend\n"
              "function obj:colon()\nend\n"
              "return M\n");
    writeFile(m_src + "/lib/util.lua", "-- util\nfunction plain()\nend\nfunction M.dotted (y)\nend\n");
    // Tagged below and then deleted, so the tag file names a file that no longer exists.
    writeFile(m_src + "/gone.lua", "function plain()\nend\n");
    // Six files that each define many, enough to exceed the four rows the symbol list shows.
    for (int i = 0; i < 6; ++i)
        writeFile(m_src + QStringLiteral("/many%1.lua").arg(i), "function many()\nend\n");
    // The quotes around plain are not word characters, so a whole-word search still finds this
    // line.
    writeFile(game->getUiPath() + "/layout.json", "{\"plain\" : 1}\n");
    // The rebuild must come after every write so the tag file lists all of them.
    QVERIFY(rebuildTagFile(ctagsJobFor(*game)));
    // The deletion that follows must come after this rebuild, or gone.lua would never be tagged.
    m_tags = game->getProjectCtagsPath();
    // A file deleted since the tag file was built.
    QVERIFY(QFile::remove(m_src + "/gone.lua"));
}

void tst_SearchDialogs::cleanupTestCase()
{
    // The map still holds the deleted pointers, but no test runs after this.
    qDeleteAll(m_projects);
}

void tst_SearchDialogs::rangeList()
{
    Window window;
    SearchAllDialog dialog(&m_projects, &window);
    auto* range = dialog.findChild<MyComboBox*>(QStringLiteral("_combo__search_range"));
    // The item text is the project name; the item data is the project file path, the map's key.
    QCOMPARE(range->count(), 2);
    QCOMPARE(range->itemText(0), QStringLiteral("game"));
    QCOMPARE(range->itemData(0).toString(), m_projects.firstKey());
    dialog.SetCurrentProjectName(QStringLiteral("other"));
    QCOMPARE(range->currentText(), QStringLiteral("other"));
    // An unknown name leaves the earlier choice in place.
    dialog.SetCurrentProjectName(QStringLiteral("none"));
    QCOMPARE(range->currentText(), QStringLiteral("other"));

    // A project loaded later is offered once the list is filled again; the
    // choice stays.
    ManageProject* later = makeProject(QStringLiteral("later"));
    // The dialog copied the list when it was built, so the new project is not offered yet.
    QCOMPARE(range->count(), 2);
    dialog.refreshProjects();
    QCOMPARE(range->count(), 3);
    QCOMPARE(range->currentText(), QStringLiteral("other"));
    // take removes the key and delete frees the project, so later tests again see only game and
    // other.
    delete m_projects.take(later->getProjectFileName());
    dialog.refreshProjects();
    QCOMPARE(range->count(), 2);
}

void tst_SearchDialogs::searchStartsOnlyWithTextAndProject()
{
    Window window;
    SearchAllDialog dialog(&m_projects, &window);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    auto* find = dialog.findChild<QPushButton*>(QStringLiteral("_button_find_all"));
    auto* text = dialog.findChild<MyComboBox*>(QStringLiteral("_combo_search"));
    dialog.show();
    // With no search text, the click neither accepts nor hides the dialog.
    text->setEditText(QString());
    find->click();
    QCOMPARE(accepted.count(), 0);
    QVERIFY(dialog.isVisible());

    // With text but an empty project map, there is nothing to search and the dialog is not
    // accepted.
    QMap<QString, ManageProject*> none;
    SearchAllDialog empty(&none, &window);
    empty.findChild<MyComboBox*>(QStringLiteral("_combo_search"))->setEditText(QStringLiteral("plain"));
    QSignalSpy emptyAccepted(&empty, &QDialog::accepted);
    empty.findChild<QPushButton*>(QStringLiteral("_button_find_all"))->click();
    QCOMPARE(emptyAccepted.count(), 0);
}

void tst_SearchDialogs::resultsReachTheWindow()
{
    Window window;
    SearchAllDialog dialog(&m_projects, &window);
    // This limits the search to game's source and UI folders.
    dialog.SetCurrentProjectName(QStringLiteral("game"));
    dialog.findChild<MyComboBox*>(QStringLiteral("_combo_search"))->setEditText(QStringLiteral("plain"));
    dialog.findChild<QCheckBox*>(QStringLiteral("_check_whole"))->setChecked(true);
    dialog.findChild<QPushButton*>(QStringLiteral("_button_find_all"))->click();
    // The dialog is accepted at once; results arrive later, so QTRY_COMPARE polls the event loop
    // until the batch lands.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QTRY_COMPARE(window.batches.size(), 1);
    // The first batch of a search carries true.
    QVERIFY(window.batches.first().second);
    // Sources first, then the UI folder.
    const QStringList lines = window.batches.first().first;
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), m_src + "/main.lua(2) function plain(a)\r");
    QCOMPARE(lines.at(1), m_src + "/lib/util.lua(2) function plain()\r");
    // Only the end is compared, because the UI folder lies outside m_src.
    QVERIFY(lines.at(2).endsWith(QLatin1String("/qmr/ui/layout.json(1) {\"plain\" : 1}\r")));
    auto* history = dialog.findChild<MyComboBox*>(QStringLiteral("_combo_search"));
    // The search text heads the history list.
    QCOMPARE(history->itemText(0), QStringLiteral("plain"));
    // A file added on disk after the project's trees were made is searched.
    const QString added = m_src + "/added.lua";
    writeFile(added, "function plain()\nend\n");
    dialog.findChild<QPushButton*>(QStringLiteral("_button_find_all"))->click();
    QTRY_COMPARE(window.batches.size(), 2);
    // Other lines of this batch are not compared; the added file only has to be among them.
    QVERIFY(window.batches.last().first.contains(added + "(1) function plain()\r"));
    // The file is removed so the third search returns the first search's lines.
    QFile::remove(added);

    // A file whose name is not UTF-8 cannot be named to the system: it is
    // said to be left out, not passed over as if it held no match.
    const QByteArray raw = QFile::encodeName(m_src) + "/lib/odd\xff.lua";
    {
        QFile file;
        // Such a name cannot pass through QString, so the raw bytes go to open(), and QFile adopts
        // the descriptor. AutoCloseHandle closes it at the end of the block, before the search
        // reads the file. O_EXCL fails if a leftover file of the same name exists.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        file.write("function plain()\nend\n");
    }
    dialog.findChild<QPushButton*>(QStringLiteral("_button_find_all"))->click();
    QTRY_COMPARE(window.batches.size(), 3);
    const QStringList withOdd = window.batches.last().first;
    // The file is unlinked before the comparisons, so a failing check still leaves the folder as
    // it was.
    QCOMPARE(::unlink(raw.constData()), 0);
    // Four lines: the notice that the file was not searched, plus the three earlier matches.
    QCOMPARE(withOdd.size(), 4);
    // The bad byte is shown as \xFF inside the path.
    QCOMPARE(withOdd.first(),
             "the name of the file(" + m_src + "/lib/odd\\xFF.lua) is not valid UTF-8, it is not searched\r");
    // Apart from the notice, the result equals the first search; the unreadable file adds no
    // match.
    QCOMPARE(withOdd.mid(1), lines);
}

void tst_SearchDialogs::symbolEntries_data()
{
    // The expected heights fit 5 plus 40 per row shown, with at most four rows: 45 for one, 85 for
    // two, and 165 for the six many entries.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("listHeight");
    // In the tag file's order (by name, then file); a deleted file gives none.
    QTest::newRow("plain form in two files")
        << "plain" << QStringList{"/lib/util.lua\nfunction plain()", "/main.lua\nfunction plain(a)"} << 85;
    // An entry is the path below the source folder, a line feed, then the source line of the
    // definition; gone.lua gives none.
    QTest::newRow("M.name form, with and without a blank")
        << "dotted" << QStringList{"/lib/util.lua\nfunction M.dotted (y)", "/main.lua\nfunction M.dotted(x)"} << 85;
    QTest::newRow("obj:name form") << "colon" << QStringList{"/main.lua\nfunction obj:colon()"} << 45;
    // The qualified M.dotted finds the same two definitions as the bare dotted.
    QTest::newRow("qualified name")
        << "M.dotted" << QStringList{"/lib/util.lua\nfunction M.dotted (y)", "/main.lua\nfunction M.dotted(x)"} << 85;
    // The entries are empty here because only their count is checked for this row.
    QTest::newRow("six definitions, four shown") << "many" << QStringList() << 165;
    QTest::newRow("unknown name") << "nothing" << QStringList() << 0;
    // Lookup is case-sensitive: Plain matches nothing.
    QTest::newRow("case matters") << "Plain" << QStringList() << 0;
}

void tst_SearchDialogs::symbolEntries()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QFETCH(int, listHeight);
    Window window;
    // The pop-up reports its jump to the window passed here.
    VornSymbolSearchDialog dialog(&window, nullptr);
    dialog.SetData(m_tags, name);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("symbolLineEdit"));
    QStringList seen;
    for (int i = 0; i < list->count(); ++i)
        seen << list->item(i)->text();
    // For many only the count is checked, not the order of the six files.
    if (name == QLatin1String("many"))
        QCOMPARE(seen.size(), 6);
    else
        QCOMPARE(seen, entries);
    QCOMPARE(list->height(), listHeight);
    // The pop-up is exactly the list plus the line edit, so an empty list leaves just the edit.
    QCOMPARE(dialog.height(), listHeight + edit->height());
    // The first entry becomes current whenever there is one.
    QCOMPARE(list->currentRow(), list->count() ? 0 : -1);
}

void tst_SearchDialogs::symbolKeys()
{
    Window window;
    VornSymbolSearchDialog dialog(&window, nullptr);
    // Nothing is selected before any data is set.
    QCOMPARE(dialog.selectedRow(), -1);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("symbolLineEdit"));
    dialog.SetData(m_tags, QStringLiteral("many"));
    QCOMPARE(list->count(), 6);

    struct Step {
        Qt::Key key;
        int row;
    };
    // A trace over six rows starting at row 0: Up wraps to 5, Up gives 4, Down gives 5, Down wraps
    // to 0, Down gives 1.
    const Step steps[] = {{Qt::Key_Up, 5}, {Qt::Key_Up, 4}, {Qt::Key_Down, 5}, {Qt::Key_Down, 0}, {Qt::Key_Down, 1}};
    for (const Step& step : steps) {
        QTest::keyClick(edit, step.key);
        QCOMPARE(list->currentRow(), step.row);
        QCOMPARE(dialog.selectedRow(), step.row);
    }
    QCOMPARE(edit->text(), QStringLiteral("many"));
    // Other keys type: over the word from the editor, which the arrows
    // (the list's) left selected.
    QTest::keyClick(edit, Qt::Key_X);
    // "xy" then matches no tag, so the list empties.
    QCOMPARE(edit->text(), QStringLiteral("x"));
    QTest::keyClick(edit, Qt::Key_Y);
    QCOMPARE(edit->text(), QStringLiteral("xy"));
    QCOMPARE(list->count(), 0);
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Down);
    // With no rows, the arrows neither wrap nor select.
    QCOMPARE(list->currentRow(), -1);

    // Return with an empty list closes without a jump.
    dialog.show();
    // Visibility can only change once the dialog is shown.
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QVERIFY(window.jumps.isEmpty());
}

void tst_SearchDialogs::symbolJump()
{
    Window window;
    VornSymbolSearchDialog dialog(&window, nullptr);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("symbolLineEdit"));
    // The pop-up takes the keyboard from the window and gives it back with
    // the jump (a desktop that focuses the window under the mouse would
    // otherwise leave no window with the keyboard).
    window.show();
    // Both activations are awaited, so the final check measures the handover from the pop-up
    // rather than a pending activation.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The plain entries are util.lua at row 0 and main.lua at row 1, so a single Down picks
    // main.lua.
    dialog.SetData(m_tags, QStringLiteral("plain"));
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.jumps, (QList<QPair<QString, int>>{{m_src + "/main.lua", 1}}));
    QVERIFY(!dialog.isVisible());
    // Activation is asynchronous, hence the polling compare.
    QTRY_COMPARE(QApplication::activeWindow(), &window);

    // A mouse press on an entry; the tag on a file's first line asks for line 0.
    writeFile(m_src + "/first.lua", "function first()\nend\n");
    // first.lua stays on disk for the rest of the run; only rows.lua is removed later.
    QVERIFY(rebuildTagFile(ctagsJobFor(*m_projects.first())));
    dialog.show();
    dialog.SetData(m_tags, QStringLiteral("first"));
    QCOMPARE(list->count(), 1);
    // A press, not a full click, is enough to jump.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(window.jumps.last(), qMakePair(m_src + "/first.lua", 0));
    QVERIFY(!dialog.isVisible());
    // The earlier jump plus this one; the press made no extra call.
    QCOMPARE(window.jumps.size(), 2);

    // The tag file counts lines by line feeds, the editor also ends a row at
    // a lone carriage return: the jump goes to the editor's row.
    writeFile(m_src + "/rows.lua", "-- a\r-- b\r\r\nfunction rowed()\nend\n");
    QVERIFY(rebuildTagFile(ctagsJobFor(*m_projects.first())));
    dialog.show();
    dialog.SetData(m_tags, QStringLiteral("rowed"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("/rows.lua\nfunction rowed()"));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(window.jumps.last(), qMakePair(m_src + "/rows.lua", 3));
    // Removing the file and rebuilding keeps rows.lua out of the tag file for later tests.
    QFile::remove(m_src + "/rows.lua");
    QVERIFY(rebuildTagFile(ctagsJobFor(*m_projects.first())));
}

void tst_SearchDialogs::symbolSelectionAndMissingTags()
{
    Window window;
    VornSymbolSearchDialog dialog(&window, nullptr);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("symbolLineEdit"));
    // The word taken from the editor is selected: what the user types
    // replaces it.
    dialog.SetData(m_tags, QStringLiteral("plain"));
    // SetData selects the word it is given, so keyClicks overwrites it.
    QCOMPARE(edit->selectedText(), QStringLiteral("plain"));
    QTest::keyClicks(edit, QStringLiteral("gen"));
    QCOMPARE(edit->text(), QStringLiteral("gen"));
    // A word containing a line feed is refused: the edit is cleared, the list is emptied and its
    // height drops to 0.
    dialog.SetData(m_tags, QStringLiteral("plain\nmore"));
    QCOMPARE(edit->text(), QString());
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->height(), 0);
    // No tag file: nothing, no message.
    dialog.SetData(m_dir.filePath(QStringLiteral("nowhere/tags")), QStringLiteral("plain"));
    // A missing tag file simply yields no entries.
    QCOMPARE(list->count(), 0);
}

QString tst_SearchDialogs::handMadeTags()
{
    const QString folder = m_dir.filePath(QStringLiteral("hand"));
    const QString src = folder + "/qmr/src";
    const QString tags = folder + "/hand.tags";
    // Built once per run; both the pipe test rows and symbolManyDefinitions get this same file.
    if (QFileInfo::exists(tags))
        return tags;
    QByteArray data;
    // Line i of data.lua holds t[i], so the tag for line i shows t[i].
    for (int i = 1; i <= 1000; ++i)
        data += "t[" + QByteArray::number(i) + "] = function() end\n";
    writeFile(src + "/data.lua", data);
    writeFile(src + "/ok.lua", "function ok()\nend\n");
    // Whether a pipe actually exists is checked by the test that needs one, which skips otherwise.
    makePipe(src + "/pipe.lua");
    // The header declares the file sorted, and the entries follow in name order: gen, huge, ok,
    // pipe.
    QByteArray content = "!_TAG_FILE_FORMAT\t2\t/extended format/\n!_TAG_FILE_SORTED\t1\t/sorted/\n";
    // One thousand gen tags, each pointing at line i of data.lua.
    for (int i = 1; i <= 1000; ++i)
        content += "gen\t" + QFile::encodeName(src) + "/data.lua\t" + QByteArray::number(i) + ";\"\tf\n";
    // A line number past every int once wrapped round to line 1.
    content += "huge\t" + QFile::encodeName(src) + "/ok.lua\t4294967297;\"\tf\n";
    // 4294967297 is 2^32 + 1, which a 32-bit count would turn into 1.
    content += "ok\t" + QFile::encodeName(src) + "/ok.lua\t1;\"\tf\n";
    content += "pipe\t" + QFile::encodeName(src) + "/pipe.lua\t1;\"\tf\n";
    // pipe has two tags; the one in pipe.lua must be dropped without being read, and the one in
    // ok.lua must remain.
    content += "pipe\t" + QFile::encodeName(src) + "/ok.lua\t1;\"\tf\n";
    writeFile(tags, content);
    return tags;
}

void tst_SearchDialogs::symbolTagsThatLeadNowhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("plain tag") << "ok" << QStringList{"/ok.lua\nfunction ok()"};
    QTest::newRow("a pipe in the sources is no file to read") << "pipe" << QStringList{"/ok.lua\nfunction ok()"};
    // The oversized line gives no entry at all, not ok.lua's first line.
    QTest::newRow("a line past every int") << "huge" << QStringList();
}

void tst_SearchDialogs::symbolTagsThatLeadNowhere()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    const QString tags = handMadeTags();
    // Where makePipe could not create the pipe, the test is skipped.
    if (!QFileInfo(QFileInfo(tags).absolutePath() + "/qmr/src/pipe.lua").exists())
        QSKIP("no named pipes here");
    Window window;
    VornSymbolSearchDialog dialog(&window, nullptr);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    // The watch is set up before the lookup; finish() returning false fails the test with the
    // message that the lookup waited on the pipe.
    PipeWatch watch(QFileInfo(tags).absolutePath() + "/qmr/src/pipe.lua");
    dialog.SetData(tags, name);
    QVERIFY2(watch.finish(), "the lookup waited on the pipe");
    QStringList seen;
    for (int i = 0; i < list->count(); ++i)
        seen << list->item(i)->text();
    QCOMPARE(seen, entries);
}

void tst_SearchDialogs::symbolManyDefinitions()
{
    // A generated table defines one name a thousand times: the list takes
    // the first hundred and says how many more there are.
    Window window;
    // The tags come from handMadeTags, not from the game project.
    VornSymbolSearchDialog dialog(&window, nullptr);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("symbolLineEdit"));
    dialog.SetData(handMadeTags(), QStringLiteral("gen"));
    // 101 rows: 100 definitions plus one summary row.
    QCOMPARE(list->count(), 101);
    QCOMPARE(list->item(0)->text(), QStringLiteral("/data.lua\nt[1] = function() end"));
    // Tags are in line order, so row 99 is t[100].
    QCOMPARE(list->item(99)->text(), QStringLiteral("/data.lua\nt[100] = function() end"));
    QListWidgetItem* rest = list->item(100);
    // 1000 tags minus the 100 listed leaves 900.
    QCOMPARE(rest->text(), QStringLiteral("... and 900 more"));
    QVERIFY(!(rest->flags() & Qt::ItemIsSelectable));
    // The list height matches the six-entry case, the four-row cap.
    QCOMPARE(list->height(), 165);

    // Up and Down go round the definitions, never onto the last row.
    QTest::keyClick(edit, Qt::Key_Up);
    // From row 0, Up wraps to 99, the last definition, and skips the summary row.
    QCOMPARE(list->currentRow(), 99);
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 0);
    // Pressing the last row leads nowhere.
    dialog.show();
    // The summary row is scrolled into view so the press lands on it.
    list->scrollToItem(rest);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rest).center());
    QVERIFY(window.jumps.isEmpty());
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.jumps, (QList<QPair<QString, int>>{
                               {QFileInfo(handMadeTags()).absolutePath() + "/qmr/src/data.lua", 99}}));
}

QString tst_SearchDialogs::largeFileTags()
{
    const QString folder = m_dir.filePath(QStringLiteral("large"));
    const QString src = folder + "/qmr/src";
    const QString tags = folder + "/large.tags";
    // Because m_lateLine is set once the files exist, the 20 MB file is written only once per run.
    if (m_lateLine > 0)
        return tags;
    writeFile(src + "/min.lua", minifiedLine(2 << 20) + "function tapNow(x) end;" + minifiedLine(1 << 20) + "\n");
    QByteArray big = "-- big\nfunction early()\nend\n";
    const QByteArray filler = "x = 1 -- filler line of the big file\n";
    // Filler is added until the file reaches 20 << 20 = 20,971,520 bytes.
    while (big.size() < 20 << 20)
        big += filler;
    const int late = big.count('\n') + 1;
    m_lateLine = late;
    big += "function late()\nend\n";
    writeFile(src + "/big.lua", big);
    const QByteArray bigPath = QFile::encodeName(src) + "/big.lua";
    // The tags are listed in sorted name order: early, late, tapNow.
    writeFile(tags, "!_TAG_FILE_SORTED\t1\t/sorted/\n"
                    "early\t" + bigPath + "\t2;\"\tf\n"
                    "late\t" + bigPath + "\t" + QByteArray::number(late) + ";\"\tf\n"
                    "tapNow\t" + QFile::encodeName(src) + "/min.lua\t1;\"\tf\n");
    return tags;
}

void tst_SearchDialogs::symbolsInLargeFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");    // the entry's second line, or what it holds
    // A lookup may read at most this many bytes: 4 MiB around a 3 MiB line, 1 MiB for a definition
    // near the start, and 18 MiB for a definition sitting past 20 MiB.
    QTest::addColumn<qint64>("mostRead"); // bytes a lookup may read
    QTest::newRow("definition inside a 3 MB line")
        << "tapNow" << "function tapNow(x) end;" << qint64(4 << 20);
    QTest::newRow("definition at the start of a 20 MB file") << "early" << "function early()" << qint64(1 << 20);
    // That limit rules out reading up to late(), so its entry shows "line N" instead of the source
    // text.
    QTest::newRow("definition farther into a file than a lookup reads")
        << "late" << "line %1" << qint64(18 << 20);
}

void tst_SearchDialogs::symbolsInLargeFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    QFETCH(qint64, mostRead);
    const QString tags = largeFileTags();
    // %1 is replaced by the line largeFileTags recorded for late().
    if (line.contains(QLatin1String("%1")))
        line = line.arg(m_lateLine);
    Window window;
    VornSymbolSearchDialog dialog(&window, nullptr);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    // The difference around SetData counts only what the lookup read.
    const qint64 before = bytesReadSoFar();
    dialog.SetData(tags, name);
    const qint64 read = bytesReadSoFar() - before;
    QCOMPARE(list->count(), 1);
    // An entry is the relative path and one more line, separated by a line feed.
    const QStringList parts = list->item(0)->text().split(QLatin1Char('\n'));
    QCOMPARE(parts.size(), 2);
    // The piece may be at most kLinePieceChars long, plus one U+2026 ellipsis at each end, since
    // the line goes on both before and after. The name sits at index 1 + kNarrowPieceBefore, the 1
    // being the leading ellipsis.
    if (name == QLatin1String("tapNow")) {
        // A piece of the line around the name, marked where the line goes on.
        QVERIFY2(parts.at(1).size() <= kLinePieceChars + 2, qPrintable(QString::number(parts.at(1).size())));
        QVERIFY2(parts.at(1).contains(line), qPrintable(parts.at(1)));
        QVERIFY(parts.at(1).startsWith(QChar(0x2026)) && parts.at(1).endsWith(QChar(0x2026)));
        // The row is narrow: the name stands near its start.
        QCOMPARE(parts.at(1).indexOf(name), 1 + kNarrowPieceBefore);
    } else {
        // Every other case must show the expected text exactly.
        QCOMPARE(parts.at(1), line);
    }
    // The read limit is checked only when the counter gives a non-negative value.
    if (before >= 0)
        QVERIFY2(read <= mostRead, qPrintable(QString::number(read)));
    // The entry still leads to the definition.
    dialog.show();
    // Return jumps to the current row, which SetData set to the first entry.
    QTest::keyClick(dialog.findChild<QLineEdit*>(QStringLiteral("symbolLineEdit")), Qt::Key_Return);
    // Even late, shown only by its line number, produces exactly one jump.
    QCOMPARE(window.jumps.size(), 1);
}

TAVRIN_TEST_MAIN(tst_SearchDialogs)
#include "tst_searchdialogs.moc"
