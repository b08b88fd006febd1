#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include "common/mymessagebox.h"
#include "common/seams.h"
#include "tests/common/manageddisplay.h"
#include "tests/common/testmain.h"

Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

namespace {

// What the test does to the real box once it is up.
// Return and Escape go to the box, or (the ...Focus ones) to the widget with
// the keyboard focus as real key presses do, after the focus was moved to a
// button (ReturnOnYes, ReturnOnCancel) or by the keys (Tab, an arrow) that
// move it.
enum class Gesture { Return, Escape, CloseWindow, ClickYes, ClickNo, ClickCancel,
                     ReturnOnFocus, EscapeOnFocus, ReturnOnYes, ReturnOnCancel,
                     EnterOnFocus, TabReturn, TabTabReturn, BacktabReturn, RightReturn, TabEnter,
                     ReturnStaysEscape };

struct SeenBox {
    QStringList buttonTexts;
    QString defaultName;
    QString focusName;      // the widget with the keyboard when the box came up
    QString pressedDefault; // the default button as Return was pressed
    bool defaultDrawn = false;  // the default button has a look of its own
    QString labelText;
    QString title;
    bool stayed = false;  // still open after a gesture that answers nothing
};

// A key typed where the keyboard is: the window with it, there the widget.
void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow* window = QGuiApplication::focusWindow();
    QVERIFY(window);
    QTest::keyClick(window, key, modifiers);
}

// Shows the real box, performs `gesture` on it from the event loop and
// returns the answer; `seen` describes the box as it was shown.
QMessageBox::StandardButton runBox(const QString& text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton def, Gesture gesture, SeenBox* seen)
{
    QTimer::singleShot(0, [=] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        auto* box = qobject_cast<MyMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        seen->focusName = QApplication::focusWidget()->objectName();
        const auto list = box->findChildren<QPushButton*>();
        for (QPushButton* b : list) {
            seen->buttonTexts << b->text();
            if (b->isDefault()) {
                seen->defaultName = b->objectName();
                const QImage asDefault = b->grab().toImage();
                b->setDefault(false);
                seen->defaultDrawn = b->grab().toImage() != asDefault;
                b->setDefault(true);
            }
        }
        seen->labelText = box->findChild<QLabel*>("_label_content")->text();
        seen->title = box->windowTitle();
        auto click = [&](const char* name) {
            auto* b = box->findChild<QPushButton*>(name);
            QVERIFY2(b, name);
            QTest::mouseClick(b, Qt::LeftButton);
        };
        auto keyOn = [&](const char* name, Qt::Key key) {
            if (name) {
                auto* b = box->findChild<QPushButton*>(name);
                QVERIFY2(b, name);
                b->setFocus(Qt::TabFocusReason);
            }
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focus, key);
        };
        auto pressed = [&] {
            for (QPushButton* b : box->findChildren<QPushButton*>()) {
                if (b->isDefault())
                    seen->pressedDefault = b->objectName();
            }
        };
        auto keys = [&](std::initializer_list<Qt::Key> moves, Qt::Key last, Qt::KeyboardModifiers modifiers) {
            for (Qt::Key key : moves)
                typeKey(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            pressed();
            typeKey(last, modifiers);
        };
        switch (gesture) {
        case Gesture::EnterOnFocus: keys({}, Qt::Key_Enter, Qt::KeypadModifier); break;
        case Gesture::TabReturn: keys({Qt::Key_Tab}, Qt::Key_Return, Qt::NoModifier); break;
        case Gesture::TabTabReturn: keys({Qt::Key_Tab, Qt::Key_Tab}, Qt::Key_Return, Qt::NoModifier); break;
        case Gesture::BacktabReturn: keys({Qt::Key_Backtab}, Qt::Key_Return, Qt::NoModifier); break;
        case Gesture::RightReturn: keys({Qt::Key_Right}, Qt::Key_Return, Qt::NoModifier); break;
        case Gesture::TabEnter: keys({Qt::Key_Tab}, Qt::Key_Enter, Qt::KeypadModifier); break;
        case Gesture::ReturnStaysEscape:
            // Return where the keyboard is answers nothing: the box stays.
            typeKey(Qt::Key_Return);
            seen->stayed = box->isVisible() && QApplication::activeModalWidget() == box;
            typeKey(Qt::Key_Escape);
            break;
        case Gesture::ReturnOnFocus: keyOn(nullptr, Qt::Key_Return); break;
        case Gesture::EscapeOnFocus: keyOn(nullptr, Qt::Key_Escape); break;
        case Gesture::ReturnOnYes: keyOn("_button_yes", Qt::Key_Return); break;
        case Gesture::ReturnOnCancel: keyOn("_button_cancel", Qt::Key_Return); break;
        case Gesture::Return: QTest::keyClick(box, Qt::Key_Return); break;
        case Gesture::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        case Gesture::CloseWindow: box->close(); break;
        case Gesture::ClickYes: click("_button_yes"); break;
        case Gesture::ClickNo: click("_button_no"); break;
        case Gesture::ClickCancel: click("_button_cancel"); break;
        }
    });
    return MyMessageBox::information(nullptr, "tip", text, buttons, def);
}

} // namespace

