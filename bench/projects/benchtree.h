#pragma once
// The benchmark project: 1,000 Lua files of about 10 KB in five folder
// levels, a layout file, and pictures of random bytes in res.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include "projects/manageproject.h"

namespace BenchTree {

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray luaModule(int index)
{
    QByteArray code = "-- module " + QByteArray::number(index) + "\nlocal M = {}\n";
    for (int f = 0; code.size() < 10 * 1024; ++f) {
        code += "function M.step" + QByteArray::number(f) + "(count, scale)\n"
                "  local out = {}\n"
                "  for k = 1, count do out[#out + 1] = { k = k, v = k * scale, s = tostring(k) } end\n"
                "  if #out > 10 then return out[10].v else return scale end\n"
                "end\n";
    }
    return code + "return M\n";
}

// Makes <work>/<name> with its project file; returns the project file path.
inline QString makeProject(const QString& work, const QString& name, int resMegabytes)
{
    const QString folder = work + "/" + name;
    QDir().mkpath(folder);
    ManageProject project;
    project.createMyProject(folder + "/" + name + ".qmrproj", true);
    const QString src = folder + "/qmr/src";
    for (int i = 0; i < 1000; ++i) {
        QString dir = src + QString("/group%1").arg(i % 10);
        for (int level = 1; level < i % 5 + 1; ++level)
            dir += QString("/level%1").arg(level);
        writeFile(dir + QString("/module%1.lua").arg(i), luaModule(i));
    }
    writeFile(src + "/main.lua", "local group = require('group0.module0')\nprint(group.step0(20, 2))\n");
    // Pictures of 2 MB each; random bytes compress as badly as real ones.
    QByteArray picture(2 * 1024 * 1024, Qt::Uninitialized);
    auto* words = reinterpret_cast<quint32*>(picture.data());
    for (int i = 0; i < resMegabytes / 2; ++i) {
        QRandomGenerator::global()->fillRange(words, picture.size() / int(sizeof(quint32)));
        writeFile(folder + QString("/qmr/res/pictures%1/picture%2.png").arg(i % 6).arg(i), picture);
    }
    return folder + "/" + name + ".qmrproj";
}

} // namespace BenchTree
