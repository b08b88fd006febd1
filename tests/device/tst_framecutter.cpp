/*
 * Checks the framing of the phone link: the bytes of requests sent to the phone against fixed
 * golden frames, the script name taken from a path, and the cutting of a byte stream from the
 * phone into payloads. Frames from the phone are built with FrameCutter::frameFromPhone, or by
 * hand as the marker "s" and a little-endian 32-bit length. They are fed piece by piece to one
 * FrameCutter, and its payloads, last error and buffered byte count are compared with each row.
 * Package chunk frames come from LinkRequests::PackageChunks reading a buffer, the way an upload
 * reads its file.
 */
#include <QBuffer>
#include <QtTest>

#include "device/framecutter.h"
#include "device/linkrequests.h"
#include "tests/common/testmain.h"

using Error = FrameCutter::Error;
// Lets the Error enum be a column type in cut_data's table.
Q_DECLARE_METATYPE(FrameCutter::Error)

namespace {
QByteArray phone(const QByteArray& payload)
{
    return FrameCutter::frameFromPhone(payload);
}
QByteArray head(quint32 n)
{
    // A bare header, the marker "s" then n in little-endian order with no payload, so a row can
    // state any length, zero or out of range, that frameFromPhone would not make.
    QByteArray h("s");
    FrameCutter::appendLittleEndian(h, n);
    return h;
}
// The frames of an upload of these chunks, read from a device the way the
// link reads its package file.
QList<QByteArray> chunkFrame(const QString& name, quint64 total, const QList<QByteArray>& chunks)
{
    QByteArray all;
    for (const QByteArray& c : chunks)
        all += c;
    // All chunks sit in one buffer in order, so each readChunk takes the next c.size() bytes and
    // each frame carries only its own chunk.
    QBuffer device(&all);
    device.open(QIODevice::ReadOnly);
    LinkRequests::PackageChunks frames(name, total);
    QList<QByteArray> out;
    for (const QByteArray& c : chunks) {
        // A failed read ends the list early; the rows use only the last frame.
        if (!frames.readChunk(&device, c.size()))
            break;
        out << frames.frame();
    }
    return out;
}
} // namespace

