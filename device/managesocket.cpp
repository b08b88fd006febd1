#include "device/managesocket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "VornHelper/VornScriptIDE.pb.h"
#include "device/linkrequests.h"
#include "projects/manageproject.h"
#include "shell/seams.h"

QTextCodec* g_text_code = QTextCodec::codecForName("UTF-8");

namespace {
QMutex g_screenshotPathLock;
QString g_screenshotPath;

// The per-chunk and per-message lines are built only when they are wanted.
bool debugEnabled()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

QString fromPhone(const std::string& s)
{
    return g_text_code->toUnicode(s.data(), int(s.size()));
}
} // namespace

void ManageSocket::setScreenshotPath(const QString& path)
{
    QMutexLocker locker(&g_screenshotPathLock);
    g_screenshotPath = path;
}

QString ManageSocket::screenshotPath()
{
    QMutexLocker locker(&g_screenshotPathLock);
    return g_screenshotPath;
}

QString ManageSocket::sanitizeDeviceName(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        if (c == QLatin1Char(';') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return out;
}

QString ManageSocket::formatLogLine(const QString& text)
{
    if (text.startsWith(QLatin1String("error:")))
        return QObject::tr("error message:") + text.mid(6) + QLatin1Char('\n');
    return QStringLiteral("[%1] ").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")))
        + text + QLatin1Char('\n');
}

ManageSocket::ManageSocket(QObject* parent, std::shared_ptr<LinkFlags> flags)
    : QObject(parent)
    , m_flags(flags ? std::move(flags) : std::make_shared<LinkFlags>())
    , m_socket(new QTcpSocket(nullptr))
    , m_heartbeatTimer(new QTimer(this))
    , m_logTimer(new QTimer(this))
{
    m_heartbeatTimer->setInterval(Seams::interval(QStringLiteral("ManageSocket.heartbeat"), kHeartbeatMs));
    m_logTimer->setInterval(Seams::interval(QStringLiteral("ManageSocket.logBatch"), kLogBatchMs));
    connect(m_socket, &QAbstractSocket::errorOccurred,
            this, &ManageSocket::displayError);
    connect(m_socket, &QAbstractSocket::connected, this, &ManageSocket::connectSucced);
    connect(m_socket, &QIODevice::readyRead, this, &ManageSocket::readMessage);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &ManageSocket::heartbeatTimeout);
    connect(m_logTimer, &QTimer::timeout, this, &ManageSocket::showLogTimeout);
}

ManageSocket::~ManageSocket()
{
    m_closed = true;
    m_heartbeatTimer->stop();
    m_logTimer->stop();
    m_cutter.reset();
    m_screen.clear();
    m_socket->abort();
    // Deleted at once when nothing else can be using it; a socket of a
    // running other thread goes with that thread's event loop.
    if (m_socket->thread() == QThread::currentThread() || !m_socket->thread()->isRunning())
        delete m_socket;
    else
        m_socket->deleteLater();
}

void ManageSocket::StopConnect()
{
    m_flags->stopConnect = true;
}

void ManageSocket::setPaused(bool paused)
{
    m_flags->paused = paused;
}

bool ManageSocket::isPaused() const
{
    return m_flags->paused;
}

QAbstractSocket::SocketState ManageSocket::socketState() const
{
    return m_socket->state();
}

// Connects to the stored host and port within ms.  The wait goes in short
// slices and ends at once when another thread asks to stop, which a
// QTcpSocket's own wait cannot do (and its descriptor is not known while it
// connects).  So the connection is made natively and then handed to the
// socket; what its connected() would do runs here.
bool ManageSocket::openConnection(int ms)
{
    m_socket->abort();
#ifdef Q_OS_UNIX
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(m_host))
        addresses << literal;
    else
        addresses = QHostInfo::fromName(m_host).addresses();

    QElapsedTimer clock;
    clock.start();
    for (const QHostAddress& address : addresses) {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(m_port);
            in->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof(sockaddr_in);
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(m_port);
            const Q_IPV6ADDR a6 = address.toIPv6Address();
            memcpy(&in6->sin6_addr, &a6, sizeof a6);
            length = sizeof(sockaddr_in6);
        } else {
            continue;
        }
        const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
        if (!up && errno == EINPROGRESS) {
            for (;;) {
                const qint64 remaining = ms - clock.elapsed();
                if (m_flags->stopConnect || remaining <= 0)
                    break;
                pollfd p{fd, POLLOUT, 0};
                const int rc = ::poll(&p, 1, int(qMin<qint64>(remaining, 50)));
                if (rc > 0) {
                    int error = 0;
                    socklen_t len = sizeof error;
                    up = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
                    break;
                }
                if (rc < 0 && errno != EINTR)
                    break;
            }
        }
        if (up && m_socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
            connectSucced();
            return true;
        }
        ::close(fd);
        if (m_flags->stopConnect || clock.elapsed() >= ms)
            break;
    }
    return false;
