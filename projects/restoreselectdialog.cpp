#include "projects/restoreselectdialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "projects/restoretableview.h"
#include "common/desktopwindows.h"
#include "ui_restoreselectdialog.h"

namespace {
const char kDialogStyle[] =
    // A selected cell is drawn by its item rule alone: a selection colour
    // would fill the cell's top margin with a blue strip.
    "QTableView{background:#353a40;margin-left:10;padding-bottom:5;border:none;"
    "selection-background-color:transparent;}"
    "QTableView::item{background:#3d414a;border:none;padding:0px;margin-top:10px;}"
    "QTableView::item:selected{background:#3d414a;}"
    "QHeaderView::section{background:#3d414a;margin-top:3px;padding-top:5px;padding-bottom:5px;"
    "font-size:16px;border:none;}"
    "QScrollBar:vertical{width:12px;background:#30333a;}"
    "QScrollBar::handle:vertical{background:rgb(77,77,77);border-radius:4px;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
    "QPushButton#btn_cannel{color:rgb(190,190,190);font-size:16px;font-family:\"微软雅黑\";text-align:center;"
    "border-image:url(:/images/images/restore_cancel.png);}"
    // The button Return presses: the default, or the one with the focus.
    "QPushButton#btn_cannel:default{border-image:url(:/images/images/restore_cancel_default.png);}"
    "QPushButton#btn_cannel:hover{border-image:url(:/images/images/restore_cancel_hover.png);}"
    "QPushButton#btn_cannel:pressed{border-image:url(:/images/images/restore_cancel_pressed.png);}"
    "QPushButton#btn_ok{color:white;font-size:16px;font-family:\"微软雅黑\";text-align:center;"
    "border-image:url(:/images/images/restore_ok.png);}"
    "QPushButton#btn_ok:default{border-image:url(:/images/images/restore_ok_default.png);}"
    "QPushButton#btn_ok:hover{border-image:url(:/images/images/restore_ok_hover.png);}"
    "QPushButton#btn_ok:pressed{border-image:url(:/images/images/restore_ok_pressed.png);}"
    "QPushButton#pushButton_close{border-image:url(:/images/images/restore_close.png);}"
    "QPushButton#pushButton_close:hover{border-image:url(:/images/images/restore_close_hover.png);}"
    "QPushButton#pushButton_close:pressed{border-image:url(:/images/images/restore_close_pressed.png);}"
    // "select all" has no text of its own to draw the focus around.
    "QCheckBox#checkBox:focus{border:1px solid #0090ff;border-radius:3px;}"
    "QLabel#label_tip{color:rgb(255,0,0);font-size:14px;font-family:\"微软雅黑\";padding-left:10px;}";
} // namespace

RestoreSelectDialog::RestoreSelectDialog(QString workPath, QString backupPath, QList<RestoreRecord>& records,
                                         QWidget* parent)
    : BaseDialog(parent)
    , ui(new Ui_RestoreSelectDialog)
    , backupPath(backupPath)
    , workPath(workPath)
{
    ui->setupUi(this);
    // The form's title is its object name; the task bar shows this one.
    setWindowTitle(ui->label_title->text());
    setStyleSheet(QString::fromUtf8(kDialogStyle));
    // The title is centred in a label narrower than a translated title can
    // be: it grows to its text about the same middle.
    ui->label_title->ensurePolished();
    const QRect title = ui->label_title->geometry();
    const int width = qMax(title.width(), ui->label_title->sizeHint().width());
    ui->label_title->setGeometry(title.center().x() - width / 2, title.y(), width, title.height());
    tableView = new RestoreTableView(ui->widget_tableView);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setGeometry(0, 0, ui->widget_tableView->width(), ui->widget_tableView->height());
    tableView->SetPlayerModel(records);
    // Closing the dialog answers nothing (see closeEvent): a close button
    // that does nothing would only puzzle, so the title band shows none.
    ui->pushButton_close->setFocusPolicy(Qt::NoFocus);
    ui->pushButton_close->hide();
    connect(ui->checkBox, &QCheckBox::clicked, this, &RestoreSelectDialog::selectAll);
    connect(ui->btn_cannel, &QPushButton::clicked, this, &RestoreSelectDialog::OnCannel);
    connect(ui->btn_ok, &QPushButton::clicked, this, &RestoreSelectDialog::OnOk);
    // "ok" restores only the copies ticked (none at first) and "cancel"
    // gives them all up: either loses work on a stray key, and Return
    // answers neither unless the user has moved the keyboard onto it.  The
    // keyboard starts in the table (Space ticks a row); Tab goes on to
    // "select all" and the buttons, in the order they stand.
    DesktopWindows::holdNoDefaultButton(this, tableView);
    setTabOrder(tableView, ui->checkBox);
    setTabOrder(ui->checkBox, ui->btn_cannel);
    setTabOrder(ui->btn_cannel, ui->btn_ok);
    DesktopWindows::fixSize(this);
}

RestoreSelectDialog::~RestoreSelectDialog()
{
    delete ui;
}

void RestoreSelectDialog::offerKeptCopies()
{
    ui->label_tip->setText(
        tr("These backups could not be restored last time and were kept, please choose the file need to recover"));
}

void RestoreSelectDialog::OnOk()
{
    m_failed.clear();
    m_failureTexts.clear();
    m_restored.clear();
    const QList<RestoreRecord> ticked = tableView->GetSelectedRecords();
    for (const RestoreRecord& record : ticked) {
        const QString error = restoreBackupCopy(workPath, backupPath, record);
        if (error.isEmpty()) {
            m_restored.append(record);
        } else {
            m_failed.append(record);
            m_failureTexts.append(error);
        }
    }
    accept();
}

void RestoreSelectDialog::OnCannel()
{
    reject();
}

void RestoreSelectDialog::selectAll(bool ticked)
{
    tableView->selectAll(ticked);
}

void RestoreSelectDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape would close the dialog, and every copy not restored is given
    // up with it: one key loses nothing here.  "cancel" gives them up.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

void RestoreSelectDialog::closeEvent(QCloseEvent* event)
{
    // The window manager's close (Alt+F4, its window menu) asks what Escape
    // asks, and gets the same answer: none.  Let through, the dialog would
    // hide, exec() would end as rejected and every copy would be given up
    // like "cancel" does.  Only "ok" and "cancel" end the question.
    event->ignore();
}
