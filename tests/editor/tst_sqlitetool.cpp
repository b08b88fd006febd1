// The bookmark and breakpoint store: where its file lies, exact prefix and
// name matching, whole rewrites, many breakpoints, several threads at once,
// and what a second start reads back.

#include "tests/common/testmain.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

#include "editor/sqlitetool.h"

namespace {

QList<BookMark> marks(const QString& project, const QString& file, QList<int> lines,
                      const QString& text = QStringLiteral("x = 1"))
{
    QList<BookMark> list;
    for (int line : lines)
        list.append(BookMark(project, file, line, text));
    return list;
}

QStringList keysOf(const BookMarkData& data, const QString& project)
{
    return data.value(project).keys();
}

} // namespace

class tst_SQLiteTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void databaseLocation_data();
    void databaseLocation();
    void firstAndSecondStart();
    void prefixDelete_data();
    void prefixDelete();
    void folderRename_data();
    void folderRename();
    void renames();
    void replaceKeepsOrderAndText();
    void manyBreakpointsInOneFile();
    void freshBreakPointData();
    void threadsThenRestart();
    void waitForBookmarkChanges();
    void unconnectedStore();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SQLiteTool> m_store;
    QString m_file;
};

void tst_SQLiteTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(QStringLiteral("store.db"));
    m_store = std::make_unique<SQLiteTool>(m_file);
    QVERIFY(m_store->isConnected());
}

void tst_SQLiteTool::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

void tst_SQLiteTool::databaseLocation_data()
{
    QTest::addColumn<bool>("appData");
    QTest::newRow("APPDATA set") << true;
    QTest::newRow("standard application-data folder") << false;
}

void tst_SQLiteTool::databaseLocation()
{
    QFETCH(bool, appData);
    QTemporaryDir base;
    if (appData)
        qputenv("APPDATA", base.path().toUtf8());
    const QString path = SQLiteTool::defaultDatabasePath();
    qunsetenv("APPDATA");
    const QString folder = appData ? base.path()
                                   : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).first();
    QCOMPARE(path, folder + QStringLiteral("/Ostery/Tavrin_DB.db"));
    QVERIFY(QFileInfo(folder + QStringLiteral("/Ostery")).isDir());
}

