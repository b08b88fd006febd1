// The side panel's bookmark page with its thread: renames and removals of
// projects, folders and files keep page, map and store identical; requests
// from documents; the 500 ms throttle that still posts the last toggle; the
// thread that finishes its queue when it stops and never holds the GUI
// thread while the store is busy.

#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include "base/shownnames.h"
#include "commands/mycommand.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "common/language.h"
#include "common/mytreeview.h"
#include "editor/linepiece.h"
#include "common/seams.h"
#include "common/storefiles.h"
#include "tests/common/sqliteholder.h"
#include "tests/common/testmain.h"

#include <mutex>

namespace {

// "project|file|line" of each record, sorted.
using Records = QStringList;

QString recordText(const QString& project, const QString& file, int line)
{
    return project + QLatin1Char('|') + file + QLatin1Char('|') + QString::number(line);
}

Records sorted(Records records)
{
    records.sort();
    return records;
}

// What the database file holds, read on a connection of its own.
Records storeRecords(const QString& file)
{
    Records records;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_bookmarks_reader"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT projectname, filename, line FROM BookMark"), db);
            while (query.next())
                records << recordText(query.value(0).toString(), query.value(1).toString(), query.value(2).toInt());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_bookmarks_reader"));
    return sorted(records);
}

Records mapRecords(const BookMarkData& map)
{
    Records records;
    for (auto project = map.constBegin(); project != map.constEnd(); ++project) {
        for (auto file = project->constBegin(); file != project->constEnd(); ++file) {
            for (const BookMark& record : file.value()) {
                // Every record carries the keys it is filed under.
                if (record.projectname != project.key() || record.filename != file.key())
                    records << QStringLiteral("misfiled ") + recordText(record.projectname, record.filename, record.line);
                records << recordText(project.key(), file.key(), record.line);
            }
            if (file->isEmpty())
                records << QStringLiteral("empty file ") + file.key();
        }
        if (project->isEmpty())
            records << QStringLiteral("empty project ") + project.key();
    }
    return sorted(records);
}

// The page's line rows as records; a row that breaks the page's rules shows
// up as a text that names the fault.
Records pageRecords(QStandardItemModel* model)
{
    Records records;
    for (int p = 0; p < model->rowCount(); ++p) {
        QStandardItem* projectRow = model->item(p);
        // Shown on one row, and known by the name itself.
        const QString project = projectRow->data(Qt::UserRole + 1).toString();
        if (projectRow->text() != oneLineText(project))
            records << QStringLiteral("bad project row ") + projectRow->text();
        if (projectRow->rowCount() == 0)
            records << QStringLiteral("empty project row ") + project;
        for (int f = 0; f < projectRow->rowCount(); ++f) {
            QStandardItem* fileRow = projectRow->child(f);
            const QString value = fileRow->data(Qt::UserRole + 1).toString();
            if (!value.startsWith(project + QLatin1Char('/')) || fileRow->toolTip() != value
                || fileRow->text() != value.section(QLatin1Char('/'), -1))
                records << QStringLiteral("bad file row ") + value;
            if (fileRow->rowCount() == 0)
                records << QStringLiteral("empty file row ") + value;
            const QString file = value.mid(project.size() + 1);
            for (int l = 0; l < fileRow->rowCount(); ++l) {
                QStandardItem* lineRow = fileRow->child(l);
                const QString lineValue = lineRow->data(Qt::UserRole + 1).toString();
                const int line = lineValue.section(QLatin1Char(':'), -1).toInt();
                if (lineValue != value + QLatin1Char(':') + QString::number(line)
                    || lineRow->toolTip() != value + QLatin1Char(':') + QString::number(line + 1)
                    || lineRow->data(Qt::UserRole + 2).toInt() != 1
                    || !lineRow->text().startsWith(QString::number(line + 1) + QLatin1Char(':')))
                    records << QStringLiteral("bad line row ") + lineValue;
                records << recordText(project, file, line);
            }
        }
    }
    return sorted(records);
}

BookMark mark(const QString& record)
{
    const QStringList parts = record.split(QLatin1Char('|'));
    return BookMark(parts.at(0), parts.at(1), parts.at(2).toInt(), QStringLiteral("line ") + parts.at(2));
}

// Writes the records into the store, one file at a time.
void seed(SQLiteTool& store, const Records& records)
{
    QMap<QString, QList<BookMark>> files;
    for (const QString& record : records) {
        const BookMark m = mark(record);
        files[m.projectname + QLatin1Char('|') + m.filename].append(m);
    }
    for (auto it = files.begin(); it != files.end(); ++it)
        store.UpdateBookData(it.value());
}

// Bookmarks of two projects and a project whose name differs only in case;
// folder names with "_" and "%", and files that differ only in case.
const Records kFixture = {
    "Demo|qmr/src/a/x.lua|1",     "Demo|qmr/src/a/x.lua|2",    "Demo|qmr/src/a/b/y.lua|3",
    "Demo|qmr/src/ab.lua|4",      "Demo|qmr/src/ab/c.lua|5",   "Demo|qmr/src/A/x.lua|6",
    "Demo|qmr/src/a_/z.lua|7",    "Demo|qmr/src/a%/w.lua|8",   "Demo|qmr/src/Main.lua|9",
    "Demo|qmr/src/main.lua|10",   "Demo|qmr/src/a/qmr/src/a/q.lua|11",
    "Game|qmr/ui/page.json|0",    "demo|qmr/src/main.lua|1",   "De_mo|qmr/src/main.lua|2",
};

// A side panel in a splitter with its bookmark page on a store of its own.
struct Panel {
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<SQLiteTool> store;
    QSplitter splitter;
    MyCommand* panel = nullptr;

