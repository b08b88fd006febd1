#include "commands/mycommand.h"

#include <QMutexLocker>
#include <QThread>

#include "device/tvaluecomponent.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"

MyCommand::MyCommand(QSplitter* splitter, QWidget* parent)
    : QFrame(parent)
{
    Q_UNUSED(splitter);
    setMouseTracking(true);
    m_task = QThread::create([this]() { bookmarkTask(); });
    m_task->start();
}

MyCommand::~MyCommand()
{
    stopBookmarkTask();
    m_task->wait();
    delete m_task;
    delete m_stack;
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
}

QString MyCommand::neighbourFile(const QString& path, int step) const
{
    QString project;
    QString file;
    if (!ManageDocument::storeKey(path, false, project, file))
        return QString();
    QStringList files = SQLiteTool::GetInstance()->GetBookMarkData().value(project).keys();
    if (!files.contains(file))
        files.append(file);
    files.sort();
    if (files.size() < 2 && !SQLiteTool::GetInstance()->GetBookMarkData().value(project).contains(file))
        return QString();
    const int at = files.indexOf(file);
    const int next = (at + step + files.size()) % files.size();
    return project + QLatin1Char('/') + files.at(next);
}
