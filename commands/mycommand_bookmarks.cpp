// Page 5 of the side panel: every bookmark of the work folder as a tree of
// projects, files and lines, kept in step with the editors, the store and the
// renames and removals of projects, folders and files.
//
// The map and the store belong to the bookmark thread (BookmarkLoop); the
// page is made from the map in the GUI thread, one file at a time, whenever
// the thread reports a change.

#include "commands/mycommand.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "base/shownnames.h"
#include "commands/apiindex.h"
#include "commands/panelstyle.h"
#include "editor/bookmarkitemdelegate.h"
#include "editor/linepiece.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "common/mytreeview.h"
#include "common/seams.h"

namespace {

// Posts of document bookmarks come at most this often.
const int kRefreshSpacingMs = 500;
// How long the end of the panel waits for the bookmark thread's last jobs.
const int kStopBoundMs = 3000;
// The page's share of one pass of the event loop: a third of a frame.
const int kPageSliceMs = 5;

const int kValueRole = Qt::UserRole + 1;
const int kLineMarkRole = Qt::UserRole + 2;

void setRowLook(QStandardItem* item)
{
    item->setSizeHint(QSize(126, 28));
    QFont font = item->font();
    font.setPointSize(10);
    item->setFont(font);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

// The row shows the name on one row; it is found by the name itself, since
// two names can show alike.
void setProjectRowName(QStandardItem* item, const QString& project)
{
    item->setText(oneLineText(project));
    item->setData(project, kValueRole);
}

QStandardItem* makeProjectRow(const QString& project)
{
    QStandardItem* item = makePanelListItem(QString());
    setProjectRowName(item, project);
    return item;
}

void setFileRowValue(QStandardItem* item, const QString& project, const QString& file)
{
    const QString value = project + QLatin1Char('/') + file;
    item->setText(oneLineText(value.mid(value.lastIndexOf(QLatin1Char('/')) + 1)));
    item->setToolTip(value);
    item->setData(value, kValueRole);
}

QStandardItem* makeFileRow(const QString& project, const QString& file)
{
    auto* item = new QStandardItem;
    setRowLook(item);
    setFileRowValue(item, project, file);
    return item;
}

// The texts of a record's line row.
struct LineRowTexts {
    QString display;
    QString toolTip;
    QString value;
    explicit LineRowTexts(const BookMark& record)
    {
        const QString file = record.projectname + QLatin1Char('/') + record.filename + QLatin1Char(':');
        const QString shownLine = QString::number(qint64(record.line) + 1);
        // The store is a file of the user's: a text longer than a record
        // keeps is shown in part.
        LineSpan span;
        span.end = record.content.size();
        display = shownLine + QLatin1Char(':') + linePiece(record.content, span, 0);
        toolTip = file + shownLine;
        value = file + QString::number(record.line);
    }
};

// The file ("project/path") and line of a line row's value; the line comes
// after the last colon, since a file's name may hold one.
bool lineRowPlace(const QString& value, QString* file, int* line)
{
    const int colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    *line = value.mid(colon + 1).toInt(&ok);
    *file = value.left(colon);
    return ok;
}

QStandardItem* makeLineRow(const BookMark& record)
{
    const LineRowTexts texts(record);
    auto* item = new QStandardItem(texts.display);
    setRowLook(item);
    item->setToolTip(texts.toolTip);
    item->setData(texts.value, kValueRole);
    item->setData(1, kLineMarkRole);
    return item;
}

QList<QStandardItem*> makeLineRows(const QList<BookMark>& records)
{
    QList<QStandardItem*> rows;
    rows.reserve(records.size());
    for (const BookMark& record : records)
        rows.append(makeLineRow(record));
    return rows;
}

} // namespace

// ---------------------------------------------------------------------------
// The thread and the page

void MyCommand::initBookMarkView()
{
    if (m_bookmarks)
        return;
    m_bookmarkModel = new QStandardItemModel(this);
    m_bookmarks = new BookmarkLoop(m_bookmarkStore ? m_bookmarkStore : SQLiteTool::GetInstance());
    connect(this, &MyCommand::BookMarkDataReady, this, &MyCommand::OnBookMarkDataReady);
    // The loop reports from its thread; the panel's signals carry the reports
    // into the GUI thread, queued and in the order they were made.
    connect(m_bookmarks, &BookmarkLoop::loaded, this, &MyCommand::BookMarkDataReady);
    connect(m_bookmarks, &BookmarkLoop::fileChanged, this, &MyCommand::updateBookMarkView);
    connect(m_bookmarks, &BookmarkLoop::fileRemoved, this, &MyCommand::deleteBookMarkView);
    connect(m_bookmarks, &BookmarkLoop::upkeepApplied, this, &MyCommand::onUpkeepApplied);
    m_bookmarks->start();
}

void MyCommand::OnBookMarkDataReady()
{
    if (!m_bookmarks)
        return;
    m_bookmarks->reportTaken();
    if (m_bookmarkView)
        return;
    CreateBookMarkView();
    // The rows are made from the map as it is now, a slice at a time; what
    // the thread reports meanwhile comes after them.
    m_buildSnapshot = m_bookmarks->map();
    m_buildProject = m_buildSnapshot.constBegin();
    m_buildFile = m_buildProject != m_buildSnapshot.constEnd() ? m_buildProject->constBegin()
                                                                : QMap<QString, QList<BookMark>>::const_iterator();
    PageWork work;
    work.kind = PageWork::Build;
    queuePageWork(work);
}

bool MyCommand::buildBookMarkPage(const QDeadlineTimer& deadline)
{
    while (m_buildProject != m_buildSnapshot.constEnd()) {
        // A project's rows are made apart from the model and go in whole.
        if (!m_buildRow)
            m_buildRow.reset(makeProjectRow(m_buildProject.key()));
        for (; m_buildFile != m_buildProject->constEnd(); ++m_buildFile) {
            if (deadline.hasExpired())
                return false;
            QStandardItem* fileRow = makeFileRow(m_buildProject.key(), m_buildFile.key());
            fileRow->appendRows(makeLineRows(m_buildFile.value()));
            m_buildRow->appendRow(fileRow);
        }
        m_bookmarkModel->appendRow(m_buildRow.release());
        ++m_buildProject;
        if (m_buildProject != m_buildSnapshot.constEnd())
            m_buildFile = m_buildProject->constBegin();
    }
    m_buildSnapshot.clear();
    return true;
}

void MyCommand::queuePageWork(const PageWork& work)
{
    m_pageWork.enqueue(work);
    if (!m_pageWorkTimer) {
        m_pageWorkTimer = new QTimer(this);
        m_pageWorkTimer->setObjectName(QStringLiteral("bookMarkPageWork"));
        m_pageWorkTimer->setSingleShot(true);
        m_pageWorkTimer->setInterval(0);
        connect(m_pageWorkTimer, &QTimer::timeout, this, &MyCommand::doPageWork);
    }
    if (!m_pageWorkTimer->isActive())
        m_pageWorkTimer->start();
}

void MyCommand::syncBookMarkFileNext(const QString& project, const QString& file, QStandardItem* row)
{
    PageWork work;
    work.kind = PageWork::Changed;
    work.project = project;
    work.file = file;
    if (row)
        work.row = QPersistentModelIndex(row->index());
    m_fileSyncs.append(work);
}

void MyCommand::queueFileSyncsNext()
{
    // One item per file: the first (the one that knows its row) serves.
    QSet<QString> seen;
    QList<PageWork> syncs;
    for (const PageWork& work : qAsConst(m_fileSyncs)) {
        const QString key = work.project + QLatin1Char('/') + work.file;
        if (!seen.contains(key)) {
            seen.insert(key);
            syncs.append(work);
        }
    }
    m_fileSyncs.clear();
    for (int i = syncs.size() - 1; i >= 0; --i)
        m_pageWork.prepend(syncs.at(i));
}

void MyCommand::doPageWork()
{
    // A slice of about a third of a frame, then the event loop gets its
    // turn; the rest follows at its next pass.
    const QDeadlineTimer deadline(kPageSliceMs);
    while (!m_pageWork.isEmpty() && !deadline.hasExpired()) {
        if (m_pageWork.head().kind == PageWork::Build) {
            if (buildBookMarkPage(deadline))
                m_pageWork.dequeue();
            continue;
        }
        // Taken off first: an item may put the files it touches next.
        const PageWork work = m_pageWork.dequeue();
        switch (work.kind) {
        case PageWork::Build:
            break;
        case PageWork::Changed: {
            // The row, unless it went meanwhile (the map decides).
            QStandardItem* row = work.row.isValid() ? m_bookmarkModel->itemFromIndex(work.row) : nullptr;
            syncBookMarkFile(work.project, work.file, row);
            break;
        }
        case PageWork::Removed:
            DeleteBookMarkModel(work.project, work.file);
            break;
        case PageWork::Upkeep:
            applyUpkeepToPage(work.job);
            queueFileSyncsNext();
            break;
        }
    }
    if (!m_pageWork.isEmpty())
        m_pageWorkTimer->start();
}

void MyCommand::CreateBookMarkView()
{
    QWidget* page = pageWidget(5);
    m_bookmarkView = new MyTreeView(page);
    m_bookmarkView->setObjectName(QStringLiteral("bookMarkView"));
    m_bookmarkView->setStyleSheet(QStringLiteral(
        "QTreeView#bookMarkView::item{color:#b0b2b3;height:28px;font:11px;"
        "border:1px solid black;border-left:transparent;border-right:transparent;border-top:transparent;}"
        "QTreeView#bookMarkView::item:selected{background:#0090ff;color:white;}"
        "QTreeView#bookMarkView::item:hover{color:white;}"
        "QTreeView#bookMarkView::indicator{width: 120px;}"));
    setPanelScrollBars(m_bookmarkView, true);
    m_bookmarkView->setHeaderHidden(true);
    // Every row is 28 pixels high: the view need not ask each one.
    m_bookmarkView->setUniformRowHeights(true);
    m_bookmarkDelegate = new BookmarkItemdelegate(this);
    m_bookmarkView->setItemDelegate(m_bookmarkDelegate);
    m_bookmarkView->setModel(m_bookmarkModel);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bookmarkView);