#else
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return m_socket->waitForConnected(ms);
#endif
}

bool ManageSocket::waitWritten(int ms, bool stopWhenPaused)
{
    QElapsedTimer clock;
    clock.start();
    while (m_socket->bytesToWrite() > 0) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        if (stopWhenPaused && m_flags->paused)
            return false;
        const qint64 remaining = ms - clock.elapsed();
        if (remaining <= 0)
            return false;
        m_socket->waitForBytesWritten(int(qMin<qint64>(remaining, stopWhenPaused ? 100 : remaining)));
    }
    return true;
}

bool ManageSocket::connectHost(const QString& ip, quint16 port, bool reportFailure)
{
    m_host = ip;
    m_port = port;
    m_deviceName.clear();
    m_appVersion.clear();
    m_flags->stopConnect = false;
    m_socket->abort();
    m_cutter.reset();
    m_screen.clear();

    if (port != 0) {
        if (openConnection(Seams::interval(QStringLiteral("ManageSocket.connectWait"), kConnectWaitMs))) {
            m_closed = false;
            return true;
        }
    }
    m_connected = false;
    if (reportFailure)
        emit logMessage(QObject::tr("connect failed"));
    qCritical() << "can not connect  the ip :" << ip;
    return false;
}

void ManageSocket::connectSucced()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_flags->paused = false;
    m_missedHeartbeats = 0;
    m_heartbeatTimer->start();
    m_logTimer->start();
    getDeviceName();
}

bool ManageSocket::sendFrame(const QByteArray& message, bool needConnected)
{
    const bool ready = m_socket->isWritable()
        && (!needConnected || (m_socket->isValid() && m_socket->state() == QAbstractSocket::ConnectedState));
    if (!ready) {
        emit logMessage(QObject::tr("socket is not writable"));
        return false;
    }
    m_socket->write(FrameCutter::frameToPhone(message));
    waitWritten(kWriteWaitMs, false);
    m_socket->flush();
    return true;
}

void ManageSocket::getDeviceName()
{
    if (m_socket->isWritable() && m_socket->isValid() && m_socket->state() == QAbstractSocket::ConnectedState)
        qDebug() << "send device info req";
    sendFrame(LinkRequests::deviceInfo(), true);
}

void ManageSocket::stopRun()
{
    if (!m_socket->isWritable()) {
        emit logMessage(QObject::tr("socket is not writable"));
        return;
    }
    qDebug() << "stop script";
    if (sendFrame(LinkRequests::stop(), false))
        emit logMessage(QObject::tr("send stop command..."));
}

void ManageSocket::catchScreen(int orientation)
{
    m_refusingScreen = false;
    if (sendFrame(LinkRequests::catchScreen(orientation), true)) {
        qDebug() << "had send catch screen req";
        return;
    }
    // No answer can follow a request that was never sent: say so, so the
    // capture window's wait ends.
    emit getCatchScreen(QString());
}

bool ManageSocket::runScript(const QString& path)
{
    if (m_flags->paused)
        return false;
    emit logMessage(QObject::tr("start to run script..."));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Nothing can be sent: say so instead of the usual end line.
        qCritical() << "open file(" << path << ") failed";
        emit logMessage(QStringLiteral("error:") + QObject::tr("cannot open the script package %1").arg(path));
        return false;
    }
    const quint64 total = quint64(file.size());
    qInfo() << QStringLiteral("scriptFile size is %1").arg(total);

    // One message reused for every chunk; the chunk is read straight into it
    // and the frame serialized straight behind its length.
    VornProto::VornScriptIDEProto message;
    message.set_result(0);
    message.set_subcmd(LinkRequests::ScriptPlayReq);
    auto* play = message.mutable_script_play_req();
    const QByteArray name = LinkRequests::scriptNameOf(path).toUtf8();
    play->set_script_name(name.constData(), size_t(name.size()));
    auto* object = play->mutable_file_object();
    object->set_id(LinkRequests::kPackageFileId);
    object->set_filetype(VornProto::FT_QMR);
    object->set_size(total);
    std::string* bytes = object->mutable_file_bytes();
    QByteArray frame;
    for (;;) {
        bytes->resize(kChunkSize);
        const qint64 got = file.read(&(*bytes)[0], kChunkSize);
        if (got <= 0)
            break;
        bytes->resize(size_t(got));
        const size_t length = message.ByteSizeLong();
        frame.resize(4 + int(length));
        char* out = frame.data();
        const quint32 n = quint32(length);
        out[0] = char(n & 0xff);
        out[1] = char((n >> 8) & 0xff);
        out[2] = char((n >> 16) & 0xff);
        out[3] = char((n >> 24) & 0xff);
        message.SerializeWithCachedSizesToArray(reinterpret_cast<quint8*>(out + 4));
        const qint64 written = m_socket->write(frame);
        if (debugEnabled())
            qDebug() << QStringLiteral("the data size is %1. %2 bytes that were actually written").arg(got).arg(written);
        if (m_flags->paused)
            break;
        waitWritten(kWriteWaitMs, true);
    }
    file.close();
    qDebug() << "send message over...";
    emit logMessage(QObject::tr("send message over..."));
    return true;
}

