#include "editor/sqlitetool.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <limits>

#include "common/storefiles.h"
#include "editor/managedocument.h"
#include "editor/sqliteguard.h"
#include "common/seams.h"

namespace {

QAtomicInt s_nextId(1);

// How long SQLite waits for a lock another program holds, in one attempt.
// The GUI thread makes one attempt and gives up: it must never stall.  Other
// threads try again with the store's mutex released in between, so that no
// other caller waits behind them, for at most kBusyBudgetMs in all.
const int kBusyTimeoutMs = 10;
const int kBusyBudgetMs = 5000;
const int kBusyPauseMs = 20;

// No text the store keeps comes near this; a longer value in the file fails
// the read instead of being loaded whole.
const int kLongestValue = 1024 * 1024;

using SqliteGuard::StepBudget;
using SqliteGuard::quotedName;

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The engine's primary result code of an error (its extended codes keep
// the primary one in the low byte); -1 when there is none.
int primaryCode(const QSqlError& error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    return number ? (code & 0xff) : -1;
}

// SQLITE_BUSY or SQLITE_LOCKED: another connection holds the file.
bool isBusy(const QSqlError& error)
{
    const int code = primaryCode(error);
    return code == 5 || code == 6;
}

// The file itself cannot serve as the store: no database (SQLITE_NOTADB), a
// damaged one (SQLITE_CORRUPT), or one the process may not open, read or
// write (SQLITE_PERM, SQLITE_READONLY, SQLITE_IOERR, SQLITE_CANTOPEN).
bool isUnusable(const QSqlError& error)
{
    switch (primaryCode(error)) {
    case 3:
    case 8:
    case 10:
    case 11:
    case 14:
    case 26:
        return true;
    default:
        return false;
    }
}

// What the engine said of the last file that cannot serve, on this thread.
thread_local QString t_unusable;

SQLiteTool::Outcome failure(const QSqlError& error)
{
    if (isUnusable(error)) {
        qDebug().noquote() << "SQLiteTool : the file cannot serve:" << error.text();
        t_unusable = SqliteGuard::errorText(error);
        return SQLiteTool::Outcome::Unusable;
    }
    return isBusy(error) ? SQLiteTool::Outcome::Busy : SQLiteTool::Outcome::Failed;
}

// A statement with its values bound in order; on failure the error is logged
// after `failure`.
SQLiteTool::Outcome run(QSqlDatabase& db, const QString& sql, const QVariantList& values, const char* failureText,
                        int* rowsAffected = nullptr)
{
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        qDebug().noquote() << QLatin1String(failureText) << query.lastError().text();
        return failure(query.lastError());
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qDebug().noquote() << QLatin1String(failureText) << query.lastError().text();
        return failure(query.lastError());
    }
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    return SQLiteTool::Outcome::Done;
}

// A transaction on one connection: rolled back unless committed.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase& db) : m_db(db), m_open(db.transaction())
    {
        if (!m_open)
            qDebug().noquote() << "SQLiteTool : transaction " << db.lastError().text();
    }
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    SQLiteTool::Outcome commit()
    {
        if (!m_open)
            return SQLiteTool::Outcome::Done;  // the statements ran one by one
        m_open = false;
        if (m_db.commit())
            return SQLiteTool::Outcome::Done;
        const QSqlError error = m_db.lastError();
        qDebug().noquote() << "SQLiteTool : commit " << error.text();
        m_db.rollback();
        return failure(error);
    }

private:
    QSqlDatabase& m_db;
    bool m_open;
};

} // namespace

const char* SQLiteTool::tableName(Table table)
{
    return table == Bookmarks ? "BookMark" : "BreakPoint";
}

