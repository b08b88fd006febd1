#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "tests/common/testmain.h"
#include "tools/phonestandin/phonestandin.h"

namespace {

using Entries = QList<QPair<QString, QByteArray>>;

QByteArray zip(const Entries& entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip z(&buffer);
    // As the program writes them.
    z.setFileNameCodec("UTF-8");
    z.open(QuaZip::mdCreate);
    for (const auto& e : entries) {
        QuaZipFile f(&z);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(e.first));
        f.write(e.second);
        f.close();
    }
    z.close();
    return buffer.data();
}

QByteArray package(const Entries& scripts, const QString& main = "main.lua", bool goodSha = true)
{
    const QByteArray bin = zip(scripts);
    const QByteArray sha = goodSha ? QCryptographicHash::hash(bin, QCryptographicHash::Sha1).toHex() : QByteArray(40, '0');
    const QByteArray manifest = "{\"bin_sha1\":\"" + sha + "\",\"main\":\"" + main.toUtf8() + "\"}";
    return QByteArray("qmr\0" "000\0", 8) + zip({{"bin.qmc", bin}, {"manifest.json", manifest}});
}

} // namespace

class tst_PhoneStandIn : public QObject
{
    Q_OBJECT
private slots:
    void unpack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("entry");  // empty: refused
        QTest::newRow("good package") << package({{"main.lua", "print(1)"}, {"lib/m.lua", "return 1"}}) << "main.lua";
        QTest::newRow("entry in a sub-folder") << package({{"game/run.lua", "print(1)"}}, "game/run.lua") << "game/run.lua";
        QTest::newRow("bad header") << QByteArray("qmr\0" "001\0", 8) + zip({{"a", "b"}}) << "";
        QTest::newRow("not a zip") << QByteArray("qmr\0" "000\0junk", 12) << "";
        QTest::newRow("script entry leaves the folder") << package({{"../evil.lua", "x"}, {"main.lua", "print(1)"}}) << "";
        QTest::newRow("absolute entry") << package({{"/tmp/evil.lua", "x"}, {"main.lua", "print(1)"}}) << "";
        QTest::newRow("entry script outside") << package({{"main.lua", "print(1)"}}, "../main.lua") << "";
        QTest::newRow("missing entry script") << package({{"other.lua", "print(1)"}}) << "";
        QTest::newRow("scripts do not match their digest") << package({{"main.lua", "print(1)"}}, "main.lua", false) << "";
        // Entry names are not cut: a deep script unpacks at its own place.
        const QString deep = QString("folder/").repeated(40) + "run.lua";
        QTest::newRow("entry name beyond 256 bytes") << package({{deep, "print(1)"}}, deep) << deep;
        const QString chinese = QString::fromUtf8("脚本.lua");
        QTest::newRow("entry name in UTF-8") << package({{chinese, "print(1)"}}, chinese) << chinese;
    }

    void unpack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, entry);
        QTemporaryDir dir;
        const QString file = dir.filePath("p.qmr");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QString error;
        const QString got = PhoneStandIn::unpackPackage(file, dir.filePath("run"), &error);
        if (entry.isEmpty()) {
            QVERIFY(got.isEmpty());
            QVERIFY(!error.isEmpty());
        } else {
            QCOMPARE(got, dir.filePath("run/src/" + entry));
            QVERIFY(error.isEmpty());
        }
        QVERIFY(!QFile::exists(dir.filePath("evil.lua")));
        QVERIFY(!QFile::exists(dir.filePath("run/evil.lua")));
    }

    void bindsOnlyToLoopback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.0.0.77") << "127.0.0.77" << true;
        QTest::newRow("any address") << "0.0.0.0" << false;
        QTest::newRow("IPv6 loopback") << "::1" << false;
        QTest::newRow("LAN address") << "192.168.1.2" << false;
    }

    void bindsOnlyToLoopback()
    {
        QFETCH(QString, address);
        QFETCH(bool, ok);
        PhoneStandIn::Options o;
        o.address = QHostAddress(address);
        o.tcpPort = 0;
        o.udpPort = 0;
        PhoneStandIn s(o);
        QString error;
        QCOMPARE(s.start(&error), ok);
        QCOMPARE(error.isEmpty(), ok);
    }
};

TAVRIN_TEST_MAIN(tst_PhoneStandIn)
#include "tst_phonestandin.moc"
