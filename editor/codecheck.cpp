#include "editor/codecheck.h"

#include <QDebug>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QTextCodec>

#include <cerrno>
#include <limits>
#include <memory>
#include <string>

#include <lua.hpp>

#include "base/luamodulepath.h"
#include "base/regularfile.h"
#include "editor/textfile.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "common/seams.h"

namespace {

QTextCodec* utf8Codec()
{
    return QTextCodec::codecForName("utf-8");
}

struct LuaStateCloser {
    void operator()(lua_State* state) const { lua_close(state); }
};
using LuaStatePtr = std::unique_ptr<lua_State, LuaStateCloser>;

QString luaMessage(lua_State* state, int index)
{
    size_t length = 0;
    const char* message = lua_tolstring(state, index, &length);
    if (!message)
        return QStringLiteral("(error object is not a string)");
    return QString::fromUtf8(message, int(length));
}

// Every step that may raise a Lua error runs inside lua_pcall: errors unwind
// as exceptions and must never leave the library unprotected.
int openLibraries(lua_State* state)
{
    luaL_openlibs(state);
    return 0;
}

int collectGarbage(lua_State* state)
{
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}

int appendPackagePath(lua_State* state)
{
    const QByteArray* entry = static_cast<const QByteArray*>(lua_touserdata(state, 1));
    lua_getglobal(state, "package");
    lua_getfield(state, -1, "path");
    const char* old = lua_tostring(state, -1);
    lua_pushfstring(state, "%s;%s", old, entry->constData());
    lua_setfield(state, -3, "path");
    lua_pop(state, 2);
    return 0;
}

struct IndentCall {
    const char* function;
    const QByteArray* line;
    int results;
    lua_Integer values[2];
};

int callIndentFunction(lua_State* state)
{
    IndentCall* call = static_cast<IndentCall*>(lua_touserdata(state, 1));
    lua_getglobal(state, call->function);
    lua_pushlstring(state, call->line->constData(), size_t(call->line->size()));
    lua_call(state, 1, call->results);
    for (int i = 0; i < call->results; ++i)
        call->values[i] = lua_tointegerx(state, i - call->results, nullptr);
    return 0;
}

bool runIndentFunction(lua_State* state, IndentCall& call)
{
    lua_pushcfunction(state, callIndentFunction);
    lua_pushlightuserdata(state, &call);
    if (lua_pcall(state, 1, 0, 0) != LUA_OK) {
        qCritical().noquote() << luaMessage(state, -1);
        lua_pop(state, 1);
        return false;
    }
    return true;
}

// No Lua text nests deeper than the parser's limit of 200 levels (its
// LUAI_MAXCCALLS), so no indent needs more tabs than that, whatever the
// formatter script returns.
constexpr qint64 kDeepestIndent = 200;

qint64 clampIndent(qint64 level)
{
    return qBound<qint64>(0, level, kDeepestIndent);
}

int toInt(lua_Integer value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

// Parses with comments kept; the nesting limit counts as a failed parse
// whose report is the exception's text.
bool parseJson(const QString& text, Json::Value& root, QString& report)
{
    const QByteArray bytes = text.toUtf8();
    Json::Reader reader;
    try {
        if (reader.parse(std::string(bytes.constData(), size_t(bytes.size())), root, true))
            return true;
        const std::string messages = reader.getFormatedErrorMessages();
        report = QString::fromUtf8(messages.data(), int(messages.size()));
    } catch (const Json::Exception& e) {
        report = QString::fromUtf8(e.what());
    }
    return false;
}

// The saved text of a file to check.  A file that is not there leaves text
// empty and passes (nothing to check); one that is there but cannot be taken
// as UTF-8 text (too large, other bytes) is not passed as checked: the
// reason is returned.
QString readSavedText(const QString& path, QString& text)
{
    const QString error = readFile(path, text, utf8Codec());
    if (!error.isEmpty() && QFileInfo(path).isFile() && QFileInfo(path).isReadable())
        return error;
    return QString();
}

// Where each line of a Lua text begins and ends in terms of the lexer: in
// code, or inside a string or comment that spans lines.  Only the layout of
// code may change; text inside a long string (and inside a short string
// continued over a line end) is part of the program, and the lines of a long
// comment are left as the user wrote them.
class LuaLineLexer
{
public:
    struct Line {
        bool startsInside = false;  // the line begins inside a string or long comment
        bool endsInside = false;    // its line end belongs to such a string or comment
    };

    Line next(const QString& line, bool first)
    {
        Line result;
        result.startsInside = m_kind != Code;
        int i = 0;
        const int n = line.size();
        if (first && m_kind == Code && line.startsWith(QLatin1Char('#')))
            i = n;  // "#!": the loader skips the first line
        m_escapedLineEnd = false;  // the line feed before this line was taken
        while (i < n) {
            switch (m_kind) {
            case Code:
                i = scanCode(line, i);
                break;
            case LineComment:
                i = scanLineComment(line, i);
                break;
            case ShortString:
                i = scanShortString(line, i);
                break;
            case LongString:
            case LongComment:
                i = scanLong(line, i);
                break;
            }
        }
        // The line feed.
        switch (m_kind) {
        case Code:
            break;
        case LineComment:
            m_kind = Code;
            break;
        case ShortString:
            if (m_escapedLineEnd || m_skipSpace)
                result.endsInside = true;
            else
                m_kind = Code;  // an unfinished string: the text does not compile
            break;
        case LongString:
        case LongComment:
            result.endsInside = true;
            break;
        }
        return result;
    }

private:
    enum Kind { Code, LineComment, ShortString, LongString, LongComment };

    static bool isLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

    // The level of a long bracket "[", "="..., "[" at i, or -1.
    static int openingLevel(const QString& line, int i)
    {
        if (i >= line.size() || line.at(i) != QLatin1Char('['))
            return -1;
        int j = i + 1;
        while (j < line.size() && line.at(j) == QLatin1Char('='))
            ++j;
        return j < line.size() && line.at(j) == QLatin1Char('[') ? j - i - 1 : -1;
    }

    int scanCode(const QString& line, int i)
    {
        const QChar c = line.at(i);
        if (c == QLatin1Char('-') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('-')) {
            const int level = openingLevel(line, i + 2);
            if (level < 0) {
                m_kind = LineComment;
                return i + 2;
            }
            m_kind = LongComment;
            m_level = level;
            return i + 2 + level + 2;
        }
        if (c == QLatin1Char('[')) {
            const int level = openingLevel(line, i);
            if (level >= 0) {
                m_kind = LongString;
                m_level = level;
                return i + level + 2;
            }
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            m_kind = ShortString;
            m_quote = c;
            m_skipSpace = false;
            m_escapedLineEnd = false;
        }
        return i + 1;
    }

    int scanLineComment(const QString& line, int i)
    {
        // A carriage return alone ends a line for Lua too.
        if (line.at(i) == QLatin1Char('\r'))
            m_kind = Code;
        return i + 1;
    }

    int scanShortString(const QString& line, int i)
    {
        const QChar c = line.at(i);
        if (m_skipSpace) {
            if (c.isSpace() && c.unicode() < 0x80)
                return i + 1;
            m_skipSpace = false;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= line.size()) {
                m_escapedLineEnd = true;  // the string goes on after the line feed
                return i + 1;
            }
            const QChar escaped = line.at(i + 1);
            if (escaped == QLatin1Char('z'))
                m_skipSpace = true;
            else if (escaped == QLatin1Char('\r') && i + 2 >= line.size())
                m_escapedLineEnd = true;  // "\" before a CR LF pair
            return i + 2;
        }
        if (c == m_quote || isLineBreak(c))
            m_kind = Code;  // closed, or an unfinished string
        return i + 1;
    }

    int scanLong(const QString& line, int i)
    {
        const QString closing = QLatin1Char(']') + QString(m_level, QLatin1Char('=')) + QLatin1Char(']');
        const int end = line.indexOf(closing, i);
        if (end < 0)
            return line.size();
        m_kind = Code;
        return end + closing.size();
    }

    Kind m_kind = Code;
    int m_level = 0;
    QChar m_quote;
    bool m_skipSpace = false;       // after "\z": white space, line feeds too, is skipped
    bool m_escapedLineEnd = false;  // the line ends with "\": the line feed belongs to the string
};

// Leading white space removed, trailing white space too unless it belongs to
// a string or comment that goes on past the line end.
QString trimCode(const QString& line, bool keepEnd)
{
    if (!keepEnd)
        return line.trimmed();
    int start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    return line.mid(start);
}

} // namespace

