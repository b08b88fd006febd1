#pragma once
// The backup worker: at the start of its thread it reports the backups an
// abnormal end left behind (the window offers them for restore and clears
// the folder), then has the window copy the unsaved editor buffers into the
// backup folder once a minute.

#include <QString>
#include <atomic>

#include "base/handover.h"
#include "projects/backupwindow.h"
#include "projects/restorerecord.h"
#include "common/actionthread.h"

class QTimer;

// The start-up report: the records found in a leftover backup folder and
// that folder (both empty when there was none).
struct BackupStartReport {
    QList<RestoreRecord> records;
    QString folder;
};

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

    // The start-up report once RestoreTheBackup came, from any thread.  It
    // passes a standard lock rather than the arguments of the signal (see
    // HandOver).
    BackupStartReport takeStartReport() { return m_report.take(); }

signals:
    // The start-up report is ready (takeStartReport).  Connected
    // blocking-queued: the worker goes on when the window has handled it.
    void RestoreTheBackup();

public slots:
    void DoAction() override;
    void OnFinish() override;
    void backupTimeout();

private:
    QTimer* backupTimer;
    HandOver<BackupStartReport> m_report;
};
