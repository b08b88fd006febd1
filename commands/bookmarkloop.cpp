#include "commands/bookmarkloop.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include "common/seams.h"
#include "editor/sqlitetool.h"

struct BookmarkLoop::StoreStep {
    enum Kind { None, DocumentMarks, DeleteFile, DeleteFolder, DeleteProject, DeleteOne, RenameProject, RenameFile,
                RenameFolder, DeleteAll };
    Kind kind = None;
    QString project;
    QString from;
    QString to;
    int line = 0;
    // A document's bookmarks, for DocumentMarks.
    FileMarks marks;
    // Keys whose records a rename replaces (they are deleted first, as the
    // map drops their lists); for a project, its records under the new name.
    QStringList replaced;
    bool replacesProject = false;

    // What the GUI thread is told once the lock is released.
    enum Notice { Silent, Changed, Removed, Upkeep };
    Notice notice = Silent;
    QString noticeProject;
    QString noticeFile;
    BookmarkJob job;
};

namespace {

// Whether two lists hold the same records, order aside.
bool sameRecords(const QList<BookMark>& a, const QList<BookMark>& b)
{
    if (a.size() != b.size())
        return false;
    for (const BookMark& record : a) {
        if (!b.contains(record))
            return false;
    }
    return true;
}

// The map's lists and maps are the thread's alone: it changes them in place
// once no copy seems to share them, and the containers' test for sharing
// (a relaxed read of their count) orders nothing with the other thread that
// just let its copy go.  So what comes in from outside is copied element by
// element, and what goes out is such a copy too.  (The texts are shared:
// nobody changes a text in place, they are only replaced.)
QList<BookMark> ownCopy(const QList<BookMark>& records)
{
    QList<BookMark> copy;
    copy.reserve(records.size());
    for (const BookMark& record : records)
        copy.append(record);
    return copy;
}

BookMarkData ownCopy(const BookMarkData& map)
{
    BookMarkData copy;
    for (auto project = map.constBegin(); project != map.constEnd(); ++project) {
        QMap<QString, QList<BookMark>>& files = copy[project.key()];
        for (auto file = project->constBegin(); file != project->constEnd(); ++file)
            files.insert(file.key(), ownCopy(file.value()));
    }
    return copy;
}

// The records of a, then those of b on lines a has not.
QList<BookMark> joined(const QList<BookMark>& a, const QList<BookMark>& b)
{
    QList<BookMark> all = a;
    for (const BookMark& record : b) {
        bool known = false;
        for (const BookMark& had : a)
            known = known || had.line == record.line;
        if (!known)
            all.append(record);
    }
    return all;
}

// How often the thread looks whether the store has read the file since a
// read that could not be done.
const int kReadRoundMs = 500;

void refile(QList<BookMark>& records, const QString* project, const QString* file)
{
    for (BookMark& record : records) {
        if (project)
            record.projectname = *project;
        if (file)
            record.filename = *file;
    }
}

} // namespace

BookmarkLoop::BookmarkLoop(SQLiteTool* store, QObject* parent)
    : QObject(parent), m_store(store)
{
    qRegisterMetaType<BookmarkJob>("BookmarkJob");
}

BookmarkLoop::~BookmarkLoop()
{
    stop();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void BookmarkLoop::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this]() { run(); });
    m_thread->setObjectName(QStringLiteral("bookmarks"));
    m_thread->start();
}

void BookmarkLoop::post(const BookmarkJob& job)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_stop) {
        qDebug() << "bookmark change after the loop stopped, dropped";
        return;
    }
    m_queue.enqueue(job);
    // Counted in posting order: a document that loads its markers from the
    // store waits, off the GUI thread, for what was posted before it.
    m_store->announceBookmarkChange();
    m_wake.notify_all();
}

void BookmarkLoop::stop()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_stop = true;
    m_wake.notify_all();
}

bool BookmarkLoop::wait(int ms)
{
    return !m_thread || m_thread->wait(QDeadlineTimer(ms));
}

bool BookmarkLoop::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

bool BookmarkLoop::isStopping() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_stop;
}

