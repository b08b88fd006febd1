/*
 * Runs one timed device search. BegineSearch sends a round of probes at once, and the resend timer
 * repeats that round until the finish timer fires. Each round probes the multicast group (unless
 * it is null), the LAN neighbours and the saved devices, all through the replaceable m_sender.
 * Replies arriving on the same socket are checked by parseAnswer and gathered in m_devices. At the
 * finish, both timers stop, FinishSearch hands out the map and the socket is closed.
 */
#include "device/devicessearcher.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

#include "base/childprocess.h"
#include "base/regularfile.h"
#include "common/storefiles.h"
#include "device/saveddevices.h"
#include "device/managesocket.h"
#include "common/seams.h"

const char* const DevicesSearcher::kProbe = "vornIDE PC is looking for WIFI devices";

namespace {
// Group 1 captures an address made of four numbers, each from 0 to 255. parseNeighbours anchors it
// at the start of a line, while parseAnswer may find it anywhere in the sender text.
const QString kIpv4 = QStringLiteral(
    "((?:(?:2[0-4]\\d|25[0-5]|[01]?\\d\\d?).){3}(?:2[0-4]\\d|25[0-5]|[01]?\\d\\d?))");

QString untilZero(const QByteArray& bytes)
{
    // Text ends at the first NUL byte, so "Pixel:5000\0xx" reads as "Pixel:5000". A buffer with no
    // NUL is taken whole.
    const int zero = bytes.indexOf('\0');
    return QString::fromLocal8Bit(zero < 0 ? bytes : bytes.left(zero));
}
} // namespace

DevicesSearcher::DevicesSearcher(QObject* parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
    , m_group(QStringLiteral("239.255.43.23"))
    , m_finishTimer(new QTimer(this))
    , m_resendTimer(new QTimer(this))
{
#ifdef Q_OS_LINUX
    m_neighbourTable = QStringLiteral("/proc/net/arp");
#endif
    // Writes one datagram and ignores the result. setProbeSender can swap this for a test sender.
    m_sender = [](QUdpSocket* socket, const QHostAddress& to, quint16 port, const QByteArray& probe) {
        socket->writeDatagram(probe, to, port);
    };
    connect(m_socket, &QUdpSocket::readyRead, this, &DevicesSearcher::processPendingDatagrams);
    connect(m_finishTimer, &QTimer::timeout, this, &DevicesSearcher::OnFinishTimeout);
    connect(m_resendTimer, &QTimer::timeout, this, &DevicesSearcher::OnSearchTimeout);
}

// With the default intervals (finish 3000 ms, resend 300 ms), this gives about ten probe rounds.
// Seams can override either interval.
void DevicesSearcher::BegineSearch()
{
    SearchDevices();
    m_finishTimer->start(Seams::interval(QStringLiteral("DevicesSearcher.finish"), kFinishMs));
    m_resendTimer->start(Seams::interval(QStringLiteral("DevicesSearcher.resend"), kResendMs));
}

void DevicesSearcher::probe(const QHostAddress& to)
{
    // The result is not examined: a lost probe is simply lost.
    m_sender(m_socket, to, m_port, QByteArray(kProbe));
}

void DevicesSearcher::SearchDevices()
{
    if (!m_group.isNull())
        probe(m_group);
    // The neighbour list is gathered again on every round. Off Linux this runs arp, which can
    // block this thread for up to the 30 s waits below.
    for (const QString& address : GetSearchAddrFromArp()) {
        if (isProbeTarget(address))
            probe(QHostAddress(address));
    }
    // The saved devices are re-read from the "TOTAL/IPS" setting on every round.
    const QString ips = CheckedSettings().value(QStringLiteral("TOTAL/IPS"), QString()).toString();
    for (const QString& address : savedProbeTargets(ips))
        probe(QHostAddress(address));
}

bool DevicesSearcher::isProbeTarget(const QString& address)
{
    // Only the 224. and 239. prefixes and the all-ones broadcast address are left out.
    return !address.startsWith(QLatin1String("224.")) && !address.startsWith(QLatin1String("239."))
        && address != QLatin1String("255.255.255.255");
}

QStringList DevicesSearcher::savedProbeTargets(const QString& ips)
{
    QStringList targets;
    for (const QString& entry : SavedDevices::readEntries(ips)) {
        const QString address = SavedDevices::entryAddress(entry);
        // A saved entry for the loopback address gets no probe.
        if (address != QLatin1String("127.0.0.1"))
            targets << address;
    }
    return targets;
}

QStringList DevicesSearcher::parseNeighbours(const QByteArray& listing)
{
    static const QRegularExpression line(QStringLiteral("^\\s*") + kIpv4);
    QStringList result;
    QString text = untilZero(listing);
    text.remove(QLatin1Char('\r'));
    for (const QString& l : text.split(QLatin1Char('\n'), Qt::KeepEmptyParts)) {
        const auto m = line.match(l);
        if (m.hasMatch())
            result << m.captured(1);
    }
    return result;
}

QStringList DevicesSearcher::GetSearchAddrFromArp()
{
    if (!m_neighbourTable.isEmpty()) {
        // Linux: the kernel's neighbour table; its lines begin with the address.
        QByteArray table;
        bool more = false;
        // A non-empty return is taken as a failed read, and then no neighbours are probed at all.
        if (!readRegularFileHead(m_neighbourTable, kMostNeighbourTableBytes, table, &more).isEmpty())
            return {};
        // A longer table ends with its last whole row: a row cut short could
        // name another address.
        if (more)
            table.truncate(table.lastIndexOf('\n') + 1);
        return parseNeighbours(table);
    }
    ChildProcess arp;
    arp.start(QStringLiteral("arp"), {QStringLiteral("-a"), QStringLiteral("-N"), GetMyIp()}, QIODevice::ReadWrite);
    if (!arp.waitForStarted(30000))
        return {};
    arp.waitForFinished(30000);
    const QByteArray out = arp.readAllStandardOutput();
    arp.readAllStandardError();
    // arp may still be running after the wait. It is killed, and whatever output it produced
    // before that is still parsed.
    if (arp.state() != QProcess::NotRunning) {
        arp.kill();
        arp.waitForFinished(1000);
    }
    return parseNeighbours(out);
}

QString DevicesSearcher::GetMyIp()
{
    QList<Interface> interfaces;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        Interface info{iface.flags(), iface.hardwareAddress(), {}};
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            info.addresses << entry.ip();
        interfaces << info;
    }
    return ownAddressOf(interfaces);
}

