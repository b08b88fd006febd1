// The debugger's value tree of a table of 10,000 values five levels deep
// (ten entries a level), built with CreateTValueTree, against a bare
// lua_next walk over the same table that gets the same texts the same way
// (the debug script's serializeValue for each value, tostring for each key)
// and keeps them in a flat list.  Both sides must give the same texts in
// the same order.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <lua.hpp>

#include "device/tvaluecomponent.h"

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The reference: lua_next over the table, the script's functions called
// directly, one "depth name = value" line per entry.
void walk(lua_State* L, int serialize, int tostring, int depth, QStringList& out)
{
    const int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, tostring);
        lua_pushvalue(L, -3);
        lua_pcall(L, 1, 1, 0);
        const QString key = luaTextAt(L, -1);
        lua_pop(L, 1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, serialize);
        lua_getglobal(L, "ide");
        lua_pushvalue(L, -3);
        lua_pcall(L, 2, 1, 0);
        const QString value = luaTextAt(L, -1);
        lua_pop(L, 1);
        out << QString::number(depth) + QLatin1Char(' ') + key + QStringLiteral(" = ") + value;
        if (lua_type(L, -1) == LUA_TTABLE)
            walk(L, serialize, tostring, depth + 1, out);
        lua_pop(L, 1);
    }
}

void flatten(const TValueComponent* node, int depth, QStringList& out)
{
    for (int i = 0; i < node->count(); ++i) {
        const TValueComponent* c = node->child(i);
        out << QString::number(depth) + QLatin1Char(' ') + c->name() + QStringLiteral(" = ") + c->value();
        flatten(c, depth + 1, out);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray lualibs = (QCoreApplication::applicationDirPath() + "/../bin/lualibs").toLocal8Bit();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_pushstring(L, (lualibs + "/?.lua").constData());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
    // serializeValue as the debug script has it; a table of 10 x 10 x 10 x 10
    // tables of mixed values.
    if (luaL_dostring(L, "local wire = require('vorndebug.wire')\n"
                         "ide = {serializeValue = function(self, v) return wire.describe(v) end}\n"
                         "local function level(d)\n"
                         "  local t = {}\n"
                         "  for i = 1, 10 do\n"
                         "    if d == 5 then\n"
                         "      local k = i % 3\n"
                         "      t['v' .. i] = (k == 0 and i * 1.5) or (k == 1 and ('text ' .. i)) or (i % 2 == 0)\n"
                         "    else\n"
                         "      t[i] = level(d + 1)\n"
                         "    end\n"
                         "  end\n"
                         "  return t\n"
                         "end\n"
                         "data = level(2)")
        != LUA_OK) {
        std::fprintf(stderr, "setup: %s\n", lua_tostring(L, -1));
        return 1;
    }
    lua_getglobal(L, "ide");
    lua_getfield(L, -1, "serializeValue");
    const int serialize = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    lua_getglobal(L, "tostring");
    const int tostring = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "data");

    QStringList ours;
    QStringList reference;
    {
        std::unique_ptr<TValueComponent> tree(CreateTValueTree(L, "data", nullptr));
        flatten(tree.get(), 0, ours);
        walk(L, serialize, tostring, 0, reference);
    }
    if (ours != reference || ours.size() != 11110) {
        std::fprintf(stderr, "the tree and the walk differ (%d against %d lines)\n", int(ours.size()),
                     int(reference.size()));
        return 1;
    }

    std::vector<double> treeTimes, walkTimes;
    for (int round = 0; round < 31; ++round) {
        double start = now();
        delete CreateTValueTree(L, "data", nullptr);
        treeTimes.push_back(now() - start);
        QStringList lines;
        lines.reserve(11110);
        start = now();
        walk(L, serialize, tostring, 0, lines);
        walkTimes.push_back(now() - start);
    }
    lua_close(L);
    const double ratio = median(treeTimes) / median(walkTimes);
    std::printf("bench value_tree_10000_values_5_deep: %.2fx vs bare lua_next walk (target <= 3)\n", ratio);
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (median %.2f ms against %.2f ms)\n", median(treeTimes) * 1000, median(walkTimes) * 1000);
    return 0;
}
