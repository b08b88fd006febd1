#include "projects/backupaction.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include "shell/mymainwindow.h"
#include "shell/seams.h"

void registerRestoreRecord()
{
    qRegisterMetaType<RestoreRecord>("RestoreRecord");
    qRegisterMetaType<QList<RestoreRecord>>("QList<RestoreRecord>");
}

BackupAction::BackupAction()
    : backupTimer(new QTimer(this))
{
    connect(backupTimer, &QTimer::timeout, this, &BackupAction::backupTimeout);
}

void BackupAction::DoAction()
{
    backupPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/qmrBackup");
    qInfo().noquote() << QStringLiteral("backupPath is ") + backupPath;
    QList<RestoreRecord> records;
    QString folder;
    if (QDir(backupPath).exists()) {
        if (mainWindow)
            mainWindow->GetBackupInfo(QDir(backupPath), records);
        folder = backupPath;
    }
    emit RestoreTheBackup(records, folder);
    QDir().mkpath(backupPath);
    backupTimer->start(Seams::interval(QStringLiteral("backup"), 60000));
}

void BackupAction::OnFinish()
{
    backupTimer->stop();
}

void BackupAction::backupTimeout()
{
    // The buffers belong to the GUI thread: the copy is made there while this
    // thread waits.
    MyMainWindow* window = mainWindow;
    if (window && !stopRequested()) {
        const QString folder = backupPath;
        QMetaObject::invokeMethod(window, [window, folder]() { window->BackupModifiedFiles(folder); },
                                  Qt::BlockingQueuedConnection);
    }
}
