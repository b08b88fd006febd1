#pragma once
// What the update check and the feedback form share: the install identifier
// they send, the body encoding under the exchange key, and one bounded HTTP
// post to the service address (group "WEB", key "ServiceBase").

#include <QByteArray>
#include <QString>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace WebExchange {

// A reply body larger than this is not an answer of ours.
constexpr int kMaxReplyBytes = 1 << 20;

// Milliseconds a transfer may stand still before it counts as failed
// (the seam interval "webExchangeTimeout").
int transferTimeout();

// The random identifier of this installation, made on first use and kept
// under "InstallId" in group "WEB".
QByteArray installIdentifier();

// The request body for a serialized message: Base64 text of its cipher text.
QByteArray encodeBody(const std::string& message, const QByteArray& key);
QByteArray encodeBody(const std::string& message);

// The message a body carries; empty when it cannot be decoded.
std::string decodeBody(const QByteArray& body, const QByteArray& key);
std::string decodeBody(const QByteArray& body);

// Posts `body` to the service base address followed by `path`.
QNetworkReply* post(QNetworkAccessManager* manager, const QString& path, const QByteArray& body);

// Moves what `reply` has received into `buffer`; when the total would pass
// kMaxReplyBytes the reply is aborted and false returned.
bool collect(QNetworkReply* reply, QByteArray& buffer);

} // namespace WebExchange
