/*
 * Carries one web exchange at a time. A body is encrypted with XXTEA under the exchange key and
 * sent as Base64, posted by Transfer over a plain or TLS socket with a hand-made HTTP/1.1 head,
 * and the reply is parsed by HttpReplyReader. Two single-shot timers guard it: a stall timer
 * restarted by every byte written or read, and a deadline for the whole exchange. Every outcome
 * passes through end(), which drops the socket once and emits finished, with the body only for a
 * complete 2xx reply.
 */
#include "online/webexchange.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cerrno>

#include "base/regularfile.h"
#include "common/storefiles.h"
#include "online/bodyencoding.h"
#include "online/exchangekey.h"
#include "common/seams.h"
#include "common/weblinks.h"

namespace WebExchange {

int transferTimeout()
{
    // QTimer takes milliseconds, so the default is 15 seconds between signs of progress.
    return Seams::interval(QStringLiteral("webExchangeTimeout"), 15000);
}

int exchangeDeadline()
{
    // The default of 30 seconds bounds the whole exchange, however steadily bytes arrive.
    return Seams::interval(QStringLiteral("webExchangeDeadline"), 30000);
}

QByteArray installIdentifier()
{
    const QString key = QStringLiteral("WEB/InstallId");
    QString id = CheckedSettings().value(key).toString().trimmed();
    // The first call stores a new UUID, so later calls read the same identifier back for this
    // install.
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        CheckedSettings(CheckedSettings::ForWriting).setValue(key, id);
    }
    return id.toUtf8();
}

QByteArray encodeBody(const std::string& message, const QByteArray& key)
{
    // Encryption comes first, then Base64; decodeBody undoes these in the reverse order.
    return QByteArray::fromStdString(Base64Encode(XXTeaEncrypt(key.toStdString(), message)));
}

QByteArray encodeBody(const std::string& message)
{
    return encodeBody(message, exchangeKey());
}

std::string decodeBody(const QByteArray& body, const QByteArray& key)
{
    return XXTeaDecrypt(key.toStdString(), Base64Decode(body.toStdString()));
}

std::string decodeBody(const QByteArray& body)
{
    return decodeBody(body, exchangeKey());
}

Transfer::Transfer(QObject* parent)
    : QObject(parent)
{
    // Keeps Qt's network layer from polling the interfaces in the background.
    qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(-1));
    m_stall = new QTimer(this);
    m_stall->setSingleShot(true);
    connect(m_stall, &QTimer::timeout, this, [this] { end(false, systemErrorText(ETIMEDOUT)); });
    // The stall timeout restarts with every byte: a server that sends one
    // now and then would hold the exchange open for ever without this.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { end(false, systemErrorText(ETIMEDOUT)); });
}

Transfer::~Transfer()
{
    // A request still out ends here, its connection closed, without
    // reporting to an owner that is being destroyed.
    if (m_socket) {
        // Disconnecting first keeps abort() from running onClosed and emitting finished.
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

QString unreadableAnswerText()
{
    return QObject::tr("the answer could not be read");
}

namespace {

// Why a connection failed, in the user's words; empty where it only closed.
QString socketFailureText(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
    // An empty text lets end() choose its message from what the reader made of the bytes.
    case QAbstractSocket::UnknownSocketError:
        return QString();
    case QAbstractSocket::ConnectionRefusedError:
        return systemErrorText(ECONNREFUSED);
    case QAbstractSocket::SocketTimeoutError:
        return systemErrorText(ETIMEDOUT);
    case QAbstractSocket::HostNotFoundError:
        return QObject::tr("the server's name could not be found");
    case QAbstractSocket::NetworkError:
        return systemErrorText(ENETUNREACH);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QObject::tr("no secure connection could be made");
    default:
        return QObject::tr("the connection failed");
    }
}

// The request line and the header of a post of `length` bytes to `url`.
QByteArray requestHead(const QUrl& url, int defaultPort, int length)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 literal contains colons and must be bracketed in the Host header.
    if (host.contains(':'))
        host = '[' + host + ']';
    // The port is named only when it is not the scheme's default, e.g. "h:8443" but plain "h" for
    // 443 on https.
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return "POST " + target + " HTTP/1.1\r\nHost: " + host
           // Base64 holds "+", which a form decoder on the server would
           // turn into a blank; say plainly that the body is text.
           + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(length)
           // A compressed reply could inflate far beyond any limit here.
           + "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
}

} // namespace

