// The bookmark and breakpoint store: where its file lies, exact prefix and
// name matching, whole rewrites, many breakpoints, several threads at once,
// and what a second start reads back.

#include "tests/common/testmain.h"

#include <QDir>
#include <QScopeGuard>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "editor/sqlitetool.h"
#include "editor/storewrite.h"
#include "common/seams.h"
#include "common/storefiles.h"
#include "tests/common/pipewatch.h"
#include "tests/common/joinedthread.h"
#include "tests/common/sqliteholder.h"
#include "tests/common/storerefusals.h"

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

// Runs statements on a file through a connection of the test's own; empty
// when all ran, else the failing statement and its error.
QString runOn(const QString& file, const QStringList& statements)
{
    const QString name = QStringLiteral("fixture");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                if (!query.exec(statement)) {
                    error = statement + QStringLiteral(": ") + query.lastError().text();
                    break;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// The names and kinds of what the file holds.
QStringList schemaOf(const QString& file)
{
    const QString name = QStringLiteral("schema");
    QStringList entries;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY name, type"));
            while (query.next())
                entries << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return entries;
}

// Both tables as "B|project|file|line" (bookmarks) and "P|..." (breakpoints),
// sorted.
QStringList recordsOf(const BookMarkData& bookmarks, const BookMarkData& breakpoints)
{
    QStringList records;
    const struct {
        const BookMarkData& data;
        const char* table;
    } tables[] = {{bookmarks, "B"}, {breakpoints, "P"}};
    for (const auto& table : tables) {
        for (auto project = table.data.constBegin(); project != table.data.constEnd(); ++project) {
            for (auto file = project->constBegin(); file != project->constEnd(); ++file) {
                for (const BookMark& record : file.value())
                    records << QStringLiteral("%1|%2|%3|%4").arg(QLatin1String(table.table), project.key(), file.key())
                                   .arg(record.line);
            }
        }
    }
    records.sort();
    return records;
}

QStringList recordsOf(SQLiteTool& store)
{
    return recordsOf(store.GetBookMarkData(), store.GetBreakPointData());
}

// The files of writes that wait beside the store's file store.db in folder.
QStringList waitingFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("store.db.waiting-*")}, QDir::AllEntries | QDir::System,
                                  QDir::Name);
}

// Rows without end, in the columns of a bookmark table.
const char* const kEndlessRows =
    "WITH RECURSIVE r(id, projectname, filename, line, content) AS "
    "(SELECT 1, 'p', 'qmr/src/a.lua', 0, 'x' UNION ALL "
    "SELECT id + 1, projectname, filename, line + 1, content FROM r) SELECT * FROM r";
const char* const kTable =
    "(id integer primary key autoincrement, projectname varchar(50), filename varchar(50), line integer, "
    "content varchar(50))";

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
    void storedLines_data();
    void storedLines();
    void threadsThenRestart();
    void waitForBookmarkChanges();
    void unconnectedStore_data();
    void unconnectedStore();
    void pipeBesideOpenStore_data();
    void pipeBesideOpenStore();
    void busyFile();
    void writesWaitForAHeldFile_data();
    void writesWaitForAHeldFile();
    void heldWritesAtTheEnd();
    void leftWritesAtTheNextStart_data();
    void leftWritesAtTheNextStart();
    void marksOfADocument_data();
    void marksOfADocument();
    void busyAtFirstUse();
    void hostileFile_data();
    void hostileFile();
    void readBounds_data();
    void readBounds();
    void mostRecordsFitTheWorkBound();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SQLiteTool> m_store;
    QString m_file;
};

namespace {

// What the SQL module says when a connection is removed under a handle
// still open on it: the queries on it stop working.
QStringList g_connectionsInUse;
QtMessageHandler g_earlierHandler = nullptr;
// The log's lines about a held file, from any thread.
std::mutex g_heldLock;
QStringList g_heldLogged;

QStringList heldLogged()
{
    std::lock_guard<std::mutex> locker(g_heldLock);
    return g_heldLogged;
}

void catchConnectionsInUse(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("is still in use")))
        g_connectionsInUse << message;
    if (message.contains(QLatin1String("another program holds"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("that waited"))) {
        std::lock_guard<std::mutex> locker(g_heldLock);
        g_heldLogged << message;
    }
    if (g_earlierHandler)
        g_earlierHandler(type, context, message);
}

} // namespace

void tst_SQLiteTool::init()
{
    g_connectionsInUse.clear();
    {
        std::lock_guard<std::mutex> locker(g_heldLock);
        g_heldLogged.clear();
    }
    g_earlierHandler = qInstallMessageHandler(catchConnectionsInUse);
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(QStringLiteral("store.db"));
    m_store = std::make_unique<SQLiteTool>(m_file);
    QVERIFY(m_store->isConnected());
}

