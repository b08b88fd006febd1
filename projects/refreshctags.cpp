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
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/childprocess.h"
#include "base/regularfile.h"
#include "projects/manageproject.h"
#include "base/pooltask.h"
#include "common/seams.h"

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

// While ctags writes "<tag file>.<pid>-<n>.building", the rebuild holds a
// mark beside it, the same name with ".lock", locked.  The system lets go of
// the lock when the process ends, however it ends: a marked file nobody holds
// is what a killed rebuild left, and the next rebuild of that tag file
// removes it.  A file without a mark (left by a program that made none) goes
// once no process of its id runs.  Nothing else is touched.
const QByteArray kBuildingSuffix(".building");
const QByteArray kMarkSuffix(".lock");
const QByteArray kMarkText("tavrin tag rebuild\n");

bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Removes what rebuilds of the tag file tagName that no longer run left
// beside it in the folder open at folder.
void sweepStaleBuilds(int folder, const QByteArray& tagName)
{
    static const QRegularExpression leftover(QStringLiteral("^(\\d+)-\\d+\\.building(\\.lock)?$"));
    const QByteArray prefix = tagName + '.';
    // The process id of a leftover's name, or -1 when the name is none.
    const auto leftoverOf = [&](const QByteArray& name, bool marked) -> qint64 {
        if (!name.startsWith(prefix))
            return -1;
        const QRegularExpressionMatch match = leftover.match(QString::fromLatin1(name.mid(prefix.size())));
        if (!match.hasMatch() || (match.capturedLength(2) > 0) != marked)
            return -1;
        return match.captured(1).toLongLong();
    };
    MarkSweep marks;
    marks.isMark = [&](const QByteArray& name) { return leftoverOf(name, true) >= 0; };
    marks.text = kMarkText;
    marks.clear = [](int folder, FolderMark& mark) {
        ::unlinkat(folder, mark.name().chopped(kMarkSuffix.size()).constData(), 0);
        return true;
    };
    marks.run(folder);

    QVector<FolderEntry> entries;
    if (!listFolder(folder, entries))
        return;
    for (const FolderEntry& entry : qAsConst(entries)) {
        const qint64 pid = leftoverOf(entry.name, false);
        if (pid < 0 || entry.isLink() || entry.isFolder())
            continue;
        struct stat mark;
        const bool marked =
            ::fstatat(folder, (entry.name + kMarkSuffix).constData(), &mark, AT_SYMLINK_NOFOLLOW) == 0;
        if (!marked && pid != QCoreApplication::applicationPid() && !processRuns(pid))
            ::unlinkat(folder, entry.name.constData(), 0);
    }
}

bool runCtags(const CtagsJob& job)
{
    const QFileInfo tag(job.tagPath);
    const QByteArray tagName = QFile::encodeName(tag.fileName());
    const QByteArray temporaryName =
        tagName + '.' + QByteArray::number(QCoreApplication::applicationPid()) + '-' + QByteArray::number(++g_serial)
        + kBuildingSuffix;
    const QString temporary = tag.absolutePath() + QLatin1Char('/') + QFile::decodeName(temporaryName);
    // The tag file's folder is held for the whole rebuild: its leftovers,
    // the mark and the new file are all reached below it.
    const Descriptor folder(openFolder(tag.absolutePath()));
    if (!folder.isOpen()) {
        qDebug().noquote() << "the folder of the tag file cannot be opened:" << job.tagPath;
        return false;
    }
    sweepStaleBuilds(folder.get(), tagName);
    // Without a mark (a folder that takes none) the rebuild still runs; what
    // a kill leaves of it then goes by the process id alone.  The mark goes
    // after the file it marks (renamed or removed by then).
    FolderMark mark;
    mark.make(folder.get(), temporaryName + kMarkSuffix, kMarkText);
    struct RemoveMark {
        FolderMark& mark;
        ~RemoveMark() { mark.remove(); }
    } removeMark{mark};
    const auto dropTemporary = [&] { ::unlinkat(folder.get(), temporaryName.constData(), 0); };
    // ctags ends with this program, however the program ends: this thread
    // waits for it, so the two end together.
    ChildProcess ctags;
    // Its messages are of no use to anybody here.
    ctags.setStandardOutputFile(QProcess::nullDevice());
    ctags.setStandardErrorFile(QProcess::nullDevice());
    ctags.start(job.program, ctagsArguments(temporary, job.sourcePath), QIODevice::ReadWrite);
    if (!ctags.waitForStarted()) {
        qDebug().noquote() << "ctags did not start:" << job.program << ctags.errorString();
        dropTemporary();
        return false;
    }
    ctags.closeWriteChannel();
    const int limit = Seams::interval(QStringLiteral("ctagsRun"), kRunLimitMs);
    QElapsedTimer clock;
    clock.start();
    while (!ctags.waitForFinished(kPollMs) && ctags.state() != QProcess::NotRunning) {
        if (g_stopped || clock.elapsed() >= limit) {
            ctags.kill();
            ctags.waitForFinished(1000);
            dropTemporary();
            qDebug().noquote() << "ctags stopped before it ended:" << job.tagPath;
            return false;
        }
    }
    struct stat written;
    const bool ok = ctags.exitStatus() == QProcess::NormalExit && ctags.exitCode() == 0
                    && ::fstatat(folder.get(), temporaryName.constData(), &written, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISREG(written.st_mode);
    if (!ok) {
        qDebug().noquote() << "ctags failed for" << job.tagPath << "exit code" << ctags.exitCode();
        dropTemporary();
        return false;
    }
    // One step from the old file to the new one: a reader opens either.
    if (::renameat(folder.get(), temporaryName.constData(), folder.get(), tagName.constData()) != 0) {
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
    char head[6];
    if (!file.isOpen() || readAllAt(file.get(), 0, head, sizeof head) != ssize_t(sizeof head)
        || std::memcmp(head, "!_TAG_", sizeof head) != 0)
        return false;
    return unlinkIfSame(folder.get(), name, file.get());
}

void stopTagRebuilds()
{
    g_stopped = true;
}
