/*
 * A find and replace dialog working on whichever QsciScintilla editor a callback supplies. setType
 * stores that callback and shows or hides the replace controls. Every action asks the callback
 * again for the current editor before it acts. searchNext drives Scintilla's findFirst from the
 * caret or the selection; replace swaps the selection only when it matches the search text and
 * then searches on; replaceAll hands the whole job to replaceAllInEditor. Alt with a letter works
 * each button and check box, and both combo boxes keep a history of the texts used.
 */
#include "editor/searchreplacedialog.h"

#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>
#include <QLineEdit>

#include "editor/replaceall.h"
#include "editor/textfinder.h"
#include "common/mymessagebox.h"
#include "common/stylefunctions.h"
#include "common/desktopwindows.h"

SearchReplaceDialog::SearchReplaceDialog(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    // These are the letters keyPressEvent acts on with Alt held; the same list goes to both combo
    // boxes as their filter keys.
    const QList<int> keys = {Qt::Key_N, Qt::Key_P, Qt::Key_W, Qt::Key_C, Qt::Key_D,
                             Qt::Key_U, Qt::Key_F, Qt::Key_R, Qt::Key_A};
    for (MyComboBox* box : {ui._combo_search, ui._combo_replace}) {
        // The histories are kept by the dialog, newest first.
        box->setUpHistory();
        box->setFilterKeys(Qt::AltModifier, keys);
        box->setMouseTracking(true);
        setComboBoxStyle(box, QString());
    }
    setStyleSheet(QStringLiteral("border-image:none;"));
    for (QPushButton* button : {ui._button_next, ui._button_replace, ui._button_replace_all, ui._button_cancel})
        setButtonStyle(button, button->objectName());
    for (QLabel* label : {ui._label_search_content, ui._label_replace_content})
        setLabelStyle(label, QString());
    for (QCheckBox* box : {ui._check_whole, ui._check_up, ui._check_sensitivity, ui._check_circulation})
        setCheckBoxStyle(box, QString());
    // Wrapping around the end of the text starts switched on.
    ui._check_circulation->setChecked(true);

    connect(ui._button_next, &QPushButton::clicked, this, [this]() { searchNext(); });
    connect(ui._button_replace, &QPushButton::clicked, this, &SearchReplaceDialog::replace);
    connect(ui._button_replace_all, &QPushButton::clicked, this, &SearchReplaceDialog::replaceAll);
    connect(ui._button_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

SearchReplaceDialog::~SearchReplaceDialog() = default;

void SearchReplaceDialog::setType(std::function<QsciScintilla*()> currentEditor, bool replaceMode)
{
    DesktopWindows::holdDefaultButton(this, ui._button_next, ui._combo_search);
    m_currentEditor = std::move(currentEditor);
    m_replaceMode = replaceMode;
    // Only a selection within one line is put into the search box; one holding a line feed leaves
    // the box as it was.
    if (QsciScintilla* editor = refreshEditor()) {
        const QString selected = editor->selectedText();
        if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')))
            ui._combo_search->setEditText(selected);
    }
    DesktopWindows::focusField(ui._combo_search);
    setWindowTitle(replaceMode ? tr("replace") : tr("find"));
    // The replace controls show only in replace mode; replace() and replaceText() also check
    // m_replaceMode, so their Alt keys do nothing while the dialog only finds.
    for (QWidget* w : std::initializer_list<QWidget*>{ui._label_replace_content, ui._combo_replace,
                                                      ui._button_replace, ui._button_replace_all})
        w->setVisible(replaceMode);
    DesktopWindows::fixSize(this);
}

QsciScintilla* SearchReplaceDialog::getCurrentDocument()
{
    return m_currentEditor ? m_currentEditor() : nullptr;
}

QsciScintilla* SearchReplaceDialog::refreshEditor()
{
    // The callback is asked on each call, and m_editor keeps its last answer, which is null when
    // no editor is current.
    m_editor = getCurrentDocument();
    return m_editor;
}

void SearchReplaceDialog::tip(const QString& text)
{
    MyMessageBox::information(this, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void SearchReplaceDialog::remember(QComboBox* box, const QString& text)
{
    // Empty texts, and texts already in the list (exact, case-sensitive match), are not added, so
    // a text used again keeps its old place instead of moving to the top.
    if (text.isEmpty() || box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    box->insertItem(0, text);
    // Inserting may move the current item; the box keeps showing the text.
    box->setEditText(text);
}

bool SearchReplaceDialog::searchNext(bool showMessage, bool fromCaret)
{
    QsciScintilla* editor = refreshEditor();
    if (!editor)
        return false;
    ui._button_next->setFocus();
    const QString text = ui._combo_search->currentText();
    if (text.isEmpty()) {
        ui._combo_search->setFocus();
        tip(QObject::tr("input what you find"));
        return false;
    }
    const bool caseSensitive = ui._check_sensitivity->isChecked();
    // With fromCaret set, the search runs forward from the caret, ignoring the selection, the up
    // box and wrapping.
    const bool up = ui._check_up->isChecked() && !fromCaret;

    int line = 0;
    int index = 0;
    editor->getCursorPosition(&line, &index);
    // The start point comes from the selection. Going up with a selection the search text holds,
    // the search starts at the selection's start, so a match just found is not found again.
    // Otherwise it starts at the selection's end. For example, with "foo" selected and "foo"
    // searched upward, the search begins before that "foo" and reaches the previous one.
    if (!fromCaret && editor->hasSelectedText()) {
        int lineFrom, indexFrom, lineTo, indexTo;
        editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        const QString selected = editor->selectedText();
        const bool inText = caseSensitive ? text.contains(selected)
                                          : TextFinder::foldForSearch(text).contains(TextFinder::foldForSearch(selected));
        if (up && inText) {
            line = lineFrom;
            index = indexFrom;
        } else {
            line = lineTo;
            index = indexTo;
        }
    }
    const bool wrap = ui._check_circulation->isChecked() && !fromCaret;
    // The text is searched plainly, not as a regular expression, forward unless going up; a match
    // is selected and scrolled into view.
    const bool found = editor->findFirst(text, false, caseSensitive, ui._check_whole->isChecked(), wrap, !up, line,
                                         index, true);
    if (!found && showMessage)
        tip(QObject::tr("can't find text:") + text);
    // The search text is remembered whether or not it was found.
    remember(ui._combo_search, text);
    return found;
}

void SearchReplaceDialog::replace()
{
    if (!m_replaceMode)
        return;
    QsciScintilla* editor = refreshEditor();
    if (!editor)
        return;
    ui._button_replace->setFocus();
    const QString text = ui._combo_search->currentText();
    if (text.isEmpty()) {
        ui._combo_search->setFocus();
        tip(QObject::tr("input what you find"));
        return;
    }
    const QString selected = editor->selectedText();
    // The selection is replaced only when it is the search text, compared after folding when case
    // does not matter. Otherwise the press only finds the next match: searching "Foo" without
    // case, a first press selects "foo" and a second replaces it.
    const bool isMatch = ui._check_sensitivity->isChecked()
                             ? selected == text
                             : TextFinder::foldForSearch(selected) == TextFinder::foldForSearch(text);
    if (isMatch) {
        const QString with = ui._combo_replace->currentText();
        editor->replace(with);
        remember(ui._combo_replace, with);
    }
    searchNext(true, false);
}

void SearchReplaceDialog::replaceAll()
{
    if (!m_replaceMode)
        return;
    QsciScintilla* editor = refreshEditor();
    if (!editor)
        return;
    ui._button_replace_all->setFocus();
    const QString text = ui._combo_search->currentText();
    int count = 0;
    if (text.isEmpty()) {
        ui._combo_search->setFocus();
        tip(QObject::tr("input what you find"));
    } else {
        const QString with = ui._combo_replace->currentText();
        // count is the number of replacements made, and only a count above zero puts the replace
        // text in its history.
        count = replaceAllInEditor(editor, text, with, ui._check_sensitivity->isChecked(),
                                   ui._check_whole->isChecked());
        remember(ui._combo_search, text);
        if (count > 0)
            remember(ui._combo_replace, with);
    }
    // The total is shown in every case, as 0 after the empty-text tip.
    tip(QObject::tr("totally replace ") + QString::number(count) + QObject::tr(" words"));
}

void SearchReplaceDialog::searchText()
{
    if (!refreshEditor())
        return;
    ui._combo_search->setFocus();
    if (!ui._combo_search->currentText().isEmpty())
        ui._combo_search->lineEdit()->selectAll();
}

void SearchReplaceDialog::replaceText()
{
    if (!refreshEditor() || !m_replaceMode)
        return;
    ui._combo_replace->setFocus();
    if (!ui._combo_replace->currentText().isEmpty())
        ui._combo_replace->lineEdit()->selectAll();
}

void SearchReplaceDialog::selectWhole()
{
    ui._check_whole->toggle();
}

void SearchReplaceDialog::selectSensitivity()
{
    ui._check_sensitivity->toggle();
}

void SearchReplaceDialog::selectUp()
{
    ui._check_up->toggle();
}

void SearchReplaceDialog::selectCirculation()
{
    ui._check_circulation->toggle();
}

void SearchReplaceDialog::keyPressEvent(QKeyEvent* e)
{
    // Each Alt letter maps to the button or box it works. Every key, handled or not, still goes on
    // to QDialog, so Escape rejects and Enter reaches the default button.
    if (e->modifiers() & Qt::AltModifier) {
        switch (e->key()) {
        case Qt::Key_A:
            replaceAll();
            break;
        case Qt::Key_C:
            selectSensitivity();
            break;
        case Qt::Key_D:
            selectCirculation();
            break;
        case Qt::Key_F:
            searchNext(true, false);
            break;
        case Qt::Key_N:
            searchText();
            break;
        case Qt::Key_P:
            replaceText();
            break;
        case Qt::Key_R:
            replace();
            break;
        case Qt::Key_U:
            selectUp();
            break;
        case Qt::Key_W:
            selectWhole();
            break;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(e);
}
