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
// How often the writes that wait for a held file are tried again.
const int kHeldRetryMs = 1000;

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

int SQLiteTool::readBudget()
{
    return onGuiThread() ? 0 : Seams::interval(QStringLiteral("SQLiteTool.busyBudget"), kBusyBudgetMs);
}

SQLiteTool::Outcome SQLiteTool::attempt(const std::function<Outcome(QSqlDatabase&)>& once, int budgetMs,
                                        const Write* write)
{
    QDeadlineTimer deadline(budgetMs);
    for (;;) {
        Outcome outcome = Outcome::Failed;
        QString stored;
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            if (!usableLocked())
                return Outcome::Failed;
            QSqlDatabase db;
            if (!m_connected && m_openWasBusy)
                openLocked();  // the tables were not reachable at the first use
            if (write && !m_held.empty()) {
                // Behind what waits, without a wait of its own: the store's
                // thread tries again.
                outcome = Outcome::Busy;
            } else if (!m_connected || !connection(db)) {
                if (!m_openWasBusy)
                    return Outcome::Failed;
                outcome = Outcome::Busy;
            } else {
                // What waits goes first: nothing overtakes it.
                outcome = writeHeldLocked(db);
                if (outcome == Outcome::Done && m_held.empty() && !m_heldTold.isEmpty())
                    stored = std::exchange(m_heldTold, QString());
                if (outcome != Outcome::Unusable && !(write && !m_held.empty())) {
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
                holdLocked(*write);
                outcome = Outcome::Held;
            }
        }
        if (!stored.isEmpty())
            qInfo().noquote() << QStringLiteral("SQLiteTool : the bookmarks and breakpoints that waited are stored "
                                                "in %1").arg(stored);
        if (outcome != Outcome::Busy)
            return outcome;
        if (deadline.hasExpired()) {
            qWarning().noquote() << "SQLiteTool : the database is busy, another program holds it";
            return outcome;
        }
        QThread::msleep(kBusyPauseMs);
    }
}

SQLiteTool::Outcome SQLiteTool::write(const Write& change)
{
    // A write makes one try: when the file is held it waits in the store,
    // so no caller (the GUI thread, the bookmark thread) waits for it.
    return attempt([&](QSqlDatabase& db) { return perform(db, change); }, 0, &change);
}

SQLiteTool::Outcome SQLiteTool::perform(QSqlDatabase& db, const Write& change)
{
    switch (change.kind) {
    case Write::ReplaceFile:
        return replaceFile(db, change);
    case Write::DeleteRows:
        return deleteRows(db, change);
    case Write::DeleteOne:
        return deleteOne(db, change);
    case Write::DeleteAll:
        return deleteAll(db, change);
    case Write::RenameProject:
        return renameProject(db, change);
    case Write::RenameFile:
        return renameFile(db, change);
    case Write::RenameFolder:
        return renameFolder(db, change);
    }
    return Outcome::Failed;
}

void SQLiteTool::holdLocked(const Write& change)
{
    m_held.push_back(change);
    // What the store has read of the table follows the write, so that a
    // read until the file is free (a document opened again, the debugger's
    // start) sees it.
    if (m_cacheLoaded[change.table])
        applyToRecords(m_cache[change.table], change);
    if (!m_retry) {
        const quint64 generation = m_retryGeneration;
        m_retry = QThread::create([this, generation]() { retryHeldWrites(generation); });
        m_retry->setObjectName(QStringLiteral("bookmark store"));
        m_retry->start();
    }
    m_retryWake.notify_all();
}

SQLiteTool::Outcome SQLiteTool::writeHeldLocked(QSqlDatabase& db)
{
    while (!m_held.empty()) {
        Outcome outcome;
        {
            StepBudget budget(db, m_limits.steps);
            outcome = perform(db, m_held.front());
        }
        if (outcome == Outcome::Busy || outcome == Outcome::Unusable)
            return outcome;
        // Done, or refused by the engine for good (it said why in the
        // log): either way it waits no more.
        m_held.pop_front();
    }
    return Outcome::Done;
}

bool SQLiteTool::holdsLocked(Table table) const
{
    for (const Write& change : m_held) {
        if (change.table == table)
            return true;
    }
    return false;
}

bool SQLiteTool::holdsWrites() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return !m_held.empty();
}

bool SQLiteTool::holdsBookmarkWrites() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return holdsLocked(Bookmarks);
}

