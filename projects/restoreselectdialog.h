#pragma once
// Lists the backups left by an abnormal end and puts the ticked ones back
// over the work folder's files.  Copies that cannot be put back are kept in
// the backup folder; the caller asks which (failedRecords) and says so.

#include <QList>
#include <QString>
#include <QStringList>

#include "projects/restorerecord.h"
#include "common/basedialog.h"

class QCloseEvent;
class QKeyEvent;
class RestoreTableView;
class Ui_RestoreSelectDialog;

class RestoreSelectDialog : public BaseDialog
{
    Q_OBJECT
public:
    RestoreSelectDialog(QString workPath, QString backupPath, QList<RestoreRecord>& records, QWidget* parent);
    ~RestoreSelectDialog() override;

    RestoreTableView* view() const { return tableView; }
    // The copies offered are those a restore of the last run kept, which
    // ended in order: the heading says so instead of an abnormal end.
    void offerKeptCopies();
    // The ticked records whose copy could not be put back, with the reasons.
    QList<RestoreRecord> failedRecords() const { return m_failed; }
    QStringList failureTexts() const { return m_failureTexts; }
    // The ticked records whose copy was put back.
    QList<RestoreRecord> restoredRecords() const { return m_restored; }

public slots:
    void OnOk();
    void OnCannel();
    void selectAll(bool ticked);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_RestoreSelectDialog* ui;
    RestoreTableView* tableView;
    QString backupPath;
    QString workPath;
    QList<RestoreRecord> m_failed;
    QList<RestoreRecord> m_restored;
    QStringList m_failureTexts;
};
