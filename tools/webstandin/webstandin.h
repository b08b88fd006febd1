#pragma once
// A stand-in for the web endpoints of the update check and the feedback form:
// a small HTTP server on a loopback address that decodes each request with
// the exchange key, records it, and answers as told (a real reply, garbage,
// an empty body, an error status, nothing at all, a compressed reply, a gzip
// bomb, a body or a header without end, or a reply one byte at a time).  The program web-standin serves it for
// trying the dialogs by hand; the tests drive it as a library in their own
// thread.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "Base/VornBaseAPI.pb.h"
#include "Base/VornPBBase.pb.h"
#include "Vorn/Brenlow.pb.h"

class QTcpServer;
class QTcpSocket;

class WebStandIn : public QObject
{
    Q_OBJECT
public:
    enum class Answer {
        Reply,        // an encoded reply (version or result below)
        Garbage,      // text that is not an encoded message
        Empty,        // status 200 with an empty body
        ErrorStatus,  // status 500
        Silent,       // takes the request and never answers
        Gzip,         // the encoded reply, gzip-compressed (Content-Encoding: gzip)
        GzipBomb,     // gzip data inflating to bombBytes zero bytes
        Endless,      // status 200, no length, a body that runs until the client hangs up
        HeaderFlood,  // status 200, then header lines that never end, until the client hangs up
        Trickle,      // the encoded reply, one byte every trickleMs, never a pause long enough to stall
    };
    static QStringList answerNames();
    static bool answerFromName(const QString& name, Answer* answer);

    struct Options {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 0;        // 0: any free port
        QByteArray key;          // exchange key; empty: the program's own
        Answer updateAnswer = Answer::Reply;
        QString version = QStringLiteral("2.1.0.9");
        int updatePadding = 0;   // bytes of description text added to the update reply
        Answer feedbackAnswer = Answer::Reply;
        int feedbackResult = 0;
        qint64 bombBytes = 64 << 20;          // inflated size of the gzip bomb
        qint64 endlessLimit = 256LL << 20;    // where an endless body or header gives up
        int trickleMs = 5000;                 // pause between the bytes of a trickled reply
    };

    struct Request {
        QString method;
        QString path;
        QByteArray contentType;
        QByteArray acceptEncoding;            // the Accept-Encoding header as sent
        QByteArray body;
        bool decoded = false;                 // the body decoded and parsed as the path's message
        VornProto::RequestUpdate update;      // path "/update.php"
        VornProto::VornUnityCSPkg package;    // path "/VornBaseAPI.php"
        VornProto::VornBaseAPIProto api;      // the package's body
    };

    explicit WebStandIn(const Options& options, QObject* parent = nullptr);
    ~WebStandIn() override;

    // Listens; only loopback addresses are accepted.
    bool start(QString* error = nullptr);
    quint16 port() const;
    // "http://<address>:<port>", the value for the setting WEB/ServiceBase.
    QString baseUrl() const;

    // The answers may change between requests.
    Options& options() { return m_options; }
    const QList<Request>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(int index);
    // A reply sent piece by piece (an endless body, a header flood, a
    // trickle) ended after `written` bytes of it were handed to the
    // connection; `byClient`: the client closed the connection, rather than
    // the stand-in reaching its limit or the end of the reply.
    void streamEnded(qint64 written, bool byClient);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void handle(QTcpSocket* socket, Request request);
    void respond(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& body,
                 const QByteArray& contentType = "text/plain", const QByteArray& extraHeaders = QByteArray());
    // Writes `head`, then `chunk` again and again as fast as the client
    // takes it, until the client hangs up or endlessLimit is reached.
    void sendEndless(QTcpSocket* socket, const QByteArray& head, const QByteArray& chunk);
    void sendTrickle(QTcpSocket* socket, const QByteArray& body);

    Options m_options;
    QTcpServer* m_server = nullptr;
    QList<Request> m_requests;
};