    // rows: further rows of the bookmark table, as SQL values, written
    // past the store's own operations.
    // held: another program takes the database before the thread starts.
    explicit Panel(const Records& records = Records(), const QStringList& rows = QStringList(), bool held = false)
    {
        file = dir.path() + "/bookmarks.db";
        store.reset(new SQLiteTool(file));
        seed(*store, records);
        insertRows(rows);
        if (held)
            hold();
        splitter.addWidget(new QWidget);
        panel = new MyCommand(&splitter, &splitter);
        splitter.addWidget(panel);
        splitter.resize(900, 500);
        panel->setBookMarkStore(store.get());
        panel->initBookMarkView();
        splitter.show();
    }
    ~Panel()
    {
        // The thread finishes with the store before the store goes; a store
        // it still holds after a failed test is left to the process.
        if (panel) {
            panel->stopBookMarkLoop();
            const bool ended = QTest::qWaitFor([this] { return !panel->bookmarkTaskRunning(); },
                                               10000 * TestEnv::kWaitScale);
            if (!ended)
                store.release();
        }
        delete panel;
        // The store tells from a thread of its own (a wait's end): that
        // thread ends before what it tells to goes.
        store.reset();
        setRefusedStoreListener(nullptr);
    }

    void insertRows(const QStringList& rows)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_bookmarks_rows"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            for (const QString& row : rows) {
                QSqlQuery query(db);
                QVERIFY2(query.exec(QStringLiteral("INSERT INTO BookMark(projectname, filename, line, content) "
                                                   "VALUES(%1)").arg(row)),
                         qPrintable(query.lastError().text()));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst_bookmarks_rows"));
    }

    bool settled()
    {
        QCoreApplication::processEvents();
        return panel->bookMarkView() && panel->bookMarkIdle();
    }

    // Another program takes the database and keeps it until let go: what
    // waits for it is tried again every 50 ms, a read on the bookmark thread
    // would give up after 200 ms, and the window's lines are collected.
    void hold()
    {
        Seams::setInterval("SQLiteTool.heldRetry", 50);
        Seams::setInterval("SQLiteTool.busyBudget", 200);
        setRefusedStoreListener([this](const QString& text) {
            std::lock_guard<std::mutex> locker(toldLock);
            told << text;
        });
        holder.reset(new SqliteHolder(file));
        QTRY_VERIFY(holder->held());
    }
    // Lets go once the wait has been named.
    void free()
    {
        QTRY_COMPARE_WITH_TIMEOUT(toldOfTheWait(), 1, 20000);
        letGo();
    }
    void letGo()
    {
        QVERIFY(!holder->letGoByItself());
        holder->release();
        QVERIFY(holder->wait(60000));
        // Its last word, which the thread checker sees: the holder's thread
        // is done with it.
        QVERIFY(holder->over());
    }
    int toldOfTheWait()
    {
        std::lock_guard<std::mutex> locker(toldLock);
        return told.filter(SQLiteTool::heldText(file)).size();
    }
    std::unique_ptr<SqliteHolder> holder;
    std::mutex toldLock;
    QStringList told;
    Records page() const { return pageRecords(panel->bookMarkModel()); }
    Records map() const { return mapRecords(panel->bookMarkLoop()->map()); }
    Records stored() const { return storeRecords(file); }
};

// Runs one upkeep action written as words: "deleteDir Demo qmr/src/a/".
void runAction(MyCommand* panel, const QString& action)
{
    const QStringList w = action.split(QLatin1Char(' '));
    const QString verb = w.at(0);
    if (verb == "deleteProject")
        panel->DeleteProjectMarkView(w.at(1));
    else if (verb == "deleteDir")
        panel->DeleteDirMarkView(w.at(1), w.at(2));
    else if (verb == "deleteFile")
        panel->DeleteFileMarkView(w.at(1), w.at(2));
    else if (verb == "deleteOne")
        panel->DeleteOneBookMarkData(w.at(1), w.at(2), w.at(3).toInt());
    else if (verb == "renameProject")
        panel->UpdateProjectBookmarkData(w.at(1), w.at(2));
    else if (verb == "renameFile")
        panel->UpdateFileBookmarkData(w.at(1), w.at(2), w.at(3));
    else if (verb == "renameDir")
        panel->UpdateDirBookmarkData(w.at(1), w.at(2), w.at(3));
    else if (verb == "deleteAll")
        panel->DeleteAllBookMarkData();
    else
        QFAIL(qPrintable("unknown action " + action));
}

// A press and release, then the second press of a double click (the test
// tool leaves out the first click of its double click).
void doubleClick(QAbstractItemView* view, const QPoint& at)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// A document of a project below a work folder, its text set; nothing is read
// from or written to disk.
struct Document {
    QWidget host;
    ManageDocument* doc;
    Document(const QString& path, int lines)
        : doc(new ManageDocument(&host, path, nullptr, QFont(), QColor(Qt::black), nullptr, nullptr))
    {
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        doc->getScintilla()->setText(text);
    }
    ~Document() { delete doc; }
    void close()
    {
        delete doc;
        doc = nullptr;
    }
    void toggle(int line)
    {
        doc->getScintilla()->setCursorPosition(line, 0);
        doc->addOrRemoveBookmark();
    }
};

} // namespace

