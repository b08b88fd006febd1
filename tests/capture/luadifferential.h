#pragma once
// Random calls of the string functions of patterns and repetition
// (string.find, match, gmatch, gsub, rep) and of table.insert, remove and
// move, run in two states, for comparing the code test's state with a
// plain one:
// patterns from the whole pattern grammar (classes and their complements,
// sets with ranges and '^', the four quantifiers, anchors, captures and
// position captures, back-references, %b, %f), malformed ones among them;
// subjects with zero bytes and bytes above 127; every kind of position and
// count argument; replacements as strings with %0-%9 and %%, tables and
// functions; calls as methods of the subject (s:find(...)); long subjects;
// tables and proxies that log every access for the table functions.  A case
// prints as the Lua call that repeats it.

#include <QByteArray>
#include <QString>
#include <QVector>
#include <algorithm>
#include <random>

#include <lua.hpp>

namespace LuaDifferential {

// The replacements gsub cases name, as Lua expressions: a failing case
// prints with the expression in its place.
struct Replacement
{
    const char* name;
    const char* lua;
};
constexpr Replacement kReplacements[] = {
    {"nil", "function() return nil end"},
    {"false", "function() return false end"},
    {"true", "function() return true end"},
    {"first", "function(a) return a end"},
    {"count", "function(...) return select('#', ...) end"},
    {"all", "function(...) return table.concat({...}, '|') end"},
    {"table", "function() return {} end"},
    {"error", "function(a) error('replacement failed on ' .. a) end"},
    {"map", "{a = 'A', b = false, c = true, d = {}, ['1'] = 'one', [1] = 'first', [2] = 2.5, x = 'y%1', ['\\0'] = 'zero'}"},
};

// Loaded in both states with the table of replacements (by name); returns
// the function that runs one case and
// describes its outcome as text: "ok" or "error" and the values or the
// message, every string byte by byte, and what the proxy logged.
// Replacement tables and functions and the proxies the table functions work
// on are named in the case and made here.
constexpr const char kRunner[] = R"lua(
local function text(v)
  local t = type(v)
  if t == 'string' then
    local out = {}
    for i = 1, #v do
      local b = v:byte(i)
      out[i] = (b >= 32 and b < 127 and b ~= 92) and string.char(b) or ('\\' .. b)
    end
    return '"' .. table.concat(out) .. '"'
  elseif t == 'number' then
    return math.type(v) .. ':' .. tostring(v)
  elseif t == 'table' or t == 'function' then
    return t
  end
  return tostring(v)
end
local function all(t)
  local out = {}
  for i = 1, t.n do out[i] = text(t[i]) end
  return table.concat(out, ' ')
end
local replacements = ...
-- A table whose every access goes to log, its length off by delta: a
-- failing case of the table functions prints as a call on proxy(t, delta).
local function proxy(t, log, delta)
  return setmetatable({}, {
    __index = function(_, k) log[#log + 1] = 'get ' .. text(k) return t[k] end,
    __newindex = function(_, k, v) log[#log + 1] = 'set ' .. text(k) .. '=' .. text(v) t[k] = v end,
    __len = function() log[#log + 1] = 'len' return #t + delta end,
  })
end
local deltas = {['proxy'] = 0, ['long proxy'] = 2, ['short proxy'] = -1}
-- The keys of t (integers) in order, with their values.
local function contents(t)
  local keys = {}
  for k in pairs(t) do keys[#keys + 1] = k end
  table.sort(keys)
  for i, k in ipairs(keys) do keys[i] = k .. '=' .. text(t[k]) end
  return '{' .. table.concat(keys, ' ') .. '}'
end
return function(kind, named, method, ...)
  local args = table.pack(...)
  local log = {}
  local ok, result = pcall(function()
    if kind == 'gmatch' then
      local out = {}
      local it = string.gmatch(table.unpack(args, 1, args.n))
      for i = 1, 200 do
        local r = table.pack(it())
        if r[1] == nil then break end
        out[i] = all(r)
      end
      return table.concat(out, ' ; ')
    elseif kind == 'insert' or kind == 'remove' or kind == 'move' then
      local t = args[1]
      local target = deltas[named] and proxy(t, log, deltas[named]) or t
      local r = all(table.pack(table[kind](target, table.unpack(args, 2, args.n))))
      if type(args[5]) == 'table' then r = r .. ' ' .. contents(args[5]) end
      return r .. ' ' .. contents(t)
    end
    if named then args[3] = replacements[named] end
    if method then
      -- Through the strings' metatable, as s:find(...) goes.
      local subject = args[1]
      return all(table.pack(subject[kind](table.unpack(args, 1, args.n))))
    end
    return all(table.pack(string[kind](table.unpack(args, 1, args.n))))
  end)
  return (ok and 'ok ' or 'error ') .. tostring(result) .. ' ' .. table.concat(log, ',')
end
)lua";

// One argument of a call.
struct Arg
{
    enum Type { Nil, Boolean, Integer, Float, String, List };
    Type type = Nil;
    bool boolean = false;
    lua_Integer integer = 0;
    double number = 0;
    QByteArray string;
    QVector<Arg> list;  // a table of these, for the table functions

    static Arg str(const QByteArray& s) { Arg a; a.type = String; a.string = s; return a; }
    static Arg integerArg(lua_Integer i) { Arg a; a.type = Integer; a.integer = i; return a; }
    static Arg floatArg(double d) { Arg a; a.type = Float; a.number = d; return a; }

    void push(lua_State* L) const
    {
        switch (type) {
        case Nil: lua_pushnil(L); break;
        case Boolean: lua_pushboolean(L, boolean); break;
        case Integer: lua_pushinteger(L, integer); break;
        case Float: lua_pushnumber(L, number); break;
        case String: lua_pushlstring(L, string.constData(), size_t(string.size())); break;
        case List:
            lua_createtable(L, list.size(), 0);
            for (int i = 0; i < list.size(); ++i) {
                list.at(i).push(L);
                lua_rawseti(L, -2, i + 1);
            }
            break;
        }
    }

    QByteArray lua() const
    {
        switch (type) {
        case Nil: return "nil";
        case Boolean: return boolean ? "true" : "false";
        case Integer:
            return integer == LUA_MININTEGER ? QByteArray("math.mininteger") : QByteArray::number(qlonglong(integer));
        case Float: return QByteArray::number(number, 'g', 17) + (number == double(qint64(number)) ? ".0" : "");
        case String: {
            QByteArray out = "'";
            for (const char c : string) {
                const auto b = static_cast<unsigned char>(c);
                if (b >= 32 && b < 127 && c != '\\' && c != '\'')
                    out += c;
                else
                    out += '\\' + QByteArray::number(b).rightJustified(3, '0');
            }
            return out + "'";
        }
        case List: {
            QByteArray out = "{";
            for (int i = 0; i < list.size(); ++i)
                out += (i ? ", " : "") + list.at(i).lua();
            return out + "}";
        }
        }
        return QByteArray();
    }
};

struct Case
{
    QByteArray kind;   // find, match, gmatch, gsub, rep, insert, remove or move
    QByteArray named;  // the replacement (gsub) or proxy (table functions) made by the runner, or empty
    QVector<Arg> args;
    bool method = false;  // called as a method of the subject

    bool tableFunction() const { return kind == "insert" || kind == "remove" || kind == "move"; }

    QByteArray replacementLua() const
    {
        for (const Replacement& r : kReplacements) {
            if (named == r.name)
                return r.lua;
        }
        return "<" + named + ">";
    }

    QByteArray proxyDelta() const { return named == "long proxy" ? "2" : named == "short proxy" ? "-1" : "0"; }

    // The call as Lua code (the named function or proxy by its name).
    QByteArray lua() const
    {
        QByteArray out;
        int first = 0;
        if (method) {
            out = "(" + args.at(0).lua() + "):" + kind + "(";
            first = 1;
        } else {
            out = (tableFunction() ? "table." : "string.") + kind + "(";
        }
        for (int i = first; i < args.size(); ++i) {
            if (i > first)
                out += ", ";
            if (i == 2 && !named.isEmpty() && kind == "gsub")
                out += replacementLua();
            else if (i == 0 && !named.isEmpty() && tableFunction())
                out += "proxy(" + args.at(i).lua() + ", " + proxyDelta() + ")";
            else
                out += args.at(i).lua();
        }
        return out + ")";
    }
};

// Pushes the runner of kRunner on the stack of L; false when it fails.
inline bool pushRunner(lua_State* L)
{
    if (luaL_loadbufferx(L, kRunner, sizeof(kRunner) - 1, "=runner", "t") != LUA_OK)
        return false;
    lua_newtable(L);
    for (const Replacement& r : kReplacements) {
        const QByteArray code = QByteArray("return ") + r.lua;
        if (luaL_loadbufferx(L, code.constData(), size_t(code.size()), "=replacement", "t") != LUA_OK
            || lua_pcall(L, 0, 1, 0) != LUA_OK)
            return false;
        lua_setfield(L, -2, r.name);
    }
    return lua_pcall(L, 1, 1, 0) == LUA_OK;
}

// The outcome of c by the runner at index runner of L.
inline QString run(lua_State* L, int runner, const Case& c)
{
    const int top = lua_gettop(L);
    lua_pushvalue(L, runner);
    lua_pushlstring(L, c.kind.constData(), size_t(c.kind.size()));
    if (c.named.isEmpty())
        lua_pushnil(L);
    else
        lua_pushlstring(L, c.named.constData(), size_t(c.named.size()));
    lua_pushboolean(L, c.method);
    for (const Arg& a : c.args)
        a.push(L);
    QString out;
    if (lua_pcall(L, 3 + c.args.size(), 1, 0) != LUA_OK)
        out = QStringLiteral("runner failed: ");
    size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    out += s ? QString::fromLatin1(s, int(length)) : QStringLiteral("(no text)");
    lua_settop(L, top);
    return out;
}

class Generator
{
public:
    explicit Generator(quint32 seed) : m_random(seed) {}

    Case next()
    {
        const int pick = below(100);
        if (pick >= 90)
            return tableCase();
        Case c = pick < 20 ? findCase() : pick < 35 ? matchCase() : pick < 50 ? gmatchCase() : pick < 80 ? gsubCase()
                                                                                                     : repCase();
        c.method = c.args.at(0).type == Arg::String && chance(15);
        return c;
    }

private:
    int below(int n) { return int(m_random() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t N>
    const T& oneOf(const T (&items)[N]) { return items[below(int(N))]; }

    char subjectChar()
    {
        static const char common[] = "aab bAB01_9 ,.;=-()[]%%$^*+?";
        const int pick = below(100);
        if (pick < 70)
            return common[below(int(sizeof(common) - 1))];
        if (pick < 78)
            return '\0';
        if (pick < 88)
            return char(0x80 + below(128));
        return char(1 + below(127));
    }

    QByteArray subject()
    {
        QByteArray s;
        const int length = chance(10) ? 0 : below(24);
        for (int i = 0; i < length; ++i)
            s += subjectChar();
        return s;
    }

    // A subject made of bits of the pattern and of other text, so that
    // matches are frequent.
    QByteArray subjectFor(const QByteArray& pattern)
    {
        // Now and then a long one, for a pattern whose work grows no more
        // than with the square of the length (at most one repetition).
        if (chance(4) && std::count_if(pattern.begin(), pattern.end(), [](char c) {
                return c == '*' || c == '+' || c == '-' || c == '?';
            }) <= 1) {
            QByteArray unit = subjectFor(pattern.left(8)) + subject().left(2);
            if (unit.isEmpty())
                unit = "a";
            return unit.repeated(1 + below(std::max(1, 400 / unit.size())));
        }
        if (pattern.isEmpty() || chance(30))
            return subject();
        QByteArray s;
        const int pieces = below(6);
        for (int i = 0; i < pieces; ++i) {
            if (chance(60)) {
                const int from = below(pattern.size());
                s += pattern.mid(from, 1 + below(4));
            } else {
                s += subject().left(below(4));
            }
        }
        return s;
    }

    char classLetter()
    {
        static const char letters[] = "adswpxclugzADSWPXCLUGZ";
        return letters[below(int(sizeof(letters) - 1))];
    }

    QByteArray set()
    {
        QByteArray s = "[";
        if (chance(30))
            s += '^';
        if (chance(10))
            s += ']';
        const int items = below(4);
        for (int i = 0; i < items; ++i) {
            const int pick = below(10);
            if (pick < 3) {
                s += '%';
                s += chance(80) ? classLetter() : subjectChar();
            } else if (pick < 6) {
                const char a = subjectChar();
                s += a;
                s += '-';
                s += chance(80) ? char(a + below(30)) : subjectChar();
            } else {
                s += subjectChar();
            }
        }
        if (chance(10))
            s += '-';
        return s + "]";
    }

    QByteArray single()
    {
        const int pick = below(10);
        if (pick < 3) {
            const char c = subjectChar();
            if (c == '%' || c == '(' || c == ')' || c == '[' || c == '.')
                return QByteArray("%") + c;
            return QByteArray(1, c);
        }
        if (pick < 5)
            return ".";
        if (pick < 7)
            return QByteArray("%") + classLetter();
        if (pick < 8)
            return QByteArray("%") + oneOf({'.', '%', '(', ')', '[', ']', '-', '+', '*', '?', '^', '$'});
        return set();
    }

    QByteArray item(int depth, int* captures)
    {
        const int pick = below(100);
        if (pick < 55) {
            QByteArray s = single();
            if (chance(45))
                s += oneOf({'*', '+', '-', '?'});
            return s;
        }
        if (pick < 70 && depth < 3) {
            ++*captures;
            QByteArray s = "(";
            const int n = below(3);
            for (int i = 0; i < n; ++i)
                s += item(depth + 1, captures);
            return s + ")";
        }
        if (pick < 75) {
            ++*captures;
            return "()";
        }
        if (pick < 82)
            return QByteArray("%b") + subjectChar() + subjectChar();
        if (pick < 89)
            return "%f" + set();
        if (pick < 95)
            return QByteArray("%") + char('0' + below(*captures + 2));
        return oneOf({"$", "^", "%z", "-", "]"});
    }

    QByteArray pattern()
    {
        QByteArray p;
        if (chance(15))
            p += '^';
        int captures = 0;
        const int items = chance(10) ? 0 : 1 + below(4);
        for (int i = 0; i < items; ++i)
            p += item(0, &captures);
        if (chance(15))
            p += '$';
        // Malformed ones: cut anywhere, or a special character dropped in.
        if (!p.isEmpty() && chance(12))
            p.truncate(below(p.size()));
        if (chance(8))
            p.insert(below(p.size() + 1), oneOf({'%', '(', ')', '[', ']'}));
        if (chance(2))
            p = QByteArray(33, '(') + "a" + QByteArray(33, ')');
        return p;
    }

    Arg stringOrNumber(const QByteArray& s)
    {
        if (chance(3))
            return Arg::integerArg(below(1000) - 10);
        if (chance(2))
            return Arg::floatArg(below(100) / 4.0);
        return Arg::str(s);
    }

    Arg position(int length)
    {
        const int pick = below(100);
        if (pick < 60)
            return Arg::integerArg(below(2 * length + 8) - length - 4);
        if (pick < 66)
            return Arg::integerArg(oneOf({LUA_MININTEGER, LUA_MAXINTEGER, lua_Integer(INT32_MIN), lua_Integer(INT32_MAX) + 2}));
        if (pick < 72)
            return Arg::floatArg(oneOf({2.0, 2.5, -1.0, 1e300, -1e300}));
        if (pick < 78)
            return Arg::str(oneOf({"3", " 2 ", "0x2", "x", "1e1", ""}));
        if (pick < 82) {
            Arg a;
            a.type = Arg::Boolean;
            return a;
        }
        return Arg();
    }

    void positionTail(Case* c, int length)
    {
        if (chance(40))
            c->args << position(length);
        else if (chance(30))
            c->args << Arg();
    }

    Case findCase()
    {
        Case c{"find", {}, {}};
        const QByteArray p = pattern();
        const QByteArray s = subjectFor(p);
        c.args << stringOrNumber(s) << stringOrNumber(chance(20) ? s.mid(below(s.size() + 1), below(4)) : p);
        if (chance(60)) {
            c.args << position(s.size());
            if (chance(60)) {
                Arg plain;
                const int pick = below(4);
                if (pick == 0) {
                    plain.type = Arg::Boolean;
                    plain.boolean = true;
                } else if (pick == 1) {
                    plain = Arg::integerArg(0);
                } else if (pick == 2) {
                    plain.type = Arg::Boolean;
                }
                c.args << plain;
            }
        }
        return c;
    }

    Case matchCase()
    {
        Case c{"match", {}, {}};
        const QByteArray p = pattern();
        const QByteArray s = subjectFor(p);
        c.args << stringOrNumber(s) << stringOrNumber(p);
        positionTail(&c, s.size());
        return c;
    }

    Case gmatchCase()
    {
        Case c{"gmatch", {}, {}};
        const QByteArray p = pattern();
        c.args << stringOrNumber(subjectFor(p)) << stringOrNumber(p);
        if (chance(5))
            c.args << Arg::integerArg(3);
        return c;
    }

    QByteArray replacementString()
    {
        QByteArray r;
        const int n = below(5);
        for (int i = 0; i < n; ++i) {
            const int pick = below(10);
            if (pick < 4)
                r += QByteArray("%") + char('0' + below(10));
            else if (pick < 5)
                r += "%%";
            else if (pick < 6)
                r += QByteArray("%") + subjectChar();
            else
                r += subjectChar();
        }
        if (chance(5))
            r += '%';
        return r;
    }

    Case gsubCase()
    {
        Case c{"gsub", {}, {}};
        const QByteArray p = pattern();
        c.args << stringOrNumber(subjectFor(p)) << stringOrNumber(p);
        const int pick = below(100);
        if (pick < 50) {
            c.args << Arg::str(replacementString());
        } else if (pick < 85) {
            c.named = chance(20) ? QByteArray("map") : QByteArray(oneOf(kReplacements).name);
            c.args << Arg();
        } else if (pick < 92) {
            c.args << Arg::integerArg(below(20));
        } else {
            Arg other;
            if (chance(50))
                other.type = Arg::Boolean;
            c.args << other;
        }
        if (chance(40)) {
            const int n = below(100);
            if (n < 60)
                c.args << Arg::integerArg(below(6) - 2);
            else if (n < 70)
                c.args << Arg::integerArg(oneOf({LUA_MININTEGER, LUA_MAXINTEGER}));
            else if (n < 80)
                c.args << Arg::floatArg(oneOf({1.0, 1.5, -0.0}));
            else if (n < 90)
                c.args << Arg::str(oneOf({"2", "x"}));
            else
                c.args << Arg();
        }
        return c;
    }

    Case repCase()
    {
        Case c{"rep", {}, {}};
        c.args << stringOrNumber(chance(20) ? QByteArray() : subject().left(4));
        const int pick = below(100);
        if (pick < 60)
            c.args << Arg::integerArg(below(8) - 2);
        else if (pick < 70) {
            // The interpreter's own copies nothing this often when the
            // string and the separator are empty: not with these.
            c.args[0] = Arg::str("xy");
            c.args << Arg::integerArg(oneOf({LUA_MININTEGER, LUA_MAXINTEGER, lua_Integer(1) << 40}));
        }
        else if (pick < 80)
            c.args << Arg::floatArg(oneOf({2.0, 2.5, 1e100}));
        else if (pick < 90)
            c.args << Arg::str(oneOf({"3", "x"}));
        else
            c.args << Arg();
        if (chance(40))
            c.args << (chance(80) ? Arg::str(chance(30) ? QByteArray() : subject().left(3)) : Arg::integerArg(7));
        return c;
    }

    // A small index: a few before and after the elements, now and then an
    // extreme or no integer at all.
    Arg index(int length)
    {
        if (chance(8))
            return Arg::integerArg(oneOf({LUA_MININTEGER, LUA_MAXINTEGER, lua_Integer(0)}));
        if (chance(3))
            return chance(50) ? Arg::floatArg(1.5) : Arg::str("x");
        return Arg::integerArg(below(length + 5) - 2);
    }

    Arg list()
    {
        Arg l;
        l.type = Arg::List;
        const int n = below(7);
        for (int i = 0; i < n; ++i)
            l.list << (chance(80) ? Arg::integerArg(10 * (i + 1)) : Arg::str(subject().left(2)));
        return l;
    }

    // table.insert, remove or move on a table or on a proxy of it.  Every
    // loop runs over a few elements (an extreme position is refused before
    // the loop), as the interpreter's own has no limit.
    Case tableCase()
    {
        Case c{oneOf({"insert", "remove", "move"}), {}, {}};
        if (chance(40))
            c.named = oneOf({"proxy", "long proxy", "short proxy"});
        const Arg t = list();
        const int n = t.list.size();
        c.args << t;
        if (c.kind == "insert") {
            if (chance(60))
                c.args << index(n);
            if (chance(95))
                c.args << Arg::str("v");
            if (chance(5))
                c.args << Arg::str("w");
        } else if (c.kind == "remove") {
            if (chance(70))
                c.args << index(n);
        } else {
            // From math.mininteger the end must be -1 or more, or the
            // count passes the check and the loop is endless.
            c.args << index(n) << Arg::integerArg(below(n + 3) - 1) << index(n);
            if (chance(40))
                c.args << (chance(80) ? list() : Arg());
        }
        return c;
    }

    std::mt19937 m_random;
};

} // namespace LuaDifferential
