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
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "common/seams.h"
#include "common/settingsstore.h"
#include "common/storefiles.h"
#include "editor/sqlitetool.h"
#include "projects/backupaction.h"

namespace {

const char kSocketName[] = "Tavrin.socket";
// What a later start says, and what the copy that runs answers.
const QByteArray kAsk = QByteArrayLiteral("to front\n");
const QByteArray kAnswer = QByteArrayLiteral("shown\n");
// An ask is one short line; a connection that sends more, or nothing, is
// dropped.
const int kMostAskBytes = 64;
// What a mark's word may hold: a few places, each one path.
const int kMostWordBytes = 4 * 4096;
const int kMostWordPlaces = 4;
// The word of a copy whose window has gone while its work goes on.
const QByteArray kFinishing = QByteArrayLiteral("finishing");

int askWaitMs()
{
    return Seams::interval(QStringLiteral("SingleCopy.askWait"), 3000);
}

QString settingsFolderPath()
{
    return QDir::cleanPath(SettingsStore::settingsFolder());
}

// A reason, worded in the language installed when it is asked for: the
// claim comes before the translations.
using Reason = std::function<QString()>;

// The runtime folder the system gives this user: one only the user can
// reach (its own, no link, nobody else may enter it); empty when there is
// none such, with why.
QString runtimeFolder(Reason* why = nullptr)
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        if (why)
            *why = []() { return QObject::tr("no private runtime folder (XDG_RUNTIME_DIR)"); };
        return QString();
    }
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        if (why)
            *why = [folder]() {
                return QObject::tr("no private runtime folder (%1 is missing, or others may enter it)").arg(folder);
            };
        return QString();
    }
    return QDir::cleanPath(folder);
}

// The runtime folder's names of a folder: the same for every copy that
// reaches the folder, by whatever path.
QString runtimeNameOf(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash((real.isEmpty() ? folder : real).toUtf8(), QCryptographicHash::Sha1).toHex();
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

// A path by which the local socket at path is bound or reached: path
// itself where it fits a socket's address; else the same name below the
// folder's descriptor, which folder then holds open (/proc/self/fd/N/name
// leads to the same folder, and is short), where the system has /proc and
// it leads there.  Empty where neither serves, with why.
QString socketAddress(const QString& path, Descriptor& folder, QString* why)
{
    if (fitsSocketPath(path))
        return path;
    const QFileInfo info(path);
    folder.reset(openFolder(info.absolutePath()));
    if (!folder.isOpen()) {
        *why = placeText(info.absolutePath(), errno);
        return QString();
    }
    const QString link = QStringLiteral("/proc/self/fd/%1").arg(folder.get());
    const QString shorter = link + QLatin1Char('/') + info.fileName();
    struct stat opened;
    struct stat there;
    if (!fitsSocketPath(shorter) || ::fstat(folder.get(), &opened) != 0
        || ::stat(QFile::encodeName(link).constData(), &there) != 0 || !sameFile(opened, there)) {
        folder.reset();
        *why = QStringLiteral("the path is too long for a local socket, and /proc does not lead to its folder");
        return QString();
    }
    return shorter;
}

// The places a mark's word names: absolute clean paths, one a line.
QStringList placesIn(const QByteArray& word)
{
    QStringList places;
    for (const QByteArray& line : word.split('\n')) {
        const QString path = QFile::decodeName(line);
        if (!line.isEmpty() && !line.contains('\0') && QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path
            && !places.contains(path))
            places << path;
        if (places.size() == kMostWordPlaces)
            break;
    }
    return places;
}

// Holds the mark name in folder with word; no reason when held, else why.
// *elsewhere says whether another process holds it, and *word then what
// that holder wrote in it.
Reason holdMark(FolderMark& mark, const QString& folder, const QByteArray& name, QByteArray* word, bool* elsewhere)
{
    *elsewhere = false;
    const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
    const Descriptor dir(openFolder(folder));
    if (!dir.isOpen()) {
        const int error = errno;
        return [folder, error]() { return placeText(folder, error); };
    }
    if (mark.hold(dir.get(), name, *word))
        return Reason();
    const int error = errno;
    if (error == EWOULDBLOCK) {
        *elsewhere = true;
        *word = FolderMark::textOf(dir.get(), name, kMostWordBytes);
        return Reason();
    }
    return [path, error]() {
        if (error == ELOOP)
            return QObject::tr("%1 is a link, not a lock file").arg(path);
        // Where a lock needs the file open for writing (NFS), a mark this
        // user may only read cannot be locked: the system's answer (a bad
        // descriptor) names no cause a user can act on.
        if (error == EBADF)
            return QObject::tr("%1 cannot be locked: its file system locks only files this user may write, and "
                               "this user may only read it")
                .arg(path);
        if (error == EISDIR || error == EINVAL)
            return notRegularStoreText(path);
        return placeText(path, error);
    };
}

} // namespace

