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
#include <functional>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
// its own: the keeper makes its first process, the namespace's init, which
// forks the code's process and collects whatever ends below it.  When the
// init ends (the code's process ended) or is killed (the keeper ends the
// test), the system kills every process of the namespace and lets none
// start meanwhile, whoever started it and whatever it did; and nothing in
// the namespace can signal the keeper or its init.  The keeper finds out
// whether the namespace can be used before anything of the test runs in
// it: some systems make a user namespace and then refuse its users, or
// refuse it a /proc of its own; the test then goes the other road.
// There the keeper runs the code in a process it forks (in a process group
// of its own, so that what the code sends its group never reaches the
// keeper) and is the subreaper of everything below it, so that whatever
// the code starts, also what leaves that group (setsid, timeout), stays
// below the keeper when its parents end; to end them it stops each process
// below it before it kills it, so that none can start another past it, and
// past its bound (where the code's processes undo the stops) kills what it
// finds until it finds nothing new.  It says on a socket of its own
// (KeeperWord), which only it holds and nothing can reopen, whether the
// test is contained and whether it ended all.
//
// When the code's process ends, however it ends, or when SIGTERM comes
// (the program ends the test, or the program itself has ended: the
// parent-death signal), the keeper ends every process below it, for the
// request's bound at most, and then ends as the code's process did, so
// that the program reads the code's own end.  It needs no signal handler:
// SIGTERM and SIGCHLD stay blocked and are taken in turn.

// The keeper's own socket (KeeperWord), when the program gave one.
int g_words = -1;

void say(const char* word)
{
    if (g_words < 0)
        return;
    // (The program may have gone: no SIGPIPE for that.)
    const QByteArray line = QByteArray(word) + '\n';
    while (::send(g_words, line.constData(), size_t(line.size()), MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// The keeper's words are its own: no process below it holds their socket.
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
    char state;  // of its first thread, as /proc tells it: R, S, D, T, t, Z, X, ...
    long threads;
    // When it started (clock ticks after the system's start): with pid,
    // which process it is, should its number go to another.
    unsigned long long started;
    // Ended, or on its way out (PF_EXITING): it starts no other.  (A
    // process whose first thread has ended while others run is not.)
    bool gone;
};

// The process (or thread) whose /proc/<path>/stat that is; false when it
// cannot be read (it ended).
bool readProcess(const char* path, Process* out)
{
    char file[96];
    std::snprintf(file, sizeof file, "/proc/%s/stat", path);
    const Descriptor stat(::open(file, O_RDONLY | O_CLOEXEC));
    if (!stat.isOpen())
        return false;
    char text[512];
    const ssize_t got = ::read(stat.get(), text, sizeof text - 1);
    if (got <= 0)
        return false;
    text[got] = '\0';
    // "pid (name) state parent group session tty tpgid flags (8 counts of
    // faults and times) priority nice threads (a timer) start ...": the
    // name may hold any character, the fields after it only numbers and a
    // letter.
    const char* nameEnd = std::strrchr(text, ')');
    char state = 0;
    long parent = 0;
    unsigned long flags = 0;
    long threads = 0;
    unsigned long long started = 0;
    if (!nameEnd
        || std::sscanf(nameEnd + 1,
                       " %c %ld %*d %*d %*d %*d %lu %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %ld %*d %llu", &state,
                       &parent, &flags, &threads, &started)
            != 5)
        return false;
    constexpr unsigned long kExiting = 0x4;  // PF_EXITING
    out->pid = pid_t(std::strtol(text, nullptr, 10));
    out->parent = pid_t(parent);
    out->state = state;
    out->threads = threads;
    out->started = started;
    out->gone = (state == 'Z' || state == 'X' || state == 'x' || (flags & kExiting) != 0) && threads <= 1;
    return true;
}

// Whether a thread in this state starts nothing now: stopped (by a signal
// or a tracer), waiting inside the kernel (where a stop waits for it), or
// ended.
bool stillState(char state)
{
    return state == 'T' || state == 't' || state == 'D' || state == 'Z' || state == 'X' || state == 'x';
}

// Whether the process starts nothing now.  A process whose first thread
// has ended while others run shows that thread's end ('Z'): its other
// threads say whether it is stopped.
bool isStill(const Process& process)
{
    if (process.state == 'T' || process.state == 't' || process.state == 'D')
        return true;
    if (process.threads <= 1 || !stillState(process.state))
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", int(process.pid));
    DIR* tasks = ::opendir(path);
    if (!tasks)
        return false;
    bool still = true;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        char thread[96];
        std::snprintf(thread, sizeof thread, "%d/task/%s", int(process.pid), entry->d_name);
        Process read{};
        // (A thread that ended meanwhile starts nothing.)
        if (readProcess(thread, &read) && !stillState(read.state)) {
            still = false;
            break;
        }
    }
    ::closedir(tasks);
    return still;
}

// Every process below root (not root itself), as /proc shows them now;
// false when /proc cannot be read.  Each child of root goes to onChild as
// soon as it is read, before the rest are.
bool processesBelow(pid_t root, std::vector<Process>* below, const std::function<void(const Process&)>& onChild)
{
    std::vector<Process> all;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        Process process{};
        if (pid > 0 && *end == '\0' && readProcess(entry->d_name, &process)) {
            all.push_back(process);
            if (process.parent == root && process.pid != root)
                onChild(process);
        }
    }
    ::closedir(proc);
    const auto byPid = [](const Process& a, const Process& b) { return a.pid < b.pid; };
    std::sort(all.begin(), all.end(), byPid);
    const auto listed = [&all, &byPid](pid_t pid) {
        Process key{};
        key.pid = pid;
        return std::binary_search(all.begin(), all.end(), key, byPid);
    };
    // A process read before its parent (numbers wrap around) whose parent
    // then ended and was collected was handed to its new parent (the
    // keeper, for one below it) before the old one left /proc: read again,
    // it shows where it is now.
    for (int round = 0; round < 3; ++round) {
        bool again = false;
        for (Process& process : all) {
            if (process.parent > 0 && process.parent != root && !listed(process.parent)) {
                char pid[32];
                std::snprintf(pid, sizeof pid, "%d", int(process.pid));
                Process now{};
                if (readProcess(pid, &now) && now.parent != process.parent) {
                    process = now;
                    again = true;
                }
            }
        }
        if (!again)
            break;
    }
    below->clear();
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const Process& process : all) {
            if (process.parent == parent && process.pid != root) {
                below->push_back(process);
                parents.push_back(process.pid);
            }
        }
    }
    return true;
}

