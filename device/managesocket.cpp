#include "device/managesocket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <QtEndian>
#include <mutex>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <climits>
#include <zlib.h>

#include "VornHelper/VornScriptIDE.pb.h"
#include "device/gentleclose.h"
#include "device/linkrequests.h"
#include "device/managedebuginfo.h"
#include "base/descriptor.h"
#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "base/shownnames.h"
#include "projects/manageproject.h"
#include "common/logfile.h"
#include "common/seams.h"

QTextCodec* g_text_code = QTextCodec::codecForName("UTF-8");

namespace {
std::mutex g_screenshotPathLock;
QString g_screenshotPath;

// How the phone reports the error with which the phone's debugger client
// (vorndebug/mobdebug.lua, its STOPPED value) ends a script whose
// debugging was stopped.
const char kDebugStoppedLine[] = "error:debugging stopped";

// The eight bytes every PNG file begins with.
const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};

QByteArray pngSignature()
{
    return QByteArray::fromRawData(kPngSignature, int(sizeof kPngSignature));
}

// The per-chunk and per-message lines are built only when they are wanted.
bool debugEnabled()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

QString fromPhone(const std::string& s)
{
    return g_text_code->toUnicode(s.data(), int(s.size()));
}

// Replaces control characters and cuts to `limit` characters without
// splitting a surrogate pair.
QString boundedText(QString text, int limit, bool separators)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control
            || (separators && (c == QLatin1Char(';') || c == QLatin1Char(':'))))
            c = QLatin1Char('_');
    }
    if (text.size() > limit) {
        int end = limit;
        if (text.at(end - 1).isHighSurrogate())
            --end;
        text.truncate(end);
    }
    return text;
}
} // namespace

void ManageSocket::setScreenshotPath(const QString& path)
{
    std::lock_guard<std::mutex> locker(g_screenshotPathLock);
    g_screenshotPath = path;
}

QString ManageSocket::screenshotPath()
{
    std::lock_guard<std::mutex> locker(g_screenshotPathLock);
    return g_screenshotPath;
}

QString ManageSocket::sanitizeDeviceName(const QString& name)
{
    return boundedText(name, kMaxNameLength, true);
}

QString ManageSocket::sanitizeAppVersion(const QString& version)
{
    return boundedText(version, kMaxNameLength, false);
}

QString ManageSocket::logTextOf(const std::string& text)
{
    if (text.size() <= size_t(kMaxLogLineBytes))
        return fromPhone(text);
    // Cut at a character boundary: continuation bytes go with their lead.
    size_t end = size_t(kMaxLogLineBytes);
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return g_text_code->toUnicode(text.data(), int(end)) + QLatin1Char(' ')
        + QObject::tr("(%1 more bytes left out)").arg(qulonglong(text.size() - end));
}

QString ManageSocket::formatLogLine(const QString& text)
{
    // The pane's one form of a line, made here, in the link's thread, when
    // the line arrives.
    return ManageDebugInfo::formatLine(text) + QLatin1Char('\n');
}

ManageSocket::ManageSocket(QObject* parent, std::shared_ptr<LinkFlags> flags)
    : QObject(parent)
    , m_flags(flags ? std::move(flags) : std::make_shared<LinkFlags>())
    , m_socket(new QTcpSocket(nullptr))
    , m_nameTimer(new QTimer(this))
    , m_writeTimer(new QTimer(this))
    , m_screenTimer(new QTimer(this))
    , m_heartbeatTimer(new QTimer(this))
    , m_logTimer(new QTimer(this))
{
    m_clock.start();
    m_nameTimer->setSingleShot(true);
    m_writeTimer->setSingleShot(true);
    m_screenTimer->setSingleShot(true);
    connect(m_screenTimer, &QTimer::timeout, this, &ManageSocket::screenshotTimeout);
    connect(m_nameTimer, &QTimer::timeout, this, &ManageSocket::nameWaitTimeout);
    connect(m_writeTimer, &QTimer::timeout, this, &ManageSocket::checkWrites);
    // A phone that floods the link waits in its own send buffer instead of
    // in the computer's memory.
    m_socket->setReadBufferSize(kReadBufferBytes);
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
    resetScreenAnswer();
    // A stop written as the link's thread ends (the program quits during a
    // debug run) still reaches the phone.
    dropConnection();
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
bool ManageSocket::openConnection(int ms, Abandon abandon)
{
    dropConnection();
#ifdef Q_OS_UNIX
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(m_host))
        addresses << literal;
    else
        addresses = QHostInfo::fromName(m_host).addresses();
    // Why no connection came, as the system said it for the last address
    // tried; a wait that ran out is no answer, one given up no failure.
    m_connectError = EHOSTUNREACH;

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
        if (fd < 0) {
            m_connectError = errno;
            continue;
        }
        bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
        if (!up)
            m_connectError = errno;
        if (!up && errno == EINPROGRESS) {
            m_connectError = ETIMEDOUT;
            for (;;) {
                const qint64 remaining = ms - clock.elapsed();
                if (abandoned(abandon)) {
                    m_connectError = 0;
                    break;
                }
                if (remaining <= 0)
                    break;
                pollfd p{fd, POLLOUT, 0};
                const int rc = ::poll(&p, 1, int(qMin<qint64>(remaining, 50)));
                if (rc > 0) {
                    int error = 0;
                    socklen_t len = sizeof error;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                        error = errno;
                    up = error == 0;
                    m_connectError = error;
                    break;
                }
                if (rc < 0 && errno != EINTR) {
                    m_connectError = errno;
                    break;
                }
            }
        }
        if (up && m_socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
            m_connectError = 0;
            connectSucced();
            return true;
        }
        ::close(fd);
        if (abandoned(abandon)) {
            m_connectError = 0;
            break;
        }
        if (clock.elapsed() >= ms)
            break;
    }
    return false;
