/*
 * A dialog that names a new project or folder, or renames one, and for a new project lists
 * libraries to copy in. Official library names come from a resource archive and sit in the same
 * list as the folders of the user's libraries folder. m_officialLibs is what tells the two kinds
 * apart when they are read back. Typed text is checked by isRight on every edit, and saveName
 * checks again before accepting. The caller may add a reserved name and taken entries before the
 * dialog is shown, each with its own reason.
 */
#include "projects/inputprojectname.h"

#include <QListWidgetItem>

#include "projects/dirfunctions.h"
#include "projects/namerules.h"
#include "projects/ziptools.h"
#include "common/mymessagebox.h"
#include "common/stylefunctions.h"
#include "ui_inputprojectname.h"
#include "common/desktopwindows.h"

namespace {
// The resource archive whose entries are offered as official libraries.
const char kLibraryArchive[] = ":/script/lua.zip";
// How much lower the dialog is without its library list.
const int kListHeight = 280;

// Only the text for a name that is already taken differs between folder mode and project mode.
NameRuleTexts projectTexts(bool folderMode)
{
    return {
        QT_TRANSLATE_NOOP("QObject", "the name cannot start with digit"),
        QT_TRANSLATE_NOOP("QObject", "the name cannot contain illegal character"),
        QT_TRANSLATE_NOOP("QObject", "the name cannot start with a dot"),
        QT_TRANSLATE_NOOP("QObject", "Renaming is case-insensitive"),
        folderMode ? QT_TRANSLATE_NOOP("QObject", "the the same folder name")
                   : QT_TRANSLATE_NOOP("QObject", "the the same project name"),
        QT_TRANSLATE_NOOP("QObject", "the size of the name beyond the max length"),
        QT_TRANSLATE_NOOP("QObject", "the name cannot be null"),
    };
}
} // namespace

