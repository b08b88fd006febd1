#include "shell/tabwidthsettingdlg.h"

#include <QIntValidator>

TabWidthSettingDlg::TabWidthSettingDlg(int tabWidth, QWidget* parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui.lineEdit_tabWidth->setText(QString::number(tabWidth));
    ui.lineEdit_tabWidth->setValidator(new QIntValidator(1, 9, ui.lineEdit_tabWidth));
    // Selected, so typing one digit replaces the current width.
    ui.lineEdit_tabWidth->selectAll();
    ui.lineEdit_tabWidth->setFocus();
}

int TabWidthSettingDlg::GetTabWidth()
{
    return ui.lineEdit_tabWidth->text().toInt();
}

void TabWidthSettingDlg::on_btn_yes_clicked()
{
    accept();
}

void TabWidthSettingDlg::on_btn_cancel_clicked()
{
    reject();
}
