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
// counts as 0.
int readResult(lua_State* L)
{
    auto* points = static_cast<QVector<QPoint>*>(lua_touserdata(L, 1));
    lua_getglobal(L, "point");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_getglobal(L, "points");
    }
    if (!lua_istable(L, -1))
        return 0;
    const lua_Integer n = lua_Integer(lua_rawlen(L, -1));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        if (lua_istable(L, -1))
            points->append(QPoint(LuaInt32::field(L, -1, "x"), LuaInt32::field(L, -1, "y")));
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
        state.setPicture(picture);
        outcome.error = state.call(&bind, nullptr);
        if (outcome.error.isEmpty())
            outcome.error = state.run(code, QByteArrayLiteral("=code"));
        if (outcome.error.isEmpty())
            outcome.error = state.call(&readResult, &outcome.points);
        // The transform calls into this state: it goes before the state.
        ResetLuaBinding();
    }
    if (!outcome.error.isEmpty())
        outcome.points.clear();
    return outcome;
}

} // namespace CodeTest
