#include "capture/luabinding.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include <lua.hpp>

#include "capture/luavaluetypes.h"
#include "capture/screenapi.h"
#include "capture/screenluastate.h"

namespace {

// The thread whose screen call is searching right now: the transform runs
// its Lua function there (a coroutine's search calls back into that
// coroutine, never into a thread that is not running).  One per OS thread,
// as the search's own statics.
thread_local lua_State* g_searchThread = nullptr;

// While a search runs, its checkpoints look at the state's stop condition:
// the time spent scanning counts against the script's limits.
struct SearchScope
{
    lua_State* previous;
    std::function<void()> previousCheckpoint;
    explicit SearchScope(lua_State* L) : previous(g_searchThread), previousCheckpoint(ScreenAPI::_checkpoint)
    {
        g_searchThread = L;
        ScreenAPI::_checkpoint = [L] { ScreenLuaState::checkpoint(L); };
    }
    ~SearchScope()
    {
        g_searchThread = previous;
        ScreenAPI::_checkpoint = previousCheckpoint;
    }
};

int32_t clampToInt32(int64_t value)
{
    return int32_t(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, value)));
}

template <typename T>
T fromLuaInteger(lua_Integer value);

// Similarities saturate: a huge one must not wrap into a small one.
template <>
int fromLuaInteger<int>(lua_Integer value)
{
    return clampToInt32(value);
}

// Colours keep their low bits, as a hexadecimal literal wraps in a 32-bit
// interpreter (0xFFFFFFFF is -1 there, white all the same).
template <>
uint32_t fromLuaInteger<uint32_t>(lua_Integer value)
{
    return uint32_t(uint64_t(value));
}

void pushPointArray(lua_State* L, const ScreenAPI::Points& points)
{
    lua_createtable(L, int(points.size()), 0);
    lua_Integer index = 1;
    for (const cv::Point_<int>& p : points) {
        Point::push(L, p.x, p.y);
        lua_rawseti(L, -2, index++);
    }
}

ScreenAPI::Conditions readColorMatchTable(lua_State* L, int fuzz)
{
    ScreenAPI::Conditions conditions;
    int32_t firstX = 0;
    int32_t firstY = 0;
    for (lua_Integer i = 1; i <= lua_Integer(lua_rawlen(L, 2)); ++i) {
        if (i % 1024 == 0)
            ScreenLuaState::checkpoint(L);
        luaL_checkstack(L, 4, nullptr);
        lua_rawgeti(L, 2, i);
        lua_getfield(L, -1, "pos");
        const int32_t x = LuaInt32::field(L, -1, "x");
        const int32_t y = LuaInt32::field(L, -1, "y");
        lua_pop(L, 1);

        Color3BMatchOffset condition;
        if (conditions.empty()) {
            firstX = x;
            firstY = y;
            condition.dx = x;
            condition.dy = y;
        } else {
            condition.dx = clampToInt32(int64_t(x) - firstX);
            condition.dy = clampToInt32(int64_t(y) - firstY);
        }
        const uint32_t colour = lua2c_get_value_from_table<uint32_t>(L, -1, "color", 0u);
        const int entryFuzz = lua2c_get_value_from_table<int>(L, -1, "fuzz", fuzz);
        const uint32_t tolerance = lua2c_get_value_from_table<uint32_t>(L, -1, "offset", 0u);

        const Color3B c = Pixel::toColor3B(Pixel::createFromRGB888(colour));
        Color3B t;
        if (tolerance != 0) {
            t = Pixel::toColor3B(Pixel::createFromRGB888(tolerance));
        } else {
            const uint8_t d = ScreenAPI::toleranceFromSimilarity(entryFuzz);
            t = Color3B(d, d, d);
        }
        condition.match = Color3BMatch(c, t);
        conditions.push_back(condition);
        lua_pop(L, 1);
    }
    return conditions;
}

int search(lua_State* L, bool many)
{
    const int count = lua_gettop(L);
    const int most = many ? 5 : 4;
    if (count < 2 || count > most)
        return luaL_error(L, "func arguments' size should be [%d, %d]! here got %d", 2, most, count);
    if (!lua_istable(L, 1)) {
        lua_pushliteral(L, "arguments has error");
        return lua_error(L);
    }
    cv::Rect_<int> rect{LuaInt32::field(L, 1, "x"), LuaInt32::field(L, 1, "y"), LuaInt32::field(L, 1, "width"),
                        LuaInt32::field(L, 1, "height")};

    int fuzz = 100;
    if (count >= 3) {
        const int32_t v = LuaInt32::check(L, 3);
        fuzz = v >= 0 && v <= 99 ? v : 100;
    }
    ScreenSearchPriority priority = ScreenConstants::PRIORITY_DEFAULT;
    if (count >= 4) {
        const int32_t v = LuaInt32::check(L, 4);
        priority = v >= 0x1000 && v <= 0xFFFF ? v : ScreenConstants::PRIORITY_DEFAULT;
    }
    int max = many ? 99 : 1;
    if (many && count >= 5) {
        const int32_t v = LuaInt32::check(L, 5);
        max = v >= 0 && v <= 98 ? v : 99;
    }

    // The picture comes from the state itself: a script that overwrites or
    // removes the global vornImage cannot point the search elsewhere.
    const QImage* picture = ScreenLuaState::pictureOf(L);
    if (!picture)
        return luaL_error(L, "no picture to search");
    ScreenAPI::mageRef = picture;

    ScreenAPI::Points points;
    {
        SearchScope scope(L);
        if (lua_type(L, 2) == LUA_TSTRING) {
            const std::string colors(lua_tostring(L, 2));  // up to the first zero byte
            points = many ? ScreenAPI::findColors(rect, colors, fuzz, priority, max)
                          : ScreenAPI::findColor(rect, colors, fuzz, priority);
        } else if (lua_istable(L, 2)) {
            const ScreenAPI::Conditions conditions = readColorMatchTable(L, fuzz);
            points = many ? ScreenAPI::findColors(rect, conditions, priority, max)
                          : ScreenAPI::findColor(rect, conditions, priority);
        }
    }
    pushPointArray(L, points);
    return 1;
}

