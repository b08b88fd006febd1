#include "editor/savefile.h"

#include <QByteArray>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "base/stagingfolder.h"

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

// Where a path leads once the links on its last part are followed, as far
// as they go: the file a save replaces.
QString followedTarget(const QString& path)
{
    QFileInfo info(path);
    int depth = 40;
    while (info.isSymLink() && --depth > 0)
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.absoluteFilePath() : QFileInfo(path).absoluteFilePath();
}

// Whether a file with no name can be given one later here.
bool unnamedFilesCanBeNamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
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
    const QFileInfo target(followedTarget(m_path));
    m_folder.reset(openFolder(target.absolutePath()));
    if (!m_folder.isOpen())
        return fail(errno);
    m_name = QFile::encodeName(target.fileName());
    mode_t mode = 0666;
    bool replacing = false;
    struct stat there;
    if (::fstatat(m_folder.get(), m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(there.st_mode))
            return fail(EISDIR);
        if (S_ISLNK(there.st_mode))
            return fail(ELOOP);  // links that go round, or too far
        // A file this user may not write is not replaced behind its back.
        if (::faccessat(m_folder.get(), m_name.constData(), W_OK, AT_EACCESS) != 0)
            return fail(errno);
        mode = there.st_mode & 07777;
        replacing = true;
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
    if (replacing && ::fchmod(m_fd.get(), mode) != 0)
        return fail(errno);
    m_device = new Device(m_fd.get());
    if (!m_device->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(EIO);
    m_open = true;
    return true;
}

namespace {

// A save stopped while its staging folder stood (the program killed, the
// machine off) left it with a copy of the content; the first save into a
// folder in this run clears what such saves left there (a staging folder
// whose mark somebody holds is a save going on and stays).
void sweepOncePerRun(int folder)
{
    struct stat st;
    if (::fstat(folder, &st) != 0)
        return;
    // A lock of the standard library, as everywhere in the program: its
    // waits are in the thread checker's sight.
    static std::mutex lock;
    static std::set<std::pair<dev_t, ino_t>> swept;
    {
        std::lock_guard<std::mutex> locker(lock);
        if (!swept.insert({st.st_dev, st.st_ino}).second)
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
    if (!m_open)
        return fail(EBADF);
    if (!m_device->flushPending() || !writeAll(m_fd.get(), bytes.constData(), size_t(bytes.size())))
        return fail(m_device->failure != 0 ? m_device->failure : errno);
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
    return true;
}

void SaveFile::cancel()
{
    if (m_device) {
        m_device->close();
        delete m_device;
        m_device = nullptr;
    }
    m_fd.reset();
    if (!m_stage.isEmpty()) {
        StagingFolder::retire(m_folder.get(), m_stage, m_mark);
        m_stage.clear();
    }
    m_open = false;
    m_unnamed = false;
}

QString saveFileBytes(const QString& path, const QByteArray& bytes, FileStamp* written)
{
    SaveFile file(path);
    if (!file.open() || !file.write(bytes) || !file.commit(bytes.size()))
        return file.errorText();
    if (written)
        *written = file.written();
    return QString();
}
