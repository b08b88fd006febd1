#pragma once
// Stand-in until the command panel lands: the side panel beside the editor,
// with the signals, slots and operations the main window uses, and the
// panel's long-lived bookmark task, which waits until it is told to end.

#include <QFrame>
#include <QFuture>
#include <QMutex>
#include <QWaitCondition>

class QSplitter;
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
    void clearCallStackView() {}

    // Ends the bookmark task: sets its quit flag and wakes it.
    void stopBookmarkTask();
    bool bookmarkTaskRunning() const { return m_task.isRunning(); }

signals:
    void connectDev(QString entry);
    void reLoadFileFunctions();
    void updateVariableInfo(QString file, int line, TValueComponent* frame, bool highlight);
    void gotoBookMark(QString file, int line);
    void deleteBookMark(QString project, QString file, int line);

public slots:
    void onAddIp(QString entry) { Q_UNUSED(entry); }
    void OnUpdateStackInfo(TValueComponent* root);

private:
    void bookmarkTask();

    int m_currentSource = 0;
    TValueComponent* m_stack = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wait;
    bool m_quit = false;
    QFuture<void> m_task;
};
