#include "capture/luaguards.h"

#include <QByteArray>
#include <climits>
#include <cstring>
#include <ctime>

#include <lua.hpp>

#include "capture/boundedstring.h"
#include "capture/screenluastate.h"

namespace {

// Registry keys (their addresses): metatable -> its read-only view (keys
// weak), view -> metatable (keys weak), and the metatable of every view.
const char kViewsKey = 0;
const char kOwnersKey = 0;
const char kViewMetaKey = 0;

bool hasRawGc(lua_State* L, int index)
{
    if (!lua_istable(L, index))
        return false;
    const int table = lua_absindex(L, index);
    lua_pushliteral(L, "__gc");
    const bool has = lua_rawget(L, table) != LUA_TNIL;
    lua_pop(L, 1);
    return has;
}

// Finalizers run with hooks off: no limit would end one that loops.  A
// metatable with __gc is refused, and so is replacing the metatable of an
// object that may already be marked for finalization (a library object,
// whose metatable has its own __gc): with a new metatable its finalizer
// would be whatever that table holds at the end.
void refuseFinalizers(lua_State* L, int object, int metatable)
{
    // Raw, as the interpreter looks: no metamethod can add a __gc between
    // this look and the one that marks the object.
    if (hasRawGc(L, metatable))
        luaL_error(L, "a metatable with __gc is refused here: finalizers would run outside the script's limits");
    if (lua_getmetatable(L, object)) {
        const bool library = hasRawGc(L, -1);
        lua_pop(L, 1);
        if (library)
            luaL_error(L, "the metatable of a library object cannot be changed here");
    }
}

void pushRegistryTable(lua_State* L, const char* key, const char* mode)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    if (mode) {
        lua_createtable(L, 0, 1);
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

int viewIndex(lua_State* L)
{
    pushRegistryTable(L, &kOwnersKey, "k");
    lua_pushvalue(L, 1);
    if (lua_rawget(L, -2) != LUA_TTABLE)
        return 0;
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

int viewNewindex(lua_State* L)
{
    return luaL_error(L, "the metatable of a library object cannot be changed here");
}

// The metatable on top of the stack, or, when it has a __gc (a library
// object's), its read-only view in its place: one view per metatable, so
// views compare as the metatables do.
int pushGuardedMetatable(lua_State* L)
{
    if (!hasRawGc(L, -1))
        return 1;
    const int metatable = lua_gettop(L);
    pushRegistryTable(L, &kViewsKey, "k");
    lua_pushvalue(L, metatable);
    if (lua_rawget(L, -2) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kViewMetaKey) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_createtable(L, 0, 3);
            lua_pushcfunction(L, &viewIndex);
            lua_setfield(L, -2, "__index");
            lua_pushcfunction(L, &viewNewindex);
            lua_setfield(L, -2, "__newindex");
            lua_pushboolean(L, 0);
            lua_setfield(L, -2, "__metatable");
            lua_pushvalue(L, -1);
            lua_rawsetp(L, LUA_REGISTRYINDEX, &kViewMetaKey);
        }
        lua_setmetatable(L, -2);
        pushRegistryTable(L, &kOwnersKey, "k");
        lua_pushvalue(L, -2);
        lua_pushvalue(L, metatable);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        lua_pushvalue(L, metatable);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    return 1;
}

// setmetatable as the base library has it, with the finalizer rule.
int guardedSetmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
        return luaL_error(L, "cannot change a protected metatable");
    refuseFinalizers(L, 1, 2);
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

// getmetatable as the base library has it; a library object's metatable
// comes as its read-only view.
int guardedGetmetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
        return 1;
    return pushGuardedMetatable(L);
}

int guardedDebugGetmetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    return pushGuardedMetatable(L);
}

int guardedDebugSetmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    refuseFinalizers(L, 1, 2);
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

int refusedSethook(lua_State* L)
{
    return luaL_error(L, "debug.sethook is not available here: scripts run under an instruction limit");
}

