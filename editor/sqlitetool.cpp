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
#include <QThread>
#include <QVariant>

#include <limits>

#include "base/sessionfolder.h"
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
const char* SQLiteTool::tableName(MarkTable table)
{
    return table == MarkTable::Bookmarks ? "BookMark" : "BreakPoint";
}

int SQLiteTool::readBudget()
{
    return onGuiThread() ? 0 : Seams::interval(QStringLiteral("SQLiteTool.busyBudget"), kBusyBudgetMs);
}

SQLiteTool::Outcome SQLiteTool::attempt(const std::function<Outcome(QSqlDatabase&)>& once, int budgetMs,
                                        const StoreWrite* write)
{
    QDeadlineTimer deadline(budgetMs);
    for (;;) {
        Outcome outcome = Outcome::Failed;
        QString stored;
        QString unkept;
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            if (!usableLocked())
                return Outcome::Failed;
            QSqlDatabase db;
            if (!m_connected && m_openWasBusy)
                openLocked();  // the tables were not reachable at the first use
            if (write && !m_held.emptyLocked()) {
                // Behind what waits, without a wait of its own: the store's
                // thread tries again.
                outcome = Outcome::Busy;
            } else if (!m_connected || !connection(db)) {
                if (!m_openWasBusy)
                    return Outcome::Failed;
                outcome = Outcome::Busy;
            } else {
                // What waits goes first: nothing overtakes it.
                outcome = m_held.writeLocked(
                    [&](const StoreWrite& held) {
                        StepBudget budget(db, m_limits.steps);
                        return perform(db, held);
                    },
                    &stored);
                if (outcome != Outcome::Unusable && !(write && !m_held.emptyLocked())) {
                    // A statement never keeps the mutex for long, whatever
                    // the file holds.
                    StepBudget budget(db, m_limits.steps);
                    outcome = once(db);
                    if (budget.spent())
                        qCritical().noquote() << "SQLiteTool : an operation on" << m_file
                                             << "needed more work than allowed and was stopped";
                }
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
            if (write && outcome == Outcome::Busy && deadline.hasExpired()) {
                m_held.addLocked(*write, &unkept);
                // What the store has read of the table follows the write,
                // so that a read until the file is free (a document opened
                // again, the debugger's start) sees it.
                if (m_cacheLoaded[index(write->table)])
                    write->applyTo(m_cache[index(write->table)]);
                outcome = Outcome::Held;
            }
        }
        if (!unkept.isEmpty())
            reportStoreTrouble(unkept);
        if (!stored.isEmpty())
            reportStoreTrouble(storedText(stored));
        if (outcome != Outcome::Busy)
            return outcome;
        if (deadline.hasExpired()) {
            qInfo().noquote() << "SQLiteTool : the database is busy, another program holds it";
            return outcome;
        }
        QThread::msleep(kBusyPauseMs);
    }
}

void SQLiteTool::write(const StoreWrite& change)
{
    // A write makes one try: when the file is held it waits in the store,
    // so no caller (the GUI thread, the bookmark thread) waits for it.
    attempt([&](QSqlDatabase& db) { return perform(db, change); }, 0, &change);
}

void SQLiteTool::writeMarks(MarkTable table, const FileMarks& marks)
{
    for (const StoreWrite& change : StoreWrite::forFileMarks(table, marks))
        write(change);
}

void SQLiteTool::tryAgain()
{
    attempt([](QSqlDatabase&) { return Outcome::Done; }, 0);
    bool readWanted = false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        readWanted = m_held.readWantedLocked();
    }
    // Both tables: what is read now serves the readers that wait.
    if (readWanted) {
        Outcome outcome = Outcome::Failed;
        readTable(MarkTable::Bookmarks, &outcome, 0);
        if (outcome == Outcome::Done)
            readTable(MarkTable::Breakpoints, &outcome, 0);
    }
}

bool SQLiteTool::holdsWrites() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return !m_held.emptyLocked();
}

bool SQLiteTool::holdsBookmarkWrites() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_held.holdsLocked(MarkTable::Bookmarks);
}

