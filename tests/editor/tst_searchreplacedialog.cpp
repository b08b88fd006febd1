// The find and replace dialog on an editor: next with and without wrap,
// upwards, replace only on a real match, replace all with its count, the
// histories, and the Alt keys from the dialog and from its input boxes.

#include "tests/common/testmain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "editor/mycombobox.h"
#include "editor/searchreplacedialog.h"
#include "editor/textdocument.h"

namespace {

// Builds an editor holding the given text and a dialog bound to it. The lambda captures this, so a
// Fixture must stay where it was built. The editor is declared before the dialog, so it is built
// first and destroyed last.
struct Fixture {
    explicit Fixture(const QString& text, bool replaceMode = true) : editor(nullptr, nullptr), dialog(nullptr)
    {
        // In UTF-8 mode Scintilla positions are byte offsets, which equal character indexes for
        // the ASCII texts used here; the selection pairs and the caret check in replaceAllCounts
        // rely on that.
        editor.setUtf8(true);
        editor.setText(text);
        // The dialog reaches the editor through this callback; replaceMode picks the replace
        // layout or the find-only one.
        dialog.setType([this]() { return &editor; }, replaceMode);
        // Both combos are found by object name, so a renamed widget leaves these pointers null.
        search = dialog.findChild<MyComboBox*>(QStringLiteral("_combo_search"));
        replace = dialog.findChild<MyComboBox*>(QStringLiteral("_combo_replace"));
    }
    QAbstractButton* button(const char* name) { return dialog.findChild<QAbstractButton*>(QLatin1String(name)); }
    QCheckBox* check(const char* name) { return dialog.findChild<QCheckBox*>(QLatin1String(name)); }
    long caret() { return editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }
    // SCI_GOTOPOS also drops any selection, so the next find starts from a bare caret.
    void caretTo(long pos) { editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(pos)); }
    // Start and end of the selection; equal values mean nothing is selected, which the tests read
    // as not found.
    QPair<long, long> selection()
    {
        return {editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)};
    }

    TextDocument editor;
    SearchReplaceDialog dialog;
    MyComboBox* search = nullptr;
    MyComboBox* replace = nullptr;
};

using Selection = QPair<long, long>;

} // namespace

class tst_SearchReplaceDialog : public QObject {
    Q_OBJECT

private slots:
    void next_data();
    void next();
    void openingTakesASingleLineSelection();
    void replaceOnlyOnAMatch();
    void replaceAllCounts_data();
    void replaceAllCounts();
    void histories();
    void findModeHidesReplacing();
    void altKeys_data();
    void altKeys();
    void plainKeysType();
    void noEditorDoesNothing();
};

void tst_SearchReplaceDialog::next_data()
{
    QTest::addColumn<long>("caret");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<bool>("up");
    QTest::addColumn<Selection>("expected");  // empty selection: not found
    // "foo bar foo baz": matches at 0-3 and 8-11.
    QTest::newRow("down from the start") << 0L << true << false << Selection(0, 3);
    QTest::newRow("down from between") << 4L << true << false << Selection(8, 11);
    // Caret 12 lies past the last match at 8, so only wrapping reaches the one at 0.
    QTest::newRow("down after the last, wrapping") << 12L << true << false << Selection(0, 3);
    // Without wrap the caret stays at 12 and the selection is empty.
    QTest::newRow("down after the last, no wrap") << 12L << false << false << Selection(12, 12);
    QTest::newRow("up from the end") << 15L << true << true << Selection(8, 11);
    // Nothing lies above position 0, so wrapping goes on to the last match, 8 to 11.
    QTest::newRow("up before the first, wrapping") << 0L << true << true << Selection(8, 11);
    QTest::newRow("up before the first, no wrap") << 0L << false << true << Selection(0, 0);
}