SQLiteTool::Outcome SQLiteTool::attempt(const std::function<Outcome(QSqlDatabase&)>& once)
{
    const bool gui = onGuiThread();
    QDeadlineTimer deadline(gui ? 0 : Seams::interval(QStringLiteral("SQLiteTool.busyBudget"), kBusyBudgetMs));
    for (;;) {
        Outcome outcome = Outcome::Failed;
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            if (!usableLocked())
                return Outcome::Failed;
            QSqlDatabase db;
            if (!m_connected && m_openWasBusy)
                openLocked();  // the tables were not reachable at the first use
            if (!m_connected || !connection(db))
                return m_openWasBusy ? Outcome::Busy : Outcome::Failed;
            {
                // A statement never keeps the mutex for long, whatever the
                // file holds.
                StepBudget budget(db, m_limits.steps);
                outcome = once(db);
                if (budget.spent())
                    qCritical().noquote() << "SQLiteTool : an operation on" << m_file
                                         << "needed more work than allowed and was stopped";
            }
            // The file turned out to be no store (it was replaced, or the
            // process lost its rights to it): what the operation meant goes
            // to the store of this session instead.
            if (outcome == Outcome::Unusable) {
                db = QSqlDatabase();  // the move removes the old connections
                if (!moveAsideLocked({{m_file, notDatabaseText(m_file, t_unusable)}}))
                    return Outcome::Failed;
                continue;
            }
        }
        if (outcome != Outcome::Busy)
            return outcome;
        if (gui || deadline.hasExpired()) {
            qWarning().noquote() << "SQLiteTool : the database is busy, another program holds it";
            return outcome;
        }
        QThread::msleep(kBusyPauseMs);
    }
}

SQLiteTool* SQLiteTool::GetInstance()
{
    // Built once, by whichever thread comes first; it lives for the whole
    // process, since tasks of the global pool may still use it while the
    // application object is torn down.  The GUI thread's connection closes
    // with the application.
    static SQLiteTool* store = [] {
        auto* instance = new SQLiteTool(defaultDatabasePath());
        qAddPostRoutine([] {
            qDebug() << "SQLiteTool : destory";
            GetInstance()->closeConnection();
        });
        return instance;
    }();
    return store;
}

QString SQLiteTool::defaultDatabasePath()
{
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
        if (!locations.isEmpty() && !locations.first().isEmpty())
            base = locations.first();
        else
            base = QDir::homePath();
    }
    const QString folder = base + QLatin1Char('/') + QCoreApplication::organizationName();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral("_DB.db");
}

SQLiteTool::SQLiteTool(const QString& databaseFile) : SQLiteTool(databaseFile, Limits())
{
}

SQLiteTool::SQLiteTool(const QString& databaseFile, const Limits& limits)
    : m_file(databaseFile), m_limits(limits), m_id(s_nextId.fetchAndAddOrdered(1))
{
    open();
}

SQLiteTool::~SQLiteTool()
{
    // Connections of other threads close when those threads end.
    closeConnection();
}

QString SQLiteTool::databaseFile() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_file;
}

QString SQLiteTool::connectionName(int generation) const
{
    return QStringLiteral("SQLiteTool_%1_%2_%3")
        .arg(m_id)
        .arg(generation)
        .arg(quintptr(QThread::currentThread()), 0, 16);
}

