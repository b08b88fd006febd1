// Compile check of a 20,000-line Lua file (read from disk as the package
// builder does) against "luac5.3 -p" on the same file, in the same run.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <lua.hpp>

#include "bench/editor/benchutil.h"
#include "editor/codecheck.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The temporary directory and the script in it are deleted when dir leaves scope at the end of
    // main.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("proj/qmr/src/big.lua"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(BenchUtil::luaScript(20000));
    }

    // One Lua state is made before the rounds and reused by every check, so creating it and
    // opening its libraries stay out of the timings.
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    // Checked once before timing: our check must return an empty error and luac must exit with 0,
    // so the rounds never time a failing compile.
    const QString error = checkLuaCode(path, state, QString());
    if (!error.isEmpty() || BenchUtil::run(QStringLiteral("luac5.3"), {QStringLiteral("-p"), path}) != 0) {
        std::fprintf(stderr, "the generated script does not compile: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<double> ours, reference;
    // Each of the 41 rounds times our check and then luac on the same file, back to back, so both
    // see the same machine load.
    for (int round = 0; round < 41; ++round) {
        double start = BenchUtil::now();
        checkLuaCode(path, state, QString());
        ours.push_back(BenchUtil::now() - start);
        start = BenchUtil::now();
        BenchUtil::run(QStringLiteral("luac5.3"), {QStringLiteral("-p"), path});
        reference.push_back(BenchUtil::now() - start);
    }
    lua_close(state);
    const double ratio = BenchUtil::median(ours) / BenchUtil::median(reference);
    std::printf("bench lua_check_20000_lines: %.2fx vs luac5.3 -p (target <= 1.2)\n", ratio);
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (median %.1f ms against %.1f ms)\n", BenchUtil::median(ours) * 1000,
                 BenchUtil::median(reference) * 1000);
    return 0;
}
