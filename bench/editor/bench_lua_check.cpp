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

namespace {

QByteArray makeScript(int lines)
{
    QByteArray script = "local M = {}\n";
    int line = 1;
    for (int block = 0; line < lines; ++block) {
        const QByteArray n = QByteArray::number(block);
        const QByteArray text =
            "-- \xe6\xa3\x80\xe6\x9f\xa5\xe7\xac\xac " + n + " \xe4\xb8\xaa\xe7\x95\x8c\xe9\x9d\xa2\n"
            "function M.step" + n + "(ctx, x, y)\n"
            "\tlocal points = { {x, y}, {x + 10, y + 20}, {x - 5, y * 2} }\n"
            "\tfor i, p in ipairs(points) do\n"
            "\t\tif ctx.color(p[1], p[2]) == 0xff00" + n.right(2).rightJustified(2, '0') + " then\n"
            "\t\t\tctx.tap(p[1], p[2])\n"
            "\t\t\tctx.log(\"\xe7\x82\xb9\xe5\x87\xbb \" .. i .. \" at \" .. tostring(p[1]))\n"
            "\t\telseif i % 2 == 0 then\n"
            "\t\t\tctx.sleep(math.floor(x / (i + 1)))\n"
            "\t\telse\n"
            "\t\t\tctx.swipe(p[1], p[2], p[1] + 100, p[2], 300)\n"
            "\t\tend\n"
            "\tend\n"
            "\treturn string.format(\"%d:%d\", x, y), #points\n"
            "end\n"
            "\n";
        script += text;
        line += text.count('\n');
    }
    return script + "return M\n";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("proj/qmr/src/big.lua"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(makeScript(20000));
    }

    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    const QString error = checkLuaCode(path, state, QString());
    if (!error.isEmpty() || BenchUtil::run(QStringLiteral("luac5.3"), {QStringLiteral("-p"), path}) != 0) {
        std::fprintf(stderr, "the generated script does not compile: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<double> ours, reference;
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
