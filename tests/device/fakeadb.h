#pragma once
// A fake "adb/adb" for tests: logs every call's arguments as "[a][b]..." to
// adb/args.log and answers call n with adb/out.n and adb/err.n (standard
// output and error); with adb/sleep.n present, call n lasts until
// adb/release.n appears or it is killed (a minute at most).

#include <QDir>
#include <QFile>
#include <QStringList>

namespace FakeAdb {

inline const char* script()
{
    return R"SH(#!/bin/sh
d="$(dirname "$0")"
n=$(( $(cat "$d/count" 2>/dev/null || echo 0) + 1 ))
echo $n > "$d/count"
line=""
for a in "$@"; do line="$line[$a]"; done
echo "$line" >> "$d/args.log"
if [ -f "$d/sleep.$n" ]; then
  i=0
  while [ ! -f "$d/release.$n" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
fi
[ -f "$d/out.$n" ] && cat "$d/out.$n"
[ -f "$d/err.$n" ] && cat "$d/err.$n" >&2
exit 0
)SH";
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes) == bytes.size();
}

// Puts the fake into programDir/adb; answers are (stdout, stderr) per call.
inline bool install(const QString& programDir, const QList<QPair<QString, QString>>& answers = {})
{
    const QString dir = programDir + "/adb";
    QDir().mkpath(dir);
    if (!writeFile(dir + "/adb", script()))
        return false;
    QFile::setPermissions(dir + "/adb", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (int i = 0; i < answers.size(); ++i) {
        writeFile(QString("%1/out.%2").arg(dir).arg(i + 1), answers.at(i).first.toUtf8());
        writeFile(QString("%1/err.%2").arg(dir).arg(i + 1), answers.at(i).second.toUtf8());
    }
    return true;
}

inline QStringList calls(const QString& programDir)
{
    QFile log(programDir + "/adb/args.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace FakeAdb
