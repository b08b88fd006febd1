// Page 5 of the side panel: every bookmark of the work folder as a tree of
// projects, files and lines, kept in step with the editors, the store and the
// renames and removals of projects, folders and files.
//
// The map and the store belong to the bookmark thread (BookmarkLoop); the
// page is made from the map in the GUI thread, one file at a time, whenever
// the thread reports a change.

#include "commands/mycommand.h"

#include <QDebug>
#include <QMutexLocker>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "commands/apiindex.h"
#include "editor/bookmarkitemdelegate.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "shell/mytreeview.h"
#include "shell/seams.h"

namespace {

// Posts of document bookmarks come at most this often.
const int kRefreshSpacingMs = 500;
// How long the end of the panel waits for the bookmark thread's last jobs.
const int kStopBoundMs = 3000;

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

QStandardItem* makeProjectRow(const QString& project)
{
    return makePanelListItem(project);
}

void setFileRowValue(QStandardItem* item, const QString& project, const QString& file)
{
    const QString value = project + QLatin1Char('/') + file;
    item->setText(value.mid(value.lastIndexOf(QLatin1Char('/')) + 1));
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

QStandardItem* makeLineRow(const BookMark& record)
{
    const QString value = record.projectname + QLatin1Char('/') + record.filename;
    auto* item = new QStandardItem(QString::number(record.line + 1) + QLatin1Char(':') + record.content);
    setRowLook(item);
    item->setToolTip(value + QLatin1Char(':') + QString::number(record.line + 1));
    item->setData(value + QLatin1Char(':') + QString::number(record.line), kValueRole);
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
    if (!m_bookmarks || m_bookmarkView)
        return;
    const BookMarkData map = m_bookmarks->map();
    for (auto project = map.constBegin(); project != map.constEnd(); ++project) {
        QStandardItem* projectRow = makeProjectRow(project.key());
        for (auto file = project->constBegin(); file != project->constEnd(); ++file) {
            QStandardItem* fileRow = makeFileRow(project.key(), file.key());
            fileRow->appendRows(makeLineRows(file.value()));
            projectRow->appendRow(fileRow);
        }
        m_bookmarkModel->appendRow(projectRow);
    }
    CreateBookMarkView();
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
    m_bookmarkView->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("border-image:url(:/images/images/horizal_scroll_back_icon.png);border: 1px solid black;"));
    m_bookmarkView->verticalScrollBar()->setStyleSheet(
        QStringLiteral("border-image:url(:/images/images/vertical_scroll_back_icon.png);border: 1px solid black;"));
    m_bookmarkView->horizontalScrollBar()->setAttribute(Qt::WA_MouseTracking);
    m_bookmarkView->verticalScrollBar()->setAttribute(Qt::WA_MouseTracking);
    m_bookmarkView->setHeaderHidden(true);
    m_bookmarkDelegate = new BookmarkItemdelegate(this);
    m_bookmarkView->setItemDelegate(m_bookmarkDelegate);
    m_bookmarkView->setModel(m_bookmarkModel);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bookmarkView);

    connect(this, &MyCommand::updateBookMarkView, this, &MyCommand::OnUpdateBookMarkView);
    connect(this, &MyCommand::deleteBookMarkView, this, &MyCommand::OnDeleteBookMarkView);
    connect(m_bookmarkView, &QTreeView::doubleClicked, this, &MyCommand::OnBookMarkViewDoubleClicked);
    connect(m_bookmarkDelegate, &BookmarkItemdelegate::deleteItem, this, &MyCommand::deleteBookmarkSlot);
}

