// The reader of the service's HTTP replies: framing by length, by chunks and
// by the close of the connection, informational replies, and every way a
// server can send more than an answer of the service holds or something
// that is no reply at all.  Each row is fed whole, byte by byte and in two
// halves, so no part of the reply depends on where the network cut it.

#include <QtTest>

#include "online/httpreply.h"
#include "tests/common/testmain.h"

using State = HttpReplyReader::State;
// Registering the enum lets `State` serve as a data column, so `QFETCH` can read it back in
// `read()`.
Q_DECLARE_METATYPE(HttpReplyReader::State)

namespace {

// Every reader in `read()` is built with this body limit; the rows of 100 and 101 body bytes test
// the two sides of it.
constexpr int kMaxBody = 100;

// The head ends at the blank line added after `headers`, so each header line passed in must bring
// its own "\r\n"; with no headers the blank line follows the status line directly.
QByteArray ok(const QByteArray& headers, const QByteArray& body = QByteArray())
{
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body;
}

// Header lines of 64 bytes, `bytes` of them in all.
QByteArray headerLines(int bytes)
{
    // 9 bytes of name, 53 of value and 2 of line end make 64 bytes per line.
    const QByteArray line = "X-Flood: " + QByteArray(53, 'f') + "\r\n";
    // Integer division drops any remainder, so `headerLines(130)` yields two lines, 128 bytes.
    return line.repeated(bytes / line.size());
}

} // namespace

class tst_HttpReply : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
};

