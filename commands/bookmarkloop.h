#pragma once
// The bookmark map of the side panel and the thread that keeps it and the
// bookmark store in step.
//
// The GUI thread posts jobs: a document's bookmarks as its editor has them
// (a request), or the change that a rename or removal of a project, folder
// or file brings.  One thread of its own loads the map from the store, then
// applies the jobs one by one in the order they were posted: first to the
// map (under the lock, briefly), then to the store (outside the lock, so the
// GUI never waits for the disk).  Since one thread does both in one order,
// map and store never disagree about what happened first.  After each job it
// tells the GUI thread which files changed, so the page can follow.  A store
// write that meets a file another program holds waits in the store, which
// writes it once the file is free (and says so when the wait is long): the
// thread goes on with the next job meanwhile.  A read of the store that
// could not be done (the file held at the start, or at a revert) is no
// empty result: the thread reads again once the store has read the file
// (SQLiteTool::readRound) and reports each file whose list that changed.
//
// Keys are compared exactly: "_" and "%" are plain characters and letter case
// counts, in the map as in the store.

#include <QAtomicInt>
#include <QList>
#include <QMap>
#include <QPair>
#include <QMetaType>
#include <QObject>
#include <QQueue>
#include <QString>

#include <condition_variable>
#include <mutex>

#include "editor/bookmark.h"

class QThread;
class SQLiteTool;

// A document's bookmarks as its editor has them.  Project and file are those
// of the first record, or the document's names when it has none (both empty
// when it lies in no project's qmr/src or qmr/ui folder).
struct BookMarkRequest {
    QString project;
    QString file;
    QList<BookMark> bookmarks;
    // An empty list removes the file's bookmarks (else it changes nothing).
    bool removeWhenEmpty = false;
    // The document has no unsaved changes: the store takes the list too.
    bool writeStore = false;
    // The document's stored bookmarks are on its editor.  False while they
    // could not be read (the store was held): the list is only what was
    // set since, and neither replaces nor removes what is stored.
    bool marksRead = true;
    // Lines toggled off since the last request (with writeStore only).
    QList<int> removedLines;
};

// One change of the bookmarks.
struct BookmarkJob {
    enum Kind {
        Request,        // request
        DeleteProject,  // project
        DeleteDir,      // project, from = folder ("qmr/src/a/")
        DeleteFile,     // project, from = file
        DeleteOne,      // project, from = file, line
        RenameProject,  // project = old name, to = new name
        RenameFile,     // project, from = old file, to = new file
        RenameDir,      // project, from = old folder, to = new folder
        DeleteAll,
        // project, from = file: the file's bookmarks as stored (its document
        // was closed; changes it did not save are gone).
        Revert
    };
    Kind kind = Request;
    QString project;
    QString from;
    QString to;
    int line = 0;
    BookMarkRequest request;
};
Q_DECLARE_METATYPE(BookmarkJob)

class BookmarkLoop : public QObject
{
    Q_OBJECT
public:
    // The store is not owned; it must outlive the loop's thread.
    explicit BookmarkLoop(SQLiteTool* store, QObject* parent = nullptr);
    // Ends the thread (see stop) and waits for it.
    ~BookmarkLoop() override;

    // Starts the thread: it loads the map from the store, reports loaded(),
    // then serves the jobs.  Jobs posted before come after the load.
    void start();
    // Appends a job; ignored once the loop was told to stop.
    void post(const BookmarkJob& job);
    // The thread finishes every job posted so far, then ends.
    void stop();
    // Waits up to ms for the thread to end; true when it has ended (or never
    // started).
    bool wait(int ms);
    bool isRunning() const;
    bool isStopping() const;
    bool isLoaded() const;
    // Loaded, no job waiting or in hand, every report taken (see
    // reportTaken), no write waiting in the store for a held file, and the
    // map read from the store.
    bool isIdle() const;
    // The receiver of the reports below calls this once for each report it
    // took, so that isIdle also covers the reports still on their way.
    void reportTaken();
    // No job waiting or in hand.
    bool jobsTaken() const;

    // Reads of the map (any thread; under the lock).
    BookMarkData map() const;
    bool contains(const QString& project, const QString& file) const;
    QList<BookMark> records(const QString& project, const QString& file) const;
    // The file keys of a project that begin with prefix, in key order.
    QStringList fileKeys(const QString& project, const QString& prefix = QString()) const;
    // The bookmarked file before (forward false) or after a document's path:
    // project + "/" + file key, empty when there is none to go to.
    QString neighbourFile(const QString& path, bool forward) const;

    // The project and file key of an absolute path: the project folder is the
    // segment before "qmr", the key the rest of the path after it.  False
    // when the path has no such folder.
    static bool pathKey(const QString& path, QString& project, QString& file);

signals:
    // The map holds the store's bookmarks.
    void loaded();
    // A request changed the list of this file (it may be gone again by the
    // time the signal arrives: the receiver reads the map).
    void fileChanged(QString project, QString file);
    // A request removed the file's bookmarks.
    void fileRemoved(QString project, QString file);
    // A rename or removal was applied to the map.
    void upkeepApplied(BookmarkJob job);

private:
    // What a job asks of the store once the map has it.
    struct StoreStep;

    void run();
    StoreStep applyToMap(const BookmarkJob& job);
    StoreStep revertInMap(const BookmarkJob& job, const QList<BookMark>& stored);
    // Reads the store into the map when the last read could not be done and
    // the store has read the file since; the files whose lists changed, each
    // with its new list.
    QList<QPair<QPair<QString, QString>, QList<BookMark>>> readAgain(quint64& round);
    void applyToStore(const StoreStep& step);
    void finishJob();

    SQLiteTool* const m_store;
    QThread* m_thread = nullptr;

    // The standard library's lock and condition rather than Qt's: the thread
    // sanitizer sees their hand-overs (Qt's own happen inside the library,
    // where it cannot look).
    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_wake;
    QQueue<BookmarkJob> m_queue;
    BookMarkData m_map;
    bool m_stop = false;
    bool m_loaded = false;
    bool m_busy = false;
    // The map holds what the store had (false: a read could not be done).
    bool m_mapRead = false;
    // Files whose list in the map is the editor's and not yet the store's
    // (unsaved changes): true when that document had not read its stored
    // bookmarks either.  A read of the store again keeps their lists.
    QMap<QPair<QString, QString>, bool> m_unsaved;
    QAtomicInt m_reportsOut;
};