void tst_SQLiteTool::firstAndSecondStart()
{
    QTemporaryDir base;
    const QString file = base.filePath(QStringLiteral("Ostery/Tavrin_DB.db"));
    QDir().mkpath(base.filePath(QStringLiteral("Ostery")));
    {
        SQLiteTool first(file);
        QVERIFY(first.isConnected());
        QVERIFY(first.GetBookMarkData().isEmpty());
        QList<BookMark> list = marks("p", "qmr/src/main.lua", {3, 1}, "  two\tblanks  here ");
        first.UpdateBookData(list);
    }
    {
        const QString name = QStringLiteral("check");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        const QStringList tables = db.tables();
        QVERIFY(tables.contains("BookMark") && tables.contains("BreakPoint"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    SQLiteTool second(file);
    const QList<BookMark> read = second.GetBookMarkData().value("p").value("qmr/src/main.lua");
    QCOMPARE(read.size(), 2);
    // Stored order, and runs of white space come back as single blanks.
    QCOMPARE(read.at(0).line, 3);
    QCOMPARE(read.at(1).line, 1);
    QCOMPARE(read.at(0).content, QStringLiteral("two blanks here"));
}

void tst_SQLiteTool::prefixDelete_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<QStringList>("left");  // file keys of project "p_1" after the deletion

    const QStringList all = {"qmr/src/A_b/x.lua", "qmr/src/a%b/x.lua", "qmr/src/a_b/sub/y.lua", "qmr/src/a_b/x.lua",
                             "qmr/src/ab/x.lua", "qmr/src/axb/x.lua"};
    QTest::newRow("underscore is no wildcard, case counts")
        << "p_1" << "qmr/src/a_b/" << true
        << QStringList{"qmr/src/A_b/x.lua", "qmr/src/a%b/x.lua", "qmr/src/ab/x.lua", "qmr/src/axb/x.lua"};
    QTest::newRow("percent is no wildcard")
        << "p_1" << "qmr/src/a%b/" << true
        << QStringList{"qmr/src/A_b/x.lua", "qmr/src/a_b/sub/y.lua", "qmr/src/a_b/x.lua", "qmr/src/ab/x.lua",
                       "qmr/src/axb/x.lua"};
    QTest::newRow("one file") << "p_1" << "qmr/src/a_b/x.lua" << false
                              << QStringList{"qmr/src/A_b/x.lua", "qmr/src/a%b/x.lua", "qmr/src/a_b/sub/y.lua",
                                             "qmr/src/ab/x.lua", "qmr/src/axb/x.lua"};
    QTest::newRow("whole project") << "p_1" << "" << false << QStringList{};
    QTest::newRow("project name is no pattern") << "p%1" << "" << false << all;
    QTest::newRow("other project's folder") << "pX1" << "qmr/src/" << true << all;
}

void tst_SQLiteTool::prefixDelete()
{
    QFETCH(QString, project);
    QFETCH(QString, file);
    QFETCH(bool, prefix);
    QFETCH(QStringList, left);
    const QStringList files = {"qmr/src/a_b/x.lua", "qmr/src/a_b/sub/y.lua", "qmr/src/axb/x.lua",
                               "qmr/src/A_b/x.lua", "qmr/src/a%b/x.lua", "qmr/src/ab/x.lua"};
    for (const QString& f : files) {
        QList<BookMark> list = marks("p_1", f, {0});
        m_store->UpdateBookData(list);
        m_store->UpdateBreakPointData(list);
    }
    QList<BookMark> other = marks("pX1", "qmr/src/a_b/x.lua", {0});
    m_store->UpdateBookData(other);

    m_store->DelBookData(project, file, prefix);
    m_store->DelBreakPointData(project, file, prefix);
    QCOMPARE(keysOf(m_store->GetBookMarkData(), "p_1"), left);
    QCOMPARE(keysOf(m_store->GetBreakPointData(), "p_1"), left);
    QCOMPARE(keysOf(m_store->GetBookMarkData(), "pX1").size(), project == "pX1" ? 0 : 1);
}

void tst_SQLiteTool::folderRename_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("in the folder") << "qmr/src/a/x.lua" << "qmr/src/b/x.lua";
    QTest::newRow("a longer folder name") << "qmr/src/ab/y.lua" << "qmr/src/ab/y.lua";
    QTest::newRow("name repeated below") << "qmr/src/a/qmr/src/a/z.lua" << "qmr/src/b/qmr/src/a/z.lua";
    QTest::newRow("other case") << "qmr/src/A/w.lua" << "qmr/src/A/w.lua";
}

void tst_SQLiteTool::folderRename()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QList<BookMark> list = marks("p", before, {4});
    m_store->UpdateBookData(list);
    m_store->UpdateBreakPointData(list);
    m_store->GetBookMarkData();  // the cache is loaded
    QList<BookMark> unrelated = marks("q", "qmr/src/c.lua", {1});
    m_store->UpdateBookData(unrelated);  // ... and emptied again
    m_store->UpdateBookDataUseFiles("p", "qmr/src/a/", "qmr/src/b/");
    m_store->UpdateBreakPointDataUseFiles("p", "qmr/src/a/", "qmr/src/b/");
    QCOMPARE(keysOf(m_store->GetBookMarkData(), "p"), QStringList{after});
    QCOMPARE(keysOf(m_store->GetBreakPointData(), "p"), QStringList{after});
    QCOMPARE(m_store->GetBookMarkData().value("p").value(after).first().line, 4);
}