class tst_Bookmarks : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        saveDefaultLanguageVersion(2);
        Seams::clearIntervals();
    }
    void cleanup() { setRefusedStoreListener(nullptr); }

    void loadBuildsThePage();
    void linesNoEditorHas();
    void projectsThatShowAlike();
    void upkeep_data();
    void upkeep();
    void upkeepWhileHeld_data() { upkeep_data(); }
    void upkeepWhileHeld();
    void readWhileHeld_data();
    void readWhileHeld();
    void upkeepInARow();
    void upkeepOverManyFiles();
    void requests_data();
    void requests();
    void doubleClickAndDeleteIcon();
    void neighbourFiles_data();
    void neighbourFiles();
    void throttleKeepsTheLastToggle();
    void throttleKeepsAStoreWriteBeforeTyping();
    void stopFinishesTheQueue();
    void guiNeverWaitsForTheStore();
    void longLineTextFromTheStore();
};

void tst_Bookmarks::loadBuildsThePage()
{
    Panel p(kFixture);
    QTRY_VERIFY(p.settled());
    QCOMPARE(p.page(), sorted(kFixture));
    QCOMPARE(p.map(), sorted(kFixture));
    MyTreeView* view = p.panel->bookMarkView();
    QCOMPARE(view->objectName(), QStringLiteral("bookMarkView"));
    QCOMPARE(view->parentWidget(), p.panel->pageWidget(5));
    // Projects in map order, files in key order, lines in stored order.
    QStandardItemModel* model = p.panel->bookMarkModel();
    QCOMPARE(model->item(0)->text(), QStringLiteral("De_mo"));
    QCOMPARE(model->item(1)->text(), QStringLiteral("Demo"));
    QStringList files;
    for (int row = 0; row < model->item(1)->rowCount(); ++row)
        files << model->item(1)->child(row)->text();
    QCOMPARE(files, (QStringList{"x.lua", "Main.lua", "w.lua", "y.lua", "q.lua", "x.lua", "z.lua", "ab.lua", "c.lua",
                                 "main.lua"}));
    QStandardItem* line = model->item(1)->child(5)->child(1);
    QCOMPARE(line->text(), QStringLiteral("3:line 2"));
    QCOMPARE(line->toolTip(), QStringLiteral("Demo/qmr/src/a/x.lua:3"));
    QCOMPARE(line->data(Qt::UserRole + 1).toString(), QStringLiteral("Demo/qmr/src/a/x.lua:2"));
}

// Two project names that would show alike on one row if a backslash were
// not escaped (a control character, and its escape written out) keep rows
// of their own, each with its own files, and show differently.
void tst_Bookmarks::projectsThatShowAlike()
{
    Panel p({"a\x01" "b|qmr/src/one.lua|1", "a\\x01b|qmr/src/two.lua|1"});
    QTRY_VERIFY(p.settled());
    QStandardItemModel* model = p.panel->bookMarkModel();
    QCOMPARE(model->rowCount(), 2);
    QStringList shown{model->item(0)->text(), model->item(1)->text()};
    shown.sort();
    QCOMPARE(shown, (QStringList{"a\\\\x01b", "a\\x01b"}));
    QStringList values;
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(model->item(row)->rowCount(), 1);
        values << model->item(row)->child(0)->data(Qt::UserRole + 1).toString();
    }
    values.sort();
    QCOMPARE(values, (QStringList{"a\x01" "b/qmr/src/one.lua", "a\\x01b/qmr/src/two.lua"}));
    // Removing one of them takes its own row, and only its marks.
    p.panel->DeleteProjectMarkView(QStringLiteral("a\\x01b"));
    QTRY_VERIFY(p.settled());
    QCOMPARE(p.page(), Records{"a\x01" "b|qmr/src/one.lua|1"});
    QCOMPARE(p.stored(), p.page());
}

// A stored line shows as itself plus one: a line past what an int can show
// is no bookmark, neither shown below 0 nor wrapped onto a real line.
void tst_Bookmarks::linesNoEditorHas()
{
    Panel p({"Demo|qmr/src/main.lua|1"},
            {"'Demo', 'qmr/src/main.lua', 2147483646, 'last'", "'Demo', 'qmr/src/main.lua', 2147483647, 'past'",
             "'Demo', 'qmr/src/main.lua', 2147483648, 'negative'", "'Demo', 'qmr/src/main.lua', 4294967297, 'wraps'",
             "'Demo', 'qmr/src/other.lua', -1, 'below'"});
    QTRY_VERIFY(p.settled());
    QCOMPARE(p.page(), sorted({"Demo|qmr/src/main.lua|1", "Demo|qmr/src/main.lua|2147483646"}));
    QCOMPARE(p.map(), p.page());
    QStandardItem* file = p.panel->bookMarkModel()->item(0)->child(0);
    QCOMPARE(file->rowCount(), 2);
    QCOMPARE(file->child(1)->text(), QStringLiteral("2147483647:last"));
    QCOMPARE(file->child(1)->toolTip(), QStringLiteral("Demo/qmr/src/main.lua:2147483647"));
}

