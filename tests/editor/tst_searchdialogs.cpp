// The find-in-project dialog (range list, what starts a search, batches to
// the window) and the symbol-search pop-up (entries from a real tag file,
// list heights, keys, the jump).

#include "tests/common/testmain.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "editor/mycombobox.h"
#include "editor/refreshctags.h"
#include "editor/searchalldialog.h"
#include "editor/vornsymbolsearchdialog.h"
#include "projects/manageproject.h"

namespace {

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
    QList<QPair<QStringList, bool>> batches;
    QList<QPair<QString, int>> jumps;
public slots:
    void OnFinishSearch(QStringList lines, bool first) { batches.append({lines, first}); }
    void onJumpTopSymbol(QString file, int line) { jumps.append({file, line}); }
};

} // namespace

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

private:
    ManageProject* makeProject(const QString& name);

    QTemporaryDir m_dir;
    QMap<QString, ManageProject*> m_projects;
    QString m_tags;
    QString m_src;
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
    QVERIFY(m_dir.isValid());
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
    writeFile(m_src + "/gone.lua", "function plain()\nend\n");
    for (int i = 0; i < 6; ++i)
        writeFile(m_src + QStringLiteral("/many%1.lua").arg(i), "function many()\nend\n");
    writeFile(game->getUiPath() + "/layout.json", "{\"plain\" : 1}\n");
    QVERIFY(rebuildTagFile(ctagsJobFor(*game)));
    m_tags = game->getProjectCtagsPath();
    // A file deleted since the tag file was built.
    QVERIFY(QFile::remove(m_src + "/gone.lua"));
}

void tst_SearchDialogs::cleanupTestCase()
{
    qDeleteAll(m_projects);
}

void tst_SearchDialogs::rangeList()
{
    Window window;
    SearchAllDialog dialog(&m_projects, &window);
    auto* range = dialog.findChild<MyComboBox*>(QStringLiteral("_combo__search_range"));
    QCOMPARE(range->count(), 2);
    QCOMPARE(range->itemText(0), QStringLiteral("game"));
    QCOMPARE(range->itemData(0).toString(), m_projects.firstKey());
    dialog.SetCurrentProjectName(QStringLiteral("other"));
    QCOMPARE(range->currentText(), QStringLiteral("other"));
    dialog.SetCurrentProjectName(QStringLiteral("none"));
    QCOMPARE(range->currentText(), QStringLiteral("other"));

    // A project loaded later is offered once the list is filled again; the
    // choice stays.
    ManageProject* later = makeProject(QStringLiteral("later"));
    QCOMPARE(range->count(), 2);
    dialog.refreshProjects();
    QCOMPARE(range->count(), 3);
    QCOMPARE(range->currentText(), QStringLiteral("other"));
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
    text->setEditText(QString());
    find->click();
    QCOMPARE(accepted.count(), 0);
    QVERIFY(dialog.isVisible());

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
    dialog.SetCurrentProjectName(QStringLiteral("game"));
    dialog.findChild<MyComboBox*>(QStringLiteral("_combo_search"))->setEditText(QStringLiteral("plain"));
    dialog.findChild<QCheckBox*>(QStringLiteral("_check_whole"))->setChecked(true);
    dialog.findChild<QPushButton*>(QStringLiteral("_button_find_all"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QTRY_COMPARE(window.batches.size(), 1);
    QVERIFY(window.batches.first().second);
    // Sources first, then the UI folder.
    const QStringList lines = window.batches.first().first;
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), m_src + "/main.lua(2) function plain(a)\r");
    QCOMPARE(lines.at(1), m_src + "/lib/util.lua(2) function plain()\r");
    QVERIFY(lines.at(2).endsWith(QLatin1String("/qmr/ui/layout.json(1) {\"plain\" : 1}\r")));
    auto* history = dialog.findChild<MyComboBox*>(QStringLiteral("_combo_search"));
    QCOMPARE(history->itemText(0), QStringLiteral("plain"));
    // A file added on disk after the project's trees were made is searched.
    const QString added = m_src + "/added.lua";
    writeFile(added, "function plain()\nend\n");
    dialog.findChild<QPushButton*>(QStringLiteral("_button_find_all"))->click();
    QTRY_COMPARE(window.batches.size(), 2);
    QVERIFY(window.batches.last().first.contains(added + "(1) function plain()\r"));
    QFile::remove(added);
}

