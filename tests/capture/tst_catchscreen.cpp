// The colour picker: filling and clearing its point rows, the area, code
// generation and the code test as the user drives them, the result list,
// the thresholding preview and the drag over the check column.

#include "tests/common/manageddisplay.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/programstyle.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QMenu>
#include <QScreen>

#include "capture/codetestrunner.h"
#include "capture/findmulticolorresultdlg.h"
#include "capture/mycatchscreen.h"
#include "capture/myoverview.h"
#include "capture/mygraphicsview.h"
#include "capture/pictureedit.h"
#include "common/seams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 40 x 30 grey; black at (2,3) and (5,5), near-black (12,12,12) at (7,7),
// red at (10,10) with green two to its right.
QImage fixture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    image.setPixel(2, 3, qRgb(0, 0, 0));
    image.setPixel(5, 5, qRgb(0, 0, 0));
    image.setPixel(7, 7, qRgb(12, 12, 12));
    image.setPixel(10, 10, qRgb(255, 0, 0));
    image.setPixel(12, 10, qRgb(0, 255, 0));
    return image;
}

struct Fixture
{
    QTemporaryDir dir;
    PictureEdit window{nullptr, nullptr};
    MyCatchScreen* picker = nullptr;

    explicit Fixture(bool withPicture = true)
    {
        // Code tests end by their code, not because the machine is slow;
        // a test that wants the time limit sets a short one.
        Seams::setInterval(QStringLiteral("CodeTest.time"), 600000);
        picker = window.colourPicker();
        if (withPicture) {
            fixture().save(dir.filePath("f.png"));
            window.addPicture(dir.filePath("f.png"));
        }
    }

    // "N:coordinate|cast|checked" for every row with text or a check.
    QString rows() const
    {
        QStringList out;
        for (int row = 1; row <= MyCatchScreen::kRows; ++row) {
            const QString coordinate = picker->coordinateEdit(row)->text();
            const QString cast = picker->castEdit(row)->text();
            const bool checked = picker->useCheck(row)->isChecked();
            if (!coordinate.isEmpty() || !cast.isEmpty() || checked)
                out << QStringLiteral("%1:%2|%3|%4").arg(row).arg(coordinate, cast).arg(checked ? "on" : "off");
        }
        return out.join(QLatin1Char(' '));
    }
};

QStringList texts(const MessageBoxScript& boxes)
{
    QStringList list;
    for (const MessageBoxCall& call : boxes.calls())
        list << call.text;
    return list;
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject
{
    int count = 0;
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Lets code blocked opening the pipe go on: opens it for writing once the
// code is opening it for reading (or once no test process is left that could).
// The code may stop right after its open returns, so a write may find no
// reader: that is no failure here.
void releaseFifo(const QByteArray& fifo, CodeTestRunner* runner)
{
    ::signal(SIGPIPE, SIG_IGN);
    bool released = false;
    const auto release = [&] {
        if (!released) {
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released = true;
                const ssize_t written = ::write(fd, "done", 4);
                Q_UNUSED(written);
                ::close(fd);
            }
        }
        return released || runner->processCount() == 0;
    };
    QTRY_VERIFY(release());
}

QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class tst_CatchScreen : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void rows_data();
    void rows();
    void rereadColours();
    void pixelReadOut();
    void area_data();
    void area();
    void generate();
    void generateMessages();
    void formatChoiceKept();
    void codeTest_data();
    void codeTest();
    void codeTestRunsOffTheWindow();
    void codeTestOverdue();
    void codeTestEndsWithTheWindow();
    void codeTestStopsWhenTheToolGoes_data();
    void codeTestStopsWhenTheToolGoes();
    void testKeyOpensTheClosedTool();
    void resultListCoversNothingInUse_data();
    void resultListCoversNothingInUse();
    void resultListPlaceWithoutRoom_data();
    void resultListPlaceWithoutRoom();
    void longResultIsCut();
    void resultListPinsAndUnpins_data();
    void resultListPinsAndUnpins();
    void thresholding_data();
    void thresholding();
    void thresholdingOutsideThePicture();
    void thresholdingZoomAndSave();
    void dragOverTheCheckColumn();
    void keysReachTheView();
};

void tst_CatchScreen::cleanup()
{
    Seams::reset();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
}

void tst_CatchScreen::rows_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("slot -1 fills rows in order")
        << QStringList{"pick 1 2 #000000 -1", "pick 3 4 #ff0000 -1", "pick 5 6 #00ff00 -1"}
        << "1:1,2,0x000000|0x000000|on 2:3,4,0xff0000|0x000000|on 3:5,6,0x00ff00|0x000000|on";
    QTest::newRow("a given slot, also past empty rows")
        << QStringList{"pick 1 2 #000000 5"} << "5:1,2,0x000000|0x000000|on";
    QTest::newRow("a pick overwrites its row and resets the cast")
        << QStringList{"pick 1 2 #000000 5", "cast 5 0x101010", "pick 7 8 #0000ff 5"}
        << "5:7,8,0x0000ff|0x000000|on";
    QTest::newRow("slots 0, 21 and -2 do nothing")
        << QStringList{"pick 1 2 #000000 0", "pick 1 2 #000000 21", "pick 1 2 #000000 -2"} << "";
    QTest::newRow("truncated position, lower-case colour")
        << QStringList{"pick 10.9 20.2 #ff0010 -1"} << "1:10,20,0xff0010|0x000000|on";
    QTest::newRow("clearing a row unchecks it")
        << QStringList{"pick 1 2 #000000 -1", "pick 3 4 #000000 -1", "clear 1"} << "2:3,4,0x000000|0x000000|on";
    QTest::newRow("Shift+Delete clears the checked rows")
        << QStringList{"pick 1 2 #000000 -1", "pick 3 4 #000000 -1", "pick 5 6 #000000 -1", "uncheck 2", "delete checked"}
        << "2:3,4,0x000000|0x000000|off";
    QTest::newRow("Control+Shift+Delete clears all")
        << QStringList{"pick 1 2 #000000 -1", "pick 3 4 #000000 -1", "uncheck 2", "delete all"} << "";
    QTest::newRow("check all, then clear one")
        << QStringList{"check all", "clear 4"}
        << "1:||on 2:||on 3:||on 5:||on 6:||on 7:||on 8:||on 9:||on 10:||on 11:||on 12:||on 13:||on 14:||on 15:||on "
           "16:||on 17:||on 18:||on 19:||on 20:||on";
}

