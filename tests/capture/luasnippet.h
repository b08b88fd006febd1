#pragma once
// Runs a Lua snippet in a fresh screen-test state, as the code test does:
// the modules Point, Size, Rect and screen bound, a prelude run first, the
// screen module's process-wide state reset afterwards.

#include <QImage>
#include <QString>

#include <lua.hpp>

#include "capture/luabinding.h"
#include "capture/screenluastate.h"

namespace LuaSnippet {

inline int bind(lua_State* L)
{
    lua_settop(L, 0);
    LuaBinding(L);
    lua_pushinteger(L, lua_gettop(L));
    lua_setglobal(L, "bindingResults");
    return 0;
}

inline int readResult(lua_State* L)
{
    auto* out = static_cast<QString*>(lua_touserdata(L, 1));
    lua_getglobal(L, "result");
    *out = ScreenLuaState::errorText(L, -1);
    return 0;
}

// "error: <message>" when a step failed, else the global result as text.
inline QString run(const char* prelude, const QString& snippet, const QImage& picture, long long limit,
                   const QByteArray& chunkName)
{
    QString outcome;
    {
        ScreenLuaState state(limit);
        if (!picture.isNull())
            state.setPicture(picture);
        QString error = state.call(&bind, nullptr);
        if (error.isEmpty())
            error = state.run(prelude, "=prelude");
        if (error.isEmpty())
            error = state.run(snippet.toUtf8(), chunkName);
        if (error.isEmpty())
            error = state.call(&readResult, &outcome);
        if (!error.isEmpty())
            outcome = QStringLiteral("error: ") + error;
        ResetLuaBinding();
    }
    return outcome;
}

} // namespace LuaSnippet
