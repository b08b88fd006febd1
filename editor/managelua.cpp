/*
 * Finds Lua function declarations by plain text search, either in a QString or in raw bytes held
 * elsewhere. Both scans walk the text line by line, counting lines from 0, and test each line for
 * "function" before doing more. The text between that word and the next "(" is the name,
 * simplified by FunctionUnit; empty names and names still holding a blank are dropped.
 */
#include "editor/managelua.h"

#include <QStringList>

#include <cstring>

FunctionUnit::FunctionUnit(const QString& name_, int line_)
    : line(line_)
    , name(name_.simplified())
{
}

FunctionUnit ManageLua::getFunctionName(const QString& line, int index)
{
    static const QString keyword = QStringLiteral("function");
    // Only the first "function" on a line counts. For "local function M.run (x)" the text between
    // is " M.run ", simplified to "M.run"; for "f = function(x)" it is empty, so no name results.
    const int start = line.indexOf(keyword);
    if (start < 0)
        return FunctionUnit();
    const int paren = line.indexOf(QLatin1Char('('), start);
    if (paren < 0)
        return FunctionUnit();
    const int nameStart = start + keyword.size();
    return FunctionUnit(line.mid(nameStart, paren - nameStart), index);
}

QList<FunctionUnit> ManageLua::getFileFunctions(const QString& text)
{
    // Line by line without splitting the text: a long script has hundreds of
    // thousands of lines and few of them name a function.
    static const QString keyword = QStringLiteral("function");
    QList<FunctionUnit> functions;
    int start = 0;
    // Running while start <= size visits a last line without a newline, and the empty one after a
    // final newline; start then passes size and the loop ends.
    for (int index = 0; start <= text.size(); ++index) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        // A test in place, without copying; only lines holding the keyword are copied for
        // getFunctionName.
        if (QStringRef(&text, start, end - start).indexOf(keyword) >= 0) {
            const FunctionUnit unit = getFunctionName(text.mid(start, end - start), index);
            if (!unit.name.isEmpty() && !unit.name.contains(QLatin1Char(' ')))
                functions.append(unit);
        }
        start = end + 1;
    }
    return functions;
}

QList<FunctionUnit> ManageLua::getFileFunctions(const char* bytes, qint64 size, bool utf8, int most, int* stoppedAt)
{
    if (stoppedAt)
        *stoppedAt = -1;
    static const char keyword[] = "function";
    const size_t keywordSize = sizeof keyword - 1;
    QList<FunctionUnit> functions;
    const char* const end = bytes + size;
    const char* start = bytes;
    for (int index = 0; start <= end; ++index) {
        const char* feed = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        const char* lineEnd = feed ? feed : end;
        // The keyword is searched only within this line, and the "(" from the keyword's end to the
        // line's end.
        const void* found = ::memmem(start, size_t(lineEnd - start), keyword, keywordSize);
        if (found) {
            const char* nameStart = static_cast<const char*>(found) + keywordSize;
            const void* paren = std::memchr(nameStart, '(', size_t(lineEnd - nameStart));
            if (paren) {
                const int length = int(static_cast<const char*>(paren) - nameStart);
                // Only the name's bytes are decoded, in the encoding the caller names.
                const FunctionUnit unit(utf8 ? QString::fromUtf8(nameStart, length) : QString::fromLatin1(nameStart, length),
                                        index);
                if (!unit.name.isEmpty() && !unit.name.contains(QLatin1Char(' '))) {
                    // With most = 2, the third accepted name is not added: its line goes to
                    // stoppedAt and the scan ends. Names rejected as empty or holding a blank do
                    // not count.
                    if (functions.size() >= most) {
                        if (stoppedAt)
                            *stoppedAt = index;
                        break;
                    }
                    functions.append(unit);
                }
            }
        }
        // The last line has no newline; moving start past it would leave the buffer.
        if (!feed)
            break;
        start = feed + 1;
    }
    return functions;
}
