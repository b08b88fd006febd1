// The file and project name dialogs: the live check while typing, what OK
// accepts, the proposals and the library lists.

#include <QApplication>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "projects/inputfilename.h"
#include "projects/inputprojectname.h"
#include "tests/common/testmain.h"
#include "tests/common/programstyle.h"

namespace {

// Puts text into a line edit that the dialog finds by object name. A failed QVERIFY here leaves
// only this helper; the failure is recorded and the caller goes on.
template <class D>
void type(D& dialog, const char* field, const QString& text)
{
    // The template keyword is required because D is a dependent type, so findChild must be named
    // as a member template.
    auto* edit = dialog.template findChild<QLineEdit*>(QLatin1String(field));
    QVERIFY(edit);
    // Clearing first makes setText change the text even when the field already holds it. For
    // example, the rename row with old name "Main" typing "Main" would otherwise trigger no live
    // check.
    edit->clear();
    edit->setText(text);
}

template <class D>
bool okEnabled(D& dialog)
{
    // The live check disables this button while the text is refused; the test reads its state
    // directly.
    return dialog.template findChild<QPushButton*>(QStringLiteral("_button_ok"))->isEnabled();
}

template <class D>
QString tipText(D& dialog)
{
    // The label where the live check writes its reason; it is empty while the text is accepted.
    return dialog.template findChild<QLabel*>(QStringLiteral("_label_tip"))->text();
}

template <class D>
void clickOk(D& dialog)
{
    // click() runs the dialog's OK handler before it returns, so the dialog's result can be read
    // right after.
    dialog.template findChild<QPushButton*>(QStringLiteral("_button_ok"))->click();
}

// Returns item texts in list order; with checkedOnly, only fully checked items count, so partly
// checked ones are left out.
QStringList itemTexts(QListWidget* list, bool checkedOnly)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (!checkedOnly || list->item(i)->checkState() == Qt::Checked)
            texts << list->item(i)->text();
    }
    return texts;
}

} // namespace

// Table-driven tests of InputFileName and InputProjectName: each slot with a _data partner runs
// once per row.
class tst_NameDialogs : public QObject
{
    Q_OBJECT

private slots:
    void nameRules_data();
    void nameRules();
    void fileOk_data();
    void fileOk();
    void fileProposals_data();
    void fileProposals();
    void projectOk_data();
    void projectOk();
    void invalidProposalLeavesOkEnabled();
    void libraryLists();
    void projectTabOrder_data();
    void projectTabOrder();
};