QString checkLuaCode(const QString& path, lua_State* state, QString text)
{
    if (text.isEmpty()) {
        if (path.isEmpty() || !path.endsWith(QLatin1String(".lua"), Qt::CaseInsensitive))
            return QString();
        const QString error = readSavedText(path, text);
        if (!error.isEmpty())
            return error;
    }
    if (text.isEmpty())
        return QString();

    // Only files of a project's source or UI folder are compiled.  One
    // pattern object per call: checks run on several threads at once.
    const QRegularExpression pattern(QStringLiteral("/([^/]+)/qmr/((src)|(ui))"));
    const QRegularExpressionMatch match = pattern.match(path);
    if (!match.hasMatch())
        return QString();
    const QString project = match.captured(1);
    const QString filePart = path.mid(match.capturedEnd(0) + 1);
    // The output pane reads project, file and line back from Lua's message
    // for this chunk name.
    const QByteArray chunkName = QStringLiteral("%1->%2").arg(project, filePart).toUtf8();
    const QByteArray bytes = text.toUtf8();

    const int top = lua_gettop(state);
    // Everything the compiler allocates stays alive until the load ends, so
    // collecting during the load would only walk the garbage of earlier
    // checks; the garbage is swept once afterwards instead.
    const bool collecting = lua_gc(state, LUA_GCISRUNNING, 0) != 0;
    lua_gc(state, LUA_GCSTOP, 0);
    QString result;
    if (luaL_loadbufferx(state, bytes.constData(), size_t(bytes.size()), chunkName.constData(), nullptr) != LUA_OK)
        result = luaMessage(state, -1);
    // The chunk is never run; dropping it keeps a long-lived state from
    // growing with every check.
    lua_settop(state, top);
    if (collecting) {
        lua_pushcfunction(state, collectGarbage);
        if (lua_pcall(state, 0, 0, 0) != LUA_OK)
            lua_pop(state, 1);
        lua_gc(state, LUA_GCRESTART, 0);
    }
    return result;
}

