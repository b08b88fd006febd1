#include "capture/codetestrunner.h"

#include "base/luamodulepath.h"
#include "capture/codetestchannel.h"
#include "capture/codetestprocess.h"
#include "common/seams.h"

CodeTestRunner::CodeTestRunner(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<CodeTest::Outcome>();
    m_overdue.setSingleShot(true);
    connect(&m_overdue, &QTimer::timeout, this, &CodeTestRunner::overdue);
}

CodeTestRunner::~CodeTestRunner()
{
    m_overdue.stop();
    const QList<CodeTestProcess*> processes = m_processes;
    m_processes.clear();
    m_current = nullptr;
    for (CodeTestProcess* process : processes) {
        disconnect(process, nullptr, this, nullptr);
        delete process;
    }
}

void CodeTestRunner::start(const QByteArray& code, const QImage& picture)
{
    if (m_current)
        drop(m_current);
    m_timeMs = Seams::interval(QStringLiteral("CodeTest.time"), ScreenLuaState::kTimeLimitMs);
    m_overdueMs = m_timeMs + Seams::interval(QStringLiteral("CodeTest.grace"), kGraceMs);

    CodeTestChannel::Request request;
    request.code = code;
    request.picture = picture;
    request.timeMs = m_timeMs;
    request.instructions = ScreenLuaState::kInstructionLimit;
    // The process's own bound on its processor time, for a program that
    // is gone: past the moment the runner kills it.
    request.cpuSeconds = m_overdueMs / 1000 + 2;
    request.endMs = Seams::interval(QStringLiteral("CodeTest.end"), kEndMs);
    request.moduleFolder = Seams::programDir().toUtf8();
    // Worded here: the code-test process has no translations.
    QString refused;
    luaModulePath(request.moduleFolder, {"?.lua"}, &refused);
    request.modulesRefused = refused.toUtf8();

    auto* process = new CodeTestProcess(this);
    m_processes.append(process);
    m_current = process;
    connect(process, &CodeTestProcess::reported, this, [this, process](const CodeTest::Outcome& outcome) {
        if (process != m_current)
            return;
        m_overdue.stop();
        m_current = nullptr;
        emit finished(outcome);
    });
    connect(process, &CodeTestProcess::ended, this, [this, process] {
        m_processes.removeOne(process);
        process->deleteLater();
    });
    m_overdue.start(m_overdueMs);
    process->start(Seams::codeTestProgram(), request);
}

void CodeTestRunner::cancel()
{
    if (m_current)
        drop(m_current);
}

qint64 CodeTestRunner::processId() const
{
    return m_current ? m_current->processId() : 0;
}

void CodeTestRunner::drop(CodeTestProcess* process)
{
    if (process == m_current) {
        m_current = nullptr;
        m_overdue.stop();
    }
    process->kill();
}

void CodeTestRunner::overdue()
{
    // The message names the limit the user knows, not the grace on top of
    // it.  It comes once the process has ended, with what could not be
    // ended; a test whose outcome came in time reports that instead.
    if (m_current)
        m_current->stop(tr("the script was stopped: it did not end within %1 seconds").arg(m_timeMs / 1000.0));
}
