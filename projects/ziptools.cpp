#include "projects/ziptools.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QVector>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <quazip/quazip.h>
#include <quazip/quazipdir.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "base/regularfile.h"
#include "editor/savefile.h"
#include "projects/dirfunctions.h"
#include "projects/filetransaction.h"
#include "base/pooltask.h"
#include "shell/seams.h"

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

struct ArchiveEntry {
    QString name;
    QString path;
    bool folder = false;
    qint64 size = 0;
};

// Every entry below folder in listing order, each folder before its contents.
// The folders archived are copies the program made, which hold no links: a
// link found there is listed as a file, which then cannot be opened.
void collectEntries(const QDir& root, const QString& folder, QList<ArchiveEntry>& out)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (Seams::afterFolderListed)
        Seams::afterFolderListed(folder);
    for (const QFileInfo& entry : entries) {
        ArchiveEntry e;
        e.path = entry.absoluteFilePath();
        e.name = root.relativeFilePath(e.path);
        e.folder = entry.isDir() && !entry.isSymLink();
        e.size = e.folder ? 0 : entry.size();
        out.append(e);
        if (e.folder)
            collectEntries(root, e.path, out);
    }
}

// Files up to this size are deflated on worker threads into memory and then
// written raw; larger ones are streamed in the writing thread.  A fixed set of
// output buffers, one per file in flight, is reused from file to file, so
// memory stays the same whatever the folder holds.
constexpr qint64 kParallelLimit = 4 * 1024 * 1024;
constexpr int kReadChunk = 64 * 1024;

struct DeflatedFile {
    bool ok = false;
    int slot = -1;
    qint64 compressed = 0;
    quint32 crc = 0;
    qint64 size = 0;
};

// Opens the regular file name below root for reading.  A pipe or device put
// in a packed file's place would hold the build at open or read for good, and
// a link put there (or in a folder's place on the way) after the listing
// would bring a file from elsewhere into the archive: neither is opened.
bool openPacked(QFile& file, const QString& root, const QString& name)
{
    const int fd = openRegularFileBelow(root, name);
    // A failed open closes the descriptor itself.
    return fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

DeflatedFile deflateFile(const QString& root, const QString& name, int slot, std::vector<char>* out)
{
    DeflatedFile result;
    result.slot = slot;
    QFile file;
    if (!openPacked(file, root, name) || file.size() > kParallelLimit)
        return result;
    // The settings the archive writer itself uses, so the bytes are the same.
    z_stream stream = {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return result;
    const size_t bound = deflateBound(&stream, uLong(file.size())) + 64;
    if (out->size() < bound)
        out->resize(bound);
    stream.next_out = reinterpret_cast<Bytef*>(out->data());
    stream.avail_out = uInt(out->size());
    uLong crc = crc32(0L, Z_NULL, 0);
    char chunk[kReadChunk];
    int rc = Z_OK;
    for (;;) {
        const qint64 got = file.read(chunk, kReadChunk);
        if (got < 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk), uInt(got));
        result.size += got;
        stream.next_in = reinterpret_cast<Bytef*>(chunk);
        stream.avail_in = uInt(got);
        const bool last = got == 0 || file.atEnd();
        rc = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        if (last || rc != Z_OK || stream.avail_in != 0)
            break;
    }
    result.compressed = qint64(stream.total_out);
    result.crc = quint32(crc);
    deflateEnd(&stream);
    // A file that grew while being read no longer fits the bound: refuse.
    result.ok = rc == Z_STREAM_END && stream.avail_in == 0 && result.size <= kParallelLimit;
    return result;
}

bool writeStreamed(QuaZip& zip, const QString& root, const ArchiveEntry& entry)
{
    QFile in;
    if (!openPacked(in, root, entry.name))
        return false;
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name, entry.path)))
        return false;
    const bool copied = copyStream(in, out);
    out.close();
    return copied && out.getZipError() == ZIP_OK;
}

bool writeDeflated(QuaZip& zip, const ArchiveEntry& entry, const DeflatedFile& packed, const char* data)
{
    if (!packed.ok)
        return false;
    QuaZipNewInfo info(entry.name, entry.path);
    info.uncompressedSize = ulong(packed.size);
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, info, nullptr, packed.crc, Z_DEFLATED, Z_DEFAULT_COMPRESSION, true))
        return false;
    const bool written = out.write(data, packed.compressed) == packed.compressed;
    out.close();
    return written && out.getZipError() == ZIP_OK;
}

