#include "projects/filetransaction.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fileidentity.h"
#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "base/stagingfolder.h"
#include "projects/dirfunctions.h"
#include "common/seams.h"
#include "common/storefiles.h"

namespace {

using StagingFolder::kCommitted;
using StagingFolder::kNew;
using StagingFolder::kOld;
using StagingFolder::kOver;

const QByteArray kRecordText("tavrin staging record\n");
// A line of a record: one staging folder's path, its bytes percent-encoded.
constexpr qint64 kRecordLineBytes = 3 * (PATH_MAX + 1) + 2;

QString recordFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/staging");
}

// The sub-folder sub of the staging folder stage in the folder open at
// folder, reached through no link.
int openStageSub(int folder, const QString& stage, const char* sub)
{
    return StagingFolder::openSub(folder, QFile::encodeName(stage), sub);
}

bool sameFolder(int a, int b)
{
    struct stat one;
    struct stat other;
    return ::fstat(a, &one) == 0 && ::fstat(b, &other) == 0 && sameFile(one, other);
}

// The key of a folder among the staging folders of a write: its path with
// no ".." taken away as text, which the system may resolve elsewhere.
QString folderKey(const QString& folder)
{
    return absoluteKeepingUps(folder);
}

} // namespace

FileTransaction::FileTransaction() = default;

FileTransaction::~FileTransaction()
{
    if (!m_done)
        rollBack();
    finish();
}

