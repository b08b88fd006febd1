#pragma once
// Read access to the API database "sys.db": one table per interface
// language, one row per script function, grouped into categories.
//
// Every reader has a connection of its own name, so it never replaces the
// bookmark store's connection nor another reader's, whichever is opened
// first and on whichever thread.  A reader is used only on the thread that
// made it.
//
// The file lies beside the program but is not the program's own: it is read
// as outside input.  A view or a trigger in place of the table is refused, a
// table larger than the reader takes is refused before it is sorted (the
// sort would spill into temporary files), and every read is bounded in the
// engine's work and can be stopped from another thread at any moment.

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <atomic>

#include "common/storefiles.h"

// One API function as a row of an API table.
struct CommandUnit {
    QString name;         // column 1, simplified
    QString group;        // column 2, as stored
    QString prototypes;   // column 3: prototype lines joined by CR LF
    QString description;  // column 4
    QString parameters;   // column 5: Markdown table rows
    QString example;      // column 6
    QString extra;        // column 7, empty for a seven-column table
};

// What one read of an API table may take.  The shipped tables hold a few
// hundred functions of a few kilobytes each.
struct ApiReadLimits {
    qint64 steps = 50000000;          // the engine's instructions for the whole read
    int rows = 200000;
    qint64 bytes = 64 * 1024 * 1024;  // the columns read, all rows together
    int valueBytes = 1024 * 1024;     // one text of one row
};

class ManageSql
{
public:
    // An empty path reads "sys.db" in the program's folder.  A read stops as
    // soon as *stop (if given; it must outlive the reader) is set.
    explicit ManageSql(const QString& path = QString(), const ApiReadLimits& limits = ApiReadLimits(),
                       const std::atomic<bool>* stop = nullptr);
    ~ManageSql();
    ManageSql(const ManageSql&) = delete;
    ManageSql& operator=(const ManageSql&) = delete;

    // Opens the database read-only; false (the driver's error at debug
    // level) when it cannot be opened or is no regular file.
    bool openDataBase();

    // Reads the whole table in the order of its first column and appends one
    // category per distinct simplified column 2 (in first-seen order) with
    // its functions.  False, with the lists untouched, when the file cannot
    // be read as a database, or the table is missing, is no plain table, has
    // fewer than seven columns, is larger than the limits, cannot be read or
    // the read was stopped.
    bool getFunction(const QString& table, QStringList& categories, QList<QList<CommandUnit>>& units);

    QString path() const { return m_path; }
    QString connectionName() const { return m_connection; }

    // The program folder's "sys.db".
    static QString defaultPath();

private:
    // The rows of the table into the (empty) lists; a failed statement's
    // error goes to error.
    bool readTable(const QString& table, QStringList& categories, QList<QList<CommandUnit>>& units,
                   QSqlError* error);
    bool stopRequested() const;
    // Gives up the file: files of it are no regular file (told once a run).
    void refuse(const RefusedFiles& files);

    QString m_path;
    QString m_openError;  // why the last open failed
    bool m_refused = false;  // files of it cannot be read
    QString m_connection;
    ApiReadLimits m_limits;
    const std::atomic<bool>* m_stop;
    QSqlDatabase m_db;
};