void tst_SQLiteTool::cleanup()
{
    m_store.reset();
    m_dir.reset();
    qInstallMessageHandler(g_earlierHandler);
    // Also a store that moves aside removes no connection still in use.
    QVERIFY2(g_connectionsInUse.isEmpty(), qPrintable(g_connectionsInUse.join('\n')));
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

// A line counts from 0 and is shown from 1.  A stored value that no editor
// line can be marks nothing, in either table: cut to an int it would show
// below 0 or land on another line.
void tst_SQLiteTool::storedLines_data()
{
    QTest::addColumn<QString>("line");  // as SQL
    QTest::addColumn<bool>("kept");
    QTest::newRow("first line") << "0" << true;
    QTest::newRow("shown as the largest int") << "2147483646" << true;
    QTest::newRow("shown past the largest int") << "2147483647" << false;
    QTest::newRow("2^31") << "2147483648" << false;
    QTest::newRow("2^32 + 1") << "4294967297" << false;
    QTest::newRow("below 0") << "-1" << false;
    QTest::newRow("smallest int") << "-2147483648" << false;
    QTest::newRow("smallest 64-bit number") << "-9223372036854775808" << false;
    QTest::newRow("text") << "'seven'" << false;
    QTest::newRow("no value") << "NULL" << false;
}

void tst_SQLiteTool::storedLines()
{
    QFETCH(QString, line);
    QFETCH(bool, kept);
    QStringList statements;
    for (const QString table : {QStringLiteral("BookMark"), QStringLiteral("BreakPoint")}) {
        statements << QStringLiteral("INSERT INTO %1(projectname, filename, line, content) "
                                     "VALUES('p', 'qmr/src/a.lua', 4, 'real')").arg(table)
                   << QStringLiteral("INSERT INTO %1(projectname, filename, line, content) "
                                     "VALUES('p', 'qmr/src/a.lua', %2, 'stored')").arg(table, line);
    }
    QCOMPARE(runOn(m_file, statements), QString());
    for (const BookMarkData& read : {m_store->GetBookMarkData(), m_store->GetBreakPointData()}) {
        const QList<BookMark> records = read.value("p").value("qmr/src/a.lua");
        QList<int> lines;
        for (const BookMark& record : records)
            lines << record.line;
        QCOMPARE(lines, kept ? QList<int>({4, line.toInt()}) : QList<int>({4}));
    }
}

void tst_SQLiteTool::threadsThenRestart()
{
    // Eight threads each write, read, rename and delete in their own
    // project; every thread uses its own connection.
    const int threads = 8;
    QList<JoinedThread*> running;
    std::atomic<int> readFailures{0};
    for (int t = 0; t < threads; ++t) {
        SQLiteTool* store = m_store.get();
        running.append(JoinedThread::create([store, t, &readFailures]() {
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
    for (JoinedThread* thread : running) {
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
    std::unique_ptr<JoinedThread> writer(JoinedThread::create([this]() {
        QThread::msleep(50);
        m_store->bookmarkChangeDone();
    }));
    writer->start();
    QVERIFY(m_store->waitForBookmarkChanges(two, 5000));
    writer->wait();
    QVERIFY(!m_store->waitForBookmarkChanges(two + 1, 0));
}

// A file of the store that cannot serve (no regular file, one this process
// may not read and write, no database at all, a link to such a file): the
// store says so once, leaves the file and its rows as they are, and keeps
// what it is given for the session instead of dropping it.  With rows in the
// file the engine looks for a journal left behind before it reads, and
// takes up a write-ahead log it finds: a pipe at either held the window's
// thread before it showed.
void tst_SQLiteTool::unconnectedStore_data()
{
    QTest::addColumn<QString>("blocked");  // what is appended to the store's name
    QTest::addColumn<QString>("kind");     // what stands there
    QTest::addColumn<bool>("wal");
    QTest::addColumn<QString>("reason");   // how the message says why
    const QString notRegular = QStringLiteral("is not a regular file");
    const QString noAccess = QStringLiteral("cannot be read and written");
    const QString noDatabase = QStringLiteral("is not a database");
    QTest::newRow("folder") << "" << "folder" << false << notRegular;
    QTest::newRow("pipe") << "" << "pipe" << false << notRegular;
    QTest::newRow("pipe at the journal") << "-journal" << "pipe" << false << notRegular;
    QTest::newRow("pipe at the write-ahead log") << "-wal" << "pipe" << false << notRegular;
    QTest::newRow("pipe at the write-ahead log of a WAL file") << "-wal" << "pipe" << true << notRegular;
    QTest::newRow("pipe at the shared index of a WAL file") << "-shm" << "pipe" << true << notRegular;
    QTest::newRow("folder at the journal") << "-journal" << "folder" << false << notRegular;
    QTest::newRow("text, no database") << "" << "garbage" << false << noDatabase;
    QTest::newRow("a link to a file that is no database") << "" << "link" << false << noDatabase;
    QTest::newRow("unreadable") << "" << "unreadable" << false << noAccess;
    QTest::newRow("unreadable journal") << "-journal" << "unreadable" << false << noAccess;
    QTest::newRow("unreadable write-ahead log of a WAL file") << "-wal" << "unreadable" << true << noAccess;
}

void tst_SQLiteTool::unconnectedStore()
{
    QFETCH(QString, blocked);
    QFETCH(QString, kind);
    QFETCH(bool, wal);
    QFETCH(QString, reason);
    if (kind == QLatin1String("unreadable"))
        UNPRIVILEGED_ROW();
    QTemporaryDir base;
    QTemporaryDir elsewhere;
    const QString file = base.filePath(QStringLiteral("store.db"));
    const bool rows = !blocked.isEmpty() || kind == QLatin1String("unreadable");
    if (rows) {
        QStringList statements{QStringLiteral("CREATE TABLE BookMark ") + kTable,
                               QStringLiteral("INSERT INTO BookMark VALUES (1, 'p', 'qmr/src/a.lua', 3, 'kept')")};
        if (wal)
            statements.prepend(QStringLiteral("PRAGMA journal_mode=WAL"));
        QCOMPARE(runOn(file, statements), QString());
    }
    const QString side = file + blocked;
    const QByteArray text = QByteArray("this is no database, only some text\n").repeated(50);
    const QString target = elsewhere.filePath(QStringLiteral("notes.txt"));
    if (kind == QLatin1String("pipe")) {
        if (!makePipe(side))
            QSKIP("no named pipes here");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(side));
    } else if (kind == QLatin1String("garbage")) {
        QVERIFY(TestEnv::writeFile(side, text));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(TestEnv::writeFile(target, text));
        QVERIFY(QFile::link(target, side));
    } else {
        if (!QFileInfo::exists(side))
            QVERIFY(TestEnv::writeFile(side, QByteArray()));
        QVERIFY(::chmod(QFile::encodeName(side).constData(), 0) == 0);
        if (QFile(side).open(QIODevice::ReadOnly))
            QSKIP("this user reads files without read permission");
    }
    {
        PipeWatch watch(side);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^the bookmark store \\(" + QRegularExpression::escape(file)
                                                               + "\\) is not used: " + QRegularExpression::escape(side)
                                                               + " " + reason));
        SQLiteTool store(file);
        QVERIFY(!store.isConnected());
        QVERIFY(store.keepsForSessionOnly());
        // What the session stores is read back until it ends.
        QList<BookMark> list = marks("p", "qmr/src/a.lua", {1});
        store.UpdateBookData(list);
        store.UpdateBreakPointData(list);
        QCOMPARE(store.GetBookMarkData().value("p").value("qmr/src/a.lua"), list);
        QCOMPARE(store.GetBreakPointData().value("p").value("qmr/src/a.lua"), list);
        store.DelAllBookMarkData();
        QVERIFY(store.GetBookMarkData().isEmpty());
        // A second store on the file is not told of again.
        SQLiteTool other(file);
        QVERIFY(other.GetBreakPointData().isEmpty());
        QVERIFY2(watch.finish(), "the store waited on the pipe");
    }
    // Left as it was.
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(side).constData(), &info) == 0);
    QCOMPARE(S_ISFIFO(info.st_mode), kind == QLatin1String("pipe"));
    QCOMPARE(S_ISDIR(info.st_mode), kind == QLatin1String("folder"));
    QCOMPARE(S_ISLNK(info.st_mode), kind == QLatin1String("link"));
    if (kind == QLatin1String("unreadable"))
        QCOMPARE(int(info.st_mode & 07777), 0);
    if (kind == QLatin1String("garbage"))
        QCOMPARE(TestEnv::readAll(side), text);
    if (kind == QLatin1String("link"))
        QCOMPARE(TestEnv::readAll(target), text);
    if (rows) {
        // The file kept its rows, and got none of the session's.
        if (kind == QLatin1String("unreadable") && blocked.isEmpty())
            QVERIFY(::chmod(QFile::encodeName(side).constData(), 0600) == 0);
        else
            QVERIFY(QDir().rmdir(side) || QFile::remove(side));
        SQLiteTool again(file);
        QVERIFY(again.isConnected());
        QCOMPARE(again.GetBookMarkData().value("p").value("qmr/src/a.lua").size(), 1);
        QVERIFY(again.GetBreakPointData().isEmpty());
    }
}

// A pipe put beside the store while it is in use: each operation looks at
// the side files first and does not wait on it; the store then keeps the
// session's marks for the session.  A pipe put there after that look is
// refused by the engine's open itself (the statement fails instead of
// waiting).
void tst_SQLiteTool::pipeBesideOpenStore_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<bool>("afterLook");
    QTest::newRow("journal") << "-journal" << false;
    QTest::newRow("write-ahead log") << "-wal" << false;
    QTest::newRow("journal, after the look") << "-journal" << true;
    QTest::newRow("write-ahead log, after the look") << "-wal" << true;
}

void tst_SQLiteTool::pipeBesideOpenStore()
{
    QFETCH(QString, blocked);
    QFETCH(bool, afterLook);
    QTemporaryDir base;
    const QString file = base.filePath(QStringLiteral("store.db"));
    SQLiteTool store(file);
    QVERIFY(store.isConnected());
    QList<BookMark> first = marks("p", "qmr/src/a.lua", {1, 2});
    store.UpdateBookData(first);
    const QString side = file + blocked;
    if (!makePipe(side))
        QSKIP("no named pipes here");
    {
        PipeWatch watch(side);
        if (afterLook) {
            // Past the look, as if the pipe came a moment later: straight to
            // the engine on a connection of the test's own.
            QString error = runOn(file, {QStringLiteral("SELECT count(*) FROM BookMark")});
            error += runOn(file, {QStringLiteral("INSERT INTO BookMark VALUES (9, 'p', 'b.lua', 1, 'x')")});
            QVERIFY2(!error.isEmpty(), "the engine used the pipe");
        } else {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("is not used: " + QRegularExpression::escape(side)
                                                                   + " is not a regular file"));
            QList<BookMark> second = marks("p", "qmr/src/b.lua", {5});
            store.UpdateBookData(second);
            store.UpdateBookDataUseProjectname("p", "q");
            store.DelBookData("p", "qmr/src/a.lua");
            SQLiteTool other(file);
            QVERIFY(other.GetBookMarkData().isEmpty());
        }
        QVERIFY2(watch.finish(), "the store waited on the pipe");
    }
    QVERIFY(QFile::remove(side));
    QList<BookMark> third = marks("p", "qmr/src/c.lua", {7});
    store.UpdateBookData(third);
    SQLiteTool later(file);
    if (afterLook) {
        // The store never looked while the pipe was there: it goes on.
        QVERIFY(store.isConnected());
        QCOMPARE(keysOf(later.GetBookMarkData(), "p"), QStringList({"qmr/src/a.lua", "qmr/src/c.lua"}));
    } else {
        // From the refusal on, the session's marks stay with the session:
        // read back from the store, never written into the file.
        QVERIFY(store.keepsForSessionOnly());
        QCOMPARE(keysOf(store.GetBookMarkData(), "q"), QStringList({"qmr/src/b.lua"}));
        QCOMPARE(keysOf(store.GetBookMarkData(), "p"), QStringList({"qmr/src/c.lua"}));
        QCOMPARE(later.GetBookMarkData().keys(), QStringList({"p"}));
        QCOMPARE(later.GetBookMarkData().value("p").value("qmr/src/a.lua"), first);
    }
}

