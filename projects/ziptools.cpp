#include "projects/ziptools.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <quazip/quazip.h>
#include <quazip/quazipdir.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "projects/dirfunctions.h"

namespace {

constexpr qint64 kChunk = 256 * 1024;

QString compressFailed()
{
    return QObject::tr("compress failed");
}

// Shows a device from a fixed offset on, so that an archive written behind
// a header is a complete archive of its own: its offsets count from its
// first byte, not from the start of the file.
class OffsetDevice : public QIODevice
{
public:
    OffsetDevice(QIODevice* inner, qint64 offset)
        : m_inner(inner)
        , m_offset(offset)
    {
    }
    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override
    {
        if (pos < 0 || !m_inner->seek(pos + m_offset))
            return false;
        return QIODevice::seek(pos);
    }
    qint64 size() const override { return m_inner->size() - m_offset; }

protected:
    qint64 readData(char* data, qint64 maxSize) override { return m_inner->read(data, maxSize); }
    qint64 writeData(const char* data, qint64 size) override { return m_inner->write(data, size); }

private:
    QIODevice* m_inner;
    qint64 m_offset;
};

bool copyStream(QIODevice& from, QIODevice& to)
{
    QByteArray buffer(int(kChunk), Qt::Uninitialized);
    for (;;) {
        const qint64 got = from.read(buffer.data(), kChunk);
        if (got < 0)
            return false;
        if (got == 0)
            return from.atEnd();
        if (to.write(buffer.constData(), got) != got)
            return false;
    }
}

bool addFolder(QuaZip& zip, const QDir& root, const QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = root.relativeFilePath(entry.absoluteFilePath());
        QuaZipFile out(&zip);
        if (entry.isDir()) {
            if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name + QLatin1Char('/'), entry.absoluteFilePath()),
                          nullptr, 0, 0, 0))
                return false;
            out.close();
            if (out.getZipError() != ZIP_OK || !addFolder(zip, root, entry.absoluteFilePath()))
                return false;
            continue;
        }
        QFile in(entry.absoluteFilePath());
        if (!in.open(QIODevice::ReadOnly))
            return false;
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name, entry.absoluteFilePath())))
            return false;
        const bool copied = copyStream(in, out);
        out.close();
        if (!copied || out.getZipError() != ZIP_OK)
            return false;
    }
    return true;
}

// The deepest part of path that exists, resolved through links.
QString resolvedExisting(const QString& path)
{
    QString probe = QDir::cleanPath(path);
    while (!probe.isEmpty()) {
        const QFileInfo info(probe);
        if (info.exists())
            return info.canonicalFilePath();
        const QString parent = info.absolutePath();
        if (parent == probe)
            break;
        probe = parent;
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------------------

namespace tavrin {

QStringList JlCompress::entryList(QString archive, const QString& folder, bool recursive, bool stripSlash)
{
    if (!archive.startsWith(QLatin1String(":/")))
        archive = QFileInfo(archive).absoluteFilePath();
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return QStringList();
    const QStringList list = entryList(&zip, folder, recursive, stripSlash);
    zip.close();
    return list;
}

QStringList JlCompress::entryList(QuaZip* zip, const QString& folder, bool recursive, bool stripSlash)
{
    QStringList result;
    QuaZipDir dir(zip, folder);
    if (!folder.isEmpty() && !dir.exists())
        return result;
    const QStringList names = dir.entryList(QDir::NoFilter, QDir::NoSort);
    for (const QString& name : names) {
        QString full;
        if (folder.isEmpty())
            full = name;
        else if (folder.endsWith(QLatin1Char('/')))
            full = folder + name;
        else
            full = folder + QLatin1Char('/') + name;
        if (full.endsWith(QLatin1Char('/'))) {
            const QString sub = full;
            if (stripSlash)
                full.chop(1);
            result.append(full);
            if (recursive)
                result += entryList(zip, sub, true, stripSlash);
        } else {
            result.append(full);
        }
    }
    if (zip->getZipError() != UNZ_OK)
        return QStringList();
    return result;
}

} // namespace tavrin

namespace ZipTools {

QString writeFolderArchive(const QString& folder, QIODevice* device)
{
    QuaZip zip(device);
    zip.setFileNameCodec("UTF-8");
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate))
        return compressFailed();
    const bool ok = addFolder(zip, QDir(folder), folder);
    zip.close();
    if (!ok || zip.getZipError() != ZIP_OK)
        return compressFailed();
    return QString();
}

QString writeFolderArchive(const QString& folder, const QString& archiveFile)
{
    QSaveFile file(archiveFile);
    if (!file.open(QIODevice::WriteOnly))
        return compressFailed();
    const QString error = writeFolderArchive(folder, &file);
    if (!error.isEmpty()) {
        file.cancelWriting();
        return error;
    }
    return file.commit() ? QString() : compressFailed();
}

QString writePackage(const QString& path, const QByteArray& header, const QString& folder)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QObject::tr("save file(") + path + QObject::tr(") failed");
    if (file.write(header) != header.size()) {
        file.cancelWriting();
        return QObject::tr("save file(") + path + QObject::tr(") failed");
    }
    OffsetDevice archive(&file, header.size());
    archive.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const QString error = writeFolderArchive(folder, &archive);
    archive.close();
    if (!error.isEmpty()) {
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return QObject::tr("save file(") + path + QObject::tr(") failed");
    return QString();
}

QByteArray sha1Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return false;
    const QStringList segments = name.split(QLatin1Char('/'));
    return !segments.contains(QStringLiteral(".."));
}

