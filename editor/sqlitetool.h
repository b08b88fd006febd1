#pragma once
// The process-wide store of bookmarks and breakpoints: an SQLite file in the
// user's application-data folder with the tables "BookMark" and "BreakPoint",
// handed out grouped by project and file.
//
// Any thread may call it.  Each calling thread gets a connection of its own
// on the same file (a connection may only be used by the thread that made
// it); one mutex serialises every statement and the two caches.  Statements
// bind their values; folder prefixes compare whole leading substrings, so "_"
// and "%" in names are plain characters and case counts.  A rewrite of
// several rows runs in one transaction.  A write the engine refuses is
// reported to the log.
//
// The file is outside input: the store uses it only when both names are
// plain tables without triggers (a view or trigger in their place could run
// without end; such a file is left as it is and the store stays
// unconnected), and every operation is bounded in the work it may take, so
// that the mutex is never held for long.  A read takes a bounded number of
// records and bytes.
//
// The file and its side files are looked at before each use, and the file
// must be a database the store can read and write.  When one of them is no
// regular file, cannot be read and written by this process, or is no
// database (text, a damaged file, a link to some other file), the user is
// told once and the store moves aside for the rest of the session: the file
// is left as it is, and the marks of this session go to a database of the
// session's own, empty at first, from which they are read back until the
// program ends (so that a document saved, closed and opened again, or
// restored from a backup, keeps its marks).
//
// Another program (a second copy of this one, a database tool) may hold the
// file, for a moment or for long.  A read on the GUI thread then gives up
// after a few milliseconds instead of stalling; a read on another thread
// tries again for up to five seconds, never holding the mutex while it
// waits, so the GUI thread never waits behind it.  A read that could not be
// done says so (readMarks): it is no empty result, and the store reads again
// in the background until the file is free (HeldWrites::readRound).  A
// write is never given up for a held file: it waits in the store
// (editor/heldwrites.h), in the order it was made, and goes in as soon as
// the file is free.  Until then the reads of the table the store has read
// before see it.

#include <functional>
#include <QString>

#include "common/storefiles.h"
#include "editor/bookmark.h"
#include "editor/heldwrites.h"
#include "editor/storewrite.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class ManageDocument;
class QSqlDatabase;
class QSqlError;
class SessionFolder;

class SQLiteTool
{
public:
    // The store of the program, opened on first use.
    static SQLiteTool* GetInstance();

    // What one operation may take.  steps: the database engine's
    // instructions (the operation fails beyond them); rows and bytes: what a
    // read hands out (the records after them are left out).
    struct Limits {
        qint64 steps = 5000000;
        int rows = 100000;
        qint64 bytes = 64 * 1024 * 1024;
    };

    // A store of its own on the given file (tests and benchmarks); the
    // program uses GetInstance().
    explicit SQLiteTool(const QString& databaseFile);
    SQLiteTool(const QString& databaseFile, const Limits& limits);
    ~SQLiteTool();
    SQLiteTool(const SQLiteTool&) = delete;
    SQLiteTool& operator=(const SQLiteTool&) = delete;

    // <base>/<organisation>/<application>_DB.db, the base being $APPDATA,
    // else the first application-data location, else the home folder.
    // Creates the folder when missing.
    static QString defaultDatabasePath();

    // Connected to the file it was given (not moved aside).
    bool isConnected() const { return m_connected && !m_aside; }
    // The file it was given is not used: what it stores is kept for this
    // session only.
    bool keepsForSessionOnly() const { return bool(m_aside); }
    // Closes the calling thread's connection (a later call opens it again).
    // Never waits for another thread's statement.
    void closeConnection();
    // The file it was given (the one of this session once moved aside).
    QString databaseFile() const;

    using Outcome = StoreOutcome;

