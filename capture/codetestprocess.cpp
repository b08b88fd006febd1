#include "capture/codetestprocess.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/regularfile.h"

extern char** environ;

namespace {

// Where the process finds its request, where it writes its outcome and
// where its keeper's words.
constexpr int kRequestFd = 0;
constexpr int kChannelFd = 3;
constexpr int kWordsFd = 4;
// Descriptors are moved this high before they are handed over, so that
// none of them is overwritten by another's hand-over.
constexpr int kHandOverBase = 10;
// How long the owner's going away waits for a killed process's status
// before a thread of its own collects it.
constexpr int kReapOnDestructionMs = 5;

// The most messages read from the keeper's socket once it has ended: it
// says three words at most.
constexpr int kMaxKeeperMessages = 16;

// A descriptor at or above kHandOverBase, closed on exec; fd is closed.
int moveHigh(int fd)
{
    if (fd < 0 || fd >= kHandOverBase)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kHandOverBase);
    ::close(fd);
    return moved;
}

// A file in folder with a name of this program's own making (O_EXCL, no
// link followed), its name removed at once: for a file system that takes
// no file without a name (NFS, a kernel before 3.11).  -1 with errno when
// it cannot be made.
int namedThenRemoved(const QString& folder)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/tavrin-codetest-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The name goes only while it is still this file's.
    struct stat made;
    struct stat named;
    if (::fstat(fd, &made) == 0 && ::lstat(name.constData(), &named) == 0 && made.st_dev == named.st_dev
        && made.st_ino == named.st_ino && ::unlink(name.constData()) == 0)
        return fd;
    const int why = errno;
    ::close(fd);
    errno = why != 0 ? why : EEXIST;
    return -1;
}

// A private file for the request: in memory, seen by no other process but
// the one it is handed to; where the system has no such file, a file
// without a name in the temporary folder, or one whose name is gone at
// once where the folder takes no file without a name.  -1 and *error when
// none can be made.
int requestFile(QString* error)
{
    int fd = ::memfd_create("tavrin-codetest-request", MFD_CLOEXEC);
    if (fd < 0) {
        // The folder as the environment names it: Qt names none that is
        // not there.
        QString temp = qEnvironmentVariable("TMPDIR");
        if (temp.isEmpty())
            temp = QStringLiteral("/tmp");
        fd = ::open(QFile::encodeName(temp).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // (A kernel without O_TMPFILE reads it as a folder opened for
        // writing.)
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
            fd = namedThenRemoved(temp);
        if (fd < 0) {
            const int why = errno;
            *error = why == ENOENT
                ? CodeTestProcess::tr("the temporary folder %1 does not exist").arg(QDir::toNativeSeparators(temp))
                : CodeTestProcess::tr("no file for the test could be made in the temporary folder %1: %2")
                      .arg(QDir::toNativeSeparators(temp), systemErrorText(why));
            return -1;
        }
    }
    fd = moveHigh(fd);
    if (fd < 0)
        *error = systemErrorText(errno);
    return fd;
}

struct SpawnSettings
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSettings(int request, int channel, int words)
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, request, kRequestFd);
        posix_spawn_file_actions_adddup2(&actions, channel, kChannelFd);
        posix_spawn_file_actions_adddup2(&actions, words, kWordsFd);
        // Output streams of its own: nothing the code prints, or writes
        // through /proc/self/fd/1, reaches the program's.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Whatever the program holds open stays with the program.
        posix_spawn_file_actions_addclosefrom_np(&actions, kWordsFd + 1);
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
    // A process that does not end when asked to (stopped, or held inside
    // the kernel) is killed outright: its keeper's words then say nothing
    // of its end, and the report says so.
    m_endBound.setSingleShot(true);
    connect(&m_endBound, &QTimer::timeout, this, [this] {
        if (m_pid > 0 && !m_reaped) {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
        }
    });
}

CodeTestProcess::~CodeTestProcess()
{
    closeChannel();
    stopWatching();
    if (m_words >= 0)
        ::close(m_words);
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
    QString why;
    const int requestFd = requestFile(&why);
    if (requestFd < 0) {
        failed(why);
        return;
    }
    const QString written = CodeTestChannel::writeRequest(requestFd, request);
    if (!written.isEmpty()) {
        ::close(requestFd);
        failed(written);
        return;
    }
    // The outcome's socket and the keeper's: sockets, which no process can
    // open again through /proc as it can a pipe, so that only the process
    // they are handed to (and what it hands them to) can write them.  The
    // keeper's words come one a message, each with the process that sent
    // it, as the system tells it.
    int channel[2];
    int words[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        const int error = errno;
        ::close(requestFd);
        failed(systemErrorText(error));
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, words) != 0) {
        const int error = errno;
        ::close(requestFd);
        ::close(channel[0]);
        ::close(channel[1]);
        failed(systemErrorText(error));
        return;
    }
    const int passCredentials = 1;
    ::setsockopt(words[0], SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials);
    // (Nothing goes the other way.)
    ::shutdown(channel[0], SHUT_WR);
    ::shutdown(words[0], SHUT_WR);
    m_channel = moveHigh(channel[0]);
    const int writeEnd = moveHigh(channel[1]);
    m_words = moveHigh(words[0]);
    const int wordsEnd = moveHigh(words[1]);
    if (m_channel < 0 || writeEnd < 0 || m_words < 0 || wordsEnd < 0) {
        const int error = errno;
        ::close(requestFd);
        for (int fd : {writeEnd, wordsEnd, m_words}) {
            if (fd >= 0)
                ::close(fd);
        }
        m_words = -1;
        closeChannel();
        failed(systemErrorText(error));
        return;
    }
    ::fcntl(m_channel, F_SETFL, ::fcntl(m_channel, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_words, F_SETFL, ::fcntl(m_words, F_GETFL) | O_NONBLOCK);
    m_endBound.setInterval(request.endMs + kEndMarginMs);

    const QByteArray path = QFile::encodeName(program);
    QByteArray parent = QByteArray::number(qint64(::getpid()));
    char* argv[] = {const_cast<char*>(path.constData()), parent.data(), nullptr};
    int error;
    {
        SpawnSettings settings(requestFd, writeEnd, wordsEnd);
        error = posix_spawn(&m_pid, path.constData(), &settings.actions, &settings.attributes, argv, environ);
    }
    ::close(requestFd);
    ::close(writeEnd);
    ::close(wordsEnd);
    if (error != 0) {
        m_pid = 0;
        closeChannel();
        failed(QStringLiteral("%1: %2").arg(program, systemErrorText(error)));
        return;
    }
    m_notifier = new QSocketNotifier(m_channel, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CodeTestProcess::readChannel);
#ifdef SYS_pidfd_open
    // (The process is ours until it is collected: its number cannot have
    // gone to another.)
    m_pidFd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pidFd >= 0)
        ::fcntl(m_pidFd, F_SETFD, FD_CLOEXEC);
