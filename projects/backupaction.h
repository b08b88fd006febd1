#pragma once
// Stand-in until the backup of unsaved buffers lands: the backup worker with
// its start-up report and its periodic timer.

#include <QString>

#include "projects/restorerecord.h"
#include "shell/actionthread.h"

class MyMainWindow;
class QTimer;

class BackupAction : public ActionThread::Action
{
    Q_OBJECT
public:
    BackupAction();

    QString backupPath;
    MyMainWindow* mainWindow = nullptr;

signals:
    void RestoreTheBackup(QList<RestoreRecord> records, QString folder);

public slots:
    void DoAction() override;
    void OnFinish() override;
    void backupTimeout();

private:
    QTimer* backupTimer;
};
