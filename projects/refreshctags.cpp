#include "projects/refreshctags.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/childprocess.h"
#include "base/descriptor.h"
#include "base/fileidentity.h"
#include "base/regularfile.h"
#include "projects/manageproject.h"
#include "base/pooltask.h"
#include "common/seams.h"
#include "common/storefiles.h"

namespace {

// How long one ctags run may take.
const int kRunLimitMs = 120000;
// How often a waiting rebuild looks whether the program is stopping.
const int kPollMs = 50;

struct RebuildState {
    bool pending = false;
    CtagsJob next;
};

// A lock the thread sanitizer sees also while rebuilds wait for it (a
// QMutex that has to wait is ordered by Qt alone).
std::mutex g_lock;
QHash<QString, RebuildState> g_running;  // by tag file
std::atomic<bool> g_stopped{false};
std::atomic<quint64> g_serial{0};

// The new tag file is written as "<tag file>.<pid>-<n>.building" beside
// the tag file, which it then replaces in one step.  The rebuild makes that
// file itself, new (never where something is, no link followed), and copies
// into it what ctags writes to a pipe: ctags writes to no name at all, so a
// link put at the temporary name leads nowhere.  While it writes, the
// rebuild holds a mark beside the file, the same name with ".lock", locked
// (base/foldermark.h).  The system lets go of the lock when the process
// ends, however it ends: a marked file nobody holds is what a killed rebuild
// left, and the next rebuild of that tag file removes it.  A file of such a
// name without a mark of ours is nobody's and is not touched.
const QByteArray kBuildingSuffix(".building");
const QByteArray kMarkSuffix(".lock");
const QByteArray kMarkText("tavrin tag rebuild\n");
// What ctags puts at the top of a tag file it writes by name; through the
// pipe it writes the tags alone.  The reader bisects a file that says it is
// sorted.
const QByteArray kTagHeader("!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
                            "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n");

// Whether the file open at fd is a tag file: it begins with the header
// every tag file has (or is empty, when emptyToo).
bool isTagFile(int fd, bool emptyToo)
{
    char head[6];
    const ssize_t got = readAllAt(fd, 0, head, sizeof head);
    return (got == 0 && emptyToo) || (got == ssize_t(sizeof head) && std::memcmp(head, "!_TAG_", sizeof head) == 0);
}

// The start of the names of a rebuild's files beside the tag file tagName:
// the tag file's name, or for a name too long to take the rebuild's
// additions (a project's name may take nearly all a name may have) the
// start of it and a hash of all of it, so that every rebuild's names fit.
QByteArray buildingPrefix(const QByteArray& tagName)
{
    // "<prefix>.<pid>-<serial>.building.lock": room for two numbers of 20
    // digits each.
    const int room = NAME_MAX - 1 - 20 - 1 - 20 - kBuildingSuffix.size() - kMarkSuffix.size();
    return fittedName(tagName, room);
}

// Removes what rebuilds of the tag file tagName that no longer run left
// beside it in the folder open at folder: the files their marks name.
void sweepStaleBuilds(int folder, const QByteArray& tagName)
{
    static const QRegularExpression leftover(QStringLiteral("^\\d+-\\d+\\.building\\.lock$"));
    const QByteArray prefix = buildingPrefix(tagName) + '.';
    MarkSweep marks;
    marks.isMark = [&](const QByteArray& name) {
        return name.startsWith(prefix) && leftover.match(QString::fromLatin1(name.mid(prefix.size()))).hasMatch();
    };
    marks.text = kMarkText;
    marks.clear = [](int folder, FolderMark& mark) {
        // A folder under the marked name is no file of a rebuild: it stays,
        // and so does the mark.
        const QByteArray file = mark.name().chopped(kMarkSuffix.size());
        return ::unlinkat(folder, file.constData(), 0) == 0 || errno == ENOENT;
    };
    marks.run(folder);
}

// Writes the sorted tag lines that come from ctags, in pieces, into out,
// with the header in its sorted place (ctags sorts bytewise; a name that
// sorts before the header's goes before it).
class TagWriter
{
public:
    explicit TagWriter(int out) : m_out(out) {}
    bool add(const QByteArray& piece)
    {
        // Only the new piece is looked through: a tag line holds its whole
        // source line, megabytes on a minified script, and comes in many
        // pieces.
        const int inPiece = piece.lastIndexOf('\n');
        m_pending += piece;
        if (inPiece < 0)
            return true;
        const int end = m_pending.size() - piece.size() + inPiece;
        const bool ok = write(m_pending.left(end + 1));
        m_pending.remove(0, end + 1);
        return ok;
    }
    bool finish()
    {
        if (!m_pending.isEmpty() && !write(m_pending + '\n'))
            return false;
        m_pending.clear();
        return m_headed || writeAll(m_out, kTagHeader.constData(), size_t(kTagHeader.size()));
    }

private:
    bool write(const QByteArray& lines)
    {
        if (!m_headed) {
            // Lines are whole here: the header goes before the first one
            // that does not sort before it.
            static const QByteArray first = kTagHeader.left(kTagHeader.indexOf('\n'));
            int at = 0;
            while (at < lines.size()) {
                const int end = lines.indexOf('\n', at);
                if (!(lines.mid(at, end - at) < first))
                    break;
                at = end + 1;
            }
            if (at < lines.size()) {
                if (!writeAll(m_out, lines.constData(), size_t(at))
                    || !writeAll(m_out, kTagHeader.constData(), size_t(kTagHeader.size())))
                    return false;
                m_headed = true;
                return writeAll(m_out, lines.constData() + at, size_t(lines.size() - at));
            }
        }
        return writeAll(m_out, lines.constData(), size_t(lines.size()));
    }

