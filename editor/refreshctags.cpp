#include "editor/refreshctags.h"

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
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/childprocess.h"
#include "base/regularfile.h"
#include "projects/manageproject.h"
#include "base/pooltask.h"
#include "shell/seams.h"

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
// the lock when the process ends, however it ends: a marked file nobody
// holds is what a killed rebuild left, and the next rebuild of that tag file
// removes it.  A file without a mark (left by a program that made none) goes
// once no process of its id runs.  Nothing else is touched.
const QString kBuildingSuffix = QStringLiteral(".building");
const QString kMarkSuffix = QStringLiteral(".lock");
const QByteArray kMarkText("tavrin tag rebuild\n");

class BuildMark
{
public:
    explicit BuildMark(const QString& building)
        : m_path(QFile::encodeName(building + kMarkSuffix))
    {
        m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return;
        // The text is written only once the mark is locked: a sweep that
        // looks at it before finds no text and leaves it alone.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0
            || !writeAll(m_fd, kMarkText.constData(), size_t(kMarkText.size()))) {
            ::unlink(m_path.constData());
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // The mark goes after the file it marks (renamed or removed by then).
    ~BuildMark()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_path.constData());
        ::close(m_fd);
    }
    BuildMark(const BuildMark&) = delete;
    BuildMark& operator=(const BuildMark&) = delete;

private:
    QByteArray m_path;
    int m_fd = -1;
};

bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Removes what rebuilds of this tag file that no longer run left beside it.
void sweepStaleBuilds(const QString& tagPath)
{
    static const QRegularExpression leftover(QStringLiteral("^(\\d+)-\\d+\\.building(\\.lock)?$"));
    const QFileInfo tag(tagPath);
    const QString prefix = tag.fileName() + QLatin1Char('.');
    const QFileInfoList entries =
        QDir(tag.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    QList<QFileInfo> marks;
    QList<QPair<QFileInfo, qint64>> unmarked;
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(prefix) || entry.isSymLink())
            continue;
        const QRegularExpressionMatch match = leftover.match(entry.fileName().mid(prefix.size()));
        if (!match.hasMatch())
            continue;
        if (match.capturedLength(2) > 0)
            marks << entry;
        else
            unmarked << qMakePair(entry, match.captured(1).toLongLong());
    }
    for (const QFileInfo& mark : marks) {
        const QByteArray path = QFile::encodeName(mark.absoluteFilePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        QByteArray text(kMarkText.size(), '\0');
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::read(fd, text.data(), size_t(text.size())) == text.size()
            && text == kMarkText) {
            ::unlink(path.chopped(kMarkSuffix.size()).constData());
            ::unlink(path.constData());
        }
        ::close(fd);
    }
    for (const auto& building : unmarked) {
        const QByteArray path = QFile::encodeName(building.first.absoluteFilePath());
        struct stat st;
        const bool marked = ::lstat((path + kMarkSuffix.toLatin1()).constData(), &st) == 0;
        if (!marked && building.second != QCoreApplication::applicationPid() && !processRuns(building.second))
            ::unlink(path.constData());
    }
}

bool runCtags(const CtagsJob& job)
{
    const QString temporary = QStringLiteral("%1.%2-%3.building")
                                  .arg(job.tagPath)
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(++g_serial);
    sweepStaleBuilds(job.tagPath);
    // Without a mark (a folder that takes none) the rebuild still runs; what
    // a kill leaves of it then goes by the process id alone.
    const BuildMark mark(temporary);
    // ctags ends with this program, however the program ends: this thread
    // waits for it, so the two end together.
    ChildProcess ctags;
    // Its messages are of no use to anybody here.
    ctags.setStandardOutputFile(QProcess::nullDevice());
    ctags.setStandardErrorFile(QProcess::nullDevice());
    ctags.start(job.program, ctagsArguments(temporary, job.sourcePath), QIODevice::ReadWrite);
    if (!ctags.waitForStarted()) {
        qDebug().noquote() << "ctags did not start:" << job.program << ctags.errorString();
        QFile::remove(temporary);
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
            QFile::remove(temporary);
            qDebug().noquote() << "ctags stopped before it ended:" << job.tagPath;
            return false;
        }
    }
    const bool ok = ctags.exitStatus() == QProcess::NormalExit && ctags.exitCode() == 0
                    && QFileInfo(temporary).isFile();
    if (!ok) {
        qDebug().noquote() << "ctags failed for" << job.tagPath << "exit code" << ctags.exitCode();
        QFile::remove(temporary);
        return false;
    }
    // One step from the old file to the new one: a reader opens either.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(job.tagPath).constData()) != 0) {
        qDebug().noquote() << "the new tag file could not replace" << job.tagPath;
        QFile::remove(temporary);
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
    QFile file;
    if (!QFileInfo(tagPath).isFile() || QFileInfo(tagPath).isSymLink() || !openRegularFile(file, tagPath))
        return false;
    const bool tags = file.read(6) == "!_TAG_";
    file.close();
    return tags && QFile::remove(tagPath);
}

void stopTagRebuilds()
{
    g_stopped = true;
}
