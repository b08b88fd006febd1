// The API database reader on fixture databases and on the shipped "sys.db",
// the call-tip entries made from prototypes, and the index the GUI fills
// its list from.

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QStandardItemModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QRegularExpression>
#include <QtTest>

#include <lua.hpp>

#include <atomic>
#include <memory>
#include <sys/stat.h>

#include "commands/apiindex.h"
#include "commands/managesql.h"
#include "commands/myfilterproxymodel.h"
#include "common/mymessagebox.h"
#include "editor/codecheck.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"

namespace {

// One row for makeTable. Its fields fill the columns in the order key, name, category, prototypes,
// then a fixed "desc" and "params", then example, then a fixed "extra".
struct FixtureRow {
    QVariant key;
    QString name;
    QString category;
    QString prototypes;
    QString example;
};

// Writes a database with one table of `columns` columns (at least 2).
void makeTable(const QString& path, const QString& table, int columns, const QList<FixtureRow>& rows)
{
    // A named connection leaves Qt's default connection alone. The inner scope destroys the handle
    // before removeDatabase, as Qt requires.
    const QString connection = QStringLiteral("fixture_writer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // The column names do not matter to the reader, which only sorts on the first column, so
        // they are simply "sortkey", "c1", "c2" and so on.
        QStringList names{QStringLiteral("sortkey")};
        for (int i = 1; i < columns; ++i)
            names << QStringLiteral("c%1").arg(i);
        QSqlQuery query(db);
        QVERIFY2(query.exec(QStringLiteral("CREATE TABLE [%1] (%2)").arg(table, names.join(','))), qPrintable(query.lastError().text()));
        QStringList marks;
        for (int i = 0; i < columns; ++i)
            marks << QStringLiteral("?");
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO [%1] VALUES (%2)").arg(table, marks.join(','))));
        for (const FixtureRow& row : rows) {
            // The eight values fill the columns in order. A 7-column table drops "extra", and each
            // column past the eighth gets "more".
            const QVariantList values{row.key, row.name, row.category, row.prototypes, QStringLiteral("desc"),
                                      QStringLiteral("params"), row.example, QStringLiteral("extra")};
            for (int i = 0; i < columns; ++i)
                query.addBindValue(i < values.size() ? values.at(i) : QVariant(QStringLiteral("more")));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// Runs statements on a new database at path.
void runSql(const QString& path, const QStringList& statements)
{
    // This is its own connection name, so it never clashes with makeTable's.
    const QString connection = QStringLiteral("fixture_sql");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement + ": " + query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

QStringList names(const QList<CommandUnit>& units)
{
    QStringList out;
    for (const CommandUnit& unit : units)
        out << unit.name;
    return out;
}

} // namespace

// Registering the type lets ApiReadLimits be a QTest data column.
Q_DECLARE_METATYPE(ApiReadLimits)

class tst_ApiDatabase : public QObject
{
    Q_OBJECT
private slots:
    void readsCategoriesInSortOrder();
    void columnCount_data();
    void columnCount();
    void missingDatabaseOrTable_data();
    void missingDatabaseOrTable();
    void otherConnectionsKeepWorking();
    void viewsAndTriggersAreRefused_data();
    void viewsAndTriggersAreRefused();
    void readsAreBounded_data();
    void readsAreBounded();
    void stoppedReadEnds();
    void pipeIsNoDatabase_data();
    void pipeIsNoDatabase();
    void manyCategories();
    void unreadableDatabase_data();
    void unreadableDatabase();
    void columnNamesAreQuoted_data();
    void columnNamesAreQuoted();
    void callTipEntries_data();
    void callTipEntries();
    void commandRecordKeepsEmptyParts();
    void indexOfAnUnreadableTableHasNoTips();
    void shippedDatabase_data();
    void shippedDatabase();
    void shippedTablesMatch();
    void chineseTextsSayProjectOneWay_data();
    void chineseTextsSayProjectOneWay();
    void chineseTextsTakeChinesePunctuation();
};

void tst_ApiDatabase::readsCategoriesInSortOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    // Inserted out of order; the sort key decides.  "A" once with blanks.
    makeTable(path, "sys_function_en", 8,
              {{3, "z", "A", "", ""},
               {1, "  x  pos ", " A ", "", ""},
               {2, "y", "B", "", ""},
               {4, "w", "", "", ""}});
    // Rows are ordered by the first column, so keys 1 to 4 give " A ", "B", "A", "". Categories
    // are compared trimmed, so key 3 joins key 1's group, and the empty category comes last
    // because it is met last.
    ManageSql reader(path);
    QStringList categories;
    QList<QList<CommandUnit>> units;
    QVERIFY(reader.getFunction("sys_function_en", categories, units));
    QCOMPARE(categories, QStringList({"A", "B", ""}));
    QCOMPARE(units.size(), 3);
    // The stored name "  x  pos " comes back with its blanks trimmed and collapsed.
    QCOMPARE(names(units.at(0)), QStringList({"x pos", "z"}));
    QCOMPARE(names(units.at(1)), QStringList({"y"}));
    QCOMPARE(names(units.at(2)), QStringList({"w"}));
    QCOMPARE(units.at(0).at(0).group, QString(" A "));   // kept as stored
    QCOMPARE(units.at(0).at(0).extra, QString("extra"));
    // Every call reads again: the lists are appended to.
    QVERIFY(reader.getFunction("sys_function_en", categories, units));
    // Three categories from the first call plus three from the second make six.
    QCOMPARE(categories.size(), 6);
}

void tst_ApiDatabase::columnCount_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("extra");
    // The reader needs at least seven columns. An eighth column fills extra, and any column past
    // that is not read.
    QTest::newRow("six columns are refused") << 6 << false << "";
    QTest::newRow("seven columns, no extra") << 7 << true << "";
    QTest::newRow("eight columns") << 8 << true << "extra";
    QTest::newRow("ninth column ignored") << 9 << true << "extra";
}

void tst_ApiDatabase::columnCount()
{
    QFETCH(int, columns);
    QFETCH(bool, read);
    QFETCH(QString, extra);
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    makeTable(path, "sys_function_cn", columns, {{1, "f", "g", "nil f()", "f()"}});
    ManageSql reader(path);
    QStringList categories;
    QList<QList<CommandUnit>> units;
    if (!read)
        QTest::ignoreMessage(QtCriticalMsg, "\"table[sys_function_cn] column is less than 7\"");
    QCOMPARE(reader.getFunction("sys_function_cn", categories, units), read);
    QCOMPARE(categories.size(), read ? 1 : 0);
    if (read) {
        QCOMPARE(units.at(0).at(0).example, QString("f()"));
        QCOMPARE(units.at(0).at(0).extra, extra);
    }
}

void tst_ApiDatabase::missingDatabaseOrTable_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("no file") << false;
    QTest::newRow("no such table") << true;
}

void tst_ApiDatabase::missingDatabaseOrTable()
{
    QFETCH(bool, fileExists);
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    if (fileExists)
        makeTable(path, "other", 8, {});
    ManageSql reader(path);
    QStringList categories;
    QList<QList<CommandUnit>> units;
    if (fileExists)
        QTest::ignoreMessage(QtCriticalMsg, "\"table[sys_function_en] column is less than 7\"");
    else
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^the API database .*/sys.db cannot be read: "));
    QVERIFY(!reader.getFunction("sys_function_en", categories, units));
    QVERIFY(categories.isEmpty());
    QVERIFY(units.isEmpty());
    // The reader only reads: a missing database is not created.
    QCOMPARE(QFile::exists(path), fileExists);
}

void tst_ApiDatabase::otherConnectionsKeepWorking()
{
    QTemporaryDir dir;
    const QString api = dir.filePath("sys.db");
    makeTable(api, "sys_function_en", 8, {{1, "f", "g", "", ""}});
    const QString store = dir.filePath("store.db");
    {
        // Opened before the readers, on Qt's default connection as a store might.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(store);
        QVERIFY(db.open());
        ManageSql first(api);
        ManageSql second(api);   // two readers never share a connection
        QVERIFY(first.connectionName() != second.connectionName());
        QStringList categories;
        QList<QList<CommandUnit>> units;
        QVERIFY(first.getFunction("sys_function_en", categories, units));
        QVERIFY(second.getFunction("sys_function_en", categories, units));
        // QSqlDatabase::database() with no name returns the default connection. It must still
        // write to the store after both readers have read.
        QSqlQuery query(QSqlDatabase::database());
        QVERIFY(query.exec("CREATE TABLE t (a)"));
        QVERIFY(query.exec("INSERT INTO t VALUES (1)"));
        QCOMPARE(QSqlDatabase::database().databaseName(), store);
    }
    // The handle is out of scope by now, so the default connection can be removed without Qt
    // warning that it is still in use.
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
}

void tst_ApiDatabase::viewsAndTriggersAreRefused_data()
{
    // The file is not the program's own: a view in the table's place would
    // run whatever it says for as long as it says (a recursive one filled
    // the disk with the engine's temporary file), a trigger would run on
    // its own terms.
    QTest::addColumn<QStringList>("schema");
    // The seven values that follow the key column in each view row.
    const QString columns = QStringLiteral("'n'||i, 'cat', 'nil f()', 'd', 'p', 'f()', 'x'");
    // The view yields 300000 generated rows in descending order.
    QTest::newRow("recursive view")
        << QStringList{QStringLiteral("CREATE VIEW sys_function_en AS WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL "
                                      "SELECT i + 1 FROM r WHERE i < 300000) SELECT i, %1 FROM r ORDER BY i DESC")
                           .arg(columns)};
    // SQLite matches names without regard to letter case, so this view still stands in the table's
    // place.
    QTest::newRow("view named in other letter case")
        << QStringList{QStringLiteral("CREATE VIEW SYS_FUNCTION_EN AS SELECT 1 AS i, %1").arg(columns)};
    // Here the table itself is real, and the trigger alone must make the reader refuse the file.
    QTest::newRow("trigger on the table")
        << QStringList{QStringLiteral("CREATE TABLE sys_function_en (k, a, b, c, d, e, f, g)"),
                       QStringLiteral("INSERT INTO sys_function_en VALUES (1, 'f', 'cat', '', '', '', '', '')"),
                       QStringLiteral("CREATE TRIGGER t AFTER INSERT ON sys_function_en BEGIN SELECT 1; END")};
}

void tst_ApiDatabase::viewsAndTriggersAreRefused()
{
    QFETCH(QStringList, schema);
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    runSql(path, schema);
    ManageSql reader(path);
    QStringList categories;
    QList<QList<CommandUnit>> units;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("has a (view|trigger) .* where the table sys_function_en belongs"));
    QVERIFY(!reader.getFunction("sys_function_en", categories, units));
    QVERIFY(categories.isEmpty());
    QVERIFY(units.isEmpty());
    // The index loader also meets the refusal: it reports not loaded and gives no call tips at
    // all.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("has a (view|trigger)"));
    const ApiIndex index = loadApiIndex(path, "sys_function_en", {"print"});
    QVERIFY(!index.loaded);
    QVERIFY(index.callTips.isEmpty());
}

