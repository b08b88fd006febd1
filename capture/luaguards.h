#pragma once
// What the code test's Lua state refuses, besides the limits of
// ScreenLuaState: each refusal says at once, with the line, what would
// otherwise end the test only at the code-test process's own limits (a
// timeout or a crash, codetestprocess.h).
// - chunks load as text only (load, loadfile, dofile, require): a forged
//   binary chunk crashes the interpreter;
// - require loads no native module and package.loadlib no library: their
//   code runs out of the hook's sight.  The modules the program ships are
//   Lua text beside it (or in preload).
// Everything else the standard libraries offer is the interpreter's own.

struct lua_State;

// Call right after luaL_openlibs, from inside a protected call.
void installLuaGuards(lua_State* L);
