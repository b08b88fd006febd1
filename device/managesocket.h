#pragma once
// The one TCP connection to the script app on the phone: requests out, the
// phone's frames in, heartbeat and reconnect, log batching and screenshots.
// Lives in the device-link worker's thread; reports only through signals.

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "device/framecutter.h"

class QTcpSocket;
class QTextCodec;
class QTimer;

// The UTF-8 codec every text from the phone is decoded with.
extern QTextCodec* g_text_code;

// Flags that another thread sets while the link's thread may be busy in a
// blocking wait; shared so that setting them never touches the link object.
struct LinkFlags
{
    std::atomic<bool> paused{false};       // silence the link until the next TCP connection
    std::atomic<bool> stopConnect{false};  // give up the pending connection attempt
};

class ManageSocket : public QObject
{
    Q_OBJECT
public:
    static constexpr int kChunkSize = 24576;
    static constexpr int kConnectWaitMs = 5000;
    static constexpr int kReconnectWaitMs = 2000;
    static constexpr int kReconnectTries = 4;
    static constexpr int kWriteWaitMs = 30000;
    static constexpr int kHeartbeatMs = 10000;
    static constexpr int kLogBatchMs = 600;
    static constexpr int kMaxBatch = 1000;
    static constexpr int kBacklogLimit = 10000;  // queued beyond a batch before the cut
    static constexpr int kBacklogKeep = 2000;    // newest lines kept by the cut
    static constexpr quint64 kMaxScreenshot = 64ull * 1024 * 1024;

    explicit ManageSocket(QObject* parent, std::shared_ptr<LinkFlags> flags = {});
    ~ManageSocket() override;

    bool connectHost(const QString& ip, quint16 port, bool reportFailure);
    void getDeviceName();
    // Uploads a package file; false when the file cannot be opened.
    bool runScript(const QString& path);
    void stopRun();
    void catchScreen(int orientation);
    void disConnectLink();
    bool isConnected() const { return m_connected; }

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
    // separators of the saved-device list) and control characters become '_'.
    static QString sanitizeDeviceName(const QString& name);

    // The computer's address on the link when the phone first answered.
    QString localAddress() const { return m_localAddress; }

signals:
    void connected(bool connected);
    void stopRunning(int state);
    void logMessage(const QString& text);
    void logMessages(QStringList lines);
    void changeDeviceName(const QString& name, const QString& appVersion);
    void getCatchScreen(const QString& path);
    void sockError();

private slots:
    void readMessage();
    void connectSucced();
    void displayError(QAbstractSocket::SocketError error);
    void heartbeatTimeout();
    void showLogTimeout();

private:
    bool sendFrame(const QByteArray& message, bool needConnected);
    bool openConnection(int ms);
    bool waitWritten(int ms, bool stopWhenPaused);
    bool readUnit(const QByteArray& payload);
    void onLogText(const QString& text);
    void onScreenChunk(quint64 size, const QByteArray& bytes);
    QString saveScreenshot();
    void recordLocalAddress();

    std::shared_ptr<LinkFlags> m_flags;
    QTcpSocket* m_socket = nullptr;
    QString m_host;
    quint16 m_port = 0;
    FrameCutter m_cutter;
    QByteArray m_screen;
    bool m_refusingScreen = false;
    bool m_connected = false;
    QString m_deviceName;
    QString m_appVersion;
    QString m_localAddress;
    bool m_closed = false;
    int m_missedHeartbeats = 0;
    QStringList m_logQueue;
    bool m_logBacklogCut = false;  // the queue was cut since the last batch
    QTimer* m_heartbeatTimer = nullptr;
    QTimer* m_logTimer = nullptr;
};
