#include "commands/managesql.h"

#include <QAtomicInt>
#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/storefiles.h"
#include "editor/sqliteguard.h"
#include "common/seams.h"

namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("tavrin_api_reader_%1").arg(counter.fetchAndAddRelaxed(1));
}

// The columns a row gives: the sort key, six texts and the optional extra.
const int kColumnsRead = 8;

QString cannotReadText(const QString& path, const QString& why)
{
    return QObject::tr("the API database %1 cannot be read: %2").arg(path, why);
}

} // namespace

QString ManageSql::defaultPath()
{
    return Seams::programDir() + QStringLiteral("/sys.db");
}

ManageSql::ManageSql(const QString& path, const ApiReadLimits& limits, const std::atomic<bool>* stop)
    : m_path(path.isEmpty() ? defaultPath() : path)
    , m_connection(nextConnectionName())
    , m_limits(limits)
    , m_stop(stop)
{
    openDataBase();
}

ManageSql::~ManageSql()
{
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

bool ManageSql::openDataBase()
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    // The reader writes nothing; read-only also keeps a missing file from
    // being created empty beside the program.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // A pipe in the file's place, or in a side file's, would hold the
    // engine for good.
    const RefusedFiles refused = SqliteGuard::refusedDatabaseFiles(m_path, StoreUse::Read);
    if (!refused.isEmpty()) {
        refuse(refused);
        return false;
    }
    if (!m_db.open()) {
        m_openError = SqliteGuard::errorText(m_db.lastError());
        qDebug() << m_db.lastError();
        return false;
    }
    m_openError.clear();
    m_refused = false;
    SqliteGuard::limitValueLength(m_db, m_limits.valueBytes);
    return true;
}

bool ManageSql::getFunction(const QString& table, QStringList& categories, QList<QList<CommandUnit>>& units)
{
    if (stopRequested()) {
        qDebug().noquote() << "reading" << table << "of" << m_path << "was stopped";
        return false;
    }
    // The side files are looked at again at each read: the engine opens
    // them as it goes (a journal left behind is looked for at each read).
    if (m_db.isOpen()) {
        const RefusedFiles refused = SqliteGuard::refusedDatabaseFiles(m_path, StoreUse::Read);
        if (!refused.isEmpty()) {
            m_db.close();
            refuse(refused);
        }
    } else {
        openDataBase();
    }
    // A file that cannot be read (missing, no permission, no regular file,
    // no database at all) is said to be one, not taken for a database
    // without the table, in the window as in the log.  A refused one has
    // been told of, once.
    if (!m_db.isOpen()) {
        if (!m_refused)
            reportRefusedStore(QStringList{m_path}, cannotReadText(m_path, m_openError));
        return false;
    }

    {
        // A view would run whatever its definition says, for as long as it
        // says (a recursive one without end); a trigger runs on its own terms.
        const SqliteGuard::TableCheck found = SqliteGuard::checkPlainTables(m_db, {table}, m_limits.steps, m_stop);
        if (stopRequested()) {
            qDebug().noquote() << "reading" << table << "of" << m_path << "was stopped";
            return false;
        }
        if (found.kind == SqliteGuard::TableCheck::Foreign) {
            qCritical().noquote() << QStringLiteral("%1 has a %2 \"%3\" where the table %4 belongs; it is not read")
                                         .arg(m_path, found.type, found.name, table);
            return false;
        }
        if (found.kind == SqliteGuard::TableCheck::Unknown) {
            qDebug().noquote() << "the tables of" << m_path << "cannot be checked:" << found.error.text();
            reportRefusedStore(QStringList{m_path}, cannotReadText(m_path, SqliteGuard::errorText(found.error)));
            return false;
        }
    }

    QStringList newCategories;
    QList<QList<CommandUnit>> newUnits;
    QSqlError error;
    bool read = false;
    {
        SqliteGuard::StepBudget budget(m_db, m_limits.steps, m_stop);
        // One snapshot for the size check and the read.
        const bool snapshot = m_db.isOpen() && m_db.transaction();
        read = readTable(table, newCategories, newUnits, &error);
        if (snapshot)
            m_db.rollback();
        if (budget.stopped() || stopRequested()) {
            qDebug().noquote() << "reading" << table << "of" << m_path << "was stopped";
            return false;
        }
        if (budget.spent()) {
            qCritical().noquote() << QStringLiteral("table[%1] of %2 needs more work to read than allowed; it is not read")
                                         .arg(table, m_path);
            return false;
        }
    }
    if (error.isValid())
        qCritical() << error;
    if (!read)
        return false;
    categories += newCategories;
    units += newUnits;
    return true;
}