bool BookmarkLoop::isLoaded() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_loaded;
}

bool BookmarkLoop::isIdle() const
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (!m_loaded || !m_mapRead || m_busy || !m_queue.isEmpty() || m_reportsOut.loadAcquire() != 0)
            return false;
    }
    // A write the store keeps for a held file has not reached the file.
    return !m_store->holdsBookmarkWrites();
}

bool BookmarkLoop::jobsTaken() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_loaded && !m_busy && m_queue.isEmpty();
}

void BookmarkLoop::reportTaken()
{
    m_reportsOut.fetchAndSubOrdered(1);
}

BookMarkData BookmarkLoop::map() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return ownCopy(m_map);
}

bool BookmarkLoop::contains(const QString& project, const QString& file) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const auto entry = m_map.constFind(project);
    return entry != m_map.constEnd() && entry->contains(file);
}

QList<BookMark> BookmarkLoop::records(const QString& project, const QString& file) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const auto entry = m_map.constFind(project);
    if (entry == m_map.constEnd())
        return QList<BookMark>();
    const auto records = entry->constFind(file);
    return records == entry->constEnd() ? QList<BookMark>() : ownCopy(*records);
}

QStringList BookmarkLoop::fileKeys(const QString& project, const QString& prefix) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    QStringList keys;
    const auto entry = m_map.constFind(project);
    if (entry == m_map.constEnd())
        return keys;
    for (auto it = entry->lowerBound(prefix); it != entry->constEnd() && it.key().startsWith(prefix); ++it)
        keys.append(it.key());
    return keys;
}

bool BookmarkLoop::pathKey(const QString& path, QString& project, QString& file)
{
    // The folder after "qmr" only has to begin with one of the letters of
    // "src" or "ui".  The key is taken from the end of the match, so a work
    // folder whose path holds the project's name gives the same key.
    static const QRegularExpression pattern(QStringLiteral("/([^/]+)/qmr/[src|ui]"));
    const QRegularExpressionMatch match = pattern.match(path);
    if (!match.hasMatch())
        return false;
    project = match.captured(1);
    file = path.mid(match.capturedEnd(1) + 1);
    return true;
}

QString BookmarkLoop::neighbourFile(const QString& path, bool forward) const
{
    QString project;
    QString file;
    if (!pathKey(path, project, file))
        return QString();
    std::lock_guard<std::mutex> locker(m_mutex);
    const auto entry = m_map.constFind(project);
    if (entry == m_map.constEnd()) {
        if (m_map.isEmpty())
            return QString();
        return m_map.firstKey() + QLatin1Char('/') + m_map.first().firstKey();
    }
    const QStringList keys = entry->keys();
    const int n = keys.size();
    const int i = keys.indexOf(file);
    if (i < 0)
        return project + QLatin1Char('/') + keys.first();
    return project + QLatin1Char('/') + keys.at(forward ? (i + 1) % n : (n + i - 1) % n);
}

// ---------------------------------------------------------------------------
// The thread

