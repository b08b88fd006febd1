#include "editor/refreshctags.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "projects/manageproject.h"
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

QMutex g_lock;
QHash<QString, RebuildState> g_running;  // by tag file
std::atomic<bool> g_stopped{false};
std::atomic<quint64> g_serial{0};

bool runCtags(const CtagsJob& job)
{
    const QString temporary = QStringLiteral("%1.%2-%3.building")
                                  .arg(job.tagPath)
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(++g_serial);
    QProcess ctags;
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
        QMutexLocker locker(&g_lock);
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
        QMutexLocker locker(&g_lock);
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
        QtConcurrent::run([job]() { rebuildTagFile(job); });
    else
        rebuildTagFile(job);  // already a task of its own, with a project it owns
}

bool removeTagFile(const QString& tagPath)
{
    QFile file(tagPath);
    if (!QFileInfo(tagPath).isFile() || QFileInfo(tagPath).isSymLink() || !file.open(QIODevice::ReadOnly))
        return false;
    const bool tags = file.read(6) == "!_TAG_";
    file.close();
    return tags && file.remove();
}

void stopTagRebuilds()
{
    g_stopped = true;
}
