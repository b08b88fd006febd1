#include "capture/codetestprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/regularfile.h"

extern char** environ;

namespace {

// Where the process finds its request and where it writes its outcome.
constexpr int kRequestFd = 0;
constexpr int kChannelFd = 3;
// Descriptors are moved this high before they are handed over, so that
// none of them is overwritten by another's hand-over.
constexpr int kHandOverBase = 10;
// How long the owner's going away waits for a killed process's status
// before a thread of its own collects it.
constexpr int kReapOnDestructionMs = 5;

// A descriptor at or above kHandOverBase, closed on exec; fd is closed.
int moveHigh(int fd)
{
    if (fd < 0 || fd >= kHandOverBase)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kHandOverBase);
    ::close(fd);
    return moved;
}

// A private file for the request: in memory, seen by no other process but
// the one it is handed to.
int requestFile()
{
    int fd = ::memfd_create("tavrin-codetest-request", MFD_CLOEXEC);
    if (fd < 0) {
        const QByteArray temp = QFile::encodeName(QDir::tempPath());
        fd = ::open(temp.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    return moveHigh(fd);
}

struct SpawnSettings
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSettings(int request, int channel)
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, request, kRequestFd);
        posix_spawn_file_actions_adddup2(&actions, channel, kChannelFd);
        // Output streams of its own: nothing the code prints, or writes
        // through /proc/self/fd/1, reaches the program's.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Whatever the program holds open stays with the program.
        posix_spawn_file_actions_addclosefrom_np(&actions, kChannelFd + 1);
#endif
        posix_spawnattr_init(&attributes);
        // A group of its own, which no signal meant for the program's
        // group reaches; the signals as a fresh program has them (the
        // program may ignore some).
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t all;
        sigemptyset(&all);
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP)
                sigaddset(&all, sig);
        }
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

CodeTestProcess::CodeTestProcess(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<CodeTest::Outcome>();
    m_reap.setInterval(kReapIntervalMs);
    connect(&m_reap, &QTimer::timeout, this, &CodeTestProcess::tryReap);
}

CodeTestProcess::~CodeTestProcess()
{
    closeChannel();
    if (m_pid <= 0 || m_reaped)
        return;
    endTest();
    // The process is gone within moments, once it has ended what the code
    // started; should it take longer, a thread of its own collects it.
    QDeadlineTimer deadline(kReapOnDestructionMs);
    do {
        if (::waitpid(m_pid, nullptr, WNOHANG) != 0)
            return;
        QThread::usleep(200);
    } while (!deadline.hasExpired());
    const pid_t pid = m_pid;
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void CodeTestProcess::start(const QString& program, const CodeTestChannel::Request& request)
{
    const auto failed = [this](const QString& why) {
        m_reaped = true;
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                reportFailure(tr("the test could not be started: %1").arg(why));
                emit ended();
            },
            Qt::QueuedConnection);
    };
    const int requestFd = requestFile();
    if (requestFd < 0) {
        failed(systemErrorText(errno));
        return;
    }
    const QString written = CodeTestChannel::writeRequest(requestFd, request);
    if (!written.isEmpty()) {
        ::close(requestFd);
        failed(written);
        return;
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(requestFd);
        failed(systemErrorText(error));
        return;
    }
    m_channel = moveHigh(pipe[0]);
    const int writeEnd = moveHigh(pipe[1]);
    if (m_channel < 0 || writeEnd < 0) {
        const int error = errno;
        ::close(requestFd);
        if (writeEnd >= 0)
            ::close(writeEnd);
        closeChannel();
        failed(systemErrorText(error));
        return;
    }
    ::fcntl(m_channel, F_SETFL, ::fcntl(m_channel, F_GETFL) | O_NONBLOCK);

    const QByteArray path = QFile::encodeName(program);
    QByteArray parent = QByteArray::number(qint64(::getpid()));
    char* argv[] = {const_cast<char*>(path.constData()), parent.data(), nullptr};
    int error;
    {
        SpawnSettings settings(requestFd, writeEnd);
        error = posix_spawn(&m_pid, path.constData(), &settings.actions, &settings.attributes, argv, environ);
    }
    ::close(requestFd);
    ::close(writeEnd);
    if (error != 0) {
        m_pid = 0;
        closeChannel();
        failed(QStringLiteral("%1: %2").arg(program, systemErrorText(error)));
        return;
    }
    m_notifier = new QSocketNotifier(m_channel, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CodeTestProcess::readChannel);
}

