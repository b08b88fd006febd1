#pragma once
// The one TCP connection to the script app on the phone: requests out, the
// phone's frames in, heartbeat and reconnect, log batching and screenshots.
// Lives in the device-link worker's thread; reports only through signals.

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>

#include "device/framecutter.h"

class QTcpSocket;
class QTextCodec;
class QTimer;

// The UTF-8 codec every text from the phone is decoded with.
extern QTextCodec* g_text_code;

// Flags that another thread sets while the link's thread may be busy in a
// blocking wait; shared so that setting them never touches the link object.
// Every wait of the link looks at them between short slices.
struct LinkFlags
{
    std::atomic<bool> paused{false};       // silence the link until the next TCP connection
    std::atomic<bool> stopConnect{false};  // give up the pending connection attempt
    std::atomic<bool> ending{false};       // the link's thread is asked to end
};

class ManageSocket : public QObject
{
    Q_OBJECT
public:
    static constexpr int kChunkSize = 24576;
    static constexpr int kConnectWaitMs = 5000;
    static constexpr int kReconnectWaitMs = 2000;
    static constexpr int kReconnectTries = 4;
    // How long a write may wait for the phone to take its bytes (seam
    // interval "ManageSocket.writeWait").
    static constexpr int kWriteWaitMs = 30000;
    // How long a connect request waits for the phone's name once the
    // connection is up (seam interval "ManageSocket.nameWait").
    static constexpr int kNameWaitMs = 10000;
    static constexpr int kHeartbeatMs = 10000;
    // How long a screenshot request waits for the whole picture (seam
    // interval "ManageSocket.screenshotWait").
    static constexpr int kScreenshotWaitMs = 30000;
    static constexpr int kLogBatchMs = 600;
    // Bounds on what the phone sends, in lines and in bytes (the bytes of
    // queued lines count as UTF-16, as they are held).
    static constexpr int kMaxLogLineBytes = 4096;     // longer log texts are cut (UTF-8 bytes)
    static constexpr int kMaxBatch = 1000;            // lines per batch to the pane
    static constexpr qint64 kMaxBatchBytes = 256 * 1024;
    static constexpr int kBacklogLimit = 10000;       // queued beyond a batch before the cut
    static constexpr qint64 kBacklogBytes = 8 * 1024 * 1024;
    static constexpr int kBacklogKeep = 2000;         // newest lines kept by the cut
    static constexpr qint64 kBacklogKeepBytes = 2 * 1024 * 1024;
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;  // socket bytes read ahead of the cutter
    static constexpr int kMaxNameLength = 64;         // device name and app version, in characters
    // Bytes handed to the socket ahead of what the kernel has taken during
    // an upload; more chunks wait.
    static constexpr qint64 kUploadWindow = 32 * kChunkSize;
    // The frames of an upload are handed to the socket in batches of about
    // this many bytes.
    static constexpr int kUploadBatch = 8 * kChunkSize;
    // Bytes a request may find waiting in the socket before it is refused:
    // what an upload the phone stopped taking left there, and a few
    // requests behind it.
    static constexpr qint64 kMostQueuedBytes = kUploadWindow + 64 * 1024;
    static constexpr quint64 kMaxScreenshot = 64ull * 1024 * 1024;
    // A screenshot is decoded before it is saved; one whose header declares
    // more than any phone's screen (the capture window's bounds) is refused
    // before it is decoded.
    static constexpr int kMaxPictureSide = 16384;
    static constexpr qint64 kMaxPicturePixels = 64000000;

    explicit ManageSocket(QObject* parent, std::shared_ptr<LinkFlags> flags = {});
    ~ManageSocket() override;

    // A connect request: true when the TCP connection is up.  The request
    // is answered later, once, by connectAnswered: true when the phone has
    // said its name, false when it did not within the name wait or the
    // connection ended first.
    bool connectHost(const QString& ip, quint16 port, bool reportFailure);
    // Why the last connect request got no connection, as the system told
    // it (refused, no answer, ...); empty when it was given up.
    QString connectFailure() const { return m_connectFailure; }
    void getDeviceName();
    // Uploads a package file: empty when every chunk was taken by the
    // system, otherwise why the package was not delivered (the pane has been
    // told either way).  It fails when the file cannot be opened or read,
    // the link is paused or its thread ends, the connection goes, or the
    // phone takes no data for the write bound.
    QString runScript(const QString& path);
    // Requests never wait for the phone: each goes into the socket and
    // out as the phone takes it.  One the phone has not taken within the
    // write bound, or that is lost with its connection, is reported then.
    void stopRun();
    void catchScreen(int orientation);
    // The user no longer waits for the screenshots asked for: each is
    // answered now, without a picture, and the picture the phone sends for
    // it later is left out.
    void giveUpScreenshots();
    // A job is on its way to the phone (a run, a preview, a debug session):
    // the stops sent before it concern what ran before it.
    void jobComing();
    void disConnectLink();
    // Gives up a connect request that waits for the phone's name (the
    // connect dialog went); connectAnswered(false) follows.
    void abandonConnect();
    bool isConnected() const { return m_connected; }
    bool awaitsName() const { return m_awaitingName; }

