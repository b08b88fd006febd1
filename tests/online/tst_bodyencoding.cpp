// The body encoding of the web exchanges: fixed vectors (made with an
// independent implementation of the block layout and the published cipher),
// round trips of every short length and of large bodies, key handling, the
// refusals of the decipher step and the Base64 edge cases.

#include <QtTest>
#include <random>

#include "online/bodyencoding.h"
#include "tests/common/testmain.h"

namespace {

// Decodes hex text into raw bytes; the rows keep keys and ciphers in hex so that a failed compare
// prints readable text.
std::string bytes(const QByteArray& hex)
{
    return QByteArray::fromHex(hex).toStdString();
}

// Same seed, same bytes: the standard fixes mt19937's sequence, so each failure repeats exactly.
// Each byte takes the low eight bits of one draw.
std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xff);
    return s;
}

// Encodes bytes as lower-case hex, the form the cipher columns use.
QByteArray hex(const std::string& s)
{
    return QByteArray::fromStdString(s).toHex();
}

} // namespace

class tst_BodyEncoding : public QObject
{
    Q_OBJECT

private slots:
    void vectors_data();
    void vectors();
    void roundTripShort();
    void roundTripLarge();
    void keyLength();
    void refusals_data();
    void refusals();
    void wrongKey();
    void blockStep();
    void base64Vectors_data();
    void base64Vectors();
    void base64DecodeStops_data();
    void base64DecodeStops();
};

// Columns: key and message in hex, the expected cipher in hex and its Base64 text. Sizes follow
// the block layout: the message is padded to a multiple of 4 and one 4-byte word is added, so 1 or
// 4 bytes give 8 and 5 bytes give 12.
void tst_BodyEncoding::vectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<QByteArray>("body");
    // The 16 characters are used as key bytes; toHex only puts them into the column's hex form.
    const QByteArray key = QByteArray("0123456789abcdef").toHex();
    QTest::newRow("1 byte gives 8") << key << QByteArray("41") << QByteArray("91f040172b25f672")
                                    << QByteArray("kfBAFysl9nI=");
    QTest::newRow("4 bytes give 8") << key << QByteArray("41424344") << QByteArray("e4b3a2be87a59ba7")
                                    << QByteArray("5LOivoelm6c=");
    QTest::newRow("5 bytes give 12") << key << QByteArray("4142434445")
                                     << QByteArray("3ee83b31545babb8be62b1fa") << QByteArray("Pug7MVRbq7i+YrH6");
    QTest::newRow("zero bytes inside and at the end")
        << QByteArray("000102030405060708090a0b0c0d0e0f") << QByteArray("0001000000")
        << QByteArray("f6ea0aafb416522c7bc3042d") << QByteArray("9uoKr7QWUix7wwQt");
    QTest::newRow("all-zero key") << QByteArray("00000000000000000000000000000000")
                                  << QByteArray("hello, world").toHex()
                                  << QByteArray("96d4979582acbb67a2184cdb6d81f458")
                                  << QByteArray("ltSXlYKsu2eiGEzbbYH0WA==");
    // 60 bytes with the values 0 to 59 give a 64-byte cipher of 16 words, whose Base64 text has
    // (64 + 2) / 3 * 4 = 88 characters.
    QByteArray sixty;
    for (int i = 0; i < 60; ++i)
        sixty += char(i);
    QTest::newRow("16 words, fewer rounds")
        << key << sixty.toHex()
        << QByteArray("517428ca03d27fbfa5d0fa5ab5ef28f99ae70b994602ffe9eb9a4b90746b8ba97016c60e0a781b39e7985d344db68d"
                      "f381ff785536ea13251056c13216579b16")
        << QByteArray("UXQoygPSf7+l0Ppate8o+ZrnC5lGAv/p65pLkHRri6lwFsYOCngbOeeYXTRNto3zgf94VTbqEyUQVsEyFlebFg==");
}

// Checks the three steps of a body: encipher, Base64-encode, and the way back from Base64 through
// decipher to the original message.
void tst_BodyEncoding::vectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, cipher);
    QFETCH(QByteArray, body);
    const std::string enciphered = XXTeaEncrypt(bytes(key), bytes(message));
    QCOMPARE(hex(enciphered), cipher);
    QCOMPARE(QByteArray::fromStdString(Base64Encode(enciphered)), body);
    QCOMPARE(hex(XXTeaDecrypt(bytes(key), Base64Decode(body.toStdString()))), message);
}

