#pragma once
// The main window for the editor benchmarks: a temporary HOME (settings,
// Documents, the bookmark store) so that a run touches nothing of the user,
// the update check pointed at the local machine, and a Lua script of a given
// size.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

namespace BenchWindow {

// Call before the application object exists.
inline QByteArray makeHome()
{
    QByteArray home = QDir::tempPath().toUtf8() + "/tavrin-bench-XXXXXX";
    if (!mkdtemp(home.data()))
        std::abort();
    setenv("HOME", home.constData(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "APPDATA"})
        unsetenv(name);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QDir().mkpath(QString::fromUtf8(home + "/Documents"));
    return home;
}

inline void setUpApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostery"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
}

// Lua text of about `bytes` bytes in blocks of typical script code, with
// Chinese comments and strings; `lines` limits it by line count instead when
// not 0.
inline QByteArray luaScript(qint64 bytes, int lines = 0)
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
            "\t\tif ctx.color(p[1], p[2]) == 0xff00aa then\n"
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

} // namespace BenchWindow
