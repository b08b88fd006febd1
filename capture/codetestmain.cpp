// tavrin-codetest: runs one code test of the colour tool for the program
// (CodeTestRunner), in a process of its own, so that nothing the code does
// (crash, end, loop inside a library call) can reach the program or its
// unsaved documents.
//
//   tavrin-codetest <program's process id>
// The request comes on standard input (a file the process maps), the
// outcome goes to descriptor 3 and the keeper's words to descriptor 4
// (codetestchannel.h); standard output and error are the process's own
// (the program hands it /dev/null).  The process the program starts is the
// keeper of the test: the code runs in a process below it, which limits
// itself before the code starts, and nothing the code starts outlives the
// test, the program's end included.  SIGTERM to the keeper ends the test
// and everything it started.

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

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
constexpr int kWords = 4;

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

// The keeper.  The process the program starts keeps the code's processes.
// Where the system allows it (a process namespace, in a user namespace of
// its own for an ordinary user), the code runs in a process namespace of
// its own: the keeper forks its first process, the namespace's init, which
// forks the code's process and collects whatever ends below it.  When the
// init ends (the code's process ended) or is killed (the keeper ends the
// test), the system kills every process of the namespace and lets none
// start meanwhile, whoever started it and whatever it did; and nothing in
// the namespace can signal the keeper or its init.  Elsewhere the keeper
// runs the code in a process it forks (in a process group of its own, so
// that what the code sends its group never reaches the keeper) and is the
// subreaper of everything below it, so that whatever the code starts, also
// what leaves that group (setsid, timeout), stays below the keeper when its
// parents end; to end them it stops each process below it before it kills
// it, so that none can start another past it.  It says on its own pipe
// (KeeperWord) whether the test is contained and whether it ended all.
//
// When the code's process ends, however it ends, or when SIGTERM comes
// (the program ends the test, or the program itself has ended: the
// parent-death signal), the keeper ends every process below it, for
// kEndBoundMs at most, and then ends as the code's process did, so that
// the program reads the code's own end.  It needs no signal handler:
// SIGTERM and SIGCHLD stay blocked and are taken in turn.

// How long the keeper tries to end what the test started: a process the
// system does not end (one waiting inside the kernel, one that took other
// rights) keeps its pending kill, and the test ends all the same.
constexpr qint64 kEndBoundMs = 2000;

// The keeper's own pipe (KeeperWord), when the program gave one.
int g_words = -1;

void say(const char* word)
{
    if (g_words < 0)
        return;
    const QByteArray line = QByteArray(word) + '\n';
    writeAll(g_words, line.constData(), size_t(line.size()));
}

// The keeper's words are its own: no process below it holds their pipe.
void dropWords()
{
    if (g_words >= 0)
        ::close(g_words);
    g_words = -1;
}

qint64 nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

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

// Waits for SIGCHLD until deadline (CLOCK_MONOTONIC, ms), a little while
// at most: a child that came after a look (its parent ended meanwhile) is
// looked for again soon.
void awaitChild(qint64 deadline)
{
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    const qint64 wait = std::max<qint64>(0, std::min<qint64>(20, deadline - nowMs()));
    const timespec round{0, long(wait) * 1000 * 1000};
    ::sigtimedwait(&child, nullptr, &round);
}

struct Process
{
    pid_t pid;
    pid_t parent;
    char state;  // as /proc tells it: R, S, D, T, t, Z, X, ...
};

// A process as /proc tells it; false when it cannot be read (it ended).
bool readProcess(const char* pid, Process* out)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const Descriptor stat(::open(path, O_RDONLY | O_CLOEXEC));
    if (!stat.isOpen())
        return false;
    char text[512];
    const ssize_t got = ::read(stat.get(), text, sizeof text - 1);
    if (got <= 0)
        return false;
    text[got] = '\0';
    // "pid (name) state parent ...": the name may hold any character, the
    // fields after it only numbers and a letter.
    const char* nameEnd = std::strrchr(text, ')');
    char state = 0;
    long parent = 0;
    if (!nameEnd || std::sscanf(nameEnd + 1, " %c %ld", &state, &parent) != 2)
        return false;
    out->pid = pid_t(std::strtol(pid, nullptr, 10));
    out->parent = pid_t(parent);
    out->state = state;
    return true;
}