    connect(this, &MyCommand::updateBookMarkView, this, &MyCommand::OnUpdateBookMarkView);
    connect(this, &MyCommand::deleteBookMarkView, this, &MyCommand::OnDeleteBookMarkView);
    // A double click or Return on a line row goes to the bookmark.
    connect(m_bookmarkView, &QTreeView::activated, this, &MyCommand::OnBookMarkViewDoubleClicked);
    connect(m_bookmarkDelegate, &BookmarkItemdelegate::deleteItem, this, &MyCommand::deleteBookmarkSlot);
}

QStandardItem* MyCommand::bookMarkProjectRow(const QString& project) const
{
    for (int row = 0; row < m_bookmarkModel->rowCount(); ++row) {
        QStandardItem* item = m_bookmarkModel->item(row);
        if (item->data(kValueRole).toString() == project)
            return item;
    }
    return nullptr;
}

QStandardItem* MyCommand::bookMarkFileRow(QStandardItem* projectRow, const QString& value) const
{
    if (!projectRow)
        return nullptr;
    for (int row = 0; row < projectRow->rowCount(); ++row) {
        QStandardItem* item = projectRow->child(row);
        if (item->data(kValueRole).toString() == value)
            return item;
    }
    return nullptr;
}

void MyCommand::removeBookMarkRowIfEmpty(QStandardItem* projectRow)
{
    if (projectRow && projectRow->rowCount() == 0)
        m_bookmarkModel->removeRow(projectRow->row());
}