void tst_CatchScreen::rows()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    Fixture f;
    for (const QString& step : steps) {
        const QStringList w = step.split(QLatin1Char(' '));
        if (w[0] == QLatin1String("pick"))
            f.picker->updatePoint(QPointF(w[1].toDouble(), w[2].toDouble()), QColor(w[3]), w[4].toInt());
        else if (w[0] == QLatin1String("cast"))
            f.picker->castEdit(w[1].toInt())->setText(w[2]);
        else if (w[0] == QLatin1String("clear"))
            f.picker->clearButton(w[1].toInt())->click();
        else if (w[0] == QLatin1String("uncheck"))
            f.picker->useCheck(w[1].toInt())->setChecked(false);
        else if (step == QLatin1String("delete checked"))
            f.picker->onDeleSelPoint(false);
        else if (step == QLatin1String("delete all"))
            f.picker->onDeleSelPoint(true);
        else if (step == QLatin1String("check all"))
            f.picker->form()._check_all->click();
    }
    QCOMPARE(f.rows(), expected);
}

void tst_CatchScreen::rereadColours()
{
    Fixture f;
    f.picker->coordinateEdit(1)->setText(QStringLiteral("10，10，0x123456"));  // full-width commas
    f.picker->castEdit(1)->setText(QStringLiteral("0x050505"));
    f.picker->coordinateEdit(2)->setText(QStringLiteral("100,100,0xffffff"));  // outside the picture
    f.picker->coordinateEdit(3)->setText(QStringLiteral("1,2"));               // too few parts
    f.picker->OnUpdateSelectPointColor();
    QCOMPARE(f.rows(), QStringLiteral("1:10,10,0xff0000|0x050505|off 2:100,100,0x000000||off 3:1,2||off"));

    Fixture empty(false);
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    empty.picker->OnUpdateSelectPointColor();
    QCOMPARE(texts(boxes), QStringList{"please open a picture first"});
}

void tst_CatchScreen::pixelReadOut()
{
    Fixture f;
    QImage patch(21, 21, QImage::Format_RGB32);
    patch.fill(Qt::black);
    patch.setPixel(10, 10, qRgb(255, 0, 16));
    f.picker->setPicture(QPointF(10.9, 20.2), patch);
    QCOMPARE(f.picker->form()._line_coord->text(), QStringLiteral("10,20"));
    QCOMPARE(f.picker->form()._line_color->text(), QStringLiteral("0xff0010"));
    QCOMPARE(f.picker->form()._label_r->text(), QStringLiteral("255"));
    QCOMPARE(f.picker->form()._label_b->text(), QStringLiteral("16"));
    QCOMPARE(f.picker->form()._over_view->magnifierPatch(), patch);
    // The read-out has room for every colour, whatever its digits.
    QLabel* colour = f.picker->form()._line_color;
    for (const QChar digit : QStringLiteral("0123456789abcdef")) {
        const QString text = QStringLiteral("0x") + QString(6, digit);
        QVERIFY2(colour->fontMetrics().horizontalAdvance(text) <= colour->contentsRect().width(), qPrintable(text));
    }

    // A typed position and Return centre the view on it.
    QSignalSpy location(f.picker, &MyCatchScreen::location);
    f.picker->form()._line_coord->setText(QStringLiteral("12,34"));
    QTest::keyClick(f.picker->form()._line_coord, Qt::Key_Return);
    QCOMPARE(location.count(), 1);
    QCOMPARE(location.at(0), (QList<QVariant>{12, 34, false}));
    f.picker->form()._line_coord->setText(QStringLiteral("12,"));
    QTest::keyClick(f.picker->form()._line_coord, Qt::Key_Return);
    QCOMPARE(location.count(), 1);
}

void tst_CatchScreen::area_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("selected");  // invalid: unchanged
    QTest::newRow("four numbers") << "1,2,10,5" << QSize(10, 5);
    QTest::newRow("blanks anywhere") << "1 , 2 , 10 , 5" << QSize(10, 5);
    QTest::newRow("three numbers are ignored") << "1,2,10" << QSize();
    QTest::newRow("a minus sign is ignored") << "-1,2,10,5" << QSize();
    QTest::newRow("reaching past the edge keeps its size") << "30,20,20,20" << QSize(20, 20);
    QTest::newRow("a size bounded by the picture's") << "30,20,100,100" << QSize(40, 30);
    QTest::newRow("huge numbers bounded, no overflow") << "0,0,99999999999,99999999999" << QSize(40, 30);
    QTest::newRow("numbers past 64 bits bounded") << "99999999999999999999,0,99999999999999999999,5" << QSize(40, 5);
    QTest::newRow("beside the picture") << "50,50,10,10" << QSize(10, 10);
}

