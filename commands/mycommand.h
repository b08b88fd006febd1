#pragma once
// The side panel beside the editor tabs: a column of six icon buttons at its
// right edge and, to their left, six pages of which at most one is visible.
// With no page visible the panel is a strip showing only the buttons (30
// pixels, wider by a scroll bar when the column is lower than its buttons).  The frame decides which page shows, keeps the splitter sizes
// across a collapse, follows the kind of the current document and declares
// the signals through which the pages talk to the main window.
//
// Pages: 1 functions of the current script, 2 the API list, 3 UI-control
// snippets, 4 saved devices, 5 bookmarks, 6 the debugger's call stack.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QQueue>
#include <QStandardItem>
#include <QWidget>
#include <memory>

#include "commands/bookmarkloop.h"

class BookmarkItemdelegate;
class QDeadlineTimer;
class DevIPsItemDelegate;
class ManageDocument;
class MyTreeView;
class QListView;
class QModelIndex;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QTimer;
class SQLiteTool;
class TValueComponent;

namespace Ui {
class MyCommand;
}

class MyCommand : public QWidget
{
    Q_OBJECT
public:
    MyCommand(QSplitter* splitter, QWidget* parent);
    // Waits, bounded, for the bookmark thread to finish its jobs.
    ~MyCommand() override;

    // Shows page 1 to 6, or collapses the panel with 0; any other number does
    // nothing.  The open flags stay as they are.
    void setCurrentWidget(int page);
    // 1 to 4 for the visible page among the first four, else 0.
    int currentWidget() const;
    // The kind of the document that became current: 1 script, 2 layout.
    void setCurrentSource(int kind);

    QWidget* getScript() const;
    QWidget* getCommand() const;
    QWidget* getUiControlWidget() const;

    // The button of a page (1 to 6), for the window's tests and drivers.
    QPushButton* pageButton(int page) const;
    QWidget* pageWidget(int page) const;
    QSize minimumSizeHint() const override;
    bool isPageOpen(int page) const { return page >= 1 && page <= 6 && m_open[page - 1]; }
    // The collapsed panel's width: 30 pixels, or the button column's width
    // with its scroll bar when the column is lower than its buttons.
    int stripWidth() const;
    QList<int> savedSizes() const { return m_savedSizes; }

    // --- page 4: saved devices (setting "IPS" of group "TOTAL")
    void initIPsView();
    QListView* ipsView() const { return m_ipsView; }
    QStandardItemModel* ipsModel() const { return m_ipsModel; }

    // --- page 6: the debugger's call stack
    void initCallStackView();
    void showCallstackWidget();
    // The debug session ended: the panel goes back to the page that was
    // open before the call stack showed (collapsed when none was).
    void leaveCallstackWidget();
    // Removes the rows; the tree stays held until the next stack.
    void clearCallStackView();
    // A frame's row: the phone's text of a frame ("main chunk at line 3
    // (defined in main.lua)", "f at line 7 (defined at main.lua:5)") in the
    // program's language; any other text as it came.
    static QString stackRowText(const QString& frame);
    // The function part of such a text ("global 'f'", "function
    // <anonymous>") in the program's language; an unknown kind as it came.
    static QString stackFunctionName(const QString& name);
    // Works out the frame's file and line and emits updateVariableInfo.
    void NotifyUpdateVariableInfo(TValueComponent* frame, bool atStop);
    QListView* callStackView() const { return m_callStackView; }
    QStandardItemModel* callStackModel() const { return m_callStackModel; }