// Past its bound the keeper looks on until a look finds nothing new to
// stop or kill; kGiveUpMs past the bound it ends all the same (new
// processes still come faster than it finds them, on a machine this
// busy), within the margin the program gives it
// (CodeTestProcess::kEndMarginMs).
constexpr qint64 kGiveUpMs = 1000;

// Processes below the keeper by number and start (sorted): a number that
// went to another process since is not taken for the one it was.
class ProcessList
{
public:
    bool holds(const Process& process) const
    {
        return std::binary_search(m_list.begin(), m_list.end(), key(process));
    }
    void add(const Process& process)
    {
        const auto which = key(process);
        const auto at = std::lower_bound(m_list.begin(), m_list.end(), which);
        if (at == m_list.end() || *at != which)
            m_list.insert(at, which);
    }

private:
    static std::pair<pid_t, unsigned long long> key(const Process& process) { return {process.pid, process.started}; }
    std::vector<std::pair<pid_t, unsigned long long>> m_list;
};

// What the looks below the keeper have done and seen so far.
struct Looks
{
    ProcessList stopped;
    ProcessList killed;
    // Found ended (or on its way out) without a kill of the keeper's.
    ProcessList ended;
};

// What one look below the keeper found and did.
struct Look
{
    bool read = false;   // /proc could be read
    bool acted = false;  // it stopped or killed a process
    // It found a process that had ended, or was on its way out, without a
    // kill of the keeper's, which no look found so before: it may have
    // started another just before, which the look did not reach (numbers
    // wrap around).  (Any it started was there at the next look.)
    bool handedOver = false;
    // Processes it found still there without their kill: stopped, or
    // refusing their stop and kill (they took other rights).
    int unkilled = 0;
};