void tst_ApiDatabase::readsAreBounded_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("descriptionLength");
    QTest::addColumn<ApiReadLimits>("limits");
    QTest::addColumn<QString>("message");  // empty: the table is read

    // Each ApiReadLimits changes one bound and keeps its defaults for the others, so each row
    // tests one bound at a time.
    ApiReadLimits rows;
    rows.rows = 40;
    ApiReadLimits bytes;
    bytes.bytes = 2000;
    ApiReadLimits work;
    work.steps = 20000;
    ApiReadLimits value;
    value.valueBytes = 1000;
    QTest::newRow("within every bound") << 40 << 10 << ApiReadLimits() << QString();
    // A bound is inclusive: 40 rows against a limit of 40 still reads.
    QTest::newRow("exactly the rows allowed") << 40 << 10 << rows << QString();
    QTest::newRow("more rows than allowed") << 41 << 10 << rows << "holds more than 40 rows or";
    // 40 descriptions of 100 characters come to 4000 bytes, over the 2000 allowed, before the
    // other columns are even counted.
    QTest::newRow("more bytes than allowed") << 40 << 100 << bytes << "holds more than .* or 2000 bytes";
    // With 3000 rows the read needs more steps than the 20000 allowed, though no row or byte bound
    // is set.
    QTest::newRow("more work than allowed") << 3000 << 10 << work << "needs more work to read than allowed";
    // One description of 2000 characters is over the 1000 allowed for any single value.
    QTest::newRow("a value longer than allowed") << 3 << 2000 << value << "too big";
}

