#include "capture/codetest.h"

#include <QCoreApplication>
#include <lua.hpp>

#include "base/regularfile.h"
#include "capture/luabinding.h"
#include "capture/luaguards.h"
#include "capture/luavaluetypes.h"

namespace CodeTest {

namespace {

int bind(lua_State* L)
{
    openModules(L);
    return 0;
}

// point, or points when point is nil: a list (up to its raw length) of
// tables with x and y, read as any Lua code reads them.  An entry that is
// no table is skipped; a field without an integer value counts as 0.  Past
// kMaxPoints the points are only counted.
int readResult(lua_State* L)
{
    auto* outcome = static_cast<Outcome*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (lua_getglobal(L, "point") == LUA_TNIL) {
        lua_pop(L, 1);
        lua_getglobal(L, "points");
    }
    if (!lua_istable(L, -1))
        return 0;
    const int list = lua_gettop(L);
    const lua_Integer n = lua_Integer(lua_rawlen(L, list));
    for (lua_Integer i = 1; i <= n; ++i) {
        if (i % 65536 == 0)
            ScreenLuaState::checkpoint(L);
        if (lua_rawgeti(L, list, i) == LUA_TTABLE) {
            if (outcome->points.size() < kMaxPoints) {
                const int x = LuaInt32::field(L, -1, "x");
                const int y = LuaInt32::field(L, -1, "y");
                outcome->points.append(QPoint(x, y));
            } else {
                ++outcome->more;
            }
        }
        lua_settop(L, list);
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
        if (!limits.moduleFolder.isEmpty())
            state.useModuleFolder(limits.moduleFolder, limits.modulesRefused);
        state.setPicture(picture);
        outcome.error = state.call(&bind, nullptr);
        if (outcome.error.isEmpty())
            outcome.error = state.run(code, QByteArrayLiteral("=code"));
        if (outcome.error.isEmpty())
            outcome.error = state.call(&readResult, &outcome);
        outcome.stop = state.stop();
        // The transform calls into this state: it goes before the state.
        ResetLuaBinding();
    }
    // And once more: a finalizer run as the state closed may have set one.
    ResetLuaBinding();
    if (!outcome.error.isEmpty()) {
        outcome.points.clear();
        outcome.more = 0;
    } else {
        // (A stop the code caught and went on from is no stop of the test.)
        outcome.stop = ScreenLuaState::Stop();
    }
    return outcome;
}

QString errorText(const Outcome& outcome)
{
    switch (outcome.failure) {
    case Failure::None:
        break;
    case Failure::NoRequest:
        return QCoreApplication::translate("CodeTest", "the code test received no request");
    case Failure::UnreadableRequest:
        return QCoreApplication::translate("CodeTest", "the code test could not read its request");
    case Failure::NotKept:
        return QCoreApplication::translate(
                   "CodeTest", "the test could not be started: the processes it starts could not be kept (%1)")
            .arg(systemErrorText(outcome.systemError));
    }
    if (outcome.stop.kind != ScreenLuaState::Stop::None)
        return ScreenLuaState::stopText(outcome.stop);
    return outcome.error;
}

void openModules(lua_State* L)
{
    installLuaGuards(L);
    LuaBinding(L);
}

} // namespace CodeTest
