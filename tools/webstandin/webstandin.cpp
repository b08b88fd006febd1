/*
 * Serves HTTP on a loopback address for the update check, the feedback form and the download page.
 * The QTcpServer made in start hands each connection to onReadyRead, which gathers bytes in a
 * property on the socket until a whole head and body are present, then parses them into a Request
 * for handle. handle decodes the body with the exchange key, records the request, emits
 * requestReceived and answers as m_options says. respond writes a complete reply and closes;
 * sendEndless and sendTrickle stream a reply and emit streamEnded once. handle reads m_options on
 * every request, so options may change between requests.
 */
#include "tools/webstandin/webstandin.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include <zlib.h>

#include "online/exchangekey.h"
#include "online/webexchange.h"

namespace {

// A head still lacking its blank line past 16 KiB gets 431; a Content-Length below zero or above
// 16 MiB gets 413.
constexpr int kMaxHeadBytes = 16 * 1024;
constexpr int kMaxBodyBytes = 16 * 1024 * 1024;
// The unparsed bytes of each connection live in a dynamic property, so they go away with the
// socket and need no map.
const char kBufferProperty[] = "webStandInBuffer";
// sendEndless writes in 64 KiB pieces and keeps at most four of them queued.
const int kEndlessChunk = 64 * 1024;

// A gzip stream of `data` followed by `zeros` zero bytes, made piece by piece
// so that a bomb never exists inflated here.
QByteArray gzip(const QByteArray& data, qint64 zeros = 0)
{
    // A windowBits of 15 + 16 makes deflate write a gzip header and trailer instead of a zlib
    // wrapper; if init fails the result is empty.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out;
    QByteArray chunk(256 * 1024, '\0');
    // Zeros are fed 1 MiB at a time, so the default bombBytes of 64 MiB takes 64 feeds and only
    // the compressed output is ever held.
    const QByteArray zeroBlock(1 << 20, '\0');
    auto feed = [&](const char* bytes, qint64 size, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        stream.avail_in = uInt(size);
        // A full output chunk means deflate may have more to give, so the loop runs until it
        // leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            deflate(&stream, flush);
            out.append(chunk.constData(), chunk.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(data.constData(), data.size(), Z_NO_FLUSH);
    for (qint64 left = zeros; left > 0; left -= zeroBlock.size())
        feed(zeroBlock.constData(), qMin<qint64>(left, zeroBlock.size()), Z_NO_FLUSH);
    // Z_FINISH with no input flushes what is pending and writes the gzip trailer.
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

} // namespace

// The order must match the Answer enumerators, because answerFromName turns the list index
// straight into an Answer.
QStringList WebStandIn::answerNames()
{
    return {QStringLiteral("reply"),  QStringLiteral("garbage"), QStringLiteral("empty"),
            QStringLiteral("error"),  QStringLiteral("silent"),  QStringLiteral("gzip"),
            QStringLiteral("gzip-bomb"), QStringLiteral("endless"), QStringLiteral("header-flood"),
            QStringLiteral("trickle")};
}

// The match is exact and case-sensitive; on failure *answer is left unchanged.
bool WebStandIn::answerFromName(const QString& name, Answer* answer)
{
    const int index = answerNames().indexOf(name);
    if (index < 0)
        return false;
    *answer = Answer(index);
    return true;
}

WebStandIn::WebStandIn(const Options& options, QObject* parent)
    : QObject(parent), m_options(options)
{
}

WebStandIn::~WebStandIn() = default;

bool WebStandIn::start(QString* error)
{
    // A null address, such as one that failed to parse, is not loopback either and is refused
    // here.
    if (!m_options.address.isLoopback()) {
        if (error)
            *error = QStringLiteral("the web stand-in binds only to loopback addresses");
        return false;
    }
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &WebStandIn::onNewConnection);
    if (!m_server->listen(m_options.address, m_options.port)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 WebStandIn::port() const
{
    // This is 0 before start; with options port 0 it is the port the system chose.
    return m_server ? m_server->serverPort() : 0;
}

QString WebStandIn::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_options.address.toString()).arg(port());
}

void WebStandIn::onNewConnection()
{
    // One newConnection signal may stand for several connections, so all pending ones are taken.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Parenting to this deletes any open socket with the WebStandIn; deleteLater frees it
        // earlier once it disconnects.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void WebStandIn::onReadyRead(QTcpSocket* socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    for (;;) {
        // The head ends at the first blank line; header lines are split on '\n' and trimmed, which
        // drops the '\r'.
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > kMaxHeadBytes)
                respond(socket, 431, "Request Header Fields Too Large", QByteArray());
            break;
        }
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        // The request line "POST /update.php HTTP/1.1" gives method POST and path /update.php;
        // missing parts come out empty.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = QString::fromLatin1(first.value(0));
        request.path = QString::fromLatin1(first.value(1));
        qint64 length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            // Header names are lowercased, so matching ignores case.
            const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            // A Content-Length that does not parse gives 0, which means an empty body.
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "content-type")
                request.contentType = value;
            else if (name == "accept-encoding")
                request.acceptEncoding = value;
        }
        // The length is checked before waiting for the body, so an oversized body is never
        // buffered.
        if (length < 0 || length > kMaxBodyBytes) {
            respond(socket, 413, "Payload Too Large", QByteArray());
            buffer.clear();
            break;
        }
        // Waits for the whole body: with the head ending at 100 and a length of 50, 154 bytes are
        // needed.
        if (buffer.size() < headEnd + 4 + length)
            break;
        request.body = buffer.mid(headEnd + 4, int(length));
        // Removing the consumed request lets the loop go on with a pipelined next one.
        buffer.remove(0, headEnd + 4 + int(length));
        handle(socket, request);
    }
    socket->setProperty(kBufferProperty, buffer);
}

