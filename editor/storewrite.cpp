/*
 * Builds the store's writes, replays them on a copy of a table read from the store, and turns them
 * into one line of JSON and back. Every builder goes through make and sets only the fields its
 * kind uses. forFileMarks chooses between a whole-file replacement (or removal) and single
 * deletions followed by additions, depending on whether the document read its stored marks.
 * applyTo first brings names into the form a read gives (simplified), then edits the project →
 * file → records map, and ends by dropping empty lists and projects. toData and fromData map kinds
 * and tables to names by their position in the enums.
 */
#include "editor/storewrite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {

// A record as a read of the store gives it back (names and text on one line,
// lines an editor can have); false when a read would leave it out.
bool storedForm(BookMark& record)
{
    // simplified() trims and collapses each run of whitespace to one space, so "  a\tb " becomes
    // "a b", as a read gives names back.
    record.projectname = record.projectname.simplified();
    record.filename = record.filename.simplified();
    record.content = record.content.simplified();
    // Refuses negative lines and INT_MAX itself.
    return record.line >= 0 && record.line < std::numeric_limits<int>::max();
}

// The records of a write of one file as a read gives them back, each under
// the file of the first record (the statements key them so).
QList<BookMark> storedRecords(const QList<BookMark>& records)
{
    QList<BookMark> stored;
    // The record is a copy, so the caller's list is untouched. Names come from the first record
    // even when a record named another file: records for a.cpp and b.cpp both land under a.cpp.
    for (BookMark record : records) {
        record.projectname = records.first().projectname;
        record.filename = records.first().filename;
        if (storedForm(record))
            stored.append(record);
    }
    return stored;
}

// Moves the records of one file key to another of the same project, behind
// those already there (a rename in the file joins them).
void moveFile(QMap<QString, QList<BookMark>>& files, const QString& from, const QString& to)
{
    // When from is absent, moved is empty and files[to] may be created empty; applyTo's closing
    // sweep removes it. += keeps the records already under `to` first and does not merge equal
    // lines.
    QList<BookMark> moved = files.take(from);
    for (BookMark& record : moved)
        record.filename = to;
    files[to] += moved;
}

bool hasLine(const QList<BookMark>& records, int line)
{
    for (const BookMark& record : records) {
        if (record.line == line)
            return true;
    }
    return false;
}

// The names of the kinds and tables in the data form, in the enums' order.
const char* const kKindNames[] = {"replaceFile", "addRecords",   "deleteRows",   "deleteOne",
                                  "deleteAll",   "renameProject", "renameFile", "renameFolder"};
// toData indexes these arrays with int(kind) and int(table), so each name must stay at its enum's
// position.
const char* const kTableNames[] = {"bookmarks", "breakpoints"};

template <int N>
int indexOf(const char* const (&names)[N], const QString& name)
{
    for (int i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return i;
    }
    return -1;
}

// A line a record may stand on, from the data form.
bool lineOf(const QJsonValue& value, int* line)
{
    // The range check comes before the int conversion, and number != int(number) refuses fractions
    // such as 3.5.
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number >= std::numeric_limits<int>::max() || number != int(number))
        return false;
    *line = int(number);
    return true;
}

} // namespace

StoreWrite StoreWrite::make(Kind kind, MarkTable table, const QString& project, const QString& from,
                            const QString& to)
{
    return StoreWrite{kind, table, project, from, to};
}

StoreWrite StoreWrite::replaceFile(MarkTable table, const QList<BookMark>& records)
{
    StoreWrite write = make(ReplaceFile, table);
    write.records = records;
    return write;
}

StoreWrite StoreWrite::addRecords(MarkTable table, const QList<BookMark>& records)
{
    StoreWrite write = make(AddRecords, table);
    write.records = records;
    return write;
}

StoreWrite StoreWrite::deleteRows(MarkTable table, const QString& project, const QString& file, bool prefix)
{
    StoreWrite write = make(DeleteRows, table, project, file);
    write.prefix = prefix;
    return write;
}

StoreWrite StoreWrite::deleteOne(MarkTable table, const QString& project, const QString& file, int line)
{
    StoreWrite write = make(DeleteOne, table, project, file);
    write.line = line;
    return write;
}