    // Every record of a table.  *read false: the file could not be read now
    // (another program holds it); the result is then no answer, and the
    // store reads again in the background until a read is done, which
    // starts a new readRound().  once: a single short try even off the GUI
    // thread (for a caller that must not stall and reads again later).
    BookMarkData readMarks(MarkTable table, bool* read = nullptr, bool once = false);
    quint64 readRound() const { return m_held.readRound(); }
    // readMarks without the answer whether it was read.
    BookMarkData GetBookMarkData();
    BookMarkData GetBreakPointData();

    // One write, now or, while the file is held, once it is free.
    void write(const StoreWrite& change);
    // What a document's marks of one file write (StoreWrite::forFileMarks).
    void writeMarks(MarkTable table, const FileMarks& marks);

    void DelOneBookData(QString project, QString file, int line);
    // prefix: every file of the project whose key begins with `file` (a
    // folder key ending in "/"); otherwise the file, or with an empty file
    // every record of the project.
    void DelBookData(QString project, QString file, bool prefix = false);
    void DelAllBookMarkData();
    // Replaces the bookmarks of the file of the first record by the list.
    void UpdateBookData(QList<BookMark>& records);
    void UpdateBookDataUseProjectname(QString oldProject, QString newProject);
    void UpdateBookDataUseFilename(QString project, QString oldFile, QString newFile, bool emptyCache = true);
    // Folder keys end in "/": qmr/src/a/ -> qmr/src/b/.
    void UpdateBookDataUseFiles(QString project, QString oldFolder, QString newFolder);

    void DelBreakPointData(QString project, QString file, bool prefix = false);
    void DelAllBreakPointData();
    void UpdateBreakPointData(QList<BookMark>& records);
    void UpdateBreakPointDataUseProjectname(QString oldProject, QString newProject);
    void UpdateBreakPointDataUseFilename(QString project, QString oldFile, QString newFile, bool emptyCache = true);
    void UpdateBreakPointDataUseFiles(QString project, QString oldFolder, QString newFolder);

    // Bookmark changes on their way to the store.  The side panel's bookmark
    // thread is the one writer of bookmarks: it announces each change when
    // it takes it on (in the GUI thread) and reports it done once written,
    // in the same order.  A reader that must not miss a change announced
    // before it (a document loading its bookmark markers) takes the count in
    // the GUI thread and waits for it in its own thread, bounded; true when
    // every change up to the count is done.  The GUI thread never waits here.
    quint64 announceBookmarkChange();
    void bookmarkChangeDone();
    quint64 bookmarkChangesAnnounced();
    bool waitForBookmarkChanges(quint64 announced, int ms);

    // Brings the stored breakpoints of a document in line with its markers;
    // writes only when they differ (or when what is stored cannot be read
    // now).  A document whose stored breakpoints could not be read yet adds
    // its own and takes away the one it toggled off (removedLine).  GUI
    // thread (it reads the document).
    void FreshBreakPointData(ManageDocument* document, int removedLine = -1);
    // The same from values: the document's breakpoint records and, for a
    // document without any, its store key (keyed false: none).
    void FreshBreakPointData(const QList<BookMark>& records, bool keyed, const QString& project,
                             const QString& file);
    void FreshBreakPointData(const FileMarks& marks);

    // Writes that wait for the file another program holds.
    bool holdsWrites() const;
    bool holdsBookmarkWrites() const;
    // How many, without waiting for the store's lock (the window asks).
    int heldWriteCount() const { return m_held.count(); }
    // Stops trying again in the background and makes one last try (without
    // waiting for the file); what still waits is named as not stored and
    // given up, its copy on disk too.  The program calls it as it ends,
    // once the user chose to give up what waits (without that answer what
    // waits stays on disk for the next start: endUse).  Gives the number
    // of writes given up.
    int finishHeldWrites();