void MyCommand::fillBookMarkFileRow(QStandardItem* row, const QList<BookMark>& records)
{
    // The rows there are take the records in order, changed only where they
    // differ; the rest are added or removed at the end.  (A removal makes the
    // view lay out and paint everything again, so it is kept to what is
    // needed.)
    const int shown = row->rowCount();
    const int common = qMin(shown, records.size());
    for (int i = 0; i < common; ++i) {
        QStandardItem* line = row->child(i);
        const LineRowTexts texts(records.at(i));
        if (line->text() != texts.display)
            line->setText(texts.display);
        if (line->toolTip() != texts.toolTip)
            line->setToolTip(texts.toolTip);
        if (line->data(kValueRole).toString() != texts.value)
            line->setData(texts.value, kValueRole);
    }
    if (records.size() > shown)
        row->appendRows(makeLineRows(records.mid(shown)));
    else if (shown > records.size())
        row->removeRows(records.size(), shown - records.size());
}

void MyCommand::syncBookMarkFile(const QString& project, const QString& file, QStandardItem* row)
{
    if (!m_bookmarkView)
        return;
    const QList<BookMark> records = m_bookmarks->records(project, file);
    const QString value = project + QLatin1Char('/') + file;
    QStandardItem* projectRow = row ? row->parent() : bookMarkProjectRow(project);
    if (!row)
        row = bookMarkFileRow(projectRow, value);
    if (records.isEmpty()) {
        if (row)
            projectRow->removeRow(row->row());
        removeBookMarkRowIfEmpty(projectRow);
        return;
    }
    if (!projectRow) {
        projectRow = makeProjectRow(project);
        m_bookmarkModel->appendRow(projectRow);
    }
    if (!row) {
        row = makeFileRow(project, file);
        row->appendRows(makeLineRows(records));
        projectRow->appendRow(row);
        return;
    }
    fillBookMarkFileRow(row, records);
}

