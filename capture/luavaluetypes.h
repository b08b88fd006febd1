#pragma once
// The Lua value modules Point, Size and Rect of the screen-test state: plain
// tables with a type tag and a shared metatable that gives them comparison,
// arithmetic and, for rectangles, methods.  The phone's interpreter works on
// 32-bit integers; ours has 64-bit ones, so every result is wrapped to 32
// bits here and operands outside the 32-bit range count as having no
// integer value.

#include <cstdint>

struct lua_State;

namespace LuaInt32 {

// The value at index as a 32-bit integer: a number or numeric string with an
// integer value in the 32-bit range.  False otherwise (out left alone).
bool value(lua_State* L, int index, int32_t* out);
// Field key of the value at index, read through normal indexing (may raise
// the interpreter's indexing error); 0 when it has no 32-bit integer value.
int32_t field(lua_State* L, int index, const char* key);
// Like field, but a value that is not a table counts as all zeros and is
// not indexed.
int32_t tableField(lua_State* L, int index, const char* key);
// The integer argument check of a 32-bit interpreter: the standard
// bad-argument error for no integer or one outside the 32-bit range.
int32_t check(lua_State* L, int arg);

inline int32_t wrap(int64_t v)
{
    return int32_t(uint32_t(uint64_t(v)));
}

} // namespace LuaInt32

class Point
{
public:
    static int BindPint(lua_State* L);
    static int CreatePoint(lua_State* L);
    static int CreateZeroPoint(lua_State* L);
    static int CreateInvalidPoint(lua_State* L);
    static int EqualTo(lua_State* L);
    static int Add(lua_State* L);
    static int Sub(lua_State* L);
    static int UnaryMinus(lua_State* L);
    static int Multiply(lua_State* L);
    static int Divide(lua_State* L);
    // Pushes a new point table {x, y, type = 1} with the point metatable.
    static void push(lua_State* L, int32_t x, int32_t y);
};

class Size
{
public:
    static int BindSize(lua_State* L);
    static int CreateSize(lua_State* L);
    static int CreateZeroSize(lua_State* L);
    static int CreateInvalidSize(lua_State* L);
    static int EqualTo(lua_State* L);
    static int Add(lua_State* L);
    static int Sub(lua_State* L);
    static int UnaryMinus(lua_State* L);
    static int Multiply(lua_State* L);
    static int Divide(lua_State* L);
    static void push(lua_State* L, int32_t width, int32_t height);
};

class Rect
{
public:
    static int BindRect(lua_State* L);
    static void initMetatable(lua_State* L);
    static int CreateRect(lua_State* L);
    static int CreateZeroRect(lua_State* L);
    static int EqualTo(lua_State* L);
    static int Contains(lua_State* L);
    static int GetTopLeft(lua_State* L);
    static int GetBottomRight(lua_State* L);
    static int Union(lua_State* L);
    static int Intersect(lua_State* L);
    // Pushes a new rectangle table with its own size field.
    static void push(lua_State* L, int32_t x, int32_t y, int32_t width, int32_t height);
};

extern const char* const kPointMetatable;
extern const char* const kSizeMetatable;
extern const char* const kRectMetatable;