int SQLiteTool::finishHeldWrites()
{
    m_held.stop();
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (m_held.emptyLocked())
            return 0;
    }
    attempt([](QSqlDatabase&) { return Outcome::Done; }, 0);
    QString text;
    int left = 0;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        left = m_held.giveUpLocked();
        if (left > 0) {
            text = QObject::tr("changes of bookmarks and breakpoints could not be stored (%1 in all): another "
                               "program holds the bookmark database %2")
                       .arg(left)
                       .arg(m_file);
            // What the store read followed the writes given up.
            for (int table = 0; table < 2; ++table) {
                m_cache[table].clear();
                m_cacheLoaded[table] = false;
            }
        }
    }
    if (left > 0)
        reportStoreTrouble(text);
    return left;
}

QString SQLiteTool::storedText(const QString& file)
{
    return QObject::tr("the bookmarks and breakpoints that waited for the bookmark database %1 are stored now")
        .arg(file);
}

int SQLiteTool::putInLeftWrites()
{
    QString trouble;
    int taken = 0;
    QString file;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // A store not used this session would keep them for the session
        // only: they wait on disk for a start that can use it.
        if (usableLocked() && !m_aside)
            taken = m_held.takeOverLocked(&trouble);
        else
            qInfo().noquote() << "the bookmark writes that waited when the program last ended are not looked for:"
                              << m_file << "is not used in this session";
        file = m_file;
    }
    if (!trouble.isEmpty())
        reportStoreTrouble(trouble);
    if (taken == 0)
        return 0;
    qInfo().noquote() << taken << "bookmark writes that waited when the program last ended are taken over";
    attempt([](QSqlDatabase&) { return Outcome::Done; }, 0);
    bool waiting = false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        waiting = !m_held.emptyLocked();
        // Their end is said once they are stored.
        if (waiting)
            m_held.toldLocked(m_file);
    }
    reportStoreTrouble(waiting ? QObject::tr("%1 changes of bookmarks and breakpoints that waited when the program "
                                             "last ended still wait: another program holds the bookmark database "
                                             "%2; they are stored as soon as it is free")
                                     .arg(taken)
                                     .arg(file)
                               : QObject::tr("%1 changes of bookmarks and breakpoints that waited when the program "
                                             "last ended are stored in the bookmark database %2")
                                     .arg(taken)
                                     .arg(file));
    return taken;
}

void SQLiteTool::endUse()
{
    m_held.stop();
    int left = m_held.count();
    QString kept;
    if (left > 0) {
        // A last try, without waiting for the file.
        attempt([](QSqlDatabase&) { return Outcome::Done; }, 0);
        std::lock_guard<std::mutex> locker(m_mutex);
        left = m_held.count();
        kept = m_held.keptFileLocked();
    }
    if (left > 0 && !kept.isEmpty())
        qInfo().noquote() << left << "changes of bookmarks and breakpoints still wait for" << databaseFile()
                          << "; they are kept in" << kept << "and stored at the next start";
    else if (left > 0)
        qCritical().noquote() << left << "changes of bookmarks and breakpoints that wait for" << databaseFile()
                              << "are lost: they could not be kept on disk";
    // The database of this session and its folder go once no connection
    // of this thread holds them (another thread's, if any, holds only
    // what is no longer named).
    closeConnection();
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_aside && !m_aside->remove())
        qCritical().noquote() << "the folder of this session's bookmark database could not be removed:"
                              << m_aside->path();
}

void SQLiteTool::marksNotRead(const QString& path)
{
    reportStoreTrouble(QObject::tr("the bookmarks and breakpoints of %1 could not be read when it was opened: another "
                                   "program holds the bookmark database %2; they are shown as soon as it is free")
                           .arg(path, databaseFile()));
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
            // The thread that tries again ends with the program; what still
            // waits for a held file stays on disk for the next start.
            GetInstance()->endUse();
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
    : m_file(databaseFile),
      m_limits(limits),
      m_id(s_nextId.fetchAndAddOrdered(1)),
      m_held(m_mutex, [this]() { tryAgain(); }, [this]() { return m_file; }, databaseFile)
{
    open();
}

SQLiteTool::~SQLiteTool()
{
    // Connections of other threads close when those threads end.
    endUse();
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
    m_aside = std::make_unique<SessionFolder>();
    m_connected = false;
    m_openWasBusy = false;
    for (int table = 0; table < 2; ++table) {
        m_cache[table].clear();
        m_cacheLoaded[table] = false;
    }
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
        qCritical().noquote() << "SQLiteTool : open failed" << db.lastError().text();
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
        MarkTable table;
        const char* said;
    } tables[] = {{MarkTable::Bookmarks, "bookmark"}, {MarkTable::Breakpoints, "breakpoint"}};
    for (const auto& entry : tables) {
        if (query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id integer primary key autoincrement, "
                                      "projectname varchar(50), filename varchar(50), line integer, "
                                      "content varchar(50))")
                           .arg(QLatin1String(tableName(entry.table)))))
            continue;
        qCritical().noquote() << QStringLiteral("SQLiteTool : table %1 init failed ").arg(QLatin1String(entry.said))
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
        db, {QLatin1String(tableName(MarkTable::Bookmarks)), QLatin1String(tableName(MarkTable::Breakpoints))}, m_limits.steps);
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
        qCritical().noquote() << "SQLiteTool : connect error " << db.lastError().text();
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

