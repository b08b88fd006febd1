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
// thread goes on with the next job meanwhile.
//
// Keys are compared exactly: "_" and "%" are plain characters and letter case
// counts, in the map as in the store.

#include <QAtomicInt>
#include <QList>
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
    // reportTaken), and no write waiting in the store for a held file.
    bool isIdle() const;
    // The receiver of the reports below calls this once for each report it
    // took, so that isIdle also covers the reports still on their way.
    void reportTaken();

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
    QAtomicInt m_reportsOut;
};
