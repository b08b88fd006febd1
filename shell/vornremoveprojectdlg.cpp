#include "shell/vornremoveprojectdlg.h"
#include "common/desktopwindows.h"

VornRemoveProjectDlg::VornRemoveProjectDlg(QWidget* parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    // "yes" removes the project, and with the box ticked deletes its files:
    // Return answers "no", also with the focus on the box.
    DesktopWindows::holdDefaultButton(this, ui.btn_no);
    DesktopWindows::fixSize(this);
}

bool VornRemoveProjectDlg::IsDeleteProject()
{
    return ui.checkBox_delete->isChecked();
}

void VornRemoveProjectDlg::on_btn_yes_clicked()
{
    accept();
}

void VornRemoveProjectDlg::on_btn_no_clicked()
{
    reject();
}
