/*
 * Tests the LAN device search. It covers the pure helpers that parse a neighbour table, filter
 * probe addresses, read saved device entries, parse UDP answers and pick the computer's own
 * address. It also runs whole searches against UDP answerers on 127.0.0.x. ProbeLog is installed
 * as the searcher's probe sender: every probe is recorded, and only loopback probes are actually
 * sent. Phones starts answerers that share one UDP port, and the searcher is told to probe that
 * port. Seams intervals shorten the search's timers, and init clears them and the saved device
 * list before each test.
 */
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <mutex>
#include <sys/stat.h>

#include "device/devicessearcher.h"
#include "device/searchdevicesaction.h"
#include "common/seams.h"
#include "tests/common/testmain.h"
#include "tests/device/standinfixture.h"

using DeviceMap = QMap<QString, QString>;
// Lets a list of interfaces travel as a QTest data column in ownAddress_data.
Q_DECLARE_METATYPE(QList<DevicesSearcher::Interface>)

namespace {

// Records every probe target and lets only loopback probes leave the process.
struct ProbeLog
{
    // The sender may run on the search thread while the test thread reads the lists, so both sides
    // take this lock.
    std::mutex lock;
    QList<QPair<QString, quint16>> targets;
    QList<QByteArray> payloads;

    // The lambda captures `this`, so the log must outlive any searcher that uses it. Every probe
    // is logged first, and only a loopback target gets a real datagram. Multicast and LAN targets
    // therefore appear only in the log.
    DevicesSearcher::ProbeSender sender()
    {
        return [this](QUdpSocket* socket, const QHostAddress& to, quint16 port, const QByteArray& probe) {
            {
                std::lock_guard<std::mutex> l(lock);
                targets.append({to.toString(), port});
                payloads.append(probe);
            }
            if (to.isLoopback())
                socket->writeDatagram(probe, to, port);
        };
    }
    // Copies the target addresses under the lock; the ports are checked separately, from
    // `targets`.
    QStringList addresses()
    {
        std::lock_guard<std::mutex> l(lock);
        QStringList list;
        for (const auto& t : targets)
            list << t.first;
        return list;
    }
};

// UDP answerers of the stand-in on 127.0.0.x, all on one port.
struct Phones
{
    // unique_ptr keeps each host at a fixed address, so the pointers add() returns stay valid as
    // the vector grows.
    std::vector<std::unique_ptr<StandInHost>> hosts;
    // This is zero until the first host starts and reports its UDP port. Every later host then
    // binds that same port on its own 127.0.0.x address.
    quint16 port = 0;

    // Starts one answerer on `address` with the shared port and answer name, and hands back a
    // pointer that the Phones object keeps owning.
    StandInHost* add(const QString& address, const QString& name)
    {
        auto o = StandIn::options(address);
        o.udp = true;
        o.udpPort = port;
        o.name = name;
        hosts.push_back(StandIn::start(o));
        if (port == 0)
            port = hosts.back()->udpPort();
        return hosts.back().get();
    }
};

} // namespace

class tst_Discovery : public QObject
{
    Q_OBJECT
public:
    // The last device map delivered and the thread it was delivered on. searchOnItsThread checks
    // that delivery happened on the test thread.
    DeviceMap shown;
    QThread* shownIn = nullptr;

public slots:
    void OnShowDevices(QMap<QString, QString> devices)
    {
        shown = devices;
        shownIn = QThread::currentThread();
    }

private slots:
    // Runs before every test function. It clears interval overrides and the saved device list
    // under 'TOTAL/IPS', which several tests write.
    void init()
    {
        Seams::clearIntervals();
        QSettings().remove("TOTAL/IPS");
    }

