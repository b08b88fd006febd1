/*
 * Implements the Lua modules Point, Size and Rect. Each Bind function registers a value metatable
 * (operators, and for Rect also methods reached through __index) and an entry metatable whose
 * __call builds values, then returns a module table carrying the entry metatable, so the module
 * itself can be called. Values are plain tables of integer fields plus a type tag (1 point, 2
 * size, 3 rect), built only by the push functions. Operands are read through LuaInt32::tableField,
 * so a non-table operand counts as all zeros, and results are computed in 64 bits and then wrapped
 * to 32.
 */
#include "capture/luavaluetypes.h"

#include <algorithm>

#include <lua.hpp>

// Registry names of the value metatables, exported through the header so other code can tag the
// tables it pushes.
const char* const kPointMetatable = "__qarn_point_metatable";
const char* const kSizeMetatable = "__qarn_size_METATABLE";
const char* const kRectMetatable = "__qarn_rect_METATABLE";

namespace {

// Registry names of the metatables set on the module tables: their __call is the constructor, so
// Point(3, 4) builds a point.
const char* const kPointEntryMetatable = "__qarn_point_entry_metatable";
const char* const kSizeEntryMetatable = "__qarn_size_entry_metatable";
const char* const kRectEntryMetatable = "__qarn_rect_entry_metatable";

// lua_error raises the pushed string as it stands, with no position prefix of the kind luaL_error
// adds.
int argumentsError(lua_State* L)
{
    lua_pushliteral(L, "arguments has error");
    return lua_error(L);
}

// The two integer fields of a point ("x", "y") or a size ("width", "height").
struct Pair
{
    int32_t a = 0;
    int32_t b = 0;
};

// The field names and push function of one pair type, so that a single set of operator helpers
// serves both Point and Size.
struct PairKind
{
    const char* first;
    const char* second;
    void (*push)(lua_State*, int32_t, int32_t);
};

const PairKind kPointKind{"x", "y", &Point::push};
const PairKind kSizeKind{"width", "height", &Size::push};

// Either operand may be a non-table, as in p + 1: the number reads as {0, 0}, so p + 1 equals p.
Pair readPair(lua_State* L, int index, const PairKind& kind)
{
    return {LuaInt32::tableField(L, index, kind.first), LuaInt32::tableField(L, index, kind.second)};
}

// Numeric strings count as numbers here as well.
bool isNumber(lua_State* L, int index)
{
    return lua_isnumber(L, index) != 0;
}

// Only the two fields are compared; the type tag is not.
int pairEqual(lua_State* L, const PairKind& kind)
{
    const Pair p = readPair(L, 1, kind);
    const Pair q = readPair(L, 2, kind);
    lua_pushboolean(L, p.a == q.a && p.b == q.b);
    return 1;
}

// Sub is Add with sign -1. For example, x = 2147483647 plus 1 is formed in 64 bits and wraps to
// -2147483648.
int pairAdd(lua_State* L, const PairKind& kind, int sign)
{
    const Pair p = readPair(L, 1, kind);
    const Pair q = readPair(L, 2, kind);
    kind.push(L, LuaInt32::wrap(int64_t(p.a) + sign * int64_t(q.a)),
              LuaInt32::wrap(int64_t(p.b) + sign * int64_t(q.b)));
    return 1;
}

// Negating -2147483648 wraps back to -2147483648.
int pairNegate(lua_State* L, const PairKind& kind)
{
    const Pair p = readPair(L, 1, kind);
    kind.push(L, LuaInt32::wrap(-int64_t(p.a)), LuaInt32::wrap(-int64_t(p.b)));
    return 1;
}

// The number may stand on either side (p * 3 or 3 * p). Two tables, or no table at all, give the
// zero value.
int pairMultiply(lua_State* L, const PairKind& kind)
{
    int table = 0;
    int number = 0;
    if (lua_istable(L, 1) && isNumber(L, 2)) {
        table = 1;
        number = 2;
    } else if (isNumber(L, 1) && lua_istable(L, 2)) {
        number = 1;
        table = 2;
    }
    if (!table) {
        kind.push(L, 0, 0);
        return 1;
    }
    // A number with a fraction has no integer value and counts as 0.
    int32_t n = 0;
    // A number outside the 32-bit range fails as well and leaves n at 0.
    LuaInt32::value(L, number, &n);
    const Pair p = readPair(L, table, kind);
    kind.push(L, LuaInt32::wrap(int64_t(p.a) * n), LuaInt32::wrap(int64_t(p.b) * n));
    return 1;
}

int pairDivide(lua_State* L, const PairKind& kind)
{
    int32_t n = 1;
    // Only the right operand is taken as a divisor. A table divisor leaves n at 1, so p / q gives
    // p's fields unchanged, and 3 / p gives {0, 0}.
    if (isNumber(L, 2)) {
        n = 0;
        LuaInt32::value(L, 2, &n);
    }
    const Pair p = readPair(L, 1, kind);
    // Past this test n is never 0. Quotients truncate toward zero, so (-7, 7) / 2 gives (-3, 3).
    if (n == 0) {
        // Dividing by zero (or by a number that counts as zero) gives the
        // zero value rather than ending the script.
        kind.push(L, 0, 0);
        return 1;
    }
    // 64-bit quotients: INT32_MIN / -1 wraps instead of trapping.
    kind.push(L, LuaInt32::wrap(int64_t(p.a) / n), LuaInt32::wrap(int64_t(p.b) / n));
    return 1;
}

// Pushes the registry metatable name with the given functions (the table
// is reused when it exists) and leaves it on the stack.
void metatable(lua_State* L, const char* name, const luaL_Reg* functions)
{
    luaL_newmetatable(L, name);
    luaL_setfuncs(L, functions, 0);
}

void setFields(lua_State* L, int index, const char* const* keys, const int32_t* values, int count)
{
    // The index is made absolute first because each push shifts a negative index such as -1.
    index = lua_absindex(L, index);
    for (int i = 0; i < count; ++i) {
        lua_pushinteger(L, values[i]);
        lua_setfield(L, index, keys[i]);
    }
}

struct RectValue
{
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The nested size table is not consulted: width and height come from the rectangle's own fields,
// and all four read as 0 for a non-table.
RectValue readRect(lua_State* L, int index)
{
    return {LuaInt32::tableField(L, index, "x"), LuaInt32::tableField(L, index, "y"),
            LuaInt32::tableField(L, index, "width"), LuaInt32::tableField(L, index, "height")};
}

// Wrapping sum and difference, so that far edges such as x + width overflow the way a 32-bit
// interpreter would.
int32_t add32(int32_t a, int32_t b)
{
    return LuaInt32::wrap(int64_t(a) + b);
}

int32_t sub32(int32_t a, int32_t b)
{
    return LuaInt32::wrap(int64_t(a) - b);
}

} // namespace

// ---------------------------------------------------------------------------
// Integer reading

namespace LuaInt32 {

bool value(lua_State* L, int index, int32_t* out)
{
    int isNumber = 0;
    // Floats with an exact integer value convert (3.0 gives 3, 3.5 fails). On failure out is
    // untouched, so callers preset their default.
    const lua_Integer v = lua_tointegerx(L, index, &isNumber);
    if (!isNumber || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = int32_t(v);
    return true;
}

int32_t field(lua_State* L, int index, const char* key)
{
    // The fetched value is popped again, leaving the stack as it was. A missing or non-integer
    // field reads as 0.
    lua_getfield(L, index, key);
    int32_t v = 0;
    value(L, -1, &v);
    lua_pop(L, 1);
    return v;
}

int32_t tableField(lua_State* L, int index, const char* key)
{
    if (!lua_istable(L, index))
        return 0;
    return field(L, index, key);
}

int32_t check(lua_State* L, int arg)
{
    const lua_Integer v = luaL_checkinteger(L, arg);
    if (v < INT32_MIN || v > INT32_MAX)
        luaL_argerror(L, arg, "number has no integer representation");
    return int32_t(v);
}

} // namespace LuaInt32

// ---------------------------------------------------------------------------
// Point

void Point::push(lua_State* L, int32_t x, int32_t y)
{
    // Three hash slots are reserved, one each for x, y and type.
    lua_createtable(L, 0, 3);
    static const char* const keys[] = {"x", "y", "type"};
    const int32_t values[] = {x, y, 1};
    setFields(L, -1, keys, values, 3);
    luaL_setmetatable(L, kPointMetatable);
}

int Point::BindPint(lua_State* L)
{
    static const luaL_Reg operators[] = {{"__eq", &Point::EqualTo},         {"__add", &Point::Add},
                                         {"__sub", &Point::Sub},            {"__unm", &Point::UnaryMinus},
                                         {"__mul", &Point::Multiply},       {"__div", &Point::Divide},
                                         {nullptr, nullptr}};
    metatable(L, kPointMetatable, operators);
    // Both metatables are popped, so the module table is the only value left on the stack and the
    // one result.
    lua_pop(L, 1);
    static const luaL_Reg entry[] = {{"__call", &Point::CreatePoint}, {nullptr, nullptr}};
    metatable(L, kPointEntryMetatable, entry);
    lua_pop(L, 1);
    // ZERO and INVALID are functions: each call returns a fresh table, so a script that changes
    // one value changes no other.
    static const luaL_Reg module[] = {{"ZERO", &Point::CreateZeroPoint},
                                      {"INVALID", &Point::CreateInvalidPoint},
                                      {nullptr, nullptr}};
    luaL_newlib(L, module);
    luaL_setmetatable(L, kPointEntryMetatable);
    return 1;
}

int Point::CreatePoint(lua_State* L)
{
    // The module table arrives as a hidden first argument.
    const int count = lua_gettop(L) - 1;
    // For example, Point(3, 4) arrives as (module, 3, 4), so count is 2.
    if (count == 0) {
        push(L, 0, 0);
    } else if (count == 2) {
        const int32_t x = LuaInt32::check(L, 2);
        const int32_t y = LuaInt32::check(L, 3);
        push(L, x, y);
    } else if (count == 1 && lua_istable(L, 2)) {
        // A table argument is copied by its x and y fields without any tag check, so a size table
        // yields (0, 0).
        push(L, LuaInt32::field(L, 2, "x"), LuaInt32::field(L, 2, "y"));
    } else {
        // Any other shape, such as one number or three arguments, raises "arguments has error".
        return argumentsError(L);
    }
    return 1;
}

int Point::CreateZeroPoint(lua_State* L)
{
    push(L, 0, 0);
    return 1;
}

int Point::CreateInvalidPoint(lua_State* L)
{
    push(L, -1, -1);
    return 1;
}

int Point::EqualTo(lua_State* L) { return pairEqual(L, kPointKind); }
int Point::Add(lua_State* L) { return pairAdd(L, kPointKind, 1); }
int Point::Sub(lua_State* L) { return pairAdd(L, kPointKind, -1); }
int Point::UnaryMinus(lua_State* L) { return pairNegate(L, kPointKind); }
int Point::Multiply(lua_State* L) { return pairMultiply(L, kPointKind); }
int Point::Divide(lua_State* L) { return pairDivide(L, kPointKind); }

// ---------------------------------------------------------------------------
// Size

void Size::push(lua_State* L, int32_t width, int32_t height)
{
    lua_createtable(L, 0, 3);
    static const char* const keys[] = {"width", "height", "type"};
    const int32_t values[] = {width, height, 2};
    setFields(L, -1, keys, values, 3);
    luaL_setmetatable(L, kSizeMetatable);
}

int Size::BindSize(lua_State* L)
{
    static const luaL_Reg operators[] = {{"__eq", &Size::EqualTo},   {"__add", &Size::Add},
                                         {"__sub", &Size::Sub},      {"__unm", &Size::UnaryMinus},
                                         {"__mul", &Size::Multiply}, {"__div", &Size::Divide},
                                         {nullptr, nullptr}};
    metatable(L, kSizeMetatable, operators);
    lua_pop(L, 1);
    static const luaL_Reg entry[] = {{"__call", &Size::CreateSize}, {nullptr, nullptr}};
    metatable(L, kSizeEntryMetatable, entry);
    lua_pop(L, 1);
    static const luaL_Reg module[] = {{"ZERO", &Size::CreateZeroSize},
                                      {"INVALID", &Size::CreateInvalidSize},
                                      {nullptr, nullptr}};
    luaL_newlib(L, module);
    luaL_setmetatable(L, kSizeEntryMetatable);
    return 1;
}

int Size::CreateSize(lua_State* L)
{
    const int count = lua_gettop(L) - 1;
    if (count == 0) {
        push(L, 0, 0);
    } else if (count == 2) {
        const int32_t w = LuaInt32::check(L, 2);
        const int32_t h = LuaInt32::check(L, 3);
        push(L, w, h);
    } else if (count == 1 && lua_istable(L, 2)) {
        // Unlike Point, Size converts by tag: a point (type 1) gives width = x and height = y,
        // while a table with any other tag or none gives (-1, -1).
        const int32_t type = LuaInt32::field(L, 2, "type");
        if (type == 2)
            push(L, LuaInt32::field(L, 2, "width"), LuaInt32::field(L, 2, "height"));
        else if (type == 1)
            push(L, LuaInt32::field(L, 2, "x"), LuaInt32::field(L, 2, "y"));
        else
            push(L, -1, -1);
    } else {
        return argumentsError(L);
    }
    return 1;
}

int Size::CreateZeroSize(lua_State* L)
{
    push(L, 0, 0);
    return 1;
}

int Size::CreateInvalidSize(lua_State* L)
{
    push(L, -1, -1);
    return 1;
}

int Size::EqualTo(lua_State* L) { return pairEqual(L, kSizeKind); }
int Size::Add(lua_State* L) { return pairAdd(L, kSizeKind, 1); }
int Size::Sub(lua_State* L) { return pairAdd(L, kSizeKind, -1); }
int Size::UnaryMinus(lua_State* L) { return pairNegate(L, kSizeKind); }
int Size::Multiply(lua_State* L) { return pairMultiply(L, kSizeKind); }
int Size::Divide(lua_State* L) { return pairDivide(L, kSizeKind); }

// ---------------------------------------------------------------------------
// Rect

void Rect::push(lua_State* L, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Six hash slots: the five integer fields plus size.
    lua_createtable(L, 0, 6);
    static const char* const keys[] = {"x", "y", "width", "height", "type"};
    const int32_t values[] = {x, y, width, height, 3};
    setFields(L, -1, keys, values, 5);
    // The size field is a separate Size table pushed above the rectangle and stored into it at -2.
    // It is built once here, so later changes to the rectangle's width leave it as it was.
    Size::push(L, width, height);
    lua_setfield(L, -2, "size");
    luaL_setmetatable(L, kRectMetatable);
}

void Rect::initMetatable(lua_State* L)
{
    static const luaL_Reg functions[] = {{"__eq", &Rect::EqualTo},      {"contains", &Rect::Contains},
                                         {"tl", &Rect::GetTopLeft},     {"br", &Rect::GetBottomRight},
                                         {"union", &Rect::Union},       {"intersect", &Rect::Intersect},
                                         {nullptr, nullptr}};
    metatable(L, kRectMetatable, functions);
    // __index is the metatable itself, so r:contains(p) and the other methods resolve through it.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    static const luaL_Reg entry[] = {{"__call", &Rect::CreateRect}, {nullptr, nullptr}};
    metatable(L, kRectEntryMetatable, entry);
    lua_pop(L, 1);
}

int Rect::BindRect(lua_State* L)
{
    // Registers both rectangle metatables before the module table gets the entry one.
    initMetatable(L);
    static const luaL_Reg module[] = {{"ZERO", &Rect::CreateZeroRect}, {nullptr, nullptr}};
    luaL_newlib(L, module);
    luaL_setmetatable(L, kRectEntryMetatable);
    return 1;
}

int Rect::CreateRect(lua_State* L)
{
    const int count = lua_gettop(L) - 1;
    if (count == 0) {
        // The empty constructor gives width and height -1, unlike Rect.ZERO(), which gives 0.
        push(L, 0, 0, -1, -1);
    } else if (count == 4) {
        const int32_t x = LuaInt32::check(L, 2);
        const int32_t y = LuaInt32::check(L, 3);
        const int32_t w = LuaInt32::check(L, 4);
        const int32_t h = LuaInt32::check(L, 5);
        push(L, x, y, w, h);
    } else if (count == 1 && lua_istable(L, 2)) {
        // All four fields are read from the table, and any missing one counts as 0.
        const RectValue r = readRect(L, 2);
        push(L, r.x, r.y, r.width, r.height);
    } else {
        return argumentsError(L);
    }
    return 1;
}

int Rect::CreateZeroRect(lua_State* L)
{
    push(L, 0, 0, 0, 0);
    return 1;
}

int Rect::EqualTo(lua_State* L)
{
    const RectValue a = readRect(L, 1);
    const RectValue b = readRect(L, 2);
    lua_pushboolean(L, a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height);
    return 1;
}

int Rect::Contains(lua_State* L)
{
    const RectValue r = readRect(L, 1);
    int32_t px = -1;
    int32_t py = -1;
    // A point is recognised only by its type tag 1. Anything else is tested as (-1, -1), which
    // lies inside only a rectangle covering it, e.g. Rect(-5, -5, 10, 10).
    if (lua_istable(L, 2) && LuaInt32::field(L, 2, "type") == 1) {
        px = LuaInt32::field(L, 2, "x");
        py = LuaInt32::field(L, 2, "y");
    }
    // The test is half-open: Rect(0, 0, 10, 10) contains (9, 9) but not (10, 10), and a width or
    // height of 0 or less contains nothing.
    lua_pushboolean(L, r.x <= px && px < add32(r.x, r.width) && r.y <= py && py < add32(r.y, r.height));
    return 1;
}

int Rect::GetTopLeft(lua_State* L)
{
    const RectValue r = readRect(L, 1);
    Point::push(L, r.x, r.y);
    return 1;
}

int Rect::GetBottomRight(lua_State* L)
{
    const RectValue r = readRect(L, 1);
    // br is one past the last column and row: Rect(2, 3, 4, 5):br() is (6, 8).
    Point::push(L, add32(r.x, r.width), add32(r.y, r.height));
    return 1;
}

int Rect::Union(lua_State* L)
{
    const RectValue a = readRect(L, 1);
    const RectValue b = readRect(L, 2);
    // An empty rectangle (width or height 0 or less) drops out; when both are empty, b is
    // returned.
    if (a.width <= 0 || a.height <= 0) {
        push(L, b.x, b.y, b.width, b.height);
    } else if (b.width <= 0 || b.height <= 0) {
        push(L, a.x, a.y, a.width, a.height);
    } else {
        const int32_t x = std::min(a.x, b.x);
        const int32_t y = std::min(a.y, b.y);
        // For example, (0, 0, 4, 4) with (2, 2, 4, 4) gives right = max(4, 6) = 6, bottom = 6, and
        // so (0, 0, 6, 6).
        const int32_t right = std::max(add32(a.x, a.width), add32(b.x, b.width));
        const int32_t bottom = std::max(add32(a.y, a.height), add32(b.y, b.height));
        push(L, x, y, sub32(right, x), sub32(bottom, y));
    }
    return 1;
}

int Rect::Intersect(lua_State* L)
{
    const RectValue a = readRect(L, 1);
    const RectValue b = readRect(L, 2);
    // For example, (0, 0, 4, 4) with (2, 2, 4, 4) gives left = top = 2 and right = bottom = 4, and
    // so (2, 2, 2, 2).
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(add32(a.x, a.width), add32(b.x, b.width));
    const int32_t bottom = std::min(add32(a.y, a.height), add32(b.y, b.height));
    const int32_t width = sub32(right, left);
    const int32_t height = sub32(bottom, top);
    // No overlap, edges that only touch included, gives the zero rectangle: (0, 0, 2, 2) with (2,
    // 0, 2, 2) has width 0.
    if (width <= 0 || height <= 0)
        push(L, 0, 0, 0, 0);
    else
        push(L, left, top, width, height);
    return 1;
}
