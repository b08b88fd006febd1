#include "editor/savefile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <QDir>
#include <QStandardPaths>
#include <QVector>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/fileidentity.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "base/stagingfolder.h"
#include "common/storefiles.h"

// The new content's file as a device for writers that write in pieces (a
// picture, an archive, which also goes back to fill in its headers).  It
// gathers small pieces before they reach the system and keeps the error
// number of the first write that failed: Qt's own files keep only its words,
// in the system's language.
class SaveFile::Device : public QIODevice
{
public:
    explicit Device(int fd) : m_fd(fd) {}
    int failure = 0;

    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override { return flushPending() && QIODevice::seek(pos); }
    qint64 size() const override
    {
        struct stat info;
        const qint64 onDisk = ::fstat(m_fd, &info) == 0 ? qint64(info.st_size) : 0;
        return qMax(onDisk, m_pendingAt + m_pending.size());
    }
    // Every piece on its way to the system; false (failure set) when the
    // system refused one.
    bool flushPending()
    {
        qint64 at = m_pendingAt;
        const char* data = m_pending.constData();
        qint64 left = m_pending.size();
        while (left > 0 && failure == 0) {
            const ssize_t written = ::pwrite(m_fd, data, size_t(left), off_t(at));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                failure = written < 0 ? errno : ENOSPC;
            else {
                data += written;
                left -= written;
                at += written;
            }
        }
        m_pending.clear();
        return failure == 0;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (failure != 0)
            return -1;
        if (m_pending.isEmpty())
            m_pendingAt = pos();
        m_pending.append(data, int(length));
        if (m_pending.size() >= kGather && !flushPending())
            return -1;
        return length;
    }

private:
    static constexpr int kGather = 64 * 1024;
    int m_fd;
    QByteArray m_pending;
    qint64 m_pendingAt = 0;
};

namespace {

// Whether a file with no name can be given one later here.
bool unnamedFilesCanBeNamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

} // namespace

namespace {

// Beside the copies, a record of each: "<copies>/.records/<copy's name>";
// the record of a copy no longer offered lies in "<copies>/.retired" (an
// empty one where the copy had none that could be read).
const char kRecords[] = ".records";
const char kRetired[] = ".retired";
const QByteArray kRecordHead("tavrin kept copy\n");
constexpr qint64 kMostRecordBytes = 64 * 1024;

// What a save into a file itself knew before it wrote: the file's path, and
// the size and digest of its old content (the copy's) and of the new.  A
// put-back's record says so on a line of its own: its copy is what the
// put-back wrote over, never to be offered back in its turn.
struct KeptRecord {
    QByteArray file;
    qint64 oldSize = 0;
    QByteArray oldDigest;
    qint64 newSize = 0;
    QByteArray newDigest;
    bool replaced = false;

