// tavrin-codetest: runs one code test of the colour tool for the program
// (CodeTestRunner), in a process of its own, so that nothing the code does
// (crash, end, loop inside a library call) can reach the program or its
// unsaved documents.
//
//   tavrin-codetest <program's process id>
// The request comes on standard input (a file the process maps), the
// outcome goes to descriptor 3 (codetestchannel.h); standard output and
// error are the process's own (the program hands it /dev/null).  The
// process the program starts is the keeper of the test: the code runs in
// a process below it, which limits itself before the code starts, and
// nothing the code starts outlives the test, the program's end included.
// SIGTERM to the keeper ends the test and everything it started.

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "base/regularfile.h"
#include "capture/codetest.h"
#include "capture/codetestchannel.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVRIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVRIN_SANITIZED 1
#endif
#endif

namespace {

constexpr int kChannel = 3;

constexpr rlim_t kOpenFiles = 256;
constexpr rlim_t kFileBytes = rlim_t(64) << 20;
// Address space beyond what the process has mapped when the code starts:
// the Lua state's own cap and what the libraries and the picture's copies
// take besides.
constexpr rlim_t kAddressSpaceMargin = rlim_t(1) << 30;

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit limit;
    if (::getrlimit(resource, &limit) == 0) {
        // Never above what the process may already have.
        if (limit.rlim_max != RLIM_INFINITY) {
            hard = std::min(hard, limit.rlim_max);
            soft = std::min(soft, hard);
        }
    }
    limit.rlim_cur = soft;
    limit.rlim_max = hard;
    ::setrlimit(resource, &limit);
}

// The address space mapped now, in bytes; 0 when unknown.
rlim_t mappedBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long pages = 0;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return read ? rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) : 0;
}

void limitSelf(const CodeTestChannel::Request& request)
{
    setLimit(RLIMIT_CORE, 0, 0);
    setLimit(RLIMIT_NOFILE, kOpenFiles, kOpenFiles);
    // A file grown past the limit fails the write that grows it, with an
    // error the code sees, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    setLimit(RLIMIT_FSIZE, kFileBytes, kFileBytes);
    const rlim_t cpu = rlim_t(std::max(request.cpuSeconds, 1));
    setLimit(RLIMIT_CPU, cpu, cpu + 1);
    // The same bound in time as a whole, for code that waits rather than
    // works, should the program neither end it nor be gone.
    ::alarm(unsigned(std::min<rlim_t>(cpu + 1, 1u << 30)));
#ifndef TAVRIN_SANITIZED
    // (The sanitizers reserve terabytes of address space for themselves.)
    const rlim_t mapped = mappedBytes();
    if (mapped > 0)
        setLimit(RLIMIT_AS, mapped + kAddressSpaceMargin, mapped + kAddressSpaceMargin);
#endif
}

bool send(const CodeTest::Outcome& outcome)
{
    const QByteArray bytes = CodeTestChannel::encodeOutcome(outcome);
    return writeAll(kChannel, bytes.constData(), size_t(bytes.size()));
}

// The keeper.  The process the program starts keeps the code's processes:
// it runs the code in a process it forks (in a process group of its own,
// so that what the code sends its group never reaches the keeper) and is
// the subreaper of everything below it, so that whatever the code starts,
// also what leaves that group (setsid, timeout), stays below the keeper
// when its parents end.  When the code's process ends, however it ends, or
// when SIGTERM comes (the program ends the test, or the program itself has
// ended: the parent-death signal), the keeper ends every process below it
// until none is left, and then ends as the code's process did, so that the
// program reads the code's own end.  It needs no signal handler: SIGTERM
// and SIGCHLD stay blocked and are taken in turn.

// The signals the keeper takes: blocked from the start, so that neither
// ends it before it has ended what is below it.
sigset_t keeperSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGCHLD);
    return set;
}

// The parent of a process as /proc tells it; 0 when it cannot be read.
pid_t parentOf(const char* pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const Descriptor stat(::open(path, O_RDONLY | O_CLOEXEC));
    if (!stat.isOpen())
        return 0;
    char text[512];
    const ssize_t got = ::read(stat.get(), text, sizeof text - 1);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    // "pid (name) state parent ...": the name may hold any character, the
    // fields after it only numbers and a letter.
    const char* nameEnd = std::strrchr(text, ')');
    char state = 0;
    long parent = 0;
    if (!nameEnd || std::sscanf(nameEnd + 1, " %c %ld", &state, &parent) != 2)
        return 0;
    return pid_t(parent);
}

// SIGKILL to every child of this process, ended or not.
void killChildren()
{
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0' && parentOf(entry->d_name) == self)
            ::kill(pid_t(pid), SIGKILL);
    }
    ::closedir(proc);
}

// Collects every child that has ended; the code's status into *status.
// False once no child is left.
bool collect(pid_t code, bool* codeEnded, int* status)
{
    for (;;) {
        int ended = 0;
        const pid_t got = ::waitpid(-1, &ended, WNOHANG);
        if (got > 0) {
            if (got == code) {
                *codeEnded = true;
                *status = ended;
            }
        } else if (got == 0) {
            return true;
        } else if (errno != EINTR) {
            return errno != ECHILD;
        }
    }
}