void SQLiteTool::closeConnection()
{
    // The connections are the calling thread's own, so no statement can be
    // running on them; the mutex is not needed (another thread may hold it).
    for (int generation = m_generation; generation >= 0; --generation) {
        const QString name = connectionName(generation);
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

void SQLiteTool::open()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (usableLocked())
        openLocked();
}

QString SQLiteTool::refusalText(const QString& file, const QString& reasons)
{
    return QObject::tr("the bookmark store (%1) is not used: %2; bookmarks and breakpoints are kept only until "
                       "this session ends")
        .arg(file, reasons);
}

bool SQLiteTool::usableLocked()
{
    const RefusedFiles refused = SqliteGuard::refusedDatabaseFiles(m_file, StoreUse::ReadWrite);
    return refused.isEmpty() || moveAsideLocked(refused);
}

bool SQLiteTool::moveAsideLocked(const RefusedFiles& why)
{
    // The store of this session is the last resort: when it fails too, the
    // operations fail.
    if (m_aside) {
        qCritical().noquote() << "SQLiteTool : the bookmark store of this session cannot be used:"
                              << refusedReasons(why);
        m_connected = false;
        return false;
    }
    reportRefusedStore(why, refusalText(m_file, refusedReasons(why)));
    m_aside = std::make_unique<QTemporaryDir>();
    m_connected = false;
    m_openWasBusy = false;
    m_cache[Bookmarks].clear();
    m_cache[Breakpoints].clear();
    if (!m_aside->isValid())
        return false;
    // The file is left as it is; this session's marks go to a database of
    // its own, empty at first, so that what is stored now is read back
    // until the program ends.  Every thread opens a new connection on it.
    m_file = m_aside->filePath(QStringLiteral("bookmarks.db"));
    ++m_generation;
    openLocked();
    return m_connected;
}

void SQLiteTool::openLocked()
{
    m_openWasBusy = false;
    QSqlDatabase db;
    // The handles of the file go before a move aside, which removes this
    // thread's connection to it.
    if (!connection(db)) {
        qWarning().noquote() << "SQLiteTool : open failed" << db.lastError().text();
        const QString why = SqliteGuard::errorText(db.lastError());
        db = QSqlDatabase();
        if (!m_aside)
            moveAsideLocked({{m_file, notDatabaseText(m_file, why)}});
        return;
    }
    qDebug() << "SQLiteTool : database init";
    // Nothing is added to a file that is not used.
    QString foreign;
    QSqlError unusable;
    const TableCheck found = checkTables(db, &foreign, &unusable);
    if (found == TableCheck::Foreign) {
        db = QSqlDatabase();
        moveAsideLocked({{m_file, foreign}});
        return;
    }
    QSqlQuery query(db);
    bool ok = true;
    // The second statement runs even when the first failed.
    const struct {
        Table table;
        const char* said;
    } tables[] = {{Bookmarks, "bookmark"}, {Breakpoints, "breakpoint"}};
    for (const auto& entry : tables) {
        if (query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id integer primary key autoincrement, "
                                      "projectname varchar(50), filename varchar(50), line integer, "
                                      "content varchar(50))")
                           .arg(QLatin1String(tableName(entry.table)))))
            continue;
        qWarning().noquote() << QStringLiteral("SQLiteTool : table %1 init failed ").arg(QLatin1String(entry.said))
                             << query.lastError().text();
        m_openWasBusy = m_openWasBusy || isBusy(query.lastError());
        if (isUnusable(query.lastError()))
            unusable = query.lastError();
        ok = false;
    }
    if (!ok && unusable.isValid()) {
        // A file that is no database (text, a damaged one, one this process
        // may not write) is left as it is.
        const QString why = SqliteGuard::errorText(unusable);
        query = QSqlQuery();
        db = QSqlDatabase();
        moveAsideLocked({{m_file, notDatabaseText(m_file, why)}});
        return;
    }
    if (ok && found == TableCheck::Unknown) {
        // The file was out of reach a moment ago.
        const TableCheck now = checkTables(db, &foreign, &unusable);
        if (now == TableCheck::Unknown)
            qCritical().noquote() << "SQLiteTool : the tables of" << m_file << "cannot be checked";
        if (now == TableCheck::Foreign) {
            query = QSqlQuery();
            db = QSqlDatabase();
            moveAsideLocked({{m_file, foreign}});
            return;
        }
        ok = now == TableCheck::Plain;
    }
    if (ok) {
        qDebug() << "SQLiteTool : database init ok.";
        m_connected = true;
    }
}

