#include "editor/sqlitetool.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include "editor/managedocument.h"

namespace {

QAtomicInt s_nextId(1);

// A statement with its values bound in order; false (and the error logged
// after `failure`) when it did not run.
bool run(QSqlDatabase& db, const QString& sql, const QVariantList& values, const char* failure,
         int* rowsAffected = nullptr)
{
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        qDebug().noquote() << QLatin1String(failure) << query.lastError().text();
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qDebug().noquote() << QLatin1String(failure) << query.lastError().text();
        return false;
    }
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    return true;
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
    bool commit()
    {
        if (!m_open)
            return true;  // the statements ran one by one
        m_open = false;
        if (m_db.commit())
            return true;
        qDebug().noquote() << "SQLiteTool : commit " << m_db.lastError().text();
        m_db.rollback();
        return false;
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

SQLiteTool::SQLiteTool(const QString& databaseFile)
    : m_file(databaseFile), m_id(s_nextId.fetchAndAddOrdered(1))
{
    open();
}

SQLiteTool::~SQLiteTool()
{
    // Connections of other threads close when those threads end.
    closeConnection();
}

QString SQLiteTool::connectionName() const
{
    return QStringLiteral("SQLiteTool_%1_%2").arg(m_id).arg(quintptr(QThread::currentThread()), 0, 16);
}

void SQLiteTool::closeConnection()
{
    QMutexLocker locker(&m_mutex);
    const QString name = connectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

void SQLiteTool::open()
{
    QMutexLocker locker(&m_mutex);
    QSqlDatabase db;
    if (!connection(db))
        return;
    qDebug() << "SQLiteTool : database init";
    QSqlQuery query(db);
    bool ok = true;
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS BookMark (id integer primary key autoincrement, "
                                   "projectname varchar(50), filename varchar(50), line integer, content varchar(50))"))) {
        qWarning().noquote() << "SQLiteTool : table bookmark init failed " << query.lastError().text();
        ok = false;
    }
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS BreakPoint (id integer primary key autoincrement, "
                                   "projectname varchar(50), filename varchar(50), line integer, content varchar(50))"))) {
        qWarning().noquote() << "SQLiteTool : table breakpoint init failed " << query.lastError().text();
        ok = false;
    }
    if (ok) {
        qDebug() << "SQLiteTool : database init ok.";
        m_connected = true;
    }
}

bool SQLiteTool::connection(QSqlDatabase& db)
{
    QThread* thread = QThread::currentThread();
    const QString name = connectionName();
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return true;
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_file);
        // Another copy of the program may hold the file for a moment.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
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
    return true;
}

quint64 SQLiteTool::announceBookmarkChange()
{
    QMutexLocker locker(&m_changesMutex);
    return ++m_changesAnnounced;
}

void SQLiteTool::bookmarkChangeDone()
{
    QMutexLocker locker(&m_changesMutex);
    ++m_changesFinished;
    m_changesDone.wakeAll();
}

quint64 SQLiteTool::bookmarkChangesAnnounced()
{
    QMutexLocker locker(&m_changesMutex);
    return m_changesAnnounced;
}

bool SQLiteTool::waitForBookmarkChanges(quint64 announced, int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker locker(&m_changesMutex);
    while (m_changesFinished < announced) {
        if (!m_changesDone.wait(&m_changesMutex, deadline))
            return m_changesFinished >= announced;
    }
    return true;
}

BookMarkData SQLiteTool::GetBookMarkData()
{
    return readTable(Bookmarks);
}

BookMarkData SQLiteTool::GetBreakPointData()
{
    return readTable(Breakpoints);
}

BookMarkData SQLiteTool::readTable(Table table)
{
    QMutexLocker locker(&m_mutex);
    BookMarkData& cache = m_cache[table];
    QSqlDatabase db;
    if (m_connected && cache.isEmpty() && connection(db)) {
        const QString name = QLatin1String(tableName(table));
        const QString idColumn = db.record(name).fieldName(0);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (query.exec(QStringLiteral("SELECT * FROM [%1] order by [%2]").arg(name, idColumn))) {
            while (query.next()) {
                BookMark record(query.value(1).toString().simplified(), query.value(2).toString().simplified(),
                                query.value(3).toInt(), query.value(4).toString().simplified());
                cache[record.projectname][record.filename].append(record);
            }
        } else {
            qDebug().noquote() << query.lastError().text();
        }
    }
    return cache;
}

void SQLiteTool::DelOneBookData(QString project, QString file, int line)
{
    QMutexLocker locker(&m_mutex);
    QSqlDatabase db;
    if (!m_connected || !connection(db))
        return;
    if (run(db, QStringLiteral("DELETE FROM [BookMark] WHERE projectname=? AND filename=? AND line=?"),
            {project, file, line}, "SQLiteTool : delete ")) {
        qDebug() << "SQLiteTool : delete ok ";
        m_cache[Bookmarks].clear();
    }
}

void SQLiteTool::DelBookData(QString project, QString file, bool prefix)
{
    deleteRows(Bookmarks, project, file, prefix);
}

void SQLiteTool::DelBreakPointData(QString project, QString file, bool prefix)
{
    deleteRows(Breakpoints, project, file, prefix);
}

