#include "projects/backupaction.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include "common/seams.h"
#include "base/threadcall.h"

BackupWindow::~BackupWindow() = default;

BackupAction::BackupAction()
    : backupTimer(new QTimer(this))
{
    registerRestoreRecord();
    connect(backupTimer, &QTimer::timeout, this, &BackupAction::backupTimeout);
}

QString BackupAction::defaultBackupPath()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty() || docs.first().isEmpty())
        return QDir::homePath() + QStringLiteral("/Documents/%1").arg(QStringLiteral("qmrBackup"));
    return docs.first() + QStringLiteral("/%1").arg(QStringLiteral("qmrBackup"));
}

void BackupAction::DoAction()
{
    backupPath = defaultBackupPath();
    qInfo().noquote() << QStringLiteral("backupPath is ") + backupPath;
    QList<RestoreRecord> records;
    const bool found = QDir(backupPath).exists();
    if (found)
        scanBackupFolder(backupPath, records);
    m_report.put({records, found ? backupPath : QString()});
    emit RestoreTheBackup();
    if (stopRequested())
        return;
    if (!QDir(backupPath).exists())
        QDir().mkpath(backupPath);
    backupTimer->start(Seams::interval(QStringLiteral("backup"), 60000));
}

void BackupAction::OnFinish()
{
    backupTimer->stop();
}

void BackupAction::backupTimeout()
{
    BackupWindow* window = mainWindow.load();
    QObject* target = dynamic_cast<QObject*>(window);
    if (!target || stopRequested())
        return;
    // The buffers belong to the GUI thread: they are taken there, as bytes,
    // while this thread waits (the window serves this call also while it
    // waits for the worker to stop); they are converted and written here.
    const QString folder = backupPath;
    BackupBatch batch;
    ThreadCall::run(target, [window, folder, &batch]() { batch = window->takeBackupCopies(folder); });
    writeBackupCopies(std::move(batch), [this]() { return stopRequested(); });
}
