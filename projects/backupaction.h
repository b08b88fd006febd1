#pragma once
// The backup worker: at the start of its thread it reports the backups an
// abnormal end left behind (the window offers them for restore and clears
// the folder), then has the window copy the unsaved editor buffers into the
// backup folder once a minute.

#include <QString>
#include <atomic>

#include "projects/backupwindow.h"
#include "projects/restorerecord.h"
#include "shell/actionthread.h"

class QTimer;

class BackupAction : public ActionThread::Action
{
    Q_OBJECT
public:
    BackupAction();

    // The backup folder: "qmrBackup" in the first Documents location (in
    // "Documents" below the home folder when there is none).
    static QString defaultBackupPath();

    // Set by the window before the thread starts, cleared when the window
    // goes; not owned.
    std::atomic<BackupWindow*> mainWindow{nullptr};
    // The backup folder; set in the worker's thread before the start-up
    // report, read by the window afterwards.
    QString backupPath;

signals:
    // The start-up report: the records found in a leftover backup folder and
    // that folder (both empty when there was none).  Connected
    // blocking-queued: the worker goes on when the window has handled it.
    void RestoreTheBackup(QList<RestoreRecord> records, QString folder);

public slots:
    void DoAction() override;
    void OnFinish() override;
    void backupTimeout();

private:
    QTimer* backupTimer;
};