int refusedGetregistry(lua_State* L)
{
    return luaL_error(L, "debug.getregistry is not available here: it reaches the libraries' own metatables");
}

int refusedUservalue(lua_State* L)
{
    return luaL_error(L, "user values are not available here: only library objects have them");
}

int refusedExit(lua_State* L)
{
    return luaL_error(L, "os.exit is not available here: it would end the whole program");
}

int refusedLoadlib(lua_State* L)
{
    return luaL_error(L, "package.loadlib is not available here: it can call anything, exit included");
}

// debug.getupvalue and debug.setupvalue as the debug library has them, for
// Lua functions only: the upvalues of a C function are what its C code
// trusts.
int upvalue(lua_State* L, bool get)
{
    const int n = int(luaL_checkinteger(L, 2));
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (lua_iscfunction(L, 1))
        return luaL_error(L, "the upvalues of a built-in function are not available here");
    const char* name = get ? lua_getupvalue(L, 1, n) : lua_setupvalue(L, 1, n);
    if (!name)
        return 0;
    lua_pushstring(L, name);
    lua_insert(L, get ? -2 : -1);
    return get ? 2 : 1;
}

int guardedGetupvalue(lua_State* L)
{
    return upvalue(L, true);
}

int guardedSetupvalue(lua_State* L)
{
    luaL_checkany(L, 3);
    return upvalue(L, false);
}

// The thread a debug function works on, and the index of its first own
// argument before it (0 or 1).
lua_State* debugThread(lua_State* L, int* arg)
{
    if (lua_isthread(L, 1)) {
        *arg = 1;
        return lua_tothread(L, 1);
    }
    *arg = 0;
    return L;
}

// The frame at level of L1, refused when it is a C function's: its stack
// slots hold what its C code trusts.
void luaFrame(lua_State* L, lua_State* L1, int arg, lua_Debug* ar)
{
    const int level = int(luaL_checkinteger(L, arg + 1));
    if (!lua_getstack(L1, level, ar))
        luaL_argerror(L, arg + 1, "level out of range");
    lua_Debug info = *ar;
    lua_getinfo(L1, "S", &info);
    if (info.what[0] == 'C')
        luaL_error(L, "the locals of a built-in function are not available here");
}

// debug.getlocal as the debug library has it, for Lua frames only.
int guardedGetlocal(lua_State* L)
{
    int arg = 0;
    lua_State* L1 = debugThread(L, &arg);
    const int nvar = int(luaL_checkinteger(L, arg + 2));
    if (lua_isfunction(L, arg + 1)) {
        // Only the parameter names of a Lua function: no value is read.
        lua_pushvalue(L, arg + 1);
        lua_pushstring(L, lua_getlocal(L, nullptr, nvar));
        return 1;
    }
    lua_Debug ar;
    luaFrame(L, L1, arg, &ar);
    if (L != L1 && !lua_checkstack(L1, 1))
        return luaL_error(L, "stack overflow");
    const char* name = lua_getlocal(L1, &ar, nvar);
    if (!name) {
        lua_pushnil(L);
        return 1;
    }
    lua_xmove(L1, L, 1);
    lua_pushstring(L, name);
    lua_rotate(L, -2, 1);
    return 2;
}

