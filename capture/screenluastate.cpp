#include "capture/screenluastate.h"

#include <QDebug>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include <lua.hpp>

#include "capture/luaguards.h"
#include "capture/screenapi.h"

namespace {

struct DataCall
{
    lua_CFunction fn;
    void* data;
};

// The limits are looked at on every hook and on every allocation that
// grows, so the clock must be cheap to read: the coarse clock is, and its
// few milliseconds of resolution are nothing against the time limit.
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

// Instructions between two looks at the limits while no long string lives.
constexpr int kHookInterval = 1000;
constexpr int kHookMask = LUA_MASKCOUNT | LUA_MASKCALL;

// One instruction can work through a whole string (comparing, converting
// to a number), so the hook comes more often the more long strings there
// are: the bytes of long strings times the instructions between two looks
// stay below kBytesPerLook.
constexpr size_t kLongString = 64 * 1024;
constexpr size_t kBytesPerLook = size_t(64) << 20;

void limitHook(lua_State* L, lua_Debug* ar);

lua_State* threadOfBlock(void* block)
{
    // lua_getextraspace: a thread's extra space lies just before it, at the
    // start of the block the allocator gave for it.
    return reinterpret_cast<lua_State*>(static_cast<char*>(block) + LUA_EXTRASPACE);
}

} // namespace

struct ScreenLuaState::Context
{
    enum class Stop { None, Instructions, Time, Cancelled };

    long long instructionLimit = 0;
    long long instructions = 0;
    qint64 deadlineNs = 0;
    int timeLimitMs = 0;
    const std::atomic<bool>* cancel = nullptr;
    Stop stopped = Stop::None;
    size_t memoryLimit = 0;
    size_t memoryUsed = 0;
    // What may still be allocated once stopped: enough to raise the stop
    // error, too little to go on working.
    size_t graceAfterStop = 64 * 1024;
    QImage picture;
    // The call ScreenLuaState::call is making: callWithData takes it once.
    // A script that gets hold of callWithData (through the debug library,
    // from a function the call runs) finds nothing to call.
    const DataCall* pendingCall = nullptr;

    // Long strings alive, by block, and their bytes.  The allocator learns
    // of every string as it is made (osize tells the kind of object) and
    // of every block as it is freed.
    std::unordered_map<void*, size_t> longStrings;
    size_t longStringBytes = 0;
    // The blocks of the state's threads (the main one and every coroutine),
    // whose hooks must come sooner once a long string is made, and their
    // sizes, so that only frees of that size are looked up.
    std::unordered_set<void*> threads;
    size_t threadSizes[2] = {0, 0};

    // True once the script must stop.
    bool mustStop()
    {
        if (stopped != Stop::None)
            return true;
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            stopped = Stop::Cancelled;
            return true;
        }
        if (clockNs() >= deadlineNs) {
            stopped = Stop::Time;
            return true;
        }
        return false;
    }

    int hookInterval() const
    {
        if (longStringBytes <= kBytesPerLook / kHookInterval)
            return kHookInterval;
        return int(std::max<size_t>(1, kBytesPerLook / longStringBytes));
    }

    void made(void* block, size_t osize, size_t size)
    {
        if (osize == LUA_TTHREAD) {
            threads.insert(block);
            if (threadSizes[0] != size && threadSizes[1] != size)
                threadSizes[threadSizes[0] == 0 ? 0 : 1] = size;
        } else if (osize == LUA_TSTRING && size >= kLongString) {
            longStrings.emplace(block, size);
            longStringBytes += size;
            hookSooner();
        }
    }

    void freed(void* block, size_t size)
    {
        if (size >= kLongString) {
            const auto found = longStrings.find(block);
            if (found != longStrings.end()) {
                longStringBytes -= found->second;
                longStrings.erase(found);
            }
        } else if (size == threadSizes[0] || size == threadSizes[1]) {
            threads.erase(block);
        }
    }

    // The new string may be compared or converted by the very next
    // instructions, in whichever thread runs: every thread's hook comes
    // within the interval the strings allow from now on (the hook itself
    // widens it again once they are gone).
    void hookSooner()
    {
        const int interval = hookInterval();
        for (void* block : threads) {
            lua_State* T = threadOfBlock(block);
            if (lua_gethook(T) == &limitHook && lua_gethookcount(T) > interval)
                lua_sethook(T, &limitHook, kHookMask, interval);
        }
    }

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
        case Stop::Cancelled:
            return "the script was stopped: it was cancelled";
        }
        return QByteArray();
    }
};

