#include "projects/backupmarks.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "editor/managedocument.h"
#include "base/descriptor.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"

namespace {

// Far more than the marks of any real file take (each is a line number and
// at most 50 characters); a larger record is not read.
constexpr qint64 kRecordBytes = 16 * 1024 * 1024;

const QByteArray kRecordSuffix(".marks");

// The hash of the bytes of the file open at fd and the number of lines the
// editor makes of them (copies hold no carriage returns).
bool digestOf(int fd, QByteArray& digest, qint64& lines)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    lines = 1;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        hash.addData(buffer.constData(), int(read));
        lines += std::count(buffer.constData(), buffer.constData() + read, '\n');
    }
    digest = hash.result().toHex();
    return true;
}

QJsonArray toJson(const QList<BookMark>& records)
{
    QJsonArray array;
    for (const BookMark& record : records)
        array.append(QJsonObject{{QStringLiteral("line"), record.line}, {QStringLiteral("content"), record.content}});
    return array;
}

// The marks of one kind, each on a line the copy has, in line order, once
// each.  False when the list is not one the writer makes.
bool fromJson(const QJsonValue& value, qint64 lines, const QString& project, const QString& file,
              QList<BookMark>& records)
{
    if (!value.isArray())
        return false;
    QList<int> taken;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonValue line = item.toObject().value(QStringLiteral("line"));
        const QJsonValue content = item.toObject().value(QStringLiteral("content"));
        if (!item.isObject() || !line.isDouble() || !content.isString())
            return false;
        const double number = line.toDouble();
        if (number != std::floor(number) || number < 0 || number >= double(lines)
            || number > double(std::numeric_limits<int>::max()) || taken.contains(int(number)))
            continue;
        taken.append(int(number));
        records.append(BookMark(project, file, int(number), ManageDocument::recordContent(content.toString())));
    }
    std::sort(records.begin(), records.end(), [](const BookMark& a, const BookMark& b) { return a.line < b.line; });
    return true;
}

} // namespace

QString backupMarksPath(const QString& copy)
{
    const QFileInfo info(copy);
    const QByteArray name = QFile::encodeName(info.fileName());
    // The copy's name may take (nearly) all a name may have: its record is
    // then named by the start of it and the hash of all of it, which fits.
    const QByteArray record = '.' + fittedName(name, NAME_MAX - 1 - kRecordSuffix.size()) + kRecordSuffix;
    return info.path() + QLatin1Char('/') + QFile::decodeName(record);
}

bool isBackupMarksName(const QByteArray& name)
{
    return name.size() > 1 + kRecordSuffix.size() && name.startsWith('.') && name.endsWith(kRecordSuffix);
}

QByteArray backupMarksRecord(const QByteArray& copy, const QList<BookMark>& bookmarks,
                             const QList<BookMark>& breakpoints, bool bookmarksRead, bool breakpointsRead)
{
    QJsonObject record{
        {QStringLiteral("copy"),
         QString::fromLatin1(QCryptographicHash::hash(copy, QCryptographicHash::Sha256).toHex())},
        {QStringLiteral("bookmarks"), toJson(bookmarks)},
        {QStringLiteral("breakpoints"), toJson(breakpoints)}};
    // Only a list that is not all the file had says so: a record without
    // the word (every earlier one) is whole.
    if (!bookmarksRead)
        record.insert(QStringLiteral("bookmarksRead"), false);
    if (!breakpointsRead)
        record.insert(QStringLiteral("breakpointsRead"), false);
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

bool readBackupMarks(const QString& copy, const QString& workFile, BackupMarks& marks)
{
    marks = BackupMarks();
    if (!ManageDocument::storeKey(workFile, false, marks.bookmarkProject, marks.bookmarkFile))
        return false;
    marks.hasBreakpoints = ManageDocument::storeKey(workFile, true, marks.breakpointProject, marks.breakpointFile);

    // The record and the copy are read from the one folder, each a regular
    // file under its own name there (no link, nothing that makes a reader
    // wait).
    const QFileInfo copyInfo(copy);
    const Descriptor folder(openFolder(copyInfo.absolutePath()));
    const Descriptor recordFd(
        folder.isOpen() ? openFileAt(folder.get(), QFile::encodeName(QFileInfo(backupMarksPath(copy)).fileName())) : -1);
    const Descriptor copyFd(folder.isOpen() ? openFileAt(folder.get(), QFile::encodeName(copyInfo.fileName())) : -1);
    if (!recordFd.isOpen() || !copyFd.isOpen())
        return false;
    QFile file;
    if (!file.open(recordFd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || file.size() > kRecordBytes)
        return false;
    QByteArray bytes;
    if (!readAtMost(file, kRecordBytes, bytes) || bytes.size() > kRecordBytes)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject record = document.object();

    QByteArray digest;
    qint64 lines = 0;
    if (!digestOf(copyFd.get(), digest, lines)
        || record.value(QStringLiteral("copy")).toString() != QString::fromLatin1(digest))
        return false;
    QList<BookMark> bookmarks;
    QList<BookMark> breakpoints;
    if (!fromJson(record.value(QStringLiteral("bookmarks")), lines, marks.bookmarkProject, marks.bookmarkFile,
                  bookmarks)
        || !fromJson(record.value(QStringLiteral("breakpoints")), lines, marks.breakpointProject,
                     marks.breakpointFile, breakpoints))
        return false;
    marks.bookmarks = bookmarks;
    marks.bookmarksRead = record.value(QStringLiteral("bookmarksRead")).toBool(true);
    if (marks.hasBreakpoints) {
        marks.breakpoints = breakpoints;
        marks.breakpointsRead = record.value(QStringLiteral("breakpointsRead")).toBool(true);
    }
    return true;
}