void tst_Bookmarks::upkeep_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<Records>("gone");
    QTest::addColumn<Records>("added");

    QTest::newRow("folder removed, not its longer sibling nor its upper-case twin")
        << "deleteDir Demo qmr/src/a/"
        << Records{"Demo|qmr/src/a/x.lua|1", "Demo|qmr/src/a/x.lua|2", "Demo|qmr/src/a/b/y.lua|3",
                   "Demo|qmr/src/a/qmr/src/a/q.lua|11"}
        << Records{};
    QTest::newRow("folder with _ removed, _ is no wildcard")
        << "deleteDir Demo qmr/src/a_/" << Records{"Demo|qmr/src/a_/z.lua|7"} << Records{};
    QTest::newRow("folder with % removed, % is no wildcard")
        << "deleteDir Demo qmr/src/a%/" << Records{"Demo|qmr/src/a%/w.lua|8"} << Records{};
    QTest::newRow("file removed, not its upper-case twin")
        << "deleteFile Demo qmr/src/main.lua" << Records{"Demo|qmr/src/main.lua|10"} << Records{};
    QTest::newRow("file unknown: nothing changes") << "deleteFile Demo qmr/src/none.lua" << Records{} << Records{};
    QTest::newRow("project removed, not its lower-case twin")
        << "deleteProject demo" << Records{"demo|qmr/src/main.lua|1"} << Records{};
    QTest::newRow("project with _ removed alone")
        << "deleteProject De_mo" << Records{"De_mo|qmr/src/main.lua|2"} << Records{};
    QTest::newRow("one line removed, the file stays")
        << "deleteOne Demo qmr/src/a/x.lua 1" << Records{"Demo|qmr/src/a/x.lua|1"} << Records{};
    QTest::newRow("last line removed, the file goes")
        << "deleteOne Game qmr/ui/page.json 0" << Records{"Game|qmr/ui/page.json|0"} << Records{};
    QTest::newRow("line without a record") << "deleteOne Demo qmr/src/a/x.lua 7" << Records{} << Records{};
    QTest::newRow("project renamed, its lower-case twin stays")
        << "renameProject demo Other" << Records{"demo|qmr/src/main.lua|1"} << Records{"Other|qmr/src/main.lua|1"};
    QTest::newRow("project renamed onto a name with records: they give way")
        << "renameProject demo De_mo" << Records{"demo|qmr/src/main.lua|1", "De_mo|qmr/src/main.lua|2"}
        << Records{"De_mo|qmr/src/main.lua|1"};
    QTest::newRow("project given its own name") << "renameProject Game Game" << Records{} << Records{};
    QTest::newRow("file renamed, its upper-case twin stays")
        << "renameFile Demo qmr/src/main.lua qmr/src/start.lua" << Records{"Demo|qmr/src/main.lua|10"}
        << Records{"Demo|qmr/src/start.lua|10"};
    QTest::newRow("file renamed onto its twin's name: the twin's records give way")
        << "renameFile Demo qmr/src/Main.lua qmr/src/main.lua"
        << Records{"Demo|qmr/src/Main.lua|9", "Demo|qmr/src/main.lua|10"} << Records{"Demo|qmr/src/main.lua|9"};
    QTest::newRow("folder renamed: only the leading folder changes")
        << "renameDir Demo qmr/src/a/ qmr/src/b/"
        << Records{"Demo|qmr/src/a/x.lua|1", "Demo|qmr/src/a/x.lua|2", "Demo|qmr/src/a/b/y.lua|3",
                   "Demo|qmr/src/a/qmr/src/a/q.lua|11"}
        << Records{"Demo|qmr/src/b/x.lua|1", "Demo|qmr/src/b/x.lua|2", "Demo|qmr/src/b/b/y.lua|3",
                   "Demo|qmr/src/b/qmr/src/a/q.lua|11"};
    QTest::newRow("folder with _ renamed")
        << "renameDir Demo qmr/src/a_/ qmr/src/c%/" << Records{"Demo|qmr/src/a_/z.lua|7"}
        << Records{"Demo|qmr/src/c%/z.lua|7"};
    QTest::newRow("upper-case folder renamed")
        << "renameDir Demo qmr/src/A/ qmr/src/k/" << Records{"Demo|qmr/src/A/x.lua|6"}
        << Records{"Demo|qmr/src/k/x.lua|6"};
    QTest::newRow("everything removed") << "deleteAll" << kFixture << Records{};
}

void tst_Bookmarks::upkeep()
{
    QFETCH(QString, action);
    QFETCH(Records, gone);
    QFETCH(Records, added);
    Panel p(kFixture);
    QTRY_VERIFY(p.settled());

    runAction(p.panel, action);
    QTRY_VERIFY(p.settled());

    Records expected = kFixture;
    for (const QString& record : gone)
        QVERIFY2(expected.removeOne(record), qPrintable(record));
    expected += added;
    expected = sorted(expected);
    QCOMPARE(p.map(), expected);
    QCOMPARE(p.page(), expected);
    QCOMPARE(p.stored(), expected);
}

// The same while another program holds the database: page and map follow at
// once, the store once it is free, and the wait is named.
void tst_Bookmarks::upkeepWhileHeld()
{
    QFETCH(QString, action);
    QFETCH(Records, gone);
    QFETCH(Records, added);
    Panel p(kFixture);
    QTRY_VERIFY(p.settled());
    p.hold();

    runAction(p.panel, action);
    Records expected = kFixture;
    for (const QString& record : gone)
        QVERIFY2(expected.removeOne(record), qPrintable(record));
    expected += added;
    expected = sorted(expected);
    // The thread is done with the action: its store write waits, or it had
    // none to make (a project given its own name).
    QTRY_VERIFY(p.store->holdsBookmarkWrites() || p.settled());
    QTRY_COMPARE(p.page(), expected);
    QCOMPARE(p.map(), expected);
    if (p.store->holdsBookmarkWrites())
        p.free();
    else
        p.letGo();
    QTRY_VERIFY_WITH_TIMEOUT(p.settled(), 20000);
    QCOMPARE(p.stored(), expected);
}