#else
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return m_socket->waitForConnected(ms);
#endif
}

bool ManageSocket::abandoned(Abandon abandon) const
{
    // A connect request is given up when the dialog closes; a reconnect of
    // an established link when the link is silenced.  Neither outlives its
    // thread.
    if (m_flags->ending)
        return true;
    return abandon == Abandon::ConnectRequest ? m_flags->stopConnect.load() : m_flags->paused.load();
}

bool ManageSocket::interrupted() const
{
    return m_flags->paused || m_flags->ending;
}

bool ManageSocket::waitWritten(int ms, qint64 left)
{
    QElapsedTimer clock;
    clock.start();
    while (m_socket->bytesToWrite() > left) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        if (interrupted()) {
            // What the kernel takes at once still goes (a stop request is a
            // few bytes); nothing more is waited for.
            m_socket->flush();
            return false;
        }
        const qint64 remaining = ms - clock.elapsed();
        if (remaining <= 0) {
            // What the system takes now still counts (this thread may have
            // been kept from running while the phone read).
            m_socket->flush();
            return m_socket->bytesToWrite() <= left;
        }
        const int slice = int(qMin<qint64>(remaining, 20));
#ifdef Q_OS_UNIX
        // Only writability is waited for: Qt's own wait would also read
        // whatever the phone sends meanwhile into the socket's buffer.
        pollfd p{int(m_socket->socketDescriptor()), POLLOUT, 0};
        const int rc = ::poll(&p, 1, slice);
        if (rc < 0 && errno != EINTR)
            return false;
        if (!m_socket->flush() && (p.revents & (POLLERR | POLLHUP)))
            return false;
#else
        m_socket->waitForBytesWritten(slice);
#endif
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
    m_reconnectUnanswered = false;
    m_connectFailure.clear();
    // An earlier request still waiting for its name is over: this one
    // replaces it.
    if (m_awaitingName)
        answerConnect(false, QString());
    forgetPendingWrites();
    dropConnection();
    m_cutter.reset();
    forgetRequests();

    if (port != 0) {
        if (openConnection(Seams::interval(QStringLiteral("ManageSocket.connectWait"), kConnectWaitMs),
                           Abandon::ConnectRequest)) {
            m_closed = false;
            // The connection counts once the phone has said its name.
            m_connected = false;
            m_awaitingName = true;
            m_reportNameFailure = reportFailure;
            m_nameTimer->start(Seams::interval(QStringLiteral("ManageSocket.nameWait"), kNameWaitMs));
            return true;
        }
    }
    m_connected = false;
    // The pane says why, as the connect dialog's box does.
    m_connectFailure = port != 0 && m_connectError != 0 ? systemErrorText(m_connectError) : QString();
    if (!m_connectFailure.isEmpty())
        status(QStringLiteral("error:")
               + QObject::tr("no connection to %1, port %2: %3").arg(ip).arg(port).arg(m_connectFailure));
    if (reportFailure)
        status(QObject::tr("connect failed"));
    qCritical().noquote() << "can not connect  the ip :" << ip;
    return false;
}

void ManageSocket::connectSucced()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_handed = 0;
    m_flags->paused = false;
    m_missedHeartbeats = 0;
    m_stopTold = false;
    m_toldDrop = false;
    m_toldCut = false;
    m_heartbeatTimer->start();
    m_logTimer->start();
    getDeviceName();
}

qint64 ManageSocket::handedBytes(const QByteArray& bytes)
{
    const qint64 written = m_socket->write(bytes);
    if (written > 0)
        m_handed += written;
    return written;
}

bool ManageSocket::sendFrame(const QByteArray& message, bool needConnected, Request kind, quint64 shot)
{
    const bool ready = m_socket->isWritable()
        && (!needConnected || (m_socket->isValid() && m_socket->state() == QAbstractSocket::ConnectedState));
    if (!ready) {
        status(QObject::tr("socket is not writable"));
        return false;
    }
    const QByteArray frame = FrameCutter::frameToPhone(message);
    // A phone that takes nothing would make the socket's buffer grow with
    // every request: beyond what an upload may leave there, a request is
    // refused.
    if (m_socket->bytesToWrite() + frame.size() > kMostQueuedBytes) {
        failRequest(kind, QObject::tr("the phone took no data for %1 seconds").arg(writeWaitSeconds()), shot);
        return false;
    }
    if (handedBytes(frame) != frame.size()) {
        status(QObject::tr("socket is not writable"));
        return false;
    }
    // What the system takes at once goes now; the rest goes as the phone
    // reads, without this thread waiting for it.
    m_socket->flush();
    if (kind != Request::Untracked && m_socket->bytesToWrite() > 0) {
        const int wait = Seams::interval(QStringLiteral("ManageSocket.writeWait"), kWriteWaitMs);
        m_pending.append({m_handed, m_clock.elapsed() + wait, kind, shot});
        if (!m_writeTimer->isActive())
            m_writeTimer->start(wait);
    }
    return true;
}

void ManageSocket::checkWrites()
{
    const qint64 taken = m_handed - m_socket->bytesToWrite();
    const qint64 now = m_clock.elapsed();
    const QString why = QObject::tr("the phone took no data for %1 seconds").arg(writeWaitSeconds());
    while (!m_pending.isEmpty()) {
        const PendingWrite first = m_pending.first();
        if (first.end <= taken) {
            m_pending.removeFirst();
            continue;
        }
        if (first.deadline > now)
            break;
        m_pending.removeFirst();
        failRequest(first.kind, why, first.shot);
    }
    if (!m_pending.isEmpty())
        m_writeTimer->start(int(qMax<qint64>(1, m_pending.first().deadline - now)));
}