void tst_CatchScreen::area()
{
    QFETCH(QString, text);
    QFETCH(QSize, selected);
    Fixture f;
    f.picker->form()._line_area->setText(QStringLiteral("0,0,4,4"));
    QCOMPARE(f.picker->selectedAreaImage().size(), QSize(4, 4));
    f.picker->form()._line_area->setText(text);
    if (selected.isValid())
        QCOMPARE(f.picker->selectedAreaImage().size(), selected);
    else
        QCOMPARE(f.picker->selectedAreaImage().size(), QSize(4, 4));

    // A rectangle from the view fills the area and the labels; a null one
    // changes nothing.
    f.picker->getSelectArea(QRect(QPoint(5, 6), QPoint(14, 25)));
    QCOMPARE(f.picker->form()._line_area->text(), QStringLiteral("5,6,10,20"));
    QCOMPARE(f.picker->form()._line_width->text(), QStringLiteral("10"));
    QCOMPARE(f.picker->form()._line_height->text(), QStringLiteral("20"));
    f.picker->getSelectArea(QRect());
    QCOMPARE(f.picker->form()._line_area->text(), QStringLiteral("5,6,10,20"));
    f.picker->form()._tool_area->click();
    QCOMPARE(f.picker->form()._line_area->text(), QString());
    QCOMPARE(f.picker->form()._line_width->text(), QStringLiteral("10"));
}

void tst_CatchScreen::generate()
{
    Fixture f;
    f.picker->updatePoint(QPointF(10, 10), QColor(255, 0, 0), -1);
    f.picker->updatePoint(QPointF(12, 10), QColor(0, 255, 0), -1);
    f.picker->form()._combo_format->setCurrentText(QStringLiteral("findColors"));
    f.picker->form()._button_generate_code->click();
    const QString left = f.picker->form()._text_left->toPlainText();
    QVERIFY2(left.contains(QLatin1String("screen.findColors({x = 0, y = 0, width = 40, height = 30}, "
                                         "\"10|10|0xff0000,12|10|0x00ff00\", 95, screen.PRIORITY_DEFAULT, 99)")),
             qPrintable(left));
    QVERIFY(!f.picker->form()._text_right->toPlainText().isEmpty());

    // The copy shortcut generates again and copies.
    f.picker->form()._text_left->clear();
    f.picker->copyShortcut(Qt::Key_L);
    QCOMPARE(QGuiApplication::clipboard()->text(), f.picker->form()._text_left->toPlainText());
    QVERIFY(!QGuiApplication::clipboard()->text().isEmpty());

    // Testing the generated code finds the picked point.
    f.picker->onTestScriptCode(Qt::Key_L);
    QTRY_VERIFY(!f.picker->codeTests()->isRunning());
    QListWidget* list = f.picker->resultList()->list();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("10,10"));
    QVERIFY(f.picker->resultList()->isVisible());
}

