// The thresholding preview's colour list reader and binarisation.

#include "tests/common/testmain.h"

#include "capture/thresholding.h"

class tst_Thresholding : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        // Each row gives a list as parseColorRanges reads it, the count it must return, and, when
        // not blank, the entries it must fill.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("entries");  // "r,rt,g,gt,b,bt" joined by blanks
        QTest::newRow("one colour") << QByteArray("000000") << 1 << "0,0,0,0,0,0";
        // The part after "-" gives the tolerances, which are interleaved with the colour: "ff0010"
        // gives red 255, green 0, blue 16, and "010203" gives tolerances 1, 2, 3, so the entry
        // reads 255,1,0,2,16,3.
        QTest::newRow("colour with tolerance, and another")
            << QByteArray("ff0010-010203|00FF00") << 2 << "255,1,0,2,16,3 0,0,255,0,0,0";
        QTest::newRow("runs of separators") << QByteArray("  |ff0000||  00ff00 |") << 2
                                            << "255,0,0,0,0,0 0,0,255,0,0,0";
        // Digits missing or not hex read as zero: "ab" gives red 171 and nothing else, and
        // "zz0102" gives red 0, green 1, blue 2.
        QTest::newRow("short and odd tokens count as zeros") << QByteArray("ab zz0102") << 2
                                                             << "171,0,0,0,0,0 0,0,1,0,2,0";
        QTest::newRow("empty") << QByteArray() << 0 << "";
        QTest::newRow("63 tokens") << QByteArray("000000|").repeated(63) << 63 << "";
        // At 64 tokens the reader returns -1 instead of a count, so only the count is checked.
        QTest::newRow("64 tokens") << QByteArray("000000|").repeated(64) << -1 << "";
        // Only the first 511 bytes are read: a token after them is not seen.
        QTest::newRow("read up to 511 bytes") << QByteArray(600, ' ') + "000000" << 0 << "";
    }

    void parse()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, count);
        QFETCH(QString, entries);
        ColorRangeEntry table[kMaxColorRanges];
        // A null QByteArray is passed as a null pointer, so the "empty" row checks that null input
        // yields zero colours.
        QCOMPARE(parseColorRanges(list.isNull() ? nullptr : list.constData(), table), count);
        if (entries.isEmpty())
            return;
        QStringList got;
        for (int i = 0; i < count; ++i) {
            const ColorRangeEntry& e = table[i];
            got << QStringLiteral("%1,%2,%3,%4,%5,%6")
                       .arg(e.red).arg(e.redTolerance).arg(e.green).arg(e.greenTolerance).arg(e.blue).arg(e.blueTolerance);
        }
        QCOMPARE(got.join(QLatin1Char(' ')), entries);
    }

    void binarise_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("expected");  // per pixel: W white, B black, = unchanged
        // Pixels: black, (16,16,16), red, half-transparent black.
        QTest::newRow("exact black") << QByteArray("000000") << "WBBW";
        // The tolerance 0x10 is 16 per channel, so (16,16,16) now matches black and turns white.
        QTest::newRow("black within 16") << QByteArray("000000-101010") << "WWBW";
        QTest::newRow("black or red") << QByteArray("000000|ff0000") << "WBWW";
        // An empty list matches nothing, so every pixel turns black, including the
        // half-transparent one.
        QTest::newRow("no colours: all black") << QByteArray("") << "BBBB";
        // A list the reader refuses leaves the image as it was.
        QTest::newRow("too many colours: unchanged") << QByteArray("000000|").repeated(64) << "====";
    }

    void binarise()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, expected);
        QImage image(4, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(0, 0, 0, 255));
        image.setPixel(1, 0, qRgba(16, 16, 16, 255));
        image.setPixel(2, 0, qRgba(255, 0, 0, 255));
        image.setPixel(3, 0, qRgba(0, 0, 0, 128));
        // A copy is kept so that alpha and unchanged pixels can be compared after the call.
        const QImage before = image;
        GetThresholdingImage(image, list.constData());
        QString got;
        for (int x = 0; x < 4; ++x) {
            const QRgb p = image.pixel(x, 0);
            // Binarising sets only the colour: each pixel's alpha must come through unchanged.
            QCOMPARE(qAlpha(p), qAlpha(before.pixel(x, 0)));
            // "=" is recorded only where the row expects it, so an unchanged pixel anywhere else
            // is still classed as W, B or "?" and fails the comparison.
            if (p == before.pixel(x, 0) && expected[x] == QLatin1Char('='))
                got += QLatin1Char('=');
            else
                got += (p & 0xffffff) == 0xffffff ? QLatin1Char('W') : (p & 0xffffff) == 0 ? QLatin1Char('B') : QLatin1Char('?');
        }
        QCOMPARE(got, expected);
    }

    // An image that is not ARGB32 is converted before binarising, and a null image stays null.
    void otherFormatsAreConverted()
    {
        QImage image(2, 1, QImage::Format_RGB888);
        image.setPixel(0, 0, qRgb(1, 2, 3));
        image.setPixel(1, 0, qRgb(9, 9, 9));
        // "010203" matches (1,2,3) exactly, so the first pixel turns white and (9,9,9) turns
        // black.
        GetThresholdingImage(image, "010203");
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 0));
        QImage null;
        GetThresholdingImage(null, "000000");
        QVERIFY(null.isNull());
    }
};

TAVRIN_TEST_MAIN(tst_Thresholding)
#include "tst_thresholding.moc"