void tst_ApiDatabase::readsAreBounded()
{
    QFETCH(int, rows);
    QFETCH(int, descriptionLength);
    QFETCH(ApiReadLimits, limits);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    // hex(zeroblob(n)) gives 2n zero digits, and substr cuts them to n, so each description is
    // exactly n characters long: for n = 100 that is 200 digits cut to 100.
    runSql(path, {QStringLiteral("CREATE TABLE sys_function_en (k, a, b, c, d, e, f, g)"),
                  QStringLiteral("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < %1) "
                                 "INSERT INTO sys_function_en SELECT i, 'f'||i, 'cat', '', substr(hex(zeroblob(%2)), 1, %2), "
                                 "'', '', '' FROM r")
                      .arg(rows)
                      .arg(descriptionLength)});
    ManageSql reader(path, limits);
    QStringList categories;
    QList<QList<CommandUnit>> units;
    if (!message.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(message));
    QCOMPARE(reader.getFunction("sys_function_en", categories, units), message.isEmpty());
    QCOMPARE(categories.size(), message.isEmpty() ? 1 : 0);
    if (message.isEmpty())
        QCOMPARE(units.at(0).size(), rows);
}

void tst_ApiDatabase::stoppedReadEnds()
{
    // The program's way out sets the flag: the load ends at once, whatever
    // it was doing.
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    makeTable(path, "sys_function_en", 8, {{1, "f", "g", "nil f()", ""}});
    // A flag that is already set stops the read before anything is returned, and clearing it lets
    // the same reader read normally.
    std::atomic<bool> stop{true};
    ManageSql reader(path, ApiReadLimits(), &stop);
    QStringList categories;
    QList<QList<CommandUnit>> units;
    QVERIFY(!reader.getFunction("sys_function_en", categories, units));
    QVERIFY(categories.isEmpty());
    stop = false;
    QVERIFY(reader.getFunction("sys_function_en", categories, units));

    // loadApiIndex takes the flag through a shared pointer. Without one it loads to the end.
    const auto stopped = std::make_shared<std::atomic<bool>>(true);
    QVERIFY(!loadApiIndex(path, "sys_function_en", {"print"}, stopped).loaded);
    QVERIFY(loadApiIndex(path, "sys_function_en", {"print"}).loaded);
}