void Transfer::post(const QString& path, const QByteArray& body)
{
    // A request still out is dropped without a finished signal for it.
    if (QTcpSocket* old = m_socket) {
        m_socket = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    m_received = 0;
    m_failure.clear();
    m_reader = std::make_unique<HttpReplyReader>(kMaxReplyBytes);
    const QUrl url(WebLinks::serviceBaseUrl() + path);
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool usable = url.isValid() && !url.host().isEmpty() && (secure || scheme == QLatin1String("http"))
                        && (!secure || QSslSocket::supportsSsl());
    // A plain socket is made even for an unusable address, as the context of the queued report
    // below.
    QTcpSocket* socket = secure && usable ? new QSslSocket(this) : new QTcpSocket(this);
    m_socket = socket;
    m_stall->start(transferTimeout());
    m_deadline->start(exchangeDeadline());
    if (!usable) {
        // Reported from the event loop, as every outcome is.
        QTimer::singleShot(0, socket, [this, socket] {
            // A later post or end may have replaced the socket before the event loop gets here;
            // deleting it also cancels this call.
            if (m_socket == socket)
                end(false, QObject::tr("the service's address cannot be used"));
        });
        return;
    }
    // Bounds what Qt buffers ahead of onReadyRead reading it.
    socket->setReadBufferSize(kReadBufferBytes);
    const int defaultPort = secure ? 443 : 80;
    const QByteArray request = requestHead(url, defaultPort, body.size()) + body;
    auto send = [this, socket, request] {
        // The stall timer counts from the moment the connection or handshake is done, not from
        // post().
        m_stall->start();
        socket->write(request);
    };
    connect(socket, &QTcpSocket::readyRead, this, &Transfer::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &Transfer::onClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &Transfer::onClosed);
    if (secure) {
        auto* ssl = static_cast<QSslSocket*>(socket);
        connect(ssl, &QSslSocket::encrypted, this, send);
        // Bytes going out count as progress too, so a slow upload is not taken for a stall.
        connect(ssl, &QSslSocket::encryptedBytesWritten, m_stall, QOverload<>::of(&QTimer::start));
        // Certificate errors are not ignored: the handshake fails with them.
        ssl->connectToHostEncrypted(url.host(), quint16(url.port(defaultPort)));
    } else {
        connect(socket, &QTcpSocket::connected, this, send);
        connect(socket, &QTcpSocket::bytesWritten, m_stall, QOverload<>::of(&QTimer::start));
        socket->connectToHost(url.host(), quint16(url.port(defaultPort)));
    }
}

void Transfer::onReadyRead()
{
    if (!m_socket)
        return;
    char buffer[16 * 1024];
    // Once the reader is Done or Failed, bytes after the reply are left unread.
    while (m_reader->state() == HttpReplyReader::State::Reading) {
        const qint64 n = m_socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_received += n;
        m_stall->start();
        m_reader->feed(buffer, n);
    }
    if (m_reader->state() != HttpReplyReader::State::Reading)
        end(true);
}

void Transfer::onClosed()
{
    if (!m_socket)
        return;
    // The error is taken before reading, which may end the exchange.
    const QAbstractSocket::SocketError error = m_socket->error();
    // What arrived before the close is still to be read.
    onReadyRead();
    if (!m_socket)
        return;
    // A close ends a body without a length; any other open reply turns Failed here.
    m_reader->endOfStream();
    end(true, socketFailureText(error));
}

void Transfer::end(bool complete, const QString& why)
{
    QTcpSocket* socket = m_socket;
    if (!socket)
        return;
    // Clearing m_socket first makes every later call of end(), onReadyRead and onClosed return at
    // once, so only one outcome is reported.
    m_socket = nullptr;
    m_stall->stop();
    m_deadline->stop();
    socket->disconnect(this);
    socket->abort();
    // deleteLater, since end() may run inside a signal of this very socket.
    socket->deleteLater();
    const bool done = complete && m_reader->state() == HttpReplyReader::State::Done;
    // Example: a complete 404 reply is done but not received, and gives the status message.
    const bool received = done && m_reader->status() >= 200 && m_reader->status() < 300;
    if (received)
        m_failure.clear();
    else if (done)
        m_failure = QObject::tr("the service answered with the status %1").arg(m_reader->status());
    else if (!why.isEmpty())
        m_failure = why;
    else if (complete && m_reader->state() == HttpReplyReader::State::Failed)
        m_failure = unreadableAnswerText();
    else
        m_failure = QObject::tr("the connection ended before the whole answer came");
    emit finished(received, received ? m_reader->body() : QByteArray());
}

} // namespace WebExchange