int findColor(lua_State* L)
{
    return search(L, false);
}

int findColors(lua_State* L)
{
    return search(L, true);
}

int setMockMode(lua_State* L)
{
    ScreenAPI::_mockMode = LuaInt32::check(L, 1);
    return 0;
}

// The transform as the search calls it: the Lua function in the global
// vornMockTransform (looked up at every call), run protected in the thread
// that is searching.  A failing function leaves the rectangle as it was; a
// result that cannot be indexed raises out of the search; a stop of the
// instruction budget is never swallowed.
ScreenAPI::TransformFunc makeTransform(lua_State* bound)
{
    void* boundData = nullptr;
    const lua_Alloc boundAlloc = lua_getallocf(bound, &boundData);
    return [boundAlloc, boundData](cv::Rect_<int>* rect) {
        lua_State* L = g_searchThread;
        if (!L)
            return;
        void* data = nullptr;
        if (lua_getallocf(L, &data) != boundAlloc || data != boundData)
            return;  // a search of another state: this transform is not its own
        luaL_checkstack(L, 4, nullptr);
        lua_getglobal(L, "vornMockTransform");
        Rect::push(L, rect->x, rect->y, rect->width, rect->height);
        if (lua_pcall(L, 1, 1, 0) == LUA_OK) {
            const int32_t x = LuaInt32::field(L, -1, "x");
            const int32_t y = LuaInt32::field(L, -1, "y");
            const int32_t width = LuaInt32::field(L, -1, "width");
            const int32_t height = LuaInt32::field(L, -1, "height");
            *rect = {x, y, width, height};
        } else if (ScreenLuaState::limitReached(L)) {
            lua_error(L);
        }
        lua_pop(L, 1);
    };
}

int setMockTransform(lua_State* L)
{
    if (lua_isfunction(L, 1)) {
        lua_pushvalue(L, 1);
        lua_setglobal(L, "vornMockTransform");
        ScreenAPI::_transformFunc = makeTransform(L);
    } else {
        ScreenAPI::_transformFunc = nullptr;
    }
    return 0;
}

} // namespace

template <typename T>
T lua2c_get_value_from_table(lua_State* L, int index, const char* key, T def)
{
    lua_getfield(L, index, key);
    T result = def;
    int isNumber = 0;
    const lua_Integer v = lua_tointegerx(L, -1, &isNumber);
    if (isNumber)
        result = fromLuaInteger<T>(v);
    lua_pop(L, 1);
    return result;
}

template int lua2c_get_value_from_table<int>(lua_State*, int, const char*, int);
template uint32_t lua2c_get_value_from_table<uint32_t>(lua_State*, int, const char*, uint32_t);

bool lua2c_get_table_from_table(lua_State* L, int index, const char* key)
{
    lua_getfield(L, index, key);
    return lua_istable(L, -1);
}

int RegisterModuleScreen(lua_State* L)
{
    static const luaL_Reg functions[] = {{"findColor", &findColor},
                                         {"findColors", &findColors},
                                         {"setMockMode", &setMockMode},
                                         {"setMockTransform", &setMockTransform},
                                         {nullptr, nullptr}};
    luaL_newlib(L, functions);
    using namespace ScreenConstants;
    static const struct
    {
        const char* name;
        int32_t value;
    } constants[] = {{"PRIORITY_DEFAULT", PRIORITY_DEFAULT},
                     {"PRIORITY_LEFT_FIRST", PRIORITY_LEFT_FIRST},
                     {"PRIORITY_RIGHT_FIRST", PRIORITY_RIGHT_FIRST},
                     {"PRIORITY_UP_FIRST", PRIORITY_UP_FIRST},
                     {"PRIORITY_DOWN_FIRST", PRIORITY_DOWN_FIRST},
                     {"PRIORITY_HORIZONTAL_FIRST", PRIORITY_HORIZONTAL_FIRST},
                     {"PRIORITY_VERTICAL_FIRST", PRIORITY_VERTICAL_FIRST},
                     {"MOCK_NONE", MOCK_NONE},
                     {"MOCK_INPUT", MOCK_INPUT},
                     {"MOCK_OUTPUT", MOCK_OUTPUT},
                     {"MOCK_BOTH", MOCK_BOTH}};
    for (const auto& constant : constants) {
        lua_pushinteger(L, constant.value);
        lua_setfield(L, -2, constant.name);
    }
    return 1;
}

void LuaBinding(lua_State* L)
{
    luaL_requiref(L, "Point", &Point::BindPint, 1);
    luaL_requiref(L, "Size", &Size::BindSize, 1);
    luaL_requiref(L, "Rect", &Rect::BindRect, 1);
    luaL_requiref(L, "screen", &RegisterModuleScreen, 1);
}

void ResetLuaBinding()
{
    ScreenAPI::reset();
}
