/*
 * A dialog that proposes a file name and refuses bad ones while they are typed, then checks once
 * more when OK is pressed. The constructor fills in the proposal and the suffix before connecting
 * the edit, so only an edit triggers a check. Each edit goes through isRight and sets the tip and
 * whether OK is enabled. saveName repeats the clash and entry checks, because OK may be pressed on
 * the untouched proposal. It then keeps the whole name, with its suffix, for getFileName.
 */
#include "projects/inputfilename.h"

#include "projects/namerules.h"
#include "common/mymessagebox.h"
#include "common/stylefunctions.h"
#include "ui_inputfilename.h"
#include "common/desktopwindows.h"

namespace {
// The reasons checkName gives for each broken rule. They are only marked for translation in the
// "QObject" context and are stored here untranslated.
const NameRuleTexts kFileTexts = {
    QT_TRANSLATE_NOOP("QObject", "file name cannot start with digit"),
    QT_TRANSLATE_NOOP("QObject", "file name cannot contain illegal character"),
    QT_TRANSLATE_NOOP("QObject", "file name cannot start with a dot"),
    QT_TRANSLATE_NOOP("QObject", "Renaming is case-insensitive"),
    QT_TRANSLATE_NOOP("QObject", "exist the same file"),
    QT_TRANSLATE_NOOP("QObject", "the size of file name beyond the max length"),
    QT_TRANSLATE_NOOP("QObject", "file name cannot be null"),
};
} // namespace

InputFileName::InputFileName(const QString& suffix, const QString& name, const QStringList& refusedNames,
                             QWidget* parent, bool rename, Qt::CaseSensitivity nameCase)
    : QDialog(parent)
    , ui(new Ui_InputFileName)
    , m_suffix(suffix)
    , m_name(name)
    , m_refusedNames(refusedNames)
    , m_nameCase(nameCase)
{
    ui->setupUi(this);
    setWindowTitle(QObject::tr("new file name"));
    // An empty name proposes "ui" for ".json" and "main" for any other suffix, the empty one
    // included.
    QString proposed = name;
    if (proposed.isEmpty())
        proposed = suffix == QLatin1String(".json") ? QObject::tr("ui") : QObject::tr("main");
    ui->_line_file_name->setText(proposed);
    ui->_line_file_name->selectAll();
    // An empty suffix leaves the first item of the combo chosen.
    if (suffix.isEmpty())
        ui->_combo_suffix->setCurrentIndex(0);
    else
        ui->_combo_suffix->setCurrentText(suffix);
    // Hiding the combo makes wholeName and saveName use the suffix given to the constructor.
    // m_oldName stays empty outside a rename.
    if (rename) {
        m_oldName = name;
        ui->_combo_suffix->hide();
    }
    ui->_label_tip->setStyleSheet(QStringLiteral("color:red"));
    ui->_label_tip->setText(QString());
    setLabelStyle(ui->label, QString());
    setLineEditStyle(ui->_line_file_name, QString());
    setComboBoxStyle(ui->_combo_suffix, QString());
    // The styled box draws its text with more room around it than its size
    // hint allows for, which cut ".json" short: it takes the whole width the
    // form gives it.
    ui->_combo_suffix->setMinimumWidth(ui->_combo_suffix->maximumWidth());
    setButtonStyle(ui->_button_ok, QStringLiteral("_button_ok"));
    setButtonStyle(ui->_button_cancel, QStringLiteral("_button_cancel"));
    // Connected after the proposal is in place: it is not checked until edited.
    connect(ui->_button_ok, &QPushButton::clicked, this, &InputFileName::saveName);
    connect(ui->_line_file_name, &QLineEdit::textChanged, this, &InputFileName::fileNameChanged);
    connect(ui->_button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The name is typed first; Return in it answers "ok".
    DesktopWindows::holdDefaultButton(this, ui->_button_ok, ui->_line_file_name);
    DesktopWindows::fixSize(this);
}

InputFileName::~InputFileName()
{
    delete ui;
}

// The naming rules come first, and only a name that passes them is compared whole against the
// taken entries. For example, "main" with ".lua" chosen is looked up as "main.lua", compared as
// m_nameCase says.
QString InputFileName::isRight(const QString& text) const
{
    const QString reason = checkName(text, m_oldName, m_refusedNames, kFileTexts, m_nameCase);
    if (reason.isEmpty() && entryTaken(wholeName(text)))
        return entryTakenText();
    return reason;
}

QString InputFileName::entryTakenText()
{
    return QObject::tr("a folder or something else that is no file has that name");
}

// The suffix is added only when text does not already end with it, ignoring case. With ".lua",
// "Main.LUA" stays as it is and "main" becomes "main.lua".
QString InputFileName::wholeName(const QString& text) const
{
    const QString suffix = ui->_combo_suffix->isHidden() ? m_suffix : ui->_combo_suffix->currentText();
    return text.endsWith(suffix, Qt::CaseInsensitive) ? text : text + suffix;
}

bool InputFileName::entryTaken(const QString& wholeName) const
{
    for (const QString& name : m_takenEntries) {
        if (name.compare(wholeName, m_nameCase) == 0)
            return true;
    }
    return false;
}

void InputFileName::fileNameChanged(const QString& text)
{
    const QString reason = isRight(text);
    ui->_label_tip->setText(reason);
    ui->_button_ok->setEnabled(reason.isEmpty());
}

// A visible combo's choice replaces m_suffix here, so the name built below and the one kept carry
// the suffix the user chose.
void InputFileName::saveName()
{
    const QString text = ui->_line_file_name->text();
    if (!ui->_combo_suffix->isHidden())
        m_suffix = ui->_combo_suffix->currentText();
    // The clash is judged on the text before its first dot: "a.b.lua" is compared as "a".
    const QString base = text.section(QLatin1Char('.'), 0, 0);
    const NameClash clash = nameClash(base, m_oldName, m_refusedNames, m_nameCase);
    if (clash == NameClash::CaseOnly) {
        MyMessageBox::information(this, QObject::tr("tip"), QObject::tr("Renaming is case-insensitive"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (clash == NameClash::Taken) {
        MyMessageBox::information(this, QObject::tr("tip"), QObject::tr("exist the same file"), QMessageBox::Ok,
                                  QMessageBox::NoButton);
        return;
    }
    // Built as wholeName builds it, now from the updated m_suffix.
    const QString whole = text.endsWith(m_suffix, Qt::CaseInsensitive) ? text : text + m_suffix;
    if (entryTaken(whole)) {
        MyMessageBox::information(this, QObject::tr("tip"), entryTakenText(), QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    m_name = whole;
    accept();
}