QString SQLiteTool::heldText(const QString& file)
{
    return QObject::tr("another program holds the bookmark database %1: the bookmarks and breakpoints changed now "
                       "wait and are stored as soon as it is free")
        .arg(file);
}

void SQLiteTool::retryHeldWrites(quint64 generation)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    const auto stopped = [this, generation] { return m_retryGeneration != generation; };
    for (;;) {
        m_retryWake.wait(locker, [&] { return stopped() || !m_held.empty(); });
        // The holder lets go in its own time: a pause before each try.
        const int interval = Seams::interval(QStringLiteral("SQLiteTool.heldRetry"), kHeldRetryMs);
        if (m_retryWake.wait_for(locker, std::chrono::milliseconds(interval), stopped))
            return;
        locker.unlock();
        attempt([](QSqlDatabase&) { return Outcome::Done; }, 0);
        locker.lock();
        // Still held after a try again: the wait is no moment's, the user
        // is told (once for the wait).
        if (!m_held.empty() && m_heldTold.isEmpty()) {
            m_heldTold = m_file;
            const QString text = heldText(m_file);
            locker.unlock();
            reportStoreTrouble(text);
            locker.lock();
        }
    }
}

void SQLiteTool::stopRetrying()
{
    QThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        ++m_retryGeneration;
        m_retryWake.notify_all();
        thread = std::exchange(m_retry, nullptr);
    }
    if (thread) {
        thread->wait();
        delete thread;
    }
}

int SQLiteTool::finishHeldWrites()
{
    stopRetrying();
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (m_held.empty())
            return 0;
    }
    attempt([](QSqlDatabase&) { return Outcome::Done; }, 0);
    QString text;
    int left = 0;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        left = int(m_held.size());
        if (left > 0)
            text = QObject::tr("changes of bookmarks and breakpoints could not be stored (%1 in all): another "
                               "program holds the bookmark database %2")
                       .arg(left)
                       .arg(m_file);
        m_held.clear();
        m_heldTold.clear();
        // What the store read followed the writes given up.
        m_cache[Bookmarks].clear();
        m_cache[Breakpoints].clear();
        m_cacheLoaded[Bookmarks] = m_cacheLoaded[Breakpoints] = false;
    }
    if (left > 0)
        reportStoreTrouble(text);
    return left;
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
            // What still waits for a held file is named, not lost in
            // silence, and the thread that tries again ends with the
            // program.
            GetInstance()->finishHeldWrites();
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
    finishHeldWrites();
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
    m_cacheLoaded[Bookmarks] = m_cacheLoaded[Breakpoints] = false;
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

namespace {

// A record as a read of the store gives it back (names and text on one line,
// lines an editor can have); false when a read would leave it out.
bool storedForm(BookMark& record)
{
    record.projectname = record.projectname.simplified();
    record.filename = record.filename.simplified();
    record.content = record.content.simplified();
    return record.line >= 0 && record.line < std::numeric_limits<int>::max();
}

// Moves the records of one file key to another of the same project, behind
// those already there (a rename in the file joins them).
void moveFile(QMap<QString, QList<BookMark>>& files, const QString& from, const QString& to)
{
    QList<BookMark> moved = files.take(from);
    for (BookMark& record : moved)
        record.filename = to;
    files[to] += moved;
}

} // namespace