// A pipe at the database or at one of its side files: the reader refuses
// the file at once, whether the pipe was there when it opened the file or
// came after (the engine looks for a journal left behind at each read, and
// takes up a write-ahead log it finds).  A held reader kept the quit from
// ending, waiting for the pool's task.
void tst_ApiDatabase::pipeIsNoDatabase_data()
{
    QTest::addColumn<QString>("blocked");  // what is appended to the file's name
    QTest::addColumn<bool>("afterOpen");
    QTest::newRow("the database") << "" << false;
    QTest::newRow("journal") << "-journal" << false;
    QTest::newRow("write-ahead log") << "-wal" << false;
    QTest::newRow("journal, after the open") << "-journal" << true;
    QTest::newRow("write-ahead log, after the open") << "-wal" << true;
}

void tst_ApiDatabase::pipeIsNoDatabase()
{
    QFETCH(QString, blocked);
    QFETCH(bool, afterOpen);
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    // When the pipe stands at a side file, a real database must exist at the path. When it stands
    // at the database itself, no file is made there.
    if (!blocked.isEmpty())
        makeTable(path, "sys_function_en", 7, {{1, "print", "Basic", "print(x)", "print(1)"}});
    const QString pipe = path + blocked;
    QStringList categories;
    QList<QList<CommandUnit>> units;
    bool read = true;
    bool loaded = true;
    {
        // The reader is held by pointer so that it can be made either before or after the pipe
        // appears, and destroyed before the watch is finished.
        std::unique_ptr<ManageSql> reader;
        // Reading once before the pipe exists shows that a side file appearing later is still
        // caught on the next read.
        if (afterOpen) {
            reader = std::make_unique<ManageSql>(path);
            QVERIFY(reader->getFunction("sys_function_en", categories, units));
            categories.clear();
            units.clear();
        }
        // Without named pipes on this platform there is nothing to test.
        if (!makePipe(pipe))
            QSKIP("no named pipes here");
        PipeWatch watch(pipe);
        // Said once, however often the file is asked for.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("cannot be read: " + QRegularExpression::escape(pipe)
                                                               + " is not a regular file$"));
        if (!reader)
            reader = std::make_unique<ManageSql>(path);
        read = reader->getFunction("sys_function_en", categories, units);
        // What the pool task of the window's list runs.
        loaded = loadApiIndex(path, "sys_function_en", {"print"}).loaded;
        // The reader is destroyed here so that its connection is gone before finish() is checked.
        reader.reset();
        QVERIFY2(watch.finish(), "the reader waited on the pipe");
    }
    QVERIFY(!read);
    QVERIFY(!loaded);
    QVERIFY(categories.isEmpty());
    // lstat does not follow links, so this confirms the pipe is still a FIFO and was neither
    // replaced nor removed.
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
}