// debug.setlocal as the debug library has it, for Lua frames only.
int guardedSetlocal(lua_State* L)
{
    int arg = 0;
    lua_State* L1 = debugThread(L, &arg);
    // Both numbers are checked before the level is looked up, as the
    // debug library does.
    luaL_checkinteger(L, arg + 1);
    const int nvar = int(luaL_checkinteger(L, arg + 2));
    lua_Debug ar;
    luaFrame(L, L1, arg, &ar);
    luaL_checkany(L, arg + 3);
    lua_settop(L, arg + 3);
    if (L != L1 && !lua_checkstack(L1, 1))
        return luaL_error(L, "stack overflow");
    // A Lua function's slots past its named locals hold the work of the
    // instruction under way (the table a constructor fills, say), and a
    // loop's hidden slots its counter, limit and step: the interpreter uses
    // both without looking at their types again.  Its own slots are the
    // ones with names in parentheses; the extra arguments of a vararg
    // function are plain values.
    const char* current = lua_getlocal(L1, &ar, nvar);
    if (current) {
        lua_pop(L1, 1);
        if (std::strcmp(current, "(*temporary)") == 0)
            return luaL_error(L, "the temporary values of a running function cannot be changed here");
        if (current[0] == '(' && std::strcmp(current, "(*vararg)") != 0)
            return luaL_error(L, "the control values of a running loop cannot be changed here");
    }
    lua_xmove(L, L1, 1);
    const char* name = lua_setlocal(L1, &ar, nvar);
    if (!name)
        lua_pop(L1, 1);
    lua_pushstring(L, name);
    return 1;
}

void setStringField(lua_State* L, const char* key, const char* value)
{
    lua_pushstring(L, value);
    lua_setfield(L, -2, key);
}

void setIntegerField(lua_State* L, const char* key, int value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

void setBooleanField(lua_State* L, const char* key, bool value)
{
    lua_pushboolean(L, value);
    lua_setfield(L, -2, key);
}

// The value the debug library left on top of L1 as the field key of the
// table on top of L.
void stackOption(lua_State* L, lua_State* L1, const char* key)
{
    if (L == L1)
        lua_rotate(L, -2, 1);
    else
        lua_xmove(L1, L, 1);
    lua_setfield(L, -2, key);
}

// debug.getinfo as the debug library has it, without options that begin
// with '>': with one the interpreter takes whatever lies on top of the
// thread's stack as the function and pops it, off a suspended coroutine's
// own values too.
int guardedGetinfo(lua_State* L)
{
    lua_Debug ar;
    int arg = 0;
    lua_State* L1 = debugThread(L, &arg);
    const char* options = luaL_optstring(L, arg + 2, "flnStu");
    luaL_argcheck(L, options[0] != '>', arg + 2, "invalid option '>'");
    if (L != L1 && !lua_checkstack(L1, 3))
        return luaL_error(L, "stack overflow");
    if (lua_isfunction(L, arg + 1)) {
        options = lua_pushfstring(L, ">%s", options);
        lua_pushvalue(L, arg + 1);
        lua_xmove(L, L1, 1);
    } else if (!lua_getstack(L1, int(luaL_checkinteger(L, arg + 1)), &ar)) {
        lua_pushnil(L);
        return 1;
    }
    if (!lua_getinfo(L1, options, &ar))
        return luaL_argerror(L, arg + 2, "invalid option");
    lua_newtable(L);
    if (std::strchr(options, 'S')) {
        setStringField(L, "source", ar.source);
        setStringField(L, "short_src", ar.short_src);
        setIntegerField(L, "linedefined", ar.linedefined);
        setIntegerField(L, "lastlinedefined", ar.lastlinedefined);
        setStringField(L, "what", ar.what);
    }
    if (std::strchr(options, 'l'))
        setIntegerField(L, "currentline", ar.currentline);
    if (std::strchr(options, 'u')) {
        setIntegerField(L, "nups", ar.nups);
        setIntegerField(L, "nparams", ar.nparams);
        setBooleanField(L, "isvararg", ar.isvararg);
    }
    if (std::strchr(options, 'n')) {
        setStringField(L, "name", ar.name);
        setStringField(L, "namewhat", ar.namewhat);
    }
    if (std::strchr(options, 't'))
        setBooleanField(L, "istailcall", ar.istailcall);
    if (std::strchr(options, 'L'))
        stackOption(L, L1, "activelines");
    if (std::strchr(options, 'f'))
        stackOption(L, L1, "func");
    return 1;
}

// The mode a script asks for, binary taken out: a forged binary chunk
// crashes the interpreter.
QByteArray textMode(lua_State* L, int index, const char* def)
{
    const char* asked = luaL_optstring(L, index, def);
    QByteArray mode;
    if (!asked)
        return QByteArrayLiteral("t");
    for (const char* c = asked; *c; ++c) {
        if (*c != 'b')
            mode += *c;
    }
    return mode;
}

// load's result: the chunk with env as its first upvalue, or nil and the
// message.
int loaded(lua_State* L, int status, int env)
{
    if (status != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env != 0) {
        lua_pushvalue(L, env);
        if (!lua_setupvalue(L, -2, 1))
            lua_pop(L, 1);
    }
    return 1;
}

// Where load keeps the piece a reader function returned last.
constexpr int kReaderSlot = 5;

// A chunk from a reader function loads with the mode asked for, so that a
// text chunk the mode refuses gets the interpreter's own message; a binary
// one is refused here, at its first byte, as the mode without "b" would.
struct ReaderState
{
    const QByteArray* textMode;
    bool first;
};

const char* readPiece(lua_State* L, void* data, size_t* size)
{
    auto* reader = static_cast<ReaderState*>(data);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, kReaderSlot);
    const char* piece = lua_tolstring(L, kReaderSlot, size);
    if (reader->first && *size > 0) {
        reader->first = false;
        if (piece[0] == LUA_SIGNATURE[0]) {
            lua_pushfstring(L, "attempt to load a binary chunk (mode is '%s')", reader->textMode->constData());
            lua_error(L);
        }
    }
    return piece;
}

