#pragma once
// A fresh Lua state for one operation of the colour tool (format listing,
// code generation, code test): all standard libraries, the program folder on
// the module path, the picture under work, and limits so that a user's
// script cannot freeze or exhaust the program: an instruction budget (an
// endless loop ends with an error) and a memory cap.  Since the interpreter
// runs finalizers without hooks, setmetatable and debug.setmetatable refuse
// a metatable with __gc, and debug.sethook refuses to lift the budget.
//
// The picture is held by the state's allocator context, out of reach of Lua
// code: the screen functions and getColor read it there, never through a
// global the script could overwrite.  The global vornImage still names it
// for scripts that look for it.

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
    static constexpr size_t kMemoryLimit = size_t(1) << 30;

    explicit ScreenLuaState(long long instructionLimit = kInstructionLimit, size_t memoryLimit = kMemoryLimit);
    ~ScreenLuaState();
    ScreenLuaState(const ScreenLuaState&) = delete;
    ScreenLuaState& operator=(const ScreenLuaState&) = delete;

    lua_State* state() const { return m_state; }
    // False when the state could not be made or its libraries not opened;
    // error() says why.
    bool isValid() const { return m_state && m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Keeps a 32-bit copy of picture for the life of the state and sets the
    // global vornImage to it.
    void setPicture(const QImage& picture);

    // Loads text (never bytecode) as a chunk and calls it with no arguments,
    // keeping no results.  Empty on success, otherwise the error text.
    QString run(const QByteArray& code, const QByteArray& chunkName);
    // Calls fn protected with data as a light userdata argument; fn's
    // results are dropped.  Empty on success, otherwise the error text.
    QString call(lua_CFunction fn, void* data);

    // The instruction budget ran out (the script was stopped).
    bool limitReached() const;

    // The picture of the state L belongs to; null for a state not made here
    // or one without a picture.
    static const QImage* pictureOf(lua_State* L);
    static bool limitReached(lua_State* L);
    // The error value at index as text, without calling any metamethod.
    static QString errorText(lua_State* L, int index);

    struct Context;

private:
    std::unique_ptr<Context> m_context;
    lua_State* m_state = nullptr;
    QString m_error;
};
