#pragma once
// Reading an SQLite file that comes from outside the program (the bookmark
// store in the user's folder, the API database beside the program) without
// letting it decide how long, how much or what runs.  A view or a trigger in
// place of a table could run without end, a statement over a large file
// could fill the disk with the engine's temporary files: such names are
// refused, and every statement of a guarded connection stops once it has
// used up its share of the engine's work.

#include <QSqlError>
#include <QString>
#include <QStringList>

#include <atomic>

#include "common/storefiles.h"

class QSqlDatabase;
struct sqlite3;

namespace SqliteGuard {

// The engine's handle of a connection of Qt's SQLite driver; null for any
// other connection.
sqlite3* handleOf(const QSqlDatabase& db);

// name as an SQL name, quoted as the engine quotes it (in double quotes,
// each double quote inside doubled), so that it can only name a table or a
// column, whatever it holds.
QString quotedName(const QString& name);

// The user's words for what the engine reported (its own text is English
// and goes to the log only).
QString errorText(const QSqlError& error);

// No text, blob or row the connection reads or makes may be longer than
// bytes: a longer one fails the statement instead of being loaded whole.
void limitValueLength(const QSqlDatabase& db, int bytes);

// The files the engine opens for the database at path: the file itself and
// its side files (the rollback journal, the write-ahead log and its index).
QStringList databaseFiles(const QString& path);

// The files of the database at path that are there and cannot serve the
// use: no regular file (a pipe, a device, a socket, a folder: the engine
// would wait on a pipe for good, in its first read or in its look for a
// journal left behind), or one this process may not read (or write, when
// the database is written).  Empty when the engine may use the database;
// call at each use.  Also makes every later open of the engine check what
// it opened (see checkEngineOpens).
RefusedFiles refusedDatabaseFiles(const QString& path, StoreUse use);

// From now on, every file the engine opens in this process is opened
// without waiting and kept only when it is a regular file or a folder: a
// pipe put in a side file's place after the look fails the statement
// instead of holding it.  Idempotent; any thread.
void checkEngineOpens();

// While it lives, the engine stops the connection's statements once they
// have run `steps` instructions in all, or as soon as *stop (if given) is
// set; the statement then fails as interrupted.
class StepBudget
{
public:
    StepBudget(const QSqlDatabase& db, qint64 steps, const std::atomic<bool>* stop = nullptr);
    ~StepBudget();
    StepBudget(const StepBudget&) = delete;
    StepBudget& operator=(const StepBudget&) = delete;

    // The instructions ran out.
    bool spent() const { return m_reportsLeft < 0; }
    // *stop ended a statement.
    bool stopped() const { return m_stopped; }

private:
    static int report(void* budget);

    sqlite3* const m_handle;
    const std::atomic<bool>* const m_stop;
    qint64 m_reportsLeft;
    bool m_stopped = false;
};

// What bears the given names in a database.
struct TableCheck {
    enum Kind {
        Plain,    // plain tables without triggers, or nothing
        Foreign,  // a view, an index or a trigger bears or watches a name
        Unknown,  // the file could not be read (error tells why)
    };
    Kind kind = Unknown;
    QString type;   // Foreign: the kind of thing found ("view", "trigger", ...)
    QString name;   // Foreign: its name
    QSqlError error;
};
// Names match without regard to case, as the engine matches them.  The
// look is bounded by steps and stop as a StepBudget bounds it (it takes the
// connection's budget while it runs: call it outside any other).
TableCheck checkPlainTables(QSqlDatabase& db, const QStringList& names, qint64 steps,
                            const std::atomic<bool>* stop = nullptr);

} // namespace SqliteGuard