    int m_out;
    QByteArray m_pending;
    bool m_headed = false;
};

bool runCtags(const CtagsJob& job)
{
    const QFileInfo tag(job.tagPath);
    const QByteArray tagName = QFile::encodeName(tag.fileName());
    // The tag file's folder is held for the whole rebuild: its leftovers,
    // the mark and the new file are all reached below it.
    const Descriptor folder(openFolder(tag.absolutePath()));
    if (!folder.isOpen()) {
        qDebug().noquote() << "the folder of the tag file cannot be opened:" << job.tagPath;
        return false;
    }
    sweepStaleBuilds(folder.get(), tagName);
    // The mark first, then the file it marks: a file of the rebuild is never
    // without its mark.  A name where something stands already is passed over.
    FolderMark mark;
    Descriptor out;
    QByteArray temporaryName;
    for (int attempt = 0; attempt < 100 && !out.isOpen(); ++attempt) {
        temporaryName = buildingPrefix(tagName) + '.' + QByteArray::number(QCoreApplication::applicationPid()) + '-'
                        + QByteArray::number(++g_serial) + kBuildingSuffix;
        if (!mark.make(folder.get(), temporaryName + kMarkSuffix, kMarkText)) {
            if (errno == EEXIST)
                continue;
            break;
        }
        out.reset(openAt(folder.get(), temporaryName.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
        if (!out.isOpen()) {
            const int why = errno;
            mark.remove();
            if (why != EEXIST)
                break;
        }
    }
    if (!out.isOpen()) {
        qDebug().noquote() << "no temporary tag file could be made beside" << job.tagPath << systemErrorText(errno);
        return false;
    }
    // The mark goes after the file it marks (renamed or removed by then).
    struct RemoveMark {
        FolderMark& mark;
        ~RemoveMark() { mark.remove(); }
    } removeMark{mark};
    const auto dropTemporary = [&] { unlinkIfSame(folder.get(), temporaryName, out.get()); };
    // ctags ends with this program, however the program ends: this thread
    // waits for it, so the two end together.
    ChildProcess ctags;
    // Its messages are of no use to anybody here.
    ctags.setStandardErrorFile(QProcess::nullDevice());
    ctags.start(job.program, ctagsArguments(QStringLiteral("-"), job.sourcePath), QIODevice::ReadWrite);
    if (!ctags.waitForStarted()) {
        qDebug().noquote() << "ctags did not start:" << job.program << ctags.errorString();
        dropTemporary();
        return false;
    }
    ctags.closeWriteChannel();
    const int limit = Seams::interval(QStringLiteral("ctagsRun"), kRunLimitMs);
    QElapsedTimer clock;
    clock.start();
    TagWriter writer(out.get());
    bool written = true;
    for (;;) {
        if (g_stopped || clock.elapsed() >= limit) {
            ctags.kill();
            ctags.waitForFinished(1000);
            dropTemporary();
            qDebug().noquote() << "ctags stopped before it ended:" << job.tagPath;
            return false;
        }
        const bool more = ctags.waitForReadyRead(kPollMs);
        const QByteArray piece = ctags.readAllStandardOutput();
        if (written && !piece.isEmpty() && !writer.add(piece)) {
            qDebug().noquote() << "the new tag file could not be written:" << job.tagPath << systemErrorText(errno);
            written = false;  // ctags is read to its end all the same
        }
        if (!more && ctags.state() == QProcess::NotRunning)
            break;
    }
    const QByteArray rest = ctags.readAllStandardOutput();
    written = written && (rest.isEmpty() || writer.add(rest)) && writer.finish();
    struct stat made;
    struct stat there;
    const bool ok = written && ctags.exitStatus() == QProcess::NormalExit && ctags.exitCode() == 0;
    if (!ok) {
        qDebug().noquote() << "ctags failed for" << job.tagPath << "exit code" << ctags.exitCode();
        dropTemporary();
        return false;
    }
    // Only a tag file is replaced: a file of the user's under that name (the
    // project's name, without a suffix) stays, as ctags itself would keep it.
    struct stat old;
    if (::fstatat(folder.get(), tagName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        const Descriptor oldFile(S_ISREG(old.st_mode) ? openFileAt(folder.get(), tagName) : -1);
        struct stat opened;
        if (!isTagFile(oldFile.get(), true) || ::fstat(oldFile.get(), &opened) != 0 || !sameFile(opened, old)) {
            qDebug().noquote() << "not replaced, it is no tag file:" << job.tagPath;
            dropTemporary();
            return false;
        }
        // The new file is the old one's: its owner, group, ACLs, extended
        // attributes and mode, as far as this user may give them; the tags
        // are new all the same, and the user is told what the file lost.
        FileIdentity::Identity identity;
        identity.read(oldFile.get(), opened);
        const FileIdentity::Lost lost = identity.giveTo(out.get());
        if (!lost.isEmpty())
            reportStoreTrouble(FileIdentity::lostText(job.tagPath, lost));
    }
    // One step from the old file to the new one: a reader opens either.  Only
    // the file made here takes the tag file's place.
    if (::fstat(out.get(), &made) != 0
        || ::fstatat(folder.get(), temporaryName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || !sameFile(made, there)
        || ::renameat(folder.get(), temporaryName.constData(), folder.get(), tagName.constData()) != 0) {
        qDebug().noquote() << "the new tag file could not replace" << job.tagPath;
        dropTemporary();
        return false;
    }
    return true;
}

} // namespace

CtagsJob ctagsJobFor(const ManageProject& project)
{
    CtagsJob job;
    job.program = Seams::programDir() + QStringLiteral("/ctags");
    job.tagPath = project.getProjectCtagsPath();
    job.sourcePath = project.getSourcePath();
    return job;
}

QStringList ctagsArguments(const QString& tagFile, const QString& sourcePath)
{
    return {
        QStringLiteral("--langdef=MYLUA"),
        QStringLiteral("--langmap=MYLUA:.lua"),
        QStringLiteral("--languages=MYLUA"),
        QStringLiteral("--regex-MYLUA=/^.*\\s*function\\s*(\\S+):(\\S+).*$/\\2/f/"),
        QStringLiteral("--regex-MYLUA=/^\\s*([a-zA-Z0-9_]+)\\s*=\\s*.*$/\\1/e/"),
        QStringLiteral("--regex-MYLUA=/^\\s*local\\s*([a-zA-Z0-9_]+)\\s*=\\s*.*$/\\1/e/"),
        QStringLiteral("--regex-MYLUA=/^.*\\s*function\\s*(\\S+)\\.(\\S+).*$/\\2/f/"),
        QStringLiteral("--regex-MYLUA=/^.*\\s*function\\s*(\\S+)\\s*\\(.*$/\\1/f/"),
        QStringLiteral("--regex-MYLUA=/^\\s*(\\S+)\\s*=\\s*\\{.*$/\\1/e/"),
        QStringLiteral("--regex-MYLUA=/^\\s*module\\s+\\\"(\\S+)\\\".*$/\\1/m,module/"),
        QStringLiteral("--regex-MYLUA=/^\\s*module\\s+\\\"[a-zA-Z0-9._]+\\.(\\S+)\\\".*$/\\1/m,module/"),
        QStringLiteral("--excmd=number"),
        QStringLiteral("--sort=yes"),
        QStringLiteral("-f"),
        tagFile,
        QStringLiteral("-R"),
        sourcePath,
    };
}

bool rebuildTagFile(const CtagsJob& job)
{
    if (g_stopped || job.tagPath.isEmpty())
        return false;
    const QString key = QDir::cleanPath(job.tagPath);
    {
        std::lock_guard<std::mutex> locker(g_lock);
        auto running = g_running.find(key);
        if (running != g_running.end()) {
            running->pending = true;
            running->next = job;
            return false;
        }
        g_running.insert(key, RebuildState());
    }
    CtagsJob current = job;
    bool replaced = false;
    for (;;) {
        replaced = runCtags(current);
        std::lock_guard<std::mutex> locker(g_lock);
        RebuildState& state = g_running[key];
        if (state.pending && !g_stopped) {
            current = state.next;
            state = RebuildState();
            continue;
        }
        g_running.remove(key);
        break;
    }
    return replaced;
}

void RefreshCtagsFilee(ManageProject* project)
{
    if (!project || g_stopped)
        return;
    static std::once_flag quitHooked;
    std::call_once(quitHooked, []() {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &stopTagRebuilds);
    });
    const CtagsJob job = ctagsJobFor(*project);
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        PoolTask<void>::start([job]() { rebuildTagFile(job); });
    else
        rebuildTagFile(job);  // already a task of its own, with a project it owns
}

bool removeTagFile(const QString& tagPath)
{
    // Looked at and removed below its folder: a link, or a file put at the
    // name after the look, is not taken for the tag file.
    const QFileInfo tag(tagPath);
    const QByteArray name = QFile::encodeName(tag.fileName());
    const Descriptor folder(openFolder(tag.absolutePath()));
    const Descriptor file(folder.isOpen() ? openFileAt(folder.get(), name) : -1);
    if (!file.isOpen() || !isTagFile(file.get(), false))
        return false;
    return unlinkIfSame(folder.get(), name, file.get());
}

void stopTagRebuilds()
{
    g_stopped = true;
}
