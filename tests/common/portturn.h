#pragma once
// A fixed address and port that the program itself names (the debug
// script's 8173) cannot be moved aside for a test: another test program of
// this build, or another build's suite run at the same time, would find the
// port taken or reach the other's listener.  Programs that use such a port
// take turns on a lock file named after what they use, each holding its turn
// until it ends.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace PortTurn {

// Takes the turn named name (as "127.0.0.1-8173"); a failed wait fails the
// calling test.
inline void take(const QString& name)
{
    const QByteArray turn = QFile::encodeName(QDir::tempPath() + "/tavrin-tests-" + name + ".lock");
    // Read-only, so that runs of other users share one lock file (a lock
    // needs no write access); made by whoever comes first.
    int fd = ::open(turn.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(turn.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST)
        fd = ::open(turn.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Without the file the runs cannot take turns; this one still runs.
        qWarning("%s cannot be opened (%s): no turns with other runs", turn.constData(), strerror(errno));
        return;
    }
    // Held until this process ends.
    QTRY_VERIFY_WITH_TIMEOUT(::flock(fd, LOCK_EX | LOCK_NB) == 0, 240000);
}

} // namespace PortTurn