// Another program holds the file: neither the GUI thread nor a worker waits
// for it with a write (the writes wait in the store), the GUI thread's reads
// come back at once, and both writes land once the file is free.  A worker's
// read would wait ten minutes for the file, and the holder lets go when the
// test says so or, on its own, after half a minute (which it records): what
// the test got while the file was still held, it got without waiting for it.
void tst_SQLiteTool::busyFile()
{
    Seams::setInterval(QStringLiteral("SQLiteTool.busyBudget"), 600000);
    const auto budget = qScopeGuard([]() { Seams::clearIntervals(); });
    SqliteHolder holder(m_file);
    std::unique_ptr<JoinedThread> worker;
    const auto finish = qScopeGuard([&]() {
        holder.release();
        if (worker)
            worker->wait();
        holder.wait(60000);
    });
    QTRY_VERIFY(holder.held());

    const QList<BookMark> two = marks("p", "qmr/src/a.lua", {1, 3});
    m_store->FreshBreakPointData(two, true, "p", "qmr/src/a.lua");
    QVERIFY(m_store->holdsWrites());
    QVERIFY(m_store->GetBreakPointData().isEmpty());
    QVERIFY(!holder.letGoByItself());

    QList<BookMark> list = marks("p", "qmr/src/b.lua", {2});
    worker.reset(JoinedThread::create([this, &list]() { m_store->UpdateBookData(list); }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QVERIFY(m_store->holdsBookmarkWrites());
    // While the writes wait, the GUI thread still gets its answers.
    for (int i = 0; i < 5; ++i)
        m_store->GetBookMarkData();
    QVERIFY(!holder.letGoByItself());
    holder.release();
    QVERIFY(holder.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_store->holdsWrites(), 20000);
    QCOMPARE(m_store->GetBookMarkData().value("p").value("qmr/src/b.lua"), list);
    QCOMPARE(m_store->GetBreakPointData().value("p").value("qmr/src/a.lua"), two);
}

// Every kind of write, made while another program holds the file: it waits
// in the store in the order it was made, the store's reads (of tables it has
// read before) show it at once, the wait is named once, and the file has it
// after the holder lets go (what a second start reads).  The store tries
// again every 50 ms; a worker's read would give up after 200 ms.
void tst_SQLiteTool::writesWaitForAHeldFile_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("added");
    // The run ends while the file is still held (a session end, a kill): the
    // next start puts in what waited.
    QTest::addColumn<bool>("ends");

    const struct {
        const char* name;
        const char* action;
        QStringList gone;
        QStringList added;
    } rows[] = {
        {"bookmarks of a file replaced", "bookmarks Demo qmr/src/a.lua 7",
         {"B|Demo|qmr/src/a.lua|1", "B|Demo|qmr/src/a.lua|2"}, {"B|Demo|qmr/src/a.lua|7"}},
        {"breakpoints of a file set as the document has them", "breakpoints Demo qmr/src/a.lua 8 9",
         {"P|Demo|qmr/src/a.lua|4"}, {"P|Demo|qmr/src/a.lua|8", "P|Demo|qmr/src/a.lua|9"}},
        {"last breakpoint of a file removed", "breakpoints Demo qmr/src/a.lua", {"P|Demo|qmr/src/a.lua|4"}, {}},
        {"one bookmark removed", "deleteOne Demo qmr/src/a.lua 1", {"B|Demo|qmr/src/a.lua|1"}, {}},
        {"bookmarks added to what is stored", "addBookmarks Demo qmr/src/a.lua 2 6", {}, {"B|Demo|qmr/src/a.lua|6"}},
        {"bookmark folder removed", "deleteBookmarkFolder Demo qmr/src/dir/", {"B|Demo|qmr/src/dir/b.lua|3"}, {}},
        {"breakpoint file renamed", "renameBreakpointFile Demo qmr/src/a.lua qmr/src/z.lua",
         {"P|Demo|qmr/src/a.lua|4"}, {"P|Demo|qmr/src/z.lua|4"}},
        {"breakpoint folder renamed", "renameBreakpointFolder Demo qmr/src/dir/ qmr/src/new/",
         {"P|Demo|qmr/src/dir/b.lua|5"}, {"P|Demo|qmr/src/new/b.lua|5"}},
        {"project renamed in both tables", "renameProject Other Third",
         {"B|Other|qmr/src/c.lua|0", "P|Other|qmr/src/c.lua|6"}, {"B|Third|qmr/src/c.lua|0", "P|Third|qmr/src/c.lua|6"}},
        {"all breakpoints removed", "deleteAllBreakpoints",
         {"P|Demo|qmr/src/a.lua|4", "P|Demo|qmr/src/dir/b.lua|5", "P|Other|qmr/src/c.lua|6"}, {}},
        {"in order: a file renamed, then its new name's bookmarks replaced",
         "renameBookmarkFile Demo qmr/src/a.lua qmr/src/y.lua;bookmarks Demo qmr/src/y.lua 5",
         {"B|Demo|qmr/src/a.lua|1", "B|Demo|qmr/src/a.lua|2"}, {"B|Demo|qmr/src/y.lua|5"}},
    };
    for (const bool ends : {false, true}) {
        for (const auto& row : rows) {
            QTest::addRow("%s%s", row.name, ends ? ", the run ends before the file is free" : "")
                << QString::fromUtf8(row.action) << row.gone << row.added << ends;
        }
    }
}

void tst_SQLiteTool::writesWaitForAHeldFile()
{
    QFETCH(QString, action);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, added);
    QFETCH(bool, ends);
    Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
    Seams::setInterval(QStringLiteral("SQLiteTool.busyBudget"), 200);
    StoreRefusals refusals;
    const auto intervals = qScopeGuard([]() { Seams::clearIntervals(); });
    const auto toldOfTheWait = [&]() { return refusals.told().filter(SQLiteTool::heldText(m_file)).size(); };

    const QStringList seeded = {"B|Demo|qmr/src/a.lua|1", "B|Demo|qmr/src/a.lua|2", "B|Demo|qmr/src/dir/b.lua|3",
                                "B|Other|qmr/src/c.lua|0", "P|Demo|qmr/src/a.lua|4", "P|Demo|qmr/src/dir/b.lua|5",
                                "P|Other|qmr/src/c.lua|6"};
    for (const QString& record : seeded) {
        const QStringList f = record.split(QLatin1Char('|'));
        QList<BookMark> list = f.at(0) == "B" ? m_store->GetBookMarkData().value(f.at(1)).value(f.at(2))
                                              : m_store->GetBreakPointData().value(f.at(1)).value(f.at(2));
        list += marks(f.at(1), f.at(2), {f.at(3).toInt()});
        if (f.at(0) == "B")
            m_store->UpdateBookData(list);
        else
            m_store->UpdateBreakPointData(list);
    }
    QCOMPARE(recordsOf(*m_store), seeded);
    QStringList expected = seeded;
    for (const QString& record : gone)
        QVERIFY2(expected.removeOne(record), qPrintable(record));
    expected += added;
    expected.sort();

    {
        SqliteHolder holder(m_file);
        QTRY_VERIFY(holder.held());
        for (const QString& step : action.split(QLatin1Char(';'))) {
            const QStringList w = step.split(QLatin1Char(' '));
            const QString& verb = w.at(0);
            if (verb == "bookmarks") {
                QList<int> lines;
                for (const QString& line : w.mid(3))
                    lines << line.toInt();
                QList<BookMark> list = marks(w.at(1), w.at(2), lines);
                m_store->UpdateBookData(list);
            } else if (verb == "breakpoints") {
                QList<int> lines;
                for (const QString& line : w.mid(3))
                    lines << line.toInt();
                m_store->FreshBreakPointData(marks(w.at(1), w.at(2), lines), true, w.at(1), w.at(2));
            } else if (verb == "addBookmarks") {
                QList<int> lines;
                for (const QString& line : w.mid(3))
                    lines << line.toInt();
                m_store->write(StoreWrite::addRecords(MarkTable::Bookmarks, marks(w.at(1), w.at(2), lines)));
            } else if (verb == "deleteOne") {
                m_store->DelOneBookData(w.at(1), w.at(2), w.at(3).toInt());
            } else if (verb == "deleteBookmarkFolder") {
                m_store->DelBookData(w.at(1), w.at(2), true);
            } else if (verb == "renameBookmarkFile") {
                m_store->UpdateBookDataUseFilename(w.at(1), w.at(2), w.at(3));
            } else if (verb == "renameBreakpointFile") {
                m_store->UpdateBreakPointDataUseFilename(w.at(1), w.at(2), w.at(3));
            } else if (verb == "renameBreakpointFolder") {
                m_store->UpdateBreakPointDataUseFiles(w.at(1), w.at(2), w.at(3));
            } else if (verb == "renameProject") {
                m_store->UpdateBookDataUseProjectname(w.at(1), w.at(2));
                m_store->UpdateBreakPointDataUseProjectname(w.at(1), w.at(2));
            } else if (verb == "deleteAllBreakpoints") {
                m_store->DelAllBreakPointData();
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }
        // The writes wait, and are on disk before anybody is told so.
        QVERIFY(m_store->holdsWrites());
        const QStringList kept = waitingFiles(m_dir->path());
        QCOMPARE(kept.size(), 1);
        const QByteArray onDisk = TestEnv::readAll(m_dir->filePath(kept.first()));
        QVERIFY2(onDisk.startsWith("tavrin bookmark writes that wait\n"), onDisk.constData());
        QCOMPARE(onDisk.count("\n+"), m_store->heldWriteCount());
        // What the store read shows them, also on another thread.
        QCOMPARE(recordsOf(*m_store), expected);
        QStringList onWorker;
        std::unique_ptr<JoinedThread> worker(JoinedThread::create([&]() { onWorker = recordsOf(*m_store); }));
        worker->start();
        QVERIFY(worker->wait(60000));
        QCOMPARE(onWorker, expected);
        // The wait outlasts a try again: it is named, once.
        QTRY_COMPARE_WITH_TIMEOUT(toldOfTheWait(), 1, 20000);
        if (ends) {
            // The store of the next start takes them over and says that
            // they still wait.
            const int waiting = m_store->heldWriteCount();
            m_store.reset();
            QCOMPARE(waitingFiles(m_dir->path()), kept);
            m_store = std::make_unique<SQLiteTool>(m_file);
            QCOMPARE(m_store->putInLeftWrites(), waiting);
            QVERIFY(m_store->holdsWrites());
            QCOMPARE(refusals.told().filter(QStringLiteral("%1 changes of bookmarks and breakpoints that waited when "
                                                           "the program last ended still wait")
                                                .arg(waiting))
                         .size(),
                     1);
            QCOMPARE(waitingFiles(m_dir->path()).size(), 1);
            QVERIFY(waitingFiles(m_dir->path()) != kept);
        }
        QVERIFY(!holder.letGoByItself());
        holder.release();
        QVERIFY(holder.wait(60000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_store->holdsWrites(), 20000);
    QCOMPARE(waitingFiles(m_dir->path()), QStringList());
    SQLiteTool again(m_file);
    QCOMPARE(again.putInLeftWrites(), 0);
    QCOMPARE(recordsOf(again), expected);
    QCOMPARE(recordsOf(*m_store), expected);
    QCOMPARE(toldOfTheWait(), 1);
    // The pane and the log have the wait and its end (and, for a next
    // start, that they still waited).
    QTRY_COMPARE(refusals.told().filter(SQLiteTool::storedText(m_file)).size(), 1);
    QTRY_COMPARE(heldLogged().filter(m_file).size(), ends ? 3 : 2);
}

// The program ends while the file is still held: the writes that wait are
// named as not stored, the file keeps what it had, and the store of a
// second start reads it as it is.
void tst_SQLiteTool::heldWritesAtTheEnd()
{
    StoreRefusals refusals;
    QList<BookMark> before = marks("p", "qmr/src/a.lua", {1});
    m_store->UpdateBookData(before);
    {
        SqliteHolder holder(m_file);
        QTRY_VERIFY(holder.held());
        QList<BookMark> after = marks("p", "qmr/src/a.lua", {2});
        m_store->UpdateBookData(after);
        m_store->DelAllBreakPointData();
        QCOMPARE(waitingFiles(m_dir->path()).size(), 1);
        QCOMPARE(m_store->finishHeldWrites(), 2);
        QVERIFY(!m_store->holdsWrites());
        // Given up: also on disk, so no later start puts them in.
        QCOMPARE(waitingFiles(m_dir->path()), QStringList());
        QVERIFY(!holder.letGoByItself());
    }
    const QStringList told = refusals.told().filter(m_file);
    QCOMPARE(told.filter(QStringLiteral("could not be stored")).size(), 1);
    QVERIFY(told.first().contains(QStringLiteral("(2 in all)")));
    SQLiteTool again(m_file);
    QCOMPARE(again.putInLeftWrites(), 0);
    QCOMPARE(again.GetBookMarkData().value("p").value("qmr/src/a.lua"), before);
    QCOMPARE(m_store->GetBookMarkData().value("p").value("qmr/src/a.lua"), before);
}

// What a start finds beside the store's file: the writes an ended run left
// waiting go in, once (none noted as stored, none cut short or damaged),
// or, while the file is held, as soon as it is free; the user is told
// which.  What is not such a file of an ended run (a link, a file without
// the mark's text, the file of a store that runs) stays as it is.
void tst_SQLiteTool::leftWritesAtTheNextStart_data()
{
    QTest::addColumn<QString>("kind");     // what lies at the name
    QTest::addColumn<QByteArray>("lines"); // what the file holds after the mark's text
    QTest::addColumn<bool>("held");        // the store's file, at the start
    QTest::addColumn<int>("taken");
    QTest::addColumn<QList<int>>("stored");
    const QByteArray replace9 = '+' + StoreWrite::replaceFile(MarkTable::Bookmarks, marks("p", "qmr/src/a.lua", {9})).toData() + '\n';
    const QByteArray add5 = '+' + StoreWrite::addRecords(MarkTable::Bookmarks, marks("p", "qmr/src/a.lua", {5})).toData() + '\n';
    const QByteArray add7 = '+' + StoreWrite::addRecords(MarkTable::Bookmarks, marks("p", "qmr/src/a.lua", {7})).toData() + '\n';
    QTest::newRow("writes of an ended run") << "left" << replace9 + add5 << false << 2 << QList<int>{5, 9};
    QTest::newRow("writes of an ended run, the file held at the start")
        << "left" << replace9 + add5 << true << 2 << QList<int>{5, 9};
    QTest::newRow("a write noted as stored is not written again")
        << "left" << replace9 + "-\n" + add5 << false << 1 << QList<int>{1, 5};
    QTest::newRow("the last line cut short") << "left" << add5 + add7.chopped(1) << false << 1 << QList<int>{1, 5};
    QTest::newRow("a line that is no write") << "left" << "+{\"kind\":\"dropTable\"}\n" + add5 << false << 1
                                             << QList<int>{1, 5};
    QTest::newRow("a file without the mark's text") << "foreign" << add5 << false << 0 << QList<int>{1};
    QTest::newRow("a link to a file of an ended run") << "link" << add5 << false << 0 << QList<int>{1};
    QTest::newRow("the file of a store that runs") << "running" << QByteArray() << true << 0 << QList<int>{1, 5};
}

void tst_SQLiteTool::leftWritesAtTheNextStart()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, lines);
    QFETCH(bool, held);
    QFETCH(int, taken);
    QFETCH(QList<int>, stored);
    Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
    const auto intervals = qScopeGuard([]() { Seams::clearIntervals(); });
    StoreRefusals refusals;
    QList<BookMark> seeded = marks("p", "qmr/src/a.lua", {1});
    m_store->UpdateBookData(seeded);
    const auto lines1 = [](SQLiteTool& store) {
        QList<int> found;
        for (const BookMark& record : store.GetBookMarkData().value("p").value("qmr/src/a.lua"))
            found << record.line;
        std::sort(found.begin(), found.end());
        return found;
    };
    QTemporaryDir elsewhere;
    const QString name = m_file + ".waiting-1700000000000-aBcDeF";
    const QByteArray mark("tavrin bookmark writes that wait\n");
    if (kind == "left") {
        QVERIFY(TestEnv::writeFile(name, mark + lines));
    } else if (kind == "foreign") {
        QVERIFY(TestEnv::writeFile(name, "some notes of the user's\n" + lines));
    } else if (kind == "link") {
        QVERIFY(TestEnv::writeFile(elsewhere.filePath("left"), mark + lines));
        QVERIFY(QFile::link(elsewhere.filePath("left"), name));
    }
    const QStringList before = waitingFiles(m_dir->path());
    const QByteArray content = kind == "running" ? QByteArray() : TestEnv::readAll(name);
    std::unique_ptr<SqliteHolder> holder;
    if (held) {
        holder = std::make_unique<SqliteHolder>(m_file);
        QTRY_VERIFY(holder->held());
    }
    // A copy of the program that runs waits with a write of its own.
    std::unique_ptr<SQLiteTool> running;
    if (kind == "running") {
        running = std::make_unique<SQLiteTool>(m_file);
        running->write(StoreWrite::addRecords(MarkTable::Bookmarks, marks("p", "qmr/src/a.lua", {5})));
        QVERIFY(running->holdsWrites());
        QCOMPARE(waitingFiles(m_dir->path()).size(), 1);
    }
    const QStringList others = waitingFiles(m_dir->path());

    SQLiteTool start(m_file);
    QCOMPARE(start.putInLeftWrites(), taken);
    if (taken == 0) {
        QCOMPARE(waitingFiles(m_dir->path()), others);
        if (!content.isEmpty())
            QCOMPARE(TestEnv::readAll(name), content);
        QCOMPARE(refusals.told().filter(QStringLiteral("when the program last ended")), QStringList());
    } else {
        QVERIFY(!QFileInfo::exists(name));
        const QString said = held ? QStringLiteral("%1 changes of bookmarks and breakpoints that waited when the "
                                                   "program last ended still wait: another program holds the "
                                                   "bookmark database %2")
                                  : QStringLiteral("%1 changes of bookmarks and breakpoints that waited when the "
                                                   "program last ended are stored in the bookmark database %2");
        QCOMPARE(refusals.told().filter(said.arg(taken).arg(m_file)).size(), 1);
        QCOMPARE(start.holdsWrites(), held);
        QCOMPARE(waitingFiles(m_dir->path()).size(), held ? 1 : 0);
    }
    if (holder) {
        holder->release();
        QVERIFY(holder->wait(60000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!start.holdsWrites() && !(running && running->holdsWrites()), 20000);
    if (held && taken > 0)
        QTRY_COMPARE(refusals.told().filter(SQLiteTool::storedText(m_file)).size(), 1);
    QCOMPARE(lines1(start), stored);
    if (kind == "left" || kind == "running")
        QCOMPARE(waitingFiles(m_dir->path()), QStringList());
    else
        QCOMPARE(waitingFiles(m_dir->path()), before);
    // Put in once: a start after it finds nothing more.
    SQLiteTool later(m_file);
    QCOMPARE(later.putInLeftWrites(), 0);
    QCOMPARE(lines1(later), stored);
}

// What a document's marks of one file write, in either table, with the file
// free or held when they are written (held: the store has just written, so
// what it read before is read from the file again).  A document that read what was stored writes its list; one
// whose read could not be done adds its lines and takes away the single
// lines toggled off, and the rest of the file's records stay.  A read of the
// held file says it could not be done, and a read once it is free starts a
// new round, in which it is done.
void tst_SQLiteTool::marksOfADocument_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QList<int>>("records");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QList<int>>("stored");

    for (const int table : {int(MarkTable::Bookmarks), int(MarkTable::Breakpoints)}) {
        for (const bool held : {false, true}) {
            const QByteArray name = QByteArray(table == int(MarkTable::Bookmarks) ? "bookmarks" : "breakpoints")
                                    + (held ? ", held" : ", free");
            QTest::addRow("%s: read, the list replaces", name.constData())
                << table << held << QList<int>{7} << true << QList<int>{} << QList<int>{7};
            QTest::addRow("%s: read, an empty list removes", name.constData())
                << table << held << QList<int>{} << true << QList<int>{} << QList<int>{};
            QTest::addRow("%s: not read, an empty list removes nothing", name.constData())
                << table << held << QList<int>{} << false << QList<int>{} << QList<int>{1, 2, 3};
            QTest::addRow("%s: not read, the list adds", name.constData())
                << table << held << QList<int>{2, 7} << false << QList<int>{} << QList<int>{1, 2, 3, 7};
            QTest::addRow("%s: not read, a line toggled off goes", name.constData())
                << table << held << QList<int>{} << false << QList<int>{2} << QList<int>{1, 3};
            QTest::addRow("%s: not read, a line toggled off and on again stays", name.constData())
                << table << held << QList<int>{2} << false << QList<int>{2} << QList<int>{1, 2, 3};
        }
    }
}

void tst_SQLiteTool::marksOfADocument()
{
    QFETCH(int, table);
    QFETCH(bool, held);
    QFETCH(QList<int>, records);
    QFETCH(bool, read);
    QFETCH(QList<int>, removed);
    QFETCH(QList<int>, stored);
    Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
    Seams::setInterval(QStringLiteral("SQLiteTool.busyBudget"), 200);
    const auto quiet = qScopeGuard([]() { Seams::clearIntervals(); });
    const MarkTable which = MarkTable(table);
    const auto linesOf = [which](SQLiteTool& store, bool* done) {
        QList<int> lines;
        for (const BookMark& record : store.readMarks(which, done).value("p").value("qmr/src/a.lua"))
            lines << record.line;
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    QList<BookMark> seeded = marks("p", "qmr/src/a.lua", {1, 2, 3});
    m_store->write(StoreWrite::replaceFile(which, seeded));
    FileMarks document;
    document.project = QStringLiteral("p");
    document.file = QStringLiteral("qmr/src/a.lua");
    document.records = marks("p", "qmr/src/a.lua", records);
    document.read = read;
    document.removedLines = removed;
    bool done = false;
    {
        std::unique_ptr<SqliteHolder> holder;
        if (held) {
            holder = std::make_unique<SqliteHolder>(m_file);
            QTRY_VERIFY(holder->held());
            // Not "none": the read says it could not be done.
            const quint64 round = m_store->readRound();
            QVERIFY(linesOf(*m_store, &done).isEmpty());
            QVERIFY(!done);
            m_store->writeMarks(which, document);
            QVERIFY(!holder->letGoByItself());
            holder->release();
            QVERIFY(holder->wait(60000));
            QTRY_VERIFY_WITH_TIMEOUT(m_store->readRound() != round, 20000);
        } else {
            m_store->writeMarks(which, document);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_store->holdsWrites(), 20000);
    QCOMPARE(linesOf(*m_store, &done), stored);
    QVERIFY(done);
    SQLiteTool again(m_file);
    QCOMPARE(linesOf(again, &done), stored);
}

// The file is held when the store opens it: the tables are made at the first
// use after it is free, instead of the store staying unconnected for the run.
void tst_SQLiteTool::busyAtFirstUse()
{
    const QString file = m_dir->filePath(QStringLiteral("later.db"));
    const auto free = qScopeGuard([]() { QSqlDatabase::removeDatabase(QStringLiteral("holder")); });
    std::unique_ptr<SQLiteTool> store;
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(file);
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("SQLiteTool : table bookmark init failed"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("SQLiteTool : table breakpoint init failed"));
        store = std::make_unique<SQLiteTool>(file);
        QVERIFY(!store->isConnected());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("ROLLBACK")));
        holder.close();
    }
    QList<BookMark> list = marks("p", "qmr/src/a.lua", {4});
    store->UpdateBookData(list);
    QVERIFY(store->isConnected());
    QCOMPARE(store->GetBookMarkData().value("p").value("qmr/src/a.lua"), list);
}

// A file made to make the store work without end (views or triggers where
// its tables belong, a column name that is SQL): a read on a thread of its
// own ends, the GUI thread's calls and closing the connection come back, and
// the file is left as it was.
void tst_SQLiteTool::hostileFile_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("used");  // the store takes the file
    QTest::addColumn<QString>("refusal");

    QTest::newRow("recursive view named BookMark")
        << QStringList{QStringLiteral("CREATE VIEW BookMark AS ") + kEndlessRows} << false << "view \"BookMark\"";
    QTest::newRow("recursive view named breakpoint")
        << QStringList{QStringLiteral("CREATE VIEW breakpoint AS ") + kEndlessRows} << false << "view \"breakpoint\"";
    QTest::newRow("endless trigger on the bookmarks")
        << QStringList{QStringLiteral("CREATE TABLE BookMark ") + kTable,
                       QStringLiteral("INSERT INTO BookMark(projectname, filename, line, content) "
                                      "VALUES('p', 'qmr/src/a.lua', 1, 'x')"),
                       QStringLiteral("CREATE TRIGGER grow AFTER DELETE ON BookMark BEGIN "
                                      "INSERT INTO BookMark(projectname, filename, line, content) "
                                      "SELECT projectname, filename, line, content FROM (") + kEndlessRows +
                           QStringLiteral("); END")}
        << false << "trigger \"grow\"";
    QTest::newRow("first column named with SQL")
        << QStringList{QStringLiteral("CREATE TABLE BookMark (\"x] + (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                      "SELECT i + 1 FROM n) SELECT count(*) FROM n) + [x\" integer, "
                                      "projectname, filename, line, content)"),
                       QStringLiteral("INSERT INTO BookMark VALUES(1, 'p', 'qmr/src/a.lua', 4, 'x')")}
        << true << "";
}