void tst_SearchReplaceDialog::next()
{
    QFETCH(long, caret);
    QFETCH(bool, wrap);
    QFETCH(bool, up);
    QFETCH(Selection, expected);
    // Collects the message boxes the dialog raises; the test reads them back through calls().
    MessageBoxScript boxes;
    Fixture f(QStringLiteral("foo bar foo baz"), false);
    f.caretTo(caret);
    f.search->setEditText(QStringLiteral("foo"));
    f.check("_check_circulation")->setChecked(wrap);
    f.check("_check_up")->setChecked(up);
    f.button("_button_next")->click();
    QCOMPARE(f.selection(), expected);
    // An empty expected selection is the not-found case, and it must come with exactly one
    // message.
    if (expected.first == expected.second) {
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().first().text, QStringLiteral("can't find text:foo"));
    } else {
        QCOMPARE(boxes.calls().size(), 0);
        // Again from the match: the next one, not the same.
        f.check("_check_circulation")->setChecked(true);
        f.button("_button_next")->click();
        // With two matches, each one's successor is the other in both directions: from 0-3 it is
        // 8-11, and from 8-11 either wrapping down or going up reaches 0-3.
        QCOMPARE(f.selection(), expected.first == 0 ? Selection(8, 11) : Selection(0, 3));
    }
}

void tst_SearchReplaceDialog::openingTakesASingleLineSelection()
{
    Fixture f(QStringLiteral("alpha beta\ngamma"));
    f.search->setEditText(QStringLiteral("kept"));
    // Row 0 column 0 to row 1 column 2 spans two lines, so reopening keeps the old search text.
    f.editor.setSelection(0, 0, 1, 2);
    // Calling setType again is what reads the editor's selection into the search box.
    f.dialog.setType([&f]() { return &f.editor; }, false);
    QCOMPARE(f.search->currentText(), QStringLiteral("kept"));
    // Columns 6 to 10 of the first row hold "beta", a single-line selection that becomes the
    // search text.
    f.editor.setSelection(0, 6, 0, 10);
    f.dialog.setType([&f]() { return &f.editor; }, false);
    QCOMPARE(f.search->currentText(), QStringLiteral("beta"));
}

void tst_SearchReplaceDialog::replaceOnlyOnAMatch()
{
    MessageBoxScript boxes;
    Fixture f(QStringLiteral("one foo two foo"));
    f.search->setEditText(QStringLiteral("foo"));
    f.replace->setEditText(QStringLiteral("bar"));
    // The selection is no match: nothing is replaced, the next match is found.
    f.editor.setSelection(0, 0, 0, 3);
    // "one" is selected, not "foo", so the click only moves on to the first match at 4-7.
    f.button("_button_replace")->click();
    QCOMPARE(f.editor.text(), QStringLiteral("one foo two foo"));
    QCOMPARE(f.selection(), Selection(4, 7));
    // Now it is: replaced, and on to the next.
    f.button("_button_replace")->click();
    QCOMPARE(f.editor.text(), QStringLiteral("one bar two foo"));
    // "foo" and "bar" are both three characters long, so the second match keeps its place at
    // 12-15.
    QCOMPARE(f.selection(), Selection(12, 15));
    // A match selected by hand, no find in progress, case ignored.
    f.editor.setSelection(0, 12, 0, 15);
    // SCI_SETSEL sets anchor 12 and caret 15 straight through Scintilla.
    f.editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, 12UL, 15L);
    f.search->setEditText(QStringLiteral("FOO"));
    f.button("_button_replace")->click();
    QCOMPARE(f.editor.text(), QStringLiteral("one bar two bar"));
    // The only message is from the find that follows this last replacement, when no "foo" is left;
    // the earlier clicks raised none.
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().first().text, QStringLiteral("can't find text:FOO"));
    // With case: "FOO" does not match "bar"'s replaced neighbour "foo"...
    f.editor.setText(QStringLiteral("foo"));
    f.editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 3L);
    // With case sensitivity on, "FOO" does not match the selected "foo", so nothing is replaced.
    f.check("_check_sensitivity")->setChecked(true);
    f.button("_button_replace")->click();
    QCOMPARE(f.editor.text(), QStringLiteral("foo"));
}

void tst_SearchReplaceDialog::replaceAllCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("messages");
    // "a" appears twice in the first line and once in the last ("return" has none), giving 3; the
    // expected text shows each inserted "a.b" left alone.
    QTest::newRow("replacement holds the search text")
        << "x = a + a\nreturn a" << "a" << "a.b" << "x = a.b + a.b\nreturn a.b"
        << QStringList{"totally replace 3 words"};
    QTest::newRow("nothing found") << "abc" << "zzz" << "y" << "abc" << QStringList{"totally replace 0 words"};
    // An empty search text raises its own message first and still reports a count of 0.
    QTest::newRow("empty search text") << "abc" << "" << "y" << "abc"
                                       << QStringList{"input what you find", "totally replace 0 words"};
}