void tst_BodyEncoding::roundTripShort()
{
    const std::string key = randomBytes(16, 7);
    // An empty message enciphers to an empty string, not to a lone length word.
    QCOMPARE(XXTeaEncrypt(key, std::string()), std::string());
    for (size_t n = 1; n <= 64; ++n) {
        // Zero bytes at the end are the trap: only the length word keeps them.
        std::string message = randomBytes(n, unsigned(n));
        message.back() = '\0';
        const std::string cipher = XXTeaEncrypt(key, message);
        // Worked size: n = 5 gives (5 + 3) / 4 * 4 + 4 = 12 bytes, and n = 64 gives 68.
        QCOMPARE(cipher.size(), (n + 3) / 4 * 4 + 4);
        // The first n cipher bytes must differ from the message, so enciphering does not leave the
        // text in front of an appended word.
        QVERIFY2(cipher.substr(0, n) != message, qPrintable(QString::number(n)));
        const std::string body = Base64Encode(cipher);
        // Base64 length: 12 cipher bytes give (12 + 2) / 3 * 4 = 16 characters, padding included.
        QCOMPARE(body.size(), (cipher.size() + 2) / 3 * 4);
        QVERIFY2(XXTeaDecrypt(key, Base64Decode(body)) == message, qPrintable(QString::number(n)));
    }
}

// Two sizes of several mebibytes; 3 MiB + 1 is divisible by neither 3 nor 4. The Base64 text made
// here is compared with Qt's toBase64.
void tst_BodyEncoding::roundTripLarge()
{
    const std::string key = randomBytes(16, 11);
    for (size_t n : {size_t(3) * 1024 * 1024 + 1, size_t(8) * 1024 * 1024}) {
        const std::string message = randomBytes(n, unsigned(n));
        const std::string body = Base64Encode(XXTeaEncrypt(key, message));
        // Enciphers a second time for the comparison, which holds only because the same key and
        // message give the same cipher each time.
        QCOMPARE(QByteArray::fromStdString(body), QByteArray::fromStdString(XXTeaEncrypt(key, message)).toBase64());
        QVERIFY(XXTeaDecrypt(key, Base64Decode(body)) == message);
    }
}

// A 15-byte key must act as the same key with a zero byte appended, and a 20-byte key as its first
// 16 bytes; an empty key gives an empty cipher.
void tst_BodyEncoding::keyLength()
{
    const std::string message = "key length";
    const std::string key15 = randomBytes(15, 3);
    const std::string key20 = randomBytes(20, 4);
    QCOMPARE(hex(XXTeaEncrypt(key15, message)), hex(XXTeaEncrypt(key15 + std::string(1, '\0'), message)));
    QCOMPARE(hex(XXTeaEncrypt(key20, message)), hex(XXTeaEncrypt(key20.substr(0, 16), message)));
    QCOMPARE(XXTeaDecrypt(key15, XXTeaEncrypt(key15, message)), message);
    QCOMPARE(XXTeaEncrypt(std::string(), message), std::string());
}

// Each row must be refused with an empty result: lengths that are not a multiple of 4, texts too
// short for a block, bad length words, and a valid cipher with an empty key.
void tst_BodyEncoding::refusals_data()
{
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<bool>("emptyKey");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("3 bytes") << QByteArray("abc") << false;
    QTest::newRow("5 bytes") << QByteArray("abcde") << false;
    QTest::newRow("10 bytes") << QByteArray("abcdefghij") << false;
    QTest::newRow("4 bytes, length word 0") << QByteArray(4, '\0') << false;
    QTest::newRow("4 bytes, length word 4") << QByteArray("\x04\0\0\0", 4) << false;
    QTest::newRow("valid text, empty key") << QByteArray::fromHex("91f040172b25f672") << true;
}

void tst_BodyEncoding::refusals()
{
    QFETCH(QByteArray, cipher);
    QFETCH(bool, emptyKey);
    const std::string key = emptyKey ? std::string() : std::string("0123456789abcdef");
    QCOMPARE(XXTeaDecrypt(key, cipher.toStdString()), std::string());
}