QList<ManageSocket::Request> ManageSocket::untakenRequests() const
{
    const qint64 taken = m_handed - m_socket->bytesToWrite();
    QList<Request> kinds;
    for (const PendingWrite& write : m_pending) {
        if (write.end > taken)
            kinds << write.kind;
    }
    return kinds;
}

void ManageSocket::forgetPendingWrites()
{
    m_writeTimer->stop();
    m_pending.clear();
    m_handed = 0;
}

void ManageSocket::failRequest(Request kind, const QString& why, quint64 shot)
{
    switch (kind) {
    case Request::Stop:
        qCritical().noquote() << "the stop command was not sent:" << why;
        status(QStringLiteral("error:") + QObject::tr("the stop command was not sent: %1").arg(why));
        break;
    case Request::Screenshot:
        // Its bytes may still reach the phone, which then answers it: the
        // request stays in its place, answered.
        for (int i = 0; i < m_shots.size(); ++i) {
            if (m_shots.at(i).id == shot && m_shots.at(i).waits) {
                qCritical().noquote() << "the screenshot request was not sent:" << why;
                answerScreenshot(m_shots[i], QString());
                break;
            }
        }
        break;
    case Request::Untracked:
        break;
    }
}

int ManageSocket::writeWaitSeconds()
{
    return (Seams::interval(QStringLiteral("ManageSocket.writeWait"), kWriteWaitMs) + 999) / 1000;
}

void ManageSocket::getDeviceName()
{
    if (m_socket->isWritable() && m_socket->isValid() && m_socket->state() == QAbstractSocket::ConnectedState)
        qDebug("send device info req");
    sendFrame(LinkRequests::deviceInfo(), true, Request::Untracked);
}

void ManageSocket::stopRun()
{
    if (!m_socket->isWritable()) {
        status(QObject::tr("socket is not writable"));
        return;
    }
    qDebug("stop script");
    if (sendFrame(LinkRequests::stop(), false, Request::Stop)) {
        m_stopTold = false;  // the stop waits for its answer
        m_stopsWaiting.append(false);
        status(QObject::tr("send stop command..."));
    }
}

void ManageSocket::jobComing()
{
    for (bool& overtaken : m_stopsWaiting)
        overtaken = true;
}

void ManageSocket::catchScreen(int orientation)
{
    const quint64 id = ++m_lastShot;
    m_toldUnasked = false;
    // A phone that sends part of the picture, or none, and goes on
    // answering the heartbeat would keep the capture window waiting for
    // good: the picture has a bound.
    const int wait = Seams::interval(QStringLiteral("ManageSocket.screenshotWait"), kScreenshotWaitMs);
    m_shots.append({id, true, m_clock.elapsed() + wait, wait});
    if (sendFrame(LinkRequests::catchScreen(orientation), true, Request::Screenshot, id)) {
        qDebug("had send catch screen req");
        armScreenTimer();
        return;
    }
    // No answer can follow a request that was never sent: say so, so the
    // capture window's wait ends, and take it out of the line.
    qCritical("the screenshot request was not sent");
    answerScreenshot(id, QString());
    for (int i = 0; i < m_shots.size(); ++i) {
        if (m_shots.at(i).id == id) {
            if (i == 0)
                resetScreenAnswer();
            m_shots.removeAt(i);
            break;
        }
    }
}

void ManageSocket::giveUpScreenshots()
{
    for (int i = 0; i < m_shots.size(); ++i) {
        if (m_shots.at(i).waits) {
            qInfo("a screenshot request was given up; its picture will be left out");
            answerScreenshot(m_shots[i], QString());
        }
    }
    // Nothing of the picture under way is kept any more.
    m_screen.clear();
}

void ManageSocket::answerScreenshot(ShotRequest& request, const QString& path)
{
    if (!request.waits)
        return;
    request.waits = false;
    if (!m_shots.isEmpty() && &request == &m_shots.first())
        m_screen.clear();
    armScreenTimer();
    emit getCatchScreen(path);
}

void ManageSocket::answerScreenshot(quint64 id, const QString& path)
{
    for (int i = 0; i < m_shots.size(); ++i) {
        if (m_shots.at(i).id == id) {
            answerScreenshot(m_shots[i], path);
            return;
        }
    }
}

void ManageSocket::armScreenTimer()
{
    qint64 next = -1;
    for (const ShotRequest& request : qAsConst(m_shots)) {
        if (request.waits && (next < 0 || request.deadline < next))
            next = request.deadline;
    }
    if (next < 0) {
        m_screenTimer->stop();
        return;
    }
    m_screenTimer->start(int(qBound<qint64>(0, next - m_clock.elapsed(), INT_MAX)));
}

void ManageSocket::forgetRequests()
{
    m_screenTimer->stop();
    m_shots.clear();
    resetScreenAnswer();
    m_stopsWaiting.clear();
}

void ManageSocket::resetScreenAnswer()
{
    m_screenBegun = false;
    m_screenSize = 0;
    m_screenCount = 0;
    m_screen.clear();
}

void ManageSocket::screenshotTimeout()
{
    const qint64 now = m_clock.elapsed();
    for (int i = 0; i < m_shots.size(); ++i) {
        const ShotRequest request = m_shots.at(i);
        if (!request.waits || request.deadline > now)
            continue;
        qCritical("no whole screenshot within %d ms (%llu bytes came)", request.waitMs,
                  static_cast<unsigned long long>(i == 0 && m_screenBegun ? m_screenCount : 0));
        status(QStringLiteral("error:")
               + QObject::tr("the phone sent no picture within %1 s").arg((request.waitMs + 999) / 1000));
        answerScreenshot(m_shots[i], QString());
    }
    armScreenTimer();
}