SQLiteTool::TableCheck SQLiteTool::checkTables(QSqlDatabase& db, QString* foreign, QSqlError* unusable)
{
    const SqliteGuard::TableCheck found = SqliteGuard::checkPlainTables(
        db, {QLatin1String(tableName(Bookmarks)), QLatin1String(tableName(Breakpoints))}, m_limits.steps);
    switch (found.kind) {
    case SqliteGuard::TableCheck::Unknown:
        qDebug().noquote() << "SQLiteTool : check tables " << found.error.text();
        m_openWasBusy = m_openWasBusy || isBusy(found.error);
        if (isUnusable(found.error))
            *unusable = found.error;
        return TableCheck::Unknown;
    case SqliteGuard::TableCheck::Foreign:
        *foreign = QObject::tr("%1 has a %2 \"%3\" where the bookmark and breakpoint tables belong, the file is "
                               "left as it is and not used")
                       .arg(m_file, found.type, found.name);
        return TableCheck::Foreign;
    case SqliteGuard::TableCheck::Plain:
        break;
    }
    return TableCheck::Plain;
}

bool SQLiteTool::connection(QSqlDatabase& db)
{
    QThread* thread = QThread::currentThread();
    const QString name = connectionName(m_generation);
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return true;
    } else {
        // A connection of this thread on a file the store left goes.
        for (int generation = m_generation - 1; generation >= 0; --generation) {
            const QString old = connectionName(generation);
            if (QSqlDatabase::contains(old)) {
                QSqlDatabase::database(old, false).close();
                QSqlDatabase::removeDatabase(old);
            }
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_file);
        // Another copy of the program may hold the file for a moment; the
        // wait is short, longer waits happen outside the mutex (attempt).
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        // The connection belongs to this thread and goes with it.
        QObject::connect(thread, &QThread::finished, [name]() {
            if (QSqlDatabase::contains(name)) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        });
    }
    if (!db.open()) {
        qWarning().noquote() << "SQLiteTool : connect error " << db.lastError().text();
        return false;
    }
    SqliteGuard::limitValueLength(db, kLongestValue);
    return true;
}

quint64 SQLiteTool::announceBookmarkChange()
{
    std::lock_guard<std::mutex> locker(m_changesMutex);
    return ++m_changesAnnounced;
}

void SQLiteTool::bookmarkChangeDone()
{
    std::lock_guard<std::mutex> locker(m_changesMutex);
    ++m_changesFinished;
    m_changesDone.notify_all();
}

quint64 SQLiteTool::bookmarkChangesAnnounced()
{
    std::lock_guard<std::mutex> locker(m_changesMutex);
    return m_changesAnnounced;
}

bool SQLiteTool::waitForBookmarkChanges(quint64 announced, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, ms));
    std::unique_lock<std::mutex> locker(m_changesMutex);
    return m_changesDone.wait_until(locker, deadline, [&] { return m_changesFinished >= announced; });
}

BookMarkData SQLiteTool::GetBookMarkData()
{
    return readTable(Bookmarks);
}

BookMarkData SQLiteTool::GetBreakPointData()
{
    return readTable(Breakpoints);
}

