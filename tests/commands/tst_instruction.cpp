// The help pop-up: the reformatting of a description with its parameter
// table, filling and sizing, copying the example, closing on leave.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "common/instruction.h"
#include "tests/common/testmain.h"

// Each test builds its own pop-up with no parent and drives it through public calls, child labels
// found by object name, and synthetic input.
class tst_Instruction : public QObject
{
    Q_OBJECT
private slots:
    void formatContentText_data();
    void formatContentText();
    void setStringList_data();
    void setStringList();
    void tooFewPartsChangeNothing();
    void copyTakesTheExampleBelowItsHeading_data();
    void copyTakesTheExampleBelowItsHeading();
    void leaveCloses();
};

void tst_Instruction::formatContentText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("formatted");
    // With a centred alignment row second, that row is dropped, the header keeps only its first
    // cell, and each data row becomes first cell, " : ", second, " , ", third and a space:
    // "|x|int|abscissa|" gives "x : int , abscissa ".
    QTest::newRow("table of two rows")
        << "Tap a point.\r\n|param|type|desc|\r\n|:-:|:-:|:-:|\r\n|x|int|abscissa|\r\n|y|int|ordinate|"
        << "Tap a point.\r\nparam : \r\nx : int , abscissa \r\ny : int , ordinate ";
    QTest::newRow("no bar: unchanged") << "Returns: the colour, or nil." << "Returns: the colour, or nil.";
    // An alignment row that is not ":-:" in all three columns is kept: the header keeps all three
    // cells, the alignment row itself goes through the cell formatting, and the result is pinned
    // here.
    QTest::newRow("alignment row not three centred columns")
        << "D\r\n|a|b|c|\r\n|:-|:-|:-|\r\n|x|int|v|"
        << "D\r\na : b , c \r\n:- : : - , : - , \r\nx : int , v ";
    // Cells of non-Latin text take the same path; nothing depends on character width.
    QTest::newRow("Chinese cells")
        << "点击\r\n|参数|类型|说明|\r\n|:-:|:-:|:-:|\r\n|x|int|列|"
        << "点击\r\n参数 : \r\nx : int , 列 ";
}

void tst_Instruction::formatContentText()
{
    QFETCH(QString, text);
    QFETCH(QString, formatted);
    QCOMPARE(Instruction::FormatContentText(text), formatted);
}

void tst_Instruction::setStringList_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("lexer");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("example");
    // Parts are read by position: index 1 fills the lexer label, 2 is the description, 3 the
    // parameter table appended after "\r\n" once formatted, and 4 the example; indices 0 and 5
    // reach no label.
    QTest::newRow("full record")
        << QStringList{"tap", "nil tap(int x, int y)", "Taps.", "|p|t|d|\r\n|:-:|:-:|:-:|\r\n|x|int|column|", "tap(1, 2)", "function"}
        << "lexer:\nnil tap(int x, int y)" << "Taps.\r\np : \r\nx : int , column " << "example:\ntap(1, 2)";
    // With an empty table the description stays alone, without the "\r\n" that a table would
    // bring.
    QTest::newRow("empty parameters add no line break")
        << QStringList{"f", "nil f()", "Does.", "", "f()", ""} << "lexer:\nnil f()" << "Does." << "example:\nf()";
    // Three parts are enough; parts 3 and 4 then read as empty, so the example label holds its
    // heading only.
    QTest::newRow("three parts: the rest reads empty")
        << QStringList{"f", "nil f()", "Does."} << "lexer:\nnil f()" << "Does." << "example:\n";
}

void tst_Instruction::setStringList()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, lexer);
    QFETCH(QString, description);
    QFETCH(QString, example);
    Instruction popup(nullptr);
    // Moving first shows that the returned rectangle keeps the pop-up's position and only resizes
    // it.
    popup.move(40, 50);
    const QRect rect = popup.setStringList("tap", "touch", parts);
    QCOMPARE(popup.findChild<QLabel*>("_content_lexer")->text(), lexer);
    QCOMPARE(popup.findChild<QLabel*>("_content_instruction")->text(), description);
    QCOMPARE(popup.findChild<QLabel*>("_content_example")->text(), example);
    QCOMPARE(popup.name(), QString("tap"));
    QCOMPARE(popup.category(), QString("touch"));
    // Width stays; height is the three texts' heights plus the button's 30.
    int height = 30;
    // Labels are measured at 378, the fixed width 398 less 20; label heights of 20, 40 and 20
    // would give a rectangle 398 by 110.
    for (const char* name : {"_content_lexer", "_content_instruction", "_content_example"})
        height += popup.findChild<QLabel*>(name)->heightForWidth(398 - 20);
    QCOMPARE(rect, QRect(QPoint(40, 50), QSize(398, height)));
    QCOMPARE(popup.geometry(), rect);
    // Filling and resizing must not show the pop-up.
    QVERIFY(!popup.isVisible());
}

void tst_Instruction::tooFewPartsChangeNothing()
{
    Instruction popup(nullptr);
    popup.setStringList("a", "g", {"a", "nil a()", "A.", "", "a()", ""});
    const QRect before = popup.geometry();
    // Two parts are fewer than the three required: the call returns the current geometry and keeps
    // the earlier name and labels.
    QCOMPARE(popup.setStringList("b", "h", {"b", "nil b()"}), before);
    QCOMPARE(popup.name(), QString("a"));
    QCOMPARE(popup.findChild<QLabel*>("_content_example")->text(), QString("example:\na()"));
}

void tst_Instruction::copyTakesTheExampleBelowItsHeading_data()
{
    QTest::addColumn<QString>("example");
    QTest::newRow("several lines") << "local p = Point(1, 2)\n\nlog(p.x)";
    QTest::newRow("empty") << "";
}

void tst_Instruction::copyTakesTheExampleBelowItsHeading()
{
    QFETCH(QString, example);
    Instruction popup(nullptr);
    popup.setStringList("Point", "point", {"Point", "table Point(int x, int y)", "Makes.", "", example, ""});
    // Presetting the clipboard proves the copy writes it even for an empty example, which must
    // replace "before" with an empty text.
    QApplication::clipboard()->setText("before");
    QSignalSpy copied(&popup, &Instruction::copyCommand);
    QTest::mouseClick(popup.findChild<QPushButton*>("_button_copy"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), example);
    QCOMPARE(copied.count(), 1);
    // The signal carries the name and category passed to setStringList, not the parts.
    QCOMPARE(copied.first(), QVariantList({"Point", "point"}));
}

void tst_Instruction::leaveCloses()
{
    Instruction popup(nullptr);
    popup.show();
    QVERIFY(popup.isVisible());
    QVERIFY(popup.windowFlags() & Qt::FramelessWindowHint);
    QEvent leave(QEvent::Leave);
    // Leaving the pop-up hides it by itself; the frameless window has no title bar to close it
    // with.
    QApplication::sendEvent(&popup, &leave);
    QVERIFY(!popup.isVisible());
}

TAVRIN_TEST_MAIN(tst_Instruction)
#include "tst_instruction.moc"