void tst_CatchScreen::generateMessages()
{
    MessageBoxScript boxes;
    for (int i = 0; i < 3; ++i)
        boxes.answer(QMessageBox::Ok);
    Fixture empty(false);
    empty.picker->GenerateCode();
    Fixture f;
    f.picker->form()._text_left->setPlainText(QStringLiteral("old"));
    f.picker->GenerateCode();
    QCOMPARE(f.picker->form()._text_left->toPlainText(), QString());
    QCOMPARE(boxes.calls().at(1).title, QStringLiteral("tip"));

    QTemporaryDir programDir;
    QFile script(programDir.filePath("configCatchColor.lua"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("config_names = {'x'} function exeConfig() error('no way', 0) end");
    script.close();
    Seams::setProgramDir(programDir.path());
    f.picker->updatePoint(QPointF(1, 1), QColor(1, 2, 3), -1);
    f.picker->GenerateCode();
    QCOMPARE(texts(boxes), QStringList({"please open a picture first", "please select the color first",
                                        "generate code failed! no way"}));
}

void tst_CatchScreen::formatChoiceKept()
{
    Fixture f;
    f.picker->form()._combo_format->setCurrentText(QStringLiteral("findColors table"));
    f.picker->updateConfig(QSize(40, 30));
    QCOMPARE(f.picker->form()._combo_format->currentText(), QStringLiteral("findColors table"));

    QTemporaryDir programDir;
    QFile script(programDir.filePath("configCatchColor.lua"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("config_names = {'one', 'two'}");
    script.close();
    Seams::setProgramDir(programDir.path());
    f.picker->updateConfig(QSize(40, 30));
    QCOMPARE(f.picker->form()._combo_format->currentText(), QStringLiteral("one"));
}

void tst_CatchScreen::codeTest_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("items");  // "x,y*" when marked as the first picked point
    QTest::addColumn<QString>("message");
    QTest::newRow("point from findColor")
        << "point = screen.findColor({x = 0, y = 0, width = 40, height = 30}, '0|0|0x000000')" << QStringList{"2,3*"} << "";
    QTest::newRow("points from findColors")
        << "points = screen.findColors({x = 0, y = 0, width = 40, height = 30}, '0|0|0x000000', 95)"
        << QStringList{"2,3*", "5,5", "7,7"} << "";
    QTest::newRow("only point when both are set") << "point = {{x = 5, y = 5}} points = {{x = 1, y = 1}}"
                                                  << QStringList{"5,5"} << "";
    QTest::newRow("entries that are no tables are skipped") << "points = {5, {x = 10.5, y = '3'}, 'x'}"
                                                            << QStringList{"0,3"} << "";
    QTest::newRow("nothing set: an empty list") << "local a = 1" << QStringList{} << "";
    QTest::newRow("runs as typed, comments end at the line")
        << "-- the first black pixel\npoint = screen.findColor(Rect(0, 0, 40, 30), '0|0|0x000000')"
        << QStringList{"2,3*"} << "";
    QTest::newRow("a syntax error keeps the previous list")
        << "point = = 1" << QStringList{"9,9"}
        << "The command format is wrong,please check\ncode:1: unexpected symbol near '='";
    QTest::newRow("an endless loop is stopped") << "while true do end" << QStringList{"9,9"}
                                                << "The command format is wrong,please check\ncode:1: the script was stopped";
    QTest::newRow("a field read through __index")
        << "point = {setmetatable({}, {__index = function(t, k) return k == 'x' and 6 or 8 end})}"
        << QStringList{"6,8"} << "";
    QTest::newRow("a metamethod calling the function that reads the result")
        << "point = {setmetatable({}, {__index = function(t, k) debug.getinfo(2, 'f').func() end})}"
        << QStringList{"9,9"} << "The command format is wrong,please check\nC stack overflow";
}

void tst_CatchScreen::codeTest()
{
    QFETCH(QString, code);
    QFETCH(QStringList, items);
    QFETCH(QString, message);
    Fixture f;
    f.picker->updatePoint(QPointF(2, 3), QColor(0, 0, 0), -1);
    f.picker->resultList()->SetResultData({QPoint(9, 9)}, QPoint(-1, -1));
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    // A short time limit for the code that must be stopped, a generous one
    // for the rest; the code stops itself (its message names the line),
    // however long a loaded machine takes to get there.
    const bool endless = message.contains(QLatin1String("the script was stopped"));
    Seams::setInterval(QStringLiteral("CodeTest.time"), endless ? 300 : 600000);
    Seams::setInterval(QStringLiteral("CodeTest.grace"), 600000);
    f.picker->form()._text_right->setPlainText(code);
    f.picker->form().code_test_2->click();
    QTRY_VERIFY(!f.picker->codeTests()->isRunning());
    QStringList got;
    QListWidget* list = f.picker->resultList()->list();
    const QImage marked = QImage(QStringLiteral(":/images/images/sel_mark_icon.png")).convertToFormat(QImage::Format_ARGB32);
    for (int i = 0; i < list->count(); ++i)
        got << list->item(i)->text() + (iconImage(list->item(i)->icon()) == marked ? "*" : "");
    QCOMPARE(got, items);
    if (message.isEmpty()) {
        QCOMPARE(texts(boxes), QStringList());
    } else {
        QCOMPARE(boxes.calls().size(), 1);
        QVERIFY2(boxes.calls().first().text.startsWith(message), qPrintable(boxes.calls().first().text));
    }
}

void tst_CatchScreen::codeTestRunsOffTheWindow()
{
    // The code blocks on a pipe until the test writes to it: meanwhile the
    // window's event loop turns and the window paints.
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    Fixture f;
    f.picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.picker));
    MessageBoxScript boxes;
    CodeTestRunner* runner = f.picker->codeTests();
    const QString waiting = QStringLiteral("local f = io.open('%1') local s = f:read('a') f:close()\n"
                                           "points = {{x = #s, y = 1}}")
                                .arg(QString::fromUtf8(fifo));
    f.picker->form()._text_left->setPlainText(waiting);
    f.picker->form().code_test_1->click();
    QVERIFY(runner->isRunning());

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    PaintCounter paints(f.picker->form()._over_view);
    f.picker->form()._over_view->update();
    QTRY_VERIFY(ticks >= 5 && paints.count >= 1);
    QVERIFY(runner->isRunning());

    // A second test replaces the first: its outcome is shown, the first one's
    // dropped when it comes.
    f.picker->form()._text_right->setPlainText(QStringLiteral("points = {{x = 4, y = 2}}"));
    f.picker->form().code_test_2->click();
    QTRY_VERIFY(!runner->isRunning());
    QListWidget* list = f.picker->resultList()->list();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("4,2"));
    releaseFifo(fifo, runner);
    QTRY_COMPARE(runner->processCount(), 0);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("4,2"));
    QCOMPARE(texts(boxes), QStringList());
}

void tst_CatchScreen::codeTestOverdue()
{
    // A test held where no limit reaches it (a system call) is killed by the
    // runner after the time limit and a grace period, and reported stopped;
    // the next test runs meanwhile.  The test is held in the pipe's open
    // until the end: the report can only be the runner's, and the process
    // ends only by the kill.  (Its time limit leaves the test ample time to
    // reach the pipe; should it not, it stops itself and the test fails,
    // never passes by that.)
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    Fixture f;
    Seams::setInterval(QStringLiteral("CodeTest.time"), 1000 * TestEnv::kWaitScale);
    Seams::setInterval(QStringLiteral("CodeTest.grace"), 100);
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    CodeTestRunner* runner = f.picker->codeTests();
    f.picker->form()._text_left->setPlainText(
        QStringLiteral("local f = io.open('%1') f:read('a') points = {{x = 1, y = 1}}").arg(QString::fromUtf8(fifo)));
    f.picker->form().code_test_1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!runner->isRunning(), 60000);
    QCOMPARE(boxes.calls().size(), 1);
    QVERIFY2(boxes.calls().first().text.startsWith(QLatin1String("The command format is wrong,please check\n"))
                 && boxes.calls().first().text.contains(QLatin1String("the script was stopped: it did not end within")),
             qPrintable(boxes.calls().first().text));
    QTRY_COMPARE(runner->processCount(), 0);
    QCOMPARE(f.picker->resultList()->list()->count(), 0);

    f.picker->form()._text_right->setPlainText(QStringLiteral("points = {{x = 4, y = 2}}"));
    f.picker->form().code_test_2->click();
    QTRY_VERIFY(!runner->isRunning());
    QCOMPARE(f.picker->resultList()->list()->count(), 1);
    QCOMPARE(f.picker->resultList()->list()->item(0)->text(), QStringLiteral("4,2"));
    QCOMPARE(boxes.calls().size(), 1);
}

