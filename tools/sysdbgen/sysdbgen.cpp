// Builds the API database "sys.db" from its source, a Lua data file
// (commands/sysdb/sysapi.lua).  Usage: tavrin_sysdbgen <source.lua> <out.db>
//
// Each interface language gets one table, sys_function_cn and
// sys_function_en, with the columns the API reader relies on:
//   0 id (sort key), 1 name, 2 category, 3 prototypes (lines joined by CR LF),
//   4 description, 5 parameters (Markdown table rows), 6 example, 7 extra.
// The database is written beside the output and renamed into place, so a
// failed run never leaves a half-written file behind.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <lua.hpp>

namespace {

// One API entry in one language; the fields fill the table's columns in order after id.
struct Row {
    QString name;
    QString category;
    QString prototypes;
    QString description;
    QString parameters;
    QString example;
    QString extra;
};

[[noreturn]] void fail(const QString& message)
{
    // Exits with 1, which tells a bad source apart from the usage error's 2.
    std::fprintf(stderr, "sysdbgen: %s\n", qPrintable(message));
    std::exit(1);
}

// Only a true Lua string is taken, so a number is not converted. An optional field that is nil
// gives a null QString, and any other type fails. The field is popped either way, so the stack
// stays as it was.
QString fieldString(lua_State* L, int table, const char* key, const QString& where, bool required = true)
{
    lua_getfield(L, table, key);
    QString value;
    if (lua_type(L, -1) == LUA_TSTRING)
        value = QString::fromUtf8(lua_tostring(L, -1));
    else if (required || !lua_isnil(L, -1))
        fail(QStringLiteral("%1: field %2 must be a string").arg(where, QLatin1String(key)));
    lua_pop(L, 1);
    return value;
}

QStringList stringList(lua_State* L, int table, const QString& where)
{
    QStringList list;
    // luaL_len may run a __len metamethod; items 1 to n are then read with rawgeti. An empty table
    // gives an empty list, and {"a","b"} gives ["a","b"].
    const lua_Integer n = luaL_len(L, table);
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, table, i);
        if (lua_type(L, -1) != LUA_TSTRING)
            fail(QStringLiteral("%1: item %2 must be a string").arg(where).arg(i));
        list << QString::fromUtf8(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    return list;
}

// The parameter table as Markdown rows; the help pop-up reformats it.
QString parameterTable(lua_State* L, int params, const QString& language, const QString& where)
{
    const lua_Integer n = luaL_len(L, params);
    // With no parameters the column gets no table, just a null string that notNull later stores as
    // "".
    if (n == 0)
        return QString();
    QStringList rows;
    rows << (language == QLatin1String("cn") ? QStringLiteral("|参数|类型|说明|") : QStringLiteral("|parameter|type|description|"));
    rows << QStringLiteral("|:-:|:-:|:-:|");
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, params, i);
        if (!lua_istable(L, -1))
            fail(QStringLiteral("%1: parameter %2 must be a table").arg(where).arg(i));
        const QStringList cells = stringList(L, lua_gettop(L), where);
        if (cells.size() != 3)
            fail(QStringLiteral("%1: parameter %2 needs name, type and meaning").arg(where).arg(i));
        for (const QString& cell : cells) {
            // A bar would split the cell, a colon would be taken for the
            // separator the pop-up puts after the name.
            if (cell.contains(QLatin1Char('|')) || cell.contains(QLatin1Char(':')) || cell.trimmed().isEmpty())
                fail(QStringLiteral("%1: parameter cell \"%2\" is empty or holds a bar or a colon").arg(where, cell));
        }
        // For params {{"x","number","value"}} in English the result is
        // "|parameter|type|description|", "|:-:|:-:|:-:|", "|x|number|value|" joined by CR LF.
        rows << QLatin1Char('|') + cells.join(QLatin1Char('|')) + QLatin1Char('|');
        lua_pop(L, 1);
    }
    return rows.join(QStringLiteral("\r\n"));
}