BookMarkData SQLiteTool::readTable(Table table, Outcome* result)
{
    BookMarkData copy;
    const Outcome outcome = attempt([&](QSqlDatabase& db) {
        BookMarkData& cache = m_cache[table];
        if (cache.isEmpty()) {
            const QString name = QLatin1String(tableName(table));
            // The first column's name from the table's record; the name the
            // table was made with while the record cannot be read (the file
            // is busy), so the statement reports why.
            QString idColumn = db.record(name).fieldName(0);
            if (idColumn.isEmpty())
                idColumn = QStringLiteral("id");
            // The column's name comes from the file: quoted as a name, so
            // that it can only name a column.
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (!query.prepare(QStringLiteral("SELECT * FROM [%1] order by %2 LIMIT ?").arg(name, quotedName(idColumn)))) {
                qDebug().noquote() << query.lastError().text();
                return failure(query.lastError());
            }
            query.addBindValue(qint64(m_limits.rows) + 1);
            if (!query.exec()) {
                qDebug().noquote() << query.lastError().text();
                return failure(query.lastError());
            }
            BookMarkData rows;
            int count = 0;
            qint64 bytes = 0;
            while (query.next()) {
                bool isNumber = false;
                const qlonglong line = query.value(3).toLongLong(&isNumber);
                BookMark record(query.value(1).toString().simplified(), query.value(2).toString().simplified(),
                                int(line), query.value(4).toString().simplified());
                bytes += 2 * (qint64(record.projectname.size()) + record.filename.size() + record.content.size());
                if (++count > m_limits.rows || bytes > m_limits.bytes) {
                    qCritical().noquote() << QStringLiteral("SQLiteTool : %1 of %2 holds more than %3 records or "
                                                           "%4 bytes; the later records are not read")
                                                .arg(name, m_file)
                                                .arg(m_limits.rows)
                                                .arg(m_limits.bytes);
                    break;
                }
                // Lines count from 0 and are shown from 1: a line no editor
                // can have (no number, below 0, or shown past the largest
                // int) marks nothing, and cut to an int it would land on
                // some other line.
                if (!isNumber || line < 0 || line >= qlonglong(std::numeric_limits<int>::max()))
                    continue;
                rows[record.projectname][record.filename].append(record);
            }
            if (query.lastError().isValid()) {
                qDebug().noquote() << query.lastError().text();
                return failure(query.lastError());
            }
            cache = rows;
        }
        copy = cache;
        return Outcome::Done;
    });
    if (result)
        *result = outcome;
    return copy;
}

void SQLiteTool::DelOneBookData(QString project, QString file, int line)
{
    attempt([&](QSqlDatabase& db) {
        const Outcome outcome = run(db, QStringLiteral("DELETE FROM [BookMark] WHERE projectname=? AND filename=? AND line=?"),
                                    {project, file, line}, "SQLiteTool : delete ");
        if (outcome == Outcome::Done) {
            qDebug() << "SQLiteTool : delete ok ";
            m_cache[Bookmarks].clear();
        }
        return outcome;
    });
}

void SQLiteTool::DelBookData(QString project, QString file, bool prefix)
{
    deleteRows(Bookmarks, project, file, prefix);
}

void SQLiteTool::DelBreakPointData(QString project, QString file, bool prefix)
{
    deleteRows(Breakpoints, project, file, prefix);
}

SQLiteTool::Outcome SQLiteTool::deleteRows(Table table, const QString& project, const QString& file, bool prefix)
{
    const QString name = QLatin1String(tableName(table));
    QString sql;
    QVariantList values;
    if (prefix) {
        // A leading substring, compared exactly: no wildcards, case counts.
        sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND substr(filename,1,length(?))=?").arg(name);
        values = {project, file, file};
    } else if (!file.isEmpty()) {
        sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND filename=?").arg(name);
        values = {project, file};
    } else {
        sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=?").arg(name);
        values = {project};
    }
    return attempt([&](QSqlDatabase& db) {
        const Outcome outcome = run(db, sql, values, "SQLiteTool : delete ");
        if (outcome == Outcome::Done) {
            qDebug() << "SQLiteTool : delete ok ";
            m_cache[table].clear();
        }
        return outcome;
    });
}

void SQLiteTool::DelAllBookMarkData()
{
    deleteAll(Bookmarks);
}

void SQLiteTool::DelAllBreakPointData()
{
    deleteAll(Breakpoints);
}

void SQLiteTool::deleteAll(Table table)
{
    const char* failureText = table == Bookmarks ? "SQLiteTool : delete all" : "SQLiteTool : delete al ";
    attempt([&](QSqlDatabase& db) {
        const Outcome outcome =
            run(db, QStringLiteral("DELETE FROM [%1]").arg(QLatin1String(tableName(table))), {}, failureText);
        if (outcome == Outcome::Done) {
            qDebug() << "SQLiteTool : delete all ok ";
            m_cache[table].clear();
        }
        return outcome;
    });
}