void ManageSocket::abandonConnect()
{
    if (m_awaitingName) {
        qInfo("the connect request was abandoned before the phone said its name");
        answerConnect(false, QString());
    }
}

void ManageSocket::nameWaitTimeout()
{
    if (!m_awaitingName)
        return;
    const int seconds = (m_nameTimer->interval() + 999) / 1000;
    qCritical("the phone took the connection but sent no name within %d ms", m_nameTimer->interval());
    answerConnect(false, QObject::tr("the phone took the connection but did not send its name within %1 seconds")
                             .arg(seconds));
}

void ManageSocket::answerConnect(bool named, const QString& why)
{
    if (!m_awaitingName)
        return;
    m_awaitingName = false;
    m_nameTimer->stop();
    if (!named) {
        // Nothing of the connection stays: no heartbeat goes on asking a
        // phone that never said who it is.
        endConnection();
        if (!why.isEmpty())
            status(QStringLiteral("error:") + why);
        if (m_reportNameFailure && !why.isEmpty())
            status(QObject::tr("connect failed"));
    }
    emit connectAnswered(named, named ? QString() : why);
}

QString ManageSocket::runScript(const QString& path)
{
    // Silenced: the link is being dropped, which is reported as such.
    if (interrupted())
        return QObject::tr("the connection to the phone was closed");
    status(QObject::tr("start to run script..."));
    // The package's run is answered by a start, or by a stop (a refusal).
    m_stopTold = false;

    // A package that is no regular file would hold the link thread in its
    // open or read: regular files only.
    QFile file;
    if (!openRegularFile(file, path)) {
        // Nothing can be sent: say so, and why, instead of the usual end line.
        const int error = errno;
        qCritical().noquote() << "open file(" + path + ") failed";
        const QString why = withReason(QObject::tr("cannot open the script package %1").arg(path),
                                       error == EINVAL ? notRegularFileText(path) : systemErrorText(error));
        status(QStringLiteral("error:") + why);
        return why;
    }
    const quint64 total = quint64(file.size());
    qInfo().noquote() << QStringLiteral("scriptFile size is %1").arg(total);

    // Each step of the upload waits for the phone to take the bytes: the
    // job needs them there.  The phone taking nothing for the write bound
    // ends it.
    const int wait = Seams::interval(QStringLiteral("ManageSocket.writeWait"), kWriteWaitMs);
    const QString closed = QObject::tr("the connection to the phone was closed");
    const QString stalled = QObject::tr("the phone took no data for %1 seconds").arg(writeWaitSeconds());
    const auto whyStopped = [&]() -> QString {
        if (interrupted() || m_socket->state() != QAbstractSocket::ConnectedState)
            return closed;
        return stalled;
    };
    LinkRequests::PackageChunks chunks(LinkRequests::scriptNameOf(path), total);
    // The file is read, and the frames go to the socket, a batch at a time:
    // the socket writes each piece it was handed with a system call of its
    // own (and wakes the phone's side with it), and a read and a write per
    // chunk were most of the upload's cost.  A batch is a whole number of
    // chunks, so the chunks are those a chunk at a time would give.
    QByteArray block;
    int blockUsed = 0;
    const auto nextChunk = [&]() {
        if (blockUsed >= block.size()) {
            block.resize(kUploadBatch);
            const qint64 got = file.read(block.data(), kUploadBatch);
            block.resize(int(qMax<qint64>(got, 0)));
            blockUsed = 0;
            if (block.isEmpty())
                return false;
        }
        const int size = qMin(kChunkSize, block.size() - blockUsed);
        chunks.setChunk(block.constData() + blockUsed, size);
        blockUsed += size;
        return true;
    };
    QByteArray batch;
    batch.reserve(int(kUploadBatch + 2 * kChunkSize));
    const auto handBatch = [&]() {
        const qint64 written = handedBytes(batch);
        if (debugEnabled())
            qDebug().noquote() << QStringLiteral("the data size is %1. %2 bytes that were actually written")
                                      .arg(batch.size())
                                      .arg(written);
        batch.resize(0);  // its room is kept for the next batch
    };
    QString why;
    while (nextChunk()) {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            why = closed;
            break;
        }
        chunks.appendFrame(batch);
        if (batch.size() < kUploadBatch)
            continue;
        handBatch();
        // A few chunks may wait in the socket (with the next batch, no more
        // than the window); more wait for the phone.
        if (interrupted() || !waitWritten(wait, kUploadWindow - kUploadBatch)) {
            why = whyStopped();
            break;
        }
    }
    if (why.isEmpty() && file.error() != QFileDevice::NoError)
        why = QObject::tr("the package file could not be read");
    if (why.isEmpty() && !batch.isEmpty()) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            why = closed;
        else
            handBatch();
    }
    if (why.isEmpty() && !waitWritten(wait))
        why = whyStopped();
    file.close();
    if (!why.isEmpty()) {
        qCritical().noquote() << "the package was not delivered:" << why;
        status(QStringLiteral("error:") + QObject::tr("the package was not delivered: %1").arg(why));
        return why;
    }
    qDebug("send message over...");
    status(QObject::tr("send message over..."));
    return QString();
}

void ManageSocket::endConnection()
{
    m_deviceName.clear();
    m_appVersion.clear();
    m_connected = false;
    forgetPendingWrites();
    dropConnection();
    m_cutter.reset();
    forgetRequests();
    m_closed = true;
    m_heartbeatTimer->stop();
    m_logTimer->stop();
}

void ManageSocket::disConnectLink()
{
    // A stop asked for right before the drop goes out when the system
    // takes it now (and reaches the phone: the connection ends without a
    // reset); what the system does not take goes with the connection, which
    // the user is told of.
    // The loss is final: no heartbeat reconnects what the user dropped.
    endConnection();
    status(QObject::tr("disconnect from host"));
    emit connected(false);
}