QList<Row> readRows(lua_State* L, const QString& language, const QHash<QString, QString>& categoryNames)
{
    QList<Row> rows;
    lua_getglobal(L, "functions");
    if (!lua_istable(L, -1))
        fail(QStringLiteral("the source has no table `functions`"));
    // functions stays at this stack index while each entry is pushed above it.
    const int functions = lua_gettop(L);
    const lua_Integer n = luaL_len(L, functions);
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, functions, i);
        const int entry = lua_gettop(L);
        if (!lua_istable(L, entry))
            fail(QStringLiteral("functions[%1] is not a table").arg(i));
        Row row;
        row.name = fieldString(L, entry, "name", QStringLiteral("functions[%1]").arg(i));
        // The entry's name labels every later error message for it.
        const QString where = row.name;
        const QString key = fieldString(L, entry, "category", where);
        // The category key must be one read from categories for this language; the row stores that
        // language's name, not the key.
        if (!categoryNames.contains(key))
            fail(QStringLiteral("%1: unknown category %2").arg(where, key));
        row.category = categoryNames.value(key);
        row.extra = fieldString(L, entry, "kind", where);

        lua_getfield(L, entry, "prototypes");
        if (!lua_istable(L, -1))
            fail(QStringLiteral("%1: prototypes must be a list").arg(where));
        const QStringList prototypes = stringList(L, lua_gettop(L), where);
        lua_pop(L, 1);
        if (prototypes.isEmpty())
            fail(QStringLiteral("%1: no prototype").arg(where));
        row.prototypes = prototypes.join(QStringLiteral("\r\n"));

        // The per-language texts live in a subtable named by the language, such as entry.cn.
        lua_getfield(L, entry, language.toUtf8().constData());
        if (!lua_istable(L, -1))
            fail(QStringLiteral("%1: no %2 texts").arg(where, language));
        const int texts = lua_gettop(L);
        row.description = fieldString(L, texts, "description", where);
        if (row.description.contains(QLatin1Char('|')))
            fail(QStringLiteral("%1: a description holds no vertical bar").arg(where));
        lua_getfield(L, texts, "params");
        if (!lua_istable(L, -1))
            fail(QStringLiteral("%1: params must be a list").arg(where));
        row.parameters = parameterTable(L, lua_gettop(L), language, where);
        // Pops params and the language subtable, leaving the entry on top.
        lua_pop(L, 2);

        row.example = fieldString(L, entry, "example", where);
        // example_<language> is optional; a non-empty one replaces the shared example, while nil
        // or "" keeps it.
        const QString localExample = fieldString(L, entry, ("example_" + language).toUtf8().constData(), where, false);
        if (!localExample.isEmpty())
            row.example = localExample;
        // Long strings start with a line break that Lua drops; a trailing
        // one would be inserted too.
        while (row.example.endsWith(QLatin1Char('\n')))
            row.example.chop(1);

        rows << row;
        lua_pop(L, 1);
    }
    // Pops functions, so the stack is back to where it was before the call.
    lua_pop(L, 1);
    return rows;
}

// Maps each category key to its name in the given language; a duplicate key keeps the last name
// inserted.
QHash<QString, QString> readCategories(lua_State* L, const QString& language)
{
    QHash<QString, QString> names;
    lua_getglobal(L, "categories");
    if (!lua_istable(L, -1))
        fail(QStringLiteral("the source has no table `categories`"));
    const int categories = lua_gettop(L);
    const lua_Integer n = luaL_len(L, categories);
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, categories, i);
        const QString where = QStringLiteral("categories[%1]").arg(i);
        names.insert(fieldString(L, lua_gettop(L), "key", where),
                     fieldString(L, lua_gettop(L), language.toUtf8().constData(), where));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return names;
}

// An empty text is stored as "", never as NULL.
QString notNull(const QString& text)
{
    // Every column is NOT NULL, so a null string from an absent optional field or an empty
    // parameter list would fail the insert.
    return text.isNull() ? QStringLiteral("") : text;
}

void writeTable(QSqlDatabase& db, const QString& table, const QList<Row>& rows)
{
    QSqlQuery query(db);
    // The table name is quoted in brackets for SQLite; it comes only from the fixed language list
    // in main.
    if (!query.exec(QStringLiteral("CREATE TABLE [%1] (id INTEGER PRIMARY KEY, name TEXT NOT NULL, category TEXT NOT NULL, "
                                   "prototypes TEXT NOT NULL, description TEXT NOT NULL, parameters TEXT NOT NULL, "
                                   "example TEXT NOT NULL, extra TEXT NOT NULL)").arg(table)))
        fail(query.lastError().text());
    if (!query.prepare(QStringLiteral("INSERT INTO [%1] (id, name, category, prototypes, description, parameters, example, extra) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(table)))
        fail(query.lastError().text());
    // Ids count from 1 in the order of the source's functions list, which makes the file's order
    // the sort order.
    int id = 1;
    for (const Row& row : rows) {
        query.addBindValue(id++);
        query.addBindValue(notNull(row.name));
        query.addBindValue(notNull(row.category));
        query.addBindValue(notNull(row.prototypes));
        query.addBindValue(notNull(row.description));
        query.addBindValue(notNull(row.parameters));
        query.addBindValue(notNull(row.example));
        query.addBindValue(notNull(row.extra));
        if (!query.exec())
            fail(QStringLiteral("%1: %2").arg(row.name, query.lastError().text()));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrin_sysdbgen <source.lua> <out.db>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Runs the source as a Lua chunk, which defines the global tables read below; on failure the
    // error message is on the stack top.
    if (luaL_dofile(L, QFile::encodeName(source).constData()) != LUA_OK)
        fail(QString::fromUtf8(lua_tostring(L, -1)));

    const QString temporary = out + QStringLiteral(".part");
    // Drops a leftover .part from an earlier run, so the database starts empty.
    QFile::remove(temporary);
    {
        // Opened inside a block so that db is gone before removeDatabase, which Qt expects when no
        // connection object is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sysdbgen"));
        db.setDatabaseName(temporary);
        if (!db.open())
            fail(db.lastError().text());
        // Both tables go into one transaction, committed once below.
        db.transaction();
        for (const QString& language : {QStringLiteral("cn"), QStringLiteral("en")})
            writeTable(db, QStringLiteral("sys_function_") + language, readRows(L, language, readCategories(L, language)));
        if (!db.commit())
            fail(db.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sysdbgen"));
    lua_close(L);

    // The old file is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(out);
    if (!QFile::rename(temporary, out))
        fail(QStringLiteral("cannot move the database to %1").arg(out));
    return 0;
}