QString extractEntries(const QString& archive, const QStringList& entries, const QString& target)
{
    const QString root = QFileInfo(target).absoluteFilePath();
    for (const QString& name : entries) {
        if (!isSafeEntryName(name))
            return QObject::tr("the archive entry (%1) lies outside the target folder").arg(name);
    }
    QuaZip zip(archive);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return QObject::tr("open file(") + archive + QObject::tr(") failed");

    QStringList createdFiles;
    QStringList createdDirs;
    auto makeDirs = [&createdDirs](const QString& dir) {
        QStringList missing;
        QString probe = dir;
        while (!QFileInfo::exists(probe)) {
            missing.prepend(probe);
            probe = QFileInfo(probe).absolutePath();
        }
        for (const QString& d : missing) {
            if (!QDir().mkdir(d))
                return false;
            createdDirs.append(d);
        }
        return true;
    };
    auto rollBack = [&]() {
        for (const QString& f : createdFiles)
            QFile::remove(f);
        for (int i = createdDirs.size() - 1; i >= 0; --i)
            QDir().rmdir(createdDirs.at(i));
    };

    const QString canonicalRoot = resolvedExisting(root);
    for (const QString& name : entries) {
        const QString dest = QDir::cleanPath(root + QLatin1Char('/') + name);
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        const QString folder = isFolder ? dest : QFileInfo(dest).absolutePath();
        // A link inside the target must not carry the entry elsewhere.
        const QString resolved = resolvedExisting(folder);
        if (!isPathInside(dest, root) || !isPathInside(resolved, canonicalRoot, true)) {
            rollBack();
            return QObject::tr("the archive entry (%1) lies outside the target folder").arg(name);
        }
        if (!makeDirs(folder)) {
            rollBack();
            return QObject::tr("save file(") + folder + QObject::tr(") failed");
        }
        if (isFolder)
            continue;
        if (!zip.setCurrentFile(name)) {
            rollBack();
            return QObject::tr("open file(") + name + QObject::tr(") failed");
        }
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) {
            rollBack();
            return QObject::tr("open file(") + name + QObject::tr(") failed");
        }
        QFile out(dest);
        const bool existed = out.exists();
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            rollBack();
            return QObject::tr("save file(") + dest + QObject::tr(") failed");
        }
        if (!existed)
            createdFiles.append(dest);
        const bool ok = copyStream(in, out);
        in.close();
        out.close();
        if (!ok || in.getZipError() != UNZ_OK || out.error() != QFile::NoError) {
            rollBack();
            return QObject::tr("save file(") + dest + QObject::tr(") failed");
        }
    }
    zip.close();
    return QString();
}

} // namespace ZipTools