void SQLiteTool::UpdateBookData(QList<BookMark>& records)
{
    replaceFile(Bookmarks, records);
}

void SQLiteTool::UpdateBreakPointData(QList<BookMark>& records)
{
    replaceFile(Breakpoints, records);
}

SQLiteTool::Outcome SQLiteTool::replaceFile(Table table, const QList<BookMark>& records)
{
    if (records.isEmpty())
        return Outcome::Done;
    const QString name = QLatin1String(tableName(table));
    const QString project = records.first().projectname;
    const QString file = records.first().filename;
    return attempt([&](QSqlDatabase& db) {
        // The old rows go and the new ones come in one step: no reader sees
        // the file without its records, and a failure leaves the old ones.
        Transaction transaction(db);
        Outcome outcome = run(db, QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND filename=?").arg(name),
                              {project, file}, "SQLiteTool : delete ");
        if (outcome != Outcome::Done)
            return outcome;
        QSqlQuery insert(db);
        if (!insert.prepare(
                QStringLiteral("INSERT INTO [%1](projectname, filename, line, content) VALUES(?,?,?,?)").arg(name))) {
            qDebug().noquote() << "SQLiteTool : add " << insert.lastError().text();
            return failure(insert.lastError());
        }
        bool stored = false;
        for (const BookMark& record : records) {
            insert.addBindValue(project);
            insert.addBindValue(file);
            insert.addBindValue(record.line);
            insert.addBindValue(record.content);
            if (insert.exec()) {
                stored = true;
                continue;
            }
            qDebug().noquote() << "SQLiteTool : add " << insert.lastError().text();
            // Breakpoints are written whole or not at all; a busy file stops
            // either, to be tried again whole, and a file that turned out to
            // be no store, to be written whole elsewhere.
            if (table == Breakpoints || isBusy(insert.lastError()) || isUnusable(insert.lastError()))
                return failure(insert.lastError());
        }
        outcome = transaction.commit();
        if (outcome != Outcome::Done)
            return outcome;
        if (stored)
            qDebug() << "SQLiteTool : add ok ";
        m_cache[table].clear();
        return Outcome::Done;
    });
}

void SQLiteTool::UpdateBookDataUseProjectname(QString oldProject, QString newProject)
{
    renameProject(Bookmarks, oldProject, newProject);
}

void SQLiteTool::UpdateBreakPointDataUseProjectname(QString oldProject, QString newProject)
{
    renameProject(Breakpoints, oldProject, newProject);
}

void SQLiteTool::renameProject(Table table, const QString& oldProject, const QString& newProject)
{
    const bool bookmarks = table == Bookmarks;
    const char* what = bookmarks ? "UpdateBookDataUseProjectname" : "UpdateBreakPointDataUseProjectname";
    const QByteArray failureText = QByteArray("SQLiteTool : ") + what + ' ';
    attempt([&](QSqlDatabase& db) {
        const Outcome outcome =
            run(db, QStringLiteral("UPDATE [%1] SET projectname =? WHERE projectname=?").arg(QLatin1String(tableName(table))),
                {newProject, oldProject}, failureText.constData());
        if (outcome == Outcome::Done) {
            qDebug().noquote() << QLatin1String("SQLiteTool : ") + QLatin1String(what) + QLatin1String(" ok ");
            m_cache[table].clear();
        }
        return outcome;
    });
}

void SQLiteTool::UpdateBookDataUseFilename(QString project, QString oldFile, QString newFile, bool emptyCache)
{
    renameFile(Bookmarks, project, oldFile, newFile, emptyCache);
}

void SQLiteTool::UpdateBreakPointDataUseFilename(QString project, QString oldFile, QString newFile, bool emptyCache)
{
    renameFile(Breakpoints, project, oldFile, newFile, emptyCache);
}

