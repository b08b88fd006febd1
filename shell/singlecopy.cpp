#include "shell/singlecopy.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "common/seams.h"
#include "common/storefiles.h"

namespace {

const char kMarkName[] = "Tavrin.running";
const char kSocketName[] = "Tavrin.socket";
// What a later start says, and what the copy that runs answers.
const QByteArray kAsk = QByteArrayLiteral("to front\n");
const QByteArray kAnswer = QByteArrayLiteral("shown\n");
// An ask is one short line; a connection that sends more, or nothing, is
// dropped.
const int kMostAskBytes = 64;

int askWaitMs()
{
    return Seams::interval(QStringLiteral("SingleCopy.askWait"), 3000);
}

QString settingsFolderPath()
{
    return QDir::cleanPath(SettingsStore::settingsFolder());
}

// The runtime folder the system gives this user: one only the user can
// reach (its own, no link, nobody else may enter it); empty when there is
// none such.
QString runtimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QString();
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return QString();
    return QDir::cleanPath(folder);
}

// The runtime folder's names of this settings folder: the same for every
// copy that reaches the folder, by whatever path.
QString runtimeNameOf(const QString& settings)
{
    const QString real = QFileInfo(settings).canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash((real.isEmpty() ? settings : real).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("tavrin-") + QString::fromLatin1(hash.left(16));
}

bool fitsSocketPath(const QString& path)
{
    return QFile::encodeName(path).size() < int(sizeof(sockaddr_un::sun_path));
}

QString placeText(const QString& path, int error)
{
    return QStringLiteral("%1 (%2)").arg(path, systemErrorText(error));
}

// Holds the mark name in folder; empty when held, else why.  *elsewhere
// says whether another process holds it.
QString holdMark(FolderMark& mark, const QString& folder, const QByteArray& name, bool* elsewhere)
{
    *elsewhere = false;
    const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
    const Descriptor dir(openFolder(folder));
    if (!dir.isOpen())
        return placeText(folder, errno);
    if (mark.hold(dir.get(), name))
        return QString();
    const int error = errno;
    if (error == EWOULDBLOCK) {
        *elsewhere = true;
        return QString();
    }
    if (error == ELOOP)
        return QObject::tr("%1 is a link, not a lock file").arg(path);
    if (error == EISDIR || error == EINVAL)
        return notRegularStoreText(path);
    return placeText(path, error);
}

} // namespace

SingleCopy::SingleCopy(QObject* parent)
    : QObject(parent)
{
}

SingleCopy::~SingleCopy() = default;

QString SingleCopy::markPath()
{
    return settingsFolderPath() + QLatin1Char('/') + QLatin1String(kMarkName);
}

QStringList SingleCopy::socketPaths()
{
    QStringList paths;
    const QString runtime = runtimeFolder();
    if (!runtime.isEmpty())
        paths << runtime + QLatin1Char('/') + runtimeNameOf(settingsFolderPath()) + QStringLiteral(".socket");
    paths << settingsFolderPath() + QLatin1Char('/') + QLatin1String(kSocketName);
    QStringList fitting;
    for (const QString& path : qAsConst(paths)) {
        if (fitsSocketPath(path))
            fitting << path;
    }
    return fitting;
}

SingleCopy::Claim SingleCopy::claim()
{
    release();
    m_why.clear();
    const QString settings = settingsFolderPath();
    // The settings library makes the folder as it writes; the mark needs it
    // now.
    QDir().mkpath(settings);
    bool elsewhere = false;
    const QString settingsWhy = holdMark(m_settingsMark, settings, kMarkName, &elsewhere);
    if (elsewhere)
        return Claim::Running;
    QString runtimeWhy;
    const QString runtime = runtimeFolder();
    if (runtime.isEmpty()) {
        runtimeWhy = QObject::tr("no private runtime folder (XDG_RUNTIME_DIR)");
    } else {
        runtimeWhy = holdMark(m_runtimeMark, runtime, QFile::encodeName(runtimeNameOf(settings) + ".running"),
                              &elsewhere);
        if (elsewhere) {
            m_settingsMark.release();
            return Claim::Running;
        }
    }
    if (!settingsWhy.isEmpty())
        qCritical().noquote() << QStringLiteral("the settings folder's mark is not held: ") + settingsWhy;
    m_holds = m_settingsMark.isHeld() || m_runtimeMark.isHeld();
    if (m_holds)
        return Claim::First;
    m_why = QObject::tr("Tavrin cannot make sure that it is the only copy using the settings in %1 (%2); another "
                        "copy started with them could lose what this one stores")
                .arg(settings, settingsWhy + QStringLiteral("; ") + runtimeWhy);
    return Claim::Unguarded;
}

bool SingleCopy::askToFront()
{
    for (const QString& path : socketPaths()) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(askWaitMs()))
            continue;
        socket.write(kAsk);
        if (!socket.waitForBytesWritten(askWaitMs()))
            continue;
        QByteArray answer;
        QDeadlineTimer due(askWaitMs());
        while (!answer.contains('\n') && answer.size() < kMostAskBytes && !due.hasExpired()
               && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(int(qMax<qint64>(1, due.remainingTime())))))
            answer += socket.read(kMostAskBytes - answer.size());
        if (answer == kAnswer)
            return true;
    }
    return false;
}

void SingleCopy::listen()
{
    if (m_server)
        return;
    for (const QString& path : socketPaths()) {
        const QByteArray name = QFile::encodeName(path);
        struct stat info;
        if (::lstat(name.constData(), &info) == 0) {
            // What a killed copy left: a socket of this user's, which nobody
            // serves while this copy holds the marks.  Anything else there
            // is nobody's socket of ours, and stays.
            if (!m_holds || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid() || ::unlink(name.constData()) != 0)
                continue;
        }
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(path)) {
            qCritical().noquote() << QStringLiteral("cannot serve a later start's ask at %1: %2")
                                         .arg(path, server->errorString());
            delete server;
            continue;
        }
        m_server = server;
        connect(server, &QLocalServer::newConnection, this, [this]() {
            while (QLocalSocket* socket = m_server->nextPendingConnection())
                serve(socket);
        });
        return;
    }
    qCritical("a later start cannot ask this copy to come to the front: no place for the socket");
}

bool SingleCopy::listening() const
{
    return m_server && m_server->isListening();
}

void SingleCopy::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A connection that says nothing is not kept.
    QTimer::singleShot(askWaitMs(), socket, [socket]() { socket->abort(); socket->deleteLater(); });
    auto* heard = new QByteArray;
    connect(socket, &QObject::destroyed, [heard]() { delete heard; });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, heard]() {
        *heard += socket->read(kMostAskBytes + 1 - heard->size());
        if (*heard == kAsk) {
            emit toFront();
            socket->write(kAnswer);
            socket->disconnectFromServer();
        } else if (heard->size() >= kAsk.size() || heard->contains('\n')) {
            socket->abort();
            socket->deleteLater();
        }
    });
}

void SingleCopy::release()
{
    if (m_server) {
        // Closing removes the socket's name.
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_settingsMark.release();
    m_runtimeMark.release();
    m_holds = false;
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}
