#include "shell/vornremoveprojectdlg.h"
#include "common/desktopwindows.h"

VornRemoveProjectDlg::VornRemoveProjectDlg(QWidget* parent)
    : QDialog(parent)
{
    ui.setupUi(this);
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