QString DevicesSearcher::ownAddressOf(const QList<Interface>& interfaces)
{
    QString result;
    for (const Interface& iface : interfaces) {
        const auto f = iface.flags;
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning)
            || !(f & QNetworkInterface::CanBroadcast) || !(f & QNetworkInterface::CanMulticast)
            || (f & QNetworkInterface::IsLoopBack))
            continue;
        const QString mac = iface.hardwareAddress.toUpper();
        // Host-only adapters of virtual machines are no LAN.
        if (mac == QLatin1String("00:50:56:C0:00:08") || mac == QLatin1String("00:50:56:C0:00:01"))
            continue;
        // The break leaves only the inner loop, so a later qualifying interface replaces the
        // result.
        for (const QHostAddress& a : iface.addresses) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol && a != QHostAddress(QHostAddress::LocalHost)) {
                result = a.toString();
                break;
            }
        }
    }
    return result;
}

bool DevicesSearcher::parseAnswer(const QByteArray& payload, const QString& sender, QString* key, QString* name)
{
    static const QRegularExpression ipv4(kIpv4);
    const auto m = ipv4.match(sender);
    if (!m.hasMatch())
        return false;
    // The payload must split into exactly two parts. "Pixel:5000" passes, while "a:b:5000" and
    // "Pixel" are refused.
    const QStringList parts = untilZero(payload).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    // The port is where the link will connect: only a real port counts.
    bool ok = false;
    const uint port = parts.at(1).toUInt(&ok);
    if (!ok || port < 1 || port > 65535 || parts.at(1).startsWith(QLatin1Char('+')))
        return false;
    *key = m.captured(1) + QLatin1Char(':') + QString::number(port);
    *name = ManageSocket::sanitizeDeviceName(parts.at(0));
    return true;
}

void DevicesSearcher::processPendingDatagrams()
{
    while (m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        // pendingDatagramSize can be negative, and qMax then makes the buffer empty rather than
        // negative.
        QByteArray data(int(qMax<qint64>(size, 0)), Qt::Uninitialized);
        QHostAddress from;
        if (m_socket->readDatagram(data.data(), data.size(), &from) < 0)
            continue;
        QString key, name;
        if (!parseAnswer(data, from.toString(), &key, &name))
            continue;
        // Once 256 keys are stored, new senders are dropped but known keys are still updated.
        // m_toldFull is never reset, so the message is logged at most once per searcher.
        if (m_devices.size() >= kMaxDevices && !m_devices.contains(key)) {
            if (!m_toldFull) {
                m_toldFull = true;
                qInfo("device search: more than %d devices answered; the others are left out", kMaxDevices);
            }
            continue;
        }
        // A repeated answer from the same key simply replaces its name.
        m_devices.insert(key, name);
    }
}

void DevicesSearcher::OnSearchTimeout()
{
    SearchDevices();
}

void DevicesSearcher::OnFinishTimeout()
{
    m_finishTimer->stop();
    m_resendTimer->stop();
    emit FinishSearch(m_devices);
    // Closing the socket after the emit means late answers are no longer read.
    m_socket->close();
}