void ManageSocket::dropConnection()
{
    // What the system takes now still goes; the rest of the socket's buffer
    // goes with the connection.  The connection itself ends without a reset,
    // which would throw away what the phone has not received yet.
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->socketDescriptor() >= 0) {
        m_socket->flush();
        GentleClose::hand(::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0));
    }
    m_socket->abort();
}

void ManageSocket::displayError(QAbstractSocket::SocketError error)
{
    if (error != QAbstractSocket::RemoteHostClosedError)
        return;
    // The script's last lines still reach the pane, before the loss.
    while (!m_logQueue.isEmpty())
        showLogTimeout();
    if (m_awaitingName) {
        answerConnect(false, QObject::tr("the phone closed the connection before it sent its name"));
        return;
    }
    // What waited to go, and a screenshot under way, end with the
    // connection: the loss is what the user is told.
    const bool wasConnected = m_connected;
    qCritical("remote host close error");
    endConnection();
    if (wasConnected) {
        status(QObject::tr("disconnect from host"));
        emit connected(false);
    }
}

void ManageSocket::heartbeatTimeout()
{
    if (m_closed || interrupted())
        return;
    const int taken = m_missedHeartbeats++;
    // A connect request that waits for the name ends at its own bound.
    if (taken >= 3 && !m_awaitingName) {
        qDebug("heartbeat timeout");
        m_missedHeartbeats = 0;
        if (!m_reconnectUnanswered) {
            status(QObject::tr("the phone has not answered for %1 seconds: reconnecting...")
                       .arg((3 * m_heartbeatTimer->interval() + 999) / 1000));
        }
        // Requests the phone has not taken are lost with the connection,
        // and a screenshot under way gets no picture on the next one: said
        // once the link goes on (a loss is what the user is told otherwise).
        const QList<Request> lost = untakenRequests();
        forgetPendingWrites();
        int shotsLost = 0;
        for (const ShotRequest& request : qAsConst(m_shots))
            shotsLost += request.waits ? 1 : 0;
        forgetRequests();
        dropConnection();
        m_cutter.reset();
        // A phone whose script app is stopped (not closed) still accepts
        // connections, so a reconnect "succeeds" without a word from the
        // app.  The silence goes on until data comes: when the last round
        // of reconnects brought none, the phone is lost.
        const bool answerless = m_reconnectUnanswered;
        m_reconnectUnanswered = false;
        bool reconnected = false;
        if (answerless) {
            qInfo("the phone sent nothing since the last reconnect; the link is lost");
        } else {
            // A reconnect gives up when the link is silenced or its thread
            // ends; an old request to abandon a connect attempt does not
            // concern it.
            for (int i = 0; i < kReconnectTries && !m_closed && !interrupted(); ++i) {
                if (openConnection(Seams::interval(QStringLiteral("ManageSocket.reconnectWait"), kReconnectWaitMs),
                                   Abandon::Reconnect)) {
                    reconnected = true;
                    m_reconnectUnanswered = true;
                    break;
                }
            }
        }
        if (!reconnected) {
            // The loss is final, as after a remote close: no heartbeat goes
            // on reconnecting in silence, and no tick writes into nothing.
            endConnection();
            status(QObject::tr("disconnect from host"));
            emit connected(false);
            return;
        }
        for (Request kind : lost)
            failRequest(kind, QObject::tr("the connection to the phone was made anew"));
        for (int i = 0; i < shotsLost; ++i) {
            qCritical("the connection was made anew while a screenshot was under way");
            emit getCatchScreen(QString());
        }
    }
    if (interrupted())
        return;
    // While the phone has not taken what went before, one more question
    // adds nothing: its silence is counted all the same.
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() > 0) {
        qDebug("the phone has not taken the last bytes; no device info req");
        return;
    }
    getDeviceName();
}

void ManageSocket::showLogTimeout()
{
    if (m_logQueue.isEmpty())
        return;
    // The batch: the oldest lines within its bounds (notes of left-out
    // lines count for nothing).
    int end = 0;
    int lines = 0;
    qint64 bytes = 0;
    while (end < m_logQueue.size()) {
        const LogEntry& entry = m_logQueue.at(end);
        if (entry.dropped == 0) {
            if (lines > 0 && (lines >= kMaxBatch || bytes + entry.bytes() > kMaxBatchBytes))
                break;
            ++lines;
            bytes += entry.bytes();
        }
        ++end;
    }
    // When far more follow than the pane can take, only the newest stay; the
    // note of the gap goes with this batch.
    if (m_logBacklogCut || m_logQueue.size() - end > kBacklogLimit || m_logQueueBytes - bytes > kBacklogBytes) {
        const int note = cutLogBacklog(end, kBacklogKeep, kBacklogKeepBytes);
        end = qMax(end, note + 1);
    }
    m_logBacklogCut = false;

    QStringList batch;
    batch.reserve(end);
    for (int i = 0; i < end; ++i) {
        const LogEntry& entry = m_logQueue.at(i);
        batch << (entry.dropped > 0 ? formatLogLine(droppedNote(entry.dropped)) : entry.line);
        m_logQueueBytes -= entry.bytes();
    }
    m_logQueue.erase(m_logQueue.begin(), m_logQueue.begin() + end);
    emit logMessages(batch);
}

