#pragma once
// Small helpers for the project tests: files from bytes, archives to maps.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "common/seams.h"

namespace Fixture {

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Makes a folder with the given sub-folders (relative, "/" separated).
inline void makeDirs(const QString& root, const QStringList& dirs)
{
    for (const QString& d : dirs)
        QDir().mkpath(root + QLatin1Char('/') + d);
}

// Every entry of a zip archive given as bytes: name -> content; folders map
// to empty contents.  Empty map when the bytes are no readable archive.
inline QMap<QString, QByteArray> zipEntries(const QByteArray& archive, bool* ok = nullptr)
{
    QMap<QString, QByteArray> entries;
    QByteArray copy = archive;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    zip.setFileNameCodec("UTF-8");
    if (ok)
        *ok = false;
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return QMap<QString, QByteArray>();
        entries.insert(file.getActualFileName(), file.readAll());
        file.close();
    }
    if (ok)
        *ok = zip.getZipError() == UNZ_OK;
    zip.close();
    return entries;
}

// A file whose name is given as raw bytes (which need not be UTF-8) in an
// existing folder; Qt cannot name such a file.
inline bool writeRawName(const QString& folder, const QByteArray& name, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Removes a folder and everything in it by the bytes of the names: Qt's own
// removal skips names that are not UTF-8 and would leave such a fixture in
// the temporary folder.
inline void removeTreeByBytes(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (path.isEmpty())
        return;
    ::nftw(
        path.constData(),
        [](const char* entry, const struct stat*, int, struct FTW*) {
            ::remove(entry);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// Makes the file system look as one that ignores letter case, over this
// one: a name that is not there is found under the spelling its folder
// stores; the folder lists what it stores, as it does.  Seams::reset()
// undoes it.
inline void pretendLetterCaseIgnored()
{
    Seams::lookUpName = [](const QByteArray& path, struct stat* info) {
        if (::lstat(path.constData(), info) == 0)
            return 0;
        const int cut = path.lastIndexOf('/');
        const QString wanted = QFile::decodeName(path.mid(cut + 1));
        const QDir folder(QFile::decodeName(path.left(cut)));
        for (const QString& stored : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
            if (stored.compare(wanted, Qt::CaseInsensitive) == 0)
                return ::lstat(QFile::encodeName(folder.filePath(stored)).constData(), info);
        }
        errno = ENOENT;
        return -1;
    };
}

// Runs removeTreeByBytes at the end of a scope.
struct RemoveTreeAtExit {
    explicit RemoveTreeAtExit(QString folder) : m_folder(std::move(folder)) {}
    ~RemoveTreeAtExit() { removeTreeByBytes(m_folder); }
    RemoveTreeAtExit(const RemoveTreeAtExit&) = delete;
    RemoveTreeAtExit& operator=(const RemoveTreeAtExit&) = delete;
    QString m_folder;
};

// Entry names in archive order.
inline QStringList zipNames(const QByteArray& archive)
{
    QByteArray copy = archive;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return QStringList();
    return zip.getFileNameList();
}

} // namespace Fixture