QStandardItem* MyCommand::bookMarkProjectRow(const QString& project) const
{
    for (int row = 0; row < m_bookmarkModel->rowCount(); ++row) {
        QStandardItem* item = m_bookmarkModel->item(row);
        if (item->text() == project)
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

void MyCommand::syncBookMarkFile(const QString& project, const QString& file)
{
    if (!m_bookmarkView)
        return;
    const QList<BookMark> records = m_bookmarks->records(project, file);
    const QString value = project + QLatin1Char('/') + file;
    QStandardItem* projectRow = bookMarkProjectRow(project);
    if (records.isEmpty()) {
        if (QStandardItem* row = bookMarkFileRow(projectRow, value))
            projectRow->removeRow(row->row());
        removeBookMarkRowIfEmpty(projectRow);
        return;
    }
    if (!projectRow) {
        projectRow = makeProjectRow(project);
        m_bookmarkModel->appendRow(projectRow);
    }
    QStandardItem* row = bookMarkFileRow(projectRow, value);
    if (!row) {
        row = makeFileRow(project, file);
        projectRow->appendRow(row);
    } else {
        row->removeRows(0, row->rowCount());
    }
    row->appendRows(makeLineRows(records));
}

void MyCommand::syncBookMarkProject(const QString& project, bool rebuild)
{
    if (!m_bookmarkView)
        return;
    // Rows of files the map no longer holds go; every file of the map gets
    // its rows (made again with rebuild, else only where they are missing).
    const QStringList keys = m_bookmarks->fileKeys(project);
    if (QStandardItem* projectRow = bookMarkProjectRow(project)) {
        const QString prefix = project + QLatin1Char('/');
        for (int row = projectRow->rowCount() - 1; row >= 0; --row) {
            const QString value = projectRow->child(row)->data(kValueRole).toString();
            if (!value.startsWith(prefix) || !keys.contains(value.mid(prefix.size())))
                projectRow->removeRow(row);
        }
        removeBookMarkRowIfEmpty(projectRow);
    }
    QStandardItem* projectRow = bookMarkProjectRow(project);
    for (const QString& key : keys) {
        if (rebuild || !bookMarkFileRow(projectRow, project + QLatin1Char('/') + key)) {
            syncBookMarkFile(project, key);
            projectRow = bookMarkProjectRow(project);
        }
    }
}

void MyCommand::renameBookMarkFileRow(QStandardItem* projectRow, QStandardItem* row, const QString& project,
                                      const QString& file)
{
    // A row already showing the new name gives way to the renamed one, as
    // the new name's list does in the map.
    QStandardItem* taken = bookMarkFileRow(projectRow, project + QLatin1Char('/') + file);
    if (taken && taken != row)
        projectRow->removeRow(taken->row());
    setFileRowValue(row, project, file);
}

void MyCommand::OnUpdateBookMarkView(QString project, QString file)
{
    syncBookMarkFile(project, file);
}

void MyCommand::OnDeleteBookMarkView(QString project, QString file)
{
    DeleteBookMarkModel(project, file);
}

void MyCommand::DeleteBookMarkModel(const QString& project, const QString& file)
{
    if (!m_bookmarkView)
        return;
    // What the map holds by the time the report arrives is what the page
    // shows (a later request may have brought the file back).
    syncBookMarkFile(project, file);
}

void MyCommand::onUpkeepApplied(BookmarkJob job)
{
    if (!m_bookmarkView)
        return;
    switch (job.kind) {
    case BookmarkJob::Request:
        break;
    case BookmarkJob::DeleteProject:
    case BookmarkJob::DeleteDir:
        syncBookMarkProject(job.project, false);
        break;
    case BookmarkJob::DeleteFile:
    case BookmarkJob::DeleteOne:
        syncBookMarkFile(job.project, job.from);
        break;
    case BookmarkJob::RenameProject: {
        // The project row keeps its place under the new name.
        QStandardItem* projectRow = bookMarkProjectRow(job.project);
        if (projectRow) {
            QStandardItem* taken = bookMarkProjectRow(job.to);
            if (taken && taken != projectRow)
                m_bookmarkModel->removeRow(taken->row());
            projectRow->setText(job.to);
            for (int row = 0; row < projectRow->rowCount(); ++row) {
                QStandardItem* fileRow = projectRow->child(row);
                const QString value = fileRow->data(kValueRole).toString();
                setFileRowValue(fileRow, job.to, value.mid(job.project.size() + 1));
            }
        }
        syncBookMarkProject(job.to, true);
        syncBookMarkProject(job.project, false);
        break;
    }
    case BookmarkJob::RenameFile: {
        // The file row keeps its place under the new name.
        QStandardItem* projectRow = bookMarkProjectRow(job.project);
        if (QStandardItem* row = bookMarkFileRow(projectRow, job.project + QLatin1Char('/') + job.from))
            renameBookMarkFileRow(projectRow, row, job.project, job.to);
        syncBookMarkFile(job.project, job.to);
        syncBookMarkFile(job.project, job.from);
        break;
    }
    case BookmarkJob::RenameDir: {
        QStandardItem* projectRow = bookMarkProjectRow(job.project);
        const QString oldPrefix = job.project + QLatin1Char('/') + job.from;
        if (projectRow) {
            QList<QStandardItem*> moved;
            for (int row = 0; row < projectRow->rowCount(); ++row) {
                QStandardItem* fileRow = projectRow->child(row);
                if (fileRow->data(kValueRole).toString().startsWith(oldPrefix))
                    moved.append(fileRow);
            }
            for (QStandardItem* fileRow : qAsConst(moved)) {
                const QString rest = fileRow->data(kValueRole).toString().mid(oldPrefix.size());
                renameBookMarkFileRow(projectRow, fileRow, job.project, job.to + rest);
            }
        }
        for (const QString& key : m_bookmarks->fileKeys(job.project, job.to))
            syncBookMarkFile(job.project, key);
        for (const QString& key : m_bookmarks->fileKeys(job.project, job.from))
            syncBookMarkFile(job.project, key);
        break;
    }
    case BookmarkJob::DeleteAll:
        m_bookmarkModel->removeRows(0, m_bookmarkModel->rowCount());
        // Requests the thread took after the removal are shown again.
        for (const QString& project : m_bookmarks->map().keys())
            syncBookMarkProject(project, false);
        break;
    }
}

void MyCommand::OnBookMarkViewDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.data(kLineMarkRole).toInt() != 1)
        return;
    const QStringList parts = index.data(kValueRole).toString().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() == 2)
        emit gotoBookMark(parts.at(0), parts.at(1).toInt());
}

