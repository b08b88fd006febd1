#include "capture/luaguards.h"

#include <QByteArray>

#include <lua.hpp>

#include "capture/screenluastate.h"

namespace {

int refusedLoadlib(lua_State* L)
{
    return luaL_error(L, "package.loadlib is not available here: the code test loads no native library");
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
    if (lua_isnil(L, -2)) {
        // The list of files tried, and why the program's folder is not
        // among them when it is not.
        if (lua_getfield(L, LUA_REGISTRYINDEX, ScreenLuaState::kModulesRefused) == LUA_TSTRING) {
            lua_pushliteral(L, "\n\t");
            lua_insert(L, -2);
            lua_concat(L, 3);
        } else {
            lua_pop(L, 1);
        }
        return 1;
    }
    lua_pop(L, 1);
    const char* filename = lua_tostring(L, -1);
    if (luaL_loadfilex(L, filename, "t") != LUA_OK) {
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), filename,
                          lua_tostring(L, -1));
    }
    lua_pushstring(L, filename);
    return 2;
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
        // package.cpath names and run its code out of the hook's sight.
        // Modules come from preload (the program's own) and as Lua text.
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
    replaceField(L, nullptr, "load", &textOnlyLoad);
    replaceField(L, nullptr, "loadfile", &textOnlyLoadfile);
    replaceField(L, nullptr, "dofile", &textOnlyDofile);
    replaceField(L, LUA_LOADLIBNAME, "loadlib", &refusedLoadlib);
    replaceLuaSearcher(L);
}