int ManageSocket::cutLogBacklog(int head, int keep, qint64 keepBytes)
{
    // The newest entries within keep and keepBytes stay; what lies between
    // the head and them becomes one note of how many lines were left out
    // (joined with a note right before it).
    if (head > 0 && m_logQueue.at(head - 1).dropped > 0)
        --head;
    int tail = m_logQueue.size();
    qint64 tailBytes = 0;
    while (tail > head && m_logQueue.size() - tail < keep
           && tailBytes + m_logQueue.at(tail - 1).bytes() <= keepBytes) {
        tailBytes += m_logQueue.at(tail - 1).bytes();
        --tail;
    }
    if (tail <= head)
        return -1;
    if (tail == head + 1 && m_logQueue.at(head).dropped > 0)
        return head;  // only the note itself: nothing more to leave out
    LogEntry note;
    for (int i = head; i < tail; ++i) {
        const LogEntry& entry = m_logQueue.at(i);
        note.dropped += entry.dropped > 0 ? entry.dropped : 1;
        m_logQueueBytes -= entry.bytes();
    }
    m_logQueue.erase(m_logQueue.begin() + head, m_logQueue.begin() + tail);
    m_logQueue.insert(head, note);
    if (!m_toldDrop) {
        m_toldDrop = true;
        qInfo("log lines of the phone are left out: they come faster than the output pane can show them");
    }
    return head;
}

QString ManageSocket::droppedNote(int count)
{
    return QObject::tr("%1 log lines left out: the phone sent them faster than they can be shown").arg(count);
}


void ManageSocket::status(const QString& text)
{
    if (m_logQueue.isEmpty()) {
        emit logMessage(text);
        return;
    }
    // Behind the script's lines that are still on their way to the pane.
    LogEntry entry{formatLogLine(text), 0};
    m_logQueueBytes += entry.bytes();
    m_logQueue.append(entry);
    while (!m_logQueue.isEmpty())
        showLogTimeout();
}

