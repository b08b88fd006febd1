#include "capture/screenluastate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QPair>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include <lua.hpp>

#include "base/luamodulepath.h"
#include "capture/screenapi.h"

namespace {

// The hook reads the clock every few thousand instructions: the coarse
// clock is cheap, and its few milliseconds of resolution are nothing
// against the time limit.
qint64 clockNs()
{
#ifdef CLOCK_MONOTONIC_COARSE
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

// Instructions between two looks at the limits; every call is looked at
// too, so a loop of library calls stops within one of them.
constexpr int kHookInterval = 1000;
constexpr int kHookMask = LUA_MASKCOUNT | LUA_MASKCALL;

} // namespace

struct ScreenLuaState::Context
{
    long long instructionLimit = 0;
    long long instructions = 0;
    qint64 deadlineNs = 0;
    int timeLimitMs = 0;
    Stop::Kind stopped = Stop::None;
    // Where the script was when it was first stopped.
    QByteArray stoppedAt;
    size_t memoryLimit = 0;
    size_t memoryUsed = 0;
    QImage picture;

    // True once the script must stop.
    bool mustStop()
    {
        if (stopped != Stop::None)
            return true;
        if (clockNs() >= deadlineNs) {
            stopped = Stop::Time;
            return true;
        }
        return false;
    }

    // The error value the script gets: the interpreter's language, as its
    // own errors are.  What the user reads is stopText's.
    QByteArray stopMessage() const
    {
        switch (stopped) {
        case Stop::None:
            return QByteArray();
        case Stop::Instructions:
            return "the script was stopped: it ran more than "
                + QByteArray::number(std::min<long long>(instructionLimit, INT32_MAX))
                + " instructions (an endless loop?)";
        case Stop::Time:
            return "the script was stopped: it ran longer than " + QByteArray::number(timeLimitMs / 1000.0)
                + " seconds";
        }
        return QByteArray();
    }
};

namespace {

// The memory cap: an allocation that would pass it fails, and the script
// gets "not enough memory".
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
    // Asked sizes go up to SIZE_MAX (a buffer for io.read(math.maxinteger),
    // say): compared so that nothing wraps.
    if (nsize > old && nsize - old > context->memoryLimit - std::min(context->memoryUsed, context->memoryLimit))
        return nullptr;
    void* block = std::realloc(ptr, nsize);
    if (!block)
        return nullptr;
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

[[noreturn]] void raiseStop(lua_State* L, ScreenLuaState::Context* context, int level)
{
    luaL_where(L, level);
    if (context->stoppedAt.isEmpty())
        context->stoppedAt = lua_tostring(L, -1);
    const QByteArray message = context->stopMessage();
    lua_pushlstring(L, message.constData(), size_t(message.size()));
    lua_concat(L, 2);
    lua_error(L);
    std::abort();  // lua_error does not return
}

void limitHook(lua_State* L, lua_Debug* ar)
{
    ScreenLuaState::Context* context = contextOf(L);
    if (!context)
        return;
    const bool count = ar->event == LUA_HOOKCOUNT;
    if (count) {
        context->instructions += lua_gethookcount(L);
        if (context->instructions > context->instructionLimit && context->stopped == ScreenLuaState::Stop::None)
            context->stopped = ScreenLuaState::Stop::Instructions;
    }
    if (!context->mustStop())
        return;
    // From now on every instruction of this coroutine fails, so no pcall
    // inside the script can swallow the stop and go on looping.
    lua_sethook(L, limitHook, kHookMask, 1);
    // Inside a count hook level 0 is the Lua function that was running (the
    // message names the line of the loop); inside a call hook it is the
    // function being called, so its caller is named.
    raiseStop(L, context, count ? 0 : 1);
}

int openLibraries(lua_State* L)
{
    luaL_openlibs(L);
    // Until the owner names its folder, require finds no file at all: not
    // along the default lists, which LUA_PATH and LUA_CPATH may change,
    // nor in the working folder.
    if (lua_getglobal(L, LUA_LOADLIBNAME) == LUA_TTABLE) {
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "path");
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "cpath");
    }
    lua_pop(L, 1);
    return 0;
}