void tst_CatchScreen::codeTestEndsWithTheWindow()
{
    // Closing the colour tool (as the program's quit does) ends a running
    // test's process: nothing is left behind.
    qint64 process = 0;
    {
        Fixture f;
        f.picker->form()._text_left->setPlainText(QStringLiteral("local n = 0 while true do n = n + 1 end"));
        f.picker->form().code_test_1->click();
        QVERIFY(f.picker->codeTests()->isRunning());
        process = f.picker->codeTests()->processId();
        QVERIFY(process > 0);
    }
    // Killed, and collected at once or by a thread of its own soon after.
    QTRY_VERIFY(::kill(pid_t(process), 0) != 0 && errno == ESRCH);
}

void tst_CatchScreen::codeTestStopsWhenTheToolGoes_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("endless");  // else the code waits on a pipe the test opens
    QTest::addColumn<bool>("stops");
    QTest::newRow("the picker closed") << "close picker" << false << true;
    QTest::newRow("the picker closed, endless code") << "close picker" << true << true;
    QTest::newRow("Escape in the picker") << "escape" << false << true;
    QTest::newRow("the picker's button") << "picker button" << false << true;
    QTest::newRow("the capture window closed") << "close window" << false << true;
    QTest::newRow("the capture window closed, endless code") << "close window" << true << true;
    QTest::newRow("the tab of the tested picture closed") << "close tested tab" << false << true;
    QTest::newRow("all pictures closed from the tab menu") << "close all tabs" << false << true;
    // Not the tool going away: the test goes on and its list shows.
    QTest::newRow("another tab closed") << "close other tab" << false << false;
    QTest::newRow("the picker put on top and back") << "flags" << false << false;
}

// Whatever ends the tool or the picture under test ends the test, at once
// (the window does not wait for the test process), and nothing the test reports
// afterwards shows: no result list, no message.
void tst_CatchScreen::codeTestStopsWhenTheToolGoes()
{
    QFETCH(QString, way);
    QFETCH(bool, endless);
    QFETCH(bool, stops);
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    Fixture f;
    fixture().save(f.dir.filePath("g.png"));
    f.window.addPicture(f.dir.filePath("g.png"));
    f.window.form()._tab_widget_pictures->setCurrentIndex(0);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(f.picker));
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    // An endless test stops itself at a short limit; the one on the pipe
    // runs until the test lets it go.
    Seams::setInterval(QStringLiteral("CodeTest.time"), endless ? 300 : 600000);
    f.picker->resultList()->SetResultData({QPoint(9, 9)}, QPoint(-1, -1));
    CodeTestRunner* runner = f.picker->codeTests();
    f.picker->form()._text_left->setPlainText(
        endless ? QStringLiteral("while true do end")
                : QStringLiteral("local f = io.open('%1') local s = f:read('a') f:close()\n"
                                 "points = {{x = #s, y = 1}}")
                      .arg(QString::fromUtf8(fifo)));
    f.picker->form().code_test_1->click();
    QVERIFY(runner->isRunning());

    if (way == "close picker") {
        f.picker->close();
    } else if (way == "escape") {
        QTest::keyClick(f.picker, Qt::Key_Escape);
    } else if (way == "picker button") {
        f.window.form()._button_over_view->click();
    } else if (way == "close window") {
        f.window.close();
    } else if (way == "close tested tab") {
        f.window.closeTab(0);
    } else if (way == "close all tabs") {
        f.window.tabMenu()->setProperty("POS_X", 1);
        f.window.tabMenu()->setProperty("POS_Y", 1);
        for (QAction* action : f.window.tabMenu()->actions()) {
            if (action->data().toInt() == 3)
                f.window.managePictureMenuView(action);
        }
        QCOMPARE(f.window.views().size(), 0);
    } else if (way == "close other tab") {
        f.window.closeTab(1);
    } else if (way == "flags") {
        f.picker->showOnTop();
        f.picker->showAsNormal();
        QVERIFY(f.picker->isVisible());
    }
    QCOMPARE(runner->isRunning(), !stops);

    if (!endless)
        releaseFifo(fifo, runner);
    QTRY_COMPARE(runner->processCount(), 0);
    QListWidget* list = f.picker->resultList()->list();
    if (stops) {
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("9,9"));
        QVERIFY(!f.picker->resultList()->isVisible());
        QCOMPARE(texts(boxes), QStringList());
    } else {
        QTRY_VERIFY(f.picker->resultList()->isVisible());
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("4,1"));
        QCOMPARE(texts(boxes), QStringList());
    }
}

// Control+L in the view with the picker closed: the tool opens, so its test
// can be stopped by closing it again and nothing shows over a closed tool.
void tst_CatchScreen::testKeyOpensTheClosedTool()
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    Fixture f;
    fixture().save(f.dir.filePath("g.png"));
    f.window.addPicture(f.dir.filePath("g.png"));
    f.window.form()._tab_widget_pictures->setCurrentIndex(0);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(f.picker));
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    Seams::setInterval(QStringLiteral("CodeTest.time"), 600000);
    f.picker->form()._text_left->setPlainText(
        QStringLiteral("local f = io.open('%1') local s = f:read('a') f:close()\n"
                       "points = {{x = #s, y = 1}}")
            .arg(QString::fromUtf8(fifo)));
    f.picker->close();
    QVERIFY(!f.picker->isVisible());
    CodeTestRunner* runner = f.picker->codeTests();

    QTest::keyClick(f.window.views().at(0), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(f.picker->isVisible());
    QVERIFY(runner->isRunning());
    f.picker->close();
    QVERIFY(!runner->isRunning());
    releaseFifo(fifo, runner);
    QTRY_COMPARE(runner->processCount(), 0);
    QVERIFY(!f.picker->resultList()->isVisible());
    QCOMPARE(texts(boxes), QStringList());
}