void BookmarkLoop::run()
{
    // The load runs on this thread's own store connection, with one short
    // try: a held file is read again later, and the jobs are not held up.
    quint64 round = m_store->readRound();
    bool read = false;
    BookMarkData stored = ownCopy(m_store->readMarks(MarkTable::Bookmarks, &read, true));
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_map.swap(stored);
        m_loaded = true;
        m_mapRead = read;
    }
    stored.clear();
    m_reportsOut.fetchAndAddOrdered(1);
    emit loaded();

    for (;;) {
        BookmarkJob job;
        StoreStep step;
        bool mapRead = false;
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            mapRead = m_mapRead;
        }
        if (!mapRead) {
            // Each file whose list the read changed is reported as a
            // request's would be.
            for (const auto& changed : readAgain(round)) {
                m_reportsOut.fetchAndAddOrdered(1);
                if (changed.second.isEmpty())
                    emit fileRemoved(changed.first.first, changed.first.second);
                else
                    emit fileChanged(changed.first.first, changed.first.second);
            }
        }
        {
            std::unique_lock<std::mutex> locker(m_mutex);
            const auto due = [this] { return !m_queue.isEmpty() || m_stop; };
            if (m_mapRead) {
                m_wake.wait(locker, due);
            } else if (!m_wake.wait_for(
                           locker,
                           std::chrono::milliseconds(Seams::interval(QStringLiteral("SQLiteTool.readRound"),
                                                                     kReadRoundMs)),
                           due)) {
                continue;  // the store may have read the file since
            }
            // A stop still lets every job posted before it through.
            if (m_queue.isEmpty())
                return;
            job = m_queue.dequeue();
            m_busy = true;
            if (job.kind != BookmarkJob::Revert)
                step = applyToMap(job);
        }
        if (job.kind == BookmarkJob::Revert) {
            // The store holds every job before this one: read outside the
            // lock, so the GUI thread never waits for the disk.
            bool read = false;
            const QList<BookMark> stored =
                ownCopy(m_store->readMarks(MarkTable::Bookmarks, &read, true).value(job.project).value(job.from));
            std::lock_guard<std::mutex> locker(m_mutex);
            m_unsaved.remove(qMakePair(job.project, job.from));
            if (read) {
                step = revertInMap(job, stored);
            } else {
                // Not "none": the file's list comes from the store's next
                // read.
                m_mapRead = false;
            }
        }
        if (step.notice != StoreStep::Silent)
            m_reportsOut.fetchAndAddOrdered(1);
        switch (step.notice) {
        case StoreStep::Silent:
            break;
        case StoreStep::Changed:
            emit fileChanged(step.noticeProject, step.noticeFile);
            break;
        case StoreStep::Removed:
            emit fileRemoved(step.noticeProject, step.noticeFile);
            break;
        case StoreStep::Upkeep:
            emit upkeepApplied(step.job);
            break;
        }
        applyToStore(step);
        m_store->bookmarkChangeDone();
        finishJob();
    }
}

QList<QPair<QPair<QString, QString>, QList<BookMark>>> BookmarkLoop::readAgain(quint64& round)
{
    QList<QPair<QPair<QString, QString>, QList<BookMark>>> changed;
    const quint64 now = m_store->readRound();
    if (now == round)
        return changed;
    round = now;
    bool read = false;
    const BookMarkData stored = ownCopy(m_store->readMarks(MarkTable::Bookmarks, &read, true));
    if (!read)
        return changed;
    std::lock_guard<std::mutex> locker(m_mutex);
    // The store has every job written so far; the lists of documents with
    // unsaved changes stay as their editors have them (with what is stored
    // for a document that could not read it).
    BookMarkData map = stored;
    for (auto it = m_unsaved.constBegin(); it != m_unsaved.constEnd(); ++it) {
        const QString& project = it.key().first;
        const QString& file = it.key().second;
        const auto entry = m_map.constFind(project);
        if (entry == m_map.constEnd() || !entry->contains(file))
            continue;
        const QList<BookMark> own = entry->value(file);
        map[project][file] = it.value() ? joined(own, stored.value(project).value(file)) : own;
    }
    // Every file of either map whose list is not the same.
    QSet<QPair<QString, QString>> keys;
    for (const BookMarkData* data : {&m_map, &map}) {
        for (auto project = data->constBegin(); project != data->constEnd(); ++project) {
            for (auto file = project->constBegin(); file != project->constEnd(); ++file)
                keys.insert(qMakePair(project.key(), file.key()));
        }
    }
    for (const auto& key : qAsConst(keys)) {
        const QList<BookMark> after = map.value(key.first).value(key.second);
        if (!sameRecords(m_map.value(key.first).value(key.second), after))
            changed.append(qMakePair(key, after));
    }
    m_map.swap(map);
    m_mapRead = true;
    return changed;
}

void BookmarkLoop::finishJob()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_busy = false;
}