// Upvalue: the path's entry, or, when it is empty, why there is none.
int setModulePath(lua_State* L)
{
    const auto* entry = static_cast<const QPair<QByteArray, QByteArray>*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (entry->first.isEmpty()) {
        lua_pushlstring(L, entry->second.constData(), size_t(entry->second.size()));
        lua_setfield(L, LUA_REGISTRYINDEX, ScreenLuaState::kModulesRefused);
    }
    if (lua_getglobal(L, LUA_LOADLIBNAME) != LUA_TTABLE)
        return 0;
    lua_pushlstring(L, entry->first.constData(), size_t(entry->first.size()));
    lua_setfield(L, -2, "path");
    return 0;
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
    setTimeLimit(kTimeLimitMs);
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
    lua_sethook(m_state, &limitHook, kHookMask, kHookInterval);
}

ScreenLuaState::~ScreenLuaState()
{
    // The context (allocator) outlives the state.
    if (m_state)
        lua_close(m_state);
    // The search's picture pointer must not outlive the picture.
    if (ScreenAPI::mageRef == &m_context->picture)
        ScreenAPI::mageRef = nullptr;
}

QString ScreenLuaState::useModuleFolder(const QString& folder, const QString& refusedWords)
{
    QString refused;
    const QByteArray path = luaModulePath(QFile::encodeName(folder), {"?.lua"}, &refused);
    if (!refused.isEmpty() && !refusedWords.isEmpty())
        refused = refusedWords;
    if (!refused.isEmpty())
        qCritical().noquote() << "package.path not set:" << refused;
    if (!isValid())
        return refused;
    QPair<QByteArray, QByteArray> entry(path, refused.toUtf8());
    const QString error = call(&setModulePath, &entry);
    if (!error.isEmpty())
        qCritical().noquote() << "package.path not set:" << error;
    return refused;
}

void ScreenLuaState::setTimeLimit(int ms)
{
    m_context->timeLimitMs = ms;
    m_context->deadlineNs = clockNs() + qint64(ms) * 1000000;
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
    if (limitReached())
        return stopText(stop());
    const int top = lua_gettop(m_state);
    int status = luaL_loadbufferx(m_state, code.constData(), size_t(code.size()), chunkName.constData(), "t");
    if (status == LUA_OK)
        status = lua_pcall(m_state, 0, 0, 0);
    QString result;
    if (status != LUA_OK)
        result = failure(-1);
    lua_settop(m_state, top);
    return result;
}

QString ScreenLuaState::call(lua_CFunction fn, void* data)
{
    if (!isValid())
        return m_error;
    if (limitReached())
        return stopText(stop());
    const int top = lua_gettop(m_state);
    lua_pushlightuserdata(m_state, data);
    lua_pushcclosure(m_state, fn, 1);
    QString result;
    if (lua_pcall(m_state, 0, 0, 0) != LUA_OK)
        result = failure(-1);
    lua_settop(m_state, top);
    return result;
}

bool ScreenLuaState::limitReached() const
{
    return m_context->stopped != Stop::None;
}

ScreenLuaState::Stop ScreenLuaState::stop() const
{
    Stop stop;
    stop.kind = m_context->stopped;
    if (stop.kind == Stop::Instructions)
        stop.limit = std::min<long long>(m_context->instructionLimit, INT32_MAX);
    else if (stop.kind == Stop::Time)
        stop.limit = m_context->timeLimitMs;
    if (stop.kind != Stop::None)
        stop.where = m_context->stoppedAt;
    return stop;
}

QString ScreenLuaState::stopText(const Stop& stop)
{
    QString text;
    switch (stop.kind) {
    case Stop::None:
        return QString();
    case Stop::Instructions:
        text = QCoreApplication::translate("ScreenLuaState",
                                           "the script was stopped: it ran more than %1 instructions (an endless loop?)")
                   .arg(stop.limit);
        break;
    case Stop::Time:
        text = QCoreApplication::translate("ScreenLuaState", "the script was stopped: it ran longer than %1 seconds")
                   .arg(stop.limit / 1000.0);
        break;
    }
    return QString::fromUtf8(stop.where) + text;
}

QString ScreenLuaState::failure(int index) const
{
    // A pcall inside the script may have replaced the stop with an error
    // of its own, or wrapped it: the stop is what happened.
    if (limitReached())
        return stopText(stop());
    return errorText(m_state, index);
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
    return context && context->stopped != ScreenLuaState::Stop::None;
}

void ScreenLuaState::checkpoint(lua_State* L)
{
    Context* context = contextOf(L);
    if (context && context->mustStop())
        raiseStop(L, context, 1);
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
