/*
 * Runs the configuration script found beside the program in a fresh ScreenLuaState, to list its
 * format names or to generate code for one format, and builds the point, area and priority text
 * the script receives. configNames runs the script and then reads the global config_names.
 * generate registers getColor and getColorRGB, runs the script, calls its global exeConfig with
 * the request's values, and splits the returned text into left and right parts. The helpers passed
 * to state.call read the pointer given with the call from their first upvalue. Any error is logged
 * and returned or turned into an empty list.
 */
#include "capture/codegenerator.h"

#include <QDebug>
#include <QTextCodec>

#include <lua.hpp>

#include "capture/screenapi.h"
#include "capture/screenluastate.h"
#include "editor/textfile.h"
#include "common/seams.h"

namespace CodeGenerator {

namespace {

// The leading '@' makes Lua show the rest as a file name in error messages.
const QByteArray kChunkName("@configCatchColor.lua");

QTextCodec* utf8()
{
    return QTextCodec::codecForName("utf-8");
}

// Gives an empty script whenever readFile reports an error; the error text goes to *error when a
// pointer is given.
QString readScript(QString* error)
{
    QString script;
    const QString failure = readFile(configScriptPath(), script, utf8());
    if (error)
        *error = failure;
    return failure.isEmpty() ? script : QString();
}

// The picture pixel at (x, y) as 0xAARRGGBB; what QImage::pixel answers
// outside the picture there.
uint32_t pixelAt(lua_State* L, lua_Integer x, lua_Integer y)
{
    const QImage* picture = ScreenLuaState::pictureOf(L);
    // A missing picture, or a coordinate outside it, answers kOutsidePixel.
    if (!picture || x < 0 || y < 0 || x >= picture->width() || y >= picture->height())
        return ScreenAPI::kOutsidePixel;
    return reinterpret_cast<const uint32_t*>(picture->constScanLine(int(y)))[x];
}

uint32_t pixelOfArguments(lua_State* L)
{
    // Exactly two arguments are required, and anything else raises an error before the integer
    // checks run.
    if (lua_gettop(L) != 2) {
        lua_pushstring(L, "参数数目错误！");
        lua_error(L);
    }
    const lua_Integer x = luaL_checkinteger(L, 1);
    const lua_Integer y = luaL_checkinteger(L, 2);
    return pixelAt(L, x, y);
}

int registerFunctions(lua_State* L)
{
    lua_register(L, "getColor", &getColor);
    lua_register(L, "getColorRGB", &getColorRGB);
    return 0;
}

int readNames(lua_State* L)
{
    auto* names = static_cast<QStringList*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_getglobal(L, "config_names");
    if (!lua_istable(L, -1))
        return 0;
    lua_pushnil(L);
    // Values that are neither strings nor numbers give no text and are skipped.
    while (lua_next(L, -2) != 0) {
        // Only values are converted; the key stays as it is for lua_next.
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (text)
            names->append(QString::fromUtf8(text, int(length)));
        lua_pop(L, 1);
    }
    return 0;
}

// The inputs and the result of one exeConfig call; result stays empty unless the script returns a
// string or a number.
struct ExeConfigCall
{
    QByteArray format;
    QByteArray points;
    QList<QPair<QByteArray, int>> area;
    int similarity = 0;
    QByteArray priority;
    QByteArray result;
};

int callExeConfig(lua_State* L)
{
    auto* call = static_cast<ExeConfigCall*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_getglobal(L, "exeConfig");
    lua_pushlstring(L, call->format.constData(), size_t(call->format.size()));
    lua_pushlstring(L, call->points.constData(), size_t(call->points.size()));
    lua_createtable(L, 0, call->area.size());
    for (const auto& field : call->area) {
        lua_pushlstring(L, field.first.constData(), size_t(field.first.size()));
        lua_pushnumber(L, lua_Number(field.second));
        lua_settable(L, -3);
    }
    lua_pushnumber(L, lua_Number(call->similarity));
    lua_pushlstring(L, call->priority.constData(), size_t(call->priority.size()));
    // Calls exeConfig with five arguments: format, points, the area table, similarity and
    // priority, and keeps one result.
    lua_call(L, 5, 1);
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        call->result = QByteArray(text, int(length));
    }
    return 0;
}

} // namespace

// A checked row with coordinate "10，20,0xff0000" and cast "0x101010" adds
// "{x=10,y=20,color=0xff0000,offset=0x101010},"; rows that are unchecked, empty or have fewer than
// three parts are skipped, and parts beyond three are ignored.
QString pointList(const QVector<PointRow>& rows)
{
    QString list;
    for (const PointRow& row : rows) {
        if (!row.checked || row.coordinate.isEmpty())
            continue;
        QString coordinate = row.coordinate;
        coordinate.replace(QStringLiteral("，"), QStringLiteral(","));
        const QStringList parts = coordinate.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() < 3)
            continue;
        list += QStringLiteral("{x=%1,y=%2,color=%3,offset=%4},").arg(parts[0], parts[1], parts[2], row.colourCast);
    }
    // Stripping the last "}," and the first '{' leaves the outermost braces to the script's own
    // text.
    if (list.endsWith(QLatin1String("},")))
        list.chop(2);
    if (list.startsWith(QLatin1Char('{')))
        list.remove(0, 1);
    return list;
}