void tst_CatchScreen::resultListCoversNothingInUse_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<bool>("beside");
    for (const char* language : {"tavrin_en.qm", "tavrin_cn.qm"}) {
        QTest::addRow("%s, 1280x720", language) << language << QRect(0, 0, 1280, 720) << false;
        QTest::addRow("%s, 1600x900", language) << language << QRect(0, 0, 1600, 900) << false;
        QTest::addRow("%s, 1920x1080 below a panel", language) << language << QRect(0, 32, 1920, 1048) << true;
    }
}

// With the program's own look and language, the capture window opens on a
// screen of that size and places its picker, leaving the window room for
// the picture; a test's result list then opens on the screen over nothing
// of the picture, the code panes and their buttons: beside the picker where
// the screen has room, otherwise over the picker's lowest rows.
void tst_CatchScreen::resultListCoversNothingInUse()
{
    QFETCH(QString, translation);
    QFETCH(QRect, screen);
    QFETCH(bool, beside);
    ProgramStyle style;
    QVERIFY(style.applied());
    const RowLanguage language(translation);
    QVERIFY(language.loaded());
    Seams::availableGeometry = [screen](const QWidget*) { return screen; };

    Fixture f;
    f.window.setGeometry(QRect(screen.topLeft() + QPoint(40, 30), QSize(1059, 622)));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(f.picker));
    const QRect picker = f.picker->frameGeometry();
    QVERIFY2(screen.contains(picker), qPrintable(QStringLiteral("picker %1,%2 %3x%4, window %5,%6 %7x%8")
                                                     .arg(picker.x()).arg(picker.y()).arg(picker.width())
                                                     .arg(picker.height()).arg(f.window.frameGeometry().x())
                                                     .arg(f.window.frameGeometry().y()).arg(f.window.frameGeometry().width())
                                                     .arg(f.window.frameGeometry().height())));
    // Beside the picker the capture window keeps room for a phone's picture
    // (the picker's direction boxes once made it so wide that the picture
    // had 210 pixels at 1280 x 720).
    QVERIFY2(screen.width() - picker.width() >= 480, qPrintable(QStringLiteral("a picker of %1").arg(picker.width())));
    const QVector<QRect> fields = f.picker->fieldRectangles();
    // The position box, the R, G and B values and the direction boxes are
    // among them.
    auto& form = f.picker->form();
    for (QWidget* named : std::initializer_list<QWidget*>{form._line_coord, form._label_r, form._label_g,
                                                          form._label_b, form.comboBox_v, form.comboBox_h,
                                                          form.comboBox_priority})
        QVERIFY(fields.contains(QRect(named->mapToGlobal(QPoint(0, 0)), named->size())));

    MessageBoxScript boxes;
    form._text_left->setPlainText(QStringLiteral("points = {{x = 1, y = 2}}"));
    form.code_test_1->click();
    QTRY_VERIFY(f.picker->resultList()->isVisible());
    const QRect list = f.picker->resultList()->frameGeometry();
    const QString where = QStringLiteral("list %1,%2 %3x%4, picker %5,%6 %7x%8")
                              .arg(list.x()).arg(list.y()).arg(list.width()).arg(list.height())
                              .arg(picker.x()).arg(picker.y()).arg(picker.width()).arg(picker.height());
    QVERIFY2(screen.contains(list), qPrintable(where));
    const QWidget* tabs = f.window.form()._tab_widget_pictures;
    const QRect pictures(tabs->mapToGlobal(QPoint(0, 0)), tabs->size());
    QVERIFY2(!list.intersects(pictures), qPrintable(where));
    int codeRight = 0;
    for (QWidget* kept : std::initializer_list<QWidget*>{form._text_left, form._text_right, form.code_test_1,
                                                          form.code_test_2, form._button_copy_left,
                                                          form._button_copy_right}) {
        const QRect rect(kept->mapToGlobal(QPoint(0, 0)), kept->size());
        QVERIFY2(!list.intersects(rect), qPrintable(where + QLatin1Char(' ') + kept->objectName()));
        codeRight = std::max(codeRight, rect.right());
    }
    if (beside)
        QVERIFY2(!list.intersects(picker), qPrintable(where));
    // Fields it covers are the rows', right of the code panes.
    for (const QRect& field : fields) {
        if (list.intersects(field))
            QVERIFY2(field.left() > codeRight, qPrintable(where));
    }

    // A list the developer moved stays there for the next result.
    f.picker->resultList()->move(list.topLeft() + QPoint(5, 5));
    const QPoint moved = f.picker->resultList()->pos();
    form.code_test_1->click();
    QTRY_VERIFY(!f.picker->codeTests()->isRunning());
    QCOMPARE(f.picker->resultList()->pos(), moved);
}

