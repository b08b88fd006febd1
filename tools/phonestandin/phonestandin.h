#pragma once
// A stand-in for the script app on the phone, for trying the run flow and
// for tests without a phone.  It speaks the phone's side of the link:
//  - TCP: takes the computer's frames (4-byte little-endian length, then one
//    message), answers with frames that start with the marker 's'; answers
//    device information and heartbeats, receives a script package in chunks,
//    checks and unpacks it and runs its entry script with the lua5.3
//    interpreter (LuaSocket available), sending every printed line as a log
//    message plus the started and stopped answers; answers stop; sends a
//    screenshot in chunks.
//  - UDP: answers the discovery probe with "name:port".
// It binds only to loopback addresses (127.0.0.0/8).  For tests it can
// misbehave on purpose (see Misbehaviour).
//
// The object and its sockets live in one thread; call its slots there (or
// through StandInHost, which runs it on a thread of its own).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

class PhoneStandIn : public QObject
{
    Q_OBJECT
public:
    enum class Misbehaviour {
        None,
        NoMarker,       // frames without the marker byte
        Bit31Length,    // frame lengths with bit 31 set
        ZeroLength,     // an empty frame before every frame
        ByteByByte,     // every frame written one byte at a time
        TwoInOne,       // two frames joined into one write
        MissingFields,  // answers without their required fields
        Silence,        // reads everything, answers nothing
        RemoteClose,    // closes the connection after the first answer
        StallReads,     // stops reading: the computer's writes back up
        ScreenOverrun,  // a screenshot as two chunks that overrun its size, then whole in one
        ScreenCut,      // half a screenshot, then nothing more of it (heartbeats still answered)
        ScreenLate,     // a screenshot's first half answers its request, the rest comes ahead of
                        // the next request's picture, which comes whole
        DebugReset,     // a debug package's debugger connection is reset once the script runs
        RefusePackages, // every package is refused: an error line and the stopped answer
        StopLate        // a stop ends the script at once, and is answered only later (stop delay)
    };
    static bool misbehaviourFromName(const QString& name, Misbehaviour* out);
    static QStringList misbehaviourNames();

    struct Options
    {
        QHostAddress address{QStringLiteral("127.0.0.1")};
        quint16 tcpPort = 12121;       // 0: a free port
        bool udp = true;
        quint16 udpPort = 45757;       // 0: a free port
        QString name = QStringLiteral("Stand-in phone");
        QString appVersion = QStringLiteral("2.1.0");
        QString screenshotFile;        // empty: a generated picture
        int screenshotChunk = 65536;
        QString luaProgram = QStringLiteral("lua5.3");
        QString workDir;               // empty: a temporary folder
        bool runScripts = true;        // false: receive and check packages only
        bool verbose = false;
        Misbehaviour misbehaviour = Misbehaviour::None;
        // How long a phone that answers stops late (StopLate) takes; negative:
        // until sendHeldStopAnswer.
        int stopAnswerDelayMs = 6000;
    };

    static const char* const kProbe;
    // What a running script prints may wait for the computer up to this
    // many bytes; lines beyond are left out and counted, and a line that
    // says how many goes once the computer has taken most of the rest.  So
    // the answer to a stop never waits behind a flood of output.
    static constexpr qint64 kMostQueuedOutput = 256 * 1024;
    // The system's send buffer of the connection is kept as small: what it
    // holds waits ahead of a stop's answer too.
    static constexpr int kSendBuffer = 64 * 1024;
    // A package is written to its file in pieces of about this size.
    static constexpr int kPackageWriteBytes = 1024 * 1024;

    explicit PhoneStandIn(const Options& options, QObject* parent = nullptr);
    ~PhoneStandIn() override;

    // Binds the sockets; false with the reason when that fails or the
    // address is not a loopback address.
    bool start(QString* error);

    quint16 tcpPort() const;
    quint16 udpPort() const;
    const Options& options() const { return m_options; }

    // What the script printed: lines read from it, lines left out because
    // the computer did not take them, and the most bytes that ever waited
    // in the stand-in for the computer.  Read in the stand-in's thread.
    qint64 scriptLines() const { return m_scriptLines; }
    qint64 droppedLines() const { return m_droppedTotal; }
    qint64 mostQueuedBytes() const { return m_mostQueued; }

