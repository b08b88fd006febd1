#pragma once
// Asks whether a project is to be removed from the list, and whether its
// files are to be deleted as well.

#include <QDialog>

#include "ui_vornremoveprojectdlg.h"

class VornRemoveProjectDlg : public QDialog
{
    Q_OBJECT
public:
    explicit VornRemoveProjectDlg(QWidget* parent);

    // Whether the files are to be deleted too.
    bool IsDeleteProject();

private slots:
    void on_btn_yes_clicked();
    void on_btn_no_clicked();

private:
    Ui_VornRemoveProjectDlg ui;
};
