#pragma once
// The API list as the panel and the Lua editor's call tips use it: read once
// from the API database, off the GUI thread, into a value that is never
// changed afterwards.  The GUI thread fills the list's model and the lexer's
// call-tip list from it.

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

#include "commands/managesql.h"

class QsciAPIs;
class QStandardItem;
class QStandardItemModel;

// The six texts of an API function joined by "$$$$" (name, prototypes,
// description, parameters, example, extra); the list's items carry it.
QString buildCommandRecord(const CommandUnit& unit);

// The call-tip entries of one function, one per non-blank prototype line: a
// typed prototype "ret name(type a, type b)" gives "name(type,type)", any
// other line is kept as it is; every ":" becomes ".".
QStringList callTipEntries(const CommandUnit& unit);

// The API table of an interface language: "sys_function_en" for 2, else
// "sys_function_cn".
QString apiTableName(int language);

struct ApiIndex {
    bool loaded = false;                 // false: the table could not be read
    QStringList categories;
    QList<QList<CommandUnit>> units;     // units[i] belong to categories[i]
    QList<QStringList> records;          // records[i][j]: buildCommandRecord(units[i][j])
    QStringList callTips;                // the functions' entries, then the lexer words
};

// Reads `table` of the database at `path` with a reader of its own on the
// calling thread and prepares everything the GUI thread needs.  The lexer's
// library words are added after the functions' entries, only when the table
// was read.  Setting *stop ends the load at once (the index is then not
// loaded): the program does not wait for it on its way out.
ApiIndex loadApiIndex(const QString& path, const QString& table, const QStringList& lexerWords,
                      std::shared_ptr<const std::atomic<bool>> stop = nullptr);

// Appends the index's categories with their functions to the API list's
// model (GUI thread).
void fillApiList(const ApiIndex& index, QStandardItemModel* model);

// Adds the index's call-tip entries to the list, with the dots of a
// qualified name replaced by `separator`: the list joins a qualified name's
// words with the lexer's first word separator (":" for Lua).  Does not
// prepare the list.
void addCallTips(const ApiIndex& index, QsciAPIs* apis, const QString& separator);

// A top-level row of the panel's trees (an API category, a snippet, a
// script function): 126 by 28, point size 10, grey, not editable.
QStandardItem* makePanelListItem(const QString& text);