void tst_SQLiteTool::renames()
{
    QList<BookMark> a = marks("old", "qmr/src/a.lua", {1});
    QList<BookMark> b = marks("other", "qmr/src/a.lua", {2});
    m_store->UpdateBookData(a);
    m_store->UpdateBookData(b);
    m_store->UpdateBreakPointData(a);
    m_store->UpdateBookDataUseProjectname("old", "new");
    m_store->UpdateBreakPointDataUseProjectname("old", "new");
    QCOMPARE(m_store->GetBookMarkData().keys(), (QStringList{"new", "other"}));
    QCOMPARE(m_store->GetBreakPointData().keys(), QStringList{"new"});

    m_store->UpdateBookDataUseFilename("new", "qmr/src/a.lua", "qmr/src/b.lua");
    m_store->UpdateBreakPointDataUseFilename("new", "qmr/src/a.lua", "qmr/src/b.lua");
    QCOMPARE(keysOf(m_store->GetBookMarkData(), "new"), QStringList{"qmr/src/b.lua"});
    QCOMPARE(keysOf(m_store->GetBookMarkData(), "other"), QStringList{"qmr/src/a.lua"});
    QCOMPARE(keysOf(m_store->GetBreakPointData(), "new"), QStringList{"qmr/src/b.lua"});

    m_store->DelOneBookData("other", "qmr/src/a.lua", 2);
    QVERIFY(!m_store->GetBookMarkData().contains("other"));
    m_store->DelAllBookMarkData();
    m_store->DelAllBreakPointData();
    QVERIFY(m_store->GetBookMarkData().isEmpty());
    QVERIFY(m_store->GetBreakPointData().isEmpty());
}

void tst_SQLiteTool::replaceKeepsOrderAndText()
{
    QList<BookMark> first = marks("it's", "qmr/src/o'k.lua", {7, 2, 9}, "print('a') -- it's");
    m_store->UpdateBreakPointData(first);
    QList<BookMark> second = marks("it's", "qmr/src/o'k.lua", {5});
    m_store->UpdateBreakPointData(second);
    const QList<BookMark> read = m_store->GetBreakPointData().value("it's").value("qmr/src/o'k.lua");
    QCOMPARE(read, second);

    m_store->UpdateBreakPointData(first);
    QCOMPARE(m_store->GetBreakPointData().value("it's").value("qmr/src/o'k.lua"), first);
}

void tst_SQLiteTool::manyBreakpointsInOneFile()
{
    QList<int> lines;
    for (int i = 0; i < 600; ++i)
        lines.append(i * 2);
    QList<BookMark> list = marks("p", "qmr/src/big.lua", lines);
    m_store->UpdateBreakPointData(list);
    SQLiteTool again(m_file);
    QCOMPARE(again.GetBreakPointData().value("p").value("qmr/src/big.lua"), list);
}

void tst_SQLiteTool::freshBreakPointData()
{
    const QList<BookMark> two = marks("p", "qmr/src/a.lua", {1, 3});
    m_store->FreshBreakPointData(two, true, "p", "qmr/src/a.lua");
    QCOMPARE(m_store->GetBreakPointData().value("p").value("qmr/src/a.lua"), two);

    // Unchanged: nothing is written (a row added behind the store's back
    // stays unseen because the cache is not emptied).
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("behind"));
        db.setDatabaseName(m_file);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("INSERT INTO BreakPoint(projectname, filename, line, content) "
                                   "VALUES('p', 'qmr/src/z.lua', 0, 'z')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("behind"));
    m_store->FreshBreakPointData(two, true, "p", "qmr/src/a.lua");
    QVERIFY(!m_store->GetBreakPointData().value("p").contains("qmr/src/z.lua"));

    // The last breakpoint removed: the stored ones go.
    m_store->FreshBreakPointData({}, true, "p", "qmr/src/a.lua");
    QVERIFY(!m_store->GetBreakPointData().value("p").contains("qmr/src/a.lua"));
    QVERIFY(m_store->GetBreakPointData().value("p").contains("qmr/src/z.lua"));
}