class tst_MyMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void init() { Seams::messageBox = nullptr; }
    void cleanup() { MessageBoxScript::installStrict(); }

    void lineBreaks_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("empty") << 0 << QList<int>{0};
        QTest::newRow("30 stays one line") << 30 << QList<int>{30};
        QTest::newRow("31 gives 30 and 1") << 31 << QList<int>{30, 1};
        QTest::newRow("60 gives two lines") << 60 << QList<int>{30, 30};
        QTest::newRow("65 gives three lines") << 65 << QList<int>{30, 30, 5};
    }

    void lineBreaks()
    {
        QFETCH(int, length);
        QFETCH(QList<int>, lines);
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar('a' + i % 26);
        const QStringList got = MyMessageBox::breakText(text).split('\n');
        QList<int> sizes;
        for (const QString& l : got)
            sizes << l.size();
        QCOMPARE(sizes, lines);
        QCOMPARE(got.join(QString()), text);
    }

    // A line breaks at its last space within 30 characters, the space giving
    // way to the break; a word longer than a line, or text without spaces
    // (Chinese), breaks after 30 characters; a line feed of the text starts
    // a new count.
    void breaksBetweenWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a question in words")
            << "Tavrin received data it cannot read. Make sure the app on the phone is the latest version. "
               "Tavrin needs to restart; restart now?"
            << QStringList{"Tavrin received data it cannot", "read. Make sure the app on the",
                           "phone is the latest version.", "Tavrin needs to restart;", "restart now?"};
        QTest::newRow("a path without spaces")
            << "Do you want to save the changes to the file (/home/u/work/Demo/qmr/src/main.lua)?"
            << QStringList{"Do you want to save the", "changes to the file", "(/home/u/work/Demo/qmr/src/mai",
                           "n.lua)?"};
        QTest::newRow("a line feed starts a new count")
            << "Renaming the file failed.\nFile name too long"
            << QStringList{"Renaming the file failed.", "File name too long"};
        QTest::newRow("a space as the 31st character")
            << QString(30, 'y') + " tail" << QStringList{QString(30, 'y'), "tail"};
        QTest::newRow("a word longer than a line") << "a " + QString(40, 'x')
                                                   << QStringList{"a", QString(30, 'x'), QString(10, 'x')};
        QTest::newRow("a space only at the start") << " " + QString(35, 'x')
                                                   << QStringList{" " + QString(29, 'x'), QString(6, 'x')};
        const QString chinese = QString::fromUtf8("工程文件已在磁盘上被修改，是否重新加载？请先保存当前的修改内容，否则将会丢失。");
        QTest::newRow("Chinese, no spaces") << chinese << QStringList{chinese.left(30), chinese.mid(30)};
        const QString face = QString::fromUtf8("\U0001F600");
        QTest::newRow("never inside a character")
            << QString(29, 'a') + face + "b" << QStringList{QString(29, 'a'), face + "b"};
        QTest::newRow("a last line feed of its own") << "abc\n" << QStringList{"abc", ""};
        // No line starts with closing punctuation: the character before it
        // goes to the next line too, or the break moves to an earlier space.
        const QString question = QString::fromUtf8("现在放弃这些修改并退出吗？（“否”继续等待，“取消”返回程序。）");
        QTest::newRow("Chinese, a full stop and a bracket at the 31st character")
            << question << QStringList{question.left(29), question.mid(29)};
        const QString comma = QString(30, QChar(0x5b57)) + QString::fromUtf8("，后面");
        QTest::newRow("Chinese, a comma as the 31st character")
            << comma << QStringList{comma.left(29), comma.mid(29)};
        QTest::newRow("a space before a full stop is no break")
            << QString(20, 'a') + " " + QString(8, 'b') + " ." + QString(5, 'c')
            << QStringList{QString(20, 'a'), QString(8, 'b') + " ." + QString(5, 'c')};
        QTest::newRow("closing punctuation only: broken where it must")
            << QString(35, QChar(0x3002)) << QStringList{QString(30, QChar(0x3002)), QString(5, QChar(0x3002))};
    }

    void breaksBetweenWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(MyMessageBox::breakText(text).split('\n'), lines);
    }

    // A long text shows its first 30 lines (broken and its own) and how
    // much was left out: a megabyte error text neither freezes the box nor
    // pushes its buttons off the screen.
    void longTextsShowTheirStart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString row(30, 'r');
        QString thirty;
        for (int i = 0; i < 30; ++i)
            thirty += (i ? "\n" : "") + row;
        QTest::newRow("900 characters: 30 full lines") << QString(900, 'r') << thirty;
        QTest::newRow("901 characters") << QString(901, 'r') << thirty + "\n(1 more characters left out)";
        QTest::newRow("a megabyte") << QString(1 << 20, 'r')
                                    << thirty + QString("\n(%1 more characters left out)").arg((1 << 20) - 900);
        // Its own line feeds count as lines, each line of its own whole.
        QString feeds;
        QStringList first30;
        for (int i = 0; i < 40; ++i) {
            feeds += QString("line %1\n").arg(i, 2, 10, QChar('0'));
            if (i < 30)
                first30 << QString("line %1").arg(i, 2, 10, QChar('0'));
        }
        QTest::newRow("40 short lines of its own")
            << feeds << first30.join('\n') + "\n(80 more characters left out)";
        QTest::newRow("a last line feed after 30 lines") << QString(899, 'r') + "\n" << thirty.chopped(1);
    }

    void longTextsShowTheirStart()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(MyMessageBox::breakText(text), shown);
    }

    void answers_data()
    {
        QTest::addColumn<QMessageBox::StandardButtons>("buttons");
        QTest::addColumn<QMessageBox::StandardButton>("def");
        QTest::addColumn<int>("gesture");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("defaultName");

        using MB = QMessageBox;
        const QStringList ok{"ok"}, yn{"yes", "no"}, ync{"yes", "no", "cancel"};
        QTest::newRow("ok: button") << MB::StandardButtons(MB::Ok) << MB::NoButton << int(Gesture::ClickYes) << MB::Ok << ok << "_button_yes";
        QTest::newRow("ok: Return") << MB::StandardButtons(MB::Ok) << MB::NoButton << int(Gesture::Return) << MB::Ok << ok << "_button_yes";
        QTest::newRow("ok: Escape answers No") << MB::StandardButtons(MB::Ok) << MB::NoButton << int(Gesture::Escape) << MB::No << ok << "_button_yes";
        QTest::newRow("ok: closed answers No") << MB::StandardButtons(MB::Ok) << MB::NoButton << int(Gesture::CloseWindow) << MB::No << ok << "_button_yes";
        QTest::newRow("yes/no default yes: Return") << (MB::Yes | MB::No) << MB::Yes << int(Gesture::Return) << MB::Yes << yn << "_button_yes";
        QTest::newRow("yes/no default no: Return") << (MB::Yes | MB::No) << MB::No << int(Gesture::Return) << MB::No << yn << "_button_no";
        QTest::newRow("yes/no: closed answers No") << (MB::Yes | MB::No) << MB::No << int(Gesture::CloseWindow) << MB::No << yn << "_button_no";
        QTest::newRow("yes/no: no button") << (MB::Yes | MB::No) << MB::Yes << int(Gesture::ClickNo) << MB::No << yn << "_button_yes";
        QTest::newRow("yes/no/cancel: closed answers Cancel") << (MB::Yes | MB::No | MB::Cancel) << MB::Yes << int(Gesture::CloseWindow) << MB::Cancel << ync << "_button_yes";
        QTest::newRow("yes/no/cancel: Escape answers Cancel") << (MB::Yes | MB::No | MB::Cancel) << MB::Yes << int(Gesture::Escape) << MB::Cancel << ync << "_button_yes";
        QTest::newRow("yes/no/cancel: cancel button") << (MB::Yes | MB::No | MB::Cancel) << MB::Yes << int(Gesture::ClickCancel) << MB::Cancel << ync << "_button_yes";
        QTest::newRow("yes/no/cancel: yes button") << (MB::Yes | MB::No | MB::Cancel) << MB::Yes << int(Gesture::ClickYes) << MB::Yes << ync << "_button_yes";
        // The box opens with the keyboard on its default button, so Return
        // at once gives the default; once the user moves the focus to
        // another button, Return presses that one.  Escape closes the box
        // without a button.
        QTest::newRow("yes/no default no: Return where the focus is") << (MB::Yes | MB::No) << MB::No << int(Gesture::ReturnOnFocus) << MB::No << yn << "_button_no";
        QTest::newRow("yes/no default no: Return with the focus on yes") << (MB::Yes | MB::No) << MB::No << int(Gesture::ReturnOnYes) << MB::Yes << yn << "_button_no";
        QTest::newRow("yes/no default yes: Return where the focus is") << (MB::Yes | MB::No) << MB::Yes << int(Gesture::ReturnOnFocus) << MB::Yes << yn << "_button_yes";
        QTest::newRow("yes/no default yes: Enter where the focus is") << (MB::Yes | MB::No) << MB::Yes << int(Gesture::EnterOnFocus) << MB::Yes << yn << "_button_yes";
        QTest::newRow("yes/no/cancel: Return with the focus on cancel") << (MB::Yes | MB::No | MB::Cancel) << MB::Yes << int(Gesture::ReturnOnCancel) << MB::Cancel << ync << "_button_yes";
        // "Are you sure to delete the file" (yes by default): Tab to no.
        QTest::newRow("yes/no default yes: Tab to no, Return") << (MB::Yes | MB::No) << MB::Yes << int(Gesture::TabReturn) << MB::No << yn << "_button_yes";
        QTest::newRow("yes/no default yes: Tab to no, Enter") << (MB::Yes | MB::No) << MB::Yes << int(Gesture::TabEnter) << MB::No << yn << "_button_yes";
        QTest::newRow("yes/no default yes: an arrow to no, Return") << (MB::Yes | MB::No) << MB::Yes << int(Gesture::RightReturn) << MB::No << yn << "_button_yes";
        QTest::newRow("yes/no default no: Shift+Tab to yes, Return") << (MB::Yes | MB::No) << MB::No << int(Gesture::BacktabReturn) << MB::Yes << yn << "_button_no";
        QTest::newRow("yes/no/cancel: Tab twice to cancel, Return") << (MB::Yes | MB::No | MB::Cancel) << MB::Yes << int(Gesture::TabTabReturn) << MB::Cancel << ync << "_button_yes";
        QTest::newRow("yes/no/cancel: Escape where the focus is") << (MB::Yes | MB::No | MB::Cancel) << MB::Yes << int(Gesture::EscapeOnFocus) << MB::Cancel << ync << "_button_yes";
        QTest::newRow("yes/no default no: Escape where the focus is") << (MB::Yes | MB::No) << MB::No << int(Gesture::EscapeOnFocus) << MB::No << yn << "_button_no";
        QTest::newRow("yes|ok: one ok button answering Yes") << (MB::Yes | MB::Ok) << MB::NoButton << int(Gesture::ClickYes) << MB::Yes << ok << "_button_yes";
    }

    void answers()
    {
        QFETCH(QMessageBox::StandardButtons, buttons);
        QFETCH(QMessageBox::StandardButton, def);
        QFETCH(int, gesture);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QStringList, texts);
        QFETCH(QString, defaultName);

        SeenBox seen;
        const QString text(45, 'm');
        QCOMPARE(runBox(text, buttons, def, Gesture(gesture), &seen), answer);
        QCOMPARE(seen.buttonTexts, texts);
        QCOMPARE(seen.defaultName, defaultName);
        // Opened with the keyboard on the default, which is drawn as one.
        QCOMPARE(seen.focusName, defaultName);
        QVERIFY(seen.defaultDrawn);
        // The button Return pressed was drawn as the default when it was.
        if (!seen.pressedDefault.isEmpty()) {
            const QString pressedName = answer == QMessageBox::No ? "_button_no"
                                        : answer == QMessageBox::Cancel ? "_button_cancel" : "_button_yes";
            QCOMPARE(seen.pressedDefault, pressedName);
        }
        QCOMPARE(seen.labelText, QString(30, 'm') + "\n" + QString(15, 'm'));
        QCOMPARE(seen.title, QString("tip"));
        // The box is gone once information returns.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // A question that names no default (the box that waits for the
    // bookmark database: waiting is what it does) opens with the keyboard
    // in its text, no button looks like the default, and Return answers
    // nothing until the user moves to a button.
    void questionWithoutADefault_data()
    {
        QTest::addColumn<int>("gesture");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("Return stays, Escape: cancel") << int(Gesture::ReturnStaysEscape) << QMessageBox::Cancel;
        QTest::newRow("Tab to yes, Return: yes") << int(Gesture::TabReturn) << QMessageBox::Yes;
        QTest::newRow("closed: cancel") << int(Gesture::CloseWindow) << QMessageBox::Cancel;
    }

    void questionWithoutADefault()
    {
        QFETCH(int, gesture);
        QFETCH(QMessageBox::StandardButton, answer);
        SeenBox seen;
        QCOMPARE(runBox(QStringLiteral("wait"), QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::NoButton,
                        Gesture(gesture), &seen),
                 answer);
        QCOMPARE(seen.buttonTexts, (QStringList{"yes", "cancel"}));
        QCOMPARE(seen.focusName, QStringLiteral("_label_content"));
        QVERIFY(seen.defaultName.isEmpty());
        if (Gesture(gesture) == Gesture::ReturnStaysEscape)
            QVERIFY(seen.stayed);
    }

    void hookAnswersWithoutShowingABox()
    {
        MessageBoxScript script;
        script.answer(QMessageBox::No);
        QCOMPARE(MyMessageBox::information(nullptr, "tip", "really?", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
                 QMessageBox::No);
        QCOMPARE(script.calls().size(), 1);
        QCOMPARE(script.calls().first().title, QString("tip"));
        QCOMPARE(script.calls().first().text, QString("really?"));
        QCOMPARE(script.calls().first().defaultButton, QMessageBox::Yes);
        QCOMPARE(script.unexpected(), 0);
    }
};

TAVRIN_TEST_MAIN_WITH(tst_MyMessageBox, ManagedDisplay::startIfAsked())
#include "tst_mymessagebox.moc"