// Several actions posted at once, before the thread has applied the first:
// each applies to what the ones before left.
// The store is held when the thread loads the map (at start) or when a
// document that could not read its stored bookmarks writes (mid-run, the
// store's copy forgotten by a write): the map is read again once the holder
// lets go, and what such a document writes adds its own lines and takes
// away the single lines toggled off, never the rest of the file's records.
// Steps on Demo/qmr/src/main.lua (line 10 stored): "save:L,L" (its list,
// saved), "off:L" (with the line toggled off), "revert" (closed unsaved).
void tst_Bookmarks::readWhileHeld_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Records>("added");
    QTest::addColumn<Records>("gone");

    const QString f = "Demo|qmr/src/main.lua|";
    for (const bool atStart : {true, false}) {
        const char* when = atStart ? "at start" : "mid-run";
        QTest::addRow("%s: the page has the stored bookmarks once it is free", when)
            << atStart << QStringList{} << Records{} << Records{};
        QTest::addRow("%s: a document that read nothing saves none", when)
            << atStart << QStringList{"save:"} << Records{} << Records{};
        QTest::addRow("%s: a document that read nothing saves a line", when)
            << atStart << QStringList{"save:12"} << Records{f + "12"} << Records{};
        QTest::addRow("%s: a document that read nothing takes its line away again", when)
            << atStart << QStringList{"save:12,13", "off:12", "save:13"} << Records{f + "13"} << Records{};
        QTest::addRow("%s: a document that read nothing takes a stored line away", when)
            << atStart << QStringList{"save:12", "off:10", "save:12"} << Records{f + "12"} << Records{f + "10"};
        QTest::addRow("%s: a document closed unsaved: its file as stored", when)
            << atStart << QStringList{"unsaved:3", "revert"} << Records{} << Records{};
    }
}