void tst_ApiDatabase::manyCategories()
{
    // A hundred thousand categories of one function each, in the sort
    // order, each found once.
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    // Key 100001 - i puts the rows in reverse order of i, and category c(i % 100000) gives 100000
    // categories, with i = 100000 in c0.
    runSql(path, {QStringLiteral("CREATE TABLE sys_function_en (k, a, b, c, d, e, f, g)"),
                  QStringLiteral("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 100000) "
                                 "INSERT INTO sys_function_en SELECT 100001 - i, 'f'||i, 'c'||(i % 100000), '', '', "
                                 "'', '', '' FROM r"),
                  // And a second function of the first category, after all others.
                  QStringLiteral("INSERT INTO sys_function_en VALUES (200000, 'g', 'c0', '', '', '', '', '')")});
    ManageSql reader(path);
    QStringList categories;
    QList<QList<CommandUnit>> units;
    QVERIFY(reader.getFunction("sys_function_en", categories, units));
    QCOMPARE(categories.size(), 100000);
    QCOMPARE(units.size(), 100000);
    // Key 1 is the row of i = 100000, in category c0.
    QCOMPARE(categories.first(), QString("c0"));
    QCOMPARE(names(units.first()), QStringList({"f100000", "g"}));
    // Key 2 is i = 99999, so the second category is c99999, and key 100000 (i = 1) puts c1 last.
    QCOMPARE(categories.at(1), QString("c99999"));
    QCOMPARE(names(units.at(1)), QStringList({"f99999"}));
    QCOMPARE(categories.last(), QString("c1"));
    QCOMPARE(names(units.last()), QStringList({"f1"}));

    // The list takes them in one insertion under the page's filter, not one
    // insertion (and one filter and view update) per category.
    const ApiIndex index = loadApiIndex(path, "sys_function_en", {});
    QStandardItemModel model;
    MyFilterProxyModel proxy;
    proxy.setFilterType(false);
    proxy.setSourceModel(&model);
    // The spy counts rowsInserted on the source model, so the count of 1 below shows a single
    // insertion for all 100000 categories.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    fillApiList(index, &model);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(proxy.rowCount(), 100000);
    // The first category, c0, holds f100000 and the later row g as its two children.
    QCOMPARE(model.item(0)->rowCount(), 2);
}

void tst_ApiDatabase::unreadableDatabase_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");
    QTest::newRow("text, no database") << QByteArray("this is no database, only some text\n").repeated(50) << "file";
    // The first 16 bytes are the SQLite file header, followed by far too few bytes to make a
    // database.
    QTest::newRow("a database cut short") << QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x01') << "file";
    // These kinds do not use the content column.
    QTest::newRow("no permission to read") << QByteArray() << "unreadable";
    QTest::newRow("no file") << QByteArray() << "missing";
    QTest::newRow("a folder") << QByteArray() << "folder";
}

void tst_ApiDatabase::unreadableDatabase()
{
    // Said to be a file that cannot be read, not a table of too few columns.
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("unreadable")) {
        // A good database the user may not read.
        makeTable(path, "sys_function_en", 8, {{1, "f", "g", "", ""}});
        // Only write permission is left for the owner. A user who can still open the file gets the
        // test skipped.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads files without read permission");
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Each kind must be reported as a file that cannot be read, naming its path, and never as a
    // table with too few columns.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^the API database " + QRegularExpression::escape(path) + " cannot be read: .+"));
    const ApiIndex index = loadApiIndex(path, "sys_function_en", {"print"});
    QVERIFY(!index.loaded);
    QVERIFY(index.categories.isEmpty());
}

void tst_ApiDatabase::columnNamesAreQuoted_data()
{
    QTest::addColumn<QString>("keyColumn");
    QTest::newRow("closing bracket") << "a]b";
    QTest::newRow("double quote") << "x\"y";
    QTest::newRow("blank and colon") << "sort :key";
}

void tst_ApiDatabase::columnNamesAreQuoted()
{
    // The names come from the file: each names its column, whatever it
    // holds.
    QFETCH(QString, keyColumn);
    QTemporaryDir dir;
    const QString path = dir.filePath("sys.db");
    // Double quotes are doubled so that the CREATE statement can quote the name.
    QString quoted = keyColumn;
    quoted.replace('"', "\"\"");
    // Key 2 is inserted before key 1, so getting "first" before "second" shows that the reader
    // sorted on the oddly named column.
    runSql(path, {QStringLiteral("CREATE TABLE sys_function_en (\"%1\", a, b, c, d, e, f, g)").arg(quoted),
                  QStringLiteral("INSERT INTO sys_function_en VALUES (2, 'second', 'cat', '', '', '', '', '')"),
                  QStringLiteral("INSERT INTO sys_function_en VALUES (1, 'first', 'cat', '', '', '', '', '')")});
    ManageSql reader(path);
    QStringList categories;
    QList<QList<CommandUnit>> units;
    QVERIFY(reader.getFunction("sys_function_en", categories, units));
    QCOMPARE(categories, QStringList({"cat"}));
    QCOMPARE(names(units.at(0)), QStringList({"first", "second"}));
}

