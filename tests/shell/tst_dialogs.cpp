/*
 * Tests two modal dialogs through the widgets a user touches: the tab-width dialog's line edit,
 * buttons, Escape key, focus chain and label layout, and the remove-project dialog's checkbox and
 * buttons. Each data function supplies rows that Qt Test feeds one at a time into the matching
 * slot through QFETCH. Modal cases go through runWith, which queues the user action before exec()
 * blocks, so the action runs inside the dialog's own loop and exec() returns the resulting code.
 * Widgets are found by object name, so renaming them in the form breaks these tests.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "shell/tabwidthsettingdlg.h"
#include "shell/vornremoveprojectdlg.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"

namespace {
// Runs `dialog` modally while `act` works on it from the event loop.
template <class D>
int runWith(D& dialog, std::function<void(D&)> act)
{
    // A zero-delay shot fires only once exec() is running its loop, which is why it is queued
    // before exec(); the dialog as context drops it if the dialog goes away first.
    QTimer::singleShot(0, &dialog, [&] {
        act(dialog);
        // The -1 code matches neither Accepted nor Rejected, so the caller's comparison fails
        // instead of waiting forever.
        if (dialog.isVisible())   // the step did not end it: fail, never hang
            dialog.done(-1);
    });
    return dialog.exec();
}
} // namespace

class tst_Dialogs : public QObject
{
    Q_OBJECT
private slots:
    void tabWidthTyping_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("one digit replaces the width") << 4 << "2" << "2" << 2;
        // Trace: the selected "4" is replaced by "2", then "3" is rejected, so the text stays "2"
        // and the width is 2.
        QTest::newRow("a second digit is refused") << 4 << "23" << "2" << 2;
        QTest::newRow("a sign is refused") << 4 << "-" << "4" << 4;
        QTest::newRow("a letter is refused") << 4 << "a" << "4" << 4;
        // Zero is not refused, and GetTabWidth hands it back unchanged.
        QTest::newRow("0 can be typed, gives 0") << 4 << "0" << "0" << 0;
    }

    void tabWidthTyping()
    {
        QFETCH(int, start);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, width);
        TabWidthSettingDlg dialog(start, nullptr);
        auto* edit = dialog.findChild<QLineEdit*>("lineEdit_tabWidth");
        QCOMPARE(edit->text(), QString::number(start));
        // The start value is selected, so the first keystroke replaces it rather than appending;
        // every row relies on this.
        QCOMPARE(edit->selectedText(), QString::number(start));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(edit));
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), text);
        QCOMPARE(dialog.GetTabWidth(), width);
    }

    void tabWidthEmptyGivesZero()
    {
        TabWidthSettingDlg dialog(4, nullptr);
        // Backspace clears the selected text, and the empty field reads as width 0.
        QTest::keyClick(dialog.findChild<QLineEdit*>("lineEdit_tabWidth"), Qt::Key_Backspace);
        QCOMPARE(dialog.GetTabWidth(), 0);
    }

    void tabWidthButtonsAndEscape_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << "btn_yes" << int(QDialog::Accepted);
        QTest::newRow("cancel") << "btn_cancel" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    }

    void tabWidthButtonsAndEscape()
    {
        QFETCH(QString, gesture);
        QFETCH(int, result);
        TabWidthSettingDlg dialog(4, nullptr);
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        // The gesture is either a button's object name or "escape".
        const int got = runWith<TabWidthSettingDlg>(dialog, [&](TabWidthSettingDlg& d) {
            if (gesture == "escape")
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                QTest::mouseClick(d.findChild<QPushButton*>(gesture), Qt::LeftButton);
        });
        QCOMPARE(got, result);
    }

    void tabWidthFocusOrder()
    {
        TabWidthSettingDlg dialog(4, nullptr);
        auto* yes = dialog.findChild<QPushButton*>("btn_yes");
        auto* edit = dialog.findChild<QLineEdit*>("lineEdit_tabWidth");
        auto* cancel = dialog.findChild<QPushButton*>("btn_cancel");
        // Steps along the focus chain, skipping widgets that take no Tab focus; the do-while
        // always moves at least one step.
        auto nextStop = [](QWidget* w) {
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus));
            return w;
        };
        // Tab order must cycle yes, edit, cancel, then back to yes.
        QCOMPARE(nextStop(yes), static_cast<QWidget*>(edit));
        QCOMPARE(nextStop(edit), static_cast<QWidget*>(cancel));
        QCOMPARE(nextStop(cancel), static_cast<QWidget*>(yes));
    }

    void tabWidthLabelShowsItsText_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::newRow("source texts") << QString();
        QTest::newRow("Chinese") << "tavrin_cn.qm";
        QTest::newRow("English") << "tavrin_en.qm";
    }

    // The form places its label at a fixed size; in the installed fonts its
    // text is wider and taller, and must still show whole.
    void tabWidthLabelShowsItsText()
    {
        QFETCH(QString, translation);
        // The dialog is built while this translation is in place, so its label takes the
        // translated text; the language is released once construction is done.
        RowLanguage language(translation);
        QVERIFY(language.loaded());
        TabWidthSettingDlg dialog(4, nullptr);
        language.release();
        auto* label = dialog.findChild<QLabel*>("label");
        auto* edit = dialog.findChild<QLineEdit*>("lineEdit_tabWidth");
        QVERIFY(label && edit);
        dialog.show();
        // Label geometry is only settled once the window is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Measured in the label's own font; the single-line size is the least room its text needs.
        const QSize text = label->fontMetrics().size(Qt::TextSingleLine, label->text());
        QVERIFY2(label->width() >= text.width() && label->height() >= text.height(),
                 qPrintable(QString("%1: %2 x %3 for %4 x %5").arg(label->text()).arg(label->width())
                                .arg(label->height()).arg(text.width()).arg(text.height())));
        QCOMPARE(label->x(), 50);
        QVERIFY(!label->geometry().intersects(edit->geometry()));
        QVERIFY(dialog.rect().contains(label->geometry()));
    }

    void removeProject_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("deleteFiles");
        QTest::newRow("yes, files kept") << false << "btn_yes" << int(QDialog::Accepted) << false;
        QTest::newRow("yes, files deleted") << true << "btn_yes" << int(QDialog::Accepted) << true;
        // The flag follows the checkbox even when the dialog is rejected, so callers must check
        // the result code before acting on it.
        QTest::newRow("no rejects whatever the box shows") << true << "btn_no" << int(QDialog::Rejected) << true;
        QTest::newRow("Escape rejects") << false << "escape" << int(QDialog::Rejected) << false;
    }

    void removeProject()
    {
        QFETCH(bool, tick);
        QFETCH(QString, gesture);
        QFETCH(int, result);
        QFETCH(bool, deleteFiles);
        VornRemoveProjectDlg dialog(nullptr);
        // Equal minimum and maximum fix the dialog at 320 by 140.
        QCOMPARE(dialog.minimumSize(), QSize(320, 140));
        QCOMPARE(dialog.maximumSize(), QSize(320, 140));
        // The delete box starts unticked, so the files are kept by default.
        QVERIFY(!dialog.IsDeleteProject());
        const int got = runWith<VornRemoveProjectDlg>(dialog, [&](VornRemoveProjectDlg& d) {
            if (tick)
                QTest::mouseClick(d.findChild<QCheckBox*>("checkBox_delete"), Qt::LeftButton);
            if (gesture == "escape")
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                QTest::mouseClick(d.findChild<QPushButton*>(gesture), Qt::LeftButton);
        });
        QCOMPARE(got, result);
        QCOMPARE(dialog.IsDeleteProject(), deleteFiles);
    }
};

TAVRIN_TEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
