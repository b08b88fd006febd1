#include "projects/ziptools.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QVector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <quazip/quazip.h>
#include <quazip/quazipdir.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "editor/savefile.h"
#include "projects/dirfunctions.h"
#include "projects/filetransaction.h"
#include "base/pooltask.h"
#include "common/seams.h"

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

bool copyStream(QIODevice& from, QIODevice& to, const ZipTools::StopCheck& stopped)
{
    QByteArray buffer(int(kChunk), Qt::Uninitialized);
    for (;;) {
        // A file of hundreds of megabytes takes long to deflate: a stop is
        // heard between its pieces, not only once it is in.
        if (stopped && stopped())
            return false;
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

// Every entry below the folder open at root (named rootPath) in listing
// order, each folder before its contents; hidden entries are left out.  The
// folders archived are copies the program made, which hold no links: a link
// found there is listed as a file, which then cannot be opened.
bool collectEntries(int root, const QString& rootPath, QList<ArchiveEntry>& out)
{
    FolderWalk walk;
    walk.listed = [&rootPath](int, const QString& path, const QVector<FolderEntry>&) {
        if (Seams::afterFolderListed)
            Seams::afterFolderListed(path.isEmpty() ? rootPath : rootPath + QLatin1Char('/') + path);
        return true;
    };
    walk.visit = [&](const FolderWalk::Entry& entry) {
        // Pipes, sockets and devices hold nothing to pack.
        if (entry.entry.isHidden() || !(entry.entry.isFolder() || entry.entry.isFile() || entry.entry.isLink()))
            return FolderWalk::Next;
        ArchiveEntry e;
        e.name = entry.path;
        e.path = rootPath + QLatin1Char('/') + entry.path;
        e.folder = entry.entry.isFolder();
        e.size = e.folder ? 0 : qint64(entry.entry.info.st_size);
        out.append(e);
        return e.folder ? FolderWalk::Enter : FolderWalk::Next;
    };
    // A folder swapped for a link after it was listed is not followed: the
    // archive fails.
    return walk.walk(root);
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

// Opens the regular file name below the folder open at root for reading.
// A pipe or device put in a packed file's place would hold the build at open
// or read for good, and a link put there (or in a folder's place on the way)
// after the listing would bring a file from elsewhere into the archive:
// neither is opened.
// The descriptor stays with held and is closed by our own code: a close
// inside Qt is one the thread checker does not see, and it would take the
// number's next owner on another thread for a race.
bool openPacked(QFile& file, Descriptor& held, int root, const QString& name)
{
    held.reset(openBelow(root, name));
    return held.isOpen() && file.open(held.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
}

DeflatedFile deflateFile(int root, const QString& name, int slot, std::vector<char>* out)
{
    DeflatedFile result;
    result.slot = slot;
    Descriptor held;
    QFile file;
    if (!openPacked(file, held, root, name) || file.size() > kParallelLimit)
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

bool writeStreamed(QuaZip& zip, int root, const ArchiveEntry& entry, const ZipTools::StopCheck& stopped)
{
    Descriptor held;
    QFile in;
    if (!openPacked(in, held, root, entry.name))
        return false;
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name, entry.path)))
        return false;
    const bool copied = copyStream(in, out, stopped);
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

bool addFolder(QuaZip& zip, const QString& folder, const ZipTools::StopCheck& stopped)
{
    // Held for the whole archive: every file is opened below it, on
    // whichever thread deflates it.
    const Descriptor root(openFolder(folder));
    QList<ArchiveEntry> entries;
    if (!root.isOpen() || !collectEntries(root.get(), QDir(folder).absolutePath(), entries))
        return false;
    const int rootFd = root.get();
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
                    [rootFd, name, slot, buffer]() { return deflateFile(rootFd, name, slot, buffer); }, &pool);
            }
            ++next;
        }
    };
    schedule(-1);
    for (int i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries.at(i);
        if (stopped && stopped()) {
            pool.waitForDone(); // workers write into the buffers
            return false;
        }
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
            const DeflatedFile packed = deflateFile(rootFd, entry.name, slot, &buffers[size_t(slot)]);
            ok = writeDeflated(zip, entry, packed, buffers[size_t(slot)].data());
            freeSlots.append(slot);
        } else if (parallel(i)) {
            const DeflatedFile packed = pending[i].result();
            pending[i] = PoolTask<DeflatedFile>();
            ok = writeDeflated(zip, entry, packed, buffers[size_t(packed.slot)].data());
            freeSlots.append(packed.slot);
        } else {
            ok = writeStreamed(zip, rootFd, entry, stopped);
        }
        if (!ok) {
            pool.waitForDone(); // workers write into the buffers
            return false;
        }
        schedule(i);
    }
    return true;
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