void tst_ApiDatabase::callTipEntries_data()
{
    QTest::addColumn<QString>("prototypes");
    QTest::addColumn<QStringList>("entries");
    // Return types before the name are dropped, and each parameter keeps its type but loses its
    // name: "string key, int index" becomes "string,int".
    QTest::newRow("two return types, module") << "bool, string device.getInfo(string key, int index)"
                                              << QStringList{"device.getInfo(string,int)"};
    QTest::newRow("method: colon becomes dot") << "nil obj:move(int x, int y)" << QStringList{"obj.move(int,int)"};
    // "..." and a parameter with no type leave nothing behind, and a line with no return type is
    // kept as written.
    QTest::newRow("varargs give nothing") << "string format(string fmt, ...)" << QStringList{"format(string)"};
    QTest::newRow("untyped parameter gives nothing") << "nil sleep(ms)" << QStringList{"sleep()"};
    QTest::newRow("no return type: kept") << "tap(int x, int y)" << QStringList{"tap(int x, int y)"};
    // A line that is not in call form changes only where it has colons.
    QTest::newRow("unmatched line: only colons change") << "a:b c" << QStringList{"a.b c"};
    // Lines are split at "\r\n" only. Blank lines are dropped and space is trimmed, so the two
    // real lines give two entries.
    QTest::newRow("blank lines and surrounding space")
        << "  \r\n   table   screen.findColor(table rect,  string colors )\r\n\r\nscreen.MOCK_NONE"
        << QStringList{"screen.findColor(table,string)", "screen.MOCK_NONE"};
    // A lone line feed does not split the text: the result is a single line with a blank in place
    // of the line feed.
    QTest::newRow("a line feed alone does not split") << "nil a(int x)\nnil b(int y)" << QStringList{"nil a(int x) nil b(int y)"};
}

void tst_ApiDatabase::callTipEntries()
{
    QFETCH(QString, prototypes);
    QFETCH(QStringList, entries);
    CommandUnit unit;
    unit.prototypes = prototypes;
    QCOMPARE(::callTipEntries(unit), entries);
}

void tst_ApiDatabase::commandRecordKeepsEmptyParts()
{
    // The seven fields are filled from the start of the struct, so "g" lands in the group field.
    CommandUnit unit{"n", "g", "p", "", "", "e", ""};
    const QString record = buildCommandRecord(unit);
    // The record leaves out the group and keeps empty parts, so every field stays at a fixed
    // position between the "$$$$" separators.
    QCOMPARE(record.split("$$$$"), QStringList({"n", "p", "", "", "e", ""}));
}

void tst_ApiDatabase::indexOfAnUnreadableTableHasNoTips()
{
    QTemporaryDir dir;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^the API database .*/none.db cannot be read: "));
    const ApiIndex index = loadApiIndex(dir.filePath("none.db"), "sys_function_cn", {"print", "pairs"});
    QVERIFY(!index.loaded);
    QVERIFY(index.callTips.isEmpty());   // not even the library words

    const QString path = dir.filePath("sys.db");
    makeTable(path, "sys_function_cn", 7, {{1, "f", "g", "nil f(int a)", ""}, {2, "h", "g", "", ""}});
    // Library words follow the table's tips and an empty word is skipped. "h", whose prototypes
    // are empty, gives no tip.
    const ApiIndex read = loadApiIndex(path, "sys_function_cn", {"print", "", "pairs"});
    QVERIFY(read.loaded);
    QCOMPARE(read.callTips, QStringList({"f(int)", "print", "pairs"}));
    // Both functions of category "g" are in the first category's records.
    QCOMPARE(read.records.at(0).size(), 2);
}

void tst_ApiDatabase::shippedDatabase_data()
{
    QTest::addColumn<QString>("table");
    // apiTableName maps 1 and 2 to the table names the rows label Chinese and English.
    QTest::newRow("Chinese") << apiTableName(1);
    QTest::newRow("English") << apiTableName(2);
}