void MyCommand::syncBookMarkProject(const QString& project)
{
    if (!m_bookmarkView)
        return;
    // Rows of files the map no longer holds go; files of the map without
    // rows get them.
    const QStringList keys = m_bookmarks->fileKeys(project);
    const QSet<QString> known(keys.begin(), keys.end());
    const QString prefix = project + QLatin1Char('/');
    QSet<QString> shown;
    if (QStandardItem* projectRow = bookMarkProjectRow(project)) {
        if (keys.isEmpty()) {
            m_bookmarkModel->removeRow(projectRow->row());
            return;
        }
        for (int row = projectRow->rowCount() - 1; row >= 0; --row) {
            const QString value = projectRow->child(row)->data(kValueRole).toString();
            const QString key = value.mid(prefix.size());
            if (!value.startsWith(prefix) || !known.contains(key))
                projectRow->removeRow(row);
            else
                shown.insert(key);
        }
        removeBookMarkRowIfEmpty(projectRow);
    }
    for (const QString& key : keys) {
        if (!shown.contains(key))
            syncBookMarkFileNext(project, key);
    }
}

void MyCommand::renameBookMarkFileRows(const QString& project, const QString& oldProject, const QString& from,
                                       const QString& to)
{
    // The rows keep their places under their new names; their lines follow
    // the map.  A row already showing a new name gives way to the renamed
    // one, as that name's list does in the map.
    QStandardItem* projectRow = bookMarkProjectRow(oldProject);
    QSet<QString> renamed;
    if (projectRow) {
        const QString oldPrefix = oldProject + QLatin1Char('/') + from;
        const bool prefixMatch = from.isEmpty() || from.endsWith(QLatin1Char('/'));
        QList<QStandardItem*> moved;
        QHash<QString, QStandardItem*> others;
        for (int row = 0; row < projectRow->rowCount(); ++row) {
            QStandardItem* fileRow = projectRow->child(row);
            const QString value = fileRow->data(kValueRole).toString();
            if (prefixMatch ? value.startsWith(oldPrefix) : value == oldPrefix)
                moved.append(fileRow);
            else
                others.insert(value, fileRow);
        }
        for (QStandardItem* fileRow : qAsConst(moved)) {
            const QString key = to + fileRow->data(kValueRole).toString().mid(oldPrefix.size());
            if (QStandardItem* taken = others.take(project + QLatin1Char('/') + key))
                projectRow->removeRow(taken->row());
            setFileRowValue(fileRow, project, key);
            renamed.insert(key);
        }
        if (oldProject != project) {
            QStandardItem* taken = bookMarkProjectRow(project);
            if (taken && taken != projectRow)
                m_bookmarkModel->removeRow(taken->row());
            setProjectRowName(projectRow, project);
        }
        for (QStandardItem* fileRow : qAsConst(moved))
            syncBookMarkFileNext(project, fileRow->data(kValueRole).toString().mid(project.size() + 1), fileRow);
    }
    // Files the page did not show yet under their new names.
    for (const QString& key : m_bookmarks->fileKeys(project, to)) {
        if (!renamed.contains(key))
            syncBookMarkFileNext(project, key);
    }
}

