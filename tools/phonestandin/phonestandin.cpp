/*
 * Emulates the phone's script app for tests: a TCP server keeps one computer connection at a time,
 * splits its bytes into length-prefixed protobuf requests and answers them with framed messages,
 * while an optional UDP socket answers the discovery probe. Package chunks are collected into one
 * file in the work folder, then checked and unpacked in two stages (outer zip, then bin.qmc), and
 * the entry script runs under the Lua interpreter as a child process whose output lines go back as
 * log messages. Every framed answer passes through writeFrame and writeBytes, where the chosen
 * Misbehaviour can change framing, timing or content, and setMisbehaviour switches it while
 * running. State kept across calls includes the receive buffer, the package being received, the
 * running script, and counters of dropped lines and held stop answers.
 */
#include "tools/phonestandin/phonestandin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QNetworkDatagram>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <poll.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include "VornHelper/VornScriptIDE.pb.h"
#include "base/childprocess.h"

using VornProto::VornScriptIDEProto;

// onDatagrams compares each datagram with exactly these bytes; any other datagram is ignored.
const char* const PhoneStandIn::kProbe = "vornIDE PC is looking for WIFI devices";

namespace {

// Largest request body accepted, 64 MiB; a larger length prefix makes onReadyRead abort the
// connection.
constexpr quint32 kMaxRequest = 64u * 1024u * 1024u;

// The partial variant serializes without checking required fields, so answers thinned out by
// MissingFields still go out.
QByteArray serialize(const VornScriptIDEProto& m)
{
    std::string s;
    m.SerializePartialToString(&s);
    return QByteArray(s.data(), int(s.size()));
}

// Every answer starts with result 0 and the given subcmd; the caller then fills the matching
// sub-message.
VornScriptIDEProto answer(int subcmd)
{
    VornScriptIDEProto m;
    m.set_result(0);
    m.set_subcmd(subcmd);
    return m;
}

// The single table behind both misbehaviourFromName and misbehaviourNames, so the help text lists
// exactly the names that are accepted; built once, on the first call.
const QList<QPair<QString, PhoneStandIn::Misbehaviour>>& names()
{
    using M = PhoneStandIn::Misbehaviour;
    static const QList<QPair<QString, M>> list = {
        {"none", M::None}, {"no-marker", M::NoMarker}, {"bit31", M::Bit31Length},
        {"zero-length", M::ZeroLength}, {"byte-by-byte", M::ByteByByte},
        {"two-in-one", M::TwoInOne}, {"missing-fields", M::MissingFields},
        {"silence", M::Silence}, {"close", M::RemoteClose}, {"stall", M::StallReads},
        {"screen-overrun", M::ScreenOverrun}, {"screen-cut", M::ScreenCut},
        {"screen-late", M::ScreenLate}, {"stop-late", M::StopLate},
        {"debug-reset", M::DebugReset}, {"refuse", M::RefusePackages}};
    return list;
}

// An entry name from an archive, as a path inside folder; empty when it
// would leave the folder.
QString insidePath(const QString& folder, const QString& entry)
{
    // Refuses absolute names with either separator and any name with a colon, such as a drive
    // letter.
    if (entry.isEmpty() || entry.startsWith('/') || entry.startsWith('\\') || entry.contains(':'))
        return QString();
    // Backslashes become slashes before the split, so "a\..\b" is caught by the ".." test, and
    // empty parts are dropped, so "a//b" becomes "a/b".
    const QStringList parts = QString(entry).replace('\\', '/').split('/', Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        if (p == QLatin1String(".."))
            return QString();
    }
    // Example: folder "/w/run-1" and entry "lib\m.lua" give "/w/run-1/lib/m.lua"; "lib/../../x"
    // gives an empty string.
    return QDir(folder).filePath(parts.join('/'));
}

// Extracts every entry of a zip archive into folder; false with the reason
// on the first bad entry.
bool extractAll(QIODevice* archive, const QString& folder, QString* error)
{
    QuaZip zip(archive);
    // The program writes entry names in UTF-8.
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("not a zip archive");
        return false;
    }
    // The result is not checked; a folder that cannot be made surfaces when the output file fails
    // to open.
    QDir().mkpath(folder);
    // Stops at the first failure, and entries already written stay on disk.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // The entry's whole name: the archive library's own getter cuts a
        // name at 256 bytes, which would unpack a deep file elsewhere.
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            *error = QStringLiteral("damaged archive directory");
            return false;
        }
        const QString name = info.name;
        const QString target = insidePath(folder, name);
        if (target.isEmpty()) {
            *error = QStringLiteral("archive entry outside the package: %1").arg(name);
            return false;
        }
        // A name ending in '/' is a directory entry: it is created and nothing is read from it.
        if (name.endsWith('/')) {
            QDir().mkpath(target);
            continue;
        }
        // Parent folders are created here as well, because an archive need not list its
        // directories as entries of their own.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read archive entry %1").arg(name);
            return false;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1").arg(target);
            return false;
        }
        // Copies in 64 KiB blocks, so a large entry is never held in memory whole; an empty block
        // with a zip error ends the loop, and the error is reported after the close.
        while (!in.atEnd()) {
            const QByteArray block = in.read(1 << 16);
            if (block.isEmpty() && in.getZipError() != 0)
                break;
            out.write(block);
        }
        in.close();
        if (in.getZipError() != 0) {
            *error = QStringLiteral("damaged archive entry %1").arg(name);
            return false;
        }
    }
    return true;
}

} // namespace