// One table for both dialogs: the rules and their order are the same, the
// wording differs.
void tst_NameDialogs::nameRules_data()
{
    QTest::addColumn<QString>("dialog");  // "file", "project" or "folder"
    QTest::addColumn<QString>("text");
    // Empty means create mode; otherwise the dialog opens in rename mode with this as its old
    // name.
    QTest::addColumn<QString>("oldName");
    // Names already present; the typed name must not match any of them.
    QTest::addColumn<QStringList>("refused");
    // The text expected from isRight and in the tip label; empty means accepted.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("caseCounts");  // the file system tells letter case apart

    // 257 is one character past the 256 accepted by the "256 characters" row.
    const QString longName(257, QLatin1Char('a'));
    const QString maxName(256, QLatin1Char('a'));
    QTest::newRow("file: digit first") << "file" << "1abc" << "" << QStringList() << "file name cannot start with digit"
                                       << false;
    // "1a:b" breaks two rules, but only the digit is reported, so that check comes first.
    QTest::newRow("file: digit wins over illegal") << "file" << "1a:b" << "" << QStringList()
                                                   << "file name cannot start with digit" << false;
    QTest::newRow("file: colon") << "file" << "a:b" << "" << QStringList() << "file name cannot contain illegal character"
                                 << false;
    // One row for each of the seven refused characters, named after it, for example "file: ?".
    for (const char* c : {"\\", "/", "*", "?", "\"", "<", ">"})
        QTest::newRow(qPrintable(QStringLiteral("file: %1").arg(QLatin1String(c))))
            << "file" << QStringLiteral("a%1b").arg(QLatin1String(c)) << "" << QStringList()
            << "file name cannot contain illegal character" << false;
    // The vertical bar is not among the refused characters.
    QTest::newRow("file: vertical bar allowed") << "file" << "a|b" << "" << QStringList() << "" << false;
    // With case ignored, "main" clashes with the listed "Main".
    QTest::newRow("file: refused, case ignored") << "file" << "main" << "" << QStringList{"Main"} << "exist the same file"
                                                 << false;
    // The live check compares the whole text, so "util.lua" does not clash with "util"; OK
    // compares only the part before the first dot and refuses it (fileOk row "OK sees the part
    // before the first dot").
    QTest::newRow("file: live check sees the whole text") << "file" << "util.lua" << "" << QStringList{"util"} << ""
                                                          << false;
    // A rename that changes only letter case, on a file system that ignores case, gets its own
    // message instead of passing as a rename.
    QTest::newRow("file: case-only rename") << "file" << "main" << "Main" << QStringList() << "Renaming is case-insensitive"
                                            << false;
    // The old name itself, when it is in the refused list, still clashes.
    QTest::newRow("file: old name refused when listed") << "file" << "Main" << "Main" << QStringList{"Main"}
                                                        << "exist the same file" << false;
    QTest::newRow("file: 256 characters") << "file" << maxName << "" << QStringList() << "" << false;
    QTest::newRow("file: 257 characters") << "file" << longName << "" << QStringList()
                                          << "the size of file name beyond the max length" << false;
    QTest::newRow("file: empty") << "file" << "" << "" << QStringList() << "file name cannot be null" << false;
    // Blanks are not trimmed before the empty check, so three spaces pass.
    QTest::newRow("file: blanks only pass") << "file" << "   " << "" << QStringList() << "" << false;

    QTest::newRow("project: digit first") << "project" << "9x" << "" << QStringList() << "the name cannot start with digit"
                                          << false;
    QTest::newRow("project: illegal") << "project" << "a>b" << "" << QStringList()
                                      << "the name cannot contain illegal character" << false;
    // The project dialog's wording differs from the file dialog's, but the clash still ignores
    // case.
    QTest::newRow("project: refused") << "project" << "DEMO" << "" << QStringList{"demo"} << "the the same project name"
                                      << false;
    // The folder rows use InputProjectName with its folder flag set, and get folder wording.
    QTest::newRow("folder: refused") << "folder" << "Util" << "" << QStringList{"util"} << "the the same folder name"
                                     << false;
    QTest::newRow("folder: case-only rename") << "folder" << "UTIL" << "util" << QStringList() << "Renaming is case-insensitive"
                                              << false;
    QTest::newRow("project: too long") << "project" << longName << "" << QStringList()
                                       << "the size of the name beyond the max length" << false;
    QTest::newRow("project: empty") << "project" << "" << "" << QStringList() << "the name cannot be null" << false;
    QTest::newRow("project: valid") << "project" << "demo 2" << "" << QStringList{"demo"} << "" << false;

    // A name that begins with a dot is hidden: the tree, find and the package
    // would pass over it.
    QTest::newRow("file: dot first") << "file" << ".hidden" << "" << QStringList()
                                     << "file name cannot start with a dot"
                                     << false;
    // A dot first wins over the clash with the listed "main", so the dot check comes before the
    // clash check.
    QTest::newRow("file: dot first in a rename") << "file" << ".main" << "main" << QStringList{"main"}
                                                 << "file name cannot start with a dot" << false;
    QTest::newRow("file: dot inside") << "file" << "a.b" << "" << QStringList() << "" << false;
    QTest::newRow("folder: dot first") << "folder" << ".git" << "" << QStringList()
                                       << "the name cannot start with a dot"
                                       << false;
    QTest::newRow("project: dot first") << "project" << "." << "" << QStringList()
                                        << "the name cannot start with a dot"
                                        << false;
    // Where the file system tells letter case apart, a case-only rename is
    // a rename like any other; the entry's own old name is no clash.
    QTest::newRow("file: case-only rename, case counts") << "file" << "main" << "Main" << QStringList{"Main", "util"}
                                                         << "" << true;
    // Even when case counts, "UTIL" clashes with "util": other entries are still compared with
    // case ignored; only the old name is exempt.
    QTest::newRow("file: case counts, another entry still clashes") << "file" << "UTIL" << "Main"
                                                                   << QStringList{"Main", "util"}
                                                                   << "exist the same file" << true;
    // Typing the old name unchanged while it is listed still clashes.
    QTest::newRow("file: case counts, old name kept and listed") << "file" << "Main" << "Main" << QStringList{"Main"}
                                                                << "exist the same file" << true;
    QTest::newRow("folder: case-only rename, case counts") << "folder" << "UTIL" << "util" << QStringList{"util"}
                                                           << "" << true;
    QTest::newRow("project: case-only rename, case counts") << "project" << "demo" << "Demo" << QStringList{"Demo"}
                                                            << "" << true;
}

