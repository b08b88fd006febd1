// A 100 MB package sent to the phone stand-in over loopback, against a plain
// loopback TCP transfer of the same bytes in the same run.
//   bench device_upload: <ratio>x vs plain loopback TCP (target >= 0.8)
// Each round sends the package once over each side, one right after the
// other (the side that goes first alternates), and its ratio is plain time /
// link time (the link's share of plain throughput); the line gives the
// median of the rounds' ratios.  A ratio of two transfers made a moment
// apart holds while the machine's speed moves between rounds, which
// comparing two sides' own medians, or single runs, did not.
//
// The two sides differ in the program's work alone:
//  - both connections are made once, before the rounds, and kept;
//  - both senders are a QTcpSocket in this thread with the system's socket
//    settings, reading the file and handing the socket the same batches
//    (ManageSocket::kUploadBatch) with at most the same window of bytes
//    waiting in it (ManageSocket::kUploadWindow), waiting for the socket to
//    take them the same way;
//  - both receivers are a QTcpSocket on a thread of their own with the same
//    send buffer, reading what arrives into one buffer and storing it in a
//    file of the same folder in 1 MiB writes (the stand-in unframes the
//    chunks first);
//  - the end of a transfer is when its receiver has stored the last byte,
//    watched the same way for both.
// A first round of each side, not counted, compares the stored bytes with
// the package.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <poll.h>

#include "base/threadcall.h"
#include "device/managesocket.h"
#include "common/seams.h"
#include "tools/phonestandin/standinhost.h"

namespace {

constexpr qint64 kSize = 100ll * 1024 * 1024;
constexpr int kRounds = 31;
constexpr int kWaitMs = 120000;

// The plain receiver: takes one connection, stores what arrives in a file,
// as the stand-in stores a package, and counts the bytes stored.
class Sink : public QObject
{
public:
    std::atomic<qint64> stored{0};
    quint16 port = 0;

    void listen(const QString& storePath)
    {
        m_path = storePath;
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress("127.0.0.1"), 0);
        port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = m_server->nextPendingConnection();
            s->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, PhoneStandIn::kSendBuffer);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { take(s); });
        });
    }
    // A new transfer: the file starts again.
    void begin()
    {
        m_store.close();
        m_store.setFileName(m_path);
        m_store.open(QIODevice::WriteOnly | QIODevice::Truncate);
        m_pending.reserve(PhoneStandIn::kPackageWriteBytes);
        stored = 0;
        m_have = 0;
    }
    void end() { delete m_server; }

private:
    void take(QTcpSocket* s)
    {
        const qint64 available = s->bytesAvailable();
        if (available <= 0)
            return;
        const int old = m_buffer.size();
        m_buffer.resize(old + int(available));
        const qint64 got = s->read(m_buffer.data() + old, available);
        m_buffer.resize(old + int(qMax<qint64>(got, 0)));
        m_pending.append(m_buffer);
        m_have += m_buffer.size();
        m_buffer.resize(0);
        if (m_pending.size() >= PhoneStandIn::kPackageWriteBytes || m_have >= kSize) {
            m_store.write(m_pending.constData(), m_pending.size());
            m_pending.resize(0);
        }
        if (m_have >= kSize) {
            m_store.flush();
            stored = m_have;
        }
    }

    QString m_path;
    QTcpServer* m_server = nullptr;
    QFile m_store;
    QByteArray m_buffer;
    QByteArray m_pending;
    qint64 m_have = 0;
};

// Whether the file at path holds the same bytes as the package.
bool sameBytes(const QString& path, const QString& package)
{
    QFile a(path);
    QFile b(package);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!b.atEnd()) {
        if (a.read(1 << 20) != b.read(1 << 20))
            return false;
    }
    return true;
}

// Set when a transfer did not deliver the package whole.
bool g_failed = false;

// Watches for a receiver's end the same way for both sides: often, and
// without serving this thread's events (neither sender needs them).
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > kWaitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Waits until socket holds at most left bytes not yet taken by the system,
// as ManageSocket's upload does.
bool waitWritten(QTcpSocket& socket, qint64 left)
{
    QElapsedTimer t;
    t.start();
    while (socket.bytesToWrite() > left) {
        if (socket.state() != QAbstractSocket::ConnectedState || t.elapsed() > kWaitMs)
            return false;
        pollfd p{int(socket.socketDescriptor()), POLLOUT, 0};
        ::poll(&p, 1, 20);
        socket.flush();
    }
    return true;
}

class Plain
{
public:
    Plain(const QString& workDir)
        : m_stored(QDir(workDir).filePath(QStringLiteral("plain.bin")))
    {
        m_sink.moveToThread(&m_thread);
        m_thread.start();
        ThreadCall::run(&m_sink, [this] { m_sink.listen(m_stored); });
        m_socket.connectToHost("127.0.0.1", m_sink.port);
        m_socket.waitForConnected(5000);
    }
    ~Plain()
    {
        m_socket.abort();
        ThreadCall::run(&m_sink, [this] { m_sink.end(); });
        m_thread.quit();
        m_thread.wait();
        QFile::remove(m_stored);
    }