// Linear search of the shared table; *out is left untouched when the name is unknown.
bool PhoneStandIn::misbehaviourFromName(const QString& name, Misbehaviour* out)
{
    for (const auto& p : names()) {
        if (p.first == name) {
            *out = p.second;
            return true;
        }
    }
    return false;
}

QStringList PhoneStandIn::misbehaviourNames()
{
    QStringList list;
    for (const auto& p : names())
        list << p.first;
    return list;
}

PhoneStandIn::PhoneStandIn(const Options& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_holdTimer(new QTimer(this))
{
    // Registers the enum with the meta-type system, so Misbehaviour values can pass through
    // QVariant and queued connections.
    qRegisterMetaType<PhoneStandIn::Misbehaviour>();
    // The hold timer serves TwoInOne: a first frame waits at most 100 ms for a second one before
    // it goes out alone.
    m_holdTimer->setSingleShot(true);
    m_holdTimer->setInterval(100);
    connect(m_holdTimer, &QTimer::timeout, this, &PhoneStandIn::flushHeld);
}

PhoneStandIn::~PhoneStandIn()
{
    if (m_script) {
        m_script->disconnect(this);
        m_script->kill();
        m_script->waitForFinished(2000);
    }
}

bool PhoneStandIn::start(QString* error)
{
    const QHostAddress& a = m_options.address;
    // A null address, such as the one unparsable text gives, fails this test too.
    if (a.protocol() != QAbstractSocket::IPv4Protocol || !a.isLoopback()) {
        *error = QStringLiteral("the stand-in binds only to loopback addresses (127.0.0.x), not %1").arg(a.toString());
        return false;
    }
    if (m_options.workDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        m_workDir = m_tempDir->path();
    } else {
        m_workDir = m_options.workDir;
        QDir().mkpath(m_workDir);
    }
    m_server = new QTcpServer(this);
    // A port of 0 in the options lets the system choose; tcpPort() reads the bound port back from
    // the server.
    if (!m_server->listen(a, m_options.tcpPort)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3").arg(a.toString()).arg(m_options.tcpPort).arg(m_server->errorString());
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &PhoneStandIn::onNewConnection);
    if (m_options.udp) {
        m_udp = new QUdpSocket(this);
        if (!m_udp->bind(a, m_options.udpPort)) {
            *error = QStringLiteral("cannot bind UDP %1:%2: %3").arg(a.toString()).arg(m_options.udpPort).arg(m_udp->errorString());
            return false;
        }
        connect(m_udp, &QUdpSocket::readyRead, this, &PhoneStandIn::onDatagrams);
    }
    note(QStringLiteral("listening on %1 TCP %2%3").arg(a.toString()).arg(tcpPort())
             .arg(m_udp ? QStringLiteral(", UDP %1").arg(udpPort()) : QString()));
    return true;
}

quint16 PhoneStandIn::tcpPort() const
{
    // Also 0 after a failed listen, since the server object then exists but is bound to no port.
    return m_server ? m_server->serverPort() : 0;
}

quint16 PhoneStandIn::udpPort() const
{
    return m_udp ? m_udp->localPort() : 0;
}

void PhoneStandIn::note(const QString& text)
{
    if (m_options.verbose)
        qInfo().noquote() << "stand-in:" << text;
}

// While stalling, the socket takes only a little into its buffer, so that
// TCP pushes back on the computer instead of the stand-in's memory growing.
static constexpr qint64 kStallBuffer = 64 * 1024;

void PhoneStandIn::setMisbehaviour(Misbehaviour m)
{
    // Must be read before the assignment: only the change from StallReads to something else needs
    // the queued read below.
    const bool wasStalling = m_options.misbehaviour == Misbehaviour::StallReads;
    m_options.misbehaviour = m;
    // Resetting lets RemoteClose close the next connection once more after a switch.
    m_answeredOnce = false;
    if (m_client)
        m_client->setReadBufferSize(m == Misbehaviour::StallReads ? kStallBuffer : 0);
    if (wasStalling && m != Misbehaviour::StallReads)
        QMetaObject::invokeMethod(this, &PhoneStandIn::onReadyRead, Qt::QueuedConnection);
}

void PhoneStandIn::setName(const QString& name)
{
    m_options.name = name;
}

void PhoneStandIn::setProbeAnswer(const QByteArray& answer)
{
    m_probeAnswer = answer;
}

// ---------------------------------------------------------------------------
// TCP

void PhoneStandIn::onNewConnection()
{
    // Takes every pending connection; when several arrive at once only the last one stays.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        // One computer at a time: a new connection (a reconnect) replaces
        // the old one.
        if (m_client) {
            // Disconnected before the abort, so the old socket's disconnected signal reaches
            // neither the lambda below nor clientDisconnected.
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = s;
        // A partial request left from the old connection would otherwise be read as the start of
        // the new one.
        m_buffer.clear();
        m_answeredOnce = false;
        if (m_options.misbehaviour == Misbehaviour::StallReads)
            s->setReadBufferSize(kStallBuffer);
        s->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBuffer);
        connect(s, &QTcpSocket::readyRead, this, &PhoneStandIn::onReadyRead);
        connect(s, &QTcpSocket::bytesWritten, this, &PhoneStandIn::onBytesWritten);
        // Only the current client's end is reported; every socket is deleted later, whichever it
        // is.
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            if (m_client == s) {
                note(QStringLiteral("computer disconnected"));
                emit clientDisconnected();
            }
            s->deleteLater();
        });
        note(QStringLiteral("computer connected from %1").arg(s->peerAddress().toString()));
        emit clientConnected();
    }
}