BookMarkData SQLiteTool::readMarks(MarkTable table, bool* read, bool once)
{
    Outcome outcome = Outcome::Failed;
    BookMarkData data = readTable(table, &outcome, once ? 0 : readBudget());
    if (read)
        *read = outcome == Outcome::Done;
    return data;
}

BookMarkData SQLiteTool::GetBookMarkData()
{
    return readMarks(MarkTable::Bookmarks);
}

BookMarkData SQLiteTool::GetBreakPointData()
{
    return readMarks(MarkTable::Breakpoints);
}

BookMarkData SQLiteTool::readTable(MarkTable table, Outcome* result, int budgetMs)
{
    const int t = index(table);
    BookMarkData copy;
    // What was read before serves, also while the file is held; an empty
    // table is read again (another copy of the program may have filled it),
    // unless writes to it wait.
    const auto cached = [this, table, t]() {
        return m_cacheLoaded[t] && (!m_cache[t].isEmpty() || m_held.holdsLocked(table));
    };
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (usableLocked() && cached()) {
            if (result)
                *result = Outcome::Done;
            return m_cache[t];
        }
    }
    const Outcome outcome = attempt([&](QSqlDatabase& db) {
        BookMarkData& cache = m_cache[t];
        if (!cached()) {
            // Writes of this table that wait are not in the file yet.
            if (m_held.holdsLocked(table))
                return Outcome::Busy;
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
            m_cacheLoaded[t] = true;
            m_held.readDoneLocked();
        }
        copy = cache;
        return Outcome::Done;
    }, budgetMs);
    if (outcome == Outcome::Busy) {
        // No answer is no "none": the store reads again until it can.
        std::lock_guard<std::mutex> locker(m_mutex);
        m_held.readFailedLocked();
    }
    if (result)
        *result = outcome;
    return copy;
}

// ---------------------------------------------------------------------------
// The writes: one statement (or one rewrite) per kind, for either table

SQLiteTool::Outcome SQLiteTool::perform(QSqlDatabase& db, const StoreWrite& change)
{
    const QString name = QLatin1String(tableName(change.table));
    const bool bookmarks = change.table == MarkTable::Bookmarks;
    // The log's words for each kind, as the store has always written them.
    QByteArray what;
    QString sql;
    QVariantList values;
    switch (change.kind) {
    case StoreWrite::ReplaceFile:
    case StoreWrite::AddRecords:
        return putRecords(db, change);
    case StoreWrite::DeleteOne:
        what = "delete";
        sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND filename=? AND line=?").arg(name);
        values = {change.project, change.from, change.line};
        break;
    case StoreWrite::DeleteRows:
        what = "delete";
        if (change.prefix) {
            // A leading substring, compared exactly: no wildcards, case
            // counts.
            sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND substr(filename,1,length(?))=?").arg(name);
            values = {change.project, change.from, change.from};
        } else if (!change.from.isEmpty()) {
            sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND filename=?").arg(name);
            values = {change.project, change.from};
        } else {
            sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=?").arg(name);
            values = {change.project};
        }
        break;
    case StoreWrite::DeleteAll:
        what = bookmarks ? "delete all" : "delete al";
        sql = QStringLiteral("DELETE FROM [%1]").arg(name);
        break;
    case StoreWrite::RenameProject:
        what = bookmarks ? "UpdateBookDataUseProjectname" : "UpdateBreakPointDataUseProjectname";
        sql = QStringLiteral("UPDATE [%1] SET projectname =? WHERE projectname=?").arg(name);
        values = {change.to, change.project};
        break;
    case StoreWrite::RenameFile:
        what = bookmarks ? "UpdateBookDataUseFilename" : "UpdateBreakPointDataUseFilename";
        sql = QStringLiteral("UPDATE [%1] SET filename =? WHERE projectname=? AND filename=?").arg(name);
        values = {change.to, change.project, change.from};
        break;
    case StoreWrite::RenameFolder:
        what = bookmarks ? "UpdateBookDataUseFilename" : "UpdateBreakPointDataUseFilename";
        // Every key of the project that begins with the old folder key gets
        // the new one in its place, in one statement: the rest of the key is
        // kept as it is, even when it repeats the folder's name.
        sql = QStringLiteral("UPDATE [%1] SET filename = ? || substr(filename, length(?) + 1) "
                             "WHERE projectname=? AND substr(filename,1,length(?))=?")
                  .arg(name);
        values = {change.to, change.from, change.project, change.from, change.from};
        break;
    }
    int changed = 0;
    const QByteArray failureText = "SQLiteTool : " + what + ' ';
    const Outcome outcome = run(db, sql, values, failureText.constData(), &changed);
    if (outcome == Outcome::Done) {
        qDebug().noquote() << QLatin1String(failureText) + QLatin1String("ok ");
        wroteLocked(change, changed);
    }
    return outcome;
}