void tst_Bookmarks::readWhileHeld()
{
    QFETCH(bool, atStart);
    QFETCH(QStringList, steps);
    QFETCH(Records, added);
    QFETCH(Records, gone);
    Seams::setInterval("SQLiteTool.readRound", 20);
    Panel p(kFixture, {}, atStart);
    if (!atStart) {
        QTRY_VERIFY(p.settled());
        // A write: the store reads the file again at its next use.
        p.store->DelBookData(QStringLiteral("Nobody"), QStringLiteral("qmr/src/none.lua"));
        p.hold();
    }
    QTRY_VERIFY(p.panel->bookMarkView());
    QList<int> removed;
    for (const QString& step : steps) {
        const QStringList w = step.split(QLatin1Char(':'));
        BookmarkJob job;
        job.project = QStringLiteral("Demo");
        job.from = QStringLiteral("qmr/src/main.lua");
        if (w.at(0) == "revert") {
            job.kind = BookmarkJob::Revert;
        } else if (w.at(0) == "off") {
            removed << w.at(1).toInt();
            continue;
        } else {
            BookMarkRequest& request = job.request;
            request.project = job.project;
            request.file = job.from;
            for (const QString& line : w.at(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                request.bookmarks << mark(QStringLiteral("Demo|qmr/src/main.lua|") + line);
            request.removeWhenEmpty = true;
            request.writeStore = w.at(0) == "save";
            request.marksRead = false;
            request.removedLines = std::exchange(removed, QList<int>());
        }
        p.panel->bookMarkLoop()->post(job);
    }
    QTRY_VERIFY(p.panel->bookMarkJobsTaken());
    p.letGo();
    Records expected = kFixture;
    for (const QString& record : gone)
        QVERIFY(expected.removeOne(record));
    expected += added;
    QTRY_VERIFY_WITH_TIMEOUT(p.settled(), 20000);
    QCOMPARE(p.stored(), sorted(expected));
    QCOMPARE(p.map(), sorted(expected));
    QCOMPARE(p.page(), sorted(expected));
}

void tst_Bookmarks::upkeepInARow()
{
    Panel p(kFixture);
    QTRY_VERIFY(p.settled());
    runAction(p.panel, "renameDir Demo qmr/src/a/ qmr/src/b/");
    runAction(p.panel, "renameFile Demo qmr/src/b/x.lua qmr/src/b/z.lua");
    runAction(p.panel, "deleteOne Demo qmr/src/b/z.lua 2");
    runAction(p.panel, "renameProject Demo Game2");
    runAction(p.panel, "deleteDir Game2 qmr/src/b/b/");
    runAction(p.panel, "deleteProject Game");
    QTRY_VERIFY(p.settled());
    const Records expected = sorted({
        "Game2|qmr/src/b/z.lua|1",     "Game2|qmr/src/ab.lua|4",    "Game2|qmr/src/ab/c.lua|5",
        "Game2|qmr/src/A/x.lua|6",     "Game2|qmr/src/a_/z.lua|7",  "Game2|qmr/src/a%/w.lua|8",
        "Game2|qmr/src/Main.lua|9",    "Game2|qmr/src/main.lua|10", "Game2|qmr/src/b/qmr/src/a/q.lua|11",
        "demo|qmr/src/main.lua|1",     "De_mo|qmr/src/main.lua|2",
    });
    QCOMPARE(p.map(), expected);
    QCOMPARE(p.page(), expected);
    QCOMPARE(p.stored(), expected);
    // The renamed file row kept its place among the project's rows.
    QStandardItem* game2 = p.panel->bookMarkModel()->item(1);
    QCOMPARE(game2->text(), QStringLiteral("Game2"));
}

// Renames over more files than one pass of the page takes, with a
// document's request between them: the files' rows are brought in line one
// by one after each rename, and the request and the next rename come after.
void tst_Bookmarks::upkeepOverManyFiles()
{
    const int files = 400;
    Records seeded{"Big|qmr/src/other.lua|1"};
    for (int i = 0; i < files; ++i)
        for (int line = 1; line <= 3; ++line)
            seeded << QStringLiteral("Big|qmr/src/f/k%1.lua|%2").arg(i).arg(line);
    Panel p(seeded);
    QTRY_VERIFY(p.settled());
    QCOMPARE(p.page(), sorted(seeded));

    runAction(p.panel, "renameDir Big qmr/src/f/ qmr/src/g/");
    Document d(QStringLiteral("/work/space/Big/qmr/src/g/k7.lua"), 20);
    d.toggle(9);
    p.panel->updateBookMark(d.doc, true, true);
    runAction(p.panel, "renameProject Big Huge");
    runAction(p.panel, "renameDir Huge qmr/src/g/ qmr/src/f/");
    QTRY_VERIFY_WITH_TIMEOUT(p.settled(), 20000);

    Records expected{"Huge|qmr/src/other.lua|1", "Huge|qmr/src/f/k7.lua|9"};
    for (int i = 0; i < files; ++i) {
        if (i == 7)
            continue;
        for (int line = 1; line <= 3; ++line)
            expected << QStringLiteral("Huge|qmr/src/f/k%1.lua|%2").arg(i).arg(line);
    }
    expected = sorted(expected);
    QCOMPARE(p.map(), expected);
    QCOMPARE(p.page(), expected);
    QCOMPARE(p.stored(), expected);
    QCOMPARE(p.panel->bookMarkModel()->rowCount(), 1);
    QCOMPARE(p.panel->bookMarkModel()->item(0)->rowCount(), files + 1);
}

void tst_Bookmarks::requests_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Records>("map");
    QTest::addColumn<Records>("stored");
    QTest::addColumn<int>("pageChanges");

    // Steps on the document Demo/qmr/src/m.lua: "toggle:N", "post:<remove>:<write>"
    // (flags 0 or 1), "insert:N" (a line inserted above line N), "close" (the
    // document goes, its changes unsaved or not), "reload" (its text read
    // again from the file), "hold" (another program takes the database),
    // "free" (it lets go once the wait was named).
    const QString f = "Demo|qmr/src/m.lua|";
    QTest::newRow("saved document: page, map and store")
        << QStringList{"toggle:3", "toggle:5", "post:1:1"} << Records{f + "3", f + "5"} << Records{f + "3", f + "5"}
        << 1;
    QTest::newRow("unsaved document: the store keeps what it had")
        << QStringList{"toggle:3", "post:1:0"} << Records{f + "3"} << Records{} << 1;
    QTest::newRow("the same list again changes nothing")
        << QStringList{"toggle:3", "post:0:0", "post:0:0"} << Records{f + "3"} << Records{} << 1;
    QTest::newRow("lines moved while unsaved, then saved: the store takes the moved lines")
        << QStringList{"toggle:3", "post:1:1", "insert:0", "post:0:0", "post:1:1"} << Records{f + "4"}
        << Records{f + "4"} << 2;
    QTest::newRow("last bookmark removed from a saved document")
        << QStringList{"toggle:3", "post:1:1", "toggle:3", "post:1:1"} << Records{} << Records{} << 2;
    QTest::newRow("last bookmark removed while unsaved: the store keeps it")
        << QStringList{"toggle:3", "post:1:1", "toggle:3", "post:1:0"} << Records{} << Records{f + "3"} << 2;
    QTest::newRow("an empty list from typing removes nothing")
        << QStringList{"toggle:3", "post:1:1", "toggle:3", "post:0:0"} << Records{f + "3"} << Records{f + "3"} << 1;
    QTest::newRow("closed with unsaved bookmarks: the stored ones come back")
        << QStringList{"toggle:3", "post:1:1", "insert:0", "toggle:8", "post:1:0", "close"} << Records{f + "3"}
        << Records{f + "3"} << 3;
    QTest::newRow("closed with an unsaved first bookmark: the file leaves the page")
        << QStringList{"toggle:3", "post:1:0", "close"} << Records{} << Records{} << 2;
    QTest::newRow("closed after saving: nothing to take back")
        << QStringList{"toggle:3", "post:1:0", "post:1:1", "close"} << Records{f + "3"} << Records{f + "3"} << 1;
    QTest::newRow("text read again: the stored bookmarks come back")
        << QStringList{"toggle:3", "post:1:1", "insert:0", "post:0:0", "reload"} << Records{f + "3"}
        << Records{f + "3"} << 3;
    QTest::newRow("database held while a saved document's bookmarks are set: stored once it is free")
        << QStringList{"toggle:3", "post:1:1", "hold", "toggle:5", "toggle:7", "post:1:1", "free"}
        << Records{f + "3", f + "5", f + "7"} << Records{f + "3", f + "5", f + "7"} << 2;
    QTest::newRow("database held while the last bookmark goes from a saved document")
        << QStringList{"toggle:3", "post:1:1", "hold", "toggle:3", "post:1:1", "free"} << Records{} << Records{}
        << 2;
    QTest::newRow("database held while a document with unsaved bookmarks closes: the stored ones come back")
        << QStringList{"toggle:3", "post:1:1", "hold", "toggle:3", "toggle:4", "post:1:1", "insert:0",
                       "toggle:9", "post:1:0", "close", "free"}
        << Records{f + "4"} << Records{f + "4"} << 4;
}

void tst_Bookmarks::requests()
{
    QFETCH(QStringList, steps);
    QFETCH(Records, map);
    QFETCH(Records, stored);
    QFETCH(int, pageChanges);
    Panel p;
    QTRY_VERIFY(p.settled());
    Document d(QStringLiteral("/work/space/Demo/qmr/src/m.lua"), 20);
    QSignalSpy changes(p.panel, &MyCommand::updateBookMarkView);
    QSignalSpy removals(p.panel, &MyCommand::deleteBookMarkView);
    for (const QString& step : steps) {
        const QStringList w = step.split(':');
        if (w.at(0) == "toggle")
            d.toggle(w.at(1).toInt());
        else if (w.at(0) == "insert")
            d.doc->getScintilla()->insertAt(QStringLiteral("new\n"), w.at(1).toInt(), 0);
        else if (w.at(0) == "close")
            d.close();
        else if (w.at(0) == "reload")
            p.panel->revertBookMarks(d.doc);
        else if (w.at(0) == "hold")
            p.hold();
        else if (w.at(0) == "free")
            p.free();
        else
            p.panel->updateBookMark(d.doc, w.at(1) == "1", w.at(2) == "1");
    }
    QTRY_VERIFY_WITH_TIMEOUT(p.settled(), 20000);
    if (p.holder)
        QCOMPARE(p.toldOfTheWait(), 1);
    QCOMPARE(p.map(), sorted(map));
    QCOMPARE(p.page(), sorted(map));
    QCOMPARE(p.stored(), sorted(stored));
    QCOMPARE(changes.count() + removals.count(), pageChanges);
}

void tst_Bookmarks::doubleClickAndDeleteIcon()
{
    Panel p(kFixture);
    QTRY_VERIFY(p.settled());
    p.panel->selectBookMarkWidget();
    MyTreeView* view = p.panel->bookMarkView();
    QStandardItemModel* model = p.panel->bookMarkModel();
    QSignalSpy go(p.panel, &MyCommand::gotoBookMark);
    QSignalSpy del(p.panel, &MyCommand::deleteBookMark);

    // Game / qmr/ui/page.json / line 0.
    QStandardItem* game = model->findItems("Game").value(0);
    QVERIFY(game);
    QStandardItem* file = game->child(0);
    QStandardItem* line = file->child(0);
    view->expandAll();
    view->scrollTo(line->index());
    QApplication::processEvents();

    const QRect row = view->visualRect(line->index());
    doubleClick(view, row.center() - QPoint(40, 0));
    QCOMPARE(go.count(), 1);
    QCOMPARE(go.at(0).at(0).toString(), QStringLiteral("Game/qmr/ui/page.json"));
    QCOMPARE(go.at(0).at(1).toInt(), 0);
    // Project and file rows only open and close.
    for (QStandardItem* item : {file, game})
        doubleClick(view, view->visualRect(item->index()).center());
    QCOMPARE(go.count(), 1);
    view->expandAll();
    view->scrollTo(line->index());
    QApplication::processEvents();

    // Return on a line row goes there too.
    view->setCurrentIndex(line->index());
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(go.count(), 2);
    QCOMPARE(go.at(1).at(0).toString(), QStringLiteral("Game/qmr/ui/page.json"));

    // The close icon at the row's right end.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(row.right() - 14 + 6, row.top() + (row.bottom() - row.top() - 11) / 2 + 6));
    QCOMPARE(del.count(), 1);
    QCOMPARE(del.at(0).at(0).toString(), QStringLiteral("Game"));
    QCOMPARE(del.at(0).at(1).toString(), QStringLiteral("qmr/ui/page.json"));
    QCOMPARE(del.at(0).at(2).toInt(), 0);
}

void tst_Bookmarks::neighbourFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");
    const QString w = "/home/u/Demo/work";  // a work folder whose path holds a project's name
    QTest::newRow("next of a is b") << w + "/Demo/qmr/src/a.lua" << "Demo/qmr/src/b.lua" << "Demo/qmr/src/c.lua";
    QTest::newRow("last wraps to the first") << w + "/Demo/qmr/src/c.lua" << "Demo/qmr/src/a.lua"
                                             << "Demo/qmr/src/b.lua";
    QTest::newRow("case counts: A is not a") << w + "/Demo/qmr/src/A.lua" << "Demo/qmr/src/a.lua"
                                             << "Demo/qmr/src/a.lua";
    QTest::newRow("file without bookmarks: the project's first") << w + "/Demo/qmr/src/z.lua"
                                                                  << "Demo/qmr/src/a.lua" << "Demo/qmr/src/a.lua";
    QTest::newRow("one file wraps onto itself") << w + "/Solo/qmr/ui/p.json" << "Solo/qmr/ui/p.json"
                                                << "Solo/qmr/ui/p.json";
    QTest::newRow("project without bookmarks: the first project's first file")
        << w + "/Other/qmr/src/a.lua" << "Demo/qmr/src/a.lua" << "Demo/qmr/src/a.lua";
    QTest::newRow("no qmr folder") << w + "/Demo/src/a.lua" << "" << "";
}

