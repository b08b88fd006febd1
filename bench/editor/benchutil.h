#pragma once
// Timing and process helpers of the editor benchmarks.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace BenchUtil {

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a program with arguments and waits; its output goes to the file
// output, or to /dev/null without one (where some tools, grep among them,
// stop at their first result).  Returns the exit code.
inline int run(const QString& program, const QStringList& arguments, const QString& output = QString())
{
    std::vector<QByteArray> bytes;
    bytes.push_back(program.toLocal8Bit());
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray target = output.isEmpty() ? QByteArray("/dev/null") : output.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lua text of typical script code in blocks, with Chinese comments and
// strings: at least `lines` lines, or, with lines 0, at least `bytes` bytes.
inline QByteArray luaScript(int lines, qint64 bytes = 0)
{
    QByteArray script = "local M = {}\n";
    int line = 1;
    for (int block = 0; lines ? line < lines : script.size() < bytes; ++block) {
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

} // namespace BenchUtil