void tst_HttpReply::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closed");  // the server closes after the bytes
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const State done = State::Done;
    const State failed = State::Failed;
    const State reading = State::Reading;
    auto row = [](const char* name, const QByteArray& bytes, bool closed, State state, int status = 0,
                  const QByteArray& body = QByteArray()) {
        QTest::newRow(name) << bytes << closed << state << status << body;
    };

    // Framing.
    row("by length", ok("Content-Length: 5\r\n", "hello"), false, done, 200, "hello");
    row("bytes after the reply are left alone", ok("Content-Length: 5\r\n", "helloHTTP/1.1"), false, done, 200, "hello");
    row("length zero", ok("Content-Length: 0\r\n"), false, done, 200);
    row("bare line feeds, HTTP/1.0", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", false, done, 200, "hi");
    row("no reason text", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", false, done, 200, "x");
    row("until the close", ok("", "abc"), true, done, 200, "abc");
    row("until the close, still open", ok("", "abc"), false, reading);
    row("chunked, with an extension and a trailer",
        ok("Transfer-Encoding: chunked\r\n", "5;name=x\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n"), false,
        done, 200, "hello world");
    row("chunked, hex sizes", ok("Transfer-Encoding: Chunked\r\n", "A\r\n0123456789\r\n0\r\n\r\n"), false, done,
        200, "0123456789");
    row("chunked wins over a length",
        ok("Content-Length: 99\r\nTransfer-Encoding: chunked\r\n", "1\r\nz\r\n0\r\n\r\n"), false, done, 200, "z");
    row("informational reply first",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", false, done, 200, "x");
    row("no content", "HTTP/1.1 204 No Content\r\n\r\n", false, done, 204);
    row("error status is read whole", "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nbad", false, done, 500, "bad");
    row("identity encodings", ok("Content-Encoding: identity\r\nContent-Length: 1\r\n", "x"), false, done, 200, "x");
    row("the same length twice", ok("Content-Length: 1\r\nContent-Length: 1\r\n", "x"), false, done, 200, "x");

    // More than an answer holds.
    row("header without end", "HTTP/1.1 200 OK\r\n" + headerLines(HttpReplyReader::kMaxHeadBytes + 64), false,
        failed);
    // Adding the 17-byte status line and the 2-byte blank line to `kMaxHeadBytes - 128` still
    // leaves the head below the limit, so it is read in full.
    row("header just within the limit", ok(headerLines(HttpReplyReader::kMaxHeadBytes - 128), "x"), true, done, 200,
        "x");
    row("informational replies without end",
        QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(HttpReplyReader::kMaxHeadBytes / 25 + 1), false, failed);
    // 101 is one past `kMaxBody`, so the announced length alone fails the reply before any body
    // byte arrives.
    row("announced length beyond the limit", ok("Content-Length: 101\r\n"), false, failed);
    row("length too long for a number", ok("Content-Length: 99999999999999999999999\r\n"), false, failed);
    // The connection stays open, so failure must come from the 101st byte itself, not from waiting
    // for the close.
    row("body beyond the limit until the close", ok("", QByteArray(kMaxBody + 1, 'a')), false, failed);
    row("body at the limit until the close", ok("", QByteArray(kMaxBody, 'a')), true, done, 200,
        QByteArray(kMaxBody, 'a'));
    // After the first 64-byte chunk, announcing a second 0x40 chunk would make 128 bytes, past
    // 100; the reader must fail on that size line because the open connection sends no more bytes.
    row("chunks beyond the limit", ok("Transfer-Encoding: chunked\r\n", "40\r\n" + QByteArray(64, 'a') + "\r\n40\r\n"),
        false, failed);
    // The size line never ends, and the connection stays open, so only a bound on that line's
    // length can end the read.
    row("chunk size line without end", ok("Transfer-Encoding: chunked\r\n", QByteArray(2000, '0')), false, failed);
    row("trailer without end",
        ok("Transfer-Encoding: chunked\r\n", "0\r\n" + headerLines(HttpReplyReader::kMaxHeadBytes + 64)), false,
        failed);

    // Not a reply of the service.
    row("compressed", ok("Content-Encoding: gzip\r\nContent-Length: 1\r\n", "x"), false, failed);
    row("encoded transfer", ok("Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n"), false, failed);
    row("chunked not last", ok("Transfer-Encoding: chunked, identity\r\n", "x"), false, failed);
    row("two different lengths", ok("Content-Length: 1\r\nContent-Length: 2\r\n", "xy"), false, failed);
    row("negative length", ok("Content-Length: -1\r\n"), false, failed);
    row("not HTTP", "<html>\n\n</html>", false, failed);
    row("HTTP/2 status line", "HTTP/2 200\r\n\r\n", false, failed);
    row("switching protocols", "HTTP/1.1 101 Switching\r\n\r\n", false, failed);
    row("malformed header line", ok("no colon here\r\n"), false, failed);
    row("malformed chunk size", ok("Transfer-Encoding: chunked\r\n", "zz\r\n"), false, failed);
    row("negative chunk size", ok("Transfer-Encoding: chunked\r\n", "-1\r\n"), false, failed);
    // After the 2 announced bytes "ab", the reader expects "\r\n" but finds "XY".
    row("chunk without its line end", ok("Transfer-Encoding: chunked\r\n", "2\r\nabXY\r\n0\r\n\r\n"), false, failed);
    row("closed within the length", ok("Content-Length: 5\r\n", "hel"), true, failed);
    row("closed within the chunks", ok("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n"), true, failed);
    row("closed within the header", "HTTP/1.1 200 OK\r\nContent-", true, failed);
    row("closed before anything", QByteArray(), true, failed);
}

void tst_HttpReply::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closed);
    QFETCH(State, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // The cuts are the whole reply, one byte at a time, and half. For an empty reply all three
    // pieces come out as 0 or 1, and nothing is fed.
    const QList<int> cuts{bytes.size(), 1, bytes.size() / 2};
    for (const int piece : cuts) {
        // A fresh reader for each cut keeps one pass's state out of the next.
        HttpReplyReader reader(kMaxBody);
        // Whole, byte by byte, and in two halves.
        if (piece == bytes.size() / 2 && piece > 0) {
            reader.feed(bytes.left(piece));
            reader.feed(bytes.mid(piece));
        } else {
            // `qMax(piece, 1)` keeps a zero piece from looping forever. Feeding stops once the
            // reader leaves `Reading`, so only the whole and two-half passes hand the reader bytes
            // past the reply's end.
            for (int at = 0; at < bytes.size() && reader.state() == State::Reading; at += qMax(piece, 1))
                reader.feed(bytes.mid(at, qMax(piece, 1)));
        }
        // The close is reported after all feeding, even to a reader already done or failed, which
        // must keep its state.
        if (closed)
            reader.endOfStream();
        // The cut and the reader's own reason go into the message, so a failing row shows which
        // split broke it.
        const QByteArray how = "fed in pieces of " + QByteArray::number(piece) + ": " + reader.failure();
        QVERIFY2(reader.state() == state, how.constData());
        if (state == State::Done) {
            QCOMPARE(reader.status(), status);
            QCOMPARE(reader.body(), body);
        } else if (state == State::Failed) {
            // A failed read must keep no part of a body it had begun to take.
            QVERIFY(reader.body().isEmpty());
        }
    }
}

TAVRIN_TEST_MAIN(tst_HttpReply)
#include "tst_httpreply.moc"