void tst_SQLiteTool::threadsThenRestart()
{
    // Eight threads each write, read, rename and delete in their own
    // project; every thread uses its own connection.
    const int threads = 8;
    QList<QThread*> running;
    std::atomic<int> readFailures{0};
    for (int t = 0; t < threads; ++t) {
        SQLiteTool* store = m_store.get();
        running.append(QThread::create([store, t, &readFailures]() {
            const QString project = QStringLiteral("p%1").arg(t);
            for (int round = 0; round < 20; ++round) {
                QList<BookMark> list = marks(project, QStringLiteral("qmr/src/f%1.lua").arg(round), {round, round + 1});
                store->UpdateBookData(list);
                store->UpdateBreakPointData(list);
                if (store->GetBookMarkData().value(project).value(list.first().filename).size() != 2)
                    ++readFailures;
                if (round % 5 == 4)
                    store->DelBookData(project, QStringLiteral("qmr/src/f%1.lua").arg(round - 1));
            }
            store->UpdateBookDataUseFiles(project, QStringLiteral("qmr/src/"), QStringLiteral("qmr/ui/"));
        }));
        running.last()->start();
    }
    for (QThread* thread : running) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QCOMPARE(readFailures.load(), 0);
    m_store.reset();

    SQLiteTool restarted(m_file);
    const BookMarkData bookmarks = restarted.GetBookMarkData();
    const BookMarkData breakpoints = restarted.GetBreakPointData();
    QCOMPARE(bookmarks.size(), threads);
    for (int t = 0; t < threads; ++t) {
        const QString project = QStringLiteral("p%1").arg(t);
        QCOMPARE(bookmarks.value(project).size(), 16);  // 20 files, four deleted
        QVERIFY(!bookmarks.value(project).contains("qmr/ui/f3.lua"));
        QCOMPARE(bookmarks.value(project).value("qmr/ui/f19.lua"), marks(project, "qmr/ui/f19.lua", {19, 20}));
        QCOMPARE(breakpoints.value(project).size(), 20);
        QCOMPARE(breakpoints.value(project).value("qmr/src/f7.lua"), marks(project, "qmr/src/f7.lua", {7, 8}));
    }
}

// A reader waits for the changes announced before it, not for later ones,
// and gives up after its bound.
void tst_SQLiteTool::waitForBookmarkChanges()
{
    QVERIFY(m_store->waitForBookmarkChanges(m_store->bookmarkChangesAnnounced(), 0));
    m_store->announceBookmarkChange();
    m_store->announceBookmarkChange();
    const quint64 two = m_store->bookmarkChangesAnnounced();
    QCOMPARE(two, quint64(2));
    m_store->bookmarkChangeDone();
    QVERIFY(m_store->waitForBookmarkChanges(1, 0));
    QVERIFY(!m_store->waitForBookmarkChanges(two, 50));

    m_store->announceBookmarkChange();  // a third, later than the reader
    std::unique_ptr<QThread> writer(QThread::create([this]() {
        QThread::msleep(50);
        m_store->bookmarkChangeDone();
    }));
    writer->start();
    QVERIFY(m_store->waitForBookmarkChanges(two, 5000));
    writer->wait();
    QVERIFY(!m_store->waitForBookmarkChanges(two + 1, 0));
}

void tst_SQLiteTool::unconnectedStore()
{
    QTemporaryDir base;
    // A folder where the file should be: it cannot be opened.
    const QString blocked = base.filePath(QStringLiteral("store.db"));
    QVERIFY(QDir().mkpath(blocked));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("SQLiteTool : connect error"));
    SQLiteTool store(blocked);
    QVERIFY(!store.isConnected());
    QList<BookMark> list = marks("p", "qmr/src/a.lua", {1});
    store.UpdateBookData(list);
    store.UpdateBreakPointData(list);
    store.DelAllBookMarkData();
    QVERIFY(store.GetBookMarkData().isEmpty());
    QVERIFY(store.GetBreakPointData().isEmpty());
}

TAVRIN_TEST_MAIN(tst_SQLiteTool)
#include "tst_sqlitetool.moc"