void PhoneStandIn::closeClient()
{
    // A frame TwoInOne holds goes out first, then what is queued is flushed and the connection
    // closes once the writes are sent.
    flushHeld();
    if (m_client) {
        m_client->flush();
        m_client->disconnectFromHost();
    }
}

void PhoneStandIn::stopListening()
{
    if (m_server)
        m_server->close();
}

void PhoneStandIn::onReadyRead()
{
    // With StallReads nothing is read, so the capped socket buffer fills and TCP stops the sender.
    if (!m_client || m_options.misbehaviour == Misbehaviour::StallReads)
        return;
    // Straight into the buffer: packages are large.
    const qint64 available = m_client->bytesAvailable();
    if (available > 0) {
        const int old = m_buffer.size();
        // Grown first and read straight into its end, then cut back at 501 to what read returned,
        // because it may return less than available or -1.
        m_buffer.resize(old + int(available));
        const qint64 got = m_client->read(m_buffer.data() + old, available);
        m_buffer.resize(old + int(qMax<qint64>(got, 0)));
    }
    int pos = 0;
    // A request is a 4-byte little-endian length followed by that many bytes of protobuf. Example:
    // 05 00 00 00 and five bytes make one request of length 5, and pos advances by 9.
    while (m_buffer.size() - pos >= 4) {
        const quint32 n = qFromLittleEndian<quint32>(m_buffer.constData() + pos);
        if (n > kMaxRequest) {
            note(QStringLiteral("request length %1 refused; closing").arg(n));
            m_buffer.clear();
            m_client->abort();
            return;
        }
        // An incomplete request waits for more bytes; the 64-bit sum cannot overflow even for a
        // length near the limit.
        if (quint64(m_buffer.size() - pos) < 4ull + n)
            break;
        const int start = pos;
        pos += 4 + int(n);
        // Gets the whole buffer and offsets instead of a copy, since package chunks are large.
        handleMessage(m_buffer, start, int(n));
        // When the client is gone after a request, the rest of the buffer is left unprocessed.
        if (!m_client)
            return;
    }
    // Handled requests are removed once at the end, so a burst of many small requests does not
    // copy the tail of the buffer each time.
    m_buffer.remove(0, pos);
}

void PhoneStandIn::handleMessage(const QByteArray& buffer, int start, int length)
{
    VornScriptIDEProto m;
    // The body starts after the 4-byte length.
    const bool parsed = m.ParseFromArray(buffer.constData() + start + 4, length);
    // The frame as received goes to the recorders; a package chunk's bytes
    // only when someone listens (they are large).
    static const QMetaMethod signal = QMetaMethod::fromSignal(&PhoneStandIn::requestReceived);
    if (isSignalConnected(signal)) {
        // Package chunks are recorded with at most 64 body bytes unless m_recordChunks is set; an
        // unreadable frame is recorded whole with subcmd -1.
        const bool chunk = parsed && m.subcmd() == 3 && !m_recordChunks;
        emit requestReceived(parsed ? m.subcmd() : -1,
                             chunk ? buffer.mid(start, 4 + qMin(length, 64)) : buffer.mid(start, 4 + length));
    }
    if (!parsed) {
        note(QStringLiteral("unreadable request of %1 bytes").arg(length));
        return;
    }
    // Silence withholds answers only: package chunks are still stored, and StopLate still handles
    // a stop.
    const bool silent = m_options.misbehaviour == Misbehaviour::Silence;
    switch (m.subcmd()) {
    case 19:  // device information, also the heartbeat
        if (!silent)
            sendDeviceInfo();
        // RemoteClose answers the first device-information request and then closes; later ones are
        // answered normally until a new connection or setMisbehaviour resets m_answeredOnce.
        if (m_options.misbehaviour == Misbehaviour::RemoteClose && !m_answeredOnce) {
            m_answeredOnce = true;
            closeClient();
        }
        break;
    case 3: {  // a package chunk
        const auto& play = m.script_play_req();
        const auto& file = play.file_object();
        onPackageChunk(QString::fromStdString(play.script_name()), file.size(), file.file_bytes());
        break;
    }
    case 5:  // stop
        if (m_options.misbehaviour == Misbehaviour::StopLate)
            stopLate();
        else if (!silent)
            stopScript(true);
        break;
    case 21:  // screen capture
        if (!silent) {
            note(QStringLiteral("screenshot, orientation %1").arg(m.device_screen_req().script_coordinate()));
            const QByteArray picture = screenshotBytes(m.device_screen_req().script_coordinate());
            const quint64 size = quint64(picture.size());
            if (m_options.misbehaviour == Misbehaviour::ScreenOverrun) {
                // Two thirds twice run past the size; the whole picture
                // follows in one chunk.
                const QByteArray part = picture.left(picture.size() * 2 / 3);
                // Example: a 900-byte picture gives a 600-byte part; the two parts each announce
                // 900 but bring 1200 bytes between them, and then the whole 900 follows.
                sendScreenshot(part, part.size(), size);
                sendScreenshot(part, part.size(), size);
                sendScreenshot(picture, picture.size());
            } else if (m_options.misbehaviour == Misbehaviour::ScreenCut) {
                // Half of the bytes, announced with the full size; nothing else follows.
                sendScreenshot(picture.left(picture.size() / 2), m_options.screenshotChunk, size);
            } else if (m_options.misbehaviour == Misbehaviour::ScreenLate) {
                if (!m_screenRest.isEmpty()) {
                    // The rest of the last picture, then this request's own.
                    sendScreenshot(m_screenRest, m_options.screenshotChunk, m_screenRestSize);
                    m_screenRest.clear();
                    sendScreenshot(picture, m_options.screenshotChunk);
                } else {
                    // Whole chunks of the first half: with the next picture's
                    // first chunks the rest adds up to the picture's size.
                    const int chunk = qMax(1, m_options.screenshotChunk);
                    // Example: a 300,000-byte picture with 65,536-byte chunks: 300000/2/65536 is
                    // 2, so half is 131,072, and the other 168,928 bytes go out before the next
                    // request's picture, announced with this picture's size; a chunk larger than
                    // half the picture still sends one whole chunk.
                    const int half = qMax(1, picture.size() / 2 / chunk) * chunk;
                    sendScreenshot(picture.left(half), chunk, size);
                    m_screenRest = picture.mid(half);
                    m_screenRestSize = size;
                }
            } else {
                sendScreenshot(picture, m_options.screenshotChunk);
            }
        }
        break;
    default:
        note(QStringLiteral("request %1 ignored").arg(m.subcmd()));
        break;
    }
}

