#include "capture/codetest.h"

#include <lua.hpp>

#include "capture/luabinding.h"
#include "capture/luavaluetypes.h"

namespace CodeTest {

namespace {

int bind(lua_State* L)
{
    LuaBinding(L);
    return 0;
}

// point, or points when point is nil: a list of tables with x and y.  An
// entry that is no table is skipped; a field without an integer value
// counts as 0.  Past kMaxPoints the points are only counted.  Everything is
// read raw: a metamethod of the script's would run inside the program's own
// function, where it could reach that function (debug.getinfo) and call it.
int readResult(lua_State* L)
{
    auto* outcome = static_cast<Outcome*>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushliteral(L, "point");
    if (lua_rawget(L, -2) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_pushliteral(L, "points");
        lua_rawget(L, -2);
    }
    if (!lua_istable(L, -1))
        return 0;
    const lua_Integer n = lua_Integer(lua_rawlen(L, -1));
    for (lua_Integer i = 1; i <= n; ++i) {
        if (i % 65536 == 0)
            ScreenLuaState::checkpoint(L);
        if (lua_rawgeti(L, -1, i) == LUA_TTABLE) {
            if (outcome->points.size() < kMaxPoints)
                outcome->points.append(QPoint(LuaInt32::rawField(L, -1, "x"), LuaInt32::rawField(L, -1, "y")));
            else
                ++outcome->more;
        }
        lua_pop(L, 1);
    }
    return 0;
}

} // namespace

Outcome run(const QByteArray& code, const QImage& picture, const Limits& limits)
{
    Outcome outcome;
    {
        ScreenLuaState state(limits.instructions);
        state.setTimeLimit(limits.timeMs);
        state.setCancelFlag(limits.cancel);
        if (!limits.moduleFolder.isEmpty())
            state.addModuleFolder(limits.moduleFolder);
        state.setPicture(picture);
        outcome.error = state.call(&bind, nullptr);
        if (outcome.error.isEmpty())
            outcome.error = state.run(code, QByteArrayLiteral("=code"));
        if (outcome.error.isEmpty())
            outcome.error = state.call(&readResult, &outcome);
        // The transform calls into this state: it goes before the state.
        ResetLuaBinding();
    }
    if (!outcome.error.isEmpty()) {
        outcome.points.clear();
        outcome.more = 0;
    }
    return outcome;
}

} // namespace CodeTest