BookmarkLoop::StoreStep BookmarkLoop::revertInMap(const BookmarkJob& job, const QList<BookMark>& stored)
{
    StoreStep step;
    if (job.project.isEmpty() || job.from.isEmpty())
        return step;
    auto project = m_map.find(job.project);
    const bool held = project != m_map.end() && project->contains(job.from);
    if (stored.isEmpty()) {
        if (!held)
            return step;
        project->remove(job.from);
        if (project->isEmpty())
            m_map.erase(project);
        step.notice = StoreStep::Removed;
    } else {
        if (held && sameRecords(project->value(job.from), stored))
            return step;
        m_map[job.project][job.from] = stored;
        step.notice = StoreStep::Changed;
    }
    step.noticeProject = job.project;
    step.noticeFile = job.from;
    return step;
}

BookmarkLoop::StoreStep BookmarkLoop::applyToMap(const BookmarkJob& job)
{
    StoreStep step;
    step.project = job.project;
    step.from = job.from;
    step.to = job.to;
    step.line = job.line;

    switch (job.kind) {
    case BookmarkJob::Request: {
        const BookMarkRequest& request = job.request;
        const auto key = qMakePair(request.project, request.file);
        if (request.writeStore)
            m_unsaved.remove(key);
        else if (!request.project.isEmpty() && !request.file.isEmpty())
            m_unsaved.insert(key, !request.marksRead);
        // A document that could not read its stored bookmarks has only the
        // ones set since: the map keeps the others, less those toggled off.
        QList<BookMark> shown = request.bookmarks;
        if (!request.marksRead) {
            QList<BookMark> kept = m_map.value(request.project).value(request.file);
            for (int i = kept.size() - 1; i >= 0; --i) {
                if (request.removedLines.contains(kept.at(i).line))
                    kept.removeAt(i);
            }
            shown = joined(request.bookmarks, kept);
        }
        if (request.writeStore) {
            step.kind = StoreStep::DocumentMarks;
            step.marks.project = request.project;
            step.marks.file = request.file;
            step.marks.records = request.bookmarks;
            step.marks.read = request.marksRead;
            step.marks.removedLines = request.removedLines;
            step.marks.removeWhenEmpty = request.removeWhenEmpty;
        }
        if (!shown.isEmpty()) {
            const auto project = m_map.constFind(request.project);
            const bool same = project != m_map.constEnd() && project->contains(request.file)
                              && sameRecords(project->value(request.file), shown);
            if (!same) {
                m_map[request.project][request.file] = ownCopy(shown);
                step.notice = StoreStep::Changed;
                step.noticeProject = request.project;
                step.noticeFile = request.file;
            }
            // The map follows the editor, unsaved lines included, so an equal
            // list says nothing about the store: a saved document writes.
            break;
        }
        if (!request.removeWhenEmpty || request.project.isEmpty() || request.file.isEmpty())
            break;
        auto project = m_map.find(request.project);
        if (project != m_map.end()) {
            project->remove(request.file);
            if (project->isEmpty())
                m_map.erase(project);
            step.notice = StoreStep::Removed;
            step.noticeProject = request.project;
            step.noticeFile = request.file;
        }
        break;
    }

    case BookmarkJob::DeleteProject:
        m_map.remove(job.project);
        step.kind = StoreStep::DeleteProject;
        break;

    case BookmarkJob::DeleteDir: {
        // An empty folder would name every file of the project.
        if (job.from.isEmpty())
            break;
        auto project = m_map.find(job.project);
        if (project != m_map.end()) {
            auto it = project->lowerBound(job.from);
            while (it != project->end() && it.key().startsWith(job.from))
                it = project->erase(it);
            if (project->isEmpty())
                m_map.erase(project);
        }
        step.kind = StoreStep::DeleteFolder;
        break;
    }

    case BookmarkJob::DeleteFile: {
        // An empty file would name every file of the project.
        if (job.from.isEmpty())
            break;
        auto project = m_map.find(job.project);
        if (project != m_map.end()) {
            project->remove(job.from);
            if (project->isEmpty())
                m_map.erase(project);
        }
        step.kind = StoreStep::DeleteFile;
        break;
    }

    case BookmarkJob::DeleteOne: {
        auto project = m_map.find(job.project);
        if (project != m_map.end()) {
            auto file = project->find(job.from);
            if (file != project->end()) {
                for (int i = 0; i < file->size(); ++i) {
                    if (file->at(i).line == job.line) {
                        file->removeAt(i);
                        break;
                    }
                }
                if (file->isEmpty())
                    project->erase(file);
                if (project->isEmpty())
                    m_map.erase(project);
            }
        }
        step.kind = StoreStep::DeleteOne;
        break;
    }

    case BookmarkJob::RenameProject: {
        if (job.project == job.to)
            break;
        auto project = m_map.find(job.project);
        if (project != m_map.end()) {
            QMap<QString, QList<BookMark>> files = *project;
            m_map.erase(project);
            for (auto it = files.begin(); it != files.end(); ++it)
                refile(*it, &job.to, nullptr);
            // Records left under the new name (a project removed outside the
            // program) give way, in the map as in the store.
            step.replacesProject = m_map.contains(job.to);
            m_map.insert(job.to, files);
        }
        step.kind = StoreStep::RenameProject;
        break;
    }

    case BookmarkJob::RenameFile: {
        if (job.from == job.to)
            break;
        auto project = m_map.find(job.project);
        if (project != m_map.end() && project->contains(job.from)) {
            QList<BookMark> records = project->take(job.from);
            refile(records, nullptr, &job.to);
            if (project->contains(job.to))
                step.replaced.append(job.to);
            project->insert(job.to, records);
        }
        step.kind = StoreStep::RenameFile;
        break;
    }

    case BookmarkJob::RenameDir: {
        if (job.from == job.to || job.from.isEmpty())
            break;
        auto project = m_map.find(job.project);
        if (project != m_map.end()) {
            QStringList keys;
            for (auto it = project->lowerBound(job.from); it != project->end() && it.key().startsWith(job.from); ++it)
                keys.append(it.key());
            QList<QPair<QString, QList<BookMark>>> moved;
            for (const QString& key : qAsConst(keys))
                moved.append({job.to + key.mid(job.from.size()), project->take(key)});
            for (auto& entry : moved) {
                refile(entry.second, nullptr, &entry.first);
                if (project->contains(entry.first))
                    step.replaced.append(entry.first);
                project->insert(entry.first, entry.second);
            }
        }
        step.kind = StoreStep::RenameFolder;
        break;
    }

    case BookmarkJob::DeleteAll:
        m_map.clear();
        step.kind = StoreStep::DeleteAll;
        break;

    case BookmarkJob::Revert:
        // Needs the store; see run().
        return step;

    }

    if (job.kind != BookmarkJob::Request) {
        step.notice = StoreStep::Upkeep;
        step.job = job;
    }
    return step;
}