StoreWrite StoreWrite::deleteAll(MarkTable table)
{
    return make(DeleteAll, table);
}

StoreWrite StoreWrite::renameProject(MarkTable table, const QString& oldProject, const QString& newProject)
{
    return make(RenameProject, table, oldProject, QString(), newProject);
}

StoreWrite StoreWrite::renameFile(MarkTable table, const QString& project, const QString& oldFile,
                                  const QString& newFile, bool emptyCache)
{
    StoreWrite write = make(RenameFile, table, project, oldFile, newFile);
    write.emptyCache = emptyCache;
    return write;
}

StoreWrite StoreWrite::renameFolder(MarkTable table, const QString& project, const QString& oldFolder,
                                    const QString& newFolder)
{
    return make(RenameFolder, table, project, oldFolder, newFolder);
}

QList<StoreWrite> StoreWrite::forFileMarks(MarkTable table, const FileMarks& marks)
{
    QList<StoreWrite> writes;
    // With the marks read, an empty list removes the file only when removeWhenEmpty is set and the
    // file has a key; otherwise nothing is written.
    if (marks.read) {
        if (!marks.records.isEmpty())
            writes.append(replaceFile(table, marks.records));
        else if (marks.removeWhenEmpty && !marks.project.isEmpty() && !marks.file.isEmpty())
            writes.append(deleteRows(table, marks.project, marks.file, false));
        return writes;
    }
    // What the document did not read is still stored: its own changes go in
    // one by one, and the rest stays.
    if (marks.project.isEmpty() || marks.file.isEmpty())
        return writes;
    for (int line : marks.removedLines) {
        if (!hasLine(marks.records, line))
            writes.append(deleteOne(table, marks.project, marks.file, line));
    }
    if (!marks.records.isEmpty())
        writes.append(addRecords(table, marks.records));
    return writes;
}

void StoreWrite::applyTo(BookMarkData& data) const
{
    // Keys are compared in the form a read gives, so names written with extra spaces still find
    // their entries.
    const QString project = this->project.simplified();
    const QString from = this->from.simplified();
    const QString to = this->to.simplified();
    switch (kind) {
    case ReplaceFile:
    case AddRecords: {
        // first() requires a non-empty list; fromData refuses these kinds without records, and the
        // builders' contract says the same.
        const BookMark& first = records.first();
        const QString key = first.filename.simplified();
        const QString owner = first.projectname.simplified();
        const QList<BookMark> stored = storedRecords(records);
        if (kind == ReplaceFile) {
            // The list can be empty when every record had a line a read leaves out; the file then
            // loses its entry, as the statements would leave it.
            if (stored.isEmpty())
                data[owner].remove(key);
            else
                data[owner][key] = stored;
            break;
        }
        // The known record on a line wins over a new one on the same line. Because known grows, a
        // second record with a line already added is skipped too.
        for (const BookMark& record : stored) {
            QList<BookMark>& known = data[owner][key];
            if (!hasLine(known, record.line))
                known.append(record);
        }
        break;
    }
    case DeleteRows: {
        auto files = data.find(project);
        if (files == data.end())
            break;
        // erase returns the next iterator; the prefix comparison is case sensitive and takes "_"
        // and "%" literally.
        if (prefix) {
            for (auto it = files->begin(); it != files->end();)
                it = it.key().startsWith(from) ? files->erase(it) : it + 1;
        } else if (!from.isEmpty()) {
            // Without a prefix, an empty file name clears every file of the project.
            files->remove(from);
        } else {
            files->clear();
        }
        break;
    }
    case DeleteOne: {
        auto files = data.find(project);
        if (files == data.end() || !files->contains(from))
            break;
        QList<BookMark>& known = (*files)[from];
        // The loop runs backwards so that removeAt does not skip the element that moves into the
        // removed slot.
        for (int i = known.size() - 1; i >= 0; --i) {
            if (known.at(i).line == line)
                known.removeAt(i);
        }
        break;
    }
    case DeleteAll:
        data.clear();
        break;
    case RenameProject: {
        // Renaming to an existing project merges its files, with the moved records placed behind
        // those already there.
        if (project == to || !data.contains(project))
            break;
        QMap<QString, QList<BookMark>> old = data.take(project);
        QMap<QString, QList<BookMark>>& files = data[to];
        for (auto it = old.begin(); it != old.end(); ++it) {
            QList<BookMark> moved = it.value();
            for (BookMark& record : moved)
                record.projectname = to;
            files[it.key()] += moved;
        }
        break;
    }
    case RenameFile: {
        auto files = data.find(project);
        if (from != to && files != data.end() && files->contains(from))
            moveFile(*files, from, to);
        break;
    }
    case RenameFolder: {
        auto files = data.find(project);
        if (from.isEmpty() || from == to || files == data.end())
            break;
        QStringList keys;
        // Keys with the prefix are contiguous in the sorted map, starting at lowerBound(from).
        // They are collected first because moveFile changes the map, so "qmr/src/a/x.cpp" becomes
        // "qmr/src/b/x.cpp" only after the scan.
        for (auto it = files->lowerBound(from); it != files->end() && it.key().startsWith(from); ++it)
            keys.append(it.key());
        for (const QString& key : qAsConst(keys))
            moveFile(*files, key, to + key.mid(from.size()));
        break;
    }
    }
    // No empty lists or projects: a read gives none.
    for (auto files = data.begin(); files != data.end();) {
        for (auto it = files->begin(); it != files->end();)
            it = it->isEmpty() ? files->erase(it) : it + 1;
        files = files->isEmpty() ? data.erase(files) : files + 1;
    }
}