// load as the base library has it, text only.
int textOnlyLoad(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    const QByteArray mode = textMode(L, 3, "bt");
    const int env = !lua_isnone(L, 4) ? 4 : 0;
    int status;
    if (text) {
        const char* name = luaL_optstring(L, 2, text);
        // A text chunk loads with whatever mode was asked for, so that the
        // interpreter's own message tells a text chunk refused by "b".
        const bool binary = length > 0 && text[0] == LUA_SIGNATURE[0];
        status = luaL_loadbufferx(L, text, length, name, binary ? mode.constData() : luaL_optstring(L, 3, "bt"));
    } else {
        const char* name = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, kReaderSlot);
        ReaderState reader{&mode, true};
        status = lua_load(L, &readPiece, &reader, name, luaL_optstring(L, 3, "bt"));
    }
    return loaded(L, status, env);
}

// loadfile as the base library has it, text only.
int textOnlyLoadfile(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    const QByteArray mode = textMode(L, 2, nullptr);
    const int env = !lua_isnone(L, 3) ? 3 : 0;
    const int status = luaL_loadfilex(L, name, mode.constData());
    // A text chunk refused for its mode: the message names the mode asked
    // for, as the interpreter's does (the file is not read again, so no
    // binary chunk that took its place meanwhile could load).
    if (status == LUA_ERRSYNTAX && lua_isstring(L, -1)
        && QByteArray(lua_tostring(L, -1)) == "attempt to load a text chunk (mode is '" + mode + "')") {
        lua_pop(L, 1);
        lua_pushfstring(L, "attempt to load a text chunk (mode is '%s')", luaL_optstring(L, 2, nullptr));
    }
    return loaded(L, status, env);
}

int dofileResults(lua_State* L, int, lua_KContext)
{
    return lua_gettop(L) - 1;
}

// dofile as the base library has it, loading text only.
int textOnlyDofile(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK)
        return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, &dofileResults);
    return dofileResults(L, 0, 0);
}

// The searcher of Lua modules along package.path, loading text only.
// Upvalues: the package table and the original package.searchpath.
int textOnlyLuaSearcher(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_getfield(L, lua_upvalueindex(1), "path");
    if (!lua_isstring(L, -1))
        return luaL_error(L, "'package.path' must be a string");
    const int path = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, path);
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2))
        return 1;  // the list of files tried
    lua_pop(L, 1);
    const char* filename = lua_tostring(L, -1);
    if (luaL_loadfilex(L, filename, "t") != LUA_OK) {
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), filename,
                          lua_tostring(L, -1));
    }
    lua_pushstring(L, filename);
    return 2;
}