void tst_SearchDialogs::symbolEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("listHeight");
    // In the tag file's order (by name, then file); a deleted file gives none.
    QTest::newRow("plain form in two files")
        << "plain" << QStringList{"/lib/util.lua\nfunction plain()", "/main.lua\nfunction plain(a)"} << 85;
    QTest::newRow("M.name form, with and without a blank")
        << "dotted" << QStringList{"/lib/util.lua\nfunction M.dotted (y)", "/main.lua\nfunction M.dotted(x)"} << 85;
    QTest::newRow("obj:name form") << "colon" << QStringList{"/main.lua\nfunction obj:colon()"} << 45;
    QTest::newRow("qualified name")
        << "M.dotted" << QStringList{"/lib/util.lua\nfunction M.dotted (y)", "/main.lua\nfunction M.dotted(x)"} << 85;
    QTest::newRow("six definitions, four shown") << "many" << QStringList() << 165;
    QTest::newRow("unknown name") << "nothing" << QStringList() << 0;
    QTest::newRow("case matters") << "Plain" << QStringList() << 0;
}

void tst_SearchDialogs::symbolEntries()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QFETCH(int, listHeight);
    Window window;
    VornSymbolSearchDialog dialog(&window, nullptr);
    dialog.SetData(m_tags, name);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("symbolLineEdit"));
    QStringList seen;
    for (int i = 0; i < list->count(); ++i)
        seen << list->item(i)->text();
    if (name == QLatin1String("many"))
        QCOMPARE(seen.size(), 6);
    else
        QCOMPARE(seen, entries);
    QCOMPARE(list->height(), listHeight);
    QCOMPARE(dialog.height(), listHeight + edit->height());
    QCOMPARE(list->currentRow(), list->count() ? 0 : -1);
}

void tst_SearchDialogs::symbolKeys()
{
    Window window;
    VornSymbolSearchDialog dialog(&window, nullptr);
    QCOMPARE(dialog.selectedRow(), -1);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("symbolLineEdit"));
    dialog.SetData(m_tags, QStringLiteral("many"));
    QCOMPARE(list->count(), 6);

    struct Step {
        Qt::Key key;
        int row;
    };
    const Step steps[] = {{Qt::Key_Up, 5}, {Qt::Key_Up, 4}, {Qt::Key_Down, 5}, {Qt::Key_Down, 0}, {Qt::Key_Down, 1}};
    for (const Step& step : steps) {
        QTest::keyClick(edit, step.key);
        QCOMPARE(list->currentRow(), step.row);
        QCOMPARE(dialog.selectedRow(), step.row);
    }
    QCOMPARE(edit->text(), QStringLiteral("many"));
    // Other keys type.
    QTest::keyClick(edit, Qt::Key_X);
    QCOMPARE(edit->text(), QStringLiteral("manyx"));
    QCOMPARE(list->count(), 0);
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(list->currentRow(), -1);

    // Return with an empty list closes without a jump.
    dialog.show();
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
    dialog.show();
    dialog.SetData(m_tags, QStringLiteral("plain"));
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.jumps, (QList<QPair<QString, int>>{{m_src + "/main.lua", 1}}));
    QVERIFY(!dialog.isVisible());

    // A mouse press on an entry; the tag on a file's first line asks for line 0.
    writeFile(m_src + "/first.lua", "function first()\nend\n");
    QVERIFY(rebuildTagFile(ctagsJobFor(*m_projects.first())));
    dialog.show();
    dialog.SetData(m_tags, QStringLiteral("first"));
    QCOMPARE(list->count(), 1);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(window.jumps.last(), qMakePair(m_src + "/first.lua", 0));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(window.jumps.size(), 2);
}

void tst_SearchDialogs::symbolSelectionAndMissingTags()
{
    Window window;
    VornSymbolSearchDialog dialog(&window, nullptr);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("symbolLineEdit"));
    dialog.SetData(m_tags, QStringLiteral("plain\nmore"));
    QCOMPARE(edit->text(), QString());
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->height(), 0);
    // No tag file: nothing, no message.
    dialog.SetData(m_dir.filePath(QStringLiteral("nowhere/tags")), QStringLiteral("plain"));
    QCOMPARE(list->count(), 0);
}

TAVRIN_TEST_MAIN(tst_SearchDialogs)
#include "tst_searchdialogs.moc"
