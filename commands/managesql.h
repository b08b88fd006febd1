#pragma once
// Read access to the API database "sys.db": one table per interface
// language, one row per script function, grouped into categories.
//
// Every reader has a connection of its own name, so it never replaces the
// bookmark store's connection nor another reader's, whichever is opened
// first and on whichever thread.  A reader is used only on the thread that
// made it.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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

class ManageSql
{
public:
    // An empty path reads "sys.db" in the program's folder.
    explicit ManageSql(const QString& path = QString());
    ~ManageSql();
    ManageSql(const ManageSql&) = delete;
    ManageSql& operator=(const ManageSql&) = delete;

    // Opens the database read-only; false (the driver's error at debug
    // level) when it cannot be opened.
    bool openDataBase();

    // Reads the whole table in the order of its first column and appends one
    // category per distinct simplified column 2 (in first-seen order) with
    // its functions.  False, with the lists untouched, when the table is
    // missing, has fewer than seven columns or cannot be read.
    bool getFunction(const QString& table, QStringList& categories, QList<QList<CommandUnit>>& units);

    QString path() const { return m_path; }
    QString connectionName() const { return m_connection; }

    // The program folder's "sys.db".
    static QString defaultPath();

private:
    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
};
