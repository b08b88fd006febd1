#pragma once
// One bookmark or breakpoint as the store and the command panel keep it.

#include <QList>
#include <QMap>
#include <QString>

class BookMark
{
public:
    BookMark() = default;
    BookMark(const QString& project, const QString& file, int lineNumber, const QString& text)
        : projectname(project), filename(file), line(lineNumber), content(text) {}

    bool operator==(const BookMark& other) const
    {
        return line == other.line && projectname == other.projectname && filename == other.filename
            && content == other.content;
    }
    bool operator!=(const BookMark& other) const { return !(*this == other); }

    QString projectname;  // the project folder's name
    QString filename;     // path below the project folder, e.g. qmr/src/main.lua
    int line = 0;         // editor line, counted from 0
    QString content;      // the line's first 50 characters, without line ends, trimmed
};

// Project folder name -> file key -> that file's records in stored order.
using BookMarkData = QMap<QString, QMap<QString, QList<BookMark>>>;
