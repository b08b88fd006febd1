#include "editor/heldwrites.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QObject>
#include <QThread>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "common/seams.h"
#include "common/storefiles.h"

namespace {

// How often what waits for a held file is tried again.
const int kHeldRetryMs = 1000;

// The file of what waits: the mark's text, then a line per write that
// waits ("+" and the write's data) and a line per write stored since
// ("-": the oldest one the file names that was not stored yet).  A last
// line without its line break was cut short by the end of its run, and
// never said to wait: it is passed over.
const QByteArray kKeptText("tavrin bookmark writes that wait\n");
const QByteArray kKeptInfix(".waiting-");
const QByteArray kStoredLine("-\n");
// Far beyond what the writes of a session come to.
const qint64 kMostKeptBytes = 256 * 1024 * 1024;

QByteArray waitingLine(const StoreWrite& write)
{
    return '+' + write.toData() + '\n';
}

// The writes that still wait in a file of what waits, open at fd; false
// when it cannot be read.  A line that is no write (the file damaged)
// holds its place and is left out, said in the log.
bool readKept(int fd, const QByteArray& name, QList<StoreWrite>& writes)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size > kMostKeptBytes) {
        qCritical().noquote() << "the bookmark writes that waited in" << QFile::decodeName(name)
                              << "cannot be read:" << (info.st_size > kMostKeptBytes ? QStringLiteral("too large")
                                                                                      : systemErrorText(errno));
        return false;
    }
    QByteArray bytes(int(info.st_size), '\0');
    const ssize_t got = readAllAt(fd, 0, bytes.data(), size_t(bytes.size()));
    if (got < 0) {
        qCritical().noquote() << "the bookmark writes that waited in" << QFile::decodeName(name)
                              << "cannot be read:" << systemErrorText(errno);
        return false;
    }
    bytes.truncate(int(got));
    std::deque<std::optional<StoreWrite>> waiting;
    int damaged = 0;
    int at = kKeptText.size();
    for (int end = bytes.indexOf('\n', at); end >= 0; at = end + 1, end = bytes.indexOf('\n', at)) {
        const QByteArray line = bytes.mid(at, end - at);
        if (line == kStoredLine.chopped(1)) {
            if (!waiting.empty())
                waiting.pop_front();
            continue;
        }
        StoreWrite write;
        if (line.startsWith('+') && StoreWrite::fromData(line.mid(1), &write)) {
            waiting.push_back(write);
        } else {
            waiting.push_back(std::nullopt);
            ++damaged;
        }
    }
    for (const auto& write : waiting) {
        if (write)
            writes.append(*write);
    }
    if (damaged > 0)
        qCritical().noquote() << damaged << "lines of" << QFile::decodeName(name)
                              << "are no bookmark writes and are left out";
    return true;
}

} // namespace

HeldWrites::HeldWrites(std::mutex& lock, std::function<void()> tryAgain, std::function<QString()> file,
                       const QString& keptBeside)
    : m_lock(lock), m_tryAgain(std::move(tryAgain)), m_file(std::move(file)), m_keptBeside(keptBeside)
{
}

HeldWrites::~HeldWrites()
{
    stop();
}

QString HeldWrites::waitText(const QString& file)
{
    return QObject::tr("another program holds the bookmark database %1: the bookmarks and breakpoints changed now "
                       "wait and are stored as soon as it is free")
        .arg(file);
}

void HeldWrites::addLocked(const StoreWrite& write, QString* trouble)
{
    m_writes.push_back(write);
    m_count = int(m_writes.size());
    // On disk before anybody is told that it waits.
    QString why;
    keptOrNotLocked(keepLocked(waitingLine(write), &why), why, trouble);
    startLocked();
}

void HeldWrites::keptOrNotLocked(bool kept, const QString& why, QString* trouble)
{
    if (kept) {
        m_unkeptTold = false;
        return;
    }
    if (std::exchange(m_unkeptTold, true) || !trouble)
        return;
    *trouble = QObject::tr("the bookmarks and breakpoints that wait for the bookmark database %1 could not be kept "
                           "on disk (%2): they are lost if the program ends before they are stored")
                   .arg(m_file(), why);
}