QByteArray StoreWrite::toData() const
{
    QJsonArray stored;
    for (const BookMark& record : records)
        stored.append(QJsonArray{record.projectname, record.filename, record.line, record.content});
    const QJsonObject data{{QStringLiteral("kind"), QLatin1String(kKindNames[kind])},
                           {QStringLiteral("table"), QLatin1String(kTableNames[int(table)])},
                           {QStringLiteral("project"), project},
                           {QStringLiteral("from"), from},
                           {QStringLiteral("to"), to},
                           {QStringLiteral("line"), line},
                           {QStringLiteral("prefix"), prefix},
                           {QStringLiteral("emptyCache"), emptyCache},
                           {QStringLiteral("records"), stored}};
    // Compact: the text's own line breaks are escapes.
    return QJsonDocument(data).toJson(QJsonDocument::Compact);
}

bool StoreWrite::fromData(const QByteArray& data, StoreWrite* write)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    // A missing or non-string value reads as an empty string, which matches no name and gives -1.
    const int kind = indexOf(kKindNames, object.value(QStringLiteral("kind")).toString());
    const int table = indexOf(kTableNames, object.value(QStringLiteral("table")).toString());
    if (kind < 0 || table < 0)
        return false;
    StoreWrite read = make(Kind(kind), MarkTable(table), object.value(QStringLiteral("project")).toString(),
                           object.value(QStringLiteral("from")).toString(),
                           object.value(QStringLiteral("to")).toString());
    read.prefix = object.value(QStringLiteral("prefix")).toBool();
    // A missing emptyCache counts as true, a missing prefix as false, matching the field defaults.
    read.emptyCache = object.value(QStringLiteral("emptyCache")).toBool(true);
    if (kind == DeleteOne && !lineOf(object.value(QStringLiteral("line")), &read.line))
        return false;
    for (const QJsonValue& value : object.value(QStringLiteral("records")).toArray()) {
        const QJsonArray fields = value.toArray();
        // at() past the end gives an undefined value, which reads as an empty string; the size
        // check just after refuses such a record.
        BookMark record(fields.at(0).toString(), fields.at(1).toString(), 0, fields.at(3).toString());
        if (fields.size() != 4 || !lineOf(fields.at(2), &record.line))
            return false;
        read.records.append(record);
    }
    // The two kinds that write records take the file from the first.
    if ((kind == ReplaceFile || kind == AddRecords) && read.records.isEmpty())
        return false;
    *write = read;
    return true;
}