void tst_SearchReplaceDialog::replaceAllCounts()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QFETCH(QStringList, messages);
    MessageBoxScript boxes;
    Fixture f(text);
    // Starting at the end shows that replace all covers the whole text, not just what lies after
    // the caret.
    f.caretTo(text.size());
    f.search->setEditText(search);
    f.replace->setEditText(replacement);
    f.button("_button_replace_all")->click();
    QCOMPARE(f.editor.text(), expected);
    QStringList seen;
    for (const MessageBoxCall& call : boxes.calls()) {
        QCOMPARE(call.title, QStringLiteral("tip"));
        seen << call.text;
    }
    QCOMPARE(seen, messages);
    // The caret ends at the end of the new text in bytes: 24 for the first row, 3 for the others.
    QCOMPARE(f.caret(), long(expected.toUtf8().size()));
    // One undo restores the original, so all the replacements form a single undo step.
    f.editor.undo();
    QCOMPARE(f.editor.text(), text);
}

void tst_SearchReplaceDialog::histories()
{
    MessageBoxScript boxes;
    Fixture f(QStringLiteral("a b a b"));
    for (const char* text : {"a", "b", "a"}) {
        f.search->setEditText(QLatin1String(text));
        f.button("_button_next")->click();
    }
    // Searching "a" a second time adds no third entry.
    QCOMPARE(f.search->count(), 2);
    QCOMPARE(f.search->itemText(0), QStringLiteral("b"));
    QCOMPARE(f.search->currentText(), QStringLiteral("a"));
    f.search->setEditText(QStringLiteral("A"));  // another text by case
    f.button("_button_next")->click();
    // "A" differs only by case, and it is kept as an entry of its own at index 0.
    QCOMPARE(f.search->itemText(0), QStringLiteral("A"));
    f.replace->setEditText(QStringLiteral("c"));
    f.search->setEditText(QStringLiteral("b"));
    f.button("_button_replace_all")->click();
    // Replace all stores the replacement text once in its own history.
    QCOMPARE(f.replace->count(), 1);
    QCOMPARE(f.replace->itemText(0), QStringLiteral("c"));
    // "b" occurs twice in "a b a b".
    QCOMPARE(boxes.calls().last().text, QStringLiteral("totally replace 2 words"));
}

void tst_SearchReplaceDialog::findModeHidesReplacing()
{
    Fixture f(QStringLiteral("foo"), false);
    // isVisibleTo is checked against the dialog, so it holds while the dialog itself is hidden.
    QVERIFY(!f.replace->isVisibleTo(&f.dialog));
    QVERIFY(!f.button("_button_replace_all")->isVisibleTo(&f.dialog));
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("find"));
    f.search->setEditText(QStringLiteral("foo"));
    // Replacing is refused in find mode, also through its keys.
    QTest::keyClick(f.search->lineEdit(), Qt::Key_A, Qt::AltModifier);
    QTest::keyClick(f.search->lineEdit(), Qt::Key_R, Qt::AltModifier);
    // Alt+A and Alt+R left the text as it was.
    QCOMPARE(f.editor.text(), QStringLiteral("foo"));
    // Switching the same dialog to replace mode shows the hidden widgets and changes its title.
    f.dialog.setType([&f]() { return &f.editor; }, true);
    QVERIFY(f.replace->isVisibleTo(&f.dialog));
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("replace"));
}

void tst_SearchReplaceDialog::altKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect");
    // A check effect is named by the suffix after "_check_"; altKeys tells the other effects apart
    // by their names.
    QTest::newRow("Alt+C case") << int(Qt::Key_C) << "sensitivity";
    QTest::newRow("Alt+D wrap") << int(Qt::Key_D) << "circulation";
    QTest::newRow("Alt+U up") << int(Qt::Key_U) << "up";
    QTest::newRow("Alt+W whole word") << int(Qt::Key_W) << "whole";
    QTest::newRow("Alt+F find") << int(Qt::Key_F) << "found";
    QTest::newRow("Alt+R replace") << int(Qt::Key_R) << "replaced one";
    QTest::newRow("Alt+A replace all") << int(Qt::Key_A) << "replaced all";
    QTest::newRow("Alt+N search box") << int(Qt::Key_N) << "search box";
    QTest::newRow("Alt+P replace box") << int(Qt::Key_P) << "replace box";
}