void tst_CatchScreen::resultListPlaceWithoutRoom_data()
{
    // A screen of 400x300 and a list of 100x80.
    QTest::addColumn<QRect>("picker");
    QTest::addColumn<QVector<QRect>>("fields");
    QTest::addColumn<QVector<QRect>>("keepFree");
    QTest::addColumn<QRect>("expected");
    const QVector<QRect> none;
    QTest::newRow("beside on the right") << QRect(0, 0, 250, 300) << QVector<QRect>{QRect(10, 10, 230, 280)} << none
                                         << QRect(250, 220, 100, 80);
    QTest::newRow("beside on the left, pushed into the screen")
        << QRect(150, 250, 250, 200) << QVector<QRect>{QRect(160, 260, 230, 30)} << none << QRect(50, 220, 100, 80);
    QTest::newRow("below") << QRect(0, 0, 400, 200) << QVector<QRect>{QRect(10, 10, 380, 180)} << none
                           << QRect(300, 200, 100, 80);
    // The capture window's picture to the left of the picker, its code
    // panes at the bottom left, its rows on the right.
    const QRect picker(150, 0, 250, 300);
    const QVector<QRect> form{QRect(160, 10, 230, 180), QRect(290, 200, 100, 90)};
    const QVector<QRect> kept{QRect(0, 0, 150, 300), QRect(160, 200, 120, 90)};
    QTest::newRow("beside only over the picture: the lowest rows") << picker << form << kept
                                                                  << QRect(300, 220, 100, 80);
    QTest::newRow("the lowest rows by a code pane: the place covering least of it")
        << picker << form << QVector<QRect>{QRect(0, 0, 150, 300), QRect(160, 200, 230, 90)}
        << QRect(300, 120, 100, 80);
    QTest::newRow("no room beside: the free part of the picker nearest its bottom right")
        << QRect(0, 0, 400, 300)
        << QVector<QRect>{QRect(0, 0, 400, 100), QRect(0, 100, 150, 200), QRect(260, 100, 140, 200)} << none
        << QRect(160, 220, 100, 80);
    QTest::newRow("no place free of fields: the lowest rows")
        << QRect(0, 0, 400, 300) << QVector<QRect>{QRect(0, 0, 400, 290), QRect(0, 290, 350, 10)} << none
        << QRect(300, 220, 100, 80);
}

// Where no place beside the picker is free the list takes the place of least
// harm: nothing of the picture and the code panes where it can, no field
// where it can, else the picker's lowest rows.
void tst_CatchScreen::resultListPlaceWithoutRoom()
{
    QFETCH(QRect, picker);
    QFETCH(QVector<QRect>, fields);
    QFETCH(QVector<QRect>, keepFree);
    QFETCH(QRect, expected);
    const QRect screen(0, 0, 400, 300);
    const QPoint at = MyCatchScreen::resultListPlace(picker, QSize(100, 80), screen, fields, keepFree);
    QCOMPARE(QRect(at, QSize(100, 80)), expected);
}

void tst_CatchScreen::longResultIsCut()
{
    Fixture f;
    MessageBoxScript boxes;
    f.picker->form()._text_left->setPlainText(
        QStringLiteral("points = {} for i = 1, 6000 do points[i] = {x = i, y = 1} end"));
    f.picker->form().code_test_1->click();
    QTRY_VERIFY(!f.picker->codeTests()->isRunning());
    QListWidget* list = f.picker->resultList()->list();
    QCOMPARE(list->count(), CodeTest::kMaxPoints + 1);
    QCOMPARE(list->item(CodeTest::kMaxPoints - 1)->text(), QStringLiteral("%1,1").arg(CodeTest::kMaxPoints));
    QListWidgetItem* more = list->item(CodeTest::kMaxPoints);
    QCOMPARE(more->text(), QStringLiteral("... %1 more points").arg(6000 - CodeTest::kMaxPoints));
    QVERIFY(!(more->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEnabled)));
    QCOMPARE(texts(boxes), QStringList());
}

// Choosing a row pins its point; closing the list takes the pin away,
// whichever way it is closed: Escape and the window manager's close are one
// answer (Escape left the pin standing).
void tst_CatchScreen::resultListPinsAndUnpins_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("its close") << "close";
    QTest::newRow("the window manager's close") << "manager";
    QTest::newRow("Escape") << "escape";
}

void tst_CatchScreen::resultListPinsAndUnpins()
{
    QFETCH(QString, how);
    Fixture f;
    QSignalSpy location(f.picker, &MyCatchScreen::location);
    QSignalSpy hide(f.picker, &MyCatchScreen::hidePin);
    FindMultiColorResultDlg* results = f.picker->resultList();
    results->SetResultData({QPoint(120, 340), QPoint(1, 2)}, QPoint(1, 2));
    results->show();
    location.clear();
    results->list()->setCurrentRow(0);
    QCOMPARE(location.count(), 1);
    QCOMPARE(location.at(0), (QList<QVariant>{120, 340, true}));
    if (how == QLatin1String("close")) {
        results->close();
    } else if (how == QLatin1String("manager")) {
        QVERIFY(ManagedDisplay::closeByWindowManager(results));
    } else {
        results->list()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(results->list(), Qt::Key_Escape);
    }
    QTRY_VERIFY(!results->isVisible());
    QCOMPARE(hide.count(), 1);
}

void tst_CatchScreen::thresholding_data()
{
    QTest::addColumn<QStringList>("rows");  // "coordinate|cast|on/off"
    QTest::addColumn<QString>("white");     // the white pixels, or "source" for the area itself
    QTest::newRow("exact black") << QStringList{"2,3,0x000000|0x000000|on"} << "(2,3) (5,5)";
    QTest::newRow("a cast of 0x101010") << QStringList{"2,3,0x000000|0x101010|on"} << "(2,3) (5,5) (7,7)";
    QTest::newRow("two colours") << QStringList{"2,3,0x000000|0x000000|on", "10,10,0xff0000|0x000000|on"}
                                 << "(2,3) (5,5) (10,10)";
    QTest::newRow("unchecked rows do not count") << QStringList{"2,3,0x000000|0x000000|off"} << "source";
}

