#pragma once
// Files and searches of find in project for the tests of the search and of
// the pane that shows its rows.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

#include "editor/findinproject.h"
#include "editor/rowtarget.h"

namespace FindFixture {

// Writes content to the file at relative below dir, making its folders.
inline QString write(const QTemporaryDir& dir, const QString& relative, const QByteArray& content)
{
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

inline ProjectSearchRequest request(const QString& text, const QStringList& files)
{
    ProjectSearchRequest r;
    r.text = text;
    r.caseSensitive = true;
    r.files = files;
    return r;
}

// The whole search on this thread: every row, and the place each leads to.
inline QStringList search(const ProjectSearchRequest& request, QVector<RowTarget>* targets = nullptr)
{
    auto search = std::make_shared<ProjectSearch>(request);
    SearchAllFilee(search);
    if (!search->isFinished())
        return {QStringLiteral("not finished")};
    return search->take(1 << 30, targets);
}

} // namespace FindFixture