void MyCommand::OnUpdateBookMarkView(QString project, QString file)
{
    if (m_bookmarks)
        m_bookmarks->reportTaken();
    PageWork work;
    work.kind = PageWork::Changed;
    work.project = project;
    work.file = file;
    queuePageWork(work);
}

void MyCommand::OnDeleteBookMarkView(QString project, QString file)
{
    if (m_bookmarks)
        m_bookmarks->reportTaken();
    PageWork work;
    work.kind = PageWork::Removed;
    work.project = project;
    work.file = file;
    queuePageWork(work);
}

void MyCommand::onUpkeepApplied(BookmarkJob job)
{
    if (m_bookmarks)
        m_bookmarks->reportTaken();
    PageWork work;
    work.kind = PageWork::Upkeep;
    work.job = job;
    queuePageWork(work);
}

void MyCommand::DeleteBookMarkModel(const QString& project, const QString& file)
{
    if (!m_bookmarkView)
        return;
    // What the map holds by the time the report arrives is what the page
    // shows (a later request may have brought the file back).
    syncBookMarkFile(project, file);
}

void MyCommand::applyUpkeepToPage(const BookmarkJob& job)
{
    if (!m_bookmarkView)
        return;
    switch (job.kind) {
    case BookmarkJob::Request:
        break;
    case BookmarkJob::DeleteProject:
    case BookmarkJob::DeleteDir:
        syncBookMarkProject(job.project);
        break;
    case BookmarkJob::DeleteFile:
    case BookmarkJob::DeleteOne:
        syncBookMarkFile(job.project, job.from);
        break;
    case BookmarkJob::RenameProject:
        renameBookMarkFileRows(job.to, job.project, QString(), QString());
        syncBookMarkProject(job.project);
        break;
    case BookmarkJob::RenameFile:
        renameBookMarkFileRows(job.project, job.project, job.from, job.to);
        syncBookMarkFile(job.project, job.from);
        break;
    case BookmarkJob::RenameDir:
        renameBookMarkFileRows(job.project, job.project, job.from, job.to);
        for (const QString& key : m_bookmarks->fileKeys(job.project, job.from))
            syncBookMarkFileNext(job.project, key);
        break;
    case BookmarkJob::DeleteAll:
        m_bookmarkModel->removeRows(0, m_bookmarkModel->rowCount());
        // Requests the thread took after the removal are shown again.
        for (const QString& project : m_bookmarks->map().keys())
            syncBookMarkProject(project);
        break;
    case BookmarkJob::Revert:
        break;
    }
}

void MyCommand::OnBookMarkViewDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.data(kLineMarkRole).toInt() != 1)
        return;
    QString file;
    int line = 0;
    if (lineRowPlace(index.data(kValueRole).toString(), &file, &line))
        emit gotoBookMark(file, line);
}

void MyCommand::deleteBookmarkSlot(const QModelIndex& index)
{
    QString path;
    int line = 0;
    if (!lineRowPlace(index.data(kValueRole).toString(), &path, &line))
        return;
    const int slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    emit deleteBookMark(path.left(slash), path.mid(slash + 1), line);
}

// ---------------------------------------------------------------------------
// Requests from the documents

BookMarkRequest MyCommand::bookMarkRequest(ManageDocument* doc, bool removeWhenEmpty, bool writeStore,
                                           int removedLine)
{
    BookMarkRequest request;
    request.removeWhenEmpty = removeWhenEmpty;
    request.writeStore = writeStore;
    if (!doc)
        return request;
    request.marksRead = doc->marksRead(ManageDocument::BookmarkMarker);
    if (removedLine >= 0 && writeStore)
        request.removedLines.append(removedLine);
    request.bookmarks = writeStore ? doc->marksToStore(ManageDocument::BookmarkMarker) : doc->getBookmark();
    if (!request.bookmarks.isEmpty()) {
        request.project = request.bookmarks.first().projectname;
        request.file = request.bookmarks.first().filename;
    } else {
        doc->getNameData(request.project, request.file);
    }
    return request;
}

void MyCommand::postBookMarkJob(const BookmarkJob& job)
{
    if (m_bookmarks)
        m_bookmarks->post(job);
}

void MyCommand::postBookMarkRequest(const BookMarkRequest& request)
{
    // A document outside every project's qmr/src and qmr/ui has nothing to
    // keep.
    if (request.project.isEmpty() || request.file.isEmpty())
        return;
    BookmarkJob job;
    job.kind = BookmarkJob::Request;
    job.request = request;
    postBookMarkJob(job);
}