void ManageSocket::readMessage()
{
    m_missedHeartbeats = 0;
    m_reconnectUnanswered = false;
    if (m_cutter.hasFramingError() || m_flags->paused) {
        m_cutter.clearBuffer();
        resetScreenAnswer();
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
        qCritical("received data without the frame marker");
        resetScreenAnswer();
        emit sockError();
        break;
    case FrameCutter::Error::BadLength:
        qCritical("received a frame length out of bounds");
        resetScreenAnswer();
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
        qDebug("receive script play res");
        m_stopTold = false;
        emit stopRunning(Started);
        break;
    case LinkRequests::ScriptStopRes:
        qDebug("receive script stop res");
        // The phone's answers name no request.  While stops wait, a
        // "stopped" is the answer to the oldest of them; one sent before the
        // last job stopped what ran before that job, not what runs now.
        if (!m_stopsWaiting.isEmpty()) {
            if (m_stopsWaiting.takeFirst()) {
                qInfo("the phone confirmed a stop sent before the last job");
                status(QObject::tr("the phone confirmed the earlier stop"));
                emit stopRunning(EarlierStopConfirmed);
                break;
            }
        } else if (m_stopTold) {
            // A second "stopped" with nothing started or asked since says
            // nothing new, and would be taken for the end of whatever comes
            // next.
            qInfo("the phone said again that the script stopped; left out");
            break;
        }
        m_stopTold = true;
        // The script's last lines (a refusal's reason among them) and the
        // end reach the pane before the end is acted on.
        status(QObject::tr("running is stoped"));
        emit stopRunning(Stopped);
        break;
    case LinkRequests::LogResponseReq: {
        const std::string& text = message.log_response_req().log_text();
        if (text.size() > size_t(kMaxLogLineBytes) && !m_toldCut) {
            m_toldCut = true;
            qInfo("log lines of the phone longer than %d bytes are cut", kMaxLogLineBytes);
        }
        // The phone words the end that the debugger's Stop gives the script
        // (the client raises an error that reads "debugging stopped") as
        // any script error; it is what the user asked for, no error.
        if (text == kDebugStoppedLine)
            onLogText(QObject::tr("the debugger stopped the script"));
        else
            onLogText(logTextOf(text));
        break;
    }
    case LinkRequests::DeviceInfoRes: {
        if (m_connected)
            break;  // the answer to a heartbeat
        // The dialog that asked went away meanwhile: the phone is not taken.
        if (m_awaitingName && m_flags->stopConnect) {
            abandonConnect();
            break;
        }
        recordLocalAddress();
        m_connected = true;
        const QString name = fromPhone(message.device_info_res().device_name());
        const QString version = fromPhone(message.device_info_res().app_version());
        if (name.size() > kMaxNameLength || version.size() > kMaxNameLength)
            qInfo("the phone's name or app version is longer than %d characters and is cut", kMaxNameLength);
        m_deviceName = sanitizeDeviceName(name);
        m_appVersion = sanitizeAppVersion(version);
        qInfo().noquote() << "device:" << m_deviceName << "app version:" << m_appVersion;
        emit changeDeviceName(m_deviceName, m_appVersion);
        status(QObject::tr("connect successful"));
        answerConnect(true, QString());
        break;
    }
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
    LogEntry entry{formatLogLine(text), 0};
    m_logQueueBytes += entry.bytes();
    m_logQueue.append(entry);
    // The next batch takes the oldest lines and, when far more follow, keeps
    // only the newest.  Cutting that middle part here already gives the
    // same result while bounding the queue between two ticks.
    if (m_logQueue.size() > kMaxBatch + kBacklogLimit + kBacklogKeep
        || m_logQueueBytes > kMaxBatchBytes + kBacklogBytes + kBacklogKeepBytes) {
        int head = 0;
        qint64 headBytes = 0;
        while (head < m_logQueue.size() && head < kMaxBatch
               && headBytes + m_logQueue.at(head).bytes() <= kMaxBatchBytes) {
            headBytes += m_logQueue.at(head).bytes();
            ++head;
        }
        cutLogBacklog(head, kBacklogKeep, kBacklogKeepBytes);
        m_logBacklogCut = true;
    }
}

void ManageSocket::onScreenChunk(quint64 size, const QByteArray& bytes)
{
    qDebug("receive catch screen res");
    // The chunks carry no request of their own.  The phone answers the
    // requests in the order they were sent, each with chunks of any size
    // that add up to the size they all announce: the chunks go to the
    // oldest request until its picture is whole.  Chunks that no request
    // was sent for are left out.
    if (m_screenBegun && size != m_screenSize) {
        // Another size begins another picture: the one under way was cut.
        qCritical("a screenshot of %llu bytes ended after %llu bytes", static_cast<unsigned long long>(m_screenSize),
                  static_cast<unsigned long long>(m_screenCount));
        endScreenAnswer(QObject::tr("the phone's screenshot is not a whole PNG picture"));
    }
    if (m_shots.isEmpty()) {
        if (!m_toldUnasked) {
            m_toldUnasked = true;
            qInfo("screenshot chunks that no request was sent for are left out");
        }
        return;
    }
    if (!m_screenBegun) {
        m_screenBegun = true;
        m_screenSize = size;
        m_screenCount = 0;
        m_screen.clear();
        if (size == 0 || size > kMaxScreenshot) {
            qCritical("catch screen size refused: %llu", static_cast<unsigned long long>(size));
            if (m_shots.first().waits) {
                status(QStringLiteral("error:") + screenSizeRefusedText(size));
                answerScreenshot(m_shots.first(), QString());
            }
            // Its chunks are counted, not kept, up to the size they
            // announce; an empty picture is whole at once.
            if (size == 0) {
                endScreenAnswer(QString());
                return;
            }
        }
    }
    // Kept only while someone waits for it.
    const bool keep = m_shots.first().waits && m_screenSize <= kMaxScreenshot;
    m_screenCount += quint64(bytes.size());
    if (keep)
        m_screen.append(bytes);
    if (m_screenCount > m_screenSize) {
        qCritical("receive catch screen size to big");
        // A chunk that begins a picture begins it anew; after any other
        // no later chunk can make the picture right.
        const QByteArray signature = pngSignature();
        const bool begins = bytes.startsWith(signature) || (!bytes.isEmpty() && signature.startsWith(bytes));
        if (!begins || quint64(bytes.size()) > m_screenSize) {
            endScreenAnswer(QObject::tr("the phone sent more picture bytes than it announced"));
            return;
        }
        m_screenCount = quint64(bytes.size());
        if (keep)
            m_screen = bytes;
    }
    if (m_screenCount == m_screenSize)
        endScreenAnswer(QString());
}

void ManageSocket::endScreenAnswer(const QString& why)
{
    const ShotRequest request = m_shots.takeFirst();
    const bool refused = m_screenSize == 0 || m_screenSize > kMaxScreenshot;
    const QByteArray picture = m_screen;
    resetScreenAnswer();
    armScreenTimer();
    if (!request.waits) {
        // Its answer has been given: the picture goes to nobody else.
        if (why.isEmpty() && !refused) {
            qInfo("the picture of a screenshot request whose wait had ended is left out");
            status(QObject::tr("a picture the phone sent after its wait had ended was not saved"));
        }
        return;
    }
    QString fault = why;
    if (fault.isEmpty()) {
        qInfo("receive catch screen res finish");
        fault = pictureFault(picture);
    }
    if (!fault.isEmpty()) {
        qCritical().noquote() << "the screenshot is not saved:" << fault;
        status(QStringLiteral("error:") + fault);
        emit getCatchScreen(QString());
        return;
    }
    QString failed;
    const QString path = saveScreenshot(picture, &failed);
    if (path.isEmpty() && !failed.isEmpty())
        status(QStringLiteral("error:") + failed);
    emit getCatchScreen(path);
}

QString ManageSocket::pictureFault(const QByteArray& bytes)
{
    // Only a whole picture is saved under a picture's name.  Each chunk of
    // a PNG file checks itself, not that it belongs with the others: the
    // header of one picture with the data of another passes that, and is
    // found only by decoding it.
    if (!isWholePng(bytes))
        return QObject::tr("the phone's screenshot is not a whole PNG picture");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize declared = reader.size();
    if (declared.isValid()
        && (declared.width() > kMaxPictureSide || declared.height() > kMaxPictureSide
            || qint64(declared.width()) * declared.height() > kMaxPicturePixels)) {
        qCritical("the screenshot declares %d x %d pixels", declared.width(), declared.height());
        return QObject::tr("the phone's screenshot is too large: %1 x %2 pixels").arg(declared.width()).arg(declared.height());
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        qCritical().noquote() << "the screenshot does not decode:" << reader.errorString();
        return QObject::tr("the phone's screenshot does not decode as one picture");
    }
    return QString();
}

QString ManageSocket::screenSizeRefusedText(quint64 size)
{
    if (size == 0)
        return QObject::tr("the phone announced a screenshot of 0 bytes");
    return QObject::tr("the phone announced a screenshot of %1 bytes; at most %2 MiB are taken")
        .arg(size)
        .arg(kMaxScreenshot / (1024 * 1024));
}

bool ManageSocket::isWholePng(const QByteArray& bytes)
{
    // The signature, the header chunk first, the end chunk last and ending
    // the bytes, every chunk whole with its checksum right: a cut picture,
    // or pieces of two, fail one of these.
    const int n = bytes.size();
    if (!bytes.startsWith(pngSignature()))
        return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    qint64 at = sizeof kPngSignature;
    bool first = true;
    while (at + 12 <= n) {
        const quint32 length = qFromBigEndian<quint32>(data + at);
        if (length > 0x7fffffffu || at + 12 + qint64(length) > n)
            return false;
        const QByteArray type = QByteArray::fromRawData(bytes.constData() + at + 4, 4);
        if (first && type != "IHDR")
            return false;
        first = false;
        const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), data + at + 4, uInt(4 + length));
        if (quint32(crc) != qFromBigEndian<quint32>(data + at + 8 + length))
            return false;
        at += 12 + qint64(length);
        if (type == "IEND")
            return at == n;
    }
    return false;
}

