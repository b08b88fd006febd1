/*
 * Edits three folder paths: the work, libs and screenshot folders, each with a field and a browse
 * button. Any text change in a field sets that field's changed flag. "ok" copies the three texts
 * into the members and accepts only when every path exists on disk.
 */
#include "projects/workpath.h"

#include <QFileInfo>

#include "common/mymessagebox.h"
#include "common/seams.h"
#include "common/stylefunctions.h"
#include "ui_workpath.h"
#include "common/desktopwindows.h"

namespace {
const char kFieldLook[] = "border-image:url(:/images/images/search_back.png);color:black;";

void pickInto(QWidget* parent, QLineEdit* edit)
{
    // The chooser starts at the field's current text. An empty result (cancel) leaves the field as
    // it was; a choice sets the text, which also sets the field's changed flag.
    const QString chosen = Seams::getExistingDirectory(parent, QObject::tr("select directory"), edit->text());
    if (!chosen.isEmpty())
        edit->setText(chosen);
}
} // namespace

WorkPath::WorkPath(QString workPath, QString libsPath, QString screenshotPath, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_WorkPath)
    , workPath(workPath)
    , libsPath(libsPath)
    , screenshotPath(screenshotPath)
{
    ui->setupUi(this);
    setWindowTitle(QObject::tr("work path setting"));
    ui->_line_edit_path->setText(workPath);
    ui->_line_edit_path_libs->setText(libsPath);
    ui->_line_edit_path_screenshot->setText(screenshotPath);
    for (QLabel* label : {ui->label, ui->label_libs, ui->label_screenshot})
        label->setStyleSheet(QStringLiteral("color:#a1a2a3"));
    for (QLineEdit* edit : {ui->_line_edit_path, ui->_line_edit_path_libs, ui->_line_edit_path_screenshot})
        edit->setStyleSheet(QLatin1String(kFieldLook));
    for (QPushButton* button : {ui->_button_ok, ui->_button_cancel, ui->_button_modify, ui->_button_modify_libs,
                                ui->_button_modify_screenshot})
        setButtonStyle(button, button->objectName());
    connect(ui->_button_ok, &QPushButton::clicked, this, &WorkPath::savePath);
    connect(ui->_button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->_button_modify, &QPushButton::clicked, this, &WorkPath::selectPath);
    connect(ui->_button_modify_libs, &QPushButton::clicked, this, &WorkPath::selectLibsPath);
    connect(ui->_button_modify_screenshot, &QPushButton::clicked, this, &WorkPath::selectScreenshotPath);
    // After the initial texts: those set no flag.
    connect(ui->_line_edit_path, &QLineEdit::textChanged, this, &WorkPath::workPathChanged);
    connect(ui->_line_edit_path_screenshot, &QLineEdit::textChanged, this, &WorkPath::screenshotPathChanged);
    connect(ui->_line_edit_path_libs, &QLineEdit::textChanged, this, &WorkPath::libsPathChanged);
    DesktopWindows::holdDefaultButton(this, ui->_button_ok);
    DesktopWindows::fixSize(this);
}

WorkPath::~WorkPath()
{
    delete ui;
}

void WorkPath::selectPath()
{
    pickInto(this, ui->_line_edit_path);
}

void WorkPath::selectLibsPath()
{
    pickInto(this, ui->_line_edit_path_libs);
}

void WorkPath::selectScreenshotPath()
{
    pickInto(this, ui->_line_edit_path_screenshot);
}

void WorkPath::workPathChanged(const QString&)
{
    // Set on any edit, even one that restores the starting text, and never cleared in this file.
    isWorkPathChanged = true;
}

void WorkPath::screenshotPathChanged(const QString&)
{
    isScreenshotPathChanged = true;
}

void WorkPath::libsPathChanged(const QString&)
{
    isLibsPathChanged = true;
}

void WorkPath::savePath()
{
    // The members take the new texts before the check, so after a rejected "ok" they already hold
    // texts that were not accepted.
    workPath = ui->_line_edit_path->text();
    libsPath = ui->_line_edit_path_libs->text();
    screenshotPath = ui->_line_edit_path_screenshot->text();
    // Paths are checked in the order work, libs, screenshot, and the first one missing stops the
    // save with a message. QFileInfo::exists is false for an empty path, so an empty field is
    // refused. A path naming a file rather than a folder still passes.
    for (const QString& path : {workPath, libsPath, screenshotPath}) {
        if (!QFileInfo::exists(path)) {
            MyMessageBox::information(this, QObject::tr("tip"), QStringLiteral("the path %1 is not exists!").arg(path),
                                      QMessageBox::Ok, QMessageBox::NoButton);
            return;
        }
    }
    accept();
}