SingleCopy::SingleCopy(QObject* parent)
    : QObject(parent)
{
}

SingleCopy::~SingleCopy()
{
    release();
}

QStringList SingleCopy::guardedFolders()
{
    QStringList folders{settingsFolderPath(), QDir::cleanPath(BackupAction::defaultBackupPath()),
                        QDir::cleanPath(QFileInfo(SQLiteTool::defaultDatabasePath()).absolutePath())};
    folders.removeDuplicates();
    return folders;
}

QString SingleCopy::markPath()
{
    return settingsFolderPath() + QLatin1Char('/') + QFile::decodeName(runningMarkName());
}

QStringList SingleCopy::socketPaths()
{
    QStringList paths;
    const QString runtime = runtimeFolder();
    if (!runtime.isEmpty())
        paths << runtime + QLatin1Char('/') + runtimeNameOf(settingsFolderPath()) + QStringLiteral(".socket");
    paths << settingsFolderPath() + QLatin1Char('/') + QLatin1String(kSocketName);
    return paths;
}

SingleCopy::Claim SingleCopy::claim()
{
    release();
    m_unguarded.clear();
    m_unguardedNoRuntime = nullptr;
    m_notes.clear();
    m_noRuntime.clear();
    m_askAt.clear();
    m_holderFinishing = false;
    Reason noRuntime;
    const QString runtime = runtimeFolder(&noRuntime);
    QByteArray word;
    for (const QString& path : socketPaths())
        word += QFile::encodeName(path) + '\n';
    const QString settings = settingsFolderPath();
    QVector<QPair<dev_t, ino_t>> seen;
    const auto foundHeld = [this](const QByteArray& holders) {
        release();
        m_unguarded.clear();
        m_unguardedNoRuntime = nullptr;
        m_notes.clear();
        m_askAt = placesIn(holders);
        m_holderFinishing = holders.split('\n').contains(kFinishing);
        return Claim::Running;
    };
    for (const QString& folder : guardedFolders()) {
        // The libraries make the folders as they write; the marks need them
        // now.
        QDir().mkpath(folder);
        // One folder reached by two paths is held once: a second lock of
        // this process on its mark would find the first.
        struct stat info;
        if (::stat(QFile::encodeName(folder).constData(), &info) == 0) {
            if (seen.contains(qMakePair(info.st_dev, info.st_ino)))
                continue;
            seen << qMakePair(info.st_dev, info.st_ino);
        }
        FolderMark mark;
        FolderMark runtimeMark;
        bool elsewhere = false;
        QByteArray found = word;
        const Reason markWhy = holdMark(mark, folder, runningMarkName(), &found, &elsewhere);
        if (elsewhere)
            return foundHeld(found);
        Reason runtimeWhy = noRuntime;
        if (!runtime.isEmpty()) {
            found = word;
            runtimeWhy = holdMark(runtimeMark, runtime, QFile::encodeName(runtimeNameOf(folder) + ".running"),
                                  &found, &elsewhere);
            if (elsewhere)
                return foundHeld(found);
        }
        const bool guarded = mark.isHeld() || runtimeMark.isHeld();
        if (folder == settings)
            m_holdsSettings = guarded;
        if (!guarded) {
            // The mark's reason names the folder; no runtime folder is said
            // once for all of them.
            m_unguarded << [markWhy, runtimeWhy, noRuntime]() {
                return noRuntime ? markWhy() : QStringLiteral("%1; %2").arg(markWhy(), runtimeWhy());
            };
            m_unguardedNoRuntime = noRuntime;
        } else if (markWhy) {
            m_notes << QStringLiteral("the mark in %1 is not held (%2); its mark in the runtime folder keeps a second "
                                      "copy out")
                           .arg(folder, markWhy());
        } else if (runtimeWhy && !runtime.isEmpty()) {
            m_notes << QStringLiteral("the runtime folder's mark of %1 is not held (%2); the mark in the folder keeps "
                                      "a second copy out")
                           .arg(folder, runtimeWhy());
        }
        if (mark.isHeld())
            m_marks.push_back(std::move(mark));
        if (runtimeMark.isHeld())
            m_marks.push_back(std::move(runtimeMark));
    }
    if (noRuntime)
        m_noRuntime = QStringLiteral("%1: only the marks in the folders keep a second copy out").arg(noRuntime());
    return m_unguarded.isEmpty() ? Claim::First : Claim::Unguarded;
}

