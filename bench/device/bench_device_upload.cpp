// A 100 MB package sent to the phone stand-in over loopback, against a plain
// loopback TCP transfer of the same bytes in the same run.
//   bench device_upload: <ratio>x vs plain loopback TCP (target >= 0.8)
// ratio = plain time / link time (the link's share of plain throughput).
// Both receivers do the same with what arrives: they store it in a file of
// the same folder (the stand-in stores the package it unframes, the plain
// receiver the bytes as they come), and both files must equal the package.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <vector>
#include <cstdio>
#include <cstdlib>

#include "base/threadcall.h"
#include "device/managesocket.h"
#include "common/seams.h"
#include "tools/phonestandin/standinhost.h"

namespace {

constexpr qint64 kSize = 100ll * 1024 * 1024;

// Receives bytes on its own thread and stores them in a file, counting them.
class Sink : public QObject
{
public:
    std::atomic<qint64> received{0};
    QTcpServer* server = nullptr;
    QFile* store = nullptr;
    quint16 port = 0;

    void listen(const QString& storePath)
    {
        server = new QTcpServer(this);
        server->listen(QHostAddress("127.0.0.1"), 0);
        port = server->serverPort();
        store = new QFile(storePath, server);
        store->open(QIODevice::WriteOnly | QIODevice::Truncate);
        connect(server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server->nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                const QByteArray bytes = s->readAll();
                if (store->write(bytes) == bytes.size())
                    received += bytes.size();
            });
        });
    }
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

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

double plainTransfer(const QString& path, const QString& workDir, bool check)
{
    QThread thread;
    Sink sink;
    sink.moveToThread(&thread);
    thread.start();
    const QString stored = QDir(workDir).filePath(QStringLiteral("plain.bin"));
    ThreadCall::run(&sink, [&] { sink.listen(stored); });

    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", sink.port);
    socket.waitForConnected(5000);
    while (true) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            break;
        socket.write(block);
        while (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(30000);
    }
    waitUntil([&] { return sink.received.load() >= kSize; }, 120000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    ThreadCall::run(&sink, [&] { delete sink.server; });
    thread.quit();
    thread.wait();
    if (sink.received.load() != kSize || (check && !sameBytes(stored, path))) {
        std::fprintf(stderr, "bench device_upload: the plain receiver did not get the whole package\n");
        g_failed = true;
    }
    QFile::remove(stored);
    return seconds;
}

double linkTransfer(const QString& path, const QString& workDir, bool check)
{
    PhoneStandIn::Options o;
    o.address = QHostAddress("127.0.0.1");
    o.tcpPort = 0;
    o.udp = false;
    o.runScripts = false;
    o.workDir = workDir;
    StandInHost host(o);
    host.start();
    host.call([](PhoneStandIn* s) { s->setRecordChunks(false); });
    ManageSocket link(nullptr);
    link.connectHost("127.0.0.1", host.tcpPort(), false);
    waitUntil([&] { return host.count(19) >= 1; }, 5000);

    QElapsedTimer clock;
    clock.start();
    link.runScript(path);
    waitUntil([&] { return !host.packages().isEmpty(); }, 120000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const QString stored = QDir(workDir).filePath(QStringLiteral("incoming.qmr"));
    if (host.packages().isEmpty() || host.packages().first().size != kSize
        || !host.packages().first().error.isEmpty() || (check && !sameBytes(stored, path))) {
        std::fprintf(stderr, "bench device_upload: the stand-in did not get the whole package\n");
        g_failed = true;
    }
    QFile::remove(stored);
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("default.debug=false\ndefault.info=false");
    // In memory where the machine has a memory file system: the stand-in
    // stores what it receives, and the bench is about the link, not the disk.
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
    // A first transfer of each side, not counted, whose bytes are compared:
    // the first use of this much memory and of the memory file system costs
    // either side more than any later one, by seconds where page faults are
    // dear.  Then eleven transfers for each side, alternating so that both
    // see the same machine; the medians are compared (one transfer takes a
    // tenth of a second, so single runs are noisy).
    plainTransfer(path, dir.path(), true);
    linkTransfer(path, dir.path(), true);
    std::vector<double> plainRuns, linkRuns;
    for (int round = 0; round < 11; ++round) {
        plainRuns.push_back(plainTransfer(path, dir.path(), false));
        linkRuns.push_back(linkTransfer(path, dir.path(), false));
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "  round %d: plain %.3f s, link %.3f s\n", round, plainRuns.back(), linkRuns.back());
    }
    std::sort(plainRuns.begin(), plainRuns.end());
    std::sort(linkRuns.begin(), linkRuns.end());
    const double plain = plainRuns[plainRuns.size() / 2];
    const double ours = linkRuns[linkRuns.size() / 2];
    std::fprintf(stderr, "device_upload: plain %.3f s, link %.3f s for %lld bytes\n", plain, ours, kSize);
    std::printf("bench device_upload: %.2fx vs plain loopback TCP (target >= 0.8)\n", plain / ours);
    return g_failed ? 1 : 0;
}