void MyCommand::deleteBookmarkSlot(const QModelIndex& index)
{
    const QStringList parts = index.data(kValueRole).toString().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return;
    const QString& path = parts.at(0);
    const int slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    emit deleteBookMark(path.left(slash), path.mid(slash + 1), parts.at(1).toInt());
}

// ---------------------------------------------------------------------------
// Requests from the documents

BookMarkRequest MyCommand::bookMarkRequest(ManageDocument* doc, bool removeWhenEmpty, bool writeStore)
{
    BookMarkRequest request;
    request.removeWhenEmpty = removeWhenEmpty;
    request.writeStore = writeStore;
    if (!doc)
        return request;
    request.bookmarks = doc->getBookmark();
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

void MyCommand::updateBookMark(ManageDocument* doc, bool removeWhenEmpty, bool writeStore)
{
    if (!doc)
        return;
    // What waits for the interval is older: it goes first.
    flushBookMarkRequests();
    postBookMarkRequest(bookMarkRequest(doc, removeWhenEmpty, writeStore));
    m_bookmarkClock.start();
}

void MyCommand::throttleBookMark(ManageDocument* doc, bool removeWhenEmpty, bool writeStore)
{
    if (!doc)
        return;
    BookMarkRequest request = bookMarkRequest(doc, removeWhenEmpty, writeStore);
    if (request.project.isEmpty() || request.file.isEmpty())
        return;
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

bool MyCommand::bookmarkTaskRunning() const
{
    return m_bookmarks && m_bookmarks->isRunning();
}

bool MyCommand::bookMarkIdle() const
{
    return m_bookmarks && m_bookmarks->isIdle();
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
        qWarning() << "the bookmark thread did not end in time";
    }
    m_bookmarks = nullptr;
}

// ---------------------------------------------------------------------------
// Renames and removals

void MyCommand::DeleteProjectMarkView(const QString& project)
{
    flushBookMarkRequests();
    BookmarkJob job;
    job.kind = BookmarkJob::DeleteProject;
    job.project = project;
    postBookMarkJob(job);
}

void MyCommand::DeleteDirMarkView(const QString& project, const QString& folder)
{
    // An empty folder would name every file of the project.
    if (folder.isEmpty())
        return;
    flushBookMarkRequests();
    BookmarkJob job;
    job.kind = BookmarkJob::DeleteDir;
    job.project = project;
    job.from = folder;
    postBookMarkJob(job);
}

void MyCommand::DeleteFileMarkView(const QString& project, const QString& file)
{
    // An empty file would name every file of the project.
    if (file.isEmpty())
        return;
    flushBookMarkRequests();
    BookmarkJob job;
    job.kind = BookmarkJob::DeleteFile;
    job.project = project;
    job.from = file;
    postBookMarkJob(job);
}

void MyCommand::DeleteOneBookMarkData(const QString& project, const QString& file, int line)
{
    flushBookMarkRequests();
    BookmarkJob job;
    job.kind = BookmarkJob::DeleteOne;
    job.project = project;
    job.from = file;
    job.line = line;
    postBookMarkJob(job);
}

void MyCommand::UpdateProjectBookmarkData(const QString& oldName, const QString& newName)
{
    if (oldName == newName)
        return;
    flushBookMarkRequests();
    BookmarkJob job;
    job.kind = BookmarkJob::RenameProject;
    job.project = oldName;
    job.to = newName;
    postBookMarkJob(job);
}

void MyCommand::UpdateFileBookmarkData(const QString& project, const QString& oldFile, const QString& newFile)
{
    if (oldFile == newFile)
        return;
    flushBookMarkRequests();
    BookmarkJob job;
    job.kind = BookmarkJob::RenameFile;
    job.project = project;
    job.from = oldFile;
    job.to = newFile;
    postBookMarkJob(job);
}

void MyCommand::UpdateDirBookmarkData(const QString& project, const QString& oldFolder, const QString& newFolder)
{
    if (oldFolder == newFolder || oldFolder.isEmpty())
        return;
    flushBookMarkRequests();
    BookmarkJob job;
    job.kind = BookmarkJob::RenameDir;
    job.project = project;
    job.from = oldFolder;
    job.to = newFolder;
    postBookMarkJob(job);
}

void MyCommand::DeleteAllBookMarkData()
{
    flushBookMarkRequests();
    BookmarkJob job;
    job.kind = BookmarkJob::DeleteAll;
    postBookMarkJob(job);
}

QString MyCommand::GetPreviousFile(const QString& path) const
{
    return m_bookmarks ? m_bookmarks->neighbourFile(path, false) : QString();
}

QString MyCommand::GetNextFile(const QString& path) const
{
    return m_bookmarks ? m_bookmarks->neighbourFile(path, true) : QString();
}
