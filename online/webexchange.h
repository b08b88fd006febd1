#pragma once
// What the update check and the feedback form share: the install identifier
// they send, the body encoding under the exchange key, and one bounded HTTP
// exchange with the service address (group "WEB", key "ServiceBase").

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace WebExchange {

// A reply body larger than this is not an answer of ours.
constexpr int kMaxReplyBytes = 1 << 20;
// What the network layer may hold of a reply before it is read.
constexpr int kReadBufferBytes = 64 * 1024;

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

// One exchange at a time with the service: posts a body to the base address
// followed by a path and reports the reply once.  A new post ends the one
// still out, which then never reports.  The reply is asked for and taken only
// uncompressed, and no more than kMaxReplyBytes of it is ever read.
class Transfer : public QObject
{
    Q_OBJECT
public:
    explicit Transfer(QObject* parent);
    ~Transfer() override;

    void post(const QString& path, const QByteArray& body);
    bool busy() const { return !m_reply.isNull(); }

signals:
    // `received`: no network error (error statuses and the timeout
    // included), not compressed and no more than kMaxReplyBytes; `body`:
    // what arrived.
    void finished(bool received, const QByteArray& body);

private:
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished(QNetworkReply* reply);
    // Ends the current reply unheard of; it reports as not received.
    void refuse(QNetworkReply* reply);

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_buffer;
    bool m_refused = false;
};

} // namespace WebExchange