QString checkJsonCode(const QString& path, QString text)
{
    if (text.isEmpty()) {
        if (path.isEmpty() || !path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
            return QString();
        const QString error = readSavedText(path, text);
        if (!error.isEmpty())
            return error;
    }
    if (text.isEmpty())
        return QString();
    Json::Value root(Json::nullValue);
    QString report;
    if (parseJson(text, root, report))
        return QString();
    return QStringLiteral("%1:%2").arg(path, report);
}

QString sortJsonCode(const QString& code, QString& out)
{
    if (code.isEmpty())
        return QString();
    Json::Value root(Json::nullValue);
    QString report;
    if (!parseJson(code, root, report))
        return report;
    // The styled text may hold zero bytes (comments are kept as written).
    const std::string styled = root.toStyledString(false);
    out = QString::fromUtf8(styled.data(), int(styled.size()));
    return QString();
}

QString sortLuaCode(const QString& code, QString& out)
{
    const QStringList lines = code.split(QLatin1Char('\n'));
    QString script;
    const QString error = readFile(Seams::programDir() + QStringLiteral("/configCatchColor.lua"), script, utf8Codec());
    if (!error.isEmpty())
        return error;

    LuaStatePtr state(luaL_newstate());
    if (!state)
        return QObject::tr("sort code failed! ") + systemErrorText(ENOMEM);
    lua_pushcfunction(state.get(), openLibraries);
    int status = lua_pcall(state.get(), 0, 0, 0);
    if (status == LUA_OK) {
        addLuaPath(state.get(), utf8Codec());
        const QByteArray bytes = script.toUtf8();
        status = luaL_loadstring(state.get(), bytes.constData());
        if (status == LUA_OK)
            status = lua_pcall(state.get(), 0, LUA_MULTRET, 0);
    }
    if (status != LUA_OK) {
        const QString result = QObject::tr("sort code failed! ") + luaMessage(state.get(), -1);
        qCritical().noquote() << result;
        return result;
    }
    lua_settop(state.get(), 0);

    qint64 level = 0;
    QString formatted;
    LuaLineLexer lexer;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& original = lines.at(i);
        const LuaLineLexer::Line where = lexer.next(original, i == 0);
        QString trimmed = original;
        int dec = 0, back = 0, inc = 0;
        // The script sees every line, so that it can follow strings and
        // comments across lines itself.
        analysisCode(trimmed, state.get(), dec, back, inc);
        if (where.startsInside) {
            formatted += original;
        } else {
            formatted += getWordSpace(int(clampIndent(level - dec)));
            formatted += trimCode(original, where.endsInside);
        }
        formatted += QLatin1Char('\n');
        level = clampIndent(level + inc - back);
    }
    out += formatted;
    if (!out.isEmpty())
        out.chop(1);
    return QString();
}

bool analysisCode(QString& line, lua_State* state, int& dec, int& back, int& inc)
{
    line = line.trimmed();
    if (line.simplified().isEmpty())
        return true;
    const QByteArray bytes = line.toUtf8();

    IndentCall decCall{"isdecindent", &bytes, 2, {0, 0}};
    if (!runIndentFunction(state, decCall))
        return false;
    dec = toInt(decCall.values[0]);
    back = toInt(decCall.values[1]);

    IndentCall incCall{"isincindent", &bytes, 1, {0, 0}};
    if (!runIndentFunction(state, incCall))
        return false;
    inc = toInt(incCall.values[0]);
    return true;
}

QString getWordSpace(int count)
{
    if (count <= 0)
        return QString();
    return QString(count, QLatin1Char('\t'));
}

void addLuaPath(lua_State* state, QTextCodec* codec)
{
    if (!state)
        return;
    if (!codec)
        codec = utf8Codec();
    QString unsearchable;
    const QByteArray entry = luaModulePath(codec->fromUnicode(Seams::programDir()), {"?.lua"}, &unsearchable);
    if (entry.isEmpty()) {
        qCritical().noquote() << "package.path not extended:" << unsearchable;
        return;
    }
    lua_pushcfunction(state, appendPackagePath);
    lua_pushlightuserdata(state, const_cast<QByteArray*>(&entry));
    if (lua_pcall(state, 1, 0, 0) != LUA_OK) {
        qCritical().noquote() << "package.path not extended:" << luaMessage(state, -1);
        lua_pop(state, 1);
    }
}
