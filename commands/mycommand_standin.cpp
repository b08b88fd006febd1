// Pages 4 to 6 of the side panel (saved devices, bookmarks, call stack) until
// they are built: the operations the main window and the project views call,
// without effect, and the panel's long-lived bookmark task (a thread of its
// own for the whole run), which waits until it is told to end.

#include "commands/mycommand.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include "device/tvaluecomponent.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"

void MyCommand::startPageTasks()
{
    m_task = QThread::create([this]() { bookmarkTask(); });
    m_task->start();
}

void MyCommand::endPageTasks()
{
    stopBookmarkTask();
    m_task->wait();
    delete m_task;
    m_task = nullptr;
    delete m_stack;
    m_stack = nullptr;
}

bool MyCommand::bookmarkTaskRunning() const
{
    return m_task && m_task->isRunning();
}

void MyCommand::bookmarkTask()
{
    QMutexLocker locker(&m_mutex);
    while (!m_quit)
        m_wait.wait(&m_mutex);
}

void MyCommand::stopBookmarkTask()
{
    QMutexLocker locker(&m_mutex);
    m_quit = true;
    m_wait.wakeAll();
}

void MyCommand::OnUpdateStackInfo(TValueComponent* root)
{
    if (root == m_stack)
        return;
    delete m_stack;
    m_stack = root;
    // Until the call-stack page lands the panel lists nothing, but the first
    // frame's stop location still goes to the window.
    if (!root || root->count() == 0)
        return;
    static const QRegularExpression where(QStringLiteral(
        "at\\s+line\\s+(\\d+)\\s+\\(defined\\s+(?:at|in)\\s+(?:\\[(?:string|module)\\s+\")?(\\S+\\.lua)(?:\"\\])?(?::\\d+)?\\)"));
    TValueComponent* frame = root->child(0);
    const QRegularExpressionMatch m = where.match(frame->name());
    emit updateVariableInfo(m.hasMatch() ? m.captured(2) : QString(), m.hasMatch() ? m.captured(1).toInt() : 0, frame,
                            true);
}

void MyCommand::initIPsView() {}
void MyCommand::initCallStackView() {}
void MyCommand::clearCallStackView() {}
void MyCommand::onAddIp(QString entry) { Q_UNUSED(entry); }
void MyCommand::deleteIPSlot(const QModelIndex& index) { Q_UNUSED(index); }

void MyCommand::DeleteAllBookMarkData() {}
void MyCommand::DeleteDirMarkView(const QString& project, const QString& folderPrefix) { Q_UNUSED(project); Q_UNUSED(folderPrefix); }
void MyCommand::DeleteFileMarkView(const QString& project, const QString& file) { Q_UNUSED(project); Q_UNUSED(file); }
void MyCommand::DeleteProjectMarkView(const QString& projectName) { Q_UNUSED(projectName); }
void MyCommand::DeleteOneBookMarkData(const QString& project, const QString& file, int line)
{
    Q_UNUSED(project); Q_UNUSED(file); Q_UNUSED(line);
}
void MyCommand::UpdateDirBookmarkData(const QString& project, const QString& oldPrefix, const QString& newPrefix)
{
    Q_UNUSED(project); Q_UNUSED(oldPrefix); Q_UNUSED(newPrefix);
}
void MyCommand::UpdateFileBookmarkData(const QString& project, const QString& oldFile, const QString& newFile)
{
    Q_UNUSED(project); Q_UNUSED(oldFile); Q_UNUSED(newFile);
}
void MyCommand::UpdateProjectBookmarkData(const QString& oldName, const QString& newName) { Q_UNUSED(oldName); Q_UNUSED(newName); }
void MyCommand::updateBookMark(ManageDocument* doc, bool removeWhenEmpty, bool writeStore)
{
    Q_UNUSED(doc); Q_UNUSED(removeWhenEmpty); Q_UNUSED(writeStore);
}
// The bookmarked file before or after path in its project, as "<project>/<file
// key>", after the last the first; the stand-in reads the bookmark store.
static QString neighbourFile(const QString& path, int step)
{
    QString project;
    QString file;
    if (!ManageDocument::storeKey(path, false, project, file))
        return QString();
    const QMap<QString, QList<BookMark>> stored = SQLiteTool::GetInstance()->GetBookMarkData().value(project);
    QStringList files = stored.keys();
    if (!files.contains(file)) {
        if (files.isEmpty())
            return QString();
        files.append(file);
        files.sort();
    }
    const int next = (files.indexOf(file) + step + files.size()) % files.size();
    return project + QLatin1Char('/') + files.at(next);
}

QString MyCommand::GetPreviousFile(const QString& path) const { return neighbourFile(path, -1); }
QString MyCommand::GetNextFile(const QString& path) const { return neighbourFile(path, 1); }