void tst_NameDialogs::nameRules()
{
    QFETCH(QString, dialog);
    QFETCH(QString, text);
    QFETCH(QString, oldName);
    QFETCH(QStringList, refused);
    QFETCH(QString, reason);
    QFETCH(bool, caseCounts);
    // The bool column becomes the case mode passed as the dialogs' last argument.
    const Qt::CaseSensitivity nameCase = caseCounts ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool rename = !oldName.isEmpty();
    if (dialog == QLatin1String("file")) {
        // In create mode the dialog is given "x" as its proposal, so the text typed by type()
        // always differs from what the field held.
        InputFileName d(QStringLiteral(".lua"), rename ? oldName : QStringLiteral("x"), refused, nullptr, rename,
                        nameCase);
        type(d, "_line_file_name", text);
        // The three views must agree: isRight's returned reason, the tip label, and OK enabled
        // exactly when the reason is empty.
        QCOMPARE(d.isRight(text), reason);
        QCOMPARE(tipText(d), reason);
        QCOMPARE(okEnabled(d), reason.isEmpty());
    } else {
        // The third argument turns folder wording on; the two empty strings are the title and the
        // libraries folder, so no library list is shown.
        InputProjectName d(rename ? oldName : QStringLiteral("x"), refused, dialog == QLatin1String("folder"), nullptr,
                           QString(), QString(), rename, nameCase);
        type(d, "_line_project_name", text);
        QCOMPARE(d.isRight(text), reason);
        QCOMPARE(tipText(d), reason);
        QCOMPARE(okEnabled(d), reason.isEmpty());
    }
}

void tst_NameDialogs::fileOk_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("oldName");  // rename mode when not empty
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("result");   // empty: stays open
    QTest::addColumn<QString>("message");  // the box shown on OK
    QTest::addColumn<bool>("caseCounts");  // the file system tells letter case apart

    // A text without the suffix gets it appended.
    QTest::newRow("suffix appended") << ".lua" << "" << "abc" << QStringList() << "abc.lua" << "" << false;
    // ".LUA" counts as the chosen suffix regardless of letter case, so nothing is appended.
    QTest::newRow("suffix kept, case ignored") << ".lua" << "" << "abc.LUA" << QStringList() << "abc.LUA" << "" << false;
    // Another ending is kept and the chosen suffix is added after it: "abc.txt" gives
    // "abc.txt.lua".
    QTest::newRow("other suffix gets the chosen one") << ".lua" << "" << "abc.txt" << QStringList() << "abc.txt.lua"
                                                      << "" << false;
    QTest::newRow("json chosen") << ".json" << "" << "page" << QStringList() << "page.json" << "" << false;
    QTest::newRow("OK sees the part before the first dot") << ".lua" << "" << "util.lua" << QStringList{"util"} << ""
                                                           << "exist the same file" << false;
    // In rename mode the suffix box is hidden and the result takes the suffix passed to the
    // constructor: "remarks" becomes "remarks.txt".
    QTest::newRow("rename keeps the caller's suffix") << ".txt" << "notes" << "remarks" << QStringList()
                                                      << "remarks.txt" << "" << false;
    // The typed "main.lua" and the old name "Main" differ only in case, so OK refuses with the
    // rename message even with nothing in the refused list.
    QTest::newRow("rename, case only") << ".lua" << "Main" << "main.lua" << QStringList() << ""
                                       << "Renaming is case-insensitive" << false;
    // When case counts, the same rename is accepted even though "Main" is listed, since it is the
    // entry's own old name.
    QTest::newRow("rename, case only, case counts") << ".lua" << "Main" << "main.lua" << QStringList{"Main"}
                                                    << "main.lua" << "" << true;
}