void tst_BodyEncoding::wrongKey()
{
    // Whatever a wrong key gives, it is either refused or exactly what the
    // length word of the wrongly deciphered block says: never more than the
    // block holds.
    const std::string right = "0123456789abcdef";
    int refused = 0;
    // 200 messages of 1 to 40 bytes, each deciphered with a different random key.
    for (unsigned seed = 0; seed < 200; ++seed) {
        const std::string message = randomBytes(1 + seed % 40, seed);
        const std::string cipher = XXTeaEncrypt(right, message);
        const std::string plain = XXTeaDecrypt(randomBytes(16, 1000 + seed), cipher);
        // The cipher carries one word more than the padded message, so cipher.size() - 4 is the
        // most any decipher may return.
        QVERIFY(plain.size() <= cipher.size() - 4);
        QVERIFY(plain != message);
        if (plain.empty())
            ++refused;
    }
    // At most 10 of the 200 wrong keys may yield a non-empty result by chance.
    QVERIFY(refused >= 190);
}

void tst_BodyEncoding::blockStep()
{
    // The block holds the message byte 0x41, three padding bytes and the length word 1 in
    // little-endian order; the expected bytes equal the cipher of the row "1 byte gives 8", which
    // bears out that layout.
    unsigned char block[8] = {0x41, 0, 0, 0, 1, 0, 0, 0};
    // Enciphers in place and returns the number of bytes handled; 4 bytes, a length that is not a
    // multiple of 4, or an empty key give 0.
    QCOMPARE(TagDataEncrypt(block, 8, "0123456789abcdef"), size_t(8));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(block), 8).toHex(), QByteArray("91f040172b25f672"));
    QCOMPARE(TagDataEncrypt(block, 4, "0123456789abcdef"), size_t(0));
    QCOMPARE(TagDataEncrypt(block, 6, "0123456789abcdef"), size_t(0));
    QCOMPARE(TagDataEncrypt(block, 8, std::string()), size_t(0));
}

void tst_BodyEncoding::base64Vectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    // The bytes 0xfb 0xff reach the last two alphabet characters, '+' and '/'.
    QTest::newRow("high bytes use + and /") << QByteArray::fromHex("fbff") << QByteArray("+/8=");
    QTest::newRow("zero bytes") << QByteArray(4, '\0') << QByteArray("AAAAAA==");
}

void tst_BodyEncoding::base64Vectors()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(Base64Encode(data.toStdString())), text);
    QCOMPARE(QByteArray::fromStdString(Base64Decode(text.toStdString())), data);
}

// Decoding keeps what was read up to the first character outside the alphabet: each whole group of
// 4 gives 3 bytes, a last group of 2 or 3 characters gives 1 or 2 bytes, and a lone character
// gives none. "Zm9vYg" is one whole group plus 2 characters, so "foo" plus one byte.
void tst_BodyEncoding::base64DecodeStops_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("line break in the middle") << QByteArray("Zm9v\nYmFy") << QByteArray("foo");
    // '=' is outside the data alphabet, so a text that starts with it decodes to nothing.
    QTest::newRow("starts with =") << QByteArray("=Zm9v") << QByteArray();
    QTest::newRow("blank") << QByteArray("Zm9v YmFy") << QByteArray("foo");
    QTest::newRow("rest of 2") << QByteArray("Zm9vYg") << QByteArray("foob");
    QTest::newRow("rest of 3") << QByteArray("Zm9vYmE") << QByteArray("fooba");
    QTest::newRow("rest of 1 gives nothing") << QByteArray("Zm9vY") << QByteArray("foo");
    QTest::newRow("url-safe characters stop") << QByteArray("Zm9v-_") << QByteArray("foo");
    QTest::newRow("non-ASCII stops") << QByteArray("Zm9v\xc3\xa9") << QByteArray("foo");
}

void tst_BodyEncoding::base64DecodeStops()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, data);
    QCOMPARE(QByteArray::fromStdString(Base64Decode(text.toStdString())), data);
}

TAVRIN_TEST_MAIN(tst_BodyEncoding)
#include "tst_bodyencoding.moc"