void FileTransaction::setBoundary(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    m_boundary = canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

int FileTransaction::openFolder(const QString& folder) const
{
    const int fd = ::openFolder(folder);
    if (fd < 0 || liesInside(fd))
        return fd;
    ::close(fd);
    errno = EXDEV;
    return -1;
}

bool FileTransaction::liesInside(int fd) const
{
    // What was opened is what gets written: it must lie inside, whatever
    // the path led through.
    return m_boundary.isEmpty() || isPathInside(pathOf(fd), m_boundary, true);
}

bool FileTransaction::makeFolder(const QString& folder)
{
    QByteArray name;
    const Descriptor parent(::openFolderOfLast(folder, name));
    if (!parent.isOpen())
        return false;
    if (!liesInside(parent.get())) {
        errno = EXDEV;
        return false;
    }
    if (::mkdirat(parent.get(), name.constData(), 0777) != 0)
        return false;
    addStep(Kind::Folder, parent.get(), folderPartOf(folder), QFile::decodeName(name));
    return true;
}

bool FileTransaction::makeFolders(const QString& folder)
{
    // Taken apart as the system takes the path: a ".." goes up from where
    // the links before it lead.
    QStringList missing;
    QString probe = absoluteKeepingUps(folder);
    struct stat info;
    while (::stat(QFile::encodeName(probe).constData(), &info) != 0) {
        if (errno != ENOENT)
            return false;
        missing.prepend(probe);
        const QString parent = folderPartOf(probe);
        if (parent == probe)
            return false;
        probe = parent;
    }
    for (const QString& dir : missing) {
        // A ".." is there once the folder before it is.
        if (dir.endsWith(QLatin1String("/..")))
            continue;
        if (!makeFolder(dir))
            return false;
    }
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

int FileTransaction::makeFolderAt(int parent, const QString& folder)
{
    const QFileInfo info(folder);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (!liesInside(parent)) {
        errno = EXDEV;
        return -1;
    }
    if (::mkdirat(parent, name.constData(), 0777) != 0)
        return -1;
    addStep(Kind::Folder, parent, folderPartOf(folder), info.fileName());
    return openFolderAt(parent, name);
}

void FileTransaction::addStep(Kind kind, int folderFd, const QString& folder, const QString& name,
                              const QString& stage)
{
    Step step{kind, folder, name, stage};
    struct stat info;
    if (::fstat(folderFd, &info) == 0) {
        step.device = info.st_dev;
        step.inode = info.st_ino;
    }
    m_steps.append(step);
}

bool FileTransaction::record(const QString& stagePath)
{
    if (!m_record.isHeld()) {
        const QString folder = recordFolder();
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return false;
        const Descriptor records(::openFolder(folder));
        if (!records.isOpen())
            return false;
        // Locked before it says what it is: a sweep never takes a record of
        // a write that still runs.
        for (int attempt = 0; attempt < 100 && !m_record.isHeld(); ++attempt) {
            if (!m_record.make(records.get(), randomLetters(16), kRecordText, 0600) && errno != EEXIST)
                return false;
        }
        if (!m_record.isHeld())
            return false;
    }
    const QByteArray line = QFile::encodeName(stagePath).toPercentEncoding("/") + '\n';
    return writeAll(m_record.descriptor(), line.constData(), size_t(line.size()));
}

FileTransaction::Stage* FileTransaction::stageIn(const QString& folder, int held)
{
    auto found = m_stages.find(folder);
    if (found != m_stages.end()) {
        if (found->stuck) {
            errno = EIO;
            return nullptr;
        }
        // The folder a caller holds must be the one the stage serves: a path
        // that leads elsewhere by now gets no share of it.
        if (held >= 0 && !sameFolder(held, found->folderFd)) {
            errno = EXDEV;
            return nullptr;
        }
        return &found.value();
    }
    retireIdle(folder);

    Descriptor dir(held >= 0 ? ::dup(held) : openFolder(folder));
    if (!dir.isOpen())
        return nullptr;
    if (held >= 0) {
        ::fcntl(dir.get(), F_SETFD, FD_CLOEXEC);
        if (!liesInside(dir.get())) {
            errno = EXDEV;
            return nullptr;
        }
    }
    // What a write that was stopped here left behind goes before this one
    // adds its own (once: a folder this write comes back to is known).
    if (!m_swept.contains(folder)) {
        m_swept.insert(folder);
        StagingFolder::sweepAll(dir.get());
    }
    Stage stage;
    QByteArray name;
    auto mark = std::make_shared<FolderMark>();
    for (int attempt = 0; attempt < 100 && name.isEmpty(); ++attempt) {
        const QByteArray candidate = StagingFolder::freshName();
        // Recorded before it exists, so that a start-up sweep finds it
        // whenever this process stops: by the folder's real path, which a
        // sweep's lookup resolves as this one did.
        const QString real = pathOf(dir.get());
        record((real.isEmpty() ? folder : real) + QLatin1Char('/') + QFile::decodeName(candidate));
        if (StagingFolder::make(dir.get(), candidate, *mark))
            name = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (name.isEmpty())
        return nullptr;
    stage.name = QFile::decodeName(name);
    stage.folderFd = dir.release();
    stage.mark = mark;
    Stage* made = &m_stages.insert(folder, stage).value();
    if (Seams::afterStagingFolderMade)
        Seams::afterStagingFolderMade(folder + QLatin1Char('/') + stage.name);
    return made;
}

void FileTransaction::retire(const QString& folder, Stage& stage)
{
    Q_UNUSED(folder);
    if (!stage.mark)
        return;
    // Old content that could not be put back stays, and with it the folder
    // and its mark: a later sweep tries again.
    if (!StagingFolder::retire(stage.folderFd, QFile::encodeName(stage.name), *stage.mark, stage.stuck))
        stage.stuck = true;
    stage.mark.reset();
    ::close(stage.folderFd);
    stage.folderFd = -1;
}

void FileTransaction::retireIdle(const QString& except)
{
    for (auto it = m_stages.begin(); it != m_stages.end();) {
        if (it.key() != except && it->kept == 0 && it->pending == 0 && !it->stuck) {
            retire(it.key(), it.value());
            it = m_stages.erase(it);
        } else {
            ++it;
        }
    }
}

int FileTransaction::stageFile(const QString& dest, mode_t mode)
{
    return stageFileAt(-1, dest, mode);
}

int FileTransaction::stageFileAt(int folder, const QString& dest, mode_t mode)
{
    const QFileInfo info(dest);
    // The folder dest lies in as the system resolves the path, when the
    // caller holds none.
    QByteArray name;
    const Descriptor opened(folder < 0 ? ::openFolderOfLast(dest, name) : -1);
    if (folder < 0 && !opened.isOpen())
        return -1;
    Stage* stage = stageIn(folderPartOf(dest), folder < 0 ? opened.get() : folder);
    if (!stage)
        return -1;
    const Descriptor fresh(openStageSub(stage->folderFd, stage->name, kNew));
    if (!fresh.isOpen())
        return -1;
    const int fd = openAt(fresh.get(), QFile::encodeName(info.fileName()).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0)
        ++stage->pending;
    return fd;
}

FileTransaction::Stage* FileTransaction::stageOf(const QString& dest, QByteArray* name)
{
    const QFileInfo info(dest);
    *name = QFile::encodeName(info.fileName());
    auto found = m_stages.find(folderPartOf(dest));
    if (found == m_stages.end() || found->folderFd < 0) {
        errno = ENOENT;
        return nullptr;
    }
    if (found->pending > 0)
        --found->pending;
    return &found.value();
}

bool FileTransaction::install(const QString& dest)
{
    QByteArray name;
    Stage* found = stageOf(dest, &name);
    if (!found)
        return false;
    Stage& stage = *found;
    const int dir = stage.folderFd;
    const Descriptor fresh(openStageSub(dir, stage.name, kNew));
    const Descriptor old(openStageSub(dir, stage.name, kOld));
    const auto dropStaged = [&]() {
        if (fresh.isOpen()) {
            const int why = errno;
            ::unlinkat(fresh.get(), name.constData(), 0);
            errno = why;
        }
        return false;
    };
    if (!fresh.isOpen() || !old.isOpen())
        return dropStaged();
    const char* const n = name.constData();
    int placed = ::renameat2(fresh.get(), n, dir, n, RENAME_NOREPLACE);
    if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system that cannot promise it: a plain rename after a look.
        struct stat st;
        if (::fstatat(dir, n, &st, AT_SYMLINK_NOFOLLOW) == 0)
            errno = EEXIST;
        else
            placed = ::renameat(fresh.get(), n, dir, n);
    }
    const QFileInfo info(dest);
    const QString folder = folderPartOf(dest);
    if (placed == 0) {
        addStep(Kind::File, dir, folder, info.fileName());
        return true;
    }
    if (errno != EEXIST)
        return dropStaged();
    struct stat st;
    if (::fstatat(dir, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return dropStaged();
    // A folder stays; so does a pipe, a device or a socket, which is no file
    // a regular one takes the place of.  (A link is replaced itself.)
    if (const int refused = refusalToReplace(st.st_mode)) {
        errno = refused;
        return dropStaged();
    }
    // The new content takes over what makes the old file that file; where
    // it cannot, it went into the old file itself.
    if (S_ISREG(st.st_mode)) {
        const Taken taken = takeOver(stage, dest, st);
        if (taken != Taken::Carried)
            return taken == Taken::WrittenOver;
    }

    // A second name for the old file keeps it while the new one takes its
    // place in one step; a link is kept as the link it is, not followed.
    if (::linkat(dir, n, old.get(), n, 0) == 0) {
        if (::renameat(fresh.get(), n, dir, n) != 0) {
            ::unlinkat(old.get(), n, 0);
            return dropStaged();
        }
    } else {
        // No hard links here: the old file steps aside first.
        if (::renameat(dir, n, old.get(), n) != 0)
            return dropStaged();
        if (::renameat(fresh.get(), n, dir, n) != 0) {
            ::renameat(old.get(), n, dir, n);
            return dropStaged();
        }
    }
    ++stage.kept;
    addStep(Kind::Kept, dir, folder, info.fileName(), stage.name);
    return true;
}

FileTransaction::Taken FileTransaction::takeOver(Stage& stage, const QString& dest, const struct stat& was)
{
    const QByteArray name = QFile::encodeName(QFileInfo(dest).fileName());
    const char* const n = name.constData();
    const Descriptor fresh(openStageSub(stage.folderFd, stage.name, kNew));
    const Descriptor old(openAt(stage.folderFd, n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const Descriptor made(fresh.isOpen() ? openAt(fresh.get(), n, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (!made.isOpen()) {
        const int why = errno;
        if (fresh.isOpen())
            ::unlinkat(fresh.get(), n, 0);
        errno = why;
        return Taken::Failed;
    }
    // Owner, group, ACLs, extended attributes, and the mode after the bytes
    // (which the caller wrote already).
    struct stat opened;
    if (old.isOpen() && ::fstat(old.get(), &opened) == 0 && sameFile(opened, was)
        && FileIdentity::newFileCanStandFor(was) && FileIdentity::carryOver(old.get(), was, made.get()) == 0
        && FileIdentity::putModeBack(made.get(), was.st_mode) == 0)
        return Taken::Carried;
    return installInPlace(stage, dest, made.get(), was) ? Taken::WrittenOver : Taken::Failed;
}

bool FileTransaction::installInPlace(Stage& stage, const QString& dest, int made, const struct stat& was)
{
    const QFileInfo info(dest);
    const QByteArray name = QFile::encodeName(info.fileName());
    const char* const n = name.constData();
    const int dir = stage.folderFd;
    const Descriptor fresh(openStageSub(dir, stage.name, kNew));
    const auto dropStaged = [&]() {
        const int why = errno;
        if (fresh.isOpen())
            ::unlinkat(fresh.get(), n, 0);
        errno = why;
        return false;
    };
    // The old content is kept whole, synced, before the file is written.
    const Descriptor stageFd(openFolderAt(dir, QFile::encodeName(stage.name)));
    if (!stageFd.isOpen() || (::mkdirat(stageFd.get(), kOver, 0700) != 0 && errno != EEXIST))
        return dropStaged();
    const Descriptor over(openFolderAt(stageFd.get(), QByteArray(kOver)));
    Descriptor target;
    for (;;) {
        target.reset(openAt(dir, n, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (target.isOpen() || errno != EINTR)
            break;
    }
    struct stat opened;
    if (!over.isOpen() || !target.isOpen() || ::fstat(target.get(), &opened) != 0)
        return dropStaged();
    if (!sameFile(opened, was)) {
        errno = EAGAIN;
        return dropStaged();
    }
    // What the write takes from the file (its set-id bits, its file
    // capabilities) goes back after it; what this user may not give back is
    // named to the user and kept in the log.
    FileIdentity::Identity identity;
    if (!identity.read(target.get(), opened))
        return dropStaged();
    const auto identityBack = [&]() {
        const FileIdentity::Lost lost = identity.giveTo(target.get());
        if (!lost.isEmpty())
            reportStoreTrouble(FileIdentity::lostText(dest, lost));
    };
    Descriptor kept(openAt(over.get(), n, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!kept.isOpen())
        return dropStaged();
    const auto dropKept = [&]() {
        const int why = errno;
        ::unlinkat(over.get(), n, 0);
        errno = why;
        return dropStaged();
    };
    if (!FileIdentity::writeOver(target.get(), kept.get(), qint64(opened.st_size)) || ::fsync(kept.get()) != 0
        || ::fsync(over.get()) != 0)
        return dropKept();
    struct stat madeInfo;
    if (::fstat(made, &madeInfo) != 0)
        return dropKept();
    if (!FileIdentity::writeOver(made, target.get(), qint64(madeInfo.st_size))
        || (identityBack(), ::fsync(target.get()) != 0)) {
        const int why = errno;
        // The old content goes back; where it cannot, it stays for the
        // next start's sweep.
        kept.reset();
        if (!StagingFolder::writeBack(over.get(), name, dir, name)) {
            stage.stuck = true;
            qCritical().noquote() << "the old content of" << dest << "could not be written back, it is kept in"
                                  << pathOf(over.get());
        }
        errno = why;
        return dropStaged();
    }
    ::unlinkat(fresh.get(), n, 0);
    ++stage.kept;
    addStep(Kind::WrittenOver, dir, folderPartOf(dest), info.fileName(), stage.name);
    return true;
}

bool FileTransaction::replace(const QString& dest)
{
    QByteArray name;
    Stage* stage = stageOf(dest, &name);
    if (!stage)
        return false;
    const Descriptor fresh(openStageSub(stage->folderFd, stage->name, kNew));
    if (!fresh.isOpen())
        return false;
    // What install() does not replace, this does not either.
    struct stat there;
    const bool taken = ::fstatat(stage->folderFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    const int refused = taken ? refusalToReplace(there.st_mode) : 0;
    if (taken && refused == 0 && S_ISREG(there.st_mode)) {
        // For good, but as install() would: what makes the old file that
        // file stays, and a copy of the old content only while it is written
        // into the file itself.
        const Taken how = takeOver(*stage, dest, there);
        if (how == Taken::Failed)
            return false;
        if (how == Taken::WrittenOver) {
            const Descriptor over(openStageSub(stage->folderFd, stage->name, kOver));
            if (over.isOpen() && ::unlinkat(over.get(), name.constData(), 0) == 0)
                --stage->kept;
            m_steps.removeLast();
            return true;
        }
    }
    const bool placed
        = refused == 0 && ::renameat(fresh.get(), name.constData(), stage->folderFd, name.constData()) == 0;
    if (!placed) {
        const int why = refused != 0 ? refused : errno;
        ::unlinkat(fresh.get(), name.constData(), 0);
        errno = why;
    }
    return placed;
}

void FileTransaction::discard(const QString& dest)
{
    QByteArray name;
    Stage* stage = stageOf(dest, &name);
    if (!stage)
        return;
    const Descriptor fresh(openStageSub(stage->folderFd, stage->name, kNew));
    if (fresh.isOpen())
        ::unlinkat(fresh.get(), name.constData(), 0);
}

void FileTransaction::commit()
{
    // Marked before the kept files go: a write stopped while it drops them
    // is not undone by a sweep halfway.
    for (auto it = m_stages.begin(); it != m_stages.end(); ++it) {
        if (it->kept == 0 || it->folderFd < 0)
            continue;
        const Descriptor stageFd(openFolderAt(it->folderFd, QFile::encodeName(it->name)));
        if (stageFd.isOpen())
            Descriptor(openAt(stageFd.get(), kCommitted, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)).close();
    }
    for (const Step& step : qAsConst(m_steps)) {
        if (step.kind != Kind::Kept && step.kind != Kind::WrittenOver)
            continue;
        auto stage = m_stages.find(step.folder);
        if (stage == m_stages.end() || stage->name != step.stage || stage->folderFd < 0)
            continue;
        const Descriptor old(openStageSub(stage->folderFd, stage->name, step.kind == Kind::Kept ? kOld : kOver));
        if (old.isOpen())
            ::unlinkat(old.get(), QFile::encodeName(step.name).constData(), 0);
        --stage->kept;
    }
    m_steps.clear();
    m_done = true;
    finish();
}

bool FileTransaction::rollBack()
{
    bool whole = true;
    for (int i = m_steps.size() - 1; i >= 0; --i) {
        const Step& step = m_steps.at(i);
        const QByteArray name = QFile::encodeName(step.name);
        // A folder that still has its stage is the one written: held, not
        // looked up again.  One whose stage was retired (the write went on
        // in other folders) is looked up by its path, and undone only when
        // the path still leads to the very folder written: a folder swapped
        // for a link meanwhile would have the undoing remove another
        // folder's files.  (Holding every folder written until the end
        // would hold a descriptor for each, thousands for a work folder
        // moved, past what a process may have open.)
        auto held = m_stages.find(step.folder);
        const bool kept = held != m_stages.end() && held->folderFd >= 0;
        const Descriptor opened(kept ? ::dup(held->folderFd) : openFolder(step.folder));
        const int dir = opened.get();
        if (dir < 0) {
            whole = false;
            continue;
        }
        struct stat info;
        if (!kept && (::fstat(dir, &info) != 0 || info.st_dev != step.device || info.st_ino != step.inode)) {
            qCritical().noquote() << step.folder + QLatin1Char('/') + step.name
                                  << "is not undone: its folder is no longer the folder written";
            whole = false;
            continue;
        }
        switch (step.kind) {
        case Kind::File:
            if (::unlinkat(dir, name.constData(), 0) != 0 && errno != ENOENT)
                whole = false;
            break;
        case Kind::Kept:
        case Kind::WrittenOver: {
            const bool over = step.kind == Kind::WrittenOver;
            const Descriptor old(openStageSub(dir, step.stage, over ? kOver : kOld));
            const bool back = old.isOpen()
                              && (over ? StagingFolder::writeBack(old.get(), name, dir, name)
                                       : StagingFolder::putBack(old.get(), name, dir, name));
            auto stage = m_stages.find(step.folder);
            if (!back) {
                qCritical().noquote() << "the old content of" << step.folder + QLatin1Char('/') + step.name
                                      << "could not be put back, it is kept in"
                                      << step.folder + QLatin1Char('/') + step.stage;
                whole = false;
                if (stage != m_stages.end() && stage->name == step.stage)
                    stage->stuck = true;
            } else if (stage != m_stages.end() && stage->name == step.stage) {
                --stage->kept;
            }
            break;
        }
        case Kind::Folder: {
            // Everything this write put inside is undone by now: its staging
            // folder there goes first, or the folder could not.
            auto stage = m_stages.find(folderKey(step.folder + QLatin1Char('/') + step.name));
            if (stage != m_stages.end() && stage->kept == 0 && !stage->stuck) {
                retire(stage.key(), stage.value());
                m_stages.erase(stage);
            }
            if (::unlinkat(dir, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                whole = false;
            break;
        }
        }
    }
    m_steps.clear();
    m_done = true;
    finish();
    return whole;
}

void FileTransaction::finish()
{
    bool stuck = false;
    for (auto it = m_stages.begin(); it != m_stages.end(); ++it) {
        retire(it.key(), it.value());
        stuck = stuck || it->stuck;
    }
    m_stages.clear();
    // A record of folders still holding old content stays for the next
    // start's sweep.
    if (!stuck)
        m_record.remove();
    m_record.release();
}

void FileTransaction::sweepFolder(const QString& folder)
{
    const int fd = ::openFolder(folder);
    if (fd < 0)
        return;
    StagingFolder::sweepAll(fd);
    ::close(fd);
}

void FileTransaction::sweepRecorded()
{
    const QString folder = recordFolder();
    if (folder.isEmpty())
        return;
    const Descriptor records(::openFolder(folder));
    if (!records.isOpen())
        return;
    MarkSweep sweep;
    sweep.text = kRecordText;
    // A record goes once every staging folder it names is gone.
    sweep.clear = [](int, FolderMark& found) {
        // Read line by line: a write over many folders records many.
        QFile record;
        if (!record.open(found.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
            || record.readLine(kRecordText.size() + 1) != kRecordText)
            return false;
        bool gone = true;
        while (!record.atEnd()) {
            QByteArray line = record.readLine(kRecordLineBytes);
            if (!line.endsWith('\n'))
                return false;  // not a line this program wrote
            line.chop(1);
            if (line.isEmpty())
                continue;
            const QString stagePath = QFile::decodeName(QByteArray::fromPercentEncoding(line));
            const QFileInfo stage(stagePath);
            const QByteArray name = QFile::encodeName(stage.fileName());
            if (!name.startsWith(StagingFolder::kPrefix))
                continue;
            const int holder = ::openFolder(stage.absolutePath());
            if (holder < 0)
                continue;
            if (StagingFolder::sweep(holder, name) != StagingFolder::Swept::Gone)
                gone = false;
            ::close(holder);
        }
        return gone;
    };
    sweep.run(records.get());
}