void tst_Bookmarks::neighbourFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    Panel p({"Demo|qmr/src/a.lua|1", "Demo|qmr/src/b.lua|1", "Demo|qmr/src/c.lua|1", "Solo|qmr/ui/p.json|0"});
    QTRY_VERIFY(p.settled());
    QCOMPARE(p.panel->GetNextFile(path), next);
    QCOMPARE(p.panel->GetPreviousFile(path), previous);
}

// Toggles closer together than the interval: the first goes at once, the
// rest wait, and the last state is posted when the interval ends.
void tst_Bookmarks::throttleKeepsTheLastToggle()
{
    Seams::setInterval("MyCommand.bookmarkRefresh", 300);
    Panel p;
    QTRY_VERIFY(p.settled());
    Document d(QStringLiteral("/work/space/Demo/qmr/src/m.lua"), 20);
    const QString f = "Demo|qmr/src/m.lua|";
    d.toggle(1);
    p.panel->throttleBookMark(d.doc, true, true);
    d.toggle(2);
    p.panel->throttleBookMark(d.doc, true, true);
    d.toggle(3);
    p.panel->throttleBookMark(d.doc, true, true);
    QTRY_COMPARE(p.map(), Records{f + "1"});
    // Nothing more for now; the interval's end brings the last toggle.
    QTRY_COMPARE_WITH_TIMEOUT(p.map(), (Records{f + "1", f + "2", f + "3"}), 2000);
    QTRY_VERIFY(p.settled());
    QCOMPARE(p.stored(), (Records{f + "1", f + "2", f + "3"}));

    // Held back when the panel ends: it still reaches the store.
    d.toggle(1);
    p.panel->throttleBookMark(d.doc, true, true);
    d.toggle(2);
    p.panel->throttleBookMark(d.doc, true, true);
    delete p.panel;
    p.panel = nullptr;
    QCOMPARE(p.stored(), Records{f + "3"});
}