    // Checks a complete package file and unpacks its scripts into folder;
    // returns the entry script's path, or empty with the reason in error.
    static QString unpackPackage(const QString& packageFile, const QString& folder, QString* error);

public slots:
    void setMisbehaviour(PhoneStandIn::Misbehaviour m);
    void setName(const QString& name);
    // Overrides the answer to the discovery probe (empty: the normal one).
    void setProbeAnswer(const QByteArray& answer);
    // Writes bytes as they are, or one message as a phone frame.
    void sendRaw(const QByteArray& bytes);
    void sendMessage(const QByteArray& serialized);
    void sendDeviceInfo();
    void sendLog(const QString& text);
    void sendLogs(const QStringList& lines);
    void sendStarted();
    void sendStopped();
    // The oldest stop answer a phone that answers stops late holds.
    void sendHeldStopAnswer();
    void setStopAnswerDelay(int ms) { m_options.stopAnswerDelayMs = ms; }
    // Sends picture bytes in chunks; announced 0 means the true size.
    void sendScreenshot(const QByteArray& bytes, int chunk, quint64 announced = 0);
    void closeClient();
    // Whether requestReceived carries package chunks whole (default) or
    // only their first bytes.
    void setRecordChunks(bool whole) { m_recordChunks = whole; }
    // Stops taking new connections (the current one stays open).
    void stopListening();

signals:
    void clientConnected();
    void clientDisconnected();
    // serialized: the message as received, without the frame head.
    void requestReceived(int subcmd, QByteArray frame);
    void packageReceived(QString scriptName, qint64 size, QString error);
    void scriptStarted(QString entry);
    void scriptFinished(int exitCode);
    void probeReceived(QHostAddress from, quint16 port);

private slots:
    void onNewConnection();
    void onReadyRead();
    void onDatagrams();
    void onScriptOutput();
    void onScriptError();
    void onScriptFinished();
    void flushHeld();

private:
    void handleMessage(const QByteArray& buffer, int start, int length);
    void onPackageChunk(const QString& scriptName, quint64 total, const std::string& bytes);
    void finishPackage();
    void writePendingPackage();
    // Says why a package is not run, and that no script runs.
    void refusePackage(const QString& why);
    // Runs the entry script of a package whose scripts lie in scripts.
    void runEntry(const QString& entry, const QString& scripts);
    void stopScript(bool answer);
    // Ends the script, with the answer to the stop held (StopLate).
    void stopLate();
    void writeFrame(const QByteArray& payload);
    // A line the script printed: left out while the computer has not taken
    // what waits already.
    void sendScriptLine(const QString& text);
    // The line that says how many lines were left out, when some were.
    void sendDroppedNote();
    void onBytesWritten();
    void writeBytes(const QByteArray& bytes);
    void note(const QString& text);
    QByteArray screenshotBytes(int orientation) const;

    Options m_options;
    QTcpServer* m_server = nullptr;
    QUdpSocket* m_udp = nullptr;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    QByteArray m_probeAnswer;
    QByteArray m_held;
    QTimer* m_holdTimer = nullptr;
    bool m_answeredOnce = false;
    QByteArray m_screenRest;   // the late rest of a screenshot (ScreenLate)
    quint64 m_screenRestSize = 0;
    bool m_recordChunks = true;

    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_workDir;
    int m_runCount = 0;

    // The package being received.
    std::unique_ptr<QFile> m_package;
    QByteArray m_packagePending;  // received, not yet written to m_package
    QString m_packageName;
    quint64 m_packageTotal = 0;
    quint64 m_packageHave = 0;

    QProcess* m_script = nullptr;
    bool m_endUntold = false;  // the script's end is not reported (its stop's answer is held)
    int m_heldStops = 0;
    QByteArray m_outLine;
    QByteArray m_errLine;
    qint64 m_scriptLines = 0;
    qint64 m_dropped = 0;        // left out since the last note
    qint64 m_droppedTotal = 0;
    qint64 m_mostQueued = 0;
};

Q_DECLARE_METATYPE(PhoneStandIn::Misbehaviour)
