// tavrin-codetest: runs one code test of the colour tool for the program
// (CodeTestRunner), in a process of its own, so that nothing the code does
// (crash, end, loop inside a library call) can reach the program or its
// unsaved documents.
//
//   tavrin-codetest <program's process id>
// The request comes on standard input (a file the process maps), the
// outcome goes to descriptor 3 (codetestchannel.h); standard output and
// error are the process's own (the program hands it /dev/null).  Before
// the code starts the process limits itself, so that it ends even when
// the program that started it is gone, and everything the code started
// ends with it.

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptor.h"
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

// Everything the code starts joins this process's group (unless it leaves
// on purpose), and the group ends with this process, however this process
// ends: its outcome sent, a crash, os.exit, one of its limits, or the kill
// that follows the program's end.  A keeper forked here waits for that end
// (the end of a pipe only this process writes to) and then ends the group,
// itself included.  False when this process leads no group of its own.
bool keepGroup()
{
    if (::getpgrp() != ::getpid())
        ::setpgid(0, 0);
    const pid_t group = ::getpgrp();
    if (group != ::getpid())
        return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (keeper == 0) {
        // Signals meant for the code's processes leave the keeper to its
        // work; it holds nothing of this process's but its end of the pipe.
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE})
            std::signal(sig, SIG_IGN);
        // (limitSelf keeps every descriptor below kOpenFiles.)
        for (int fd = 0; fd < int(kOpenFiles); ++fd) {
            if (fd != ends[0])
                ::close(fd);
        }
        char byte;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::kill(-group, SIGKILL);
        ::_exit(0);
    }
    // The write end stays open for this process's whole life, and in
    // nothing the code starts (close-on-exec).
    ::close(ends[0]);
    return true;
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
    // Ended with the program, whichever way the program ends; and at once
    // if it has ended already.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    limitSelf(request);
    keepGroup();

    CodeTest::Limits limits;
    limits.timeMs = request.timeMs;
    limits.instructions = request.instructions;
    limits.moduleFolder = QString::fromUtf8(request.moduleFolder);
    const CodeTest::Outcome outcome = CodeTest::run(request.code, request.picture, limits);
    std::fflush(nullptr);
    const bool sent = send(outcome);
    ::close(kChannel);
    // Whatever the code left running ends with the process (keepGroup).
    ::_exit(sent ? 0 : 1);
}