// A toggle in a saved document, then typing within the interval: the toggle's
// store write is not given up for the typing's request.
void tst_Bookmarks::throttleKeepsAStoreWriteBeforeTyping()
{
    Panel p;
    QTRY_VERIFY(p.settled());
    Document d(QStringLiteral("/work/space/Demo/qmr/src/m.lua"), 20);
    d.toggle(0);
    p.panel->throttleBookMark(d.doc, true, true);   // posted at once
    d.toggle(5);
    p.panel->throttleBookMark(d.doc, true, true);   // held
    d.doc->getScintilla()->insertAt(QStringLiteral("typed\n"), 1, 0);
    p.panel->throttleBookMark(d.doc, false, false); // held behind it
    p.panel->stopBookMarkLoop();
    QTRY_VERIFY(!p.panel->bookmarkTaskRunning());
    const QString f = "Demo|qmr/src/m.lua|";
    QCOMPARE(p.stored(), (Records{f + "0", f + "5"}));
    QCOMPARE(p.map(), (Records{f + "0", f + "6"}));
}

void tst_Bookmarks::stopFinishesTheQueue()
{
    Panel p;
    QTRY_VERIFY(p.settled());
    std::vector<std::unique_ptr<Document>> docs;
    Records expected;
    for (int i = 0; i < 40; ++i) {
        docs.emplace_back(new Document(QStringLiteral("/w/P/qmr/src/f%1.lua").arg(i), 5));
        docs.back()->toggle(i % 5);
        p.panel->updateBookMark(docs.back()->doc, true, true);
        expected << recordText("P", QStringLiteral("qmr/src/f%1.lua").arg(i), i % 5);
    }
    p.panel->stopBookMarkLoop();
    QTRY_VERIFY(!p.panel->bookmarkTaskRunning());
    QCOMPARE(p.stored(), sorted(expected));
    // After the stop nothing is taken any more.
    docs.front()->toggle(4);
    p.panel->updateBookMark(docs.front()->doc, true, true);
    QCOMPARE(p.stored(), sorted(expected));
}

// Another connection holds the database while the thread has writes to do:
// the GUI thread goes on posting, reading the map and navigating; once the
// database is free everything lands, in order.  A read of the thread would
// wait ten minutes for the file, and the holder lets go only when the test
// says so (or after half a minute on its own, which it records).
void tst_Bookmarks::guiNeverWaitsForTheStore()
{
    Seams::setInterval("SQLiteTool.busyBudget", 600000);
    Panel p({"P|qmr/src/a.lua|1"});
    QTRY_VERIFY(p.settled());
    SqliteHolder holder(p.file);
    QTRY_VERIFY(holder.held());

    Document d(QStringLiteral("/w/P/qmr/src/b.lua"), 10);
    for (int i = 0; i < 5; ++i) {
        d.toggle(i);
        p.panel->updateBookMark(d.doc, true, true);
        p.panel->UpdateFileBookmarkData("P", "qmr/src/a.lua", i % 2 ? "qmr/src/a.lua.old" : "qmr/src/a.lua");
        QCOMPARE(p.panel->GetNextFile("/w/P/qmr/src/b.lua").left(2), QStringLiteral("P/"));
        QCoreApplication::processEvents();
    }
    // The writes wait for the file the whole time, and the GUI thread was
    // done while the file was still held.
    QVERIFY(!p.panel->bookMarkIdle());
    QVERIFY(!holder.letGoByItself());

    holder.release();
    QVERIFY(holder.wait(60000));
    QTRY_VERIFY(p.settled());
    const Records expected = sorted({"P|qmr/src/a.lua.old|1", "P|qmr/src/b.lua|0", "P|qmr/src/b.lua|1",
                                     "P|qmr/src/b.lua|2", "P|qmr/src/b.lua|3", "P|qmr/src/b.lua|4"});
    QCOMPARE(p.map(), expected);
    QCOMPARE(p.page(), expected);
    QCOMPARE(p.stored(), expected);
}

void tst_Bookmarks::longLineTextFromTheStore()
{
    // A store written by another program may hold a line's whole text; the
    // row shows a piece of it.
    const QString text = QStringLiteral("x").repeated(100000);
    Panel p(Records(), {QStringLiteral("'Demo', 'qmr/src/m.lua', 0, '%1'").arg(text)});
    QTRY_VERIFY(p.settled());
    QStandardItem* line = p.panel->bookMarkModel()->item(0)->child(0)->child(0);
    QCOMPARE(line->text(), QStringLiteral("1:") + text.left(kLinePieceChars) + QChar(0x2026));
}

TAVRIN_TEST_MAIN(tst_Bookmarks)
#include "tst_bookmarks.moc"
