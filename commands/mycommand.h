#pragma once
// The side panel beside the editor tabs: a column of six icon buttons at its
// right edge and, to their left, six pages of which at most one is visible.
// With no page visible the panel is a strip of 30 pixels showing only the
// buttons.  The frame decides which page shows, keeps the splitter sizes
// across a collapse, follows the kind of the current document and declares
// the signals through which the pages talk to the main window.
//
// Pages: 1 functions of the current script, 2 the API list, 3 UI-control
// snippets, 4 saved devices, 5 bookmarks, 6 the debugger's call stack.

#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <QWidget>

class ManageDocument;
class QModelIndex;
class QPushButton;
class QSplitter;
class QThread;
class TValueComponent;

namespace Ui {
class MyCommand;
}

class MyCommand : public QWidget
{
    Q_OBJECT
public:
    MyCommand(QSplitter* splitter, QWidget* parent);
    ~MyCommand() override;

    // Shows page 1 to 6, or collapses the panel with 0; any other number does
    // nothing.  The open flags stay as they are.
    void setCurrentWidget(int page);
    // 1 to 4 for the visible page among the first four, else 0.
    int currentWidget() const;
    // The kind of the document that became current: 1 script, 2 layout.
    void setCurrentSource(int kind);
    void showCallstackWidget();
    void clearCallStackView();

    QWidget* getScript() const;
    QWidget* getCommand() const;
    QWidget* getUiControlWidget() const;

    // The button of a page (1 to 6), for the window's tests and drivers.
    QPushButton* pageButton(int page) const;
    QWidget* pageWidget(int page) const;
    bool isPageOpen(int page) const { return page >= 1 && page <= 6 && m_open[page - 1]; }
    QList<int> savedSizes() const { return m_savedSizes; }

    // --- pages 4 to 6 (device list, bookmarks, call stack)
    void initIPsView();
    void initCallStackView();

    // Bookmark records kept in step with projects, folders and files.
    void DeleteAllBookMarkData();
    void DeleteDirMarkView(const QString& project, const QString& folderPrefix);
    void DeleteFileMarkView(const QString& project, const QString& file);
    void DeleteProjectMarkView(const QString& projectName);
    void DeleteOneBookMarkData(const QString& project, const QString& file, int line);
    void UpdateDirBookmarkData(const QString& project, const QString& oldPrefix, const QString& newPrefix);
    void UpdateFileBookmarkData(const QString& project, const QString& oldFile, const QString& newFile);
    void UpdateProjectBookmarkData(const QString& oldName, const QString& newName);
    void updateBookMark(ManageDocument* doc, bool removeWhenEmpty, bool writeStore);
    QString GetPreviousFile(const QString& path) const;
    QString GetNextFile(const QString& path) const;

    // Ends the bookmark task: sets its quit flag and wakes it.
    void stopBookmarkTask();
    bool bookmarkTaskRunning() const;

signals:
    void reLoadFileFunctions();
    void connectDev(QString entry);
    void BookMarkDataReady();
    void updateBookMarkView(QString project, QString file);
    void deleteBookMarkView(QString project, QString file);
    void gotoBookMark(QString file, int line);
    void deleteBookMark(QString project, QString file, int line);
    void updateVariableInfo(QString file, int line, TValueComponent* frame, bool highlight);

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

private:
    void togglePage(int page);
    void setButtonIcon(int page, bool selected, bool english);
    bool anyPageVisible() const;

    // Pages 4 to 6 until they are built: their set-up and the long-lived
    // bookmark task.
    void startPageTasks();
    void endPageTasks();
    void bookmarkTask();

    Ui::MyCommand* ui;
    QSplitter* m_splitter;
    bool m_open[6] = {false, true, false, false, false, false};
    int m_lastKind = 0;
    QList<int> m_savedSizes{1, 1};

    TValueComponent* m_stack = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wait;
    bool m_quit = false;
    QThread* m_task = nullptr;
};
