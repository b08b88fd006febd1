#pragma once
// Find in project without widgets: the search of a list of files on a pool
// thread, and its delivery to the GUI in batches.
//
// The GUI thread takes a snapshot of what the search needs (the text, the
// options, the file list) into a ProjectSearchRequest.  The search runs on a
// thread of the global pool and fills its ProjectSearch, which the GUI and
// the worker share; the worker knows nothing of the GUI.  ProjectSearchDelivery
// (GUI thread) starts searches, takes their lines in batches of 100 at least
// 100 ms apart, and cancels the running search when a new one starts, so no
// line of an old search is delivered after the new one has begun.

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

#include "editor/rowtarget.h"

struct ProjectSearchRequest {
    QString text;
    bool caseSensitive = false;
    bool wholeWord = false;
    QStringList files;      // absolute paths: the source tree's, then the UI tree's
    QString projectFolder;  // a file whose real place lies outside is not read
    QStringList unlisted;   // entries whose names are not UTF-8, shown on one row: named, not read
};

// One search: its request, the result lines found so far (each with the
// place it leads to) and its cancel mark.  Thread-safe.
class ProjectSearch
{
public:
    explicit ProjectSearch(ProjectSearchRequest request);

    const ProjectSearchRequest& request() const { return m_request; }

    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

    // The worker's side: lines, and where each leads (a line beyond the
    // targets given leads nowhere).
    void append(const QStringList& lines, const QVector<RowTarget>& targets = {});
    void finish();

    // The reader's side: lines found and not yet taken; whether the search
    // has ended (no more lines will come); the next count lines, and where
    // each of them leads when targets is given.
    int available() const;
    bool isFinished() const;
    QStringList take(int count, QVector<RowTarget>* targets = nullptr);

private:
    const ProjectSearchRequest m_request;
    std::atomic<bool> m_cancelled{false};
    // The thread sanitizer sees this lock also when one side waits for it.
    mutable std::mutex m_lock;
    QStringList m_lines;
    QVector<RowTarget> m_targets;  // one for each line
    int m_taken = 0;
    bool m_finished = false;
};

// The search task: reads every file of the request in order and adds one
// result line per match.  A file that cannot be searched adds a line that
// names it and says why, and the search goes on.  Stops early when the
// search is cancelled.
void SearchAllFilee(std::shared_ptr<ProjectSearch> search);

// The result line of one match: "<path>(<line from 1>) <text simplified>\r",
// the path on one row (oneLineText): a line break in a name would split the
// row.  The row is shown, never read back: it leads to its file by the
// RowTarget that travels with it.
QString searchResultLine(const QString& path, int line, const QString& lineText);

// A file larger than this is not held as text for a search.
constexpr qint64 kMaxSearchBytes = 128 * 1024 * 1024;

// The text of a project file for searching, decoded as the editor would show
// it: UTF-8 (or GB18030 when the bytes are not UTF-8 and decode cleanly as
// that), every line end a line feed (lineFeedsOnly), no-break spaces made
// blanks.  Empty on success, else why the file cannot be searched (one of
// more than maxBytes is not read past one byte more).
QString readSearchText(const QString& path, QString& text, qint64 maxBytes = kMaxSearchBytes);
// The same for the file open at fd (a regular file, opened for reading;
// -1: it could not be opened), named path.
QString readSearchText(int fd, const QString& path, QString& text, qint64 maxBytes = kMaxSearchBytes);

// Delivers searches to the GUI: signal batch(lines, first, targets) with the
// first batch of a search marked and where each line leads.  GUI thread.
class ProjectSearchDelivery : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBatchLines = 100;
    static constexpr int kBatchSpacingMs = 100;

    explicit ProjectSearchDelivery(QObject* parent = nullptr);
    ~ProjectSearchDelivery() override;

    // Cancels a running search and starts this one on the global pool.
    void start(ProjectSearchRequest request);
    // Cancels the running search; nothing more is delivered.
    void cancel();
    // A search is collecting or delivering lines.
    bool isRunning() const { return m_search != nullptr; }

signals:
    void batch(QStringList lines, bool first, QVector<RowTarget> targets);
    // The last batch of a search has been delivered.
    void finished();

private slots:
    void deliver();

private:
    std::shared_ptr<ProjectSearch> m_search;
    QTimer m_timer;
    QElapsedTimer m_sinceBatch;
    bool m_firstSent = false;
};