class tst_FrameCutter : public QObject
{
    Q_OBJECT
private slots:
    void requestsGoldenBytes_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("device information, timeout 10000")
            << FrameCutter::frameToPhone(LinkRequests::deviceInfo())
            << QByteArray::fromHex("09000000" "0800" "1013" "7a03" "08904e");
        QTest::newRow("stop, empty body present")
            << FrameCutter::frameToPhone(LinkRequests::stop())
            << QByteArray::fromHex("06000000" "0800" "1005" "3a00");
        QTest::newRow("screen capture, home at the bottom")
            << FrameCutter::frameToPhone(LinkRequests::catchScreen(0))
            << QByteArray::fromHex("09000000" "0800" "1015" "8a0102" "0800");
        QTest::newRow("screen capture, home at the left")
            << FrameCutter::frameToPhone(LinkRequests::catchScreen(2))
            << QByteArray::fromHex("09000000" "0800" "1015" "8a0102" "0802");
        // Package chunks as the upload frames them.
        QTest::newRow("package chunk: ID 11, FT_QMR, total size, bytes")
            << chunkFrame("main", 5, {"abcde"}).last()
            << QByteArray::fromHex("1b000000" "0800" "1003" "2a15"
                                   "0a046d61696e"
                                   "120d" "080b" "186d" "2005" "32056162636465");
        QTest::newRow("package chunk: UTF-8 name, 64-bit size")
            << chunkFrame(QString::fromUtf8("\xc3\xa9"), 0x100000000ull, {"x"}).last()
            << QByteArray::fromHex("19000000" "0800" "1003" "2a13"
                                   "0a02c3a9"
                                   "120d" "080b" "186d" "20" "8080808010" "3201" "78");
        // The first chunk is read and framed before "x", yet the expected bytes equal the row
        // above, so nothing of an earlier chunk carries into a later frame.
        QTest::newRow("a later chunk of the same upload: its own bytes only")
            << chunkFrame(QString::fromUtf8("\xc3\xa9"), 0x100000000ull, {"a longer first chunk", "x"}).last()
            << QByteArray::fromHex("19000000" "0800" "1003" "2a13"
                                   "0a02c3a9"
                                   "120d" "080b" "186d" "20" "8080808010" "3201" "78");
    }

    void requestsGoldenBytes()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(), expected.toHex());
    }

    void scriptName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/w/demo/demo.qmr" << "demo";
        // The name ends at the first dot of the file name; the dot in the folder "a.b" does not
        // count.
        QTest::newRow("up to the first dot") << "/w/a.b/my.game.qmr" << "my";
        QTest::newRow("no folder") << "x.qmr" << "x";
    }

    void scriptName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(LinkRequests::scriptNameOf(path), name);
    }

    // Each row feeds the pieces in order; the expected payloads are all that
    // come out, the error is that of the last piece, and "left" the bytes
    // still buffered at the end.
    void cut_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<FrameCutter::Error>("error");
        QTest::addColumn<int>("left");

        // Each frame is a five-byte header plus its payload, so in "frame and a half" b.left(7) is
        // b's header and two bytes, all seven left buffered.
        const QByteArray a = phone("alpha"), b = phone("bravo!");
        QList<QByteArray> bytes;
        for (char c : a)
            bytes << QByteArray(1, c);

        QTest::newRow("one frame") << QList<QByteArray>{a} << QList<QByteArray>{"alpha"} << Error::None << 0;
        QTest::newRow("two frames in one read, in order")
            << QList<QByteArray>{a + b} << QList<QByteArray>{"alpha", "bravo!"} << Error::None << 0;
        QTest::newRow("byte by byte: only when complete")
            << bytes << QList<QByteArray>{"alpha"} << Error::None << 0;
        QTest::newRow("frame and a half") << QList<QByteArray>{a + b.left(7)}
                                          << QList<QByteArray>{"alpha"} << Error::None << 7;
        // Fewer bytes than a header are kept, not judged, even though "x" is no marker.
        QTest::newRow("four bytes are kept") << QList<QByteArray>{QByteArray("xyzw")}
                                             << QList<QByteArray>{} << Error::None << 4;
        QTest::newRow("zero length: an empty payload")
            << QList<QByteArray>{head(0) + a} << QList<QByteArray>{QByteArray(), "alpha"} << Error::None << 0;
        QTest::newRow("no marker") << QList<QByteArray>{QByteArray("hello world")}
                                   << QList<QByteArray>{} << Error::NoMarker << 0;
        QTest::newRow("no marker after a good frame")
            << QList<QByteArray>{a + "Xgarbage"} << QList<QByteArray>{"alpha"} << Error::NoMarker << 0;
        // A length with bit 31 set, above 16 MiB, or 0xFFFFFFFF gives BadLength and empties the
        // buffer; exactly 16 MiB is in range and waited for, its header and "ab" staying as 7
        // buffered bytes.
        QTest::newRow("length with bit 31") << QList<QByteArray>{head(0x80000005u) + "abcde"}
                                            << QList<QByteArray>{} << Error::BadLength << 0;
        QTest::newRow("length above 16 MiB") << QList<QByteArray>{head(16u * 1024 * 1024 + 1)}
                                             << QList<QByteArray>{} << Error::BadLength << 0;
        QTest::newRow("16 MiB exactly is waited for") << QList<QByteArray>{head(16u * 1024 * 1024) + "ab"}
                                                      << QList<QByteArray>{} << Error::None << 7;
        QTest::newRow("length 0xFFFFFFFF does not wrap") << QList<QByteArray>{head(0xffffffffu) + "abc"}
                                                         << QList<QByteArray>{} << Error::BadLength << 0;
        // An error leaves nothing buffered, so a whole frame fed next comes out and the last error
        // is None again.
        QTest::newRow("after an error the next data is read afresh")
            << QList<QByteArray>{QByteArray("junk!"), a} << QList<QByteArray>{"alpha"} << Error::None << 0;
        // The three bytes after the error do not join the rest into "alpha"; the last piece starts
        // inside a's header, reports NoMarker and yields nothing.
        QTest::newRow("after an error a short remainder goes with the next read")
            << QList<QByteArray>{QByteArray("junk!"), a.left(3), a.mid(3)}
            << QList<QByteArray>{} << Error::NoMarker << 0;
    }

    void cut()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(FrameCutter::Error, error);
        QFETCH(int, left);

        FrameCutter cutter;
        QList<QByteArray> got;
        Error last = Error::None;
        for (const QByteArray& piece : pieces) {
            // Each feed returns the payloads it completed and its own error; only the last piece's
            // error is kept for the comparison.
            const auto r = cutter.feed(piece);
            got += r.payloads;
            last = r.error;
        }
        QCOMPARE(got, payloads);
        QCOMPARE(last, error);
        QCOMPARE(cutter.buffered(), left);
        // hasFramingError follows the most recent feed, so it is false again after a clean read.
        QCOMPARE(cutter.hasFramingError(), error != Error::None);
    }

    void manySmallFramesInOneRead()
    {
        QByteArray stream;
        // All 100000 frames must come out of a single feed, in order, with nothing left buffered.
        for (int i = 0; i < 100000; ++i)
            stream += phone(QByteArray::number(i));
        FrameCutter cutter;
        const auto r = cutter.feed(stream);
        QCOMPARE(r.payloads.size(), 100000);
        QCOMPARE(r.payloads.last(), QByteArray("99999"));
        QCOMPARE(cutter.buffered(), 0);
    }
};

TAVRIN_TEST_MAIN(tst_FrameCutter)
#include "tst_framecutter.moc"