#endif
}

void CodeTestProcess::kill()
{
    m_reported = true;
    m_killed = true;
    closeChannel();
    if (m_pid > 0 && !m_reaped) {
        endTest();
        watchEnd();
    }
}

void CodeTestProcess::stop(const QString& error)
{
    if (m_outcomeIn || m_reported || m_reaped)
        return;
    m_stopError = error;
    closeChannel();
    endTest();
    watchEnd();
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
                watchEnd();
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
    m_outcomeIn = CodeTestChannel::decodeOutcome(m_received, &m_outcome);
    if (m_outcomeIn) {
        m_received.clear();
        // Nothing the code started outlives its test: the outcome is
        // reported once everything has ended, with a word on what could
        // not be.
        endTest();
    }
    // Otherwise the way the process ended says what went wrong.
    watchEnd();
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
    if (!m_endBound.isActive())
        m_endBound.start();
}

void CodeTestProcess::watchEnd()
{
    if (m_reaped || m_pid <= 0)
        return;
    if (m_pidFd < 0) {
        if (!m_reap.isActive())
            m_reap.start();
        return;
    }
    if (!m_endNotifier) {
        m_endNotifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_endNotifier, &QSocketNotifier::activated, this, &CodeTestProcess::tryReap);
    }
}

void CodeTestProcess::stopWatching()
{
    m_reap.stop();
    // Called from the notifier's own signal too: it goes later.
    if (m_endNotifier) {
        m_endNotifier->setEnabled(false);
        m_endNotifier->deleteLater();
        m_endNotifier = nullptr;
    }
    if (m_pidFd >= 0) {
        ::close(m_pidFd);
        m_pidFd = -1;
    }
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
    stopWatching();
    m_endBound.stop();
    closeChannel();
    m_reaped = true;
    if (m_outcomeIn)
        report(m_outcome);
    else if (!m_stopError.isEmpty())
        reportFailure(m_stopError);
    else if (m_overflow)
        reportFailure(tr("the test ended abnormally: its result was longer than %1 bytes")
                          .arg(CodeTestChannel::kMaxOutcomeBytes));
    else if (got < 0)
        reportFailure(tr("the test ended abnormally"));
    else
        reportFailure(abnormalEnd(status));
    emit ended();
}

QString CodeTestProcess::leftRunning()
{
    // The keeper has ended: its words are all in the socket.  Only those
    // its own process sent count: any other process that got at the
    // socket could write what it liked.  (A process that never started
    // left nothing.)
    QByteArray words;
    int strangers = 0;
    for (int i = 0; m_words >= 0 && m_pid > 0 && i < kMaxKeeperMessages; ++i) {
        char chunk[CodeTestChannel::kMaxKeeperWords];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec part{chunk, sizeof chunk};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(m_words, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bool fromKeeper = false;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS
                && header->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred sender;
                std::memcpy(&sender, CMSG_DATA(header), sizeof sender);
                fromKeeper = sender.pid == m_pid;
            }
        }
        if (!fromKeeper)
            ++strangers;
        else if (words.size() + got <= CodeTestChannel::kMaxKeeperWords)
            words.append(chunk, int(got));
    }
    if (strangers > 0)
        qCritical().noquote() << "code test: words on the keeper's socket from another process were not believed";
    if (m_words >= 0)
        ::close(m_words);
    m_words = -1;
    return m_pid > 0 ? CodeTestChannel::keeperNotice(words) : QString();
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

void CodeTestProcess::report(CodeTest::Outcome outcome)
{
    const QString left = leftRunning();
    if (m_reported) {
        if (!left.isEmpty())
            qCritical().noquote() << "code test ended:" << left;
        return;
    }
    m_reported = true;
    outcome.notice = left;
    emit reported(outcome);
}

void CodeTestProcess::reportFailure(const QString& error)
{
    CodeTest::Outcome outcome;
    outcome.error = error;
    report(outcome);
}