void SQLiteTool::deleteRows(Table table, const QString& project, const QString& file, bool prefix)
{
    QMutexLocker locker(&m_mutex);
    QSqlDatabase db;
    if (!m_connected || !connection(db))
        return;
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
    if (run(db, sql, values, "SQLiteTool : delete ")) {
        qDebug() << "SQLiteTool : delete ok ";
        m_cache[table].clear();
    }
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
    QMutexLocker locker(&m_mutex);
    QSqlDatabase db;
    if (!m_connected || !connection(db))
        return;
    const char* failure = table == Bookmarks ? "SQLiteTool : delete all" : "SQLiteTool : delete al ";
    if (run(db, QStringLiteral("DELETE FROM [%1]").arg(QLatin1String(tableName(table))), {}, failure)) {
        qDebug() << "SQLiteTool : delete all ok ";
        m_cache[table].clear();
    }
}

void SQLiteTool::UpdateBookData(QList<BookMark>& records)
{
    replaceFile(Bookmarks, records);
}

void SQLiteTool::UpdateBreakPointData(QList<BookMark>& records)
{
    replaceFile(Breakpoints, records);
}

void SQLiteTool::replaceFile(Table table, const QList<BookMark>& records)
{
    QMutexLocker locker(&m_mutex);
    QSqlDatabase db;
    if (!m_connected || records.isEmpty() || !connection(db))
        return;
    const QString name = QLatin1String(tableName(table));
    const QString project = records.first().projectname;
    const QString file = records.first().filename;

    // The old rows go and the new ones come in one step: no reader sees the
    // file without its records, and a failure leaves the old ones.
    Transaction transaction(db);
    if (!run(db, QStringLiteral("DELETE FROM [%1] WHERE projectname=? AND filename=?").arg(name), {project, file},
             "SQLiteTool : delete "))
        return;
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO [%1](projectname, filename, line, content) VALUES(?,?,?,?)").arg(name))) {
        qDebug().noquote() << "SQLiteTool : add " << insert.lastError().text();
        return;
    }
    bool stored = false;
    for (const BookMark& record : records) {
        insert.addBindValue(project);
        insert.addBindValue(file);
        insert.addBindValue(record.line);
        insert.addBindValue(record.content);
        if (insert.exec()) {
            stored = true;
        } else {
            qDebug().noquote() << "SQLiteTool : add " << insert.lastError().text();
            // Breakpoints are written whole or not at all.
            if (table == Breakpoints)
                return;
        }
    }
    if (!transaction.commit())
        return;
    if (stored)
        qDebug() << "SQLiteTool : add ok ";
    m_cache[table].clear();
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
    QMutexLocker locker(&m_mutex);
    QSqlDatabase db;
    if (!m_connected || !connection(db))
        return;
    const bool bookmarks = table == Bookmarks;
    const char* what = bookmarks ? "UpdateBookDataUseProjectname" : "UpdateBreakPointDataUseProjectname";
    const QByteArray failure = QByteArray("SQLiteTool : ") + what + ' ';
    if (run(db, QStringLiteral("UPDATE [%1] SET projectname =? WHERE projectname=?").arg(QLatin1String(tableName(table))),
            {newProject, oldProject}, failure.constData())) {
        qDebug().noquote() << QLatin1String("SQLiteTool : ") + QLatin1String(what) + QLatin1String(" ok ");
        m_cache[table].clear();
    }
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
    QMutexLocker locker(&m_mutex);
    QSqlDatabase db;
    if (!m_connected || !connection(db))
        return;
    const char* what = table == Bookmarks ? "UpdateBookDataUseFilename" : "UpdateBreakPointDataUseFilename";
    const QByteArray failure = QByteArray("SQLiteTool : ") + what + ' ';
    if (run(db,
            QStringLiteral("UPDATE [%1] SET filename =? WHERE projectname=? AND filename=?")
                .arg(QLatin1String(tableName(table))),
            {newFile, project, oldFile}, failure.constData())) {
        qDebug().noquote() << QLatin1String("SQLiteTool : ") + QLatin1String(what) + QLatin1String(" ok ");
        if (emptyCache)
            m_cache[table].clear();
    }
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
    QMutexLocker locker(&m_mutex);
    QSqlDatabase db;
    if (!m_connected || oldFolder.isEmpty() || !connection(db))
        return;
    const char* what = table == Bookmarks ? "UpdateBookDataUseFilename" : "UpdateBreakPointDataUseFilename";
    const QByteArray failure = QByteArray("SQLiteTool : ") + what + ' ';
    // Every key of the project that begins with the old folder key gets the
    // new one in its place, in one statement: the rest of the key is kept
    // as it is, even when it repeats the folder's name.
    int changed = 0;
    if (run(db,
            QStringLiteral("UPDATE [%1] SET filename = ? || substr(filename, length(?) + 1) "
                           "WHERE projectname=? AND substr(filename,1,length(?))=?")
                .arg(QLatin1String(tableName(table))),
            {newFolder, oldFolder, project, oldFolder, oldFolder}, failure.constData(), &changed)) {
        if (changed > 0) {
            qDebug().noquote() << QLatin1String("SQLiteTool : ") + QLatin1String(what) + QLatin1String(" ok ");
            m_cache[table].clear();
        }
    }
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
    const BookMarkData stored = GetBreakPointData();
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
        if (write) {
            QList<BookMark> copy = records;
            UpdateBreakPointData(copy);
        }
        return;
    }
    if (keyed && stored.value(project).contains(file))
        DelBreakPointData(project, file, false);
}
