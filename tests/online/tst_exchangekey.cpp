// The exchange key: carried sealed at the end of a painted picture, opened
// again at run time, replaceable by a setting, and nowhere in the program
// in the clear.

#include <QImage>
#include <QSettings>
#include <QtTest>

#include "online/exchangekey.h"
#include "tests/common/testmain.h"

namespace {

// Reads the key file whose path the build passes in and Base64-decodes its trimmed text; an
// unreadable file gives an empty array, which the size check of 16 then catches.
QByteArray keyFromFile()
{
    QFile file(QStringLiteral(TAVRIN_EXCHANGE_KEY_FILE));
    return file.open(QIODevice::ReadOnly) ? QByteArray::fromBase64(file.readAll().trimmed()) : QByteArray();
}

} // namespace

class tst_ExchangeKey : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, so every test starts without a key setting and sees the built-in key
    // unless it sets one.
    void init() { QSettings().remove(QStringLiteral("WEB/ExchangeKey")); }

    void readBackFromTheBuiltResource()
    {
        const QByteArray expected = keyFromFile();
        QCOMPARE(expected.size(), 16);
        // While no setting is present, both accessors give the built-in key.
        QCOMPARE(decryByteArray(), expected);
        QCOMPARE(exchangeKey(), expected);
    }

    void pictureStaysAPicture()
    {
        // The picture that carries the sealed bytes at its end must still load as a 16 by 16
        // image.
        const QImage image(QStringLiteral(":/images/images/command_item_select.png"));
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(16, 16));
    }

    void notInTheProgramInTheClear()
    {
        QFile program(QStringLiteral(TAVRIN_PROGRAM_DIR "/tavrin"));
        QVERIFY(program.open(QIODevice::ReadOnly));
        const QByteArray binary = program.readAll();
        const QByteArray key = keyFromFile();
        // The key is searched for as raw bytes, as Base64 and as hex, the three forms it takes in
        // these tests.
        QVERIFY(!binary.contains(key));
        QVERIFY(!binary.contains(key.toBase64()));
        QVERIFY(!binary.contains(key.toHex()));
    }

    void sealAndOpen_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QByteArray>("key");
        const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        // The sealed material is found both after other bytes and standing alone; inputs shorter
        // than a whole seal open to an empty array.
        QTest::newRow("after picture bytes") << QByteArray("\x89PNG....") + ExchangeKey::seal(key) << key;
        QTest::newRow("material alone") << ExchangeKey::seal(key) << key;
        QTest::newRow("key with zero bytes") << ExchangeKey::seal(QByteArray(16, '\0')) << QByteArray(16, '\0');
        QTest::newRow("27 bytes") << QByteArray(27, 'x') << QByteArray();
        QTest::newRow("empty picture") << QByteArray() << QByteArray();
        QTest::newRow("material cut by one byte") << ExchangeKey::seal(key).left(27) << QByteArray();
    }

    void sealAndOpen()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QByteArray, key);
        QCOMPARE(ExchangeKey::open(picture), key);
    }

    void sealNeeds16Bytes()
    {
        // Only a 16-byte key can be sealed, giving exactly kMaterialBytes; 15 or 17 bytes give an
        // empty array.
        QCOMPARE(ExchangeKey::seal(QByteArray(16, 'k')).size(), ExchangeKey::kMaterialBytes);
        QVERIFY(ExchangeKey::seal(QByteArray(15, 'k')).isEmpty());
        QVERIFY(ExchangeKey::seal(QByteArray(17, 'k')).isEmpty());
    }

    void settingOverrides_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("key");
        const QByteArray own = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
        // A setting holding valid Base64, with blanks around it allowed, replaces the key; an
        // invalid or empty one falls back to the built-in key.
        QTest::newRow("valid Base64") << QString::fromLatin1(own.toBase64()) << own;
        QTest::newRow("blanks around it") << " " + QString::fromLatin1(own.toBase64()) + "\n" << own;
        QTest::newRow("not Base64: the built-in key") << "not*base64" << keyFromFile();
        QTest::newRow("empty: the built-in key") << "" << keyFromFile();
    }

    void settingOverrides()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, key);
        QSettings().setValue(QStringLiteral("WEB/ExchangeKey"), setting);
        QCOMPARE(exchangeKey(), key);
        // The setting changes only exchangeKey; decryByteArray keeps returning the built-in key in
        // every row.
        QCOMPARE(decryByteArray(), keyFromFile());
    }
};

TAVRIN_TEST_MAIN(tst_ExchangeKey)
#include "tst_exchangekey.moc"
