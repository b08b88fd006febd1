#pragma once
// Asks for the editor's tab width (1 to 9).

#include <QDialog>

#include "ui_tabwidthsettingdlg.h"

class TabWidthSettingDlg : public QDialog
{
    Q_OBJECT
public:
    TabWidthSettingDlg(int tabWidth, QWidget* parent);

    // The typed width; 0 when the field is empty or not a number.
    int GetTabWidth();

private slots:
    void on_btn_yes_clicked();
    void on_btn_cancel_clicked();

private:
    Ui_TabWidthSettingDlg ui;
};