void ManageSql::refuse(const RefusedFiles& files)
{
    m_openError = refusedReasons(files);
    m_refused = true;
    reportRefusedStore(files, cannotReadText(m_path, m_openError));
}

bool ManageSql::stopRequested() const
{
    return m_stop && m_stop->load(std::memory_order_relaxed);
}

bool ManageSql::readTable(const QString& table, QStringList& categories, QList<QList<CommandUnit>>& units,
                          QSqlError* error)
{
    const QSqlRecord columns = m_db.record(table);
    if (columns.count() <= 6) {
        qCritical() << QStringLiteral("table[%1] column is less than 7").arg(table);
        return false;
    }
    const bool hasExtra = columns.count() > 7;

    // Names from the file are quoted as names: a name holding "]" or a quote
    // still names its column.  Further columns are not read.
    QStringList names;
    QStringList sizes;
    for (int i = 0; i < qMin(columns.count(), kColumnsRead); ++i) {
        names << SqliteGuard::quotedName(columns.fieldName(i));
        sizes << QStringLiteral("ifnull(length(CAST(%1 AS BLOB)),0)").arg(names.last());
    }
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), SqliteGuard::quotedName(table));

    // The sort below runs before the first row comes, and spills into the
    // engine's temporary files: a table too large to take is refused before.
    {
        QSqlQuery size(m_db);
        size.setForwardOnly(true);
        if (!size.prepare(QStringLiteral("SELECT count(*), total(%1) FROM (%2 LIMIT ?)")
                              .arg(sizes.join(QLatin1Char('+')), select))) {
            *error = size.lastError();
            return false;
        }
        size.addBindValue(qint64(m_limits.rows) + 1);
        if (!size.exec() || !size.next()) {
            *error = size.lastError();
            return false;
        }
        if (size.value(0).toLongLong() > m_limits.rows || size.value(1).toDouble() > double(m_limits.bytes)) {
            qCritical().noquote() << QStringLiteral("table[%1] of %2 holds more than %3 rows or %4 bytes; it is not read")
                                         .arg(table, m_path)
                                         .arg(m_limits.rows)
                                         .arg(m_limits.bytes);
            return false;
        }
    }

    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("%1 order by %2 LIMIT ?").arg(select, names.first()))) {
        *error = query.lastError();
        return false;
    }
    query.addBindValue(qint64(m_limits.rows) + 1);
    if (!query.exec()) {
        *error = query.lastError();
        return false;
    }

    QHash<QString, int> categoryAt;
    int rows = 0;
    qint64 bytes = 0;
    while (query.next()) {
        const QString key = query.value(2).toString().simplified();
        CommandUnit unit;
        unit.name = query.value(1).toString().simplified();
        unit.group = query.value(2).toString();
        unit.prototypes = query.value(3).toString();
        unit.description = query.value(4).toString();
        unit.parameters = query.value(5).toString();
        unit.example = query.value(6).toString();
        if (hasExtra)
            unit.extra = query.value(7).toString();
        // The file may have changed since its size was checked (a character
        // is at least a byte of the file).
        bytes += qint64(unit.name.size()) + unit.group.size() + unit.prototypes.size() + unit.description.size()
                 + unit.parameters.size() + unit.example.size() + unit.extra.size();
        if (++rows > m_limits.rows || bytes > m_limits.bytes) {
            qCritical().noquote() << QStringLiteral("table[%1] of %2 holds more than %3 rows or %4 bytes; it is not read")
                                         .arg(table, m_path)
                                         .arg(m_limits.rows)
                                         .arg(m_limits.bytes);
            return false;
        }
        if (stopRequested())
            return false;
        const auto at = categoryAt.constFind(key);
        if (at != categoryAt.constEnd()) {
            units[at.value()].append(unit);
        } else {
            categoryAt.insert(key, categories.size());
            categories.append(key);
            units.append(QList<CommandUnit>{unit});
        }
    }
    if (query.lastError().isValid()) {
        *error = query.lastError();
        return false;
    }
    return true;
}
