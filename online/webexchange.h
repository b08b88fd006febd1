#pragma once
// What the update check and the feedback form share: the install identifier
// they send, the body encoding under the exchange key, and one bounded HTTP
// exchange with the service address (group "WEB", key "ServiceBase").

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "online/httpreply.h"

class QTcpSocket;
class QTimer;

namespace WebExchange {

// A reply body larger than this is not an answer of ours.
constexpr int kMaxReplyBytes = 1 << 20;
// What the socket may hold of a reply before it is read.
constexpr int kReadBufferBytes = 64 * 1024;

// Milliseconds a transfer may stand still before it counts as failed
// (the seam interval "webExchangeTimeout").
int transferTimeout();

// Milliseconds a whole exchange may take, however steadily the server
// sends (the seam interval "webExchangeDeadline").
int exchangeDeadline();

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
// followed by a path (http, or https with the certificate checked) and
// reports the reply once, always from the event loop.  A new post ends the
// one still out, which then never reports.  The reply is asked for and taken
// only uncompressed; its header and body are read as they come, in bounded
// memory (no more than kMaxReplyBytes of body), in this thread and without
// ever waiting.  An exchange that fails, stalls or passes its deadline has
// its connection closed at once.
class Transfer : public QObject
{
    Q_OBJECT
public:
    explicit Transfer(QObject* parent);
    ~Transfer() override;

    void post(const QString& path, const QByteArray& body);
    bool busy() const { return m_socket != nullptr; }
    // Bytes taken from the connection of the current or last exchange.
    qint64 bytesReceived() const { return m_received; }
    // Why the last exchange brought no reply, in the user's words (the
    // connection refused, no answer in time, an error status, an answer
    // that could not be read); empty while it runs and once it succeeded.
    QString failure() const { return m_failure; }

signals:
    // `received`: a complete reply with a success status (2xx), not
    // compressed and no more than kMaxReplyBytes, before the stall timeout
    // and the deadline; `body`: the reply body (empty when not received).
    void finished(bool received, const QByteArray& body);

private:
    void onReadyRead();
    void onClosed();
    // Closes the connection at once and reports; `why` says why the
    // connection gave no complete answer, where the reply itself does not.
    void end(bool received, const QString& why = QString());

    QTimer* m_stall = nullptr;
    QTimer* m_deadline = nullptr;
    QTcpSocket* m_socket = nullptr;
    std::unique_ptr<HttpReplyReader> m_reader;
    qint64 m_received = 0;
    QString m_failure;
};

// The reason given for an answer that came but could not be read.
QString unreadableAnswerText();

} // namespace WebExchange