void SQLiteTool::applyToRecords(BookMarkData& data, const Write& change)
{
    const QString project = change.project.simplified();
    const QString from = change.from.simplified();
    const QString to = change.to.simplified();
    switch (change.kind) {
    case Write::ReplaceFile: {
        QList<BookMark> records;
        for (BookMark record : change.records) {
            record.projectname = change.records.first().projectname;
            record.filename = change.records.first().filename;
            if (storedForm(record))
                records.append(record);
        }
        const BookMark& first = change.records.first();
        const QString key = first.filename.simplified();
        const QString owner = first.projectname.simplified();
        if (records.isEmpty())
            data[owner].remove(key);
        else
            data[owner][key] = records;
        break;
    }
    case Write::DeleteRows: {
        auto files = data.find(project);
        if (files == data.end())
            break;
        if (change.prefix) {
            for (auto it = files->begin(); it != files->end();)
                it = it.key().startsWith(from) ? files->erase(it) : it + 1;
        } else if (!from.isEmpty()) {
            files->remove(from);
        } else {
            files->clear();
        }
        break;
    }
    case Write::DeleteOne: {
        auto files = data.find(project);
        if (files == data.end() || !files->contains(from))
            break;
        QList<BookMark>& records = (*files)[from];
        for (int i = records.size() - 1; i >= 0; --i) {
            if (records.at(i).line == change.line)
                records.removeAt(i);
        }
        if (records.isEmpty())
            files->remove(from);
        break;
    }
    case Write::DeleteAll:
        data.clear();
        break;
    case Write::RenameProject: {
        if (project == to || !data.contains(project))
            break;
        QMap<QString, QList<BookMark>> old = data.take(project);
        QMap<QString, QList<BookMark>>& files = data[to];
        for (auto it = old.begin(); it != old.end(); ++it) {
            QList<BookMark> moved = it.value();
            for (BookMark& record : moved)
                record.projectname = to;
            files[it.key()] += moved;
        }
        break;
    }
    case Write::RenameFile: {
        auto files = data.find(project);
        if (from != to && files != data.end() && files->contains(from))
            moveFile(*files, from, to);
        break;
    }
    case Write::RenameFolder: {
        auto files = data.find(project);
        if (from.isEmpty() || from == to || files == data.end())
            break;
        QStringList keys;
        for (auto it = files->lowerBound(from); it != files->end() && it.key().startsWith(from); ++it)
            keys.append(it.key());
        for (const QString& key : qAsConst(keys))
            moveFile(*files, key, to + key.mid(from.size()));
        break;
    }
    }
    // No empty lists or projects: a read gives none.
    for (auto files = data.begin(); files != data.end();) {
        for (auto it = files->begin(); it != files->end();)
            it = it->isEmpty() ? files->erase(it) : it + 1;
        files = files->isEmpty() ? data.erase(files) : files + 1;
    }
}

BookMarkData SQLiteTool::readTable(Table table, Outcome* result)
{
    BookMarkData copy;
    // What was read before serves, also while the file is held; an empty
    // table is read again (another copy of the program may have filled it),
    // unless writes to it wait.
    const auto cached = [this, table]() {
        return m_cacheLoaded[table] && (!m_cache[table].isEmpty() || holdsLocked(table));
    };
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (usableLocked() && cached()) {
            if (result)
                *result = Outcome::Done;
            return m_cache[table];
        }
    }
    const Outcome outcome = attempt([&](QSqlDatabase& db) {
        BookMarkData& cache = m_cache[table];
        if (!cached()) {
            // Writes of this table that wait are not in the file yet.
            if (holdsLocked(table))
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
            m_cacheLoaded[table] = true;
        }
        copy = cache;
        return Outcome::Done;
    }, readBudget());
    if (result)
        *result = outcome;
    return copy;
}

namespace {

void forget(BookMarkData& cache, bool& loaded)
{
    cache.clear();
    loaded = false;
}

} // namespace

void SQLiteTool::DelOneBookData(QString project, QString file, int line)
{
    Write change;
    change.kind = Write::DeleteOne;
    change.project = project;
    change.from = file;
    change.line = line;
    write(change);
}

SQLiteTool::Outcome SQLiteTool::deleteOne(QSqlDatabase& db, const Write& change)
{
    const Outcome outcome =
        run(db, QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND filename=? AND line=?")
                    .arg(QLatin1String(tableName(change.table))),
            {change.project, change.from, change.line}, "SQLiteTool : delete ");
    if (outcome == Outcome::Done) {
        qDebug() << "SQLiteTool : delete ok ";
        forget(m_cache[change.table], m_cacheLoaded[change.table]);
    }
    return outcome;
}

void SQLiteTool::DelBookData(QString project, QString file, bool prefix)
{
    Write change;
    change.kind = Write::DeleteRows;
    change.project = project;
    change.from = file;
    change.prefix = prefix;
    write(change);
}

void SQLiteTool::DelBreakPointData(QString project, QString file, bool prefix)
{
    Write change;
    change.kind = Write::DeleteRows;
    change.table = Breakpoints;
    change.project = project;
    change.from = file;
    change.prefix = prefix;
    write(change);
}