QString writeFolderArchive(const QString& folder, QIODevice* device, const StopCheck& stopped)
{
    QuaZip zip(device);
    zip.setFileNameCodec("UTF-8");
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate))
        return compressFailed();
    const bool ok = addFolder(zip, folder, stopped);
    zip.close();
    if (!ok && stopped && stopped())
        return packageStoppedText();
    if (!ok || zip.getZipError() != ZIP_OK)
        return compressFailed();
    return QString();
}

QString writeFolderArchive(const QString& folder, const QString& archiveFile, const StopCheck& stopped)
{
    SaveFile file(archiveFile);
    if (!file.open())
        return saveFailedText(archiveFile, file.errorText());
    const QString error = writeFolderArchive(folder, file.device(), stopped);
    // A write the system refused is said as such, with its reason, rather
    // than as the archive's failure.
    if (!file.flush() || (error.isEmpty() && !file.commit()))
        return saveFailedText(archiveFile, file.errorText());
    return error;
}

QString writePackage(const QString& path, const QByteArray& header, const QString& folder, const StopCheck& stopped)
{
    SaveFile file(path);
    if (!file.open() || file.device()->write(header) != header.size() || !file.flush())
        return saveFailedText(path, file.errorText());
    OffsetDevice archive(file.device(), header.size());
    archive.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const QString error = writeFolderArchive(folder, &archive, stopped);
    archive.close();
    if (!file.flush() || (error.isEmpty() && !file.commit()))
        return saveFailedText(path, file.errorText());
    return error;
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
    // The target folder is taken as it is found now (the user's links on
    // the way to it and all); below it every folder is opened below the one
    // before it, so that no link inside the target carries an entry
    // elsewhere, also one put there while the archive is extracted.
    if (!QFileInfo(root).isDir() && !changes.makeFolders(root))
        return saveFailedText(root, errno);
    const Descriptor rootFd(openFolder(root));
    if (!rootFd.isOpen())
        return saveFailedText(root, errno);
    for (const QString& name : entries) {
        const QString dest = QDir::cleanPath(root + QLatin1Char('/') + name);
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        if (!isPathInside(dest, root))
            return QObject::tr("the archive entry (%1) lies outside the target folder").arg(name);
        QStringList parts = QDir(root).relativeFilePath(dest).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!isFolder)
            parts.removeLast();
        Descriptor at(::dup(rootFd.get()));
        QString atPath = root;
        for (const QString& part : qAsConst(parts)) {
            atPath += QLatin1Char('/') + part;
            int next = openFolderAt(at.get(), QFile::encodeName(part));
            if (next < 0 && errno == ENOENT)
                next = changes.makeFolderAt(at.get(), atPath);
            if (next < 0) {
                return errno == ELOOP
                           ? QObject::tr("the archive entry (%1) would be written through the link %2").arg(name, atPath)
                           : saveFailedText(atPath, errno);
            }
            at.reset(next);
        }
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
        struct stat there;
        if (::fstatat(at.get(), QFile::encodeName(QFileInfo(dest).fileName()).constData(), &there,
                      AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(there.st_mode))
            return QObject::tr("the archive entry (%1) would be written through the link %2").arg(name, dest);
        // The entry is written whole beside its place, below the folder
        // opened above, and only then takes it: a full disk leaves the file
        // that was there as it was.
        Descriptor staged(changes.stageFileAt(at.get(), dest));
        if (!staged.isOpen())
            return saveFailedText(dest, errno);
        // Written straight to the descriptor: a write the system refuses is
        // said with its reason.
        int refused = 0;
        QByteArray buffer(int(kChunk), Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(buffer.data(), kChunk);
            if (got <= 0)
                break;
            if (!writeAll(staged.get(), buffer.constData(), size_t(got))) {
                refused = errno;
                break;
            }
        }
        const bool ok = refused == 0 && in.atEnd();
        in.close();
        const bool written = ok && in.getZipError() == UNZ_OK;
        if (written && !staged.close())
            refused = errno;
        if (!written || refused != 0) {
            staged.reset();
            changes.discard(dest);
            return saveFailedText(dest, refused);
        }
        if (!changes.install(dest))
            return saveFailedText(dest, errno);
    }
    zip.close();
    if (!writes)
        own.commit();
    return QString();
}

} // namespace ZipTools
