#include "capture/screenluastate.h"

#include <QDebug>
#include <QTextCodec>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <lua.hpp>

#include "capture/screenapi.h"
#include "editor/codecheck.h"

struct ScreenLuaState::Context
{
    long long instructionLimit = 0;
    long long instructions = 0;
    bool stopped = false;
    size_t memoryLimit = 0;
    size_t memoryUsed = 0;
    QImage picture;
};

namespace {

// Instructions between two looks at the budget.
constexpr int kHookInterval = 1000;

void* allocate(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* context = static_cast<ScreenLuaState::Context*>(ud);
    // Without a block, osize tells the kind of object, not a size.
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        context->memoryUsed -= old;
        return nullptr;
    }
    if (nsize > old && context->memoryUsed - old + nsize > context->memoryLimit)
        return nullptr;
    void* block = std::realloc(ptr, nsize);
    if (block)
        context->memoryUsed = context->memoryUsed - old + nsize;
    return block;
}

ScreenLuaState::Context* contextOf(lua_State* L)
{
    void* ud = nullptr;
    if (lua_getallocf(L, &ud) != &allocate)
        return nullptr;
    return static_cast<ScreenLuaState::Context*>(ud);
}

void countHook(lua_State* L, lua_Debug*)
{
    ScreenLuaState::Context* context = contextOf(L);
    if (!context)
        return;
    context->instructions += kHookInterval;
    if (context->instructions > context->instructionLimit)
        context->stopped = true;
    if (context->stopped) {
        // From now on every instruction of every coroutine fails, so no
        // pcall inside the script can swallow the stop and go on looping.
        lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
        // Level 0 inside a hook is the Lua function that was running: the
        // message names the line of the loop.
        luaL_where(L, 0);
        lua_pushfstring(L, "the script was stopped: it ran more than %d instructions (an endless loop?)",
                        int(std::min<long long>(context->instructionLimit, INT32_MAX)));
        lua_concat(L, 2);
        lua_error(L);
    }
}

// The interpreter runs finalizers with hooks off, so an endless loop in a
// __gc metamethod would escape the instruction budget and freeze the
// program; and debug.sethook could switch the budget off.  The functions
// that could do either refuse here; everything else they do is unchanged.
int refuseFinalizer(lua_State* L)
{
    // Raw, as the interpreter looks for it: no metamethod can add a __gc
    // between this look and the one that marks the object.
    lua_pushliteral(L, "__gc");
    if (lua_istable(L, 2) && lua_rawget(L, 2) != LUA_TNIL)
        return luaL_error(L, "a metatable with __gc is refused here: finalizers would run outside the instruction limit");
    lua_settop(L, 2);
    return 0;
}

// setmetatable as the base library has it, refusing a metatable with __gc.
int guardedSetmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
        return luaL_error(L, "cannot change a protected metatable");
    refuseFinalizer(L);
    lua_setmetatable(L, 1);
    return 1;
}

// debug.setmetatable as the debug library has it, refusing __gc too.
int guardedDebugSetmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    refuseFinalizer(L);
    lua_setmetatable(L, 1);
    return 1;
}

int refusedSethook(lua_State* L)
{
    return luaL_error(L, "debug.sethook is not available here: scripts run under an instruction limit");
}

int openLibraries(lua_State* L)
{
    luaL_openlibs(L);
    lua_pushcfunction(L, &guardedSetmetatable);
    lua_setglobal(L, "setmetatable");
    if (lua_getglobal(L, "debug") == LUA_TTABLE) {
        lua_pushcfunction(L, &guardedDebugSetmetatable);
        lua_setfield(L, -2, "setmetatable");
        lua_pushcfunction(L, &refusedSethook);
        lua_setfield(L, -2, "sethook");
    }
    lua_pop(L, 1);
    return 0;
}

struct DataCall
{
    lua_CFunction fn;
    void* data;
};

int callWithData(lua_State* L)
{
    const DataCall* call = static_cast<const DataCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushlightuserdata(L, call->data);
    return call->fn(L);
}

int panic(lua_State* L)
{
    qCritical().noquote() << "unprotected Lua error:" << ScreenLuaState::errorText(L, -1);
    return 0;
}

} // namespace

ScreenLuaState::ScreenLuaState(long long instructionLimit, size_t memoryLimit)
    : m_context(std::make_unique<Context>())
{
    m_context->instructionLimit = instructionLimit;
    m_context->memoryLimit = memoryLimit;
    m_state = lua_newstate(&allocate, m_context.get());
    if (!m_state) {
        m_error = QStringLiteral("not enough memory");
        return;
    }
    lua_atpanic(m_state, &panic);
    lua_pushcfunction(m_state, &openLibraries);
    if (lua_pcall(m_state, 0, 0, 0) != LUA_OK) {
        m_error = errorText(m_state, -1);
        lua_pop(m_state, 1);
        return;
    }
    addLuaPath(m_state, QTextCodec::codecForName("utf-8"));
    lua_sethook(m_state, &countHook, LUA_MASKCOUNT, kHookInterval);
}

ScreenLuaState::~ScreenLuaState()
{
    // Finalizers run protected inside lua_close; the context (allocator)
    // outlives the state.
    if (m_state)
        lua_close(m_state);
    // The search's picture pointer must not outlive the picture.
    if (ScreenAPI::mageRef == &m_context->picture)
        ScreenAPI::mageRef = nullptr;
}

void ScreenLuaState::setPicture(const QImage& picture)
{
    if (picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32)
        m_context->picture = picture;
    else
        m_context->picture = picture.convertToFormat(QImage::Format_ARGB32);
    if (!m_state)
        return;
    lua_pushlightuserdata(m_state, &m_context->picture);
    lua_setglobal(m_state, "vornImage");
}

QString ScreenLuaState::run(const QByteArray& code, const QByteArray& chunkName)
{
    if (!isValid())
        return m_error;
    const int top = lua_gettop(m_state);
    int status = luaL_loadbufferx(m_state, code.constData(), size_t(code.size()), chunkName.constData(), "t");
    if (status == LUA_OK)
        status = lua_pcall(m_state, 0, 0, 0);
    QString result;
    if (status != LUA_OK)
        result = errorText(m_state, -1);
    lua_settop(m_state, top);
    return result;
}

QString ScreenLuaState::call(lua_CFunction fn, void* data)
{
    if (!isValid())
        return m_error;
    const int top = lua_gettop(m_state);
    DataCall dataCall{fn, data};
    lua_pushcfunction(m_state, &callWithData);
    lua_pushlightuserdata(m_state, &dataCall);
    QString result;
    if (lua_pcall(m_state, 1, 0, 0) != LUA_OK)
        result = errorText(m_state, -1);
    lua_settop(m_state, top);
    return result;
}

bool ScreenLuaState::limitReached() const
{
    return m_context->stopped;
}

const QImage* ScreenLuaState::pictureOf(lua_State* L)
{
    Context* context = contextOf(L);
    if (!context || context->picture.isNull())
        return nullptr;
    return &context->picture;
}

bool ScreenLuaState::limitReached(lua_State* L)
{
    Context* context = contextOf(L);
    return context && context->stopped;
}

QString ScreenLuaState::errorText(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return QString::fromUtf8(text, int(length));
    }
    return QStringLiteral("(error object is a %1 value)").arg(QString::fromLatin1(luaL_typename(L, index)));
}