    void neighbours_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QStringList>("addresses");
        // Only the first field of a line counts, and only when it is an IPv4 address, so the
        // header line yields nothing.
        QTest::newRow("kernel table")
            << QByteArray("IP address       HW type     Flags       HW address            Mask     Device\n"
                          "192.168.1.1      0x1         0x2         aa:bb:cc:dd:ee:ff     *        eth0\n"
                          "10.0.0.7         0x1         0x0         00:00:00:00:00:00     *        wlan0\n")
            << QStringList{"192.168.1.1", "10.0.0.7"};
        QTest::newRow("blanks before, CR LF, other text")
            << QByteArray("Interface: 192.168.1.5 --- 0xb\r\n  Internet Address  Physical Address  Type\r\n"
                          "  192.168.1.20    11-22-33-44-55-66   dynamic\r\n\r\n  224.0.0.22  01-00-5e-00-00-16 static\r\n")
            << QStringList{"192.168.1.20", "224.0.0.22"};
        QTest::newRow("cut at a zero byte") << QByteArray("1.2.3.4 x\n5.6.7.8\0\n9.9.9.9\n", 26)
                                            << QStringList{"1.2.3.4", "5.6.7.8"};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }

    void neighbours()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QStringList, addresses);
        QCOMPARE(DevicesSearcher::parseNeighbours(listing), addresses);
    }

    // The table is read no further than its bound, and a row that the bound
    // crosses is left out whole: cut short it could name another address.
    void neighbourTableBound_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("beforeBound");
        QTest::addColumn<QStringList>("addresses");
        const QByteArray first = "10.0.0.5         0x1         0x2         aa:bb:cc:dd:ee:01     *        wlan0\n";
        const QByteArray second = "10.0.0.123       0x1         0x2         aa:bb:cc:dd:ee:02     *        wlan0\n";
        const QByteArray third = "10.0.0.200       0x1         0x2         aa:bb:cc:dd:ee:03     *        wlan0\n";
        // beforeBound is how many bytes of the tail lie before the bound. Setting it to the tail's
        // size puts the bound just after the last newline, so both rows count.
        QTest::newRow("the last row ends at the bound") << first + second << (first + second).size()
                                                        << QStringList{"10.0.0.5", "10.0.0.123"};
        // With the bound just after the first row, the next two rows lie wholly beyond it.
        QTest::newRow("the bound right after a row") << first + second + third << first.size()
                                                     << QStringList{"10.0.0.5"};
        QTest::newRow("the bound inside an address") << first + second + third << first.size() + 9
                                                     << QStringList{"10.0.0.5"};
    }

    void neighbourTableBound()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, beforeBound);
        QFETCH(QStringList, addresses);
        // Rows that name no address fill the table up to the bound.
        const qint64 fill = DevicesSearcher::kMostNeighbourTableBytes - beforeBound;
        // Rows of 99 'x' and a newline are 100 bytes each and cover the whole hundreds; one
        // shorter row covers the rest. For example, a fill of 250 gives two 100-byte rows and one
        // row of 49 'x' plus a newline, 50 bytes in all.
        QByteArray text = QByteArray(99, 'x').append('\n').repeated(int(fill / 100));
        if (fill % 100)
            text += QByteArray(int(fill % 100) - 1, 'x') + '\n';
        text += tail;
        QTemporaryDir dir;
        QFile table(dir.filePath("arp"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        // Every byte must be written, or the bound would not fall where the row expects it.
        QCOMPARE(table.write(text), qint64(text.size()));
        table.close();
        DevicesSearcher searcher(nullptr);
        searcher.setNeighbourTable(table.fileName());
        QCOMPARE(searcher.GetSearchAddrFromArp(), addresses);
    }

    // A pipe in the table's place is not opened (opening it would wait for a
    // writer): no neighbours, at once.
    void neighbourTableThatIsAPipe()
    {
        QTemporaryDir dir;
        const QByteArray pipe = QFile::encodeName(dir.filePath("arp"));
        // mkfifo creates a named pipe that only the owner can read and write. Nothing ever writes
        // to it, so opening it for reading would block.
        QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
        DevicesSearcher searcher(nullptr);
        searcher.setNeighbourTable(QFile::decodeName(pipe));
        QCOMPARE(searcher.GetSearchAddrFromArp(), QStringList());
    }

    void probeTargets_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("target");
        QTest::newRow("LAN") << "192.168.1.9" << true;
        QTest::newRow("224 range") << "224.0.0.251" << false;
        QTest::newRow("239 range") << "239.255.255.250" << false;
        QTest::newRow("broadcast") << "255.255.255.255" << false;
        QTest::newRow("other 255") << "255.255.255.0" << true;
    }

    void probeTargets()
    {
        QFETCH(QString, address);
        QFETCH(bool, target);
        QCOMPARE(DevicesSearcher::isProbeTarget(address), target);
    }

    void savedTargets()
    {
        // A named LAN address, a named 127.0.0.1, a bare address, an empty
        // entry and a named address with a port: the first and the last.
        QCOMPARE(DevicesSearcher::savedProbeTargets("pad:192.168.3.4;emu:127.0.0.1;192.168.3.5;;my:phone:10.1.2.3:12121"),
                 QStringList({"192.168.3.4", "10.1.2.3"}));
        QCOMPARE(DevicesSearcher::savedProbeTargets(""), QStringList());
        // 300 is no IPv4 octet, so the only entry yields nothing.
        QCOMPARE(DevicesSearcher::savedProbeTargets("x:300.1.1.1"), QStringList());
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        // An answer is 'name:port' from an IPv4 sender. The key joins the sender's address with
        // the port, and the name is kept as sent.
        QTest::newRow("name and port") << QByteArray("Pad:12121") << "192.168.1.7" << true << "192.168.1.7:12121" << "Pad";
        // An IPv4-mapped sender is reduced to its plain IPv4 form in the key.
        QTest::newRow("IPv4-mapped sender") << QByteArray("Pad:12121") << "::ffff:10.0.0.2" << true << "10.0.0.2:12121" << "Pad";
        QTest::newRow("empty name") << QByteArray(":5000") << "10.0.0.2" << true << "10.0.0.2:5000" << "";
        // The explicit size keeps the zero byte. Everything from it on is dropped, leaving
        // 'Pad:7'.
        QTest::newRow("cut at a zero byte") << QByteArray("Pad:7\0:junk", 11) << "10.0.0.2" << true << "10.0.0.2:7" << "Pad";
        // ';' and the byte 0x01 each become '_'. The literal is split after \x01 because a hex
        // escape would otherwise swallow the 'c' as well.
        QTest::newRow("name sanitised") << QByteArray("a;b\x01" "c:9") << "10.0.0.2" << true << "10.0.0.2:9" << "a_b_c";
        // Exactly one colon is accepted.
        QTest::newRow("three parts") << QByteArray("a:b:1") << "10.0.0.2" << false << "" << "";
        // The searcher's own probe, if heard back, has no colon and is not taken as an answer.
        QTest::newRow("no colon: the probe itself") << QByteArray(DevicesSearcher::kProbe) << "10.0.0.2" << false << "" << "";
        QTest::newRow("empty port") << QByteArray("Pad:") << "10.0.0.2" << false << "" << "";
        // Ports must lie in 1 to 65535, so 0 here and 65536 below are both refused.
        QTest::newRow("port 0") << QByteArray("Pad:0") << "10.0.0.2" << false << "" << "";
        QTest::newRow("port 65536") << QByteArray("Pad:65536") << "10.0.0.2" << false << "" << "";
        QTest::newRow("port not a number") << QByteArray("Pad:12a") << "10.0.0.2" << false << "" << "";
        // Only IPv4 senders are taken, so a link-local IPv6 sender is refused.
        QTest::newRow("IPv6 sender") << QByteArray("Pad:1") << "fe80::1" << false << "" << "";
    }

    void answers()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, sender);
        QFETCH(bool, taken);
        QFETCH(QString, key);
        QFETCH(QString, name);
        QString k, n;
        // The out-parameters are compared only for accepted answers; a rejected row's key and name
        // carry no expectation.
        QCOMPARE(DevicesSearcher::parseAnswer(payload, sender, &k, &n), taken);
        if (taken) {
            QCOMPARE(k, key);
            QCOMPARE(n, name);
        }
    }

    // A whole search on its own thread, with phones on 127.0.0.x found
    // through the neighbour table and the saved devices.
    void searchOnItsThread()
    {
        Seams::setInterval("DevicesSearcher.finish", 600);
        Seams::setInterval("DevicesSearcher.resend", 50);
        Phones phones;
        // Each phone tests one way to be found or skipped. .21 is found only through the table,
        // and .22 and .23 through saved entries, the latter with a port. .1 and .24 are saved but
        // refused as targets, and .25 is probed but stays silent.
        StandInHost* neighbour = phones.add("127.0.0.21", "Neighbour");
        StandInHost* saved = phones.add("127.0.0.22", "Saved;pad");
        StandInHost* savedWithPort = phones.add("127.0.0.23", "Port");
        StandInHost* local = phones.add("127.0.0.1", "Local");
        StandInHost* bare = phones.add("127.0.0.24", "Bare");
        StandInHost* silent = phones.add("127.0.0.25", "Silent");
        silent->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::Silence); });
        // The same phone answering with two ports gives two entries.
        StandInHost* twoPorts = phones.add("127.0.0.26", "Two");

        QTemporaryDir dir;
        QFile table(dir.filePath("arp"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        // The table lists .21, .25 and .26, plus three addresses that isProbeTarget refuses.
        table.write("IP address       HW type     Flags       HW address            Mask     Device\n"
                    "127.0.0.21       0x1         0x2         aa:bb:cc:dd:ee:ff     *        lo\n"
                    "127.0.0.25       0x1         0x2         aa:bb:cc:dd:ee:fe     *        lo\n"
                    "127.0.0.26       0x1         0x2         aa:bb:cc:dd:ee:fd     *        lo\n"
                    "224.0.0.251      0x1         0x2         01:00:5e:00:00:fb     *        lo\n"
                    "239.1.2.3        0x1         0x2         01:00:5e:01:02:03     *        lo\n"
                    "255.255.255.255  0x1         0x2         ff:ff:ff:ff:ff:ff     *        lo\n");
        table.close();
        // Saved entries in the same form that savedTargets reads: .1 and the bare .24 must not be
        // probed.
        QSettings().setValue("TOTAL/IPS", "saved:127.0.0.22;local:127.0.0.1;127.0.0.24;;p:127.0.0.23:12121");

        ProbeLog log;
        SearchDevicesAction action;
        // The lambda receives the searcher the action makes and points it at the answerers' port,
        // the temporary table and the logging sender.
        action.setSearcherSetup([&](DevicesSearcher* s) {
            s->setProbePort(phones.port);
            s->setNeighbourTable(table.fileName());
            s->setProbeSender(log.sender());
        });
        MenuActionThread thread;
        connect(&thread, &QThread::started, &action, &SearchDevicesAction::DoAction);
        connect(&thread, &QThread::finished, &action, &SearchDevicesAction::OnFinish);
        // With a blocking queued connection, the lambda runs in this object's thread while the
        // search thread waits. foundDevices is therefore read before the search moves on.
        connect(&action, &SearchDevicesAction::ShowDevices, this,
                [this, &action] { OnShowDevices(action.foundDevices()); }, Qt::BlockingQueuedConnection);
        action.moveToThread(&thread);
        // `shown` is a member and may hold an earlier test's map, so it is cleared first.
        shown.clear();

        int round = 0;
        // Each probe that .26 receives flips its answer port between 1000 and 1001. Resends
        // therefore yield both keys expected below, because the key takes the port from the
        // answer.
        twoPorts->call([&round](PhoneStandIn* s) {
            QObject::connect(s, &PhoneStandIn::probeReceived, s, [s, &round] {
                s->setProbeAnswer(QByteArray("Two:") + QByteArray::number(1000 + (round++ % 2)));
            });
        });

        thread.start();
        // The test thread must serve the blocking delivery meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), 10000);
        QCOMPARE(shownIn, QThread::currentThread());
        // Once the thread has finished, no DevicesSearcher remains among the action's children.
        QVERIFY(!action.findChild<DevicesSearcher*>());

        // Keys use the TCP port each phone names in its answer, and 'Saved;pad' arrives as
        // 'Saved_pad'. .1, .24 and the silent .25 are absent, and .26 appears twice.
        const DeviceMap expected{
            {QString("127.0.0.21:%1").arg(neighbour->tcpPort()), "Neighbour"},
            {QString("127.0.0.22:%1").arg(saved->tcpPort()), "Saved_pad"},
            {QString("127.0.0.23:%1").arg(savedWithPort->tcpPort()), "Port"},
            {"127.0.0.26:1000", "Two"},
            {"127.0.0.26:1001", "Two"},
        };
        QCOMPARE(shown, expected);

        // Probes: the group, the neighbours that qualify and the saved
        // devices, every one on the probe port with the probe text.
        const QStringList targets = log.addresses();
        // The searcher's group is probed even though no group is set here. The log sender never
        // actually sends that probe, because it is not a loopback target.
        QVERIFY(targets.contains("239.255.43.23"));
        for (const QString& a : {"224.0.0.251", "239.1.2.3", "255.255.255.255", "127.0.0.1", "127.0.0.24"})
            QVERIFY2(!targets.contains(a), qPrintable(a));
        QVERIFY(targets.count("127.0.0.21") >= 2);  // resent
        // The lock is held while the raw lists are read directly below.
        std::lock_guard<std::mutex> l(log.lock);
        for (const auto& t : log.targets)
            QCOMPARE(t.second, phones.port);
        for (const QByteArray& p : log.payloads)
            QCOMPARE(p, QByteArray("vornIDE PC is looking for WIFI devices"));
        // Zero probes at .1 and .24 show the refusal on the answerers' sockets, not only in the
        // log.
        QCOMPARE(local->probes(), 0);
        QCOMPARE(bare->probes(), 0);
        // The silent phone was still probed; it simply does not answer.
        QVERIFY(silent->probes() >= 1);
    }

    // Probes go out, nobody answers: the map stays empty.
    void noAnswersGiveAnEmptyMap()
    {
        Seams::setInterval("DevicesSearcher.finish", 150);
        Seams::setInterval("DevicesSearcher.resend", 50);
        Phones phones;
        StandInHost* silent = phones.add("127.0.0.26", "Mute");
        silent->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::Silence); });
        QSettings().setValue("TOTAL/IPS", "Mute:127.0.0.26:12121;Gone:127.0.0.27");
        ProbeLog log;
        DevicesSearcher searcher(nullptr);
        // With no group and no readable table, the saved entries are the probe targets checked
        // below.
        searcher.setMulticastGroup(QHostAddress());
        searcher.setNeighbourTable("/nonexistent/arp");
        searcher.setProbePort(phones.port);
        searcher.setProbeSender(log.sender());
        QSignalSpy done(&searcher, &DevicesSearcher::FinishSearch);
        searcher.BegineSearch();
        QVERIFY(done.wait(5000 * TestEnv::kWaitScale));
        QVERIFY(log.addresses().contains("127.0.0.26"));
        // .27 has no answerer, and its probe goes out all the same.
        QVERIFY(log.addresses().contains("127.0.0.27"));
        QTRY_VERIFY(silent->probes() >= 1);
        // FinishSearch's first argument is the found map, which is empty here.
        QCOMPARE(done.at(0).at(0).value<DeviceMap>(), DeviceMap());
        QSettings().remove("TOTAL/IPS");
    }

    // A flood of answers keeps at most kMaxDevices of them.
    void answersAreBounded()
    {
        Seams::setInterval("DevicesSearcher.finish", 400);
        // A resend interval longer than the finish interval means the flood below is sent only
        // once.
        Seams::setInterval("DevicesSearcher.resend", 1000);
        const int sent = DevicesSearcher::kMaxDevices + 100;
        QUdpSocket flood;
        // `flood` binds the saved address, so every answer comes from an address that was probed.
        QVERIFY(flood.bind(QHostAddress("127.0.0.28"), 0));
        DevicesSearcher searcher(nullptr);
        searcher.setMulticastGroup(QHostAddress());
        searcher.setNeighbourTable("/nonexistent/arp");
        QSettings().setValue("TOTAL/IPS", "Flood:127.0.0.28");
        // The "phone" answers the probe with many devices, each on its own port.
        searcher.setProbeSender([&flood, sent](QUdpSocket* socket, const QHostAddress& to, quint16,
                                               const QByteArray& probe) {
            if (to != QHostAddress("127.0.0.28"))
                return;
            // Before this write the searcher's socket has no local port, so the flood would have
            // nowhere to go.
            socket->writeDatagram(probe, to, flood.localPort());  // binds the searcher's socket
            for (int i = 1; i <= sent; ++i)
                flood.writeDatagram(QByteArray("p:") + QByteArray::number(i), QHostAddress::LocalHost, socket->localPort());
        });
        QSignalSpy done(&searcher, &DevicesSearcher::FinishSearch);
        searcher.BegineSearch();
        QVERIFY(done.wait(5000 * TestEnv::kWaitScale));
        const DeviceMap devices = done.at(0).at(0).value<DeviceMap>();
        // kMaxDevices + 100 distinct answers were sent, and exactly kMaxDevices are kept.
        QCOMPARE(devices.size(), DevicesSearcher::kMaxDevices);
        QSettings().remove("TOTAL/IPS");
    }

    void ownAddress_data()
    {
        using F = QNetworkInterface::InterfaceFlag;
        // A LAN interface needs all four flags. The 'down' and 'no multicast' rows each drop some
        // of them and are refused.
        const QNetworkInterface::InterfaceFlags lan = F::IsUp | F::IsRunning | F::CanBroadcast | F::CanMulticast;
        const QHostAddress v6("fe80::1");
        using I = DevicesSearcher::Interface;
        QTest::addColumn<QList<DevicesSearcher::Interface>>("interfaces");
        QTest::addColumn<QString>("address");
        // The IPv6 address listed first is skipped in favour of the IPv4 one.
        QTest::newRow("LAN interface") << QList<I>{{lan, "AA:BB:CC:00:00:01", {v6, QHostAddress("192.168.1.5")}}}
                                       << "192.168.1.5";
        QTest::newRow("loopback only") << QList<I>{{lan | F::IsLoopBack, "", {QHostAddress("127.0.0.1")}}} << "";
        QTest::newRow("down") << QList<I>{{F::CanBroadcast | F::CanMulticast, "AA:BB:CC:00:00:01",
                                           {QHostAddress("192.168.1.5")}}} << "";
        QTest::newRow("no multicast") << QList<I>{{F::IsUp | F::IsRunning | F::CanBroadcast, "AA:BB:CC:00:00:01",
                                                   {QHostAddress("10.0.0.2")}}} << "";
        // Refused by its hardware address, although its flags are those of a LAN.
        QTest::newRow("host-only adapter of a virtual machine")
            << QList<I>{{lan, "00:50:56:c0:00:08", {QHostAddress("192.168.56.1")}}} << "";
        QTest::newRow("IPv6 only") << QList<I>{{lan, "AA:BB:CC:00:00:01", {v6}}} << "";
        // With several usable interfaces the last one is chosen, and the loopback between them is
        // skipped.
        QTest::newRow("the last of several") << QList<I>{{lan, "AA:00:00:00:00:01", {QHostAddress("10.0.0.2")}},
                                                         {lan | F::IsLoopBack, "", {QHostAddress("127.0.0.1")}},
                                                         {lan, "AA:00:00:00:00:02", {QHostAddress("192.168.1.9")}}}
                                             << "192.168.1.9";
    }

    void ownAddress()
    {
        QFETCH(QList<DevicesSearcher::Interface>, interfaces);
        QFETCH(QString, address);
        QCOMPARE(DevicesSearcher::ownAddressOf(interfaces), address);
    }
};

TAVRIN_TEST_MAIN(tst_Discovery)
#include "tst_discovery.moc"
