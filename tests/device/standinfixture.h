#pragma once
// Helpers for tests against the phone stand-in on 127.0.0.x.

#include <QBuffer>
#include <QColor>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QImage>
#include <QTest>
#include <QtEndian>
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
#include <zlib.h>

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

// A frame as the phone sends it: the marker, the length, the message.
inline QByteArray phoneFrame(const VornProto::VornScriptIDEProto& m)
{
    std::string bytes;
    m.SerializePartialToString(&bytes);
    QByteArray frame("s");
    const quint32 n = quint32(bytes.size());
    for (int i = 0; i < 4; ++i)
        frame.append(char((n >> (8 * i)) & 0xff));
    return frame + QByteArray(bytes.data(), int(bytes.size()));
}

// The phone's answer to the device-information request.
inline QByteArray deviceInfoFrame(const QString& name, const QString& version)
{
    VornProto::VornScriptIDEProto m;
    m.set_result(0);
    m.set_subcmd(20);
    m.mutable_device_info_res()->set_device_name(name.toStdString());
    m.mutable_device_info_res()->set_app_version(version.toStdString());
    return phoneFrame(m);
}

// Bytes that do not compress (a package that holds them stays large).
inline QByteArray noise(int size, quint32 seed = 12345)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

// A whole PNG file of exactly size bytes (at least 200): a one-pixel
// picture of the colour fill, with a comment chunk that makes up the size.
inline QByteArray png(int size, char fill = 'p')
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(QColor(uchar(fill), 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const int end = bytes.size() - 12;  // the end chunk
    const int text = size - bytes.size() - 12;
    if (text < 8)
        qFatal("png(%d): too small", size);
    const QByteArray body = "tEXtComment" + QByteArray(1, '\0') + QByteArray(text - 8, fill);
    QByteArray chunk(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size() - 4), chunk.data());
    chunk += body;
    QByteArray crc(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(::crc32(0L, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                          crc.data());
    chunk += crc;
    return bytes.left(end) + chunk + bytes.mid(end);
}

// A PNG file of a picture of size pixels in bands of colour: pictures of
// different sizes tell the answers of different requests apart.
inline QByteArray picture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, 200));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The chunks of a PNG file after its signature, each whole (length, type,
// data, checksum).
inline QList<QByteArray> pngChunks(const QByteArray& png)
{
    QList<QByteArray> chunks;
    for (int at = 8; at + 12 <= png.size();) {
        const int length = int(qFromBigEndian<quint32>(png.constData() + at));
        chunks << png.mid(at, 12 + length);
        at += 12 + length;
    }
    return chunks;
}

// The header (and every chunk before the data) of one PNG file with the
// data and end of another: every chunk is whole with its checksum, but
// they are no one picture.
inline QByteArray headerWithDataOf(const QByteArray& header, const QByteArray& data)
{
    QByteArray out = header.left(8);
    for (const QByteArray& chunk : pngChunks(header)) {
        if (chunk.mid(4, 4) == "IDAT")
            break;
        out += chunk;
    }
    bool inData = false;
    for (const QByteArray& chunk : pngChunks(data)) {
        inData = inData || chunk.mid(4, 4) == "IDAT";
        if (inData)
            out += chunk;
    }
    return out;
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

// Local ports of the connections that are being made to address:port now
// (the kernel's SYN_SENT state in /proc/net/tcp).
inline QList<quint16> connectsUnderWay(const QString& address, quint16 port)
{
    QList<quint16> ports;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return ports;
    // Addresses in the table are the 32-bit value in host order, in hex.
    const QByteArray remote = QByteArray::number(htonl(QHostAddress(address).toIPv4Address()), 16)
                                  .rightJustified(8, '0').toUpper()
                              + ':' + QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
    table.readLine();  // the head
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && f.at(2) == remote && f.at(3) == "02")
            ports << quint16(f.at(1).mid(f.at(1).indexOf(':') + 1).toUShort(nullptr, 16));
    }
    return ports;
}

// A listener whose accept queue is full: a further connect to its port is
// never answered, so the attempt lasts until it is given up.
struct HangingListener
{
    int fd = -1;
    std::vector<int> fill;
    QList<quint16> fillPorts;
    QString address;
    quint16 port = 0;
    bool bound = false;
    quint32 ip = 0;  // in network order

    explicit HangingListener(const QString& on = QStringLiteral("127.0.0.1"), quint16 onPort = 0)
        : address(on)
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
            sockaddr_in local{};
            socklen_t localLength = sizeof local;
            ::getsockname(c, reinterpret_cast<sockaddr*>(&local), &localLength);
            fillPorts << ntohs(local.sin_port);
        }
    }
    // Connects to this listener that are under way now, its own fill left
    // out: a test knows that an attempt has begun.
    int attempts() const
    {
        int n = 0;
        for (quint16 p : connectsUnderWay(address, port))
            n += !fillPorts.contains(p);
        return n;
    }
    // Lets connects through from now on: the queue is emptied, and the
    // kernel completes the next connect that is tried again.
    void answer()
    {
        for (int c : fill)
            ::close(c);
        fill.clear();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        for (int c; (c = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK)) >= 0;)
            ::close(c);
    }
    ~HangingListener()
    {
        for (int c : fill)
            ::close(c);
        ::close(fd);
    }
    HangingListener(const HangingListener&) = delete;
    HangingListener& operator=(const HangingListener&) = delete;
};

} // namespace StandIn
