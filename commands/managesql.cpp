#include "commands/managesql.h"

#include <QAtomicInt>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "shell/seams.h"

namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("tavrin_api_reader_%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

QString ManageSql::defaultPath()
{
    return Seams::programDir() + QStringLiteral("/sys.db");
}

ManageSql::ManageSql(const QString& path)
    : m_path(path.isEmpty() ? defaultPath() : path)
    , m_connection(nextConnectionName())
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
    if (!m_db.open()) {
        qDebug() << m_db.lastError();
        return false;
    }
    return true;
}

bool ManageSql::getFunction(const QString& table, QStringList& categories, QList<QList<CommandUnit>>& units)
{
    if (!m_db.isOpen())
        openDataBase();

    const QSqlRecord columns = m_db.record(table);
    if (columns.count() <= 6) {
        qCritical() << QStringLiteral("table[%1] column is less than 7").arg(table);
        return false;
    }
    const bool hasExtra = columns.count() > 7;

    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Table and column names cannot be bound; the table name is one of the
    // program's own and the column name comes from the database itself.
    if (!query.exec(QStringLiteral("SELECT * FROM [%1] order by [%2]").arg(table, columns.fieldName(0)))) {
        qCritical() << query.lastError();
        return false;
    }

    QStringList newCategories;
    QList<QList<CommandUnit>> newUnits;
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
        const int at = newCategories.indexOf(key);
        if (at >= 0) {
            newUnits[at].append(unit);
        } else {
            newCategories.append(key);
            newUnits.append(QList<CommandUnit>{unit});
        }
    }
    if (query.lastError().isValid()) {
        qCritical() << query.lastError();
        return false;
    }
    categories += newCategories;
    units += newUnits;
    return true;
}