// Ends every process below this one: the code's group at once, then every
// child, again and again, until none is left.  What the code started that
// left its group comes to the keeper as its parents end, and is ended in
// a later round.  A process the system does not end (one waiting inside
// the kernel, one that took other rights) holds the keeper for two seconds
// at most: the kill stays pending on it, and the test ends all the same.
void endDescendants(pid_t code, bool* codeEnded, int* status)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const time_t giveUpAt = now.tv_sec + 2;
    // The group cannot have gone to another while its leader is
    // uncollected.
    if (!*codeEnded)
        ::kill(-code, SIGKILL);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    // A child that came after a round (its parent ended meanwhile) is
    // looked for again after a short wait at most.
    const timespec round{0, 20 * 1000 * 1000};
    for (;;) {
        killChildren();
        if (!collect(code, codeEnded, status))
            return;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > giveUpAt) {
            if (!*codeEnded)
                *status = SIGKILL;  // as if killed: its own end is not known
            return;
        }
        ::sigtimedwait(&child, nullptr, &round);
    }
}

// Ends this process as the code's process ended: with its exit code, or
// with its signal (and no core file of its own).
[[noreturn]] void endAs(int status)
{
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        ::prctl(PR_SET_DUMPABLE, 0);
        std::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
        ::kill(::getpid(), sig);
        ::_exit(128 + sig);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// The keeper's work once the code runs in the process code.
[[noreturn]] void keep(pid_t code)
{
    // Nothing of the test's is the keeper's to hold: the program reads the
    // code's outcome to its end once the code's process has closed it.
    ::close(kChannel);
    ::close(STDIN_FILENO);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM})
        std::signal(sig, SIG_IGN);
    const sigset_t wanted = keeperSignals();
    bool codeEnded = false;
    int status = 0;
    for (;;) {
        // What ends below the keeper is collected at once: the code's
        // process, and processes that came to the keeper when their
        // parents ended.
        collect(code, &codeEnded, &status);
        if (codeEnded)
            break;
        siginfo_t info;
        if (::sigwaitinfo(&wanted, &info) == SIGTERM)
            break;
    }
    // (The code's process is among those ended and collected.)
    endDescendants(code, &codeEnded, &status);
    endAs(status);
}

// Makes this process the keeper and forks the process that runs the code.
// Returns 0 in that process, which the keeper's end ends too; in the
// keeper it never returns.  When no keeper can be made, nothing runs and
// *error says why.
pid_t runKept(QString* error)
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
        *error = systemErrorText(errno);
        return -1;
    }
    const pid_t keeper = ::getpid();
    const pid_t code = ::fork();
    if (code < 0) {
        *error = systemErrorText(errno);
        return -1;
    }
    if (code == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != keeper)
            ::_exit(1);
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        return 0;
    }
    // (Either side may come first.)
    ::setpgid(code, code);
    keep(code);
}

int fail(const QString& error)
{
    CodeTest::Outcome outcome;
    outcome.error = error;
    return send(outcome) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // The keeper's signals wait until it takes them (keep).  SIGTERM comes
    // when the program ends, whichever way it ends; and at once if it has
    // ended already.
    const sigset_t blocked = keeperSignals();
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (argc < 2 || QByteArray(argv[1]).toLongLong() != qint64(::getppid()))
        return 2;
    // What the code starts never gets the channel.
    if (::fcntl(kChannel, F_SETFD, FD_CLOEXEC) != 0)
        return 2;

    struct stat input;
    if (::fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode) || input.st_size <= 0
        || input.st_size > CodeTestChannel::kMaxPictureBytes + CodeTestChannel::kMaxCodeBytes + (1 << 20))
        return fail(QStringLiteral("the code test received no request"));
    const size_t size = size_t(input.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
    if (mapped == MAP_FAILED)
        return fail(QStringLiteral("the code test could not read its request"));
    // The code reads an empty input, as a program started without one.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0)
        return fail(QStringLiteral("the code test could not read its request"));
    ::close(null);

    CodeTestChannel::Request request;
    const QString error = CodeTestChannel::readRequest(static_cast<const uchar*>(mapped), size, &request);
    if (!error.isEmpty())
        return fail(error);
    // Nothing the code starts may outlive the test: without a keeper the
    // code does not run.
    QString notKept;
    if (runKept(&notKept) != 0)
        return fail(QStringLiteral("the test could not be started: the processes it starts could not be kept (%1)")
                        .arg(notKept));
    limitSelf(request);

    CodeTest::Limits limits;
    limits.timeMs = request.timeMs;
    limits.instructions = request.instructions;
    limits.moduleFolder = QString::fromUtf8(request.moduleFolder);
    const CodeTest::Outcome outcome = CodeTest::run(request.code, request.picture, limits);
    std::fflush(nullptr);
    const bool sent = send(outcome);
    ::close(kChannel);
    // Whatever the code left running, the keeper ends once this process
    // has ended.
    ::_exit(sent ? 0 : 1);
}