void PhoneStandIn::writeBytes(const QByteArray& bytes)
{
    // Frames are dropped while no computer is connected.
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState)
        return;
    // ByteByByte blocks the event loop: each byte is written, pushed out for up to 100 ms, then
    // followed by a 200 µs pause, so a 1000-byte frame takes at least 0.2 s.
    if (m_options.misbehaviour == Misbehaviour::ByteByByte) {
        for (char c : bytes) {
            m_client->write(&c, 1);
            // Waited for natively: Qt's own wait would read and answer a
            // request in the middle of this frame, and so break it.
            QElapsedTimer waited;
            waited.start();
            while (m_client->bytesToWrite() > 0 && waited.elapsed() < 100) {
                m_client->flush();
                if (m_client->bytesToWrite() == 0)
                    break;
                // Waits at most 10 ms on the raw descriptor for room to write.
                pollfd p{int(m_client->socketDescriptor()), POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
            QThread::usleep(200);
        }
        return;
    }
    m_client->write(bytes);
    // Keeps the largest amount of output that was ever waiting to be sent.
    m_mostQueued = qMax(m_mostQueued, m_client->bytesToWrite());
}

void PhoneStandIn::sendScriptLine(const QString& text)
{
    // Counts every line of the script, sent or dropped.
    ++m_scriptLines;
    // Past kMostQueuedOutput waiting bytes a line is only counted, so a fast-printing script
    // cannot grow the output queue without limit.
    if (m_client && m_client->bytesToWrite() >= kMostQueuedOutput) {
        ++m_dropped;
        ++m_droppedTotal;
        return;
    }
    // An earlier count of dropped lines goes out before this line, so the note stands where the
    // gap was.
    sendDroppedNote();
    sendLog(text);
}

void PhoneStandIn::sendDroppedNote()
{
    if (m_dropped == 0)
        return;
    // Taken and zeroed first, so each dropped line is reported once.
    const qint64 count = m_dropped;
    m_dropped = 0;
    note(QStringLiteral("%1 lines of the script left out: the computer did not take them").arg(count));
    sendLog(QStringLiteral("%1 lines left out: the computer took them more slowly than the script printed them")
                .arg(count));
}

void PhoneStandIn::onBytesWritten()
{
    // Once the computer has taken most of what waited, it hears how much
    // was left out (the next line goes behind that note).
    if (m_dropped > 0 && m_client && m_client->bytesToWrite() <= kMostQueuedOutput / 2)
        sendDroppedNote();
}

void PhoneStandIn::flushHeld()
{
    // Stopped first, so a pending timeout cannot send the same bytes again; the held bytes are
    // cleared before writing because writeBytes can take long under ByteByByte.
    m_holdTimer->stop();
    if (!m_held.isEmpty()) {
        const QByteArray bytes = m_held;
        m_held.clear();
        writeBytes(bytes);
    }
}

void PhoneStandIn::writeFrame(const QByteArray& payload)
{
    // Normal frame: 's', a 4-byte little-endian length and the payload; a 10-byte payload gives
    // 's' 0A 00 00 00 and the 10 bytes.
    QByteArray frame;
    auto appendLength = [&frame](quint32 n) {
        char le[4];
        qToLittleEndian<quint32>(n, le);
        frame.append(le, 4);
    };
    switch (m_options.misbehaviour) {
    // NoMarker leaves out the leading 's'.
    case Misbehaviour::NoMarker:
        appendLength(quint32(payload.size()));
        frame.append(payload);
        break;
    // Sets the top bit of the length: 10 becomes 0x8000000A.
    case Misbehaviour::Bit31Length:
        frame.append('s');
        appendLength(quint32(payload.size()) | 0x80000000u);
        frame.append(payload);
        break;
    // A frame of length 0 comes before the real one.
    case Misbehaviour::ZeroLength:
        frame.append('s');
        appendLength(0);
        frame.append('s');
        appendLength(quint32(payload.size()));
        frame.append(payload);
        break;
    default:
        frame.append('s');
        appendLength(quint32(payload.size()));
        frame.append(payload);
        break;
    }
    // TwoInOne holds the first frame and sends it together with the second in one write; a frame
    // left alone goes out when the hold timer fires after 100 ms.
    if (m_options.misbehaviour == Misbehaviour::TwoInOne) {
        if (m_held.isEmpty()) {
            m_held = frame;
            m_holdTimer->start();
        } else {
            m_held.append(frame);
            flushHeld();
        }
        return;
    }
    writeBytes(frame);
}

// Bypasses framing and every misbehaviour, including TwoInOne's hold, so these bytes can overtake
// a held frame.
void PhoneStandIn::sendRaw(const QByteArray& bytes)
{
    if (m_client && m_client->state() == QAbstractSocket::ConnectedState)
        m_client->write(bytes);
}

void PhoneStandIn::sendMessage(const QByteArray& serialized)
{
    writeFrame(serialized);
}

void PhoneStandIn::sendDeviceInfo()
{
    auto m = answer(20);
    auto* info = m.mutable_device_info_res();
    info->set_device_name(m_options.name.toStdString());
    // MissingFields leaves out the app version; the name is always set.
    if (m_options.misbehaviour != Misbehaviour::MissingFields)
        info->set_app_version(m_options.appVersion.toStdString());
    writeFrame(serialize(m));
}

void PhoneStandIn::sendLog(const QString& text)
{
    auto m = answer(9);
    auto* log = m.mutable_log_response_req();
    if (m_options.misbehaviour != Misbehaviour::MissingFields)
        log->set_log_text(text.toStdString());
    writeFrame(serialize(m));
}

void PhoneStandIn::sendLogs(const QStringList& lines)
{
    for (const QString& line : lines)
        sendLog(line);
}

void PhoneStandIn::sendStarted()
{
    // A drop count still waiting from an earlier script goes out before the start answer.
    sendDroppedNote();
    auto m = answer(4);
    m.mutable_script_play_res();
    writeFrame(serialize(m));
}

void PhoneStandIn::sendStopped()
{
    // The count of what was left out comes before the end of the script.
    sendDroppedNote();
    auto m = answer(6);
    m.mutable_script_stop_res();
    writeFrame(serialize(m));
}

void PhoneStandIn::sendScreenshot(const QByteArray& bytes, int chunk, quint64 announced)
{
    if (chunk <= 0)
        chunk = 65536;
    // An announced size of 0 means the bytes' own size. Example: 150,000 bytes in 65,536-byte
    // chunks give three messages of 65,536, 65,536 and 18,928 bytes, each claiming 150,000.
    const quint64 size = announced ? announced : quint64(bytes.size());
    // The pos == 0 test makes an empty picture still send one message with no bytes; the break at
    // 780 then ends the loop.
    for (int pos = 0; pos < bytes.size() || pos == 0; pos += chunk) {
        auto m = answer(22);
        auto* file = m.mutable_device_screen_res()->mutable_catch_screen();
        file->set_id(1);
        file->set_filetype(VornProto::FT_PNG);
        if (m_options.misbehaviour != Misbehaviour::MissingFields)
            file->set_size(size);
        const QByteArray part = bytes.mid(pos, chunk);
        file->set_file_bytes(part.constData(), size_t(part.size()));
        writeFrame(serialize(m));
        if (bytes.isEmpty())
            break;
    }
}

QByteArray PhoneStandIn::screenshotBytes(int orientation) const
{
    // The file is read again on each request; when it cannot be opened, the generated picture is
    // used instead.
    if (!m_options.screenshotFile.isEmpty()) {
        QFile f(m_options.screenshotFile);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    // A small generated picture: colour bands a colour tool can find.  The
    // screen as the phone is held: upright with its home button at the
    // bottom (0), on its side with the button at the right (1) or left (2).
    const bool upright = orientation != 1 && orientation != 2;
    // Upright gives 320×480; on its side gives 480×320.
    QImage image(upright ? 320 : 480, upright ? 480 : 320, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 255) / image.width(), (y * 255) / image.height(), (y / 60) % 2 ? 200 : 40);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// ---------------------------------------------------------------------------
// Packages and scripts

void PhoneStandIn::onPackageChunk(const QString& scriptName, quint64 total, const std::string& bytes)
{
    // A chunk with another total or script name starts a new package; the unfinished file is
    // closed and its pending bytes are discarded.
    if (m_package && (total != m_packageTotal || scriptName != m_packageName)) {
        note(QStringLiteral("package %1 broken off by a new one").arg(m_packageName));
        m_package.reset();
        m_packagePending.clear();
    }
    if (!m_package) {
        // Every package goes to the same file, which is truncated on each start.
        m_package = std::make_unique<QFile>(QDir(m_workDir).filePath(QStringLiteral("incoming.qmr")));
        if (!m_package->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            emit packageReceived(scriptName, qint64(total), QStringLiteral("cannot store the package"));
            m_package.reset();
            refusePackage(QStringLiteral("cannot store the package"));
            return;
        }
        m_packageName = scriptName;
        m_packageTotal = total;
        m_packageHave = 0;
        m_packagePending.clear();
        m_packagePending.reserve(kPackageWriteBytes);
        note(QStringLiteral("receiving package %1, %2 bytes").arg(scriptName).arg(total));
    }
    // Stored in large writes, as a receiver of a large file does (a write
    // per chunk would make the stand-in, not the link, what an upload
    // measures).
    m_packagePending.append(bytes.data(), int(bytes.size()));
    if (m_packagePending.size() >= kPackageWriteBytes)
        writePendingPackage();
    // Counted after the append, so an overrun is caught even when the last chunk was already
    // written. Example: total 100 with two 60-byte chunks gives 120, and the package is refused.
    m_packageHave += quint64(bytes.size());
    if (m_packageHave > m_packageTotal) {
        m_package.reset();
        m_packagePending.clear();
        emit packageReceived(scriptName, qint64(m_packageHave), QStringLiteral("more bytes than announced"));
        refusePackage(QStringLiteral("package larger than announced"));
        return;
    }
    // A total of 0 finishes on the first chunk if it is empty; a repeated chunk pushes the count
    // past the total and is refused.
    if (m_packageHave == m_packageTotal)
        finishPackage();
}

void PhoneStandIn::writePendingPackage()
{
    m_package->write(m_packagePending.constData(), m_packagePending.size());
    m_packagePending.resize(0);  // the room stays for the next chunks
}

void PhoneStandIn::finishPackage()
{
    // Writes what is still pending, however small, before the file is closed.
    writePendingPackage();
    const QString path = m_package->fileName();
    const QString name = m_packageName;
    const qint64 size = qint64(m_packageHave);
    m_package->close();
    m_package.reset();

    // The whole package is received first and refused only then.
    if (m_options.misbehaviour == Misbehaviour::RefusePackages) {
        emit packageReceived(name, size, QStringLiteral("refused"));
        refusePackage(QStringLiteral("package refused: this phone takes no package"));
        return;
    }
    if (!m_options.runScripts) {
        // No script runs: receipt is reported with an empty error.
        emit packageReceived(name, size, QString());
        return;
    }
    // An earlier script is killed before unpacking; false because its own finish sends the stop
    // answer.
    stopScript(false);
    QString error;
    // Each run unpacks into a fresh folder, run-1, run-2 and so on, so files of earlier packages
    // do not mix with new ones.
    const QString folder = QDir(m_workDir).filePath(QStringLiteral("run-%1").arg(++m_runCount));
    const QString entry = unpackPackage(path, folder, &error);
    // The error is empty on success.
    emit packageReceived(name, size, error);
    if (entry.isEmpty()) {
        refusePackage(QStringLiteral("package refused: ") + error);
        return;
    }
    runEntry(entry, QDir(folder).filePath(QStringLiteral("src")));
}

void PhoneStandIn::refusePackage(const QString& why)
{
    note(why);
    sendLog(QStringLiteral("error:") + why);
    // No script runs: the computer hears so, as after a script that ended,
    // and its run button turns back from "stop".  A script of an earlier
    // package still running ends first (its end is the report).
    const bool running = m_script != nullptr;
    stopScript(false);
    if (!running)
        sendStopped();
}

QString PhoneStandIn::unpackPackage(const QString& packageFile, const QString& folder, QString* error)
{
    QFile file(packageFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the package");
        return QString();
    }
    // A package is an 8-byte header followed by a zip archive; the header must match byte for
    // byte.
    static const QByteArray header("qmr\0" "000\0", 8);
    if (file.read(8) != header) {
        *error = QStringLiteral("not a script package (bad header)");
        return QString();
    }
    QBuffer outer;
    // The rest of the file is loaded into memory and the zip library reads it from there.
    outer.setData(file.readAll());
    if (!extractAll(&outer, folder, error))
        return QString();

    QFile manifestFile(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!manifestFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the package has no manifest.json");
        return QString();
    }
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    QFile bin(QDir(folder).filePath(QStringLiteral("bin.qmc")));
    if (!bin.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the package has no bin.qmc");
        return QString();
    }
    const QByteArray binBytes = bin.readAll();
    const QString sha1 = manifest.value(QStringLiteral("bin_sha1")).toString();
    const QString actual = QString::fromLatin1(QCryptographicHash::hash(binBytes, QCryptographicHash::Sha1).toHex());
    // A manifest without bin_sha1 skips the check; otherwise it is compared with the hex digest of
    // bin.qmc.
    if (!sha1.isEmpty() && sha1 != actual) {
        *error = QStringLiteral("bin.qmc does not match bin_sha1 of the manifest");
        return QString();
    }
    const QString src = QDir(folder).filePath(QStringLiteral("src"));
    QBuffer inner;
    inner.setData(binBytes);
    if (!extractAll(&inner, src, error))
        return QString();
    // main defaults to "main.lua", and insidePath keeps the entry inside src.
    const QString main = manifest.value(QStringLiteral("main")).toString(QStringLiteral("main.lua"));
    const QString entry = insidePath(src, main);
    if (entry.isEmpty() || !QFileInfo(entry).isFile()) {
        *error = QStringLiteral("entry script %1 not in the package").arg(main);
        return QString();
    }
    return entry;
}

void PhoneStandIn::runEntry(const QString& entry, const QString& scripts)
{
    // The entry's own folder is the working directory, which the prelude's '../ui/' path is
    // relative to.
    const QString src = QFileInfo(entry).absolutePath();
    // The script ends with the stand-in, also when the stand-in is killed.
    m_script = new ChildProcess(this);
    m_script->setWorkingDirectory(src);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The package's own modules first; ";;" keeps the default search path,
    // where LuaSocket lives.
    env.insert(QStringLiteral("LUA_PATH"), QStringLiteral("%1/?.lua;%1/?/init.lua;;").arg(src));
    env.insert(QStringLiteral("PHONE_STANDIN_ENTRY"), QFileInfo(entry).absoluteFilePath());
    // The trailing slash lets kPhoneRun cut the folder off a path and keep a name such as
    // "lib/m.lua".
    env.insert(QStringLiteral("PHONE_STANDIN_SCRIPTS"), QFileInfo(scripts).absoluteFilePath() + QLatin1Char('/'));
    m_script->setProcessEnvironment(env);
    connect(m_script, &QProcess::readyReadStandardOutput, this, &PhoneStandIn::onScriptOutput);
    connect(m_script, &QProcess::readyReadStandardError, this, &PhoneStandIn::onScriptError);
    connect(m_script, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &PhoneStandIn::onScriptFinished);
    connect(m_script, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // On FailedToStart no finished signal follows, so the lambda reports the end itself: a log
        // line, the stop answer and scriptFinished(-1). Other errors are left to finished.
        if (e == QProcess::FailedToStart) {
            sendLog(QStringLiteral("error:cannot start %1").arg(m_options.luaProgram));
            sendStopped();
            m_script->deleteLater();
            m_script = nullptr;
            emit scriptFinished(-1);
        }
    });
    // Unfinished lines of an earlier script are cleared, so they do not join this script's first
    // line.
    m_outLine.clear();
    m_errLine.clear();
    note(QStringLiteral("running %1").arg(entry));
    // The phone's own functions that scripts and the UI preview call: sleep
    // in milliseconds, and a UI context that checks its layout and style
    // files beside the scripts and "shows" them by printing a line.
    static const char kPhonePrelude[] =
        "io.stdout:setvbuf('line') "
        "function sleep(ms) local ok, socket = pcall(require, 'socket') "
        "if ok then socket.sleep((tonumber(ms) or 0) / 1000) end end "
        "UI = {} "
        "function UI.createContext(layout, style) "
        "for _, name in ipairs({layout, style}) do "
        "local f = io.open('../ui/' .. tostring(name), 'rb') "
        "if not f then error('no ui file ' .. tostring(name), 2) end f:close() end "
        "return { show = function() print('showing ' .. layout .. ' with ' .. style) end } end";
    // The phone loads each script of the package as a chunk named by its
    // path below the scripts' folder ("main.lua", "lib/m.lua"), so an error
    // reads '[string "main.lua"]:4: message', the line the output pane
    // opens, and the debugger names the script by that path; it reports
    // the message alone, without the interpreter's name or a traceback.
    // The debugger's own files, which the program packs beside the
    // scripts, keep their file names, as the debugger looks for them.  The
    // entry runs on a stack of its own, as the phone's app calls it: no
    // frame of the stand-in's lies below it in the debugger's call stack.
    static const char kPhoneRun[] =
        "local root = os.getenv('PHONE_STANDIN_SCRIPTS') "
        "local function phoneChunk(path) "
        "local name = path:sub(1, #root) == root and path:sub(#root + 1) or path "
        "if name == 'vorndebug.lua' or name:sub(1, 10) == 'vorndebug/' then return loadfile(path) end "
        "local f, e = io.open(path, 'rb') if not f then return nil, e end "
        "local text = f:read('a') f:close() "
        "if text:sub(1, 3) == '\239\187\191' then text = text:sub(4) end "
        "if text:sub(1, 1) == '#' then text = '--' .. text end "
        "return load(text, name) end "
        "table.insert(package.searchers, 2, function(module) "
        "local path = package.searchpath(module, package.path) "
        "if not path or path:sub(1, #root) ~= root then return nil end "
        "local chunk, e = phoneChunk(path) if not chunk then error(e, 0) end "
        "return chunk, path end) "
        "local entry, e = phoneChunk(os.getenv('PHONE_STANDIN_ENTRY')) "
        "if not entry then io.stderr:write(tostring(e), '\\n') os.exit(1) end "
        "local ok, e = coroutine.resume(coroutine.create(entry)) "
        "if not ok then io.stderr:write(tostring(e), '\\n') os.exit(1) end";
    // A phone whose network resets the debugger's connection: the
    // connection the script makes is reset (the computer gets a reset, the
    // script's side finds it closed) at the first read after the
    // computer's first "run" (a message that holds the string "run").
    static const char kResetDebugger[] =
        " do local socket = require('socket') local tcp = socket.tcp "
        "socket.tcp = function(...) local real, err = tcp(...) "
        "if not real then return real, err end "
        "local seen, gone = '', false "
        "return setmetatable({}, { __index = function(_, name) return function(_, ...) "
        "if gone then return nil, 'closed' end "
        "if name == 'receive' and seen:find('s3:run', 1, true) then gone = true "
        "real:setoption('linger', { on = true, timeout = 0 }) real:close() return nil, 'closed' end "
        "local a, b, c = real[name](real, ...) "
        "if name == 'receive' then seen = (seen .. tostring(a or c or '')):sub(-64) end "
        "return a, b, c end end }) end end";
    QString prelude = QLatin1String(kPhonePrelude);
    if (m_options.misbehaviour == Misbehaviour::DebugReset)
        prelude += QLatin1String(kResetDebugger);
    // lua runs the two -e chunks in order: first the prelude with sleep and UI (and the reset
    // wrapper for DebugReset), then the loader that runs the entry.
    m_script->start(m_options.luaProgram, {QStringLiteral("-e"), prelude, QStringLiteral("-e"),
                                           QLatin1String(kPhoneRun)});
    // m_script is checked again because the FailedToStart handler clears it; the start answer goes
    // out only once the interpreter has started within 5 s.
    if (m_script && m_script->waitForStarted(5000)) {
        sendStarted();
        emit scriptStarted(entry);
    }
}

// Appends more to pending, hands each complete line to out without its '\n' or a trailing '\r',
// and keeps the unfinished tail. Example: pending "ab" and more "c\r\nd" give out("abc") and leave
// "d".
static void takeLines(QByteArray& pending, const QByteArray& more, const std::function<void(const QString&)>& out)
{
    pending.append(more);
    int start = 0;
    for (int i; (i = pending.indexOf('\n', start)) >= 0; start = i + 1) {
        QByteArray line = pending.mid(start, i - start);
        if (line.endsWith('\r'))
            line.chop(1);
        out(QString::fromUtf8(line));
    }
    pending.remove(0, start);
}

void PhoneStandIn::onScriptOutput()
{
    takeLines(m_outLine, m_script->readAllStandardOutput(), [this](const QString& l) { sendScriptLine(l); });
}

void PhoneStandIn::onScriptError()
{
    // Lines from standard error go out with an "error:" prefix.
    takeLines(m_errLine, m_script->readAllStandardError(),
              [this](const QString& l) { sendScriptLine(QStringLiteral("error:") + l); });
}

void PhoneStandIn::onScriptFinished()
{
    // Null when the end was already handled by the start failure or by stopScript.
    if (!m_script)
        return;
    // Reads what is left in both streams, then sends the last unfinished lines even without a
    // newline.
    onScriptOutput();
    onScriptError();
    if (!m_outLine.isEmpty())
        sendScriptLine(QString::fromUtf8(m_outLine));
    if (!m_errLine.isEmpty())
        sendScriptLine(QStringLiteral("error:") + QString::fromUtf8(m_errLine));
    m_outLine.clear();
    m_errLine.clear();
    // A crash or a kill gives -1.
    const int code = m_script->exitStatus() == QProcess::NormalExit ? m_script->exitCode() : -1;
    m_script->deleteLater();
    m_script = nullptr;
    note(QStringLiteral("script ended (%1)").arg(code));
    // Set by stopLate: the stop answer is held and sent later by sendHeldStopAnswer.
    if (!m_endUntold)
        sendStopped();
    emit scriptFinished(code);
}

void PhoneStandIn::stopLate()
{
    // The flag is set only around stopScript, because QProcess delivers finished while
    // waitForFinished waits, so onScriptFinished runs inside that call.
    m_endUntold = true;
    stopScript(false);
    m_endUntold = false;
    ++m_heldStops;
    note(QStringLiteral("stop answer held"));
    // A negative delay holds the answer until sendHeldStopAnswer is called.
    if (m_options.stopAnswerDelayMs >= 0)
        QTimer::singleShot(m_options.stopAnswerDelayMs, this, &PhoneStandIn::sendHeldStopAnswer);
}

void PhoneStandIn::sendHeldStopAnswer()
{
    // Each call sends at most one held answer; calls with none held do nothing.
    if (m_heldStops == 0)
        return;
    --m_heldStops;
    sendStopped();
}

void PhoneStandIn::stopScript(bool answer)
{
    if (m_script) {
        QProcess* p = m_script;
        // After the kill, onScriptFinished normally runs during the wait and sends the stop
        // answer.
        p->kill();
        // When onScriptFinished has already run, m_script is null and this branch is skipped.
        if (!p->waitForFinished(3000) && m_script == p) {
            // finished() never came: end the bookkeeping here.
            m_script->disconnect(this);
            m_script->deleteLater();
            m_script = nullptr;
            if (!m_endUntold)
                sendStopped();
            emit scriptFinished(-1);
        }
        return;  // onScriptFinished has answered
    }
    // With no script running, a stop is answered only when the caller asks for it.
    if (answer)
        sendStopped();
}

// ---------------------------------------------------------------------------
// UDP

void PhoneStandIn::onDatagrams()
{
    // Reads every waiting datagram, since readyRead may stand for several.
    while (m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_udp->receiveDatagram();
        if (!d.isValid())
            continue;
        // Only an exact match counts; the probe with extra bytes is ignored.
        if (d.data() != QByteArray(kProbe))
            continue;
        // The probe is reported even when Silence withholds the answer.
        emit probeReceived(d.senderAddress(), quint16(d.senderPort()));
        if (m_options.misbehaviour == Misbehaviour::Silence)
            continue;
        const QByteArray reply = m_probeAnswer.isEmpty()
            ? (m_options.name + QLatin1Char(':') + QString::number(tcpPort())).toUtf8()
            : m_probeAnswer;
        m_udp->writeDatagram(reply, d.senderAddress(), quint16(d.senderPort()));
    }
}
