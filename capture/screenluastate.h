#pragma once
// A fresh Lua state for one operation of the colour tool (format listing,
// code generation, code test): all standard libraries, the modules of the
// folder its owner names (addModuleFolder), the picture under work, and the
// limits that end a script with a message naming its line: an instruction
// budget (an endless loop ends with an error), a wall-clock limit and a
// memory cap.  The limits are looked at by the hook (on instruction counts
// and on every call, C functions included) and by the screen functions
// while they scan (checkpoint).  What the limits cannot reach (a loop
// inside one library call, a crash) is the code-test process's to end:
// the program kills it (codetestprocess.h).
//
// The picture is held by the state's allocator context: the screen
// functions and getColor read it there, whatever the script does to the
// global vornImage, which still names it for scripts that look for it.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstddef>
#include <memory>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

class ScreenLuaState
{
public:
    static constexpr long long kInstructionLimit = 200000000;  // about a second of plain Lua
    // Enough for any test of colours; a script that keeps allocating ends
    // with "not enough memory" long before the machine runs short.
    static constexpr size_t kMemoryLimit = size_t(256) << 20;
    static constexpr int kTimeLimitMs = 5000;

    explicit ScreenLuaState(long long instructionLimit = kInstructionLimit, size_t memoryLimit = kMemoryLimit);
    ~ScreenLuaState();
    ScreenLuaState(const ScreenLuaState&) = delete;
    ScreenLuaState& operator=(const ScreenLuaState&) = delete;

    lua_State* state() const { return m_state; }
    // False when the state could not be made or its libraries not opened;
    // error() says why.
    bool isValid() const { return m_state && m_error.isEmpty(); }
    QString error() const { return m_error; }

    // require finds Lua modules in folder (the program's own) and nowhere
    // else: not along Lua's default list of system folders, nor LUA_PATH,
    // nor the working folder, so that what a script loads does not depend
    // on the machine or on where the program was started.  A folder Lua's
    // search list cannot name (luaModulePath) is not searched either: then
    // the result says why, and the test's require says it too, in words
    // the caller gives (refusedWords, where the state's own would not be in
    // the user's language) or else the state's own.
    QString useModuleFolder(const QString& folder, const QString& refusedWords = QString());
    // The registry field that holds why the module folder is not searched.
    static constexpr const char* kModulesRefused = "tavrin.modulesRefused";

    // The wall-clock limit, counted from this call (at construction:
    // kTimeLimitMs).
    void setTimeLimit(int ms);

    // Keeps a 32-bit copy of picture for the life of the state and sets the
    // global vornImage to it.
    void setPicture(const QImage& picture);

    // Loads text (never bytecode) as a chunk and calls it with no arguments,
    // keeping no results.  Empty on success, otherwise the error text.
    QString run(const QByteArray& code, const QByteArray& chunkName);
    // Calls fn protected with data as the light userdata of its first
    // upvalue (lua_upvalueindex(1)); fn's results are dropped.  Empty on
    // success, otherwise the error text.
    QString call(lua_CFunction fn, void* data);

    // Why a script was stopped: which limit, the limit itself (in
    // instructions, or in milliseconds), and where the script was ("code:3: ").
    struct Stop
    {
        enum Kind { None, Instructions, Time };
        Kind kind = None;
        qint64 limit = 0;
        QByteArray where;
    };

    // A limit was reached: the script was stopped.
    bool limitReached() const;
    Stop stop() const;
    // Why the script was stopped, in the program's language, after where
    // it was; empty for no stop.
    static QString stopText(const Stop& stop);

    // The picture of the state L belongs to; null for a state not made here
    // or one without a picture.
    static const QImage* pictureOf(lua_State* L);
    static bool limitReached(lua_State* L);
    // For C functions that work long inside one call: raises the stop error
    // (with the caller's position) when the state of L has reached a limit;
    // nothing for a state not made here.
    static void checkpoint(lua_State* L);
    // The error value at index as text, without calling any metamethod.
    static QString errorText(lua_State* L, int index);

    struct Context;

private:
    // The error at index as run and call report it.
    QString failure(int index) const;

    std::unique_ptr<Context> m_context;
    lua_State* m_state = nullptr;
    QString m_error;
};