void SQLiteTool::renameFile(Table table, const QString& project, const QString& oldFile, const QString& newFile,
                            bool emptyCache)
{
    const char* what = table == Bookmarks ? "UpdateBookDataUseFilename" : "UpdateBreakPointDataUseFilename";
    const QByteArray failureText = QByteArray("SQLiteTool : ") + what + ' ';
    attempt([&](QSqlDatabase& db) {
        const Outcome outcome = run(db,
                                    QStringLiteral("UPDATE [%1] SET filename =? WHERE projectname=? AND filename=?")
                                        .arg(QLatin1String(tableName(table))),
                                    {newFile, project, oldFile}, failureText.constData());
        if (outcome == Outcome::Done) {
            qDebug().noquote() << QLatin1String("SQLiteTool : ") + QLatin1String(what) + QLatin1String(" ok ");
            if (emptyCache)
                m_cache[table].clear();
        }
        return outcome;
    });
}

void SQLiteTool::UpdateBookDataUseFiles(QString project, QString oldFolder, QString newFolder)
{
    renameFolder(Bookmarks, project, oldFolder, newFolder);
}

void SQLiteTool::UpdateBreakPointDataUseFiles(QString project, QString oldFolder, QString newFolder)
{
    renameFolder(Breakpoints, project, oldFolder, newFolder);
}

void SQLiteTool::renameFolder(Table table, const QString& project, const QString& oldFolder, const QString& newFolder)
{
    if (oldFolder.isEmpty())
        return;
    const char* what = table == Bookmarks ? "UpdateBookDataUseFilename" : "UpdateBreakPointDataUseFilename";
    const QByteArray failureText = QByteArray("SQLiteTool : ") + what + ' ';
    attempt([&](QSqlDatabase& db) {
        // Every key of the project that begins with the old folder key gets
        // the new one in its place, in one statement: the rest of the key is
        // kept as it is, even when it repeats the folder's name.
        int changed = 0;
        const Outcome outcome = run(db,
                                    QStringLiteral("UPDATE [%1] SET filename = ? || substr(filename, length(?) + 1) "
                                                   "WHERE projectname=? AND substr(filename,1,length(?))=?")
                                        .arg(QLatin1String(tableName(table))),
                                    {newFolder, oldFolder, project, oldFolder, oldFolder}, failureText.constData(),
                                    &changed);
        if (outcome == Outcome::Done && changed > 0) {
            qDebug().noquote() << QLatin1String("SQLiteTool : ") + QLatin1String(what) + QLatin1String(" ok ");
            m_cache[table].clear();
        }
        return outcome;
    });
}

bool SQLiteTool::FreshBreakPointData(ManageDocument* document)
{
    if (!document)
        return true;
    QString project;
    QString file;
    const bool keyed = document->getNameData(project, file);
    return FreshBreakPointData(document->getBreakPoint(), keyed, project, file);
}

bool SQLiteTool::FreshBreakPointData(const QList<BookMark>& records, bool keyed, const QString& project,
                                     const QString& file)
{
    Outcome read = Outcome::Failed;
    const BookMarkData stored = readTable(Breakpoints, &read);
    if (read != Outcome::Done)
        return read != Outcome::Busy;  // what is stored is unknown: nothing is changed
    Outcome written = Outcome::Done;
    if (!records.isEmpty()) {
        const BookMark& first = records.first();
        const auto projectEntry = stored.constFind(first.projectname);
        bool write = projectEntry == stored.constEnd() || !projectEntry->contains(first.filename);
        if (!write) {
            const QList<BookMark> known = projectEntry->value(first.filename);
            write = known.size() != records.size();
            for (int i = 0; !write && i < records.size(); ++i)
                write = !known.contains(records.at(i));
        }
        if (write)
            written = replaceFile(Breakpoints, records);
    } else if (keyed && stored.value(project).contains(file)) {
        written = deleteRows(Breakpoints, project, file, false);
    }
    return written != Outcome::Busy;
}
