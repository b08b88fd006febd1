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
// What waits is kept on disk too, so that no end of the program loses it (a
// session end's SIGTERM, a kill, a crash): a file beside the store's own,
// "<store's file>.waiting-<time>-<letters>" (mode 0600), made new (no link
// followed, nothing there replaced) and marked as this program's
// (base/foldermark.h: it begins with the mark's text, and this run holds
// its lock while it lives).  Each write that waits is added to it and
// synced before the write is said to wait; each one stored after it is
// noted there, and once nothing waits the file goes.  The file is looked
// at at each use: one no longer at its name (removed, replaced) is made
// anew with all that waits.  A later start takes over the files whose
// lock nobody holds (takeOverLocked): their writes wait in that run, and
// the files go.  A file another copy of the program holds is its own, and
// stays.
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

#include "base/descriptor.h"
#include "base/foldermark.h"
#include "editor/storewrite.h"

class QThread;

class HeldWrites
{
public:
    // tryAgain: one use of the store (it takes the lock itself: it writes
    // what waits and, while readWantedLocked(), reads the file).  file:
    // the store's file, asked with the lock held.  keptBeside: the file
    // beside which what waits is kept on disk (the store's file as it was
    // given); empty: it is not.
    HeldWrites(std::mutex& lock, std::function<void()> tryAgain, std::function<QString()> file,
               const QString& keptBeside);
    ~HeldWrites();
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;

    // The message that names a wait for the held file.
    static QString waitText(const QString& file);

    // With the lock held.  *trouble: set when what waits could not be kept
    // on disk (said once until it can again), for the caller to say
    // without the lock.
    void addLocked(const StoreWrite& write, QString* trouble);
    bool emptyLocked() const { return m_writes.empty(); }
    bool holdsLocked(MarkTable table) const;
    const std::deque<StoreWrite>& writesLocked() const { return m_writes; }
    // Writes what waits through `write`, oldest first, until one comes back
    // Busy or Unusable (it stays, and that is returned); Done once nothing
    // waits.  A write the engine refused for good (Failed, said in the log)
    // waits no more either.  *over: the file whose named wait ended now.
    StoreOutcome writeLocked(const std::function<StoreOutcome(const StoreWrite&)>& write, QString* over);
    // Gives up every write that waits, also on disk; how many there were.
    int giveUpLocked();
    // Takes over what ended runs left waiting on disk beside keptBeside:
    // the writes wait here after those that wait already, kept on disk
    // here first.  Gives how many; *trouble as for addLocked.
    int takeOverLocked(QString* trouble);
    // The wait was named (at a start that took writes over): its end is
    // said.
    void toldLocked(const QString& file) { m_told = file; }
    // The file on disk that holds what waits; empty when there is none.
    QString keptFileLocked() const;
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
    // Adds lines to the file on disk, synced; one no longer at its name (or
    // none yet) is made anew with all that waits instead.  False, with
    // *why, when it could not be done (nothing is kept on disk then).
    bool keepLocked(const QByteArray& lines, QString* why);
    bool keptThereLocked() const;
    // The folder of keptBeside, opened once.
    bool openKeptFolderLocked();
    void dropKeptLocked();
    // What could not be kept: said once, until keeping works again.
    void keptOrNotLocked(bool kept, const QString& why, QString* trouble);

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
    // The copy on disk.
    const QString m_keptBeside;
    Descriptor m_keptFolder;
    QByteArray m_keptPrefix;
    FolderMark m_kept;
    bool m_unkeptTold = false;
};
