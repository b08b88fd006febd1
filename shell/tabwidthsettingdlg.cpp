#include "shell/tabwidthsettingdlg.h"
#include "common/desktopwindows.h"

#include <QIntValidator>

TabWidthSettingDlg::TabWidthSettingDlg(int tabWidth, QWidget* parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The form's label is narrower and lower than its text in the installed
    // fonts: it grows to its text, keeping its left edge and its middle.
    const QRect place = ui.label->geometry();
    const QSize text = ui.label->sizeHint().expandedTo(place.size());
    ui.label->setGeometry(place.x(), place.center().y() - text.height() / 2, text.width(), text.height());
    ui.lineEdit_tabWidth->setText(QString::number(tabWidth));
    ui.lineEdit_tabWidth->setValidator(new QIntValidator(1, 9, ui.lineEdit_tabWidth));
    // Selected, so typing one digit replaces the current width.
    ui.lineEdit_tabWidth->selectAll();
    ui.lineEdit_tabWidth->setFocus();
    // A width typed and Return applies it (left to Qt, the button after the
    // field in the focus order, "cancel", would answer).
    DesktopWindows::holdDefaultButton(this, ui.btn_yes, ui.lineEdit_tabWidth);
    DesktopWindows::fixSize(this);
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
