#pragma once
// Helpers of the document tests: files written and read as bytes, and the
// lines of a document that carry a marker.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QtTest>

#include "editor/managedocument.h"

namespace DocumentFixture {

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QList<int> markedLines(const ManageDocument* doc, int marker)
{
    QList<int> lines;
    for (int line = doc->getScintilla()->markerFindNext(0, 1u << marker); line >= 0;
         line = doc->getScintilla()->markerFindNext(line + 1, 1u << marker))
        lines.append(line);
    return lines;
}

} // namespace DocumentFixture