// table.insert, table.remove and table.move as the table library has them,
// with a look at the stop condition every few thousand elements: their
// loops run as long as a count the script gives (2^40, or a __len that
// says so) without calling anything the hook sees or allocating.
constexpr lua_Integer kElementsPerCheckpoint = 4096;

enum TableAccess { Read = 1, Write = 2, Length = 4 };

void checkTable(lua_State* L, int arg, int what)
{
    if (lua_type(L, arg) == LUA_TTABLE)
        return;
    int n = 1;
    const auto has = [&](const char* key) {
        lua_pushstring(L, key);
        ++n;
        return lua_rawget(L, -n) != LUA_TNIL;
    };
    if (lua_getmetatable(L, arg) && (!(what & Read) || has("__index")) && (!(what & Write) || has("__newindex"))
        && (!(what & Length) || has("__len"))) {
        lua_pop(L, n);
    } else {
        luaL_checktype(L, arg, LUA_TTABLE);
    }
}

lua_Integer lengthOf(lua_State* L, int arg, int what)
{
    checkTable(L, arg, what | Length);
    return luaL_len(L, arg);
}

void elementDone(lua_State* L, lua_Integer done)
{
    if (done % kElementsPerCheckpoint == 0)
        ScreenLuaState::checkpoint(L);
}