bool addFolder(QuaZip& zip, const QDir& root, const QString& folder)
{
    QList<ArchiveEntry> entries;
    collectEntries(root, folder, entries);
    const QString rootPath = root.absolutePath();
    auto parallel = [&entries](int i) { return !entries.at(i).folder && entries.at(i).size <= kParallelLimit; };

    const int workers = qMax(1, QThread::idealThreadCount());
    std::vector<std::vector<char>> buffers(size_t(workers + 1));
    QVector<int> freeSlots;
    for (int slot = workers; slot >= 0; --slot)
        freeSlots.append(slot);
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    QVector<PoolTask<DeflatedFile>> pending(entries.size());
    int next = 0; // next entry to hand to a worker
    auto schedule = [&](int written) {
        if (next <= written)
            next = written + 1;
        while (next < entries.size() && !freeSlots.isEmpty()) {
            if (parallel(next)) {
                const int slot = freeSlots.takeLast();
                const QString name = entries.at(next).name;
                std::vector<char>* buffer = &buffers[size_t(slot)];
                pending[next] = PoolTask<DeflatedFile>::start(
                    [rootPath, name, slot, buffer]() { return deflateFile(rootPath, name, slot, buffer); }, &pool);
            }
            ++next;
        }
    };
    schedule(-1);
    for (int i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries.at(i);
        bool ok;
        if (entry.folder) {
            QuaZipFile out(&zip);
            ok = out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name + QLatin1Char('/'), entry.path), nullptr,
                          0, 0, 0);
            if (ok) {
                out.close();
                ok = out.getZipError() == ZIP_OK;
            }
        } else if (parallel(i) && i >= next) {
            // Not handed out yet (cannot happen while slots come back in
            // order, but costs nothing to handle): deflate it here.
            const int slot = freeSlots.takeLast();
            const DeflatedFile packed = deflateFile(rootPath, entry.name, slot, &buffers[size_t(slot)]);
            ok = writeDeflated(zip, entry, packed, buffers[size_t(slot)].data());
            freeSlots.append(slot);
        } else if (parallel(i)) {
            const DeflatedFile packed = pending[i].result();
            pending[i] = PoolTask<DeflatedFile>();
            ok = writeDeflated(zip, entry, packed, buffers[size_t(packed.slot)].data());
            freeSlots.append(packed.slot);
        } else {
            ok = writeStreamed(zip, rootPath, entry);
        }
        if (!ok) {
            pool.waitForDone(); // workers write into the buffers
            return false;
        }
        schedule(i);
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
    const QString reason = commitSaveFile(file);
    if (!reason.isEmpty()) {
        qWarning().noquote() << "archive not written:" << archiveFile << reason;
        return compressFailed();
    }
    return QString();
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
    const QString reason = commitSaveFile(file);
    if (!reason.isEmpty()) {
        qWarning().noquote() << "package not written:" << path << reason;
        return QObject::tr("save file(") + path + QObject::tr(") failed");
    }
    return QString();
}

QByteArray sha1Hex(const QString& path)
{
    QFile file;
    if (!openRegularFile(file, path))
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

QString extractEntries(const QString& archive, const QStringList& entries, const QString& target,
                       FileTransaction* writes)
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

    // Without a caller's record, this call's own: whatever it changed goes
    // back when it returns early.
    FileTransaction own;
    FileTransaction& changes = writes ? *writes : own;
    const QString canonicalRoot = resolvedExisting(root);
    for (const QString& name : entries) {
        const QString dest = QDir::cleanPath(root + QLatin1Char('/') + name);
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        const QString folder = isFolder ? dest : QFileInfo(dest).absolutePath();
        // A link inside the target must not carry the entry elsewhere.
        const QString resolved = resolvedExisting(folder);
        if (!isPathInside(dest, root) || !isPathInside(resolved, canonicalRoot, true))
            return QObject::tr("the archive entry (%1) lies outside the target folder").arg(name);
        if (!changes.makeFolders(folder))
            return QObject::tr("save file(") + folder + QObject::tr(") failed");
        if (isFolder)
            continue;
        if (!zip.setCurrentFile(name))
            return QObject::tr("open file(") + name + QObject::tr(") failed");
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly))
            return QObject::tr("open file(") + name + QObject::tr(") failed");
        // A link at the entry's own path would carry the bytes to wherever
        // it points: never write through one.  (The new file takes its place
        // by a rename, which would replace a link put there meanwhile, not
        // follow it.)
        if (QFileInfo(dest).isSymLink())
            return QObject::tr("the archive entry (%1) would be written through the link %2").arg(name, dest);
        // The entry is written whole beside its place and only then takes
        // it: a full disk leaves the file that was there as it was.
        const QString staged = changes.stagingPath(dest);
        if (staged.isEmpty())
            return QObject::tr("save file(") + dest + QObject::tr(") failed");
        const QByteArray stagedName = QFile::encodeName(staged);
        const int fd = ::open(stagedName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        QFile out;
        if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0) {
                ::close(fd);
                ::unlink(stagedName.constData());
            }
            return QObject::tr("save file(") + dest + QObject::tr(") failed");
        }
        const bool ok = copyStream(in, out) && out.flush();
        in.close();
        const bool written = ok && in.getZipError() == UNZ_OK && out.error() == QFile::NoError;
        out.close();
        if (!written || out.error() != QFile::NoError) {
            ::unlink(stagedName.constData());
            return QObject::tr("save file(") + dest + QObject::tr(") failed");
        }
        if (!changes.install(staged, dest))
            return QObject::tr("save file(") + dest + QObject::tr(") failed");
    }
    zip.close();
    if (!writes)
        own.commit();
    return QString();
}

} // namespace ZipTools