// One look below this process, each process stopped before it is killed:
// it stops every process it finds that has not had its stop, and only a
// look that stops none kills what it finds, so that no kill makes room
// under the user's process limit for one that could still start another.
// A process with a stop pending starts no other (a fork under way when the
// stop comes ends first, and its child is found at a later look), and a
// killed one starts none at all.  A stop can be undone (a SIGCONT from
// another process below): one that had its stop is killed all the same.
// The keeper's last look (last) kills what it finds whatever it stopped:
// nothing it stopped stays stopped for good once it has gone.
Look lookBelow(Looks* looks, bool last)
{
    Look look;
    bool stopping = false;
    const auto stop = [looks, &stopping](const Process& process) {
        if (!process.gone && !looks->killed.holds(process) && !looks->stopped.holds(process) && !isStill(process)
            // (One that took other rights refuses its stop, and its kill.)
            && ::kill(process.pid, SIGSTOP) == 0) {
            stopping = true;
            looks->stopped.add(process);
        }
    };
    std::vector<Process> below;
    // The keeper's own children are stopped as soon as they are read (their
    // numbers stay theirs until the keeper collects them): in a storm most
    // processes are, their parents having ended.
    if (!processesBelow(::getpid(), &below, stop))
        return look;
    look.read = true;
    for (const Process& process : below) {
        if (!process.gone) {
            stop(process);
        } else if (!looks->killed.holds(process) && !looks->ended.holds(process)) {
            look.handedOver = true;
            looks->ended.add(process);
        }
    }
    look.acted = stopping;
    for (const Process& process : below) {
        if (process.gone || looks->killed.holds(process))
            continue;
        if ((stopping && !last) || ::kill(process.pid, SIGKILL) != 0) {
            ++look.unkilled;
            continue;
        }
        look.acted = true;
        looks->killed.add(process);
    }
    return look;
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

// What the keeper can say of what the test started once it has ended it.
struct End
{
    enum Kind {
        Ended,   // every process below the keeper has ended
        Killed,  // each has been killed, and none can start another: the
                 // system ends them, whenever it gets to it
        Left,    // some could not be ended
    };
    Kind kind = Ended;
    int left = -1;  // (Left) how many; -1 when not known
};

// Ends every process below the keeper, waiting until deadline at most
// where the test runs in a namespace of its own (killing its init, child,
// ends the namespace whole), elsewhere until kGiveUpMs past it at most.
// Without a namespace, child is the code's process, and everything the
// code started is below the keeper, which is the subreaper of all of it:
// nothing is left once no child is left to collect, which the looks wait
// for until the deadline.  A look that finds nothing running proves
// nothing (a process on its way out may just have started its successor,
// which the look did not reach).  Past the deadline, what is still there
// is ended once a look finds nothing new to kill and no process that
// ended unbidden; what refused its kill then is left.
End endBelow(pid_t child, bool contained, bool* childEnded, int* status, qint64 deadline)
{
    if (!*childEnded)
        ::kill(contained ? child : -child, SIGKILL);
    if (contained) {
        for (;;) {
            if (!collect(child, false, childEnded, status))
                return End{End::Ended, 0};
            if (nowMs() >= deadline)
                return End{End::Killed, 0};
            awaitChild(deadline);
        }
    }
    const qint64 giveUp = deadline + kGiveUpMs;
    Looks looks;
    for (;;) {
        if (!collect(child, true, childEnded, status))
            return End{End::Ended, 0};
        // (By when it began: a look that began before the deadline may end
        // past it.)
        const qint64 now = nowMs();
        const bool last = now >= giveUp;
        const Look look = lookBelow(&looks, last);
        if (now >= deadline && look.read && !look.acted && !look.handedOver)
            return look.unkilled == 0 ? End{End::Killed, 0} : End{End::Left, look.unkilled};
        // (Whether more still come is not known.)
        if (last)
            return End{End::Left, -1};
        if (look.acted) {
            // (The signals take effect.)
            const timespec moment{0, 1000 * 1000};
            ::nanosleep(&moment, nullptr);
        } else {
            awaitChild(giveUp);
        }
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

// The code's end as the namespace's init handed it over on link, waiting
// until deadline at most; as if killed when there is none (the keeper
// ended the test first).
int codeStatusFrom(int link, qint64 deadline)
{
    int status = 0;
    size_t got = 0;
    for (;;) {
        pollfd ready{link, POLLIN, 0};
        const int wait = int(std::max<qint64>(0, deadline - nowMs()));
        const int polled = ::poll(&ready, 1, wait);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return SIGKILL;
        const ssize_t read = ::read(link, reinterpret_cast<char*>(&status) + got, sizeof status - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return SIGKILL;
        got += size_t(read);
        if (got == sizeof status)
            return status;
    }
}

// The keeper's work once the code runs below it: child is the code's
// process, or the namespace's init, which hands the code's status over on
// link (contained; -1 otherwise).  endMs bounds the ending.
[[noreturn]] void keep(pid_t child, int link, int endMs)
{
    const bool contained = link >= 0;
    // Nothing of the test's is the keeper's to hold: the program reads the
    // code's outcome to its end once the code's process has closed it.
    ::close(kChannel);
    ::close(STDIN_FILENO);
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
    // Every wait from here on ends by this deadline: the program hears the
    // test's end within the bound it gave.
    const qint64 deadline = nowMs() + std::max(endMs, 0);
    const End end = endBelow(child, contained, &childEnded, &status, deadline);
    if (contained)
        status = codeStatusFrom(link, deadline);
    else if (!childEnded)
        status = SIGKILL;  // as if killed: its own end is not known
    // Left only when something is: in a namespace the system ends what is
    // still there once its init has been killed, which is what "contained"
    // said.
    if (end.kind == End::Left)
        say(CodeTestChannel::KeeperWord::left(end.left).constData());
    else if (end.kind == End::Ended || !contained)
        say(CodeTestChannel::KeeperWord::kEnded);
    endAs(status);
}

// The code's process, once forked: its own group, the signals as a fresh
// process has them, as open to its user as any process of theirs, and in a
// user namespace of the test's none of the rights the namespace gave (the
// code runs with the user's own).
void becomeCode(bool ownUser)
{
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_DUMPABLE, 1);
    if (ownUser) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        ::syscall(SYS_capset, &header, data);
    }
}

bool writeProcFile(const QByteArray& path, const QByteArray& text)
{
    const Descriptor file(::open(path.constData(), O_WRONLY | O_CLOEXEC));
    return file.isOpen() && ::write(file.get(), text.constData(), size_t(text.size())) == text.size();
}

// Gives the user namespace of process pid (made by this one's user) its
// one user, this one as itself, from outside it as a tool setting a
// namespace's users would.  False where the system refuses.
bool writeUsers(pid_t pid)
{
    const QByteArray proc = "/proc/" + QByteArray::number(qint64(pid)) + '/';
    const QByteArray uid = QByteArray::number(qint64(::geteuid()));
    const QByteArray gid = QByteArray::number(qint64(::getegid()));
    // (Before Linux 3.19 there is no setgroups file, nor a need for it.)
    struct stat groups;
    const bool noGroups = ::stat((proc + "setgroups").constData(), &groups) != 0 && errno == ENOENT;
    return (noGroups || writeProcFile(proc + "setgroups", "deny"))
        && writeProcFile(proc + "uid_map", uid + ' ' + uid + " 1")
        && writeProcFile(proc + "gid_map", gid + ' ' + gid + " 1");
}

// A /proc of the namespace's own, in a mount namespace of the init's own,
// so that the code sees its own processes under the numbers it knows (and
// none of the system's, the keeper's or the program's).  False where the
// system refuses it.
bool mountOwnProc()
{
    return ::unshare(CLONE_NEWNS) == 0
        // Nothing mounted here reaches the system's mounts.
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0
        && ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
}

// As fork, with the child in the namespaces of flags: its first process,
// with this process's memory and stack.  (The C library's clone wants a
// stack of the child's own; the keeper has one thread, so its copy is
// whole.)
pid_t cloneInto(unsigned long flags)
{
#if defined(__s390__) || defined(__s390x__) || defined(__CRIS__)
    return pid_t(::syscall(SYS_clone, 0L, long(flags | SIGCHLD), 0L, 0L, 0L));
#else
    return pid_t(::syscall(SYS_clone, long(flags | SIGCHLD), 0L, 0L, 0L, 0L));
#endif
}

bool readByte(int fd, char* byte)
{
    ssize_t got;
    do {
        got = ::read(fd, byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1;
}

int fail(CodeTest::Failure failure, int error = 0);

// The namespace's init (its process 1): waits until the keeper has given
// it its users and lets it go, takes a /proc of its own, says it is ready,
// forks the code's process, collects everything that ends in the
// namespace, and when the code's process has ended hands its status to
// the keeper and ends, which ends the namespace.  Returns only in the
// code's process.  Until it says it is ready nothing of the test has run:
// the keeper takes the other road when it is not.
void beInit(int link, bool ownUser)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    dropWords();
    // (No word: the keeper refused the namespace, or ended before the
    // parent-death signal was set.)
    char go = 0;
    if (!readByte(link, &go) || go != 'g')
        ::_exit(1);
    // Nothing in the namespace reaches into the init once its users are
    // written.
    ::prctl(PR_SET_DUMPABLE, 0);
    if (!mountOwnProc() || !writeAll(link, "r", 1))
        ::_exit(1);
    const pid_t code = ::fork();
    if (code < 0) {
        fail(CodeTest::Failure::NotKept, errno);
        ::_exit(1);
    }
    if (code == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(link);
        becomeCode(ownUser);
        return;
    }
    ::close(kChannel);
    ::close(STDIN_FILENO);
    for (;;) {
        int ended = 0;
        const pid_t got = ::waitpid(-1, &ended, 0);
        if (got == code) {
            writeAll(link, reinterpret_cast<const char*>(&ended), sizeof ended);
            ::_exit(0);
        }
        if (got < 0 && errno != EINTR)
            ::_exit(0);
    }
}

// Where it is: the keeper with the namespace's init and the socket it
// talks to it on, the keeper that must do without (init -1), or the code's
// process in the namespace.
struct OwnNamespace
{
    pid_t init = -1;
    int link = -1;
    bool inCode = false;
};

// Makes the first process of a process namespace of the test's own, where
// the system allows it: directly where the keeper may (root), in a user
// namespace of its own for an ordinary user, where the user stays who they
// are (files the code makes are theirs).  Root never takes a user
// namespace: it would lose its rights over other users' files.  Everything
// that could be refused (the namespaces, their users, the /proc) is tried
// before the code's process is made.
OwnNamespace enterOwnNamespace()
{
    OwnNamespace space;
    int link[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0)
        return space;
    const bool root = ::geteuid() == 0;
    const pid_t init = cloneInto(CLONE_NEWPID | (root ? 0 : CLONE_NEWUSER));
    if (init < 0) {
        ::close(link[0]);
        ::close(link[1]);
        return space;
    }
    if (init == 0) {
        ::close(link[0]);
        beInit(link[1], !root);
        space.inCode = true;
        return space;
    }
    ::close(link[1]);
    // (The init's users are written while both are as open to their user
    // as any process: the files that hold them belong to no one else.)
    const bool users = root || writeUsers(init);
    ::prctl(PR_SET_DUMPABLE, 0);
    char ready = 0;
    if (users && writeAll(link[0], "g", 1) && readByte(link[0], &ready) && ready == 'r') {
        space.init = init;
        space.link = link[0];
        return space;
    }
    // Nothing of the test ran in it.
    ::kill(init, SIGKILL);
    while (::waitpid(init, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(link[0]);
    return space;
}

// Makes this process the keeper and forks what runs the code.  Returns 0
// in the code's process, which the keeper's end ends too; in the keeper it
// never returns.  When no keeper can be made, nothing runs and *error
// says why.
pid_t runKept(int endMs, int* error)
{
    // Without a namespace, what leaves its parents comes to the keeper.
    const bool subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
    const int subreaperError = errno;
    const OwnNamespace space = enterOwnNamespace();
    if (space.inCode)
        return 0;
    // Nothing below reaches into the keeper (its descriptors, its memory),
    // from the moment there is something below it.
    ::prctl(PR_SET_DUMPABLE, 0);
    if (space.init > 0) {
        say(CodeTestChannel::KeeperWord::kContained);
        keep(space.init, space.link, endMs);
    }
    if (!subreaper) {
        *error = subreaperError;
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
        if (::getppid() != keeper)
            ::_exit(1);
        dropWords();
        becomeCode(false);
        return 0;
    }
    // (Either side may come first.)
    ::setpgid(child, child);
    keep(child, -1, endMs);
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
    // The keeper's words go to the socket the program gave, and to nothing
    // else.
    struct stat words;
    if (::fstat(kWords, &words) == 0 && S_ISSOCK(words.st_mode) && ::fcntl(kWords, F_SETFD, FD_CLOEXEC) == 0)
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
    if (runKept(request.endMs, &notKept) != 0)
        return fail(CodeTest::Failure::NotKept, notKept);
    limitSelf(request);

    CodeTest::Limits limits;
    limits.timeMs = request.timeMs;
    limits.instructions = request.instructions;
    limits.moduleFolder = QFile::decodeName(request.moduleFolder);
    limits.modulesRefused = QString::fromUtf8(request.modulesRefused);
    const CodeTest::Outcome outcome = CodeTest::run(request.code, request.picture, limits);
    std::fflush(nullptr);
    const bool sent = send(outcome);
    ::close(kChannel);
    // Whatever the code left running, the keeper ends once this process
    // has ended.
    ::_exit(sent ? 0 : 1);
}