void tst_NameDialogs::fileOk()
{
    QFETCH(QString, suffix);
    QFETCH(QString, oldName);
    QFETCH(QString, text);
    QFETCH(QStringList, refused);
    QFETCH(QString, result);
    QFETCH(QString, message);
    QFETCH(bool, caseCounts);
    const bool rename = !oldName.isEmpty();
    // Unlike nameRules, the old name is passed as it is, so create mode starts with an empty
    // proposal, not "x".
    InputFileName d(suffix, oldName, refused, nullptr, rename, caseCounts ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // The suffix box is shown in create mode and hidden in rename mode.
    QCOMPARE(d.findChild<QComboBox*>(QStringLiteral("_combo_suffix"))->isHidden(), rename);
    type(d, "_line_file_name", text);
    // Records each message box with its text and answers it with Ok, so clicking OK does not wait
    // for a user.
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    clickOk(d);
    if (result.isEmpty()) {
        // The dialog was never closed, so result() still holds its initial value, which equals
        // Rejected.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().at(0).text, message);
        // A refused OK leaves the typed text in place for the user to correct.
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("_line_file_name"))->text(), text);
    } else {
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(boxes.calls().isEmpty());
        // getFileName returns the name with its suffix, for example "abc.lua".
        QCOMPARE(d.getFileName(), result);
    }
}

void tst_NameDialogs::fileProposals_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("selected");
    // With no name given, the proposal follows the suffix: ".json" proposes "ui", ".lua" or no
    // suffix proposes "main" with ".lua" selected; a given name is shown as it is.
    QTest::newRow("json proposes ui") << ".json" << "" << "ui" << ".json";
    QTest::newRow("lua proposes main") << ".lua" << "" << "main" << ".lua";
    QTest::newRow("no suffix: main and .lua") << "" << "" << "main" << ".lua";
    QTest::newRow("remembered name") << ".json" << "scene" << "scene" << ".json";
}

void tst_NameDialogs::fileProposals()
{
    QFETCH(QString, suffix);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, selected);
    // With the program's own style sheet, as the user sees the dialog.
    ProgramStyle style;
    // The test relies on the program's style sheet, since it sets the width that the combo box
    // draws its text in.
    QVERIFY(style.applied());
    InputFileName d(suffix, name, QStringList(), nullptr, false);
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("_line_file_name"));
    QCOMPARE(edit->text(), shown);
    // The whole proposal is selected, so the first key typed replaces it.
    QCOMPARE(edit->selectedText(), shown);
    auto* combo = d.findChild<QComboBox*>(QStringLiteral("_combo_suffix"));
    QCOMPARE(combo->currentText(), selected);

    // The suffix shows whole: its last letter makes a difference on screen.
    d.show();
    // grab() gives the final picture only once the dialog is laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    for (const QString& whole : {QStringLiteral(".json"), QStringLiteral(".lua")}) {
        const int index = combo->findText(whole);
        combo->setCurrentIndex(index);
        // Each suffix is grabbed once whole and once with its last character chopped, then
        // restored; equal images mean the last character was never drawn.
        const QImage whole_ = combo->grab().toImage();
        combo->setItemText(index, whole.chopped(1));
        const QImage cut = combo->grab().toImage();
        combo->setItemText(index, whole);
        QVERIFY2(whole_ != cut, qPrintable(whole + QStringLiteral(" is cut off at %1 px").arg(combo->width())));
    }
}

void tst_NameDialogs::projectOk_data()
{
    // A proposal is not checked until edited, so OK meets it with its own check.
    QTest::addColumn<bool>("folderMode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: accepted
    // "Demo" clashes with the listed "demo" when OK is pressed; the OK message wording differs
    // from the live check's.
    QTest::newRow("project taken") << false << "Demo" << "has same project name";
    QTest::newRow("folder taken") << true << "DEMO" << "has same folder name";
    // Spaces before and after the name are returned by getProjectName unchanged.
    QTest::newRow("spaces stay part of the name") << false << " two words " << "";
}

void tst_NameDialogs::projectOk()
{
    QFETCH(bool, folderMode);
    QFETCH(QString, text);
    QFETCH(QString, message);
    InputProjectName d(text, QStringList{"demo"}, folderMode, nullptr, QString(), QString(), false);
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    clickOk(d);
    if (message.isEmpty()) {
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.getProjectName(), text);
    } else {
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().at(0).text, message);
        // A refused OK leaves getProjectName empty.
        QVERIFY(d.getProjectName().isEmpty());
    }
}

void tst_NameDialogs::invalidProposalLeavesOkEnabled()
{
    // "1bad" starts with a digit, yet as a proposal it leaves OK enabled and the tip empty until
    // the text is edited.
    InputFileName file(QStringLiteral(".lua"), QStringLiteral("1bad"), QStringList(), nullptr, false);
    QVERIFY(okEnabled(file));
    QVERIFY(tipText(file).isEmpty());
    InputProjectName project(QStringLiteral("a:b"), QStringList(), false, nullptr, QString(), QString(), false);
    QVERIFY(okEnabled(project));
    // The first edit runs the live check, and the illegal colon disables OK.
    type(project, "_line_project_name", QStringLiteral("a:c"));
    QVERIFY(!okEnabled(project));
}

