#pragma once
// Finds phones that run the script app on the local network: for a while it
// sends a fixed probe datagram, at once and then at short intervals, to a
// multicast group, to the computer's LAN neighbours and to the saved devices,
// and collects the answers ("name:port") in a map keyed "address:port".

#include <QHostAddress>
#include <QMap>
#include <QNetworkInterface>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;
class QUdpSocket;

class DevicesSearcher : public QObject
{
    Q_OBJECT
public:
    static const char* const kProbe;
    static constexpr quint16 kProbePort = 45757;
    static constexpr int kFinishMs = 3000;
    static constexpr int kResendMs = 300;
    // Answers kept from one search; a flood of answers stays bounded.
    static constexpr int kMaxDevices = 256;
    // The most of the neighbour table read for one probe round (some ten
    // thousand rows); a longer one is cut at a whole row.
    static constexpr qint64 kMostNeighbourTableBytes = 1 << 20;

    explicit DevicesSearcher(QObject* parent);

    void BegineSearch();
    void SearchDevices();
    QStringList GetSearchAddrFromArp();
    static QString GetMyIp();

    // What GetMyIp looks at of one network interface.
    struct Interface
    {
        QNetworkInterface::InterfaceFlags flags;
        QString hardwareAddress;
        QList<QHostAddress> addresses;
    };
    // The computer's LAN address among these interfaces: an IPv4 address
    // (not 127.0.0.1) of an interface that is up, running, can broadcast and
    // multicast and is no loopback and no virtual machine's host-only
    // adapter; of several, the last interface's first such address.
    static QString ownAddressOf(const QList<Interface>& interfaces);

    // The neighbour addresses of a listing, one per line that begins (after
    // blanks) with an IPv4 address, in the order of the listing.
    static QStringList parseNeighbours(const QByteArray& listing);
    // Whether a neighbour gets a probe (multicast and broadcast do not).
    static bool isProbeTarget(const QString& address);
    // The addresses of the saved devices that get a probe, from the text of
    // the "IPS" setting.
    static QStringList savedProbeTargets(const QString& ips);
    // Reads one answer; false when it is not "name:port" with a port of 1 to
    // 65535 or the sender has no IPv4 address.
    static bool parseAnswer(const QByteArray& payload, const QString& sender, QString* key, QString* name);

    // Replaceable for tests: the multicast group (a null address sends
    // nothing there), the probe port, the neighbour table and the function
    // that sends one probe.
    using ProbeSender = std::function<void(QUdpSocket* socket, const QHostAddress& to, quint16 port, const QByteArray& probe)>;
    void setMulticastGroup(const QHostAddress& group) { m_group = group; }
    void setProbePort(quint16 port) { m_port = port; }
    void setNeighbourTable(const QString& path) { m_neighbourTable = path; }
    void setProbeSender(ProbeSender sender) { m_sender = std::move(sender); }

    QMap<QString, QString> devices() const { return m_devices; }

signals:
    void FinishSearch(QMap<QString, QString> devices);

private slots:
    void processPendingDatagrams();
    void OnFinishTimeout();
    void OnSearchTimeout();

private:
    void probe(const QHostAddress& to);

    QUdpSocket* m_socket = nullptr;
    QHostAddress m_group;
    quint16 m_port = kProbePort;
    QTimer* m_finishTimer = nullptr;
    QTimer* m_resendTimer = nullptr;
    QMap<QString, QString> m_devices;
    bool m_toldFull = false;
    QString m_neighbourTable;
    ProbeSender m_sender;
};