void WebStandIn::handle(QTcpSocket* socket, Request request)
{
    // The key is chosen per request, so a changed options().key takes effect at once.
    const QByteArray key = m_options.key.isEmpty() ? exchangeKey() : m_options.key;
    Answer answer = Answer::ErrorStatus;
    QByteArray reply;
    // The download page is answered only for GET and is recorded undecoded.
    if (request.method == QLatin1String("GET") && request.path == QLatin1String("/userIndex.html")) {
        m_requests << request;
        emit requestReceived(m_requests.size() - 1);
        respond(socket, 200, "OK",
                "<html><body><h1>Tavrin</h1><p>The newest version would be offered here.</p></body></html>\n",
                "text/html; charset=utf-8");
        return;
    }
    if (request.path == QLatin1String("/update.php")) {
        const std::string message = WebExchange::decodeBody(request.body, key);
        // A request counts as decoded only if decoding gives a non-empty message that parses. The
        // reply is built whatever the answer, so Gzip and Trickle carry the same bytes as Reply.
        request.decoded = !message.empty() && request.update.ParseFromString(message);
        answer = m_options.updateAnswer;
        VornProto::ResponseUpdate response;
        response.set_result(0);
        response.set_updatecontrol(VornProto::UPCTL_UserOpt);
        response.set_version(m_options.version.toStdString());
        if (m_options.updatePadding > 0)
            response.set_description(std::string(size_t(m_options.updatePadding), 'x'));
        reply = WebExchange::encodeBody(response.SerializeAsString(), key);
    } else if (request.path == QLatin1String("/VornBaseAPI.php")) {
        const std::string message = WebExchange::decodeBody(request.body, key);
        // A feedback body is a package whose body field holds the API message, and both must
        // parse.
        request.decoded = !message.empty() && request.package.ParseFromString(message)
                          && request.api.ParseFromString(request.package.body());
        answer = m_options.feedbackAnswer;
        VornProto::VornBaseAPIProto api;
        api.set_result(m_options.feedbackResult);
        api.set_subcmd(VornProto::SUBCMD_VornBaseAPIProto_FEEDBACKRES);
        VornProto::VornUnityCSPkg package;
        package.set_result(m_options.feedbackResult);
        package.mutable_head()->set_cmd(VornProto::CMD_VornBaseAPIProto);
        package.set_body(api.SerializeAsString());
        reply = WebExchange::encodeBody(package.SerializeAsString(), key);
    } else {
        // Any other path gets 404 and is recorded undecoded.
        m_requests << request;
        emit requestReceived(m_requests.size() - 1);
        respond(socket, 404, "Not Found", QByteArray());
        return;
    }
    // Recording before answering makes requestReceived come before any streamEnded for this
    // request.
    m_requests << request;
    emit requestReceived(m_requests.size() - 1);
    switch (answer) {
    case Answer::Reply:
        respond(socket, 200, "OK", reply);
        break;
    case Answer::Garbage:
        respond(socket, 200, "OK", "<html>this is not an answer</html>");
        break;
    case Answer::Empty:
        respond(socket, 200, "OK", QByteArray());
        break;
    case Answer::ErrorStatus:
        respond(socket, 500, "Internal Server Error", QByteArray());
        break;
    case Answer::Silent:
        // The connection stays open until the client gives up.
        connect(socket, &QTcpSocket::disconnected, this, [this] { emit streamEnded(0, true); });
        break;
    case Answer::Gzip:
        respond(socket, 200, "OK", gzip(reply), "text/plain", "Content-Encoding: gzip\r\n");
        break;
    case Answer::GzipBomb:
        // The body is gzip data that inflates to bombBytes zeros; Content-Length gives only the
        // compressed size.
        respond(socket, 200, "OK", gzip(QByteArray(), m_options.bombBytes), "text/plain",
                "Content-Encoding: gzip\r\n");
        break;
    case Answer::Endless:
        // Text that looks like a reply.
        sendEndless(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n",
                    QByteArray(kEndlessChunk, 'A'));
        break;
    case Answer::HeaderFlood: {
        // Header lines of 64 bytes each, no end of the header in sight.
        const QByteArray line = "X-Flood: " + QByteArray(53, 'f') + "\r\n";
        sendEndless(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", line.repeated(kEndlessChunk / 64));
        break;
    }
    case Answer::Trickle:
        sendTrickle(socket, reply);
        break;
    }
}

void WebStandIn::sendEndless(QTcpSocket* socket, const QByteArray& head, const QByteArray& chunk)
{
    socket->write(head);
    // The counters are shared pointers, so the lambdas connected to signals keep using them after
    // this method returns.
    auto written = std::make_shared<qint64>(0);
    auto ended = std::make_shared<bool>(false);
    auto finish = [this, socket, written, ended](bool byClient) {
        // The guard makes streamEnded fire once, though disconnected and errorOccurred may both
        // arrive, and disconnectFromHost may itself cause a disconnect.
        if (*ended)
            return;
        *ended = true;
        emit streamEnded(*written, byClient);
        socket->disconnectFromHost();
    };
    auto more = [this, socket, written, chunk, finish] {
        // Writes only while fewer than four chunks (256 KiB) are queued, and bytesWritten refills,
        // so memory stays bounded while the client reads slowly.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * kEndlessChunk) {
            // The limit is checked before each write, so written stops at the first whole number
            // of chunks at or past endlessLimit: 4096 chunks for the default 256 MiB.
            if (*written >= m_options.endlessLimit) {
                finish(false);
                return;
            }
            socket->write(chunk);
            *written += chunk.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, more);
    connect(socket, &QTcpSocket::disconnected, this, [finish] { finish(true); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [finish] { finish(true); });
    // This first call fills the queue; after that bytesWritten drives it.
    more();
}

void WebStandIn::sendTrickle(QTcpSocket* socket, const QByteArray& body)
{
    // A whole header at once, then the body byte by byte: the connection is
    // never silent for long, yet the reply takes body.size() pauses.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n");
    auto written = std::make_shared<qint64>(0);
    auto ended = std::make_shared<bool>(false);
    // The timer belongs to the socket, so it is deleted with it.
    auto* timer = new QTimer(socket);
    auto finish = [this, socket, written, ended, timer](bool byClient) {
        if (*ended)
            return;
        *ended = true;
        timer->stop();
        emit streamEnded(*written, byClient);
        socket->disconnectFromHost();
    };
    connect(timer, &QTimer::timeout, socket, [socket, body, written, finish] {
        // The tick after the last byte ends the stream, so a 3-byte body takes four ticks and ends
        // with byClient false.
        if (*written >= body.size()) {
            finish(false);
            return;
        }
        socket->write(body.constData() + *written, 1);
        ++*written;
    });
    connect(socket, &QTcpSocket::disconnected, this, [finish] { finish(true); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [finish] { finish(true); });
    // The header is already sent; the first body byte follows one interval later.
    timer->start(m_options.trickleMs);
}

void WebStandIn::respond(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& body,
                         const QByteArray& contentType, const QByteArray& extraHeaders)
{
    // Every reply carries Content-Length and Connection: close. disconnectFromHost lets the queued
    // bytes be written before the connection closes.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += extraHeaders;
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}