void tst_NameDialogs::libraryLists()
{
    // Without a libraries folder there is no list and the dialog is lower.
    InputProjectName plain(QString(), QStringList(), false, nullptr, QString(), QString(), false);
    auto* list = plain.findChild<QListWidget*>(QStringLiteral("libsList"));
    QVERIFY(list->isHidden());
    QCOMPARE(list->maximumSize(), QSize(0, 0));
    // With no list, 226 - 280 = -54, so the height comes out as the dialog's minimum size hint
    // height.
    QCOMPARE(plain.height(), qMax(226 - 280, plain.minimumSizeHint().height()));
    // An empty proposal becomes "new project".
    QCOMPARE(plain.findChild<QLineEdit*>(QStringLiteral("_line_project_name"))->text(), QStringLiteral("new project"));
    QVERIFY(plain.getSleLibs().isEmpty());

    QTemporaryDir libs;
    // ".hidden" is made to check that folders starting with a dot are left out of the list.
    for (const char* name : {"zeta", "Alpha", "ruvo", ".hidden"})
        QVERIFY(QDir(libs.path()).mkdir(QLatin1String(name)));
    InputProjectName withLibs(QStringLiteral("demo"), QStringList(), false, nullptr, QStringLiteral("name:"), libs.path(),
                              false);
    list = withLibs.findChild<QListWidget*>(QStringLiteral("libsList"));
    QVERIFY(!list->isHidden());
    QCOMPARE(withLibs.findChild<QLabel*>(QStringLiteral("label_title"))->text(), QStringLiteral("name:"));
    // Official libraries first, sorted, "ruvo" checked; then the folder's,
    // sorted with case ignored, unchecked.
    QCOMPARE(itemTexts(list, false), (QStringList{"lpeg", "ruvo", "socket", "ssl", "Alpha", "ruvo", "zeta"}));
    QCOMPARE(itemTexts(list, true), QStringList{"ruvo"});
    QCOMPARE(withLibs.getSleOfficialLibs(), QStringList{"ruvo"});
    QVERIFY(withLibs.getSleLibs().isEmpty());

    // A user folder named like an official library counts as the official one.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(i == 0 || i >= 4 ? Qt::Checked : Qt::Unchecked);
    // The user's "ruvo" is reported with the official libraries, not as a path.
    QCOMPARE(withLibs.getSleOfficialLibs(), (QStringList{"lpeg", "ruvo"}));
    // User folders are returned as full paths under the libraries folder.
    QCOMPARE(withLibs.getSleLibs(), (QStringList{libs.path() + "/Alpha", libs.path() + "/zeta"}));
}

void tst_NameDialogs::projectTabOrder_data()
{
    QTest::addColumn<bool>("withLibraries");
    QTest::newRow("new project, with its library list") << true;
    QTest::newRow("a name alone") << false;
}

// Tab goes through the dialog as it reads: the name, the library list (when
// there is one), OK, Cancel, and round to the name; Shift+Tab back.
void tst_NameDialogs::projectTabOrder()
{
    QFETCH(bool, withLibraries);
    // An empty libraries folder is enough to bring up the list.
    QTemporaryDir libs;
    InputProjectName dialog(QStringLiteral("demo"), QStringList(), false, nullptr, QStringLiteral("name:"),
                            withLibraries ? libs.path() : QString(), false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QList<QWidget*> order{dialog.findChild<QLineEdit*>(QStringLiteral("_line_project_name"))};
    if (withLibraries)
        order << dialog.findChild<QListWidget*>(QStringLiteral("libsList"));
    order << dialog.findChild<QPushButton*>(QStringLiteral("_button_ok"))
          << dialog.findChild<QPushButton*>(QStringLiteral("_button_cancel"));
    // Focus is set the way Tab would set it, and QTRY_COMPARE waits until the window has actually
    // moved focus there.
    order.first()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), order.first());
    // One Tab per widget: with the list, four presses run name, list, OK, Cancel, and i % 4 = 0
    // brings the last press back to the name.
    for (int i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order.at(i % order.size()));
    }
    // Starting on the name, Shift+Tab goes to the last widget (Cancel) and then backward, ending
    // on the name again.
    for (int i = order.size() - 1; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), order.at(i));
    }
}

TAVRIN_TEST_MAIN(tst_NameDialogs)
#include "tst_namedialogs.moc"
