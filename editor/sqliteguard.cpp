/*
 * Lets a Qt SQLite connection read a database file of unknown origin under bounds. handleOf digs
 * the engine's handle out of Qt's driver; limitValueLength and StepBudget act through it and do
 * nothing without one. refusedDatabaseFiles first installs checkedOpen on the engine's default
 * file layer, once per process, and then looks at the database and its side files. StepBudget puts
 * a progress handler on the connection for its lifetime, and checkPlainTables runs its schema look
 * under one. errorText turns engine result codes into the user's words.
 */
#include "editor/sqliteguard.h"

#include <QFile>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "base/regularfile.h"
#include "common/storefiles.h"

namespace SqliteGuard {

namespace {

// How often the engine reports its progress, in instructions.
const int kStepsPerReport = 1000;

} // namespace

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The type name is checked before the cast, so another driver's handle yields null instead of
    // being misread.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString quotedName(const QString& name)
{
    QString quoted = name;
    // Example: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString errorText(const QSqlError& error)
{
    bool number = false;
    // The native code is text; an empty or non-numeric one means the engine gave no result code.
    const int code = error.nativeErrorCode().toInt(&number);
    if (!number)
        return QObject::tr("the database engine could not be used");
    // The primary result code (an extended code keeps it in its low byte).
    switch (code & 0xff) {
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return systemErrorText(EACCES);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QObject::tr("another program is using the database");
    case SQLITE_READONLY:
        return QObject::tr("the database may only be read");
    case SQLITE_IOERR:
        return QObject::tr("the database file could not be read or written");
    case SQLITE_CORRUPT:
        return QObject::tr("the database is damaged");
    case SQLITE_FULL:
        return systemErrorText(ENOSPC);
    case SQLITE_CANTOPEN:
        return QObject::tr("the database file cannot be opened");
    case SQLITE_NOTADB:
        return QObject::tr("the file is not a database");
    default:
        return QObject::tr("the database engine reported the error %1").arg(code);
    }
}

void limitValueLength(const QSqlDatabase& db, int bytes)
{
    if (sqlite3* handle = handleOf(db))
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, bytes);
}

QStringList databaseFiles(const QString& path)
{
    return {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

RefusedFiles refusedDatabaseFiles(const QString& path, StoreUse use)
{
    // The checked open is installed before the look, so an open made after it is checked too.
    checkEngineOpens();
    return refusedStoreFiles(databaseFiles(path), use);
}

namespace {

// The engine's own open, as it was before checkEngineOpens.
using OpenCall = int (*)(const char*, int, int);
std::atomic<OpenCall> s_engineOpen{nullptr};

int checkedOpen(const char* path, int flags, int mode)
{
    // A pipe opens without waiting for its other end; the caller's own flags are restored below.
    const int fd = s_engineOpen.load()(path, flags | O_NONBLOCK, mode);
    if (fd < 0)
        return fd;
    struct stat info;
    // The engine seeds its random numbers from this device.
    const bool allowed = ::fstat(fd, &info) == 0
                         && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)
                             || (S_ISCHR(info.st_mode) && qstrcmp(path, "/dev/urandom") == 0));
    // Anything else is closed, and the engine sees a failed open with errno ENXIO.
    if (!allowed) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    // The non-blocking flag serves only the open itself; later reads and writes get the flags the
    // engine asked for.
    if (!(flags & O_NONBLOCK)) {
        const int now = ::fcntl(fd, F_GETFL);
        if (now >= 0)
            ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    }
    return fd;
}

} // namespace

void checkEngineOpens()
{
    static std::once_flag once;
    // Concurrent first callers wait for the one run. Later calls do nothing, so a failure is
    // logged once and never retried.
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        // The calls that get and swap a system call exist from file layer version 3 on.
        if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !vfs->xGetSystemCall) {
            qCritical("the database engine's file opens cannot be checked");
            return;
        }
        const OpenCall engineOpen = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
        // Stored before the swap, so checkedOpen has the original to call as soon as it is
        // installed.
        s_engineOpen = engineOpen;
        if (!engineOpen
            || vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&checkedOpen)) != SQLITE_OK)
            qCritical("the database engine's file opens cannot be checked");
    });
}

StepBudget::StepBudget(const QSqlDatabase& db, qint64 steps, const std::atomic<bool>* stop)
    : m_handle(handleOf(db)), m_stop(stop), m_reportsLeft(steps / kStepsPerReport + 1)
{
    if (m_handle)
        sqlite3_progress_handler(m_handle, kStepsPerReport, &StepBudget::report, this);
}

StepBudget::~StepBudget()
{
    // Removing the handler keeps the engine from calling report on a destroyed budget.
    if (m_handle)
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
}

int StepBudget::report(void* budget)
{
    auto* self = static_cast<StepBudget*>(budget);
    // A set stop flag ends the statement without using up the count.
    if (self->m_stop && self->m_stop->load(std::memory_order_relaxed)) {
        self->m_stopped = true;
        return 1;
    }
    // A nonzero return makes the engine interrupt the running statement.
    return --self->m_reportsLeft < 0 ? 1 : 0;
}

TableCheck checkPlainTables(QSqlDatabase& db, const QStringList& names, qint64 steps,
                            const std::atomic<bool>* stop)
{
    // "CREATE TABLE IF NOT EXISTS" keeps whatever already bears a name, and a
    // "SELECT" reads a view as it would a table: both look at the schema
    // first.
    TableCheck result;
    StepBudget budget(db, steps, stop);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Prepared once and run again for each name. The first binding matches anything but a table
    // bearing the name; the second matches a trigger on a table of that name.
    if (!query.prepare(QStringLiteral("SELECT type, name FROM sqlite_master WHERE "
                                      "(type <> 'table' AND name = ? COLLATE NOCASE) "
                                      "OR (type = 'trigger' AND tbl_name = ? COLLATE NOCASE) LIMIT 1"))) {
        result.error = query.lastError();
        return result;
    }
    for (const QString& name : names) {
        query.addBindValue(name);
        query.addBindValue(name);
        if (!query.exec()) {
            result.error = query.lastError();
            return result;
        }
        // One row is enough to refuse; its type and name go to the caller.
        if (query.next()) {
            result.kind = TableCheck::Foreign;
            result.type = query.value(0).toString();
            result.name = query.value(1).toString();
            return result;
        }
        // next() also returns false when the read failed, so the error is checked before the name
        // counts as plain.
        if (query.lastError().isValid()) {
            result.error = query.lastError();
            return result;
        }
        query.finish();
    }
    // An empty list of names is Plain too.
    result.kind = TableCheck::Plain;
    return result;
}

} // namespace SqliteGuard
