/*
 * Runs a dialog that asks for an origin folder and a new folder, and reports which of three
 * answers the user gave. The constructor puts the given path in the new-folder field, styles the
 * widgets and connects the buttons. The browse buttons fill a field only when a folder is picked.
 * "yes" goes through saveData, which stores both fields and accepts only when they are filled and
 * neither folder holds the other. "no" ends with Declined and "cancel" rejects; until saveData
 * runs, getNewPath returns the constructor's path.
 */
#include "projects/movedirectory.h"

#include <QDir>
#include <QFileInfo>

#include "projects/dirfunctions.h"
#include "common/mymessagebox.h"
#include "common/seams.h"
#include "common/stylefunctions.h"
#include "ui_movedirectory.h"
#include "common/desktopwindows.h"

namespace {
const char kFieldLook[] = "border-image:url(:/images/images/search_back.png);color:black;";

// canonicalFilePath is empty for a path that does not exist, so a folder not made yet still gets a
// comparable form: "proj/../out" becomes the cleaned absolute path ending in "/out".
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}
} // namespace

MoveDirectory::MoveDirectory(const QString& path, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_MoveDirectory)
    , newPath(path)
{
    ui->setupUi(this);
    setWindowTitle(QObject::tr("move directory"));
    ui->_line_new_dir->setText(newPath);
    for (QLabel* label : {ui->label, ui->label_2})
        label->setStyleSheet(QStringLiteral("color:#a1a2a3"));
    for (QLineEdit* edit : {ui->_line_origin_dir, ui->_line_new_dir})
        edit->setStyleSheet(QLatin1String(kFieldLook));
    for (QPushButton* button : {ui->_button_cancel, ui->_button_no, ui->_button_yes, ui->_button_select_origin_dir,
                                ui->_button_select_new_dir})
        setButtonStyle(button, button->objectName());
    connect(ui->_button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Declined is 2, apart from Rejected (0) and Accepted (1), so the caller can tell "no" from
    // "cancel".
    connect(ui->_button_no, &QPushButton::clicked, this, [this] { done(Declined); });
    connect(ui->_button_yes, &QPushButton::clicked, this, &MoveDirectory::saveData);
    connect(ui->_button_select_origin_dir, &QPushButton::clicked, this, &MoveDirectory::selectOriginDir);
    connect(ui->_button_select_new_dir, &QPushButton::clicked, this, &MoveDirectory::selectNewDir);
    // "yes" moves the folder's content and deletes the folder, "no" deletes
    // every bookmark and breakpoint: Return answers "cancel", which changes
    // nothing.
    DesktopWindows::holdDefaultButton(this, ui->_button_cancel);
    DesktopWindows::fixSize(this);
}

MoveDirectory::~MoveDirectory()
{
    delete ui;
}

void MoveDirectory::selectOriginDir()
{
    // Browsing starts at the typed folder, or at the constructor's path while the field is empty.
    const QString start = ui->_line_origin_dir->text().isEmpty() ? newPath : ui->_line_origin_dir->text();
    const QString chosen = Seams::getExistingDirectory(this, QObject::tr("select origin directory"), start);
    // An empty result means the picker was cancelled, so the field keeps its text.
    if (!chosen.isEmpty())
        ui->_line_origin_dir->setText(chosen);
}

void MoveDirectory::selectNewDir()
{
    const QString start = ui->_line_new_dir->text().isEmpty() ? newPath : ui->_line_new_dir->text();
    const QString chosen = Seams::getExistingDirectory(this, QObject::tr("select new directory"), start);
    if (!chosen.isEmpty())
        ui->_line_new_dir->setText(chosen);
}

void MoveDirectory::saveData()
{
    originPath = ui->_line_origin_dir->text();
    newPath = ui->_line_new_dir->text();
    // simplified() makes a field of only spaces count as empty.
    if (originPath.simplified().isEmpty() || newPath.simplified().isEmpty()) {
        MyMessageBox::information(this, QObject::tr("tip"), QStringLiteral("directory cannot be empty!"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    // Copying a folder into itself or into a folder below it, then deleting
    // the origin, would delete what was just copied.
    const QString from = resolved(originPath);
    const QString to = resolved(newPath);
    // Both directions are tested, so "/p/src" into "/p/src/new" and "/p/src/new" into "/p/src" are
    // both refused.
    if (isPathInside(to, from, true) || isPathInside(from, to, true)) {
        MyMessageBox::information(this, QObject::tr("tip"),
                                  QObject::tr("the two directories must not be the same or lie inside each other"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    accept();
}