// Every process below root (not root itself), as /proc shows them now.
std::vector<Process> processesBelow(pid_t root)
{
    std::vector<Process> all;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            Process process{};
            if (pid > 0 && *end == '\0' && readProcess(entry->d_name, &process))
                all.push_back(process);
        }
        ::closedir(proc);
    }
    std::vector<Process> below;
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const Process& process : all) {
            if (process.parent == parent && process.pid != root) {
                below.push_back(process);
                parents.push_back(process.pid);
            }
        }
    }
    return below;
}

// Stops every process below this one and then kills them.  A process with
// a stop pending starts no other: a fork under way when the stop comes
// ends first, and its child is found at the next look, so the looks end
// once every process found is stopped (or waits inside the kernel, where
// its stop waits for it).  False when the deadline came first; what was
// found is killed all the same.
bool stopThenKillBelow(qint64 deadline)
{
    const pid_t self = ::getpid();
    std::vector<pid_t> sent;  // sorted
    for (;;) {
        const std::vector<Process> below = processesBelow(self);
        bool settled = true;
        for (const Process& process : below) {
            if (process.state == 'Z' || process.state == 'X' || process.state == 'x')
                continue;
            const auto at = std::lower_bound(sent.begin(), sent.end(), process.pid);
            const bool known = at != sent.end() && *at == process.pid;
            const bool still = process.state == 'T' || process.state == 't' || process.state == 'D';
            if (known && still)
                continue;
            // (Stopped again if something below woke it meanwhile.  One
            // that took other rights cannot be stopped, nor killed: it is
            // left, and the deadline says so.)
            const bool refused = ::kill(process.pid, SIGSTOP) != 0 && errno == EPERM;
            if (!known)
                sent.insert(at, process.pid);
            if (!refused)
                settled = false;
        }
        if (settled || nowMs() >= deadline) {
            for (const Process& process : below)
                ::kill(process.pid, SIGKILL);
            return settled;
        }
        const timespec moment{0, 1000 * 1000};
        ::nanosleep(&moment, nullptr);
    }
}

// Collects every child that has ended; the status of the child code into
// *status.  With killGroup, what is left of code's process group is killed
// before code is collected: until then the group cannot have gone to
// another.  False once no child is left.
bool collect(pid_t code, bool killGroup, bool* codeEnded, int* status)
{
    for (;;) {
        siginfo_t info;
        info.si_pid = 0;
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR)
                continue;
            return errno != ECHILD;
        }
        if (info.si_pid == 0)
            return true;
        if (info.si_pid == code && killGroup)
            ::kill(-code, SIGKILL);
        int ended = 0;
        pid_t got;
        do {
            got = ::waitpid(info.si_pid, &ended, WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == code) {
            *codeEnded = true;
            *status = ended;
        }
    }
}

// Ends every process below the keeper, until deadline at most; true when
// none is left.  child is the code's process, or the namespace's init
// (contained): killing the init ends the namespace whole.
bool endBelow(pid_t child, bool contained, bool* childEnded, int* status, qint64 deadline)
{
    if (!*childEnded)
        ::kill(contained ? child : -child, SIGKILL);
    for (;;) {
        if (!contained)
            stopThenKillBelow(deadline);
        if (!collect(child, !contained, childEnded, status))
            return true;
        if (nowMs() >= deadline)
            return false;
        awaitChild(deadline);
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

// The keeper's work once the code runs below it: child is the code's
// process, or the namespace's init, which hands the code's status over on
// codeStatus (contained; -1 otherwise).
[[noreturn]] void keep(pid_t child, int codeStatus)
{
    const bool contained = codeStatus >= 0;
    // Nothing of the test's is the keeper's to hold: the program reads the
    // code's outcome to its end once the code's process has closed it.
    ::close(kChannel);
    ::close(STDIN_FILENO);
    // Nothing below reaches into the keeper (its descriptors, its memory).
    ::prctl(PR_SET_DUMPABLE, 0);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM})
        std::signal(sig, SIG_IGN);
    const sigset_t wanted = keeperSignals();
    bool childEnded = false;
    int status = 0;
    for (;;) {
        // What ends below the keeper is collected at once: the code's
        // process, and processes that came to the keeper when their
        // parents ended.
        collect(child, !contained, &childEnded, &status);
        if (childEnded)
            break;
        siginfo_t info;
        if (::sigwaitinfo(&wanted, &info) == SIGTERM)
            break;
    }
    const bool allEnded = endBelow(child, contained, &childEnded, &status, nowMs() + kEndBoundMs);
    if (contained) {
        // The code's end as its init saw it; none when the keeper ended
        // the test first.
        int codeEnd = 0;
        status = ::read(codeStatus, &codeEnd, sizeof codeEnd) == ssize_t(sizeof codeEnd) ? codeEnd : SIGKILL;
    } else if (!childEnded) {
        status = SIGKILL;  // as if killed: its own end is not known
    }
    say(allEnded ? CodeTestChannel::KeeperWord::kEnded : CodeTestChannel::KeeperWord::kLeft);
    endAs(status);
}