bool HeldWrites::keptThereLocked() const
{
    struct stat opened;
    struct stat there;
    return m_kept.isHeld() && ::fstat(m_kept.descriptor(), &opened) == 0 && opened.st_nlink > 0
           && ::fstatat(m_keptFolder.get(), m_kept.name().constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
           && sameFile(opened, there);
}

bool HeldWrites::openKeptFolderLocked()
{
    if (m_keptFolder.isOpen())
        return true;
    QByteArray name;
    m_keptFolder.reset(openFolderOfLast(m_keptBeside, name));
    // Room for the time and the letters.
    m_keptPrefix = fittedName(name, NAME_MAX - kKeptInfix.size() - 24) + kKeptInfix;
    return m_keptFolder.isOpen();
}

bool HeldWrites::keepLocked(const QByteArray& lines, QString* why)
{
    if (m_keptBeside.isEmpty())
        return true;
    QByteArray bytes = lines;
    if (!keptThereLocked()) {
        // The first write that waits, or the file is gone from its name: a
        // new one holds all that waits.
        m_kept.release();
        if (!openKeptFolderLocked()) {
            *why = systemErrorText(errno);
            return false;
        }
        bool made = false;
        for (int attempt = 0; attempt < 100 && !made; ++attempt) {
            const QByteArray name = m_keptPrefix + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-'
                                    + randomLetters(6);
            made = m_kept.make(m_keptFolder.get(), name, kKeptText, 0600);
            if (!made && errno != EEXIST)
                break;
        }
        if (!made) {
            *why = systemErrorText(errno);
            return false;
        }
        // Where no lock can be held, no later start could tell a file of a
        // run that ended from one of a run that goes on.
        if (!m_kept.isLocked()) {
            m_kept.remove();
            *why = QObject::tr("the file system has no locks");
            return false;
        }
        // Its name is in the folder for good.
        ::fsync(m_keptFolder.get());
        bytes.clear();
        for (const StoreWrite& write : m_writes)
            bytes += waitingLine(write);
    }
    if (writeAll(m_kept.descriptor(), bytes.constData(), size_t(bytes.size())) && ::fdatasync(m_kept.descriptor()) == 0)
        return true;
    // Part of it may be there: the next use makes the file anew.
    *why = systemErrorText(errno);
    m_kept.remove();
    return false;
}

void HeldWrites::dropKeptLocked()
{
    if (m_kept.isHeld() && !m_kept.remove())
        qCritical().noquote() << "the file of bookmark writes that waited could not be removed:"
                              << systemErrorText(errno);
}

QString HeldWrites::keptFileLocked() const
{
    return m_kept.isHeld() ? pathOf(m_kept.descriptor()) : QString();
}

int HeldWrites::takeOverLocked(QString* trouble)
{
    if (m_keptBeside.isEmpty() || !openKeptFolderLocked())
        return 0;
    int taken = 0;
    MarkSweep sweep;
    sweep.isMark = [this](const QByteArray& name) { return name.startsWith(m_keptPrefix) && name != m_kept.name(); };
    sweep.text = kKeptText;
    sweep.clear = [&](int, FolderMark& found) {
        QList<StoreWrite> left;
        if (!readKept(found.descriptor(), found.name(), left))
            return false;  // it stays, for a later start
        QByteArray lines;
        for (const StoreWrite& write : qAsConst(left)) {
            m_writes.push_back(write);
            lines += waitingLine(write);
        }
        QString why;
        const bool kept = keepLocked(lines, &why);
        keptOrNotLocked(kept, why, trouble);
        if (!kept) {
            // Not kept here: the file keeps them, for a later start.
            m_writes.resize(m_writes.size() - size_t(left.size()));
            return false;
        }
        taken += left.size();
        return true;
    };
    sweep.run(m_keptFolder.get());
    m_count = int(m_writes.size());
    if (!m_writes.empty())
        startLocked();
    return taken;
}

bool HeldWrites::holdsLocked(MarkTable table) const
{
    for (const StoreWrite& write : m_writes) {
        if (write.table == table)
            return true;
    }
    return false;
}

StoreOutcome HeldWrites::writeLocked(const std::function<StoreOutcome(const StoreWrite&)>& write, QString* over)
{
    int stored = 0;
    StoreOutcome outcome = StoreOutcome::Done;
    while (!m_writes.empty()) {
        outcome = write(m_writes.front());
        if (outcome == StoreOutcome::Busy || outcome == StoreOutcome::Unusable)
            break;
        m_writes.pop_front();
        m_count = int(m_writes.size());
        ++stored;
    }
    if (m_writes.empty()) {
        dropKeptLocked();
    } else if (stored > 0) {
        // A write stored and not noted would only be written again.
        QString why;
        if (!keepLocked(kStoredLine.repeated(stored), &why))
            qCritical().noquote() << "the bookmark writes stored could not be noted on disk:" << why;
    }
    if (!m_writes.empty())
        return outcome;
    if (over && !m_told.isEmpty())
        *over = std::exchange(m_told, QString());
    return StoreOutcome::Done;
}

int HeldWrites::giveUpLocked()
{
    const int left = int(m_writes.size());
    m_writes.clear();
    m_count = 0;
    m_told.clear();
    dropKeptLocked();
    return left;
}

void HeldWrites::readFailedLocked()
{
    m_readWanted = true;
    startLocked();
}

void HeldWrites::readDoneLocked()
{
    // A read after a failed one: whoever got nothing then reads again.
    if (std::exchange(m_readWanted, false))
        ++m_readRound;
}

void HeldWrites::startLocked()
{
    // A thread being stopped may still finish its try and ask again: no
    // new thread outlives the stop (the store may be going).
    if (!m_thread && !m_stopping) {
        const quint64 generation = m_generation;
        m_thread = QThread::create([this, generation]() { run(generation); });
        m_thread->setObjectName(QStringLiteral("bookmark store"));
        m_thread->start();
    }
    m_wake.notify_all();
}

void HeldWrites::run(quint64 generation)
{
    std::unique_lock<std::mutex> locker(m_lock);
    const auto stopped = [this, generation] { return m_generation != generation; };
    for (;;) {
        m_wake.wait(locker, [&] { return stopped() || !m_writes.empty() || m_readWanted; });
        // The holder lets go in its own time: a pause before each try.
        const int interval = Seams::interval(QStringLiteral("SQLiteTool.heldRetry"), kHeldRetryMs);
        if (m_wake.wait_for(locker, std::chrono::milliseconds(interval), stopped))
            return;
        locker.unlock();
        m_tryAgain();
        locker.lock();
        // Still held after a try again: the wait is no moment's, the user
        // is told (once for the wait).
        if (!m_writes.empty() && m_told.isEmpty() && !stopped()) {
            m_told = m_file();
            const QString text = waitText(m_told);
            locker.unlock();
            reportStoreTrouble(text);
            locker.lock();
        }
    }
}

void HeldWrites::stop()
{
    QThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        ++m_generation;
        m_wake.notify_all();
        thread = std::exchange(m_thread, nullptr);
        m_stopping = true;
    }
    if (thread) {
        thread->wait();
        delete thread;
    }
    std::lock_guard<std::mutex> locker(m_lock);
    m_stopping = false;
}