void tst_SQLiteTool::hostileFile()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, used);
    QFETCH(QString, refusal);
    const QString file = m_dir->filePath(QStringLiteral("hostile.db"));
    QCOMPARE(runOn(file, statements), QString());
    const QStringList schema = schemaOf(file);

    if (!used)
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QRegularExpression::escape(refusal) + ".*left as it is and not used"));
    SQLiteTool store(file);
    QCOMPARE(store.isConnected(), used);

    // The side panel's bookmark thread reads the store at start.
    BookMarkData read;
    std::unique_ptr<JoinedThread> reader(JoinedThread::create([&store, &read]() {
        read = store.GetBookMarkData();
        store.GetBreakPointData();
        store.closeConnection();
    }));
    reader->start();
    QVERIFY(reader->wait(120000));
    QCOMPARE(read.value("p").value("qmr/src/a.lua").size(), used ? 1 : 0);

    // The GUI thread's breakpoint calls and the quit come back.
    store.FreshBreakPointData(marks("p", "qmr/src/a.lua", {2}), true, "p", "qmr/src/a.lua");
    store.DelBookData("p", "qmr/src/a.lua");
    store.closeConnection();
    if (!used) {
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(schemaOf(file), schema);
    }
}

// What one read hands out is bounded in records and bytes, and what any
// operation may take is bounded in work; past a bound the later records are
// left out, or the operation fails, and the file keeps what it holds.
void tst_SQLiteTool::readBounds_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("contentLength");
    QTest::addColumn<int>("rowBound");
    QTest::addColumn<qint64>("byteBound");
    QTest::addColumn<qint64>("stepBound");
    QTest::addColumn<int>("expected");  // records read; -1: the read fails
    QTest::addColumn<QString>("warning");

    const qint64 steps = SQLiteTool::Limits().steps;
    const QString leftOut = QStringLiteral("the later records are not read");
    const QString stopped = QStringLiteral("more work than allowed");
    QTest::newRow("within every bound") << 50 << 10 << 50 << qint64(1 << 20) << steps << 50 << "";
    QTest::newRow("more records than a read takes") << 50 << 10 << 20 << qint64(1 << 20) << steps << 20 << leftOut;
    // Each record: "p", "qmr/src/a.lua" and the content, two bytes a character.
    QTest::newRow("more bytes than a read takes")
        << 50 << 100 << 1000 << qint64(10 * 2 * (1 + 13 + 100) + 1) << steps << 10 << leftOut;
    QTest::newRow("more work than allowed") << 5000 << 10 << 100000 << qint64(1 << 20) << qint64(20000) << -1 << stopped;
    QTest::newRow("a value longer than any the store keeps")
        << 3 << 2 * 1024 * 1024 << 1000 << qint64(1) << steps << -1 << "";
}