SQLiteTool::Outcome SQLiteTool::deleteRows(QSqlDatabase& db, const Write& change)
{
    const QString name = QLatin1String(tableName(change.table));
    QString sql;
    QVariantList values;
    if (change.prefix) {
        // A leading substring, compared exactly: no wildcards, case counts.
        sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND substr(filename,1,length(?))=?").arg(name);
        values = {change.project, change.from, change.from};
    } else if (!change.from.isEmpty()) {
        sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND filename=?").arg(name);
        values = {change.project, change.from};
    } else {
        sql = QStringLiteral("DELETE FROM [%1] WHERE projectname=?").arg(name);
        values = {change.project};
    }
    const Outcome outcome = run(db, sql, values, "SQLiteTool : delete ");
    if (outcome == Outcome::Done) {
        qDebug() << "SQLiteTool : delete ok ";
        forget(m_cache[change.table], m_cacheLoaded[change.table]);
    }
    return outcome;
}

void SQLiteTool::DelAllBookMarkData()
{
    Write change;
    change.kind = Write::DeleteAll;
    write(change);
}

void SQLiteTool::DelAllBreakPointData()
{
    Write change;
    change.kind = Write::DeleteAll;
    change.table = Breakpoints;
    write(change);
}

SQLiteTool::Outcome SQLiteTool::deleteAll(QSqlDatabase& db, const Write& change)
{
    const char* failureText = change.table == Bookmarks ? "SQLiteTool : delete all" : "SQLiteTool : delete al ";
    const Outcome outcome =
        run(db, QStringLiteral("DELETE FROM [%1]").arg(QLatin1String(tableName(change.table))), {}, failureText);
    if (outcome == Outcome::Done) {
        qDebug() << "SQLiteTool : delete all ok ";
        forget(m_cache[change.table], m_cacheLoaded[change.table]);
    }
    return outcome;
}

void SQLiteTool::UpdateBookData(QList<BookMark>& records)
{
    if (records.isEmpty())
        return;
    Write change;
    change.kind = Write::ReplaceFile;
    change.records = records;
    write(change);
}

void SQLiteTool::UpdateBreakPointData(QList<BookMark>& records)
{
    if (records.isEmpty())
        return;
    Write change;
    change.kind = Write::ReplaceFile;
    change.table = Breakpoints;
    change.records = records;
    write(change);
}

SQLiteTool::Outcome SQLiteTool::replaceFile(QSqlDatabase& db, const Write& change)
{
    const Table table = change.table;
    const QList<BookMark>& records = change.records;
    const QString name = QLatin1String(tableName(table));
    const QString project = records.first().projectname;
    const QString file = records.first().filename;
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
    forget(m_cache[table], m_cacheLoaded[table]);
    return Outcome::Done;
}

void SQLiteTool::UpdateBookDataUseProjectname(QString oldProject, QString newProject)
{
    Write change;
    change.kind = Write::RenameProject;
    change.project = oldProject;
    change.to = newProject;
    write(change);
}

void SQLiteTool::UpdateBreakPointDataUseProjectname(QString oldProject, QString newProject)
{
    Write change;
    change.kind = Write::RenameProject;
    change.table = Breakpoints;
    change.project = oldProject;
    change.to = newProject;
    write(change);
}

SQLiteTool::Outcome SQLiteTool::renameProject(QSqlDatabase& db, const Write& change)
{
    const Table table = change.table;
    const char* what = table == Bookmarks ? "UpdateBookDataUseProjectname" : "UpdateBreakPointDataUseProjectname";
    const QByteArray failureText = QByteArray("SQLiteTool : ") + what + ' ';
    const Outcome outcome =
        run(db, QStringLiteral("UPDATE [%1] SET projectname =? WHERE projectname=?").arg(QLatin1String(tableName(table))),
            {change.to, change.project}, failureText.constData());
    if (outcome == Outcome::Done) {
        qDebug().noquote() << QLatin1String("SQLiteTool : ") + QLatin1String(what) + QLatin1String(" ok ");
        forget(m_cache[table], m_cacheLoaded[table]);
    }
    return outcome;
}

void SQLiteTool::UpdateBookDataUseFilename(QString project, QString oldFile, QString newFile, bool emptyCache)
{
    Write change;
    change.kind = Write::RenameFile;
    change.project = project;
    change.from = oldFile;
    change.to = newFile;
    change.emptyCache = emptyCache;
    write(change);
}

void SQLiteTool::UpdateBreakPointDataUseFilename(QString project, QString oldFile, QString newFile, bool emptyCache)
{
    Write change;
    change.kind = Write::RenameFile;
    change.table = Breakpoints;
    change.project = project;
    change.from = oldFile;
    change.to = newFile;
    change.emptyCache = emptyCache;
    write(change);
}