namespace {

// Renames from to to in the folder open at folder unless to exists,
// atomically: a file another writer makes under that name in the meantime is
// never replaced.  taken tells that the name was in use.
bool takeFreeName(int folder, const QByteArray& from, const QByteArray& to, bool* taken)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        *taken = true;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that kind of rename: a new link is as exclusive.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) == 0) {
        ::unlinkat(folder, from.constData(), 0);
        return true;
    }
    *taken = errno == EEXIST;
    return false;
}

const char kPartPrefix[] = ".screenshot-";
const char kPartSuffix[] = ".part";

// The file a screenshot is written into before it takes its name, in the
// folder open at folder: removed again unless keep() was called; it is its
// own mark, locked while it exists, so that a sweep never takes it from the
// writer.
class PartFile
{
public:
    explicit PartFile(int folder)
    {
        for (int attempt = 0; attempt < 100 && !m_part.isHeld(); ++attempt) {
            const QByteArray name = kPartPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                                    + kPartSuffix;
            if (!m_part.make(folder, name, QByteArray(), 0666) && errno != EEXIST)
                return;
        }
    }
    ~PartFile()
    {
        if (!m_kept)
            m_part.remove();
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool isOpen() const { return m_part.isHeld(); }
    QByteArray name() const { return m_part.name(); }
    void keep() { m_kept = true; }
    bool write(const QByteArray& bytes)
    {
        return writeAll(m_part.descriptor(), bytes.constData(), size_t(bytes.size()))
               && ::fsync(m_part.descriptor()) == 0;
    }

private:
    FolderMark m_part;
    bool m_kept = false;
};

// Removes the part files of screenshots whose writer stopped before the
// picture got its name, in the folder open at folder (named path); those
// still being written stay.  Each is looked at and removed below the
// folder, never through a link.
void sweepParts(int folder, const QString& path)
{
    MarkSweep sweep;
    sweep.isMark = [](const QByteArray& name) { return name.startsWith(kPartPrefix) && name.endsWith(kPartSuffix); };
    sweep.listed = [&path] {
        if (Seams::afterFolderListed)
            Seams::afterFolderListed(path);
    };
    sweep.run(folder);
}

} // namespace

QString ManageSocket::saveScreenshot(const QByteArray& picture, QString* why)
{
    // Why the picture was not saved, for the pane: the capture window only
    // says that it failed.
    const auto failed = [why](const QString& folder, int error) {
        *why = QObject::tr("the screenshot could not be saved in %1: %2")
                   .arg(oneLineText(folder), systemErrorText(error));
        return QString();
    };
    const QString folder = screenshotPath();
    if (folder.isEmpty()) {
        qCritical("no screenshot folder set");
        *why = QObject::tr("no screenshots folder is set");
        return QString();
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const auto nameFor = [&](int n) {
        return n == 0 ? QStringLiteral("%1.png").arg(stamp) : QStringLiteral("%1_%2.png").arg(stamp).arg(n);
    };
    // The folder the user chose is taken as its path leads, once; all that
    // follows happens below it, so that a link put in its place (or found
    // there) later sends nothing elsewhere.
    QDir().mkpath(folder);
    const Descriptor dir(openFolder(folder));
    if (!dir.isOpen()) {
        const int error = errno;
        qCritical().noquote() << QStringLiteral("open file(%1) failed!").arg(folder + QLatin1Char('/') + nameFor(0))
                              << systemErrorText(error);
        return failed(folder, error);
    }
    // A part file left by a link thread that was stopped while writing goes
    // first; one another copy of the program is writing is locked and stays.
    sweepParts(dir.get(), folder);
    if (Seams::afterFolderChecked)
        Seams::afterFolderChecked(folder);
    // The picture is written whole beside its name first, under a name that
    // is no picture's, and only then takes its name: a full disk or a crash
    // never leaves a cut picture behind.  The part file is made with the
    // permissions every new file gets (what the umask leaves of 0666), and is
    // locked while it is being written.
    PartFile part(dir.get());
    if (!part.isOpen()) {
        const int error = errno;
        qCritical().noquote() << QStringLiteral("open file(%1) failed!").arg(folder + QLatin1Char('/') + nameFor(0))
                              << systemErrorText(error);
        return failed(folder, error);
    }
    if (!part.write(picture)) {
        const int error = errno;
        qCritical().noquote() << QStringLiteral("write file(%1) failed!").arg(folder + QLatin1Char('/') + nameFor(0))
                              << systemErrorText(error);
        return failed(folder, error);
    }
    // A name taken in the same second gets a suffix; an existing file is
    // never replaced, also not one another writer makes meanwhile.
    for (int n = 0; n < 1000; ++n) {
        const QString path = folder + QLatin1Char('/') + nameFor(n);
        const QByteArray name = QFile::encodeName(nameFor(n));
        struct stat there;
        if (::fstatat(dir.get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        bool taken = false;
        if (takeFreeName(dir.get(), part.name(), name, &taken)) {
            part.keep();
            qDebug().noquote() << QStringLiteral("save file(%1) successed!").arg(path);
            return path;
        }
        if (taken)
            continue;
        const int error = errno;
        qCritical().noquote() << QStringLiteral("open file(%1) failed!").arg(path)
                              << systemErrorText(error);
        return failed(folder, error);
    }
    qCritical().noquote() << "no free screenshot name in" << folder;
    return failed(folder, EEXIST);
}

void ManageSocket::recordLocalAddress()
{
    // The computer's address on this link goes into debug packages.
    m_localAddress = m_socket->localAddress().toString();
    ManageProject::SetLocalIp(m_localAddress);
}