void SQLiteTool::wroteLocked(const StoreWrite& change, int changedRows)
{
    const int t = index(change.table);
    // A folder rename that found no file changed nothing.
    if (change.kind == StoreWrite::RenameFolder && changedRows == 0)
        return;
    if (change.kind == StoreWrite::RenameFile && !change.emptyCache) {
        if (m_cacheLoaded[t])
            change.applyTo(m_cache[t]);
        return;
    }
    // What was read of the table is read again at the next use.
    m_cache[t].clear();
    m_cacheLoaded[t] = false;
}

SQLiteTool::Outcome SQLiteTool::putRecords(QSqlDatabase& db, const StoreWrite& change)
{
    // A list that replaces: the old rows go and the new ones come in one
    // step, so no reader sees the file without its records, and a failure
    // leaves the old ones.  A list that adds: a line the file has already
    // keeps its record, what is stored stays.
    const bool replace = change.kind == StoreWrite::ReplaceFile;
    const QList<BookMark>& records = change.records;
    const QString name = QLatin1String(tableName(change.table));
    const QString project = records.first().projectname;
    const QString file = records.first().filename;
    Transaction transaction(db);
    if (replace) {
        const Outcome outcome = run(db, QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND filename=?").arg(name),
                                    {project, file}, "SQLiteTool : delete ");
        if (outcome != Outcome::Done)
            return outcome;
    }
    QString sql = QStringLiteral("INSERT INTO [%1](projectname, filename, line, content) SELECT ?,?,?,?");
    if (!replace)
        sql += QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM [%1] WHERE projectname=? AND filename=? AND line=?)");
    QSqlQuery insert(db);
    if (!insert.prepare(sql.arg(name))) {
        qDebug().noquote() << "SQLiteTool : add " << insert.lastError().text();
        return failure(insert.lastError());
    }
    bool stored = false;
    for (const BookMark& record : records) {
        QVariantList values{project, file, record.line, record.content};
        if (!replace)
            values += QVariantList{project, file, record.line};
        for (const QVariant& value : qAsConst(values))
            insert.addBindValue(value);
        if (insert.exec()) {
            stored = true;
            continue;
        }
        qDebug().noquote() << "SQLiteTool : add " << insert.lastError().text();
        // Breakpoints, and a list that adds, are written whole or not at
        // all; a busy file stops either, to be tried again whole, and a
        // file that turned out to be no store, to be written whole
        // elsewhere.
        if (!replace || change.table == MarkTable::Breakpoints || isBusy(insert.lastError())
            || isUnusable(insert.lastError()))
            return failure(insert.lastError());
    }
    const Outcome outcome = transaction.commit();
    if (outcome != Outcome::Done)
        return outcome;
    if (stored)
        qDebug() << "SQLiteTool : add ok ";
    wroteLocked(change, records.size());
    return Outcome::Done;
}

void SQLiteTool::DelOneBookData(QString project, QString file, int line)
{
    write(StoreWrite::deleteOne(MarkTable::Bookmarks, project, file, line));
}

void SQLiteTool::DelBookData(QString project, QString file, bool prefix)
{
    write(StoreWrite::deleteRows(MarkTable::Bookmarks, project, file, prefix));
}

void SQLiteTool::DelBreakPointData(QString project, QString file, bool prefix)
{
    write(StoreWrite::deleteRows(MarkTable::Breakpoints, project, file, prefix));
}

