#pragma once
// The screen-test Lua interface: the modules Point, Size, Rect and screen
// (findColor, findColors, setMockMode, setMockTransform and the priority and
// mock constants) installed in a Lua state, over the colour search engine.

#include <cstdint>

struct lua_State;

// Installs Point, Size, Rect and screen, in that order, as loaded modules
// and globals; leaves the four module tables on the stack.  Runs Lua API
// calls that may raise errors: call it from inside a protected call.
void LuaBinding(lua_State* L);
// Mock mode off and transform removed; call after every run, before the
// state that installed the transform is closed.
void ResetLuaBinding();
int RegisterModuleScreen(lua_State* L);

// The field key of the table at index, through normal indexing: its integer
// value when it is a number or numeric string with one, else def.  The
// stack is left as it was.
template <typename T>
T lua2c_get_value_from_table(lua_State* L, int index, const char* key, T def);
// Pushes the field key of the value at index; true when it is a table.
bool lua2c_get_table_from_table(lua_State* L, int index, const char* key);

// The constants of the module screen.
namespace ScreenConstants {
constexpr int32_t PRIORITY_DEFAULT = 0x7000;
constexpr int32_t PRIORITY_LEFT_FIRST = 0x1000;
constexpr int32_t PRIORITY_RIGHT_FIRST = 0x1001;
constexpr int32_t PRIORITY_UP_FIRST = 0x2000;
constexpr int32_t PRIORITY_DOWN_FIRST = 0x2010;
constexpr int32_t PRIORITY_HORIZONTAL_FIRST = 0x4000;
constexpr int32_t PRIORITY_VERTICAL_FIRST = 0x4100;
constexpr int32_t MOCK_NONE = 0;
constexpr int32_t MOCK_INPUT = 1;
constexpr int32_t MOCK_OUTPUT = 2;
constexpr int32_t MOCK_BOTH = 3;
} // namespace ScreenConstants