// The code's process, once forked: its own group, the signals as a fresh
// process has them, and in a user namespace of the test's none of the
// rights the namespace gave (the code runs with the user's own).
void becomeCode(bool ownUser)
{
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (ownUser) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        ::syscall(SYS_capset, &header, data);
    }
}

bool writeProcFile(const char* path, const QByteArray& text)
{
    const Descriptor file(::open(path, O_WRONLY | O_CLOEXEC));
    return file.isOpen() && ::write(file.get(), text.constData(), size_t(text.size())) == text.size();
}

enum class Space { Shared, Pid, UserAndPid };

// Makes the keeper's next child the first process of a process namespace
// of its own, where the system allows it: directly where the keeper may
// (root), in a user namespace of its own for an ordinary user, where the
// user stays who they are (files the code makes are theirs).  Root never
// takes a user namespace: it would lose its rights over other users'
// files.  Shared where the system allows neither; false (and *error) only
// when a user namespace was entered but could not be set up.
bool enterOwnNamespace(Space* space, int* error)
{
    *space = Space::Shared;
    if (::unshare(CLONE_NEWPID) == 0) {
        *space = Space::Pid;
        return true;
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
        return true;
    *space = Space::UserAndPid;
    // (Before Linux 3.19 there is no setgroups file, nor a need for it.)
    if ((!writeProcFile("/proc/self/setgroups", "deny") && errno != ENOENT)
        || !writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
        *error = errno;
        return false;
    }
    return true;
}

// In the namespace's init: a /proc of the namespace's own, so that the
// code sees its own processes under the numbers it knows (and none of the
// system's, the keeper's or the program's).  Where the system refuses it
// the code sees the system's /proc, as without a namespace.
void mountOwnProc()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return;
    // Nothing mounted here reaches the system's mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
        return;
    ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
}

int fail(CodeTest::Failure failure, int error = 0);

// The namespace's init (its process 1): forks the code's process, collects
// everything that ends in the namespace, and when the code's process has
// ended hands its status to the keeper and ends, which ends the namespace.
// Returns 0 in the code's process.
pid_t beInit(int codeStatus, bool ownUser)
{
    dropWords();
    mountOwnProc();
    const pid_t code = ::fork();
    if (code < 0) {
        fail(CodeTest::Failure::NotKept, errno);
        ::_exit(1);
    }
    if (code == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(codeStatus);
        becomeCode(ownUser);
        return 0;
    }
    ::close(kChannel);
    ::close(STDIN_FILENO);
    ::prctl(PR_SET_DUMPABLE, 0);
    for (;;) {
        int ended = 0;
        const pid_t got = ::waitpid(-1, &ended, 0);
        if (got == code) {
            writeAll(codeStatus, reinterpret_cast<const char*>(&ended), sizeof ended);
            ::_exit(0);
        }
        if (got < 0 && errno != EINTR)
            ::_exit(0);
    }
}