void SQLiteTool::DelAllBookMarkData()
{
    write(StoreWrite::deleteAll(MarkTable::Bookmarks));
}

void SQLiteTool::DelAllBreakPointData()
{
    write(StoreWrite::deleteAll(MarkTable::Breakpoints));
}

void SQLiteTool::UpdateBookData(QList<BookMark>& records)
{
    if (!records.isEmpty())
        write(StoreWrite::replaceFile(MarkTable::Bookmarks, records));
}

void SQLiteTool::UpdateBreakPointData(QList<BookMark>& records)
{
    if (!records.isEmpty())
        write(StoreWrite::replaceFile(MarkTable::Breakpoints, records));
}

void SQLiteTool::UpdateBookDataUseProjectname(QString oldProject, QString newProject)
{
    write(StoreWrite::renameProject(MarkTable::Bookmarks, oldProject, newProject));
}

void SQLiteTool::UpdateBreakPointDataUseProjectname(QString oldProject, QString newProject)
{
    write(StoreWrite::renameProject(MarkTable::Breakpoints, oldProject, newProject));
}

void SQLiteTool::UpdateBookDataUseFilename(QString project, QString oldFile, QString newFile, bool emptyCache)
{
    write(StoreWrite::renameFile(MarkTable::Bookmarks, project, oldFile, newFile, emptyCache));
}

void SQLiteTool::UpdateBreakPointDataUseFilename(QString project, QString oldFile, QString newFile, bool emptyCache)
{
    write(StoreWrite::renameFile(MarkTable::Breakpoints, project, oldFile, newFile, emptyCache));
}

void SQLiteTool::UpdateBookDataUseFiles(QString project, QString oldFolder, QString newFolder)
{
    if (!oldFolder.isEmpty())
        write(StoreWrite::renameFolder(MarkTable::Bookmarks, project, oldFolder, newFolder));
}

void SQLiteTool::UpdateBreakPointDataUseFiles(QString project, QString oldFolder, QString newFolder)
{
    if (!oldFolder.isEmpty())
        write(StoreWrite::renameFolder(MarkTable::Breakpoints, project, oldFolder, newFolder));
}

// ---------------------------------------------------------------------------
// A document's breakpoints

void SQLiteTool::FreshBreakPointData(ManageDocument* document, int removedLine)
{
    if (!document)
        return;
    FileMarks marks;
    if (!document->getNameData(marks.project, marks.file)) {
        marks.project.clear();
        marks.file.clear();
    }
    marks.records = document->marksToStore(ManageDocument::BreakpointMarker);
    marks.read = document->marksRead(ManageDocument::BreakpointMarker);
    if (removedLine >= 0)
        marks.removedLines.append(removedLine);
    FreshBreakPointData(marks);
}

void SQLiteTool::FreshBreakPointData(const QList<BookMark>& records, bool keyed, const QString& project,
                                     const QString& file)
{
    FileMarks marks;
    marks.records = records;
    if (keyed) {
        marks.project = project;
        marks.file = file;
    }
    FreshBreakPointData(marks);
}

void SQLiteTool::FreshBreakPointData(const FileMarks& marks)
{
    if (marks.read) {
        // Written only when it changes something; also when what is stored
        // cannot be read now (the file is held): the document has all of
        // it, and the write waits in the store.
        Outcome read = Outcome::Failed;
        const BookMarkData stored = readTable(MarkTable::Breakpoints, &read, readBudget());
        if (read == Outcome::Done) {
            const QString project = marks.records.isEmpty() ? marks.project : marks.records.first().projectname;
            const QString file = marks.records.isEmpty() ? marks.file : marks.records.first().filename;
            const auto projectEntry = stored.constFind(project);
            const bool known = projectEntry != stored.constEnd() && projectEntry->contains(file);
            if (marks.records.isEmpty() && !known)
                return;
            if (!marks.records.isEmpty() && known) {
                const QList<BookMark> had = projectEntry->value(file);
                bool same = had.size() == marks.records.size();
                for (int i = 0; same && i < marks.records.size(); ++i)
                    same = had.contains(marks.records.at(i));
                if (same)
                    return;
            }
        } else if (read != Outcome::Busy) {
            return;  // what is stored is unknown, and the file is not held: nothing is changed
        }
    }
    writeMarks(MarkTable::Breakpoints, marks);
}
