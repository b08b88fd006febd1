#include "online/webexchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUuid>

#include "online/bodyencoding.h"
#include "online/exchangekey.h"
#include "shell/seams.h"
#include "shell/weblinks.h"

namespace WebExchange {

int transferTimeout()
{
    return Seams::interval(QStringLiteral("webExchangeTimeout"), 15000);
}

QByteArray installIdentifier()
{
    QSettings settings;
    const QString key = QStringLiteral("WEB/InstallId");
    QString id = settings.value(key).toString().trimmed();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(key, id);
    }
    return id.toUtf8();
}

QByteArray encodeBody(const std::string& message, const QByteArray& key)
{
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
    // Keeps the network layer from polling the interfaces in the background.
    qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(-1));
    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &Transfer::onFinished);
}

Transfer::~Transfer()
{
    // A request still out ends here without reporting to an owner that is
    // being destroyed.
    m_manager->disconnect(this);
    delete m_reply.data();
}

void Transfer::post(const QString& path, const QByteArray& body)
{
    if (QNetworkReply* old = m_reply.data()) {
        m_reply.clear();
        old->abort();
    }
    m_buffer.clear();
    m_refused = false;
    QNetworkRequest request(QUrl(WebLinks::serviceBaseUrl() + path));
    // Base64 holds "+", which a form decoder on the server would turn into a
    // blank; say plainly that the body is text.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    // Left to itself the network layer asks for a compressed reply and
    // inflates it before any limit here can look at it: a few megabytes
    // could become gigabytes.  Named here, the encoding is also left alone.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(transferTimeout());
    QNetworkReply* reply = m_manager->post(request, body);
    m_reply = reply;
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &Transfer::onMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &Transfer::onReadyRead);
}

namespace {

// A reply we can take: not compressed, and not announced larger than we read.
bool acceptable(const QNetworkReply* reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return !length.isValid() || length.toLongLong() <= kMaxReplyBytes;
}

} // namespace

void Transfer::refuse(QNetworkReply* reply)
{
    m_refused = true;
    m_buffer.clear();
    reply->abort();
}

void Transfer::onMetaDataChanged()
{
    QNetworkReply* reply = m_reply.data();
    if (reply && sender() == reply && !m_refused && !acceptable(reply))
        refuse(reply);
}

void Transfer::onReadyRead()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply || sender() != reply || m_refused)
        return;
    if (!acceptable(reply) || m_buffer.size() + reply->bytesAvailable() > kMaxReplyBytes) {
        refuse(reply);
        return;
    }
    m_buffer += reply->readAll();
}

void Transfer::onFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;  // ended by a newer post
    m_reply.clear();
    if (!m_refused && reply->error() == QNetworkReply::NoError) {
        if (!acceptable(reply) || m_buffer.size() + reply->bytesAvailable() > kMaxReplyBytes)
            m_refused = true;
        else
            m_buffer += reply->readAll();
    }
    const bool received = !m_refused && reply->error() == QNetworkReply::NoError;
    const QByteArray body = m_buffer;
    m_buffer.clear();
    emit finished(received, body);
}

} // namespace WebExchange