void BookmarkLoop::applyToStore(const StoreStep& step)
{
    SQLiteTool* store = m_store;
    switch (step.kind) {
    case StoreStep::None:
        break;
    case StoreStep::DocumentMarks:
        store->writeMarks(MarkTable::Bookmarks, step.marks);
        break;
    case StoreStep::DeleteFile:
        store->DelBookData(step.project, step.from, false);
        break;
    case StoreStep::DeleteFolder:
        store->DelBookData(step.project, step.from, true);
        break;
    case StoreStep::DeleteProject:
        store->DelBookData(step.project, QString(), false);
        break;
    case StoreStep::DeleteOne:
        store->DelOneBookData(step.project, step.from, step.line);
        break;
    case StoreStep::RenameProject:
        if (step.replacesProject)
            store->DelBookData(step.to, QString(), false);
        store->UpdateBookDataUseProjectname(step.project, step.to);
        break;
    case StoreStep::RenameFile:
        for (const QString& key : step.replaced)
            store->DelBookData(step.project, key, false);
        store->UpdateBookDataUseFilename(step.project, step.from, step.to, true);
        break;
    case StoreStep::RenameFolder:
        for (const QString& key : step.replaced)
            store->DelBookData(step.project, key, false);
        store->UpdateBookDataUseFiles(step.project, step.from, step.to);
        break;
    case StoreStep::DeleteAll:
        store->DelAllBookMarkData();
        break;
    }
}
