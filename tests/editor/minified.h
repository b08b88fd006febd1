#pragma once
// A minified script: statements packed onto one line as a packer leaves
// them, megabytes long.

#include <QByteArray>

// About `bytes` bytes of "a=a+1;" on one line, without a line feed; with a
// needle, the needle (and a ";") stands after every `every` bytes of it.
inline QByteArray minifiedLine(int bytes, const QByteArray& needle = QByteArray(), int every = 0)
{
    const QByteArray statement = "a=a+1;";
    QByteArray line;
    line.reserve(bytes + bytes / qMax(1, every) * (needle.size() + 1) + statement.size());
    int sinceNeedle = 0;
    while (line.size() < bytes) {
        line += statement;
        sinceNeedle += statement.size();
        if (!needle.isEmpty() && sinceNeedle >= every) {
            line += needle + ';';
            sinceNeedle = 0;
        }
    }
    return line;
}