    // Safe from any thread.
    void StopConnect();
    void setPaused(bool paused);
    bool isPaused() const;

    QString deviceName() const { return m_deviceName; }
    QString appVersion() const { return m_appVersion; }
    QAbstractSocket::SocketState socketState() const;

    // The folder screenshots are written to; written by the GUI thread,
    // read by the link's thread.
    static void setScreenshotPath(const QString& path);
    static QString screenshotPath();

    // The line that a log text from the phone becomes in the output pane.
    static QString formatLogLine(const QString& text);
    // A device name from the phone as it may be stored: ';' and ':' (the
    // separators of the saved-device list) and control characters become
    // '_'; at most kMaxNameLength characters.
    static QString sanitizeDeviceName(const QString& name);
    // The app version as it is passed on: control characters become '_';
    // at most kMaxNameLength characters.
    static QString sanitizeAppVersion(const QString& version);
    // A log text of the phone (UTF-8) as the line it becomes: cut after
    // kMaxLogLineBytes bytes, with a note of how much was left out.
    static QString logTextOf(const std::string& text);
    // Whether bytes are one whole PNG file: the signature, the header chunk
    // first, every chunk whole with its checksum, the end chunk last.
    static bool isWholePng(const QByteArray& bytes);
    // Why a screenshot that announced size bytes is refused (0, or above
    // kMaxScreenshot).
    static QString screenSizeRefusedText(quint64 size);

    // The computer's address on the link when the phone first answered.
    QString localAddress() const { return m_localAddress; }

    // The states of stopRunning.  The phone's answers name no request: a
    // "stopped" that comes while stops wait is the answer to the oldest of
    // them, and one sent before the last job concerns what ran before it.
    enum RunState {
        Started = 0,
        Stopped = 1,               // the script ended, or a stop was confirmed
        EarlierStopConfirmed = 2,  // a stop sent before the last job was confirmed
    };

signals:
    void connected(bool connected);
    void stopRunning(int state);
    void logMessage(const QString& text);
    void logMessages(QStringList lines);
    void changeDeviceName(const QString& name, const QString& appVersion);
    void getCatchScreen(const QString& path);
    void sockError();
    // The answer to a connect request whose connection came up; why it
    // failed, when the link knows.
    void connectAnswered(bool named, const QString& why);

private slots:
    void readMessage();
    void connectSucced();
    void displayError(QAbstractSocket::SocketError error);
    void heartbeatTimeout();
    void showLogTimeout();
    void nameWaitTimeout();
    void screenshotTimeout();
    void checkWrites();

private:
    struct LogEntry
    {
        QString line;     // empty for the note of a gap
        int dropped = 0;  // lines left out at this place
        qint64 bytes() const { return line.size() * 2; }
    };
    enum class Abandon { ConnectRequest, Reconnect };
    // A request whose bytes the phone has to take before the link can say
    // it went out.
    enum class Request { Untracked, Stop, Screenshot };
    struct PendingWrite
    {
        qint64 end;       // m_handed once the request was in the socket
        qint64 deadline;  // on m_clock
        Request kind;
        quint64 shot;     // the screenshot request's number (Screenshot)
    };
    // A screenshot request the phone has not sent its whole picture for.
    // Answers come in the order of the requests; the one whose wait was
    // given up (by the user, or at its bound) stays until its picture has
    // come, so that the picture goes to no other request.
    struct ShotRequest
    {
        quint64 id;
        bool waits;        // its answer has not been given
        qint64 deadline;   // on m_clock
        int waitMs;
    };