void tst_CatchScreen::thresholding()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, white);
    Fixture f;
    f.picker->form()._line_area->setText(QStringLiteral("0,0,20,15"));
    int row = 1;
    for (const QString& r : rows) {
        const QStringList parts = r.split(QLatin1Char('|'));
        f.picker->coordinateEdit(row)->setText(parts[0]);
        f.picker->castEdit(row)->setText(parts[1]);
        f.picker->useCheck(row)->setChecked(parts[2] == QLatin1String("on"));
        ++row;
    }
    const QImage preview = f.picker->form()._over_view->thresholdingSource();
    QCOMPARE(preview.size(), QSize(20, 15));
    if (white == QLatin1String("source")) {
        QCOMPARE(preview.convertToFormat(QImage::Format_RGB32), fixture().copy(0, 0, 20, 15));
        return;
    }
    QStringList found;
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width(); ++x) {
            const QRgb p = preview.pixel(x, y);
            QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && (qRed(p) == 0 || qRed(p) == 255));
            if (qRed(p) == 255)
                found << QStringLiteral("(%1,%2)").arg(x).arg(y);
        }
    }
    QCOMPARE(found.join(QLatin1Char(' ')), white);
}

void tst_CatchScreen::thresholdingOutsideThePicture()
{
    // An area beside the picture shows as what it holds (nothing of the
    // picture: transparent black), not as the previous area.
    Fixture f;
    f.picker->updatePoint(QPointF(2, 3), QColor(0, 0, 0), -1);
    f.picker->updatePoint(QPointF(10, 10), QColor(255, 0, 0), -1);
    f.picker->form()._line_area->setText(QStringLiteral("0,0,20,15"));
    MyOverView* panel = f.picker->form()._over_view;
    QCOMPARE(panel->thresholdingSource().size(), QSize(20, 15));
    f.picker->form()._line_area->setText(QStringLiteral("100,100,8,6"));
    const QImage preview = panel->thresholdingSource();
    QCOMPARE(preview.size(), QSize(8, 6));
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width(); ++x)
            QCOMPARE(qAlpha(preview.pixel(x, y)), 0);
    }
    // Partly outside: the picture's part where it lies, nothing elsewhere.
    f.picker->form()._line_area->setText(QStringLiteral("38,28,4,4"));
    const QImage edge = panel->thresholdingSource();
    QCOMPARE(edge.size(), QSize(4, 4));
    QCOMPARE(qAlpha(edge.pixel(1, 1)), 255);
    QCOMPARE(qAlpha(edge.pixel(2, 1)), 0);
    QCOMPARE(qAlpha(edge.pixel(1, 2)), 0);
}

void tst_CatchScreen::thresholdingZoomAndSave()
{
    Fixture f;
    MyOverView* panel = f.picker->form()._over_view;
    f.picker->form()._line_area->setText(QStringLiteral("0,0,20,15"));
    panel->ZoomIn();  // magnifier mode: nothing
    QCOMPARE(panel->zoomFactor(), 1.0);
    f.picker->form().btn_thresholding->click();
    QVERIFY(!panel->magnifyMode());
    QVERIFY(!f.picker->form().pushButton_save_tif->isHidden());
    f.picker->form().pushButton_zoom_in->click();
    QCOMPARE(panel->thresholdingViewSize(), QSize(24, 18));
    for (int i = 0; i < 10; ++i)
        f.picker->form().pushButton_zoom_out->click();
    QCOMPARE(panel->zoomFactor(), MyOverView::kMinZoom);
    QCOMPARE(panel->thresholdingViewSize(), QSize(4, 3));
    for (int i = 0; i < 100; ++i)
        f.picker->form().pushButton_zoom_in->click();
    QCOMPARE(panel->zoomFactor(), MyOverView::kMaxZoom);

    QTemporaryDir out;
    QString offered;
    QString answer = out.filePath("t.tif");
    Seams::getSaveFileName = [&](QWidget*, const QString&, const QString& start, const QString& filter) {
        offered = start;
        Q_UNUSED(filter);
        return answer;
    };
    f.picker->form().pushButton_save_tif->click();
    QVERIFY(offered.startsWith(QLatin1String("./")) && offered.endsWith(QLatin1String(".tif")));
    QCOMPARE(QImage(answer).size(), QSize(20, 15));  // unzoomed
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    answer = out.filePath("no/such/folder/t.tif");
    f.picker->form().pushButton_save_tif->click();
    QVERIFY(offered.startsWith(out.path() + "/"));
    QCOMPARE(texts(boxes),
             QStringList{QStringLiteral("save file(%1) failed\nthe file or its folder does not exist").arg(answer)});
}

void tst_CatchScreen::dragOverTheCheckColumn()
{
    Fixture f;
    f.picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.picker));
    const QList<QRect>& boxes = f.picker->checkRectangles();
    f.picker->useCheck(4)->setChecked(true);
    auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(f.picker, &event);
    };
    const QPoint start(boxes[3].left() - 3, boxes[3].top() - 3);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(boxes[6].right() + 3, boxes[6].bottom() + 3), Qt::LeftButton);
    QCOMPARE(f.rows(), QStringLiteral("3:||on 5:||on 6:||on"));
    // Back up to just below row 4: rows 5 and 6 return to their state.
    send(QEvent::MouseMove, QPoint(boxes[6].right() + 3, boxes[4].bottom() + 1), Qt::LeftButton);
    QCOMPARE(f.rows(), QStringLiteral("3:||on"));
    // Off the column completely: the toggles stay.
    send(QEvent::MouseMove, QPoint(start.x() - 1, start.y() - 1), Qt::LeftButton);
    QCOMPARE(f.rows(), QStringLiteral("3:||on"));
    send(QEvent::MouseButtonRelease, QPoint(start.x() - 1, start.y() - 1), Qt::NoButton);
    QCOMPARE(f.rows(), QStringLiteral("3:||on"));
}

void tst_CatchScreen::keysReachTheView()
{
    Fixture f;
    // Digits pressed in the picker pick through the view.
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier);
    QCoreApplication::sendEvent(f.picker, &digit);
    QCOMPARE(f.rows(), QStringLiteral("3:0,0,0x808080|0x000000|on"));
}

TAVRIN_TEST_MAIN(tst_CatchScreen)
#include "tst_catchscreen.moc"