int boundedInsert(lua_State* L)
{
    // Wrapping as the interpreter's does on a length of math.maxinteger.
    const lua_Integer e = lua_Integer(lua_Unsigned(lengthOf(L, 1, Read | Write)) + 1u);
    lua_Integer pos;
    switch (lua_gettop(L)) {
    case 2:
        pos = e;
        break;
    case 3: {
        pos = luaL_checkinteger(L, 2);
        luaL_argcheck(L, 1 <= pos && pos <= e, 2, "position out of bounds");
        for (lua_Integer i = e; i > pos; i--) {
            lua_geti(L, 1, i - 1);
            lua_seti(L, 1, i);
            elementDone(L, e - i + 1);
        }
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    lua_seti(L, 1, pos);
    return 0;
}

int boundedRemove(lua_State* L)
{
    const lua_Integer size = lengthOf(L, 1, Read | Write);
    lua_Integer pos = luaL_optinteger(L, 2, size);
    if (pos != size)
        luaL_argcheck(L, 1 <= pos && pos <= lua_Integer(lua_Unsigned(size) + 1u), 1, "position out of bounds");
    lua_geti(L, 1, pos);
    for (lua_Integer done = 1; pos < size; pos++, done++) {
        lua_geti(L, 1, pos + 1);
        lua_seti(L, 1, pos);
        elementDone(L, done);
    }
    lua_pushnil(L);
    lua_seti(L, 1, pos);
    return 1;
}

int boundedMove(lua_State* L)
{
    const lua_Integer f = luaL_checkinteger(L, 2);
    const lua_Integer e = luaL_checkinteger(L, 3);
    const lua_Integer t = luaL_checkinteger(L, 4);
    const int tt = !lua_isnoneornil(L, 5) ? 5 : 1;
    checkTable(L, 1, Read);
    checkTable(L, tt, Write);
    if (e >= f) {
        luaL_argcheck(L, f > 0 || e < LUA_MAXINTEGER + f, 3, "too many elements to move");
        const lua_Integer n = e - f + 1;
        luaL_argcheck(L, t <= LUA_MAXINTEGER - n + 1, 4, "destination wrap around");
        if (t > e || t <= f || (tt != 1 && !lua_compare(L, 1, tt, LUA_OPEQ))) {
            for (lua_Integer i = 0; i < n; i++) {
                lua_geti(L, 1, f + i);
                lua_seti(L, tt, t + i);
                elementDone(L, i + 1);
            }
        } else {
            for (lua_Integer i = n - 1; i >= 0; i--) {
                lua_geti(L, 1, f + i);
                lua_seti(L, tt, t + i);
                elementDone(L, n - i);
            }
        }
    }
    lua_pushvalue(L, tt);
    return 1;
}

// table.sort as the table library has it (the same comparisons in the
// same order, so the same result and the same errors, whatever the order
// function), with a look at the stop condition as it compares: without an
// order function nothing the hook sees runs while it sorts millions of
// elements, or compares long strings.
struct Sorter
{
    lua_State* L;
    int steps = 0;

    using Index = unsigned int;
    static constexpr Index kRandomLimit = 100u;

    bool less(int a, int b)
    {
        ScreenLuaState::step(L, &steps);
        if (lua_isnil(L, 2))
            return lua_compare(L, a, b, LUA_OPLT);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, a - 1);
        lua_pushvalue(L, b - 2);
        lua_call(L, 2, 1);
        const bool result = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return result;
    }

    void set2(Index i, Index j)
    {
        lua_seti(L, 1, i);
        lua_seti(L, 1, j);
    }

    static unsigned int randomizePivot()
    {
        const clock_t c = clock();
        const time_t t = time(nullptr);
        unsigned int buffer[(sizeof(c) + sizeof(t)) / sizeof(unsigned int)];
        std::memcpy(buffer, &c, sizeof(c));
        std::memcpy(reinterpret_cast<char*>(buffer) + sizeof(c), &t, sizeof(t));
        unsigned int random = 0;
        for (unsigned int part : buffer)
            random += part;
        return random;
    }

    Index partition(Index lo, Index up)
    {
        Index i = lo;
        Index j = up - 1;
        for (;;) {
            while (lua_geti(L, 1, ++i), less(-1, -2)) {
                if (i == up - 1)
                    luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            while (lua_geti(L, 1, --j), less(-3, -1)) {
                if (j < i)
                    luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 1);
                set2(up - 1, i);
                return i;
            }
            set2(i, j);
        }
    }

    static Index choosePivot(Index lo, Index up, unsigned int random)
    {
        const Index r4 = (up - lo) / 4;
        return random % (r4 * 2) + (lo + r4);
    }

    void sort(Index lo, Index up, unsigned int random)
    {
        while (lo < up) {
            lua_geti(L, 1, lo);
            lua_geti(L, 1, up);
            if (less(-1, -2))
                set2(lo, up);
            else
                lua_pop(L, 2);
            if (up - lo == 1)
                break;
            Index p = up - lo < kRandomLimit || random == 0 ? (lo + up) / 2 : choosePivot(lo, up, random);
            lua_geti(L, 1, p);
            lua_geti(L, 1, lo);
            if (less(-2, -1)) {
                set2(p, lo);
            } else {
                lua_pop(L, 1);
                lua_geti(L, 1, up);
                if (less(-1, -2))
                    set2(p, up);
                else
                    lua_pop(L, 2);
            }
            if (up - lo == 2)
                break;
            lua_geti(L, 1, p);
            lua_pushvalue(L, -1);
            lua_geti(L, 1, up - 1);
            set2(p, up - 1);
            p = partition(lo, up);
            Index n;
            if (p - lo < up - p) {
                sort(lo, p - 1, random);
                n = p - lo;
                lo = p + 1;
            } else {
                sort(p + 1, up, random);
                n = up - p;
                up = p - 1;
            }
            if ((up - lo) / 128 > n)
                random = randomizePivot();
        }
    }
};

int boundedSort(lua_State* L)
{
    const lua_Integer n = lengthOf(L, 1, Read | Write);
    if (n > 1) {
        luaL_argcheck(L, n < INT_MAX, 1, "array too big");
        if (!lua_isnoneornil(L, 2))
            luaL_checktype(L, 2, LUA_TFUNCTION);
        lua_settop(L, 2);
        Sorter sorter{L};
        sorter.sort(1, Sorter::Index(n), 0);
    }
    return 0;
}

void replaceField(lua_State* L, const char* table, const char* name, lua_CFunction fn)
{
    if (!table) {
        lua_pushglobaltable(L);
    } else if (lua_getglobal(L, table) != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcfunction(L, fn);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Files index their methods through a table apart from their metatable, so
// no file hands out the metatable (whose __gc closes it) as its __index.
void separateFileMethods(lua_State* L)
{
    if (luaL_getmetatable(L, LUA_FILEHANDLE) != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, -3) != 0) {
        const bool method = lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)
            && !(lua_tostring(L, -2)[0] == '_' && lua_tostring(L, -2)[1] == '_');
        if (method) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -4);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

void replaceLuaSearcher(lua_State* L)
{
    if (lua_getglobal(L, LUA_LOADLIBNAME) != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    if (lua_getfield(L, -1, "searchers") == LUA_TTABLE) {
        lua_pushvalue(L, -2);
        lua_getfield(L, -3, "searchpath");
        lua_pushcclosure(L, &textOnlyLuaSearcher, 2);
        lua_rawseti(L, -2, 2);
        // The searchers of native modules load any shared library that
        // package.cpath names and run its code: one that calls exit, or a
        // library without the limits, is past every guard here.  Modules
        // come from preload (the program's own) and as Lua text.
        for (lua_Integer i = luaL_len(L, -1); i > 2; --i) {
            lua_pushnil(L);
            lua_rawseti(L, -2, i);
        }
    }
    lua_pop(L, 2);
}

} // namespace

void installLuaGuards(lua_State* L)
{
    replaceField(L, nullptr, "setmetatable", &guardedSetmetatable);
    replaceField(L, nullptr, "getmetatable", &guardedGetmetatable);
    replaceField(L, nullptr, "load", &textOnlyLoad);
    replaceField(L, nullptr, "loadfile", &textOnlyLoadfile);
    replaceField(L, nullptr, "dofile", &textOnlyDofile);

    replaceField(L, LUA_DBLIBNAME, "getmetatable", &guardedDebugGetmetatable);
    replaceField(L, LUA_DBLIBNAME, "setmetatable", &guardedDebugSetmetatable);
    replaceField(L, LUA_DBLIBNAME, "sethook", &refusedSethook);
    replaceField(L, LUA_DBLIBNAME, "getregistry", &refusedGetregistry);
    replaceField(L, LUA_DBLIBNAME, "getupvalue", &guardedGetupvalue);
    replaceField(L, LUA_DBLIBNAME, "setupvalue", &guardedSetupvalue);
    replaceField(L, LUA_DBLIBNAME, "getinfo", &guardedGetinfo);
    replaceField(L, LUA_DBLIBNAME, "getlocal", &guardedGetlocal);
    replaceField(L, LUA_DBLIBNAME, "setlocal", &guardedSetlocal);
    replaceField(L, LUA_DBLIBNAME, "getuservalue", &refusedUservalue);
    replaceField(L, LUA_DBLIBNAME, "setuservalue", &refusedUservalue);

    replaceField(L, LUA_OSLIBNAME, "exit", &refusedExit);
    replaceField(L, LUA_LOADLIBNAME, "loadlib", &refusedLoadlib);
    replaceLuaSearcher(L);

    replaceField(L, LUA_TABLIBNAME, "insert", &boundedInsert);
    replaceField(L, LUA_TABLIBNAME, "remove", &boundedRemove);
    replaceField(L, LUA_TABLIBNAME, "move", &boundedMove);
    replaceField(L, LUA_TABLIBNAME, "sort", &boundedSort);

    separateFileMethods(L);
    openBoundedStringFunctions(L);
}