void CodeTestProcess::kill()
{
    m_reported = true;
    m_killed = true;
    closeChannel();
    if (m_pid > 0 && !m_reaped) {
        endTest();
        m_reap.start();
    }
}

void CodeTestProcess::readChannel()
{
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_channel, chunk, sizeof chunk);
        if (got > 0) {
            // A sound process never sends more; what comes beyond the
            // bound is not kept.
            if (m_received.size() + got > CodeTestChannel::kMaxOutcomeBytes) {
                m_overflow = true;
                m_received.clear();
                closeChannel();
                endTest();
                m_reap.start();
                return;
            }
            m_received.append(chunk, int(got));
        } else if (got == 0) {
            channelClosed();
            return;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else {
            channelClosed();
            return;
        }
    }
}

void CodeTestProcess::channelClosed()
{
    closeChannel();
    CodeTest::Outcome outcome;
    const bool complete = CodeTestChannel::decodeOutcome(m_received, &outcome);
    if (complete) {
        m_received.clear();
        // Nothing the code started outlives its test, also while the
        // outcome is shown (a message box waits for the user).
        endTest();
    }
    // Otherwise the way the process ended says what went wrong.
    m_reap.start();
    if (complete)
        report(outcome);
    else
        tryReap();
}

void CodeTestProcess::closeChannel()
{
    // Called from the notifier's own signal too: it goes later.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_channel >= 0) {
        ::close(m_channel);
        m_channel = -1;
    }
}

void CodeTestProcess::endTest()
{
    // The process stays ours (uncollected) until tryReap: its id cannot
    // have been given to another meanwhile.  It ends what the code started
    // and then itself; stopped, it is woken to do so.
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(m_pid, SIGTERM);
    ::kill(m_pid, SIGCONT);
}

void CodeTestProcess::tryReap()
{
    if (m_reaped)
        return;
    // Looked at first and collected only after what is left of its group
    // is ended: until then neither its id nor its group's can go to
    // another process.
    siginfo_t info;
    info.si_pid = 0;
    const int looked = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((looked == 0 && info.si_pid == 0) || (looked < 0 && errno == EINTR))
        return;
    if (looked == 0)
        ::kill(-m_pid, SIGKILL);
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(m_pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return;
    m_reap.stop();
    closeChannel();
    m_reaped = true;
    if (m_overflow)
        reportFailure(tr("the test ended abnormally: its result was longer than %1 bytes")
                          .arg(CodeTestChannel::kMaxOutcomeBytes));
    else if (got < 0)
        reportFailure(tr("the test ended abnormally"));
    else
        reportFailure(abnormalEnd(status));
    emit ended();
}

QString CodeTestProcess::abnormalEnd(int status) const
{
    if (WIFSIGNALED(status))
        return tr("the test ended abnormally (signal %1)").arg(WTERMSIG(status));
    if (WIFEXITED(status) && !m_received.isEmpty())
        return tr("the test ended abnormally: its result could not be read");
    // Without a word on the channel: the code ended the process (os.exit).
    if (WIFEXITED(status))
        return tr("the test ended (exit code %1)").arg(WEXITSTATUS(status));
    return tr("the test ended abnormally");
}

void CodeTestProcess::report(const CodeTest::Outcome& outcome)
{
    if (m_reported)
        return;
    m_reported = true;
    emit reported(outcome);
}

void CodeTestProcess::reportFailure(const QString& error)
{
    CodeTest::Outcome outcome;
    outcome.error = error;
    report(outcome);
}