void tst_ApiDatabase::shippedDatabase()
{
    QFETCH(QString, table);
    ManageSql reader(QStringLiteral(TAVRIN_PROGRAM_DIR) + "/sys.db");
    QStringList categories;
    QList<QList<CommandUnit>> units;
    QVERIFY(reader.getFunction(table, categories, units));
    QVERIFY(categories.size() >= 8);

    // One Lua state with the standard libraries is shared for checking every example and is closed
    // after the loops.
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    // A typed tip is a name with at most one dotted part, followed by parentheses holding
    // comma-separated type words with no blanks, such as "rect.contains(table)".
    const QRegularExpression typedTip(QStringLiteral("^\\w+([.]\\w+)?\\((\\w+(,\\w+)*)?\\)$"));
    const QRegularExpression constant(QStringLiteral("^\\w+([.]\\w+)*$"));
    QStringList tips;
    for (const QList<CommandUnit>& category : units) {
        for (const CommandUnit& unit : category) {
            const QStringList lines = unit.prototypes.split("\r\n");
            const QStringList entries = ::callTipEntries(unit);
            // Each "\r\n" line of the prototypes must yield exactly one entry.
            QCOMPARE(entries.size(), lines.size());
            for (int i = 0; i < lines.size(); ++i) {
                // A call form gives a typed tip, a constant its name.
                const bool call = lines.at(i).contains('(');
                QVERIFY2((call ? typedTip : constant).match(entries.at(i)).hasMatch(),
                         qPrintable(unit.name + ": " + lines.at(i) + " -> " + entries.at(i)));
            }
            tips += entries;
            QVERIFY2(!unit.description.isEmpty(), qPrintable(unit.name));
            // checkLuaCode returns an empty string when the example passes the check, so every
            // shipped example must pass.
            const QString error = checkLuaCode("/work/demo/qmr/src/example.lua", state, unit.example);
            QVERIFY2(error.isEmpty(), qPrintable(unit.name + ": " + error));
        }
    }
    lua_close(state);
    QVERIFY(tips.contains("screen.findColor(table,string,int,int)"));
    QVERIFY(tips.contains("screen.findColors(table,table,int,int,int)"));
    QVERIFY(tips.contains("rect.contains(table)"));
    QVERIFY(tips.contains("screen.PRIORITY_DEFAULT"));
}

void tst_ApiDatabase::shippedTablesMatch()
{
    // Both languages list the same functions with the same call forms.
    QStringList cn, en;
    QList<QList<CommandUnit>> cnUnits, enUnits;
    ManageSql reader(QStringLiteral(TAVRIN_PROGRAM_DIR) + "/sys.db");
    QVERIFY(reader.getFunction(apiTableName(1), cn, cnUnits));
    QVERIFY(reader.getFunction(apiTableName(2), en, enUnits));
    QCOMPARE(cn.size(), en.size());
    // Categories and functions are compared position by position, so both tables must also keep
    // the same order.
    for (int i = 0; i < cnUnits.size(); ++i) {
        QCOMPARE(names(cnUnits.at(i)), names(enUnits.at(i)));
        for (int j = 0; j < cnUnits.at(i).size(); ++j)
            QCOMPARE(cnUnits.at(i).at(j).prototypes, enUnits.at(i).at(j).prototypes);
    }
}

void tst_ApiDatabase::chineseTextsSayProjectOneWay_data()
{
    // Each row: a name for the texts and every Chinese text there.
    QTest::addColumn<QStringList>("texts");
    QStringList reference;
    QStringList categories;
    QList<QList<CommandUnit>> units;
    ManageSql reader(QStringLiteral(TAVRIN_PROGRAM_DIR) + "/sys.db");
    // If the shipped table cannot be read, the list stays empty and the row fails on its size.
    if (reader.getFunction(apiTableName(1), categories, units)) {
        for (const QList<CommandUnit>& category : units) {
            for (const CommandUnit& unit : category)
                reference << unit.name + ": " + unit.description << unit.name + ": " + unit.parameters
                          << unit.name + ": " + unit.example << unit.name + ": " + unit.extra;
        }
    }
    QTest::newRow("API reference") << reference;
    QStringList interface;
    const QDir sources(QStringLiteral(TAVRIN_SOURCE_DIR "/resources/translations"));
    for (const QString& name : sources.entryList({QStringLiteral("*_cn.ts")}, QDir::Files)) {
        QFile file(sources.filePath(name));
        // A file that cannot be opened gives an empty document, which adds no texts.
        QXmlStreamReader xml(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("translation"))
                interface << name + ": " + xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(name + ": " + xml.errorString()));
    }
    QTest::newRow("interface texts") << interface;
}