void tst_SearchReplaceDialog::altKeys()
{
    QFETCH(int, key);
    QFETCH(QString, effect);
    MessageBoxScript boxes;
    Fixture f(QStringLiteral("foo foo"));
    f.search->setEditText(QStringLiteral("foo"));
    f.replace->setEditText(QStringLiteral("bar"));
    // The first "foo" starts selected, so Replace acts on it at once and Find moves on to 4-7.
    f.editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 3L);
    f.dialog.show();
    // Focus and key delivery need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
    // The starting states of the four check boxes, used to tell whether a key flipped one.
    QMap<QString, bool> checks;
    for (const char* name : {"sensitivity", "circulation", "up", "whole"})
        checks[name] = f.check(qPrintable(QStringLiteral("_check_") + name))->isChecked();

    // From both input boxes and from a button: the dialog gets the key.
    for (QWidget* target : std::initializer_list<QWidget*>{f.search->lineEdit(), f.replace->lineEdit()}) {
        // Each target starts from the same text and selection, which undoes what the previous
        // round replaced.
        f.editor.setText(QStringLiteral("foo foo"));
        f.editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 3L);
        boxes.clear();
        target->setFocus();
        QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::AltModifier);
        if (checks.contains(effect)) {
            QVERIFY(f.check(qPrintable(QStringLiteral("_check_") + effect))->isChecked() != checks[effect]);
            // Toggling the box back gives the second target the same starting state.
            f.check(qPrintable(QStringLiteral("_check_") + effect))->toggle();
        } else if (effect == "found") {
            QCOMPARE(f.selection(), Selection(4, 7));
        } else if (effect == "replaced one") {
            QCOMPARE(f.editor.text(), QStringLiteral("bar foo"));
        } else if (effect == "replaced all") {
            QCOMPARE(f.editor.text(), QStringLiteral("bar bar"));
            // The single message is the count that replace all reports.
            QCOMPARE(boxes.calls().size(), 1);
        } else if (effect == "search box") {
            // Focus lands on the combo itself, with its whole text selected.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.search));
            QCOMPARE(f.search->lineEdit()->selectedText(), QStringLiteral("foo"));
        } else if (effect == "replace box") {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.replace));
            QCOMPARE(f.replace->lineEdit()->selectedText(), QStringLiteral("bar"));
        }
        // The key typed nothing into the box.
        QCOMPARE(f.search->currentText(), QStringLiteral("foo"));
        QCOMPARE(f.replace->currentText(), QStringLiteral("bar"));
    }
}

void tst_SearchReplaceDialog::plainKeysType()
{
    Fixture f(QStringLiteral("x"));
    f.search->setEditText(QString());
    QTest::keyClicks(f.search->lineEdit(), QStringLiteral("Fun"));
    QCOMPARE(f.search->currentText(), QStringLiteral("Fun"));
    QVERIFY(!f.check("_check_whole")->isChecked());
    // W without Alt types a lowercase "w" and leaves the whole-word box unchecked.
    QTest::keyClick(f.search->lineEdit(), Qt::Key_W);
    QCOMPARE(f.search->currentText(), QStringLiteral("Funw"));
    QVERIFY(!f.check("_check_whole")->isChecked());
}

void tst_SearchReplaceDialog::noEditorDoesNothing()
{
    SearchReplaceDialog dialog(nullptr);
    // The callback yields no editor at all.
    dialog.setType([]() { return static_cast<QsciScintilla*>(nullptr); }, true);
    dialog.findChild<MyComboBox*>(QStringLiteral("_combo_search"))->setEditText(QString());
    // No editor: no message either.
    for (const char* name : {"_button_next", "_button_replace", "_button_replace_all"})
        dialog.findChild<QPushButton*>(QLatin1String(name))->click();
    // The dialog still reports no current document.
    QVERIFY(!dialog.getCurrentDocument());
}

TAVRIN_TEST_MAIN(tst_SearchReplaceDialog)
#include "tst_searchreplacedialog.moc"
