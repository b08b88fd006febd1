#pragma once
// string.rep, string.find, string.match, string.gmatch and string.gsub for
// the colour tool's Lua state.  They give the same results and errors as the
// interpreter's own, but the interpreter's run long inside one call, out of
// reach of the instruction hook: string.rep("", 2^50) copies nothing 2^50
// times, a pattern such as ".-.-.-x" backtracks for hours, a plain find can
// compare quadratically.  These look at the state's stop condition
// (ScreenLuaState::checkpoint) every few thousand steps, and rep fills its
// result by doubling.

struct lua_State;

// Replaces the five functions in the string table of L (the table strings
// index through).  Call it from inside a protected call.
void openBoundedStringFunctions(lua_State* L);