void ManageSocket::disConnectLink()
{
    m_deviceName.clear();
    m_appVersion.clear();
    m_connected = false;
    m_socket->abort();
    m_cutter.reset();
    m_screen.clear();
    emit logMessage(QObject::tr("disconnect from host"));
    emit connected(false);
}

void ManageSocket::displayError(QAbstractSocket::SocketError error)
{
    if (error != QAbstractSocket::RemoteHostClosedError)
        return;
    if (m_connected) {
        emit logMessage(QObject::tr("disconnect from host"));
        emit connected(false);
    }
    m_deviceName.clear();
    m_appVersion.clear();
    m_connected = false;
    qCritical() << "remote host close error";
    m_socket->abort();
    m_logQueue.clear();
    m_logBacklogCut = false;
    m_closed = true;
    m_heartbeatTimer->stop();
    m_logTimer->stop();
}

void ManageSocket::heartbeatTimeout()
{
    if (m_closed || m_flags->paused)
        return;
    const int taken = m_missedHeartbeats++;
    if (taken >= 3) {
        qDebug() << "heartbeat timeout";
        m_missedHeartbeats = 0;
        m_socket->abort();
        m_socket->disconnectFromHost();
        m_cutter.reset();
        m_screen.clear();
        bool reconnected = false;
        if (!m_closed) {
            for (int i = 0; i < kReconnectTries; ++i) {
                if (openConnection(Seams::interval(QStringLiteral("ManageSocket.reconnectWait"), kReconnectWaitMs))) {
                    reconnected = true;
                    break;
                }
                if (m_closed)
                    break;
            }
        }
        if (!reconnected) {
            m_deviceName.clear();
            m_appVersion.clear();
            m_connected = false;
            emit logMessage(QObject::tr("disconnect from host"));
            emit connected(false);
        }
    }
    getDeviceName();
}

void ManageSocket::showLogTimeout()
{
    if (m_logQueue.isEmpty())
        return;
    if (m_logQueue.size() <= kMaxBatch && !m_logBacklogCut) {
        QStringList batch;
        batch.swap(m_logQueue);
        emit logMessages(batch);
        return;
    }
    const QStringList batch = m_logQueue.mid(0, kMaxBatch);
    m_logQueue.erase(m_logQueue.begin(), m_logQueue.begin() + kMaxBatch);
    if (m_logQueue.size() > kBacklogLimit || m_logBacklogCut)
        m_logQueue.erase(m_logQueue.begin(), m_logQueue.end() - qMin(kBacklogKeep, m_logQueue.size()));
    m_logBacklogCut = false;
    emit logMessages(batch);
}

void ManageSocket::readMessage()
{
    m_missedHeartbeats = 0;
    if (m_cutter.hasFramingError() || m_flags->paused) {
        m_cutter.clearBuffer();
        m_screen.clear();
    }
    if (m_flags->paused) {
        // Read and drop: unread bytes would pile up in the socket's buffer.
        m_socket->readAll();
        return;
    }
    const FrameCutter::Result result = m_cutter.feed(m_socket->readAll());
    for (const QByteArray& payload : result.payloads)
        readUnit(payload);
    switch (result.error) {
    case FrameCutter::Error::None:
        break;
    case FrameCutter::Error::NoMarker:
        qCritical() << "received data without the frame marker";
        m_screen.clear();
        emit sockError();
        break;
    case FrameCutter::Error::BadLength:
        qCritical() << "received a frame length out of bounds";
        m_screen.clear();
        emit sockError();
        break;
    }
}