void MyCommand::updateBookMark(ManageDocument* doc, bool removeWhenEmpty, bool writeStore, int removedLine)
{
    if (!doc)
        return;
    // What waits for the interval is older: it goes first.
    flushBookMarkRequests();
    const BookMarkRequest request = bookMarkRequest(doc, removeWhenEmpty, writeStore, removedLine);
    followDocument(doc, request);
    postBookMarkRequest(request);
    m_bookmarkClock.start();
}

void MyCommand::restoreBookMarks(const QString& project, const QString& file, const QList<BookMark>& records,
                                 bool read)
{
    flushBookMarkRequests();
    BookMarkRequest request;
    request.project = project;
    request.file = file;
    request.bookmarks = records;
    request.removeWhenEmpty = true;
    request.writeStore = true;
    request.marksRead = read;
    postBookMarkRequest(request);
}

void MyCommand::followDocument(ManageDocument* doc, const BookMarkRequest& request)
{
    if (request.project.isEmpty() || request.file.isEmpty())
        return;
    auto followed = m_followed.find(doc);
    if (followed == m_followed.end()) {
        followed = m_followed.insert(doc, FollowedDocument());
        connect(doc, &QObject::destroyed, this, &MyCommand::documentClosed);
    }
    followed->project = request.project;
    followed->file = request.file;
    followed->unsaved = !request.writeStore;
}

void MyCommand::documentClosed(QObject* doc)
{
    // Closed with changes it did not save: the file keeps the bookmarks the
    // store has for it, and so do the map and the page.
    const FollowedDocument followed = m_followed.take(doc);
    if (followed.unsaved)
        postUpkeep(BookmarkJob::Revert, followed.project, followed.file);
}

void MyCommand::revertBookMarks(ManageDocument* doc)
{
    if (!doc) {
        flushBookMarkRequests();
        return;
    }
    QString project;
    QString file;
    if (!doc->getNameData(project, file)) {
        flushBookMarkRequests();
        return;
    }
    auto followed = m_followed.find(doc);
    if (followed != m_followed.end())
        followed->unsaved = false;
    postUpkeep(BookmarkJob::Revert, project, file);
}

void MyCommand::throttleBookMark(ManageDocument* doc, bool removeWhenEmpty, bool writeStore, int removedLine)
{
    if (!doc)
        return;
    BookMarkRequest request = bookMarkRequest(doc, removeWhenEmpty, writeStore, removedLine);
    if (request.project.isEmpty() || request.file.isEmpty())
        return;
    followDocument(doc, request);
    const int spacing = Seams::interval(QStringLiteral("MyCommand.bookmarkRefresh"), kRefreshSpacingMs);
    if (!m_bookmarkClock.isValid() || m_bookmarkClock.elapsed() >= spacing) {
        flushBookMarkRequests();
        postBookMarkRequest(request);
        m_bookmarkClock.start();
        return;
    }
    // Within the interval: the newest state of the file waits for its end.
    // It replaces the waiting one, unless that one still has to reach the
    // store and this one must not (unsaved changes came between).
    for (int i = m_heldBookMarks.size() - 1; i >= 0; --i) {
        BookMarkRequest& held = m_heldBookMarks[i];
        if (held.project != request.project || held.file != request.file)
            continue;
        if (!held.writeStore || request.writeStore) {
            request.removeWhenEmpty = request.removeWhenEmpty || held.removeWhenEmpty;
            // Both counted as the file on disk counts (no unsaved change
            // came between): the lines toggled off in either go.
            if (held.writeStore)
                request.removedLines = held.removedLines + request.removedLines;
            m_heldBookMarks.removeAt(i);
        }
        break;
    }
    m_heldBookMarks.append(request);
    if (!m_bookmarkTimer) {
        m_bookmarkTimer = new QTimer(this);
        m_bookmarkTimer->setSingleShot(true);
        connect(m_bookmarkTimer, &QTimer::timeout, this, [this]() {
            if (m_heldBookMarks.isEmpty())
                return;
            flushBookMarkRequests();
            m_bookmarkClock.start();
        });
    }
    if (!m_bookmarkTimer->isActive())
        m_bookmarkTimer->start(int(qMax<qint64>(1, spacing - m_bookmarkClock.elapsed())));
}