    // --- page 5: bookmarks
    // The store the bookmark thread uses; the program's own unless set
    // before initBookMarkView.
    void setBookMarkStore(SQLiteTool* store) { m_bookmarkStore = store; }
    // Starts the bookmark thread (it loads the page's map, then follows the
    // documents); the page is built when the map is loaded.
    void initBookMarkView();
    // Posts a document's bookmarks now.  removedLine: the line whose
    // bookmark the user just took away (a document that could not read its
    // stored bookmarks writes that one change, not its whole list).
    void updateBookMark(ManageDocument* doc, bool removeWhenEmpty, bool writeStore, int removedLine = -1);
    // Posts a document's bookmarks at most once per interval (500 ms, shared
    // by all documents); what comes sooner is posted when the interval ends,
    // the newest state of each file, so the last toggle is never lost.
    void throttleBookMark(ManageDocument* doc, bool removeWhenEmpty, bool writeStore, int removedLine = -1);
    // Posts what the interval holds back.
    void flushBookMarkRequests();
    // The document's text was read again from its file: the page and the
    // map take the file's bookmarks as stored (changes it did not save are
    // gone).  The same happens by itself when a document with unsaved
    // bookmarks is closed.
    void revertBookMarks(ManageDocument* doc);
    // A file's text was put back from its backup: the page, the map and the
    // store take the bookmarks recorded with it (none: the file has none).
    // read false: the records were set without the stored ones read, and
    // are added to them.
    void restoreBookMarks(const QString& project, const QString& file, const QList<BookMark>& records,
                          bool read = true);
    // The request for a document as its editor has it now (GUI thread).
    static BookMarkRequest bookMarkRequest(ManageDocument* doc, bool removeWhenEmpty, bool writeStore,
                                           int removedLine = -1);
    // The thread finishes the jobs posted so far and ends; nothing starts it
    // again.
    void stopBookMarkLoop();
    // The bookmark thread has taken every job posted so far (and posts what
    // the interval holds back).
    bool bookMarkJobsTaken();
    // Once stopped: waits, within a bound, until the thread has finished its
    // jobs and ended, so that what it could not store has been told; false
    // when it has not ended.
    bool waitForBookMarkLoop();
    bool bookmarkTaskRunning() const;
    // The map is loaded, nothing is held back for the interval, every posted
    // job is done and the page shows it.
    bool bookMarkIdle() const;
    BookmarkLoop* bookMarkLoop() const { return m_bookmarks; }
    QStandardItemModel* bookMarkModel() const { return m_bookmarkModel; }
    MyTreeView* bookMarkView() const { return m_bookmarkView; }

    // Bookmarks follow projects, folders and files that are removed or get
    // new names; folders are keys ending in "/" (qmr/src/a/).
    void DeleteProjectMarkView(const QString& project);
    void DeleteDirMarkView(const QString& project, const QString& folder);
    void DeleteFileMarkView(const QString& project, const QString& file);
    void DeleteOneBookMarkData(const QString& project, const QString& file, int line);
    void UpdateProjectBookmarkData(const QString& oldName, const QString& newName);
    void UpdateFileBookmarkData(const QString& project, const QString& oldFile, const QString& newFile);
    void UpdateDirBookmarkData(const QString& project, const QString& oldFolder, const QString& newFolder);
    void DeleteAllBookMarkData();
    // The bookmarked file before or after a document (its absolute path), as
    // project + "/" + file key; empty when there is none.
    QString GetPreviousFile(const QString& path) const;
    QString GetNextFile(const QString& path) const;

signals:
    void reLoadFileFunctions();
    void connectDev(QString entry);
    void BookMarkDataReady();
    void updateBookMarkView(QString project, QString file);
    void deleteBookMarkView(QString project, QString file);
    void gotoBookMark(QString file, int line);
    void deleteBookMark(QString project, QString file, int line);
    void updateVariableInfo(QString file, int line, TValueComponent* frame, bool atStop);

public slots:
    void selectScriptWidget();
    void selectCommandWidget();
    void selectUiWidget();
    void selectIpsWidget();
    void selectBookMarkWidget();
    void selectCallstackWidget();

    void onAddIp(QString entry);
    void deleteIPSlot(const QModelIndex& index);
    void OnUpdateStackInfo(TValueComponent* root);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void doubleClickedSlot(const QModelIndex& index);
    void OnCallStackViewdoubleClickedSlot(const QModelIndex& index);
    void deleteBookmarkSlot(const QModelIndex& index);
    void OnBookMarkDataReady();
    void OnUpdateBookMarkView(QString project, QString file);
    void OnDeleteBookMarkView(QString project, QString file);
    void OnBookMarkViewDoubleClicked(const QModelIndex& index);
    void onUpkeepApplied(BookmarkJob job);
    void doPageWork();

private:
    void togglePage(int page);
    // Each button's picture: labelled or the glyph alone, the shown page's
    // selected.
    void refreshButtonIcons();
    bool anyPageVisible() const;
    // Gives the panel the strip's width, taking it from the editor's side
    // of the sizes given.
    void applyStripWidth(QList<int> sizes);
    // The column is as wide as its buttons and, while it scrolls, its bar.
    void fitButtonColumn();
    // The buttons' size for the column's height: their labelled pictures at
    // four fifths, or smaller (down to seven tenths) where that lets all
    // six show; where not even that does, the glyphs alone, which six fit
    // in a far lower column (below that the column scrolls).
    void fitButtonSize();