bool ManageSocket::readUnit(const QByteArray& payload)
{
    if (payload.isEmpty())
        return false;
    VornProto::VornScriptIDEProto message;
    // A message missing required fields is acted on all the same; its absent
    // fields read as their defaults.
    message.ParsePartialFromArray(payload.constData(), payload.size());
    if (debugEnabled())
        qDebug() << "readUnit, cmd is" << message.subcmd();
    switch (message.subcmd()) {
    case LinkRequests::ScriptPlayRes:
        qDebug() << "receive script play res";
        emit stopRunning(0);
        break;
    case LinkRequests::ScriptStopRes:
        qDebug() << "receive script stop res";
        emit stopRunning(1);
        emit logMessage(QObject::tr("running is stoped"));
        break;
    case LinkRequests::LogResponseReq:
        onLogText(fromPhone(message.log_response_req().log_text()));
        break;
    case LinkRequests::DeviceInfoRes:
        if (m_connected)
            break;  // the answer to a heartbeat
        recordLocalAddress();
        m_connected = true;
        m_deviceName = sanitizeDeviceName(fromPhone(message.device_info_res().device_name()));
        m_appVersion = fromPhone(message.device_info_res().app_version());
        emit changeDeviceName(m_deviceName, m_appVersion);
        emit logMessage(QObject::tr("connect successful"));
        break;
    case LinkRequests::CatchScreenRes: {
        const auto& file = message.device_screen_res().catch_screen();
        onScreenChunk(file.size(), QByteArray(file.file_bytes().data(), int(file.file_bytes().size())));
        break;
    }
    default:
        break;
    }
    return true;
}

void ManageSocket::onLogText(const QString& text)
{
    m_logQueue.append(formatLogLine(text));
    // The next batch takes the oldest 1000 lines and, when more than 10,000
    // follow, keeps only the newest 2000 of them.  Cutting that middle part
    // here already (and remembering it for the tick) gives the same result
    // while bounding the queue between two ticks.
    if (m_logQueue.size() > kMaxBatch + kBacklogLimit + kBacklogKeep) {
        m_logQueue.erase(m_logQueue.begin() + kMaxBatch, m_logQueue.end() - kBacklogKeep);
        m_logBacklogCut = true;
    }
}

void ManageSocket::onScreenChunk(quint64 size, const QByteArray& bytes)
{
    qDebug() << "receive catch screen res";
    if (size == 0 || size > kMaxScreenshot) {
        m_screen.clear();
        if (!m_refusingScreen) {
            // Report a refused picture once, not once per chunk.
            m_refusingScreen = true;
            qCritical() << "catch screen size refused:" << size;
            emit getCatchScreen(QString());
        }
        return;
    }
    m_refusingScreen = false;
    m_screen.append(bytes);
    const quint64 have = quint64(m_screen.size());
    if (have == size) {
        qInfo() << "receive catch screen res finish";
        emit getCatchScreen(saveScreenshot());
        m_screen.clear();
    } else if (have > size) {
        qCritical() << "receive catch screen size to big";
        m_screen = bytes;
    }
}

QString ManageSocket::saveScreenshot()
{
    const QString folder = screenshotPath();
    if (folder.isEmpty()) {
        qCritical() << "no screenshot folder set";
        return QString();
    }
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    // A name taken in the same second gets a suffix; an existing file is
    // never replaced (NewOnly also closes the race with another writer).
    for (int n = 0; n < 1000; ++n) {
        const QString path = n == 0 ? QStringLiteral("%1/%2.png").arg(folder, stamp)
                                    : QStringLiteral("%1/%2_%3.png").arg(folder, stamp).arg(n);
        QFile file(path);
        if (file.exists())
            continue;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            qCritical() << QStringLiteral("open file(%1) failed!").arg(path);
            return QString();
        }
        const bool ok = file.write(m_screen) == m_screen.size();
        file.close();
        if (!ok) {
            file.remove();
            qCritical() << QStringLiteral("write file(%1) failed!").arg(path);
            return QString();
        }
        qDebug() << QStringLiteral("save file(%1) successed!").arg(path);
        return path;
    }
    qCritical() << "no free screenshot name in" << folder;
    return QString();
}

void ManageSocket::recordLocalAddress()
{
    // The computer's address on this link goes into debug packages.
    m_localAddress = m_socket->localAddress().toString();
    ManageProject::SetLocalIp(m_localAddress);
}