    // What ended runs left waiting on disk for the file (HeldWrites: the
    // writes a session end, a kill or a crash cut short) is taken over and
    // put in now, or, while the file is held, as soon as it is free; the
    // user is told which (and, later, when they are stored).  Called once
    // at the program's start.  Gives how many writes were taken over.
    int putInLeftWrites();
    // The end of the store's use in this process (the program's end, the
    // store's own): the thread that tries again stops after a last try;
    // what still waits stays on disk for the next start; the calling
    // thread's connection closes, and the database of this session, where
    // the store moved aside, goes with its folder.
    void endUse();

    // Tells the user that the stored marks of the file at path could not be
    // read for its document (the file held); the document says it once for
    // its open.
    void marksNotRead(const QString& path);

    // The message that names a wait for the held file, and its end.
    static QString heldText(const QString& file) { return HeldWrites::waitText(file); }
    static QString storedText(const QString& file);

    // The message that names a store that is not used, and why.
    static QString refusalText(const QString& file, const QString& reasons);

private:
    static const char* tableName(MarkTable table);
    static int index(MarkTable table) { return int(table); }

    void open();
    void openLocked();
    // Whether the file and its side files may be given to the engine now (a
    // pipe at any of them would hold it for good, a file it may not read or
    // write makes it fail); when not, the store moves aside.  Mutex held.
    bool usableLocked();
    // Says once why the file is not used and goes on with a database of this
    // session; false when there is none to go on with.  Mutex held.
    bool moveAsideLocked(const RefusedFiles& why);
    // Whether something else than a plain table without triggers bears one
    // of the two names (Foreign, *foreign saying what), or not (Plain);
    // Unknown when the file cannot be read (*unusable set when it is no
    // store).
    enum class TableCheck { Plain, Foreign, Unknown };
    TableCheck checkTables(QSqlDatabase& db, QString* foreign, QSqlError* unusable);
    // The calling thread's connection; call with the mutex held.
    bool connection(QSqlDatabase& db);
    QString connectionName(int generation) const;
    // Runs once(db) under the mutex on the calling thread's connection,
    // after the writes that wait; when the file is busy, the call tries
    // again (the mutex released in between) until budgetMs is spent.  A
    // write (given) that meets a busy file waits in the store instead:
    // Held.
    Outcome attempt(const std::function<Outcome(QSqlDatabase&)>& once, int budgetMs, const StoreWrite* write = nullptr);
    // How long a read may try: none on the GUI thread.
    static int readBudget();
    BookMarkData readTable(MarkTable table, Outcome* result, int budgetMs);
    // What the store's thread does while writes or reads wait.
    void tryAgain();
    Outcome perform(QSqlDatabase& db, const StoreWrite& change);
    // The two writes of a list of records (ReplaceFile, AddRecords).
    Outcome putRecords(QSqlDatabase& db, const StoreWrite& change);
    // After a write went in: what the store read of the table is read again,
    // or follows the write.
    void wroteLocked(const StoreWrite& change, int changedRows);

    QString m_file;  // under the mutex
    const Limits m_limits;
    const int m_id;
    // The store of this session, once the given file is not used; each move
    // gives every thread new connections (their names carry the generation).
    std::unique_ptr<SessionFolder> m_aside;
    std::atomic<int> m_generation{0};
    bool m_connected = false;
    bool m_openWasBusy = false;  // the tables were out of reach: open again on use
    BookMarkData m_cache[2];
    bool m_cacheLoaded[2] = {false, false};
    // Locks of the standard library: a QMutex that has to wait is ordered
    // inside Qt alone, where the thread checker cannot see it, and every
    // statement from the pool's tasks and the window's thread meets here.
    mutable std::mutex m_mutex;
    // Writes and reads that wait for the file (under m_mutex).
    HeldWrites m_held;

    // Apart from m_mutex, so that a waiting reader holds up no statement.
    std::mutex m_changesMutex;
    std::condition_variable m_changesDone;
    quint64 m_changesAnnounced = 0;
    quint64 m_changesFinished = 0;
};
