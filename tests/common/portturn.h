#pragma once
// A fixed address and port that the program itself names (the debug
// script's 8173) cannot be moved aside for a test: another test program of
// this build, or another build's suite run at the same time, would find the
// port taken or reach the other's listener.  Programs that use such a port
// take turns on a lock file named after what they use, each holding its turn
// until it ends.  The turn is taken before the tests start (the argument
// `before` of TAVRIN_TEST_MAIN_WITH): the wait is for another program's
// whole run, which no single test function's time limit covers, nor the
// test's own bound under CTest: that counts from the line that says the
// turn is taken, or that there are no turns (tavrin_test_takes_turn in
// tests/CMakeLists.txt).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace PortTurn {

// The longest wait for the turn (tests/CMakeLists.txt).
constexpr int kCeilingMs = TAVRIN_TURN_CEILING_S * 1000;

// Takes the turn named name (as "127.0.0.1-8173"), held until the process
// ends; a run that cannot get it in time ends with the reason.
inline void take(const char* name)
{
    const QByteArray turn = QFile::encodeName(QDir::tempPath()) + "/tavrin-tests-" + name + ".lock";
    // Read-only, so that runs of other users share one lock file (a lock
    // needs no write access); made by whoever comes first.
    int fd = ::open(turn.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(turn.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST)
        fd = ::open(turn.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Without the file the runs cannot take turns; this one still runs.
        std::fprintf(stderr, "%s cannot be opened (%s): no turns with other runs\n", turn.constData(),
                     std::strerror(errno));
        return;
    }
    const QDeadlineTimer ceiling(kCeilingMs);
    bool told = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            std::fprintf(stderr, "%s cannot be locked (%s): no turns with other runs\n", turn.constData(),
                         std::strerror(errno));
            return;
        }
        if (ceiling.hasExpired()) {
            std::fprintf(stderr, "another run held %s for %d s: this one ends without testing\n", turn.constData(),
                         kCeilingMs / 1000);
            std::exit(1);
        }
        if (!told) {
            std::fprintf(stderr, "waiting for another run's turn on %s\n", turn.constData());
            told = true;
        }
        ::usleep(50 * 1000);
    }
    std::fprintf(stderr, "took the turn on %s\n", turn.constData());
}

} // namespace PortTurn