    double send(const QString& path, bool check)
    {
        ThreadCall::run(&m_sink, [this] { m_sink.begin(); });
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QElapsedTimer clock;
        clock.start();
        QByteArray block;
        bool ok = m_socket.state() == QAbstractSocket::ConnectedState;
        while (ok) {
            block.resize(ManageSocket::kUploadBatch);
            const qint64 got = file.read(block.data(), block.size());
            if (got <= 0)
                break;
            block.resize(int(got));
            ok = m_socket.write(block) == got
                 && waitWritten(m_socket, ManageSocket::kUploadWindow - ManageSocket::kUploadBatch);
        }
        ok = ok && waitWritten(m_socket, 0) && waitUntil([this] { return m_sink.stored.load() >= kSize; });
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!ok || m_sink.stored.load() != kSize || (check && !sameBytes(m_stored, path))) {
            std::fprintf(stderr, "bench device_upload: the plain receiver did not get the whole package\n");
            g_failed = true;
        }
        return seconds;
    }

private:
    QString m_stored;
    QThread m_thread;
    Sink m_sink;
    QTcpSocket m_socket;
};

class Link
{
public:
    explicit Link(const QString& workDir)
        : m_stored(QDir(workDir).filePath(QStringLiteral("incoming.qmr")))
        , m_host(options(workDir))
    {
        m_host.start();
        m_host.call([](PhoneStandIn* s) { s->setRecordChunks(false); });
        m_link.connectHost("127.0.0.1", m_host.tcpPort(), false);
        waitUntil([this] { return m_host.count(19) >= 1; });
    }
    ~Link() { QFile::remove(m_stored); }

    double send(const QString& path, bool check)
    {
        // What the stand-in said since the last round (its answers to the
        // package) is read now, outside the clock.
        QCoreApplication::processEvents();
        const int before = m_host.packages().size();
        QElapsedTimer clock;
        clock.start();
        const bool sent = m_link.runScript(path).isEmpty();
        const bool ok = sent && waitUntil([&] { return m_host.packages().size() > before; });
        const double seconds = clock.nsecsElapsed() / 1e9;
        const QList<StandInHost::Package> packages = m_host.packages();
        if (!ok || packages.size() != before + 1 || packages.last().size != kSize || !packages.last().error.isEmpty()
            || (check && !sameBytes(m_stored, path))) {
            std::fprintf(stderr, "bench device_upload: the stand-in did not get the whole package\n");
            g_failed = true;
        }
        return seconds;
    }

private:
    static PhoneStandIn::Options options(const QString& workDir)
    {
        PhoneStandIn::Options o;
        o.address = QHostAddress("127.0.0.1");
        o.tcpPort = 0;
        o.udp = false;
        o.runScripts = false;
        o.workDir = workDir;
        return o;
    }

    QString m_stored;
    StandInHost m_host;
    ManageSocket m_link{nullptr};
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("default.debug=false\ndefault.info=false");
    // No heartbeat between the rounds: the link is the only traffic.
    Seams::setInterval(QStringLiteral("ManageSocket.heartbeat"), 3600000);
    // In memory where the machine has a memory file system: both receivers
    // store what they receive, and the bench is about the link, not the disk.
    const QString base = QFileInfo("/dev/shm").isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/tavrin-bench-XXXXXX"));
    const QString path = dir.filePath("big.qmr");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) ^ (i >> 7));
        for (qint64 done = 0; done < kSize; done += block.size())
            f.write(block);
    }
    Plain plain(dir.path());
    Link link(dir.path());
    // The first round of each side is not counted: the first use of this
    // much memory and of the memory file system costs either side more than
    // any later one.  Its stored bytes are compared with the package.
    plain.send(path, true);
    link.send(path, true);
    std::vector<double> ratios;
    std::vector<double> plainTimes;
    std::vector<double> linkTimes;
    for (int round = 0; round < kRounds; ++round) {
        double p = 0;
        double l = 0;
        if (round % 2 == 0) {
            p = plain.send(path, false);
            l = link.send(path, false);
        } else {
            l = link.send(path, false);
            p = plain.send(path, false);
        }
        plainTimes.push_back(p);
        linkTimes.push_back(l);
        ratios.push_back(p / l);
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "  round %d: plain %.3f s, link %.3f s, %.2fx\n", round, p, l, p / l);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::fprintf(stderr, "device_upload: median plain %.3f s, link %.3f s for %lld bytes\n", median(plainTimes),
                 median(linkTimes), kSize);
    std::printf("bench device_upload: %.2fx vs plain loopback TCP (target >= 0.8)\n", median(ratios));
    return g_failed ? 1 : 0;
}