namespace {

void* allocate(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* context = static_cast<ScreenLuaState::Context*>(ud);
    // Without a block, osize tells the kind of object, not a size.
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        if (ptr)
            context->freed(ptr, osize);
        std::free(ptr);
        context->memoryUsed -= old;
        return nullptr;
    }
    if (nsize > old) {
        // Asked sizes go up to SIZE_MAX (a buffer for io.read(math.maxinteger),
        // say): compared so that nothing wraps.
        if (nsize - old > context->memoryLimit - std::min(context->memoryUsed, context->memoryLimit))
            return nullptr;
        // A C function that only allocates (table.move into new keys, say)
        // never meets the hook: the allocator looks at the limits too.
        if (context->mustStop()) {
            if (nsize - old > context->graceAfterStop)
                return nullptr;
            context->graceAfterStop -= nsize - old;
        }
    }
    void* block = std::realloc(ptr, nsize);
    if (!block)
        return nullptr;
    context->memoryUsed = context->memoryUsed - old + nsize;
    if (!ptr) {
        // Only pacing depends on this record: a host too short of memory
        // to keep it must not fail the script's allocation.
        try {
            context->made(block, osize, nsize);
        } catch (const std::bad_alloc&) {
        }
    }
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
        if (context->instructions > context->instructionLimit && context->stopped == ScreenLuaState::Context::Stop::None)
            context->stopped = ScreenLuaState::Context::Stop::Instructions;
    }
    if (!context->mustStop()) {
        const int interval = context->hookInterval();
        if (lua_gethookcount(L) != interval)
            lua_sethook(L, &limitHook, kHookMask, interval);
        return;
    }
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
    installLuaGuards(L);
    return 0;
}

// The program's own C functions run through here with their data.  A
// script can reach this function while the call runs (debug.getinfo of
// the frames below its own) and call it with anything, or keep it for
// later: the call it makes is taken from the state, once, never from its
// arguments.
int callWithData(lua_State* L)
{
    ScreenLuaState::Context* context = contextOf(L);
    const DataCall* call = context ? context->pendingCall : nullptr;
    if (!call)
        return luaL_error(L, "this function of the program cannot be called from a script");
    context->pendingCall = nullptr;
    lua_settop(L, 0);
    lua_pushlightuserdata(L, call->data);
    return call->fn(L);
}

int appendModuleFolder(lua_State* L)
{
    const auto* folder = static_cast<const QByteArray*>(lua_touserdata(L, 1));
    lua_getglobal(L, LUA_LOADLIBNAME);
    if (!lua_istable(L, -1))
        return 0;
    lua_getfield(L, -1, "path");
    lua_pushfstring(L, "%s;%s/?.lua", luaL_optstring(L, -1, ""), folder->constData());
    lua_setfield(L, -3, "path");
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
    // Finalizers run protected inside lua_close, with hooks off: only the
    // libraries' own are left (a script cannot set one), so closing cannot
    // hang.  The context (allocator) outlives the state.
    if (m_state)
        lua_close(m_state);
    // The search's picture pointer must not outlive the picture.
    if (ScreenAPI::mageRef == &m_context->picture)
        ScreenAPI::mageRef = nullptr;
}

void ScreenLuaState::addModuleFolder(const QString& folder)
{
    if (!isValid())
        return;
    const QByteArray bytes = folder.toUtf8();
    lua_pushcfunction(m_state, &appendModuleFolder);
    lua_pushlightuserdata(m_state, const_cast<QByteArray*>(&bytes));
    if (lua_pcall(m_state, 1, 0, 0) != LUA_OK) {
        qWarning().noquote() << "package.path not extended:" << errorText(m_state, -1);
        lua_pop(m_state, 1);
    }
}

void ScreenLuaState::setTimeLimit(int ms)
{
    m_context->timeLimitMs = ms;
    m_context->deadlineNs = clockNs() + qint64(ms) * 1000000;
}

void ScreenLuaState::setCancelFlag(const std::atomic<bool>* flag)
{
    m_context->cancel = flag;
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
        return stopMessage();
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
        return stopMessage();
    const int top = lua_gettop(m_state);
    const DataCall dataCall{fn, data};
    m_context->pendingCall = &dataCall;
    lua_pushcfunction(m_state, &callWithData);
    QString result;
    if (lua_pcall(m_state, 0, 0, 0) != LUA_OK)
        result = failure(-1);
    m_context->pendingCall = nullptr;
    lua_settop(m_state, top);
    return result;
}

bool ScreenLuaState::limitReached() const
{
    return m_context->stopped != Context::Stop::None;
}

QString ScreenLuaState::stopMessage() const
{
    return QString::fromUtf8(m_context->stopMessage());
}

QString ScreenLuaState::failure(int index) const
{
    // A stop may surface as another error: a refused allocation reads "not
    // enough memory", a pcall inside the script may have replaced it.  The
    // stop is what happened.
    const QString text = errorText(m_state, index);
    if (limitReached() && !text.contains(QLatin1String("the script was stopped")))
        return stopMessage();
    return text;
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
    return context && context->stopped != Context::Stop::None;
}

void ScreenLuaState::checkpoint(lua_State* L)
{
    Context* context = contextOf(L);
    if (context && context->mustStop())
        raiseStop(L, context, 1);
}

void ScreenLuaState::step(lua_State* L, int* steps)
{
    Context* context = contextOf(L);
    if (!context || ++*steps < context->hookInterval())
        return;
    *steps = 0;
    if (context->mustStop())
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