QString SingleCopy::why() const
{
    if (m_unguarded.isEmpty())
        return QString();
    QStringList folders;
    for (const std::function<QString()>& folder : m_unguarded)
        folders << folder();
    if (m_unguardedNoRuntime)
        folders << m_unguardedNoRuntime();
    return QObject::tr("Tavrin cannot make sure that it is the only copy using these folders; another copy started "
                       "with them could lose what this one stores there:\n%1")
        .arg(folders.join(QLatin1Char('\n')));
}

bool SingleCopy::askToFront()
{
    QStringList places = m_askAt;
    for (const QString& path : socketPaths()) {
        if (!places.contains(path))
            places << path;
    }
    for (const QString& path : qAsConst(places)) {
        Descriptor folder;
        QString why;
        const QString address = socketAddress(path, folder, &why);
        // Only a socket of this user's is asked.
        struct stat info;
        if (address.isEmpty() || ::lstat(QFile::encodeName(address).constData(), &info) != 0
            || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        QLocalSocket socket;
        socket.connectToServer(address);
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
    if (!m_servers.isEmpty())
        return;
    for (const QString& path : socketPaths()) {
        Descriptor folder;
        QString why;
        const QString address = socketAddress(path, folder, &why);
        if (address.isEmpty()) {
            qCritical().noquote() << QStringLiteral("cannot serve a later start's ask at %1: %2").arg(path, why);
            continue;
        }
        const QByteArray name = QFile::encodeName(address);
        struct stat info;
        if (::lstat(name.constData(), &info) == 0) {
            // What a killed copy left: a socket of this user's, which nobody
            // serves while this copy holds the settings folder.  Anything
            // else there is nobody's socket of ours, and stays.
            if (!m_holdsSettings || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()
                || ::unlink(name.constData()) != 0) {
                qCritical().noquote() << QStringLiteral("cannot serve a later start's ask at %1: something else is "
                                                        "there")
                                             .arg(path);
                continue;
            }
        }
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(address)) {
            qCritical().noquote() << QStringLiteral("cannot serve a later start's ask at %1: %2")
                                         .arg(path, server->errorString());
            delete server;
            continue;
        }
        m_servers << server;
        if (folder.isOpen())
            m_socketFolders.push_back(std::move(folder));
        connect(server, &QLocalServer::newConnection, this, [this, server]() {
            while (QLocalSocket* socket = server->nextPendingConnection())
                serve(socket);
        });
    }
    if (m_servers.isEmpty())
        qCritical("a later start cannot ask this copy to come to the front: no place for the socket");
}

bool SingleCopy::listening() const
{
    return std::any_of(m_servers.cbegin(), m_servers.cend(),
                       [](const QLocalServer* server) { return server->isListening(); });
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

void SingleCopy::finishing()
{
    for (FolderMark& mark : m_marks)
        mark.setText(kFinishing + '\n');
    for (QLocalServer* server : qAsConst(m_servers)) {
        server->close();
        delete server;
    }
    m_servers.clear();
    m_socketFolders.clear();
}

void SingleCopy::release()
{
    // Closing removes the socket's name, through its folder's descriptor
    // where it is reached so.
    for (QLocalServer* server : qAsConst(m_servers)) {
        server->close();
        delete server;
    }
    m_servers.clear();
    m_socketFolders.clear();
    m_marks.clear();
    m_holdsSettings = false;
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