    QByteArray text() const
    {
        return kRecordHead + file.toPercentEncoding("/") + '\n' + "old " + QByteArray::number(oldSize) + ' '
               + oldDigest.toHex() + '\n' + "new " + QByteArray::number(newSize) + ' ' + newDigest.toHex() + '\n'
               + (replaced ? QByteArray("replaced\n") : QByteArray());
    }
    bool read(const QByteArray& text)
    {
        if (!text.startsWith(kRecordHead))
            return false;
        const QList<QByteArray> lines = text.mid(kRecordHead.size()).split('\n');
        if (lines.size() < 3)
            return false;
        file = QByteArray::fromPercentEncoding(lines.at(0));
        replaced = lines.value(3) == "replaced";
        const auto sizeAndDigest = [](const QByteArray& line, const char* word, qint64& size, QByteArray& digest) {
            const QList<QByteArray> parts = line.split(' ');
            bool ok = parts.size() == 3 && parts.at(0) == word;
            size = ok ? parts.at(1).toLongLong(&ok) : 0;
            digest = QByteArray::fromHex(parts.value(2));
            return ok && size >= 0 && digest.size() == 32;
        };
        return !file.isEmpty() && sizeAndDigest(lines.at(1), "old", oldSize, oldDigest)
               && sizeAndDigest(lines.at(2), "new", newSize, newDigest);
    }
    bool readFrom(const QString& path)
    {
        QByteArray bytes;
        return readRegularFile(path, kMostRecordBytes, bytes).isEmpty() && read(bytes);
    }
};

// The digest of the first size bytes of the file open at fd; false with
// errno (EIO when it holds fewer).
bool digestOf(int fd, qint64 size, QByteArray& digest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(int(qMin<qint64>(qMax<qint64>(size, 1), 1 << 20)), Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const ssize_t got = readAllAt(fd, off_t(at), buffer.data(), size_t(qMin<qint64>(size - at, buffer.size())));
        if (got < 0)
            return false;
        if (got == 0) {
            errno = EIO;
            return false;
        }
        hash.addData(buffer.constData(), int(got));
        at += got;
    }
    digest = hash.result();
    return true;
}

// Keeps what write puts into the new file it is given (open for writing;
// false with errno when it cannot) as a copy in the copies' folder, named
// after base, with a record beside it saying so: what the program wrote
// over, never offered back.  Made under a hidden name and given its own
// only once whole, synced and recorded, as a save into a file keeps its old
// content.  0 with the copy's path, else the error number.
int keepCopy(const std::function<bool(int)>& write, const QByteArray& file, QString& path)
{
    const QString folder = SaveFile::keptCopyFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(kRecords)))
        return EACCES;
    const Descriptor kept(openFolder(folder));
    const Descriptor records(kept.isOpen() ? openFolderAt(kept.get(), QByteArray(kRecords)) : -1);
    if (!records.isOpen())
        return errno;
    QByteArray name;
    QByteArray hidden;
    Descriptor out;
    for (int attempt = 0; !out.isOpen() && attempt < 100; ++attempt) {
        const QByteArray base = QFile::encodeName(QFileInfo(QFile::decodeName(file)).fileName());
        name = fittedName(base, 255 - 8) + '.' + randomLetters(6);
        hidden = '.' + name;
        struct stat taken;
        if (::fstatat(records.get(), name.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0
            || ::fstatat(kept.get(), name.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        out.reset(openAt(kept.get(), hidden.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.isOpen() && errno != EEXIST)
            return errno;
    }
    if (!out.isOpen())
        return EEXIST;
    const auto failed = [&](int why) {
        ::unlinkat(kept.get(), hidden.constData(), 0);
        ::unlinkat(kept.get(), name.constData(), 0);
        ::unlinkat(records.get(), name.constData(), 0);
        return why != 0 ? why : EIO;
    };
    KeptRecord record;
    record.file = file;
    record.replaced = true;
    struct stat info;
    if (!write(out.get()) || ::fsync(out.get()) != 0 || ::fstat(out.get(), &info) != 0)
        return failed(errno);
    record.oldSize = qint64(info.st_size);
    if (!digestOf(out.get(), record.oldSize, record.oldDigest))
        return failed(errno);
    // Nothing new to tell of it: the record's new text is the copy's own.
    record.newSize = record.oldSize;
    record.newDigest = record.oldDigest;
    const QByteArray text = record.text();
    Descriptor written(openAt(records.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600));
    if (!written.isOpen() || !writeAll(written.get(), text.constData(), size_t(text.size()))
        || ::fsync(written.get()) != 0 || !written.close() || ::fsync(records.get()) != 0)
        return failed(errno);
    int placed = ::renameat2(kept.get(), hidden.constData(), kept.get(), name.constData(), RENAME_NOREPLACE);
    if (placed != 0 && (errno == EINVAL || errno == ENOSYS))
        placed = ::renameat(kept.get(), hidden.constData(), kept.get(), name.constData());  // looked at above
    if (placed != 0 || ::fsync(kept.get()) != 0)
        return failed(errno);
    path = folder + QLatin1Char('/') + QFile::decodeName(name);
    return 0;
}

QString notKeptText(const QString& path, int why)
{
    return saveFailedText(path,
                          QObject::tr("what it holds now could not be kept (%1)").arg(systemErrorText(why)));
}

} // namespace

SaveFile::SaveFile(const QString& path)
    : m_path(path)
{
}

SaveFile::~SaveFile()
{
    cancel();
}

QString SaveFile::errorText() const
{
    return m_reason.isEmpty() && m_error != 0 ? systemErrorText(m_error) : m_reason;
}

bool SaveFile::fail(int error)
{
    cancel();
    m_error = error != 0 ? error : EIO;
    m_reason.clear();
    return false;
}

bool SaveFile::failWith(const QString& reason)
{
    cancel();
    m_error = 0;
    m_reason = reason;
    return false;
}

bool SaveFile::open()
{
    cancel();
    m_error = 0;
    m_reason.clear();
    m_written = FileStamp();
    m_putBackBefore = FileStamp();
    m_putBackAfter = FileStamp();
    m_replacing = false;
    // The file the path leads to as the system opens it: the same file the
    // document was read from and its stamp taken of.
    m_folder.reset(openFolderOfTarget(m_path, m_name));
    if (!m_folder.isOpen())
        return fail(errno);
    mode_t mode = 0666;
    struct stat there;
    Descriptor old;
    if (::fstatat(m_folder.get(), m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(there.st_mode))
            return fail(ELOOP);  // a link put there meanwhile
        // A folder, a pipe, a device or a socket is no file to replace by a
        // regular one.
        if (const int refused = refusalToReplace(there.st_mode))
            return fail(refused);
        // A file this user may not write is not replaced behind its back.
        if (::faccessat(m_folder.get(), m_name.constData(), W_OK, AT_EACCESS) != 0)
            return fail(errno);
        mode = there.st_mode & 07777;
        m_replacing = true;
        // Other names of the file would keep the old content, and a folder
        // this user may not write takes no new file: the text goes into the
        // file itself.
        if (!FileIdentity::newFileCanStandFor(there)
            || (::faccessat(m_folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES))
            return openInPlace(there);
        // Open for its ACLs and extended attributes; without waiting, in
        // case a pipe took its place.  One this user may not read cannot
        // tell them: it goes the way that keeps them.
        int fd;
        do {
            fd = openAt(m_folder.get(), m_name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        old.reset(fd);
        struct stat opened;
        if (!old.isOpen() || ::fstat(old.get(), &opened) != 0 || !sameFile(opened, there))
            return openInPlace(there);
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    if (unnamedFilesCanBeNamed()) {
        m_fd.reset(openAt(m_folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        m_unnamed = m_fd.isOpen();
        // Only a file system that has no such files goes the other way.
        if (!m_unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno);
    }
    if (!m_fd.isOpen()) {
        if (!place())
            return false;
        const Descriptor fresh(StagingFolder::openSub(m_folder.get(), m_stage, StagingFolder::kNew));
        m_fd.reset(fresh.isOpen() ? openAt(fresh.get(), m_name.constData(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)
                                  : -1);
        if (!m_fd.isOpen())
            return fail(errno);
    }
    // The new file is the old one's: its owner and group, its ACLs and
    // extended attributes, where this user may give them; where not
    // (another's file in a shared folder, a group this user is not in, an
    // attribute only the system or root sets), the text goes into the file
    // itself.  Its mode, and what the write takes again, are given once the
    // bytes are written (commit).
    if (m_replacing
        && (!m_identity.read(old.get(), there) || !m_identity.giveTo(m_fd.get(), false).isEmpty())) {
        cancel();
        return openInPlace(there);
    }
    return openDevice();
}

bool SaveFile::openDevice()
{
    m_device = new Device(m_fd.get());
    if (!m_device->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(EIO);
    m_open = true;
    return true;
}

QString SaveFile::keptCopyFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/kept before saving");
}

QStringList SaveFile::keptCopies()
{
    const QString folder = keptCopyFolder();
    const Descriptor kept(folder.isEmpty() ? -1 : openFolder(folder));
    QVector<FolderEntry> entries;
    QStringList copies;
    if (!kept.isOpen() || !listFolder(kept.get(), entries))
        return copies;
    // Oldest first: where two saves of one file were stopped, the earlier
    // one's copy holds the file's last whole content, the later one's only
    // what the first left.
    std::stable_sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return std::make_pair(a.info.st_mtim.tv_sec, a.info.st_mtim.tv_nsec)
               < std::make_pair(b.info.st_mtim.tv_sec, b.info.st_mtim.tv_nsec);
    });
    for (const FolderEntry& entry : qAsConst(entries)) {
        if (entry.isFile() && !entry.isHidden())
            copies << folder + QLatin1Char('/') + QFile::decodeName(entry.name);
    }
    return copies;
}

void SaveFile::dropUnfinishedCopies()
{
    const QString folder = keptCopyFolder();
    const Descriptor kept(folder.isEmpty() ? -1 : openFolder(folder));
    QVector<FolderEntry> entries;
    if (!kept.isOpen() || !listFolder(kept.get(), entries))
        return;
    const Descriptor records(openFolderAt(kept.get(), QByteArray(kRecords)));
    QSet<QByteArray> copies;
    for (const FolderEntry& entry : qAsConst(entries)) {
        if (!entry.isFile())
            continue;
        if (entry.isHidden()) {
            unlinkIfStill(kept.get(), entry.name, entry.info);
            if (records.isOpen())
                ::unlinkat(records.get(), entry.name.mid(1).constData(), 0);
        } else {
            copies.insert(entry.name);
        }
    }
    // A record whose copy is gone (removed by hand, or the save ended
    // between the two removals) says nothing any more.
    const Descriptor retired(openFolderAt(kept.get(), QByteArray(kRetired)));
    for (const Descriptor* folder : {&records, &retired}) {
        QVector<FolderEntry> recorded;
        if (folder->isOpen() && listFolder(folder->get(), recorded)) {
            for (const FolderEntry& entry : qAsConst(recorded)) {
                if (entry.isFile() && !copies.contains(entry.name))
                    unlinkIfStill(folder->get(), entry.name, entry.info);
            }
        }
    }
}

SaveFile::KeptCopy SaveFile::keptCopy(const QString& copy)
{
    KeptCopy found;
    found.copy = copy;
    const QFileInfo info(copy);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    struct stat seen;
    if (::lstat(QFile::encodeName(folder + QLatin1String(kRetired) + QLatin1Char('/') + info.fileName()).constData(),
                &seen)
        == 0) {
        found.state = KeptCopy::State::Retired;
        return found;
    }
    KeptRecord record;
    if (!record.readFrom(folder + QLatin1String(kRecords) + QLatin1Char('/') + info.fileName()))
        return found;
    found.file = QFile::decodeName(record.file);
    if (record.replaced) {
        found.state = KeptCopy::State::Replaced;
        return found;
    }
    // The file as it is now: the new content whole, or the old whole,
    // leaves nothing to put back.  One that is gone is not made anew; one
    // that cannot be read is offered the copy all the same.
    const Descriptor now(openRegularFile(record.file.constData()));
    struct stat nowInfo;
    if (!now.isOpen() || ::fstat(now.get(), &nowInfo) != 0) {
        found.state = errno == ENOENT || errno == ENOTDIR ? KeptCopy::State::Gone : KeptCopy::State::Mixed;
        return found;
    }
    const qint64 size = qint64(nowInfo.st_size);
    QByteArray digest;
    if (size == record.newSize && digestOf(now.get(), size, digest) && digest == record.newDigest)
        found.state = KeptCopy::State::HoldsNew;
    else if (size == record.oldSize && digestOf(now.get(), size, digest) && digest == record.oldDigest)
        found.state = KeptCopy::State::HoldsOld;
    // A write into the file stopped midway leaves it the old size (the new
    // text over the start of the old), a size the new text grew it to, or
    // the new size: any other is a change made since, by a save or another
    // program, which the copy must not be put back over unasked.
    else if (size == record.oldSize || size == record.newSize || (size > record.oldSize && size < record.newSize))
        found.state = KeptCopy::State::Mixed;
    else
        found.state = KeptCopy::State::Changed;
    return found;
}

QString SaveFile::putKeptCopyBack(const KeptCopy& kept, QString* replaced)
{
    const Descriptor in(openRegularFile(QFile::encodeName(kept.copy).constData()));
    if (!in.isOpen())
        return openRegularFileError(kept.copy, errno);
    struct stat info;
    if (::fstat(in.get(), &info) != 0)
        return openRegularFileError(kept.copy, errno);
    // What the file holds now is kept first, whole and on disk, whatever it
    // is (the mixed text, or text written since): the put-back loses none
    // of it.  A file no longer at its path is not made anew there.
    QString keep;
    const QString notKept = keepBeforeWritingOver(kept.file, keep);
    if (!notKept.isEmpty())
        return notKept;
    struct stat there;
    if (keep.isEmpty() && ::stat(QFile::encodeName(kept.file).constData(), &there) != 0)
        return QObject::tr("%1 is no longer there; its old content stays in %2").arg(kept.file, kept.copy);
    // The copy put back stays offered until it is in: a put-back stopped
    // midway is asked about again, as the save it puts right.
    SaveFile file(kept.file);
    file.m_retireOlderCopies = false;
    const auto failed = [&keep, &kept](const QString& text) {
        writtenOver(keep, kept.file, false);
        return text;
    };
    if (!file.open())
        return failed(saveFailedText(kept.file, file.errorText()));
    QByteArray buffer(int(qMin<qint64>(qMax<qint64>(info.st_size, 1), 1 << 20)), Qt::Uninitialized);
    for (qint64 at = 0; at < qint64(info.st_size);) {
        const ssize_t got = readAllAt(in.get(), off_t(at), buffer.data(),
                                      size_t(qMin<qint64>(qint64(info.st_size) - at, buffer.size())));
        if (got <= 0)
            return failed(openRegularFileError(kept.copy, got < 0 ? errno : EIO));
        if (!file.write(buffer.constData(), got))
            return failed(saveFailedText(kept.file, file.errorText()));
        at += got;
    }
    if (!file.commit(qint64(info.st_size)))
        return failed(saveFailedText(kept.file, file.errorText()));
    removeKeptCopy(kept.copy);
    retireKeptCopy(keep);  // named by the caller
    if (replaced)
        *replaced = keep;
    return QString();
}

QString SaveFile::keepBeforeWritingOver(const QString& path, QString& copy)
{
    copy.clear();
    // Nothing there, or nothing a write takes the place of (a folder, a
    // pipe, a device, a socket: the write refuses it, saying why): nothing
    // to keep.
    const Descriptor now(openRegularFile(QFile::encodeName(path).constData()));
    if (!now.isOpen())
        return errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == EINVAL ? QString()
                                                                                          : notKeptText(path, errno);
    int why = 0;
    const auto copied = [&now, &why](int out) {
        if (copyRegularFileInto(now.get(), out, &why) == RegularCopy::Copied)
            return true;
        errno = why;
        return false;
    };
    why = keepCopy(copied, QFile::encodeName(QFileInfo(path).absoluteFilePath()), copy);
    return why == 0 ? QString() : notKeptText(path, why);
}

QString SaveFile::keepTextBeforeReplacing(const QString& path, const QByteArray& bytes, QString& copy)
{
    copy.clear();
    const auto written = [&bytes](int out) { return writeAll(out, bytes.constData(), size_t(bytes.size())); };
    const int why = keepCopy(written, QFile::encodeName(QFileInfo(path).absoluteFilePath()), copy);
    return why == 0 ? QString()
                    : QObject::tr("the unsaved text of %1 could not be kept (%2); it stays in its tab")
                          .arg(path, systemErrorText(why));
}

void SaveFile::writtenOver(const QString& copy, const QString& path, bool written, const QString& told)
{
    if (copy.isEmpty())
        return;
    if (!written) {
        // Nothing was written over: what was kept of it goes again.
        removeKeptCopy(copy);
        return;
    }
    retireKeptCopy(copy);
    reportStoreNote(told.isEmpty() ? QObject::tr("what %1 held before it was written over is kept in %2").arg(path, copy)
                                   : told.arg(copy));
}

void SaveFile::retireKeptCopy(const QString& copy)
{
    const QFileInfo info(copy);
    const Descriptor folder(openFolder(info.absolutePath()));
    if (folder.isOpen())
        ::mkdirat(folder.get(), kRetired, 0700);  // there already, or opening it says why
    const Descriptor retired(folder.isOpen() ? openFolderAt(folder.get(), QByteArray(kRetired)) : -1);
    const auto notSetAside = [&copy](int why) {
        qCritical().noquote() << "the copy" << copy << "could not be set aside, it is offered again at the next start:"
                              << systemErrorText(why);
    };
    if (!retired.isOpen()) {
        notSetAside(errno);
        return;
    }
    const QByteArray name = QFile::encodeName(info.fileName());
    // The record goes aside as it is (a maintainer may want to read one
    // that could not be read); a copy without one gets an empty one.
    const Descriptor records(openFolderAt(folder.get(), QByteArray(kRecords)));
    if (!records.isOpen() || ::renameat(records.get(), name.constData(), retired.get(), name.constData()) != 0) {
        const Descriptor mark(
            openAt(retired.get(), name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!mark.isOpen())
            notSetAside(errno);
    }
    ::fsync(retired.get());
    if (records.isOpen())
        ::fsync(records.get());
}

void SaveFile::removeKeptCopy(const QString& copy)
{
    const QFileInfo info(copy);
    const Descriptor folder(openFolder(info.absolutePath()));
    if (!folder.isOpen())
        return;
    const QByteArray name = QFile::encodeName(info.fileName());
    ::unlinkat(folder.get(), name.constData(), 0);
    for (const char* sub : {kRecords, kRetired}) {
        const Descriptor records(openFolderAt(folder.get(), QByteArray(sub)));
        if (records.isOpen())
            ::unlinkat(records.get(), name.constData(), 0);
    }
}

void SaveFile::retireCopiesOfFile() const
{
    if (!m_retireOlderCopies)
        return;
    const QString folder = keptCopyFolder();
    const Descriptor kept(folder.isEmpty() ? -1 : openFolder(folder));
    const Descriptor records(kept.isOpen() ? openFolderAt(kept.get(), QByteArray(kRecords)) : -1);
    QVector<FolderEntry> entries;
    if (!records.isOpen() || !listFolder(records.get(), entries))
        return;
    // The file saved, by the path the record would name, or as the same
    // file by another of its names.
    const QByteArray path = QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
    struct stat saved;
    const bool known = ::stat(QFile::encodeName(m_path).constData(), &saved) == 0;
    for (const FolderEntry& entry : qAsConst(entries)) {
        struct stat copyInfo;
        if (!entry.isFile() || entry.isHidden()
            || ::fstatat(kept.get(), entry.name.constData(), &copyInfo, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(copyInfo.st_mode))
            continue;
        KeptRecord record;
        if (!record.readFrom(folder + QLatin1Char('/') + QLatin1String(kRecords) + QLatin1Char('/')
                             + QFile::decodeName(entry.name))
            || record.replaced)
            continue;
        struct stat there;
        if (record.file != path
            && !(known && ::stat(record.file.constData(), &there) == 0 && there.st_dev == saved.st_dev
                 && there.st_ino == saved.st_ino))
            continue;
        const QString copy = folder + QLatin1Char('/') + QFile::decodeName(entry.name);
        // The text just saved is the file's last word: the copy of what it
        // held before an earlier save was stopped is no offer any more.
        retireKeptCopy(copy);
        reportStoreNote(QObject::tr("%1 was saved; the copy of its old content kept when an earlier save of it was "
                                    "stopped is no longer offered back and stays in %2")
                            .arg(m_path, copy));
    }
}

bool SaveFile::openInPlace(const struct stat& there)
{
    // Opened now, so that a file this user cannot write is refused before
    // anything is written; without waiting, in case a pipe took its place.
    int target;
    do {
        target = openAt(m_folder.get(), m_name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (target < 0 && errno == EINTR);
    if (target < 0)
        return fail(errno);
    m_target.reset(target);
    struct stat opened;
    if (::fstat(m_target.get(), &opened) != 0)
        return fail(errno);
    if (!S_ISREG(opened.st_mode))
        return fail(S_ISDIR(opened.st_mode) ? EISDIR : kNotRegularTarget);
    if (!sameFile(opened, there))
        return fail(EAGAIN);
    const int flags = ::fcntl(m_target.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(m_target.get(), F_SETFL, flags & ~O_NONBLOCK);
    // The new content gathers in memory first: the file itself is written
    // only at the commit, once its old content is kept.
    m_fd.reset(int(::syscall(SYS_memfd_create, "tavrin-save", unsigned(MFD_CLOEXEC))));
    if (!m_fd.isOpen()) {
        const QString folder = keptCopyFolder();
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return fail(EACCES);
        const Descriptor kept(openFolder(folder));
        m_fd.reset(kept.isOpen() ? openAt(kept.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1);
        if (!m_fd.isOpen())
            return fail(errno);
    }
    m_inPlace = true;
    return openDevice();
}

namespace {

// A save stopped while its staging folder stood (the program killed, the
// machine off) left it with a copy of the content; the first save into a
// folder in this run clears what such saves left there (a staging folder
// whose mark somebody holds is a save going on and stays).
void sweepOncePerRun(int folder)
{
    // A folder is known by its device, its inode and, where the file system
    // keeps it, its birth time: a folder removed in this run can hand its
    // inode to a new one, which still has to be swept.
    struct statx st {};
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0) {
        // A system without the call (or a sandbox refusing it): by inode.
        struct stat old;
        if (::fstat(folder, &old) != 0)
            return;
        st.stx_mask = STATX_INO;
        st.stx_dev_major = major(old.st_dev);
        st.stx_dev_minor = minor(old.st_dev);
        st.stx_ino = old.st_ino;
    }
    const bool born = (st.stx_mask & STATX_BTIME) != 0;
    const std::tuple<unsigned, unsigned, unsigned long long, long long, unsigned> key(
        st.stx_dev_major, st.stx_dev_minor, st.stx_ino, born ? st.stx_btime.tv_sec : 0,
        born ? st.stx_btime.tv_nsec : 0);
    // A lock of the standard library, as everywhere in the program: its
    // waits are in the thread checker's sight.
    static std::mutex lock;
    static std::set<std::tuple<unsigned, unsigned, unsigned long long, long long, unsigned>> swept;
    {
        std::lock_guard<std::mutex> locker(lock);
        if (!swept.insert(key).second)
            return;
    }
    StagingFolder::sweepAll(folder);
}

} // namespace

// Makes the staging folder beside the target, held by its mark.
bool SaveFile::place()
{
    sweepOncePerRun(m_folder.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = StagingFolder::freshName();
        if (StagingFolder::make(m_folder.get(), name, m_mark)) {
            m_stage = name;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    return fail(errno);
}

QIODevice* SaveFile::device()
{
    return m_device;
}

bool SaveFile::flush()
{
    if (!m_open)
        return m_error != 0 || !m_reason.isEmpty() ? false : fail(EBADF);
    return m_device->flushPending() || fail(m_device->failure);
}

bool SaveFile::write(const QByteArray& bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool SaveFile::write(const char* data, qint64 size)
{
    if (!m_open)
        return fail(EBADF);
    if (!m_device->flushPending() || !writeAll(m_fd.get(), data, size_t(size)))
        return fail(m_device->failure != 0 ? m_device->failure : errno);
    return true;
}

bool SaveFile::cutAt(qint64 size)
{
    if (!m_open)
        return fail(EBADF);
    if (!m_device->flushPending())
        return fail(m_device->failure);
    if (::ftruncate(m_fd.get(), off_t(size)) != 0 || ::lseek(m_fd.get(), off_t(size), SEEK_SET) < 0)
        return fail(errno);
    return true;
}

bool SaveFile::commit(qint64 expectedSize)
{
    if (!m_open)
        return m_error != 0 || !m_reason.isEmpty() ? false : fail(EBADF);
    if (!m_device->flushPending())
        return fail(m_device->failure);
    struct stat info;
    if (::fstat(m_fd.get(), &info) != 0)
        return fail(errno);
    if (expectedSize >= 0 && qint64(info.st_size) != expectedSize)
        return failWith(QObject::tr("not every byte reached the file"));
    if (m_inPlace) {
        if (!commitInPlace(qint64(info.st_size)))
            return false;
        retireCopiesOfFile();
        return true;
    }
    // After the last byte: the write cleared the set-id bits and took the
    // file capabilities.  Given before, they are given again.
    if (m_replacing) {
        const FileIdentity::Lost lost = m_identity.giveTo(m_fd.get());
        if (!lost.isEmpty())
            return fail(lost.error);
    }
    if (::fsync(m_fd.get()) != 0)
        return fail(errno);
    if (m_unnamed) {
        // The file gets its name inside a staging folder, which keeps the
        // target's own name, and takes its place from there.
        if (!place())
            return false;
        const Descriptor fresh(StagingFolder::openSub(m_folder.get(), m_stage, StagingFolder::kNew));
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
        if (!fresh.isOpen()
            || ::linkat(AT_FDCWD, self.constData(), fresh.get(), m_name.constData(), AT_SYMLINK_FOLLOW) != 0)
            return fail(errno);
    }
    {
        const Descriptor fresh(StagingFolder::openSub(m_folder.get(), m_stage, StagingFolder::kNew));
        if (!fresh.isOpen()
            || ::renameat(fresh.get(), m_name.constData(), m_folder.get(), m_name.constData()) != 0)
            return fail(errno);
    }
    m_written = FileStamp::ofDescriptor(m_fd.get());
    cancel();  // nothing is left to give up: the staging folder goes
    retireCopiesOfFile();
    return true;
}

bool SaveFile::commitInPlace(qint64 newSize)
{
    // The old content is kept first, on disk, where the user can find it
    // should the program end while the file is written.
    struct stat old;
    if (::fstat(m_target.get(), &old) != 0 || !m_identity.read(m_target.get(), old))
        return fail(errno);
    const auto noCopy = [this](int why) {
        return failWith(QObject::tr("no copy of its old content could be kept (%1)").arg(systemErrorText(why)));
    };
    const QString folder = keptCopyFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(kRecords)))
        return noCopy(EACCES);
    const Descriptor keptFolder(openFolder(folder));
    const Descriptor records(keptFolder.isOpen() ? openFolderAt(keptFolder.get(), QByteArray(kRecords)) : -1);
    // Made under a hidden name and given its own only once whole and
    // synced, with its record beside it: a copy under its own name is
    // always the whole old content (keptCopies), and one the program was
    // stopped while making is hidden, the file itself untouched yet
    // (dropUnfinishedCopies).
    QByteArray keptName;
    QByteArray unfinished;
    Descriptor kept;
    for (int attempt = 0; records.isOpen() && !kept.isOpen() && attempt < 100; ++attempt) {
        keptName = fittedName(m_name, 255 - 8) + '.' + randomLetters(6);
        unfinished = '.' + keptName;
        struct stat taken;
        if (::fstatat(records.get(), keptName.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;  // a record of another copy has the name
        kept.reset(openAt(keptFolder.get(), unfinished.constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!kept.isOpen() && errno != EEXIST)
            break;
    }
    KeptRecord record;
    record.file = QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
    record.oldSize = qint64(old.st_size);
    record.newSize = newSize;
    const auto recorded = [&]() {
        const QByteArray text = record.text();
        Descriptor out(openAt(records.get(), keptName.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        return out.isOpen() && writeAll(out.get(), text.constData(), size_t(text.size())) && ::fsync(out.get()) == 0
               && out.close() && ::fsync(records.get()) == 0;
    };
    const auto named = [&]() {
        int placed = ::renameat2(keptFolder.get(), unfinished.constData(), keptFolder.get(), keptName.constData(),
                                 RENAME_NOREPLACE);
        if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot promise it: a plain rename after a
            // look.
            struct stat there;
            if (::fstatat(keptFolder.get(), keptName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
                errno = EEXIST;
            else
                placed = ::renameat(keptFolder.get(), unfinished.constData(), keptFolder.get(), keptName.constData());
        }
        // The name too is on disk before the file is written over.
        return placed == 0 && ::fsync(keptFolder.get()) == 0;
    };
    const auto dropCopy = [&]() {
        const int why = errno;
        ::unlinkat(keptFolder.get(), unfinished.constData(), 0);
        ::unlinkat(keptFolder.get(), keptName.constData(), 0);
        ::unlinkat(records.get(), keptName.constData(), 0);
        errno = why;
    };
    if (!kept.isOpen() || !FileIdentity::writeOver(m_target.get(), kept.get(), record.oldSize)
        || ::fsync(kept.get()) != 0 || !digestOf(kept.get(), record.oldSize, record.oldDigest)
        || !digestOf(m_fd.get(), newSize, record.newDigest) || !recorded() || !named()) {
        const int why = errno;
        if (kept.isOpen())
            dropCopy();
        return noCopy(why);
    }
    const QString keptPath = folder + QLatin1Char('/') + QFile::decodeName(keptName);
    const FileStamp before = FileStamp::of(old);
    // The system cleared the set-id bits and took the file capabilities at
    // the write: they go back, where this user may set them; what it may not
    // (the set-id bits of another's file, a capability only root sets) is
    // named to the user, and kept in the log.
    const auto identityBack = [&]() {
        const FileIdentity::Lost lost = m_identity.giveTo(m_target.get());
        if (!lost.isEmpty())
            reportStoreTrouble(FileIdentity::lostText(m_path, lost));
    };

    if (FileIdentity::writeOver(m_fd.get(), m_target.get(), newSize)) {
        identityBack();
        if (::fsync(m_target.get()) == 0) {
            m_written = FileStamp::ofDescriptor(m_target.get());
            dropCopy();
            cancel();
            return true;
        }
    }
    const int why = errno != 0 ? errno : EIO;
    // The old content goes back; only when that fails too does the copy
    // stay, and the user is told where.
    if (FileIdentity::writeOver(kept.get(), m_target.get(), record.oldSize)) {
        identityBack();
        if (::fsync(m_target.get()) == 0) {
            // The same content as before under a new time: the document that
            // knew the file before knows it still.
            m_putBackBefore = before;
            m_putBackAfter = FileStamp::ofDescriptor(m_target.get());
            dropCopy();
            return fail(why);
        }
    }
    return failWith(systemErrorText(why) + QLatin1Char('\n')
                    + QObject::tr("its old content is kept in %1").arg(keptPath));
}

void SaveFile::cancel()
{
    if (m_device) {
        m_device->close();
        delete m_device;
        m_device = nullptr;
    }
    m_fd.reset();
    m_target.reset();
    m_inPlace = false;
    if (!m_stage.isEmpty()) {
        StagingFolder::retire(m_folder.get(), m_stage, m_mark);
        m_stage.clear();
    }
    m_open = false;
    m_unnamed = false;
}

QString saveFileBytes(const QString& path, const QByteArray& bytes, FileStamp* written, FileStamp* putBackBefore,
                      FileStamp* putBackAfter)
{
    SaveFile file(path);
    if (!file.open() || !file.write(bytes) || !file.commit(bytes.size())) {
        if (putBackBefore)
            *putBackBefore = file.putBackBefore();
        if (putBackAfter)
            *putBackAfter = file.putBackAfter();
        return file.errorText();
    }
    if (written)
        *written = file.written();
    return QString();
}