// A project is 工程 wherever the program speaks Chinese, never 项目.
void tst_ApiDatabase::chineseTextsSayProjectOneWay()
{
    QFETCH(QStringList, texts);
    // The size check keeps an empty or nearly empty list from passing the checks below by default.
    QVERIFY(texts.size() > 100);
    QVERIFY(!texts.filter(QString::fromUtf8("工程")).isEmpty());
    const QStringList other = texts.filter(QString::fromUtf8("项目"));
    QVERIFY2(other.isEmpty(), qPrintable(other.join('\n')));
}

namespace {

// The texts of a translation file, by context and source text.
QMap<QPair<QString, QString>, QString> translationsIn(const QString& path)
{
    // A "name" element sets the context for the translations that follow. A repeated context and
    // source pair keeps the last translation, and a file that cannot be opened gives an empty map.
    QMap<QPair<QString, QString>, QString> texts;
    QFile file(path);
    QXmlStreamReader xml(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    QString context;
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
            texts.insert({context, source}, xml.readElementText());
    }
    return texts;
}

} // namespace

// Chinese texts take Chinese punctuation: a question ends with "？" (where
// the English one ends with "?"), a label with "："; no ASCII colon,
// question mark, comma, semicolon or exclamation mark stands beside a
// Chinese character (nor a blank away).  A message box breaks no line of
// them before closing punctuation ("。）" never starts a line).  The tab
// width has one name.
void tst_ApiDatabase::chineseTextsTakeChinesePunctuation()
{
    const QDir sources(QStringLiteral(TAVRIN_SOURCE_DIR "/resources/translations"));
    // Chinese characters are taken as the range U+4E00 to U+9FFF: such a character before an ASCII
    // mark, or a mark before one, with at most one blank between.
    const QRegularExpression beside(
        QString::fromUtf8("[\\x{4e00}-\\x{9fff}][:?,;!]|[:?,;!] ?[\\x{4e00}-\\x{9fff}]"));
    // A line feed followed by closing punctuation means a line of the box starts with it.
    const QRegularExpression lineStart(QString::fromUtf8("\n[，。、；：？！）】」』〉》”’…]"));
    QStringList wrong;
    int questions = 0;
    for (const QString& name : sources.entryList({QStringLiteral("*_cn.ts")}, QDir::Files)) {
        const auto chinese = translationsIn(sources.filePath(name));
        // The English file is found by swapping "_cn.ts" for "_en.ts". A text missing there gives
        // an empty string, so only the source decides.
        const auto english = translationsIn(sources.filePath(QString(name).replace("_cn.ts", "_en.ts")));
        QVERIFY2(!chinese.isEmpty(), qPrintable(name));
        for (auto it = chinese.cbegin(); it != chinese.cend(); ++it) {
            const QString text = it.value().trimmed();
            const QString source = it.key().second.trimmed();
            const QString inEnglish = english.value(it.key()).trimmed();
            const QString where = name + ": " + source + " -> " + text;
            if (text.contains(beside) || text.endsWith(':') || text.endsWith('?'))
                wrong << where;
            // Each line of its own as a box shows it; a count and a path
            // where the text takes them.
            QString shown = it.value();
            // The placeholders are filled with a count and a path so that lines are broken at
            // lengths like those a box would show.
            shown.replace(QLatin1String("%1"), QLatin1String("3")).replace(QLatin1String("%2"), QLatin1String("/tmp/a.db"));
            if (MyMessageBox::breakText(shown).contains(lineStart))
                wrong << "a line starts with closing punctuation: " + where;
            // A text counts as a question when either the English translation or the source ends
            // with "?".
            if (inEnglish.endsWith('?') || source.endsWith('?')) {
                ++questions;
                if (!text.endsWith(QString::fromUtf8("？")))
                    wrong << "a question: " + where;
            }
            if ((source + ' ' + inEnglish).contains(QLatin1String("tab width"), Qt::CaseInsensitive)
                && !text.contains(QString::fromUtf8("制表符宽度")))
                wrong << "the tab width: " + where;
        }
    }
    // More than ten questions show that the question rule was actually applied to real texts.
    QVERIFY(questions > 10);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

TAVRIN_TEST_MAIN(tst_ApiDatabase)
#include "tst_apidatabase.moc"
