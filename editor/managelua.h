#pragma once
// The functions a Lua script declares, found by a plain text scan for the
// command panel's list of script functions.  Not a parser: on each line the
// first word "function" followed later by "(" names a function.

#include <QList>
#include <QString>

#include <climits>

struct FunctionUnit {
    FunctionUnit() = default;
    // The name is simplified (runs of white space become one blank, the ends
    // are trimmed).
    FunctionUnit(const QString& name, int line);

    int line = -1; // counted from 0
    QString name;
};

class ManageLua {
public:
    ManageLua() = default;
    ~ManageLua() = default;

    // The functions of a whole script, in line order.  A name holding a blank
    // is not a function name and is left out.
    QList<FunctionUnit> getFileFunctions(const QString& text);
    // The same over a script's bytes as the editor engine holds them (UTF-8,
    // or Latin-1 when utf8 is false), read in place: only the names are
    // decoded, so a large document is not converted on every change.  The
    // list stops before its (most + 1)th function; stoppedAt (when asked
    // for) is then that function's line, else -1.
    QList<FunctionUnit> getFileFunctions(const char* bytes, qint64 size, bool utf8 = true, int most = INT_MAX,
                                         int* stoppedAt = nullptr);

    // The function declared on one line, with index as its line; line -1 and
    // an empty name when there is none.
    FunctionUnit getFunctionName(const QString& line, int index);
};
