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

QNetworkReply* post(QNetworkAccessManager* manager, const QString& path, const QByteArray& body)
{
    QNetworkRequest request(QUrl(WebLinks::serviceBaseUrl() + path));
    // Base64 holds "+", which a form decoder on the server would turn into a
    // blank; say plainly that the body is text.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    request.setTransferTimeout(transferTimeout());
    return manager->post(request, body);
}

bool collect(QNetworkReply* reply, QByteArray& buffer)
{
    const qint64 room = kMaxReplyBytes - buffer.size();
    if (reply->bytesAvailable() > room) {
        reply->abort();
        return false;
    }
    buffer += reply->readAll();
    return true;
}

} // namespace WebExchange
