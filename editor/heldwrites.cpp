#include "editor/heldwrites.h"

#include <QObject>
#include <QThread>

#include "common/seams.h"
#include "common/storefiles.h"

namespace {

// How often what waits for a held file is tried again.
const int kHeldRetryMs = 1000;

} // namespace

HeldWrites::HeldWrites(std::mutex& lock, std::function<void()> tryAgain, std::function<QString()> file)
    : m_lock(lock), m_tryAgain(std::move(tryAgain)), m_file(std::move(file))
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

void HeldWrites::addLocked(const StoreWrite& write)
{
    m_writes.push_back(write);
    m_count = int(m_writes.size());
    startLocked();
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
    while (!m_writes.empty()) {
        const StoreOutcome outcome = write(m_writes.front());
        if (outcome == StoreOutcome::Busy || outcome == StoreOutcome::Unusable)
            return outcome;
        m_writes.pop_front();
        m_count = int(m_writes.size());
    }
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