// Makes this process the keeper and forks what runs the code.  Returns 0
// in the code's process, which the keeper's end ends too; in the keeper it
// never returns.  When no keeper can be made, nothing runs and *error
// says why.
pid_t runKept(int* error)
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
        *error = errno;
        return -1;
    }
    Space space;
    if (!enterOwnNamespace(&space, error))
        return -1;
    const bool contained = space != Space::Shared;
    // The init hands the code's status over on one pipe, and learns on
    // the other whether the keeper is still there (its end closes with
    // the keeper).
    int status[2] = {-1, -1};
    int keeperThere[2] = {-1, -1};
    if (contained && (::pipe2(status, O_CLOEXEC) != 0 || ::pipe2(keeperThere, O_CLOEXEC) != 0)) {
        *error = errno;
        return -1;
    }
    const pid_t keeper = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        *error = errno;
        return -1;
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!contained) {
            if (::getppid() != keeper)
                ::_exit(1);
            dropWords();
            becomeCode(false);
            return 0;
        }
        ::close(status[0]);
        ::close(keeperThere[1]);
        pollfd there{keeperThere[0], POLLIN, 0};
        if (::poll(&there, 1, 0) != 0)
            ::_exit(1);  // the keeper ended before the parent-death signal was set
        ::close(keeperThere[0]);
        return beInit(status[1], space == Space::UserAndPid);
    }
    if (contained) {
        ::close(status[1]);
        ::close(keeperThere[0]);
        say(CodeTestChannel::KeeperWord::kContained);
    } else {
        // (Either side may come first.)
        ::setpgid(child, child);
    }
    keep(child, contained ? status[0] : -1);
}

// The test ends before anything of it ran: nothing below the keeper to end.
[[noreturn]] void quit(int code)
{
    say(CodeTestChannel::KeeperWord::kEnded);
    ::_exit(code);
}

int fail(CodeTest::Failure failure, int error)
{
    say(CodeTestChannel::KeeperWord::kEnded);
    CodeTest::Outcome outcome;
    outcome.failure = failure;
    outcome.systemError = error;
    outcome.error = CodeTest::errorText(outcome);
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
    // The keeper's words go to a pipe the program gave, and to nothing else.
    struct stat words;
    if (::fstat(kWords, &words) == 0 && S_ISFIFO(words.st_mode) && ::fcntl(kWords, F_SETFD, FD_CLOEXEC) == 0)
        g_words = kWords;
    if (argc < 2 || QByteArray(argv[1]).toLongLong() != qint64(::getppid()))
        quit(2);
    // What the code starts never gets the channel.
    if (::fcntl(kChannel, F_SETFD, FD_CLOEXEC) != 0)
        quit(2);

    struct stat input;
    if (::fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode) || input.st_size <= 0
        || input.st_size > CodeTestChannel::kMaxPictureBytes + CodeTestChannel::kMaxCodeBytes + (1 << 20))
        return fail(CodeTest::Failure::NoRequest);
    const size_t size = size_t(input.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
    if (mapped == MAP_FAILED)
        return fail(CodeTest::Failure::UnreadableRequest, errno);
    // The code reads an empty input, as a program started without one.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0)
        return fail(CodeTest::Failure::UnreadableRequest, errno);
    ::close(null);

    CodeTestChannel::Request request;
    if (!CodeTestChannel::readRequest(static_cast<const uchar*>(mapped), size, &request).isEmpty())
        return fail(CodeTest::Failure::UnreadableRequest);
    // Nothing the code starts may outlive the test: without a keeper the
    // code does not run.
    int notKept = 0;
    if (runKept(&notKept) != 0)
        return fail(CodeTest::Failure::NotKept, notKept);
    limitSelf(request);

    CodeTest::Limits limits;
    limits.timeMs = request.timeMs;
    limits.instructions = request.instructions;
    limits.moduleFolder = QFile::decodeName(request.moduleFolder);
    const CodeTest::Outcome outcome = CodeTest::run(request.code, request.picture, limits);
    std::fflush(nullptr);
    const bool sent = send(outcome);
    ::close(kChannel);
    // Whatever the code left running, the keeper ends once this process
    // has ended.
    ::_exit(sent ? 0 : 1);
}