void MyCommand::flushBookMarkRequests()
{
    if (m_bookmarkTimer)
        m_bookmarkTimer->stop();
    const QList<BookMarkRequest> held = m_heldBookMarks;
    m_heldBookMarks.clear();
    for (const BookMarkRequest& request : held)
        postBookMarkRequest(request);
}

void MyCommand::stopBookMarkLoop()
{
    flushBookMarkRequests();
    if (m_bookmarks)
        m_bookmarks->stop();
}

bool MyCommand::bookMarkJobsTaken()
{
    flushBookMarkRequests();
    return !m_bookmarks || !m_bookmarks->isRunning() || m_bookmarks->jobsTaken();
}

bool MyCommand::waitForBookMarkLoop()
{
    return !m_bookmarks || m_bookmarks->wait(kStopBoundMs);
}

bool MyCommand::bookmarkTaskRunning() const
{
    return m_bookmarks && m_bookmarks->isRunning();
}

bool MyCommand::bookMarkIdle() const
{
    return m_bookmarks && m_heldBookMarks.isEmpty() && m_bookmarks->isIdle() && m_pageWork.isEmpty();
}

void MyCommand::endBookMarkLoop()
{
    if (!m_bookmarks)
        return;
    stopBookMarkLoop();
    disconnect(m_bookmarks, nullptr, this, nullptr);
    if (m_bookmarks->wait(kStopBoundMs)) {
        delete m_bookmarks;
    } else {
        // Its store call has not come back (another copy of the program may
        // hold the database); it ends by itself or with the process.
        qCritical() << "the bookmark thread did not end in time";
    }
    m_bookmarks = nullptr;
}

// ---------------------------------------------------------------------------
// Renames and removals

void MyCommand::postUpkeep(BookmarkJob::Kind kind, const QString& project, const QString& from, const QString& to,
                           int line)
{
    // Requests held back for the interval are older: they go first.
    flushBookMarkRequests();
    BookmarkJob job;
    job.kind = kind;
    job.project = project;
    job.from = from;
    job.to = to;
    job.line = line;
    postBookMarkJob(job);
}

void MyCommand::DeleteProjectMarkView(const QString& project)
{
    postUpkeep(BookmarkJob::DeleteProject, project);
}

void MyCommand::DeleteDirMarkView(const QString& project, const QString& folder)
{
    // An empty folder would name every file of the project.
    if (!folder.isEmpty())
        postUpkeep(BookmarkJob::DeleteDir, project, folder);
}

void MyCommand::DeleteFileMarkView(const QString& project, const QString& file)
{
    // An empty file would name every file of the project.
    if (!file.isEmpty())
        postUpkeep(BookmarkJob::DeleteFile, project, file);
}

void MyCommand::DeleteOneBookMarkData(const QString& project, const QString& file, int line)
{
    postUpkeep(BookmarkJob::DeleteOne, project, file, QString(), line);
}

void MyCommand::UpdateProjectBookmarkData(const QString& oldName, const QString& newName)
{
    if (oldName != newName)
        postUpkeep(BookmarkJob::RenameProject, oldName, QString(), newName);
}

void MyCommand::UpdateFileBookmarkData(const QString& project, const QString& oldFile, const QString& newFile)
{
    if (oldFile != newFile)
        postUpkeep(BookmarkJob::RenameFile, project, oldFile, newFile);
}

void MyCommand::UpdateDirBookmarkData(const QString& project, const QString& oldFolder, const QString& newFolder)
{
    if (oldFolder != newFolder && !oldFolder.isEmpty())
        postUpkeep(BookmarkJob::RenameDir, project, oldFolder, newFolder);
}

void MyCommand::DeleteAllBookMarkData()
{
    postUpkeep(BookmarkJob::DeleteAll);
}

QString MyCommand::GetPreviousFile(const QString& path) const
{
    return m_bookmarks ? m_bookmarks->neighbourFile(path, false) : QString();
}

QString MyCommand::GetNextFile(const QString& path) const
{
    return m_bookmarks ? m_bookmarks->neighbourFile(path, true) : QString();
}
