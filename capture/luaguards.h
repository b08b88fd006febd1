#pragma once
// Closes the ways by which a script in the colour tool's Lua state could get
// past its limits, end the program or crash it, leaving everything else the
// standard libraries do unchanged:
// - finalizers run with hooks off, so no limit reaches a looping __gc: no
//   metatable with __gc can be set from Lua, and the metatables of library
//   objects (which have one) are read through a read-only view and cannot
//   be replaced; debug.getregistry, which reaches them all, is refused;
// - the hook that enforces the limits cannot be switched off
//   (debug.sethook);
// - chunks load as text only (load, loadfile, dofile, require): a forged
//   binary chunk crashes the interpreter;
// - os.exit and package.loadlib (any symbol of any library, exit included)
//   are refused: they would end the program without the unsaved-documents
//   question; require loads no native module (package.cpath names any
//   shared library), only what preload holds and Lua text;
// - the debug functions that could hand a C function a value of the wrong
//   type (setting the upvalues or locals of C functions, user values) are
//   refused, and so is reading the upvalues or locals of C functions;
// - the interpreter's own slots are out of reach: the temporary values of a
//   running Lua function and the control values of its loops cannot be set
//   (debug.setlocal), and debug.getinfo
//   takes no option that pops a function off a thread's stack ('>');
// - string.rep, the pattern functions and table.sort look at the stop
//   condition while they work (boundedstring.h), as table.insert,
//   table.remove and table.move do.

struct lua_State;

// Call right after luaL_openlibs, from inside a protected call.
void installLuaGuards(lua_State* L);
