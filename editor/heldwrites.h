#pragma once
// The writes of the bookmark store that wait for a file another program
// holds, and the thread that tries again.
//
// A write that meets a held file is kept here as data (StoreWrite), in the
// order it was made, and goes in as soon as the file is free: the thread
// tries again every second (seam interval "SQLiteTool.heldRetry"), and every
// use of the store writes what waits first.  A wait that outlasts one try
// again is named once in the window and the log, and its end is logged.
//
// Reads wait here too, in their way: a read that failed because the file was
// held asks the thread to read again; each read that succeeds after such a
// failure starts a new round (readRound), so that whoever got nothing from
// the failed read (a document's markers, the side panel's map) reads again
// once the file is free instead of taking "could not be read" for "none".
//
// Everything but count(), readRound() and stop() is called with the store's
// lock held; the thread waits on that lock too, and calls tryAgain without
// it.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "editor/storewrite.h"

class QThread;

class HeldWrites
{
public:
    // tryAgain: one use of the store (it takes the lock itself: it writes
    // what waits and, while readWantedLocked(), reads the file).  file:
    // the store's file, asked with the lock held.
    HeldWrites(std::mutex& lock, std::function<void()> tryAgain, std::function<QString()> file);
    ~HeldWrites();
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;

    // The message that names a wait for the held file.
    static QString waitText(const QString& file);

    // With the lock held.
    void addLocked(const StoreWrite& write);
    bool emptyLocked() const { return m_writes.empty(); }
    bool holdsLocked(MarkTable table) const;
    const std::deque<StoreWrite>& writesLocked() const { return m_writes; }
    // Writes what waits through `write`, oldest first, until one comes back
    // Busy or Unusable (it stays, and that is returned); Done once nothing
    // waits.  A write the engine refused for good (Failed, said in the log)
    // waits no more either.  *over: the file whose named wait ended now.
    StoreOutcome writeLocked(const std::function<StoreOutcome(const StoreWrite&)>& write, QString* over);
    // Gives up every write that waits; how many there were.
    int giveUpLocked();
    void readFailedLocked();
    void readDoneLocked();
    bool readWantedLocked() const { return m_readWanted; }

    // Without the lock.
    int count() const { return m_count.load(); }
    quint64 readRound() const { return m_readRound.load(); }
    // Ends the thread (a later write or failed read starts another).
    void stop();

private:
    void startLocked();
    void run(quint64 generation);

    std::mutex& m_lock;
    const std::function<void()> m_tryAgain;
    const std::function<QString()> m_file;
    std::deque<StoreWrite> m_writes;
    std::atomic<int> m_count{0};
    bool m_readWanted = false;
    std::atomic<quint64> m_readRound{0};
    QString m_told;  // the wait was named (the file then): its end is logged
    QThread* m_thread = nullptr;
    quint64 m_generation = 0;  // a thread of an earlier one stops
    bool m_stopping = false;
    std::condition_variable m_wake;
};