void tst_SQLiteTool::readBounds()
{
    QFETCH(int, records);
    QFETCH(int, contentLength);
    QFETCH(int, rowBound);
    QFETCH(qint64, byteBound);
    QFETCH(qint64, stepBound);
    QFETCH(int, expected);
    QFETCH(QString, warning);
    m_store.reset();
    QCOMPARE(runOn(m_file, {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                           "WHERE i + 1 < %1) INSERT INTO BookMark(projectname, filename, line, "
                                           "content) SELECT 'p', 'qmr/src/a.lua', i, substr(hex(zeroblob(%2)), 1, %2) "
                                           "FROM n").arg(records).arg(contentLength)}),
             QString());

    SQLiteTool::Limits limits;
    limits.rows = rowBound;
    limits.bytes = byteBound;
    limits.steps = stepBound;
    SQLiteTool store(m_file, limits);
    QVERIFY(store.isConnected());
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QRegularExpression::escape(warning)));
    const QList<BookMark> read = store.GetBookMarkData().value("p").value("qmr/src/a.lua");
    QCOMPARE(read.size(), qMax(0, expected));
    for (int i = 0; i < read.size(); ++i)
        QCOMPARE(read.at(i).line, i);  // the first ones, in stored order

    QCOMPARE(SQLiteTool(m_file).GetBookMarkData().value("p").value("qmr/src/a.lua").size(),
             contentLength > 1024 * 1024 ? 0 : records);
    QCOMPARE(runOn(m_file, {QStringLiteral("SELECT 1")}), QString());
}

// The most records a read hands out need less work than an operation may do.
void tst_SQLiteTool::mostRecordsFitTheWorkBound()
{
    const int most = SQLiteTool::Limits().rows;
    m_store.reset();
    QCOMPARE(runOn(m_file, {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                           "WHERE i + 1 < %1) INSERT INTO BookMark(projectname, filename, line, "
                                           "content) SELECT 'project', 'qmr/src/file' || (i % 100) || '.lua', i, "
                                           "'local value = call(argument, ' || i || ')' FROM n")
                                .arg(most)}),
             QString());
    SQLiteTool store(m_file);
    int read = 0;
    const BookMarkData data = store.GetBookMarkData();
    for (const auto& files : data)
        for (const auto& list : files)
            read += list.size();
    QCOMPARE(read, most);
}

TAVRIN_TEST_MAIN(tst_SQLiteTool)
#include "tst_sqlitetool.moc"
