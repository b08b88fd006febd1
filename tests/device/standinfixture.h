#pragma once
// Helpers for tests against the phone stand-in on 127.0.0.x.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include <cstdio>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "VornHelper/VornScriptIDE.pb.h"
#include "tests/common/waitscale.h"
#include "tools/phonestandin/standinhost.h"

namespace StandIn {

inline PhoneStandIn::Options options(const QString& address = QStringLiteral("127.0.0.1"))
{
    PhoneStandIn::Options o;
    o.address = QHostAddress(address);
    o.tcpPort = 0;
    o.udp = false;
    o.runScripts = false;
    return o;
}

inline std::unique_ptr<StandInHost> start(const PhoneStandIn::Options& o)
{
    auto host = std::make_unique<StandInHost>(o);
    QString error;
    if (!host->start(&error))
        qFatal("stand-in: %s", qPrintable(error));
    return host;
}

inline VornProto::VornScriptIDEProto parse(const QByteArray& frame)
{
    VornProto::VornScriptIDEProto m;
    m.ParsePartialFromArray(frame.constData() + 4, frame.size() - 4);
    return m;
}

// Bytes that do not compress (a package that holds them stays large).
inline QByteArray noise(int size, quint32 seed = 12345)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

// A loopback port on which nothing listens.
inline quint16 closedPort(const QString& address = QStringLiteral("127.0.0.1"))
{
    QTcpServer s;
    s.listen(QHostAddress(address), 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Processes events until pred holds or ms pass (scaled for the build, as
// the QTRY_ waits are); true when it held.
inline bool waitFor(const std::function<bool()>& pred, int ms = 5000)
{
    QDeadlineTimer deadline(qint64(ms) * TestEnv::kWaitScale);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// A listener whose accept queue is full: a further connect to its port is
// never answered, so the attempt lasts until it is given up.
struct HangingListener
{
    int fd = -1;
    std::vector<int> fill;
    quint16 port = 0;
    bool bound = false;
    quint32 ip = 0;  // in network order

    explicit HangingListener(const QString& address = QStringLiteral("127.0.0.1"), quint16 onPort = 0)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(onPort);
        a.sin_addr.s_addr = ip = htonl(QHostAddress(address).toIPv4Address());
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 0) == 0;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fill.push_back(c);
        }
    }
    ~HangingListener()
    {
        for (int c : fill)
            ::close(c);
        ::close(fd);
    }
    HangingListener(const HangingListener&) = delete;
    HangingListener& operator=(const HangingListener&) = delete;

    // How many connects to this listener wait for an answer now, as the
    // kernel lists them (sockets in the state SYN-SENT).  A test that must
    // break off an attempt while it is under way waits until one more than
    // before is listed: then the attempt has begun, however slowly the
    // machine got to it.
    int attempts() const
    {
        QFile table(QStringLiteral("/proc/self/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return 0;
        // The kernel writes the address as the number its four bytes in
        // network order make on this machine, the port as a number.
        char remote[16];
        std::snprintf(remote, sizeof remote, "%08X:%04X", unsigned(ip), unsigned(port));
        int count = 0;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields.at(2) == remote && fields.at(3) == "02")
                ++count;
        }
        return count;
    }
};

// The calling thread's time spent ready to run while the machine gave its
// processor to others, so far (the kernel's run delay; 0 where the kernel
// does not say).  A thread that waits (blocked) is not counted in it.
// Read into a small buffer on the stack: a watchdog asks many times a
// second, and a heap block per look costs much in the sanitizer builds.
inline qint64 runDelayNs(pid_t tid = pid_t(syscall(SYS_gettid)))
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    return std::sscanf(text, "%llu %llu", &running, &waiting) == 2 ? qint64(waiting) : 0;
}

// How long the calling thread took since start(), less the time a loaded
// machine kept it from running: what is left is its own work and its waits.
class OwnClock
{
public:
    OwnClock() { start(); }
    void start()
    {
        m_delay = runDelayNs();
        m_clock.start();
    }
    qint64 elapsed() const { return m_clock.elapsed() - (runDelayNs() - m_delay) / 1000000; }

private:
    QElapsedTimer m_clock;
    qint64 m_delay = 0;
};

} // namespace StandIn