QString areaFields(const QString& areaText, const QSize& pictureSize)
{
    QString text = areaText;
    QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // An area with fewer than four parts passes the whole picture, as an
    // empty one does.
    if (text.isEmpty() || parts.size() < 4) {
        // For a 100 by 50 picture this gives "x=0,y=0,width=100,height=50"; parts beyond the
        // fourth are ignored.
        text = QStringLiteral("0,0,%1,%2").arg(pictureSize.width()).arg(pictureSize.height());
        parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    }
    return QStringLiteral("x=%1,y=%2,width=%3,height=%4").arg(parts[0], parts[1], parts[2], parts[3]);
}

QString priorityExpression(int horizontalIndex, int verticalIndex, int axisIndex)
{
    // All zero indexes select the default; otherwise the three flags are joined with '+', so (1,
    // 0, 1) gives the right, up and vertical flags.
    if (horizontalIndex == 0 && verticalIndex == 0 && axisIndex == 0)
        return QStringLiteral("screen.PRIORITY_DEFAULT");
    QString text;
    text += horizontalIndex == 0 ? QStringLiteral("screen.PRIORITY_LEFT_FIRST") : QStringLiteral("screen.PRIORITY_RIGHT_FIRST");
    text += verticalIndex == 0 ? QStringLiteral("+screen.PRIORITY_UP_FIRST") : QStringLiteral("+screen.PRIORITY_DOWN_FIRST");
    text += axisIndex == 0 ? QStringLiteral("+screen.PRIORITY_HORIZONTAL_FIRST")
                           : QStringLiteral("+screen.PRIORITY_VERTICAL_FIRST");
    return text;
}

QString configScriptPath()
{
    return Seams::programDir() + QStringLiteral("/configCatchColor.lua");
}

QStringList configNames()
{
    QString error;
    const QString script = readScript(&error);
    if (!error.isEmpty()) {
        qCritical().noquote() << error;
        return {};
    }
    ScreenLuaState state;
    state.useModuleFolder(Seams::programDir());
    error = state.run(script.toUtf8(), kChunkName);
    QStringList names;
    if (error.isEmpty())
        error = state.call(&readNames, &names);
    if (!error.isEmpty()) {
        qCritical().noquote() << error;
        return {};
    }
    return names;
}

Result generate(const Request& request)
{
    Result result;
    // An unreadable script runs as an empty chunk, so the missing exeConfig
    // reports it.
    const QString script = readScript(nullptr);

    ScreenLuaState state;
    state.useModuleFolder(Seams::programDir());
    state.setPicture(request.picture);
    result.error = state.call(&registerFunctions, nullptr);
    if (result.error.isEmpty())
        result.error = state.run(script.toUtf8(), kChunkName);
    if (!result.error.isEmpty()) {
        qCritical().noquote() << result.error;
        return result;
    }

    ExeConfigCall call;
    call.format = request.format.toUtf8();
    call.points = request.points.toUtf8();
    // "x=5,y=6" becomes the pairs (x, 5) and (y, 6); a piece without '=' or with non-integer text
    // gets the value 0.
    for (const QString& piece : request.area.split(QLatin1Char(','))) {
        const QStringList pair = piece.split(QLatin1Char('='));
        call.area.append({pair.value(0).toUtf8(), pair.value(1).toInt()});
    }
    call.similarity = request.similarity;
    call.priority = request.priority.toUtf8();
    result.error = state.call(&callExeConfig, &call);
    if (!result.error.isEmpty()) {
        qCritical().noquote() << result.error;
        return result;
    }
    // Without the separator the whole text becomes left and right stays empty.
    const QStringList parts = QString::fromUtf8(call.result).split(QStringLiteral("@@@@@@"), Qt::KeepEmptyParts);
    result.left = parts.value(0);
    if (parts.size() >= 2)
        result.right = parts.value(1);
    return result;
}

int getColor(lua_State* L)
{
    // The alpha byte is dropped, leaving 0xRRGGBB.
    lua_pushinteger(L, lua_Integer(pixelOfArguments(L) & 0x00ffffffu));
    return 1;
}

int getColorRGB(lua_State* L)
{
    const uint32_t pixel = pixelOfArguments(L);
    lua_pushinteger(L, (pixel >> 16) & 0xff);
    lua_pushinteger(L, (pixel >> 8) & 0xff);
    lua_pushinteger(L, pixel & 0xff);
    return 3;
}

} // namespace CodeGenerator
