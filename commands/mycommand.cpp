#include "commands/mycommand.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include "device/tvaluecomponent.h"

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