SQLiteTool::Outcome SQLiteTool::renameFile(QSqlDatabase& db, const Write& change)
{
    const Table table = change.table;
    const char* what = table == Bookmarks ? "UpdateBookDataUseFilename" : "UpdateBreakPointDataUseFilename";
    const QByteArray failureText = QByteArray("SQLiteTool : ") + what + ' ';
    const Outcome outcome = run(db,
                                QStringLiteral("UPDATE [%1] SET filename =? WHERE projectname=? AND filename=?")
                                    .arg(QLatin1String(tableName(table))),
                                {change.to, change.project, change.from}, failureText.constData());
    if (outcome == Outcome::Done) {
        qDebug().noquote() << QLatin1String("SQLiteTool : ") + QLatin1String(what) + QLatin1String(" ok ");
        if (change.emptyCache)
            forget(m_cache[table], m_cacheLoaded[table]);
        else if (m_cacheLoaded[table])
            applyToRecords(m_cache[table], change);
    }
    return outcome;
}

void SQLiteTool::UpdateBookDataUseFiles(QString project, QString oldFolder, QString newFolder)
{
    if (oldFolder.isEmpty())
        return;
    Write change;
    change.kind = Write::RenameFolder;
    change.project = project;
    change.from = oldFolder;
    change.to = newFolder;
    write(change);
}

void SQLiteTool::UpdateBreakPointDataUseFiles(QString project, QString oldFolder, QString newFolder)
{
    if (oldFolder.isEmpty())
        return;
    Write change;
    change.kind = Write::RenameFolder;
    change.table = Breakpoints;
    change.project = project;
    change.from = oldFolder;
    change.to = newFolder;
    write(change);
}

SQLiteTool::Outcome SQLiteTool::renameFolder(QSqlDatabase& db, const Write& change)
{
    const Table table = change.table;
    const char* what = table == Bookmarks ? "UpdateBookDataUseFilename" : "UpdateBreakPointDataUseFilename";
    const QByteArray failureText = QByteArray("SQLiteTool : ") + what + ' ';
    // Every key of the project that begins with the old folder key gets the
    // new one in its place, in one statement: the rest of the key is kept as
    // it is, even when it repeats the folder's name.
    int changed = 0;
    const Outcome outcome = run(db,
                                QStringLiteral("UPDATE [%1] SET filename = ? || substr(filename, length(?) + 1) "
                                               "WHERE projectname=? AND substr(filename,1,length(?))=?")
                                    .arg(QLatin1String(tableName(table))),
                                {change.to, change.from, change.project, change.from, change.from},
                                failureText.constData(), &changed);
    if (outcome == Outcome::Done && changed > 0) {
        qDebug().noquote() << QLatin1String("SQLiteTool : ") + QLatin1String(what) + QLatin1String(" ok ");
        forget(m_cache[table], m_cacheLoaded[table]);
    }
    return outcome;
}

void SQLiteTool::FreshBreakPointData(ManageDocument* document)
{
    if (!document)
        return;
    QString project;
    QString file;
    const bool keyed = document->getNameData(project, file);
    FreshBreakPointData(document->getBreakPoint(), keyed, project, file);
}

void SQLiteTool::FreshBreakPointData(const QList<BookMark>& records, bool keyed, const QString& project,
                                     const QString& file)
{
    Write change;
    change.table = Breakpoints;
    if (!records.isEmpty()) {
        change.kind = Write::ReplaceFile;
        change.records = records;
    } else if (keyed) {
        change.kind = Write::DeleteRows;
        change.project = project;
        change.from = file;
    } else {
        return;
    }
    Outcome read = Outcome::Failed;
    const BookMarkData stored = readTable(Breakpoints, &read);
    if (read == Outcome::Done) {
        // Written only when it changes something.
        if (!records.isEmpty()) {
            const BookMark& first = records.first();
            const auto projectEntry = stored.constFind(first.projectname);
            if (projectEntry != stored.constEnd() && projectEntry->contains(first.filename)) {
                const QList<BookMark> known = projectEntry->value(first.filename);
                bool same = known.size() == records.size();
                for (int i = 0; same && i < records.size(); ++i)
                    same = known.contains(records.at(i));
                if (same)
                    return;
            }
        } else if (!stored.value(project).contains(file)) {
            return;
        }
    } else if (read != Outcome::Busy) {
        return;  // what is stored is unknown, and the file is not held: nothing is changed
    }
    // Also when the file is held (what is stored is unknown then): the
    // write waits in the store, and says what the document has.
    write(change);
}