InputProjectName::InputProjectName(const QString& name, const QStringList& refusedNames, bool folderMode,
                                   QWidget* parent, const QString& label, QString librariesFolder, bool rename,
                                   Qt::CaseSensitivity nameCase)
    : QDialog(parent)
    , ui(new Ui_InputProjectName)
    , m_refusedNames(refusedNames)
    , m_librariesFolder(librariesFolder)
    , m_folderMode(folderMode)
    , m_nameCase(nameCase)
    , m_preChecked({QStringLiteral("ruvo")})
{
    ui->setupUi(this);
    setWindowTitle(folderMode ? QObject::tr("new folder name") : QObject::tr("new project name"));
    // An empty name proposes "new project".
    ui->_line_project_name->setText(name.isEmpty() ? QObject::tr("new project") : name);
    ui->_line_project_name->selectAll();
    ui->_label_tip->setText(QString());
    ui->_label_tip->setStyleSheet(QStringLiteral("color:red"));
    if (!label.isEmpty())
        ui->label_title->setText(label);
    ui->label_title->setStyleSheet(QStringLiteral("color:#a1a2a3"));
    ui->_line_project_name->setStyleSheet(
        QStringLiteral("border-image:url(:/images/images/search_back.png);color:black;"));
    setButtonStyle(ui->_button_ok, QStringLiteral("_button_ok"));
    setButtonStyle(ui->_button_cancel, QStringLiteral("_button_cancel"));
    connect(ui->_button_ok, &QPushButton::clicked, this, &InputProjectName::saveName);
    connect(ui->_line_project_name, &QLineEdit::textChanged, this, &InputProjectName::projectNameChanged);
    connect(ui->_button_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The official names are sorted case-insensitively by comparing lowercased copies. Each
    // becomes a checkable item, checked only when it is in m_preChecked. Each is also remembered
    // in m_officialLibs, which getSleOfficialLibs and getSleLibs use to tell it apart from a user
    // library.
    QStringList official =
        tavrin::JlCompress::entryList(QString::fromLatin1(kLibraryArchive), QString(), false, true);
    std::sort(official.begin(), official.end(),
              [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    for (const QString& lib : official) {
        auto* item = new QListWidgetItem(lib, ui->libsList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_preChecked.contains(lib) ? Qt::Checked : Qt::Unchecked);
        m_officialLibs.append(lib);
    }

    // Without a libraries folder, the list and its label are squeezed to nothing and hidden. The
    // dialog then loses kListHeight of its height, but never drops below its minimum size hint.
    if (m_librariesFolder.isEmpty()) {
        ui->libsList->setMaximumSize(0, 0);
        ui->label_libs->setMaximumSize(0, 0);
        ui->libsList->hide();
        ui->label_libs->hide();
        const int height = qMax(this->height() - kListHeight, minimumSizeHint().height());
        resize(width(), height);
    } else {
        // Only entries reported as folders become user libraries. They start unchecked and follow
        // the official ones in the list.
        QVector<ShownEntry> entries;
        shownEntries(m_librariesFolder, entries);
        for (const ShownEntry& entry : entries) {
            if (!entry.isFolder)
                continue;
            auto* item = new QListWidgetItem(entry.name, ui->libsList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    // In a rename the old name is passed to checkName and nameClash; otherwise it stays empty.
    if (rename)
        m_oldName = name;
    // The name is typed first; Return in it answers "ok".
    DesktopWindows::holdDefaultButton(this, ui->_button_ok, ui->_line_project_name);
    DesktopWindows::fixSize(this);
}

InputProjectName::~InputProjectName()
{
    delete ui;
}

// The first reason found wins, in this order: the naming rules, the reserved name, then the taken
// entries. So a name that breaks a rule shows that rule's reason even when it is also reserved.
QString InputProjectName::isRight(const QString& text) const
{
    const QString reason = checkName(text, m_oldName, m_refusedNames, projectTexts(m_folderMode), m_nameCase);
    if (reason.isEmpty() && isReserved(text))
        return m_reservedWhy;
    if (reason.isEmpty() && entryTaken(text))
        return m_takenWhy;
    return reason;
}

void InputProjectName::setTakenEntries(const QStringList& names, const QString& why)
{
    m_takenEntries = names;
    m_takenWhy = why;
}

QString InputProjectName::noFolderTakenText()
{
    return QObject::tr("a file or something else that is no folder has that name");
}

bool InputProjectName::entryTaken(const QString& text) const
{
    for (const QString& name : m_takenEntries) {
        if (name.compare(text, m_nameCase) == 0)
            return true;
    }
    return false;
}

void InputProjectName::reserveName(const QString& name, const QString& why)
{
    m_reservedName = name;
    m_reservedWhy = why;
}

// An empty reserved name reserves nothing. Case is always ignored here, whatever m_nameCase says:
// a reserved "Lib" also refuses "lib".
bool InputProjectName::isReserved(const QString& text) const
{
    return !m_reservedName.isEmpty() && text.compare(m_reservedName, Qt::CaseInsensitive) == 0;
}

void InputProjectName::projectNameChanged(const QString& text)
{
    const QString reason = isRight(text);
    ui->_label_tip->setText(reason);
    ui->_button_ok->setEnabled(reason.isEmpty());
}

// Unlike the file dialog, the whole text is checked, dots included. The checks run in this order:
// a clash in case only, a taken name, the reserved name, and a taken entry.
void InputProjectName::saveName()
{
    const QString text = ui->_line_project_name->text();
    const NameClash clash = nameClash(text, m_oldName, m_refusedNames, m_nameCase);
    if (clash == NameClash::CaseOnly) {
        MyMessageBox::information(this, QObject::tr("tip"), QObject::tr("Renaming is case-insensitive"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (clash == NameClash::Taken) {
        MyMessageBox::information(this, QObject::tr("tip"),
                                  m_folderMode ? QObject::tr("has same folder name") : QObject::tr("has same project name"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (isReserved(text)) {
        MyMessageBox::information(this, QObject::tr("tip"), m_reservedWhy, QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (entryTaken(text)) {
        MyMessageBox::information(this, QObject::tr("tip"), m_takenWhy, QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    m_name = text;
    accept();
}

// An empty result comes back at once when the archive listed nothing. Otherwise an item counts
// when it is checked and its text is an official name, in list order.
QStringList InputProjectName::getSleOfficialLibs() const
{
    QStringList chosen;
    if (m_officialLibs.isEmpty())
        return chosen;
    for (int row = 0; row < ui->libsList->count(); ++row) {
        const QListWidgetItem* item = ui->libsList->item(row);
        if (item->checkState() == Qt::Checked && m_officialLibs.contains(item->text()))
            chosen.append(item->text());
    }
    return chosen;
}

// Each checked item that is not an official name becomes a path in the libraries folder. For
// example, folder "libs" and item "json" give "libs/json".
QStringList InputProjectName::getSleLibs() const
{
    QStringList chosen;
    if (m_librariesFolder.isEmpty())
        return chosen;
    for (int row = 0; row < ui->libsList->count(); ++row) {
        const QListWidgetItem* item = ui->libsList->item(row);
        if (item->checkState() == Qt::Checked && !m_officialLibs.contains(item->text()))
            chosen.append(m_librariesFolder + QLatin1Char('/') + item->text());
    }
    return chosen;
}