    // Hands a frame to the socket without waiting for the phone: false when
    // nothing was sent, which has been said (the pane, or the request's own
    // failure).
    bool sendFrame(const QByteArray& message, bool needConnected, Request kind, quint64 shot = 0);
    qint64 handedBytes(const QByteArray& bytes);
    QList<Request> untakenRequests() const;
    static int writeWaitSeconds();
    // The requests in the socket are no longer followed (their connection
    // goes).
    void forgetPendingWrites();
    // Drops the connection and all that belongs to it; nothing reconnects
    // it by itself.
    void endConnection();
    // Ends the socket's connection, if any, without a reset: what was
    // written before still reaches the phone.
    void dropConnection();
    void failRequest(Request kind, const QString& why, quint64 shot = 0);
    // Gives a screenshot request that waits its answer, once.
    void answerScreenshot(ShotRequest& request, const QString& path);
    void answerScreenshot(quint64 id, const QString& path);
    // The timer runs to the earliest bound of a request that waits.
    void armScreenTimer();
    // The requests go without an answer from the phone: their connection
    // ended, which is what the user is told.  No answer of the old
    // connection comes on a new one.
    void forgetRequests();
    // The picture under way is begun afresh with the next chunk.
    void resetScreenAnswer();
    // The picture under way ends as the oldest request's answer: whole, or
    // (why not empty) a failure said in the pane.
    void endScreenAnswer(const QString& why);
    // The connect request that waits for the name is answered.
    void answerConnect(bool named, const QString& why);
    bool openConnection(int ms, Abandon abandon);
    bool abandoned(Abandon abandon) const;
    // Waits until at most `left` bytes are still to be written; false when
    // the link is paused or ending, the connection is gone or ms pass.
    bool waitWritten(int ms, qint64 left = 0);
    bool interrupted() const;
    bool readUnit(const QByteArray& payload);
    void onLogText(const QString& text);
    // A status line: after the script's lines that came before it.
    void status(const QString& text);
    // Leaves out the entries from head up to the newest that stay; returns
    // the index of the note that marks the gap, or -1 when nothing went.
    int cutLogBacklog(int head, int keep, qint64 keepBytes);
    static QString droppedNote(int count);
    void onScreenChunk(quint64 size, const QByteArray& bytes);
    // Why a whole picture of the phone is not saved; empty when it decodes
    // whole.
    static QString pictureFault(const QByteArray& bytes);
    QString saveScreenshot(const QByteArray& picture, QString* why);
    void recordLocalAddress();

    std::shared_ptr<LinkFlags> m_flags;
    QTcpSocket* m_socket = nullptr;
    QString m_host;
    quint16 m_port = 0;
    FrameCutter m_cutter;
    QList<ShotRequest> m_shots;  // oldest first
    quint64 m_lastShot = 0;
    // The picture under way, the oldest request's: the size its first chunk
    // announced, the bytes that came, and those kept (while its request
    // waits).
    bool m_screenBegun = false;
    quint64 m_screenSize = 0;
    quint64 m_screenCount = 0;
    QByteArray m_screen;
    bool m_toldUnasked = false;  // the log has heard of chunks nobody asked for
    // Stops sent whose answer has not come, oldest first: true once a job
    // was asked for after it.
    QList<bool> m_stopsWaiting;
    bool m_connected = false;
    bool m_awaitingName = false;    // a connect request waits for the phone's name
    bool m_reportNameFailure = false;
    int m_connectError = 0;         // errno of the last failed connect, 0: given up
    QString m_connectFailure;
    QElapsedTimer m_clock;
    qint64 m_handed = 0;  // bytes handed to the socket since it was made
    QList<PendingWrite> m_pending;
    QTimer* m_nameTimer = nullptr;
    QTimer* m_writeTimer = nullptr;
    QTimer* m_screenTimer = nullptr;
    QString m_deviceName;
    QString m_appVersion;
    QString m_localAddress;
    bool m_closed = false;
    // The phone's last answer was that the script stopped, told once, and
    // nothing was sent or started since.
    bool m_stopTold = false;
    int m_missedHeartbeats = 0;
    bool m_reconnectUnanswered = false;  // reconnected after a silence, and nothing came since
    QList<LogEntry> m_logQueue;
    qint64 m_logQueueBytes = 0;
    bool m_logBacklogCut = false;  // cut between two batches: the next batch cuts again
    bool m_toldDrop = false;  // the log file has heard of left-out lines on this connection
    bool m_toldCut = false;   // ... and of cut lines
    QTimer* m_heartbeatTimer = nullptr;
    QTimer* m_logTimer = nullptr;
};
