#pragma once
// Stand-in until the command panel lands: the side panel beside the editor,
// with the signals, slots and operations the main window uses, and the
// panel's long-lived bookmark task (a thread of its own for the whole run),
// which waits until it is told to end.

#include <QFrame>
#include <QMutex>
#include <QWaitCondition>

class ManageDocument;
class QModelIndex;
class QSplitter;
class QThread;
class TValueComponent;

class MyCommand : public QFrame
{
    Q_OBJECT
public:
    MyCommand(QSplitter* splitter, QWidget* parent);
    ~MyCommand() override;

    void initIPsView() {}
    void initCallStackView() {}
    void setCurrentSource(int kind) { m_currentSource = kind; }
    void setCurrentWidget(int page) { m_currentPage = page; }
    int currentWidget() const { return m_currentPage >= 1 && m_currentPage <= 4 ? m_currentPage : 0; }
    void showCallstackWidget() { m_currentPage = 6; }
    void clearCallStackView() {}

    // Bookmark records kept in step with projects, folders and files.
    void DeleteAllBookMarkData() {}
    void DeleteDirMarkView(const QString& project, const QString& folderPrefix) { Q_UNUSED(project); Q_UNUSED(folderPrefix); }
    void DeleteFileMarkView(const QString& project, const QString& file) { Q_UNUSED(project); Q_UNUSED(file); }
    void DeleteProjectMarkView(const QString& projectName) { Q_UNUSED(projectName); }
    void DeleteOneBookMarkData(const QString& project, const QString& file, int line) { Q_UNUSED(project); Q_UNUSED(file); Q_UNUSED(line); }
    void UpdateDirBookmarkData(const QString& project, const QString& oldPrefix, const QString& newPrefix)
    {
        Q_UNUSED(project); Q_UNUSED(oldPrefix); Q_UNUSED(newPrefix);
    }
    void UpdateFileBookmarkData(const QString& project, const QString& oldFile, const QString& newFile)
    {
        Q_UNUSED(project); Q_UNUSED(oldFile); Q_UNUSED(newFile);
    }
    void UpdateProjectBookmarkData(const QString& oldName, const QString& newName) { Q_UNUSED(oldName); Q_UNUSED(newName); }
    void updateBookMark(ManageDocument* doc, bool removeWhenEmpty, bool writeStore)
    {
        Q_UNUSED(doc); Q_UNUSED(removeWhenEmpty); Q_UNUSED(writeStore);
    }
    // The bookmarked file before or after path in its project, as
    // "<project>/<file key>"; the stand-in reads the bookmark store.
    QString GetPreviousFile(const QString& path) const { return neighbourFile(path, -1); }
    QString GetNextFile(const QString& path) const { return neighbourFile(path, 1); }

    // Ends the bookmark task: sets its quit flag and wakes it.
    void stopBookmarkTask();
    bool bookmarkTaskRunning() const;

signals:
    void connectDev(QString entry);
    void reLoadFileFunctions();
    void updateVariableInfo(QString file, int line, TValueComponent* frame, bool highlight);
    void gotoBookMark(QString file, int line);
    void deleteBookMark(QString project, QString file, int line);

public slots:
    void onAddIp(QString entry) { Q_UNUSED(entry); }
    void deleteIPSlot(const QModelIndex& index) { Q_UNUSED(index); }
    void OnUpdateStackInfo(TValueComponent* root);

private:
    void bookmarkTask();
    QString neighbourFile(const QString& path, int step) const;

    int m_currentSource = 0;
    int m_currentPage = 0;
    TValueComponent* m_stack = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wait;
    bool m_quit = false;
    QThread* m_task = nullptr;
};