    // Page 4.
    void writeIps() const;
    // Page 6: the frame a row names, when it is still a frame of the held tree.
    TValueComponent* heldFrame(qlonglong address) const;
    // Page 5.
    // What the thread reported, applied to the page in order, a slice of
    // time per pass of the event loop so the window stays responsive.  A
    // rename applies to the rows' names at once and leaves their lines to
    // one item per file, done next.
    struct PageWork {
        enum Kind { Build, Changed, Removed, Upkeep };
        Kind kind = Changed;
        QString project;
        QString file;
        BookmarkJob job;
        // Changed: the file's row, when known.
        QPersistentModelIndex row;
    };
    void queuePageWork(const PageWork& work);
    // An upkeep brings the files it touches in line with the map as items
    // of their own, done next (before what was reported later): a project
    // or folder may have more files than one pass can take.
    void syncBookMarkFileNext(const QString& project, const QString& file, QStandardItem* row = nullptr);
    void queueFileSyncsNext();
    // Makes rows of the loaded map until the deadline; true when done.
    bool buildBookMarkPage(const QDeadlineTimer& deadline);
    void applyUpkeepToPage(const BookmarkJob& job);
    void CreateBookMarkView();
    void DeleteBookMarkModel(const QString& project, const QString& file);
    void postBookMarkJob(const BookmarkJob& job);
    void postUpkeep(BookmarkJob::Kind kind, const QString& project = QString(), const QString& from = QString(),
                    const QString& to = QString(), int line = 0);
    void postBookMarkRequest(const BookMarkRequest& request);
    QStandardItem* bookMarkProjectRow(const QString& project) const;
    QStandardItem* bookMarkFileRow(QStandardItem* projectRow, const QString& value) const;
    // The rows of one file (its row when known) brought in line with the
    // map: added, updated or removed (with the project row when it is left
    // empty).
    void syncBookMarkFile(const QString& project, const QString& file, QStandardItem* row = nullptr);
    void fillBookMarkFileRow(QStandardItem* row, const QList<BookMark>& records);
    void syncBookMarkProject(const QString& project);
    // File rows of oldProject whose key is from (a folder when it ends in
    // "/", every file when empty) get project and the key with to in its
    // place.
    void renameBookMarkFileRows(const QString& project, const QString& oldProject, const QString& from,
                                const QString& to);
    void removeBookMarkRowIfEmpty(QStandardItem* projectRow);
    void endBookMarkLoop();
    // The documents that posted bookmarks: their names and whether the last
    // post was of unsaved changes.
    struct FollowedDocument {
        QString project;
        QString file;
        bool unsaved = false;
    };
    void followDocument(ManageDocument* doc, const BookMarkRequest& request);
    void documentClosed(QObject* doc);

    Ui::MyCommand* ui;
    QSplitter* m_splitter;
    bool m_open[6] = {false, true, false, false, false, false};
    bool m_collapsed = false;
    int m_buttonWidth = 0;
    QSize m_wholeButton;
    QSize m_leastButton;
    QSize m_glyphButton;
    bool m_glyphTabs = false;
    int m_selectedPage = 0;  // the page whose button shows selected, 0 for none
    int m_lastKind = 0;
    // The page open before the call stack showed (0: none), -1 while the
    // call stack has not been shown for a session.
    int m_pageBeforeStack = -1;
    QList<int> m_savedSizes{1, 1};

    // Page 4.
    QStandardItemModel* m_ipsModel = nullptr;
    QListView* m_ipsView = nullptr;
    DevIPsItemDelegate* m_ipsDelegate = nullptr;

    // Page 6.
    QStandardItemModel* m_callStackModel = nullptr;
    QListView* m_callStackView = nullptr;
    TValueComponent* m_stack = nullptr;

    // Page 5.  The loop is left to the end of the process when its thread
    // does not end within the bound of the destructor.
    SQLiteTool* m_bookmarkStore = nullptr;
    BookmarkLoop* m_bookmarks = nullptr;
    QStandardItemModel* m_bookmarkModel = nullptr;
    MyTreeView* m_bookmarkView = nullptr;
    BookmarkItemdelegate* m_bookmarkDelegate = nullptr;
    QElapsedTimer m_bookmarkClock;
    QTimer* m_bookmarkTimer = nullptr;
    QList<BookMarkRequest> m_heldBookMarks;
    QHash<QObject*, FollowedDocument> m_followed;
    QQueue<PageWork> m_pageWork;
    QList<PageWork> m_fileSyncs;
    QTimer* m_pageWorkTimer = nullptr;
    BookMarkData m_buildSnapshot;
    BookMarkData::const_iterator m_buildProject;
    QMap<QString, QList<BookMark>>::const_iterator m_buildFile;
    std::unique_ptr<QStandardItem> m_buildRow;
};
