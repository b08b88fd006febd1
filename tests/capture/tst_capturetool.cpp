// The colour tool's windows as the developer meets them: keys typed with the
// pointer over the picture reach the picture wherever the keyboard is in the
// tool, and the tool's floating windows (the picker, the code-test result
// list) never stay above a window the developer turned to and go and come
// with the tool.  Runs offscreen and on a display with a window manager
// (tst_capturetool_openbox), which decides where the keyboard goes.

#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/manageddisplay.h"
#include "tests/common/programstyle.h"

#include <QCheckBox>
#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include "capture/codetestrunner.h"
#include "capture/findmulticolorresultdlg.h"
#include "capture/mycatchscreen.h"
#include "capture/mygraphicsview.h"
#include "capture/pictureedit.h"
#include "common/seams.h"

namespace {

// The bound of every wait here, which only a fault reaches.
constexpr int kWait = 30000 * TestEnv::kWaitScale;

// 200 x 150, the pixel at (x, y) coloured (x, y, 128).
QImage picture()
{
    QImage image(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, 128));
    }
    return image;
}

// Waits until the window manager has dealt with everything asked of it so
// far (windows shown again, moved, given the keyboard): it deals with
// requests in turn, and a window shown now shows after those.  That window
// takes no keyboard.  Offscreen nothing is left to deal with.
bool windowManagerDone()
{
    if (!ManagedDisplay::active())
        return true;
    QWidget probe;
    probe.setAttribute(Qt::WA_ShowWithoutActivating);
    probe.setGeometry(QRect(1240, 680, 20, 20));
    probe.show();
    return QTest::qWaitForWindowExposed(&probe, kWait);
}

// The capture window with one picture, shown with its picker beside it.
struct Tool
{
    QTemporaryDir dir;
    PictureEdit window{nullptr, nullptr};
    MyCatchScreen* picker = window.colourPicker();
    MyGraphicsView* view = nullptr;

    Tool()
    {
        Seams::setInterval(QStringLiteral("CodeTest.time"), 600000);
        // Offscreen the screen is too small for both side by side (the
        // managed display is large enough).
        if (!ManagedDisplay::active())
            Seams::availableGeometry = [](const QWidget*) { return QRect(0, 0, 1920, 1080); };
        picture().save(dir.filePath("p.png"));
        window.addPicture(dir.filePath("p.png"));
        view = window.currentView();
        window.setGeometry(20, 40, 560, 500);
    }

    // Shown, and where it will stay: the capture window moves over to make
    // room for the picker.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window, kWait) && QTest::qWaitForWindowExposed(picker, kWait)
               && windowManagerDone();
    }

    // "N:coordinate" for every filled row.
    QString rows() const
    {
        QStringList out;
        for (int row = 1; row <= MyCatchScreen::kRows; ++row) {
            if (!picker->coordinateEdit(row)->text().isEmpty())
                out << QStringLiteral("%1:%2").arg(row).arg(picker->coordinateEdit(row)->text());
        }
        return out.join(QLatin1Char(' '));
    }

    QPoint onPicture(int x, int y) const
    {
        return view->viewport()->mapToGlobal(view->mapFromScene(QPointF(x, y)));
    }

    // A code test that finds two points; its list shows them.
    bool showResults()
    {
        picker->form()._text_left->setPlainText(QStringLiteral("points = {{x = 1, y = 2}, {x = 30, y = 40}}"));
        picker->form().code_test_1->click();
        return QTest::qWaitFor([&] { return picker->resultList()->isVisible(); }, kWait)
               && picker->resultList()->list()->count() == 2;
    }
};

bool onTop(const QWidget* window)
{
    return window->windowFlags() & Qt::WindowStaysOnTopHint;
}

// Gives window the keyboard as a click on it would.  The capture window
// shows the picker again on top when it gets the keyboard, and offscreen
// every window shown takes the keyboard: it is asked once more then.
bool activate(QWidget* window)
{
    return QTest::qWaitFor(
        [&] {
            if (!window->isActiveWindow())
                window->activateWindow();
            return window->isActiveWindow();
        },
        kWait);
}

// Moves the pointer onto the picture's pixel (x, y) and waits until the
// picture has seen it there.  A move to where the pointer was last seen is
// none to the program: first beside the pixel, then onto it.  A window
// manager may still be moving the window: the pointer follows the pixel.
bool pointAt(Tool& tool, int x, int y)
{
    for (const QPoint& pixel : {QPoint(x + 3, y + 3), QPoint(x, y)}) {
        const QString shown = QStringLiteral("%1,%2").arg(pixel.x()).arg(pixel.y());
        const bool seen = QTest::qWaitFor(
            [&] {
                const QPoint at = tool.onPicture(pixel.x(), pixel.y());
                if (QCursor::pos() != at) {
                    QCursor::setPos(at);
                    return false;
                }
                return QApplication::widgetAt(at) == tool.view->viewport()
                       && tool.view->currentPoint() == QPointF(pixel)
                       && tool.picker->form()._line_coord->text() == shown;
            },
            kWait);
        if (!seen)
            return false;
    }
    return true;
}

// A key typed where the keyboard is: into the window that has it.
void typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key), modifiers);
}

// Where the window and its frame stand on the screen: asked of the X server
// on the managed display (Qt's own idea can be out of date there).
QRect shownFrame(const QWidget* window)
{
    if (!ManagedDisplay::active())
        return window->frameGeometry();
    if (!QTest::qWaitFor([&] { return ManagedDisplay::framed(window); }, kWait))
        return QRect();
    return ManagedDisplay::serverFrameGeometry(window);
}

// Where a widget inside a shown window stands on the screen (the window's
// place asked of the X server on the managed display).
QRect shownRect(const QWidget* widget)
{
    const QWidget* window = widget->window();
    const QRect client = ManagedDisplay::active() ? ManagedDisplay::serverGeometry(window) : window->geometry();
    return QRect(client.topLeft() + widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The widget shows whole inside its window (not scrolled away nor cut at
// the window's edge).
bool shownWhole(const QWidget* widget)
{
    QRect visible = widget->rect();
    for (const QWidget* up = widget; up && !up->isWindow(); up = up->parentWidget()) {
        const QWidget* parent = up->parentWidget();
        visible = visible.translated(up->pos()) & parent->rect();
    }
    const QWidget* window = widget->window();
    return visible.size() == widget->size() && window->rect().contains(visible);
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The program's look and the language of a translation file beside the
// program for the length of a scope.
struct Language
{
    ProgramStyle style;
    RowLanguage words;

    explicit Language(const QString& file) : words(file) {}
    bool loaded() const { return style.applied() && words.loaded(); }
};

// The screen a test row asks for: offscreen the test pretends it, on the
// managed display it is the display's own and a row for another size is
// skipped (false).
bool useScreen(const QSize& size, QRect* available)
{
    if (ManagedDisplay::active()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        *available = screen->availableGeometry();
        return screen->size() == size;
    }
    *available = QRect(QPoint(0, 0), size);
    const QRect pretended = *available;
    Seams::availableGeometry = [pretended](const QWidget*) { return pretended; };
    return true;
}

} // namespace

class tst_CaptureTool : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void keysOverThePicture_data();
    void keysOverThePicture();
    void controlIsReleasedInTheView_data();
    void controlIsReleasedInTheView();
    void tabLeavesThePicture_data();
    void tabLeavesThePicture();
    void pictureShowsTheFocus();
    void toolKeepsTheKeyboard();
    void resultListGoesWithTheTool_data();
    void resultListGoesWithTheTool();
    void nothingStaysAboveAWindowTurnedTo_data();
    void nothingStaysAboveAWindowTurnedTo();
    void firstOpenLiesOnTheScreen_data();
    void firstOpenLiesOnTheScreen();
    void resultListLeavesThePictureAndFollows_data();
    void resultListLeavesThePictureAndFollows();
    void checkBoxesKeepApart_data();
    void checkBoxesKeepApart();
};

void tst_CaptureTool::cleanup()
{
    Seams::reset();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
}

void tst_CaptureTool::keysOverThePicture_data()
{
    // Where the keyboard is: "picker", "capture" or "list", and the object
    // name of the widget with the focus there ("" for the window itself).
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("rows");
    const int none = Qt::NoModifier;
    QTest::newRow("the picker's Position box, where the window manager leaves the keyboard")
        << "picker" << "_line_coord" << int(Qt::Key_1) << none << "1:5,5,0x050580";
    QTest::newRow("a tolerance box, Control and a digit")
        << "picker" << "lineEdit_cc_4" << int(Qt::Key_2) << int(Qt::ControlModifier) << "12:5,5,0x050580";
    QTest::newRow("the similarity box") << "picker" << "_spin_similarity" << int(Qt::Key_3) << none
                                        << "3:5,5,0x050580";
    QTest::newRow("a code pane") << "picker" << "_text_left" << int(Qt::Key_4) << none << "4:5,5,0x050580";
    QTest::newRow("a picker button clicked before: Return picks and clicks nothing")
        << "picker" << "_button_generate_code" << int(Qt::Key_Return) << none << "1:5,5,0x050580";
    QTest::newRow("the picker without a focused field") << "picker" << "" << int(Qt::Key_7) << none
                                                        << "7:5,5,0x050580";
    QTest::newRow("a capture-window button clicked before")
        << "capture" << "_button_rotate_left" << int(Qt::Key_5) << none << "5:5,5,0x050580";
    QTest::newRow("Space presses no capture-window button")
        << "capture" << "_button_rotate_left" << int(Qt::Key_Space) << none << "";
    QTest::newRow("the result list") << "list" << "resultlistWidget" << int(Qt::Key_6) << none << "6:5,5,0x050580";
}

// Wherever the keyboard is in the tool, a key typed with the pointer over
// the picture is the picture's: what the field with the focus would have
// taken stays out of it.
void tst_CaptureTool::keysOverThePicture()
{
    QFETCH(QString, window);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, rows);
    Tool tool;
    QVERIFY(tool.show());
    FindMultiColorResultDlg* list = tool.picker->resultList();
    if (window == QLatin1String("list"))
        QVERIFY(tool.showResults());
    QWidget* holder = window == QLatin1String("picker")    ? static_cast<QWidget*>(tool.picker)
                      : window == QLatin1String("capture") ? static_cast<QWidget*>(&tool.window)
                                                           : static_cast<QWidget*>(list);
    QVERIFY(activate(holder));
    QWidget* focused = focus.isEmpty() ? nullptr : holder->findChild<QWidget*>(focus);
    QVERIFY(focus.isEmpty() || focused);
    if (focused) {
        focused->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), focused);
    } else if (QApplication::focusWidget()) {
        QApplication::focusWidget()->clearFocus();
    }
    auto* edit = qobject_cast<QLineEdit*>(focused);
    const QString editText = edit ? edit->text() : QString();
    auto* spin = qobject_cast<QSpinBox*>(focused);
    const int spinValue = spin ? spin->value() : 0;
    auto* pane = qobject_cast<QTextEdit*>(focused);

    QVERIFY2(pointAt(tool, 5, 5), qPrintable(tool.picker->form()._line_coord->text()));
    typeKey(key, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(tool.rows(), rows);
    QCOMPARE(tool.picker->form()._line_coord->text(), QStringLiteral("5,5"));
    if (edit && edit != tool.picker->form()._line_coord)
        QCOMPARE(edit->text(), editText);
    if (spin)
        QCOMPARE(spin->value(), spinValue);
    if (pane)
        QCOMPARE(pane->toPlainText(), QString());
    // Nothing the focused button does happened (a turn of the picture, code
    // generated, whose missing points would have asked a question).
    QCOMPARE(tool.view->getPictureSize(), QSize(200, 150));
    QVERIFY(tool.picker->form()._text_left->toPlainText().isEmpty() || window == QLatin1String("list"));
}

void tst_CaptureTool::controlIsReleasedInTheView_data()
{
    QTest::addColumn<bool>("overPicture");
    QTest::newRow("pointer over the picture") << true;
    QTest::newRow("pointer beside the picker, off the picture") << false;
}

// Control pressed and released while the picker has the keyboard: the view
// sees both, so a plain click on the picture afterwards does not pick.
void tst_CaptureTool::controlIsReleasedInTheView()
{
    QFETCH(bool, overPicture);
    Tool tool;
    QVERIFY(tool.show());
    QVERIFY(activate(tool.picker));
    // A button, which takes no keys of its own.
    QPushButton* button = tool.picker->form()._button_select_area;
    button->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
    if (overPicture) {
        QVERIFY(pointAt(tool, 5, 5));
    } else {
        QPushButton* beside = tool.window.form()._button_zoom_in;
        QCursor::setPos(beside->mapToGlobal(beside->rect().center()));
        QTRY_COMPARE(QApplication::widgetAt(QCursor::pos()), static_cast<QWidget*>(beside));
    }

    // As the window system reports it: the state before the press, which a
    // key event turns into Control held.
    QTest::keyPress(QGuiApplication::focusWindow(), Qt::Key_Control);
    QVERIFY(tool.view->isCtrlPressed());
    QTest::keyRelease(QGuiApplication::focusWindow(), Qt::Key_Control);
    QVERIFY(!tool.view->isCtrlPressed());
}

// The tool opens, and the developer comes back to it from another window:
// the capture window keeps the keyboard the window manager gave it (the
// picker shown again on top does not take it), and a digit over the picture
// picks.
void tst_CaptureTool::tabLeavesThePicture_data()
{
    QTest::addColumn<bool>("over");
    QTest::addColumn<bool>("forward");
    QTest::newRow("Tab, the pointer over the picture") << true << true;
    QTest::newRow("Shift+Tab, the pointer over the picture") << true << false;
    QTest::newRow("Tab, the pointer off the picture") << false << true;
    QTest::newRow("Shift+Tab, the pointer off the picture") << false << false;
}

// Tab and Shift+Tab take the keyboard out of the picture and on along the
// capture window's buttons, wherever the pointer rests: they pick nothing,
// and the buttons can be reached again.
void tst_CaptureTool::tabLeavesThePicture()
{
    QFETCH(bool, over);
    QFETCH(bool, forward);
    Tool tool;
    QVERIFY(tool.show());
    QVERIFY(activate(&tool.window));
    if (over)
        QVERIFY(pointAt(tool, 5, 5));
    else
        QCursor::setPos(shownRect(tool.window.findChild<QWidget*>("_button_rotate_left")).center());
    tool.view->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tool.view));

    const auto press = [forward] {
        if (forward)
            typeKey(Qt::Key_Tab);
        else
            typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
    };
    QList<QWidget*> visited;
    for (int i = 0; i < 3; ++i) {
        QWidget* before = QApplication::focusWidget();
        press();
        QTRY_VERIFY2(QApplication::focusWidget() != before,
                     qPrintable(QStringLiteral("key %1 left the keyboard on %2").arg(i + 1).arg(
                         before ? before->objectName() : QStringLiteral("nothing"))));
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now && now->window() == &tool.window);
        visited << now;
    }
    QVERIFY(!visited.contains(tool.view));
    QVERIFY(qobject_cast<QPushButton*>(visited.first()) || qobject_cast<QPushButton*>(visited.last()));
    // The keys picked nothing.
    QCOMPARE(tool.rows(), QString());
}

// The picture's frame turns blue while the view has the keyboard.
void tst_CaptureTool::pictureShowsTheFocus()
{
    Tool tool;
    QVERIFY(tool.show());
    QVERIFY(activate(&tool.window));
    QWidget* button = tool.window.findChild<QWidget*>("_button_rotate_left");
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!tool.view->hasFocus());
    const QImage plain = tool.view->grab().toImage();
    tool.view->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tool.view->hasFocus());
    const QImage focused = tool.view->grab().toImage();
    const QPoint frame(0, plain.height() / 2);
    QVERIFY(QColor(plain.pixel(frame)).name() != QStringLiteral("#0090ff"));
    QCOMPARE(QColor(focused.pixel(frame)).name(), QStringLiteral("#0090ff"));
}

void tst_CaptureTool::toolKeepsTheKeyboard()
{
    if (!ManagedDisplay::active())
        QSKIP("Offscreen every window shown takes the keyboard; where it goes is a window manager's choice, "
              "tested in tst_capturetool_openbox.");
    Tool tool;
    QVERIFY(tool.show());
    // Shown with the capture window, the picker goes on top once that
    // window has the keyboard.
    QTRY_VERIFY(onTop(tool.picker));
    QVERIFY(windowManagerDone());
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&tool.window));
    QVERIFY(pointAt(tool, 5, 5));
    typeKey(Qt::Key_1);
    QCOMPARE(tool.rows(), QStringLiteral("1:5,5,0x050580"));
    QCOMPARE(tool.picker->form()._line_coord->text(), QStringLiteral("5,5"));

    // To another window and back, as a click on the capture window does.
    QWidget other;
    other.setGeometry(700, 100, 300, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other, kWait));
    QVERIFY(activate(&other));
    QTRY_VERIFY(!onTop(tool.picker));
    tool.window.activateWindow();
    QTRY_VERIFY(onTop(tool.picker));
    QVERIFY(windowManagerDone());
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&tool.window));
    QVERIFY(pointAt(tool, 6, 7));
    typeKey(Qt::Key_2);
    QCOMPARE(tool.rows(), QStringLiteral("1:5,5,0x050580 2:6,7,0x060780"));
    QCOMPARE(tool.picker->form()._line_coord->text(), QStringLiteral("6,7"));
}

void tst_CaptureTool::resultListGoesWithTheTool_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("the capture window minimised and restored") << "minimise";
    QTest::newRow("the capture window closed and opened again") << "close";
    QTest::newRow("the picker closed and opened by its button") << "picker";
}

// The result list leaves the screen with the tool and comes back with it,
// its points and its pin as they were.
void tst_CaptureTool::resultListGoesWithTheTool()
{
    QFETCH(QString, way);
    Tool tool;
    QVERIFY(tool.show());
    QVERIFY(tool.showResults());
    FindMultiColorResultDlg* list = tool.picker->resultList();
    list->list()->setCurrentRow(1);
    QVERIFY(tool.view->pin() && tool.view->pin()->isVisible());

    if (way == QLatin1String("minimise"))
        tool.window.showMinimized();
    else if (way == QLatin1String("close"))
        tool.window.close();
    else
        tool.window.form()._button_over_view->click();
    QTRY_VERIFY(!list->isVisible());

    if (way == QLatin1String("minimise")) {
        // As the main window brings the tool back.
        tool.window.showNormal();
        tool.window.raise();
        tool.window.activateWindow();
    } else if (way == QLatin1String("close")) {
        tool.window.show();
    } else {
        tool.window.form()._button_over_view->click();
    }
    QTRY_VERIFY(tool.picker->isVisible() && list->isVisible());
    QVERIFY(!list->isMinimized());
    QVERIFY(!tool.window.isMinimized());
    QCOMPARE(list->list()->count(), 2);
    QCOMPARE(list->list()->currentRow(), 1);
    QVERIFY(tool.view->pin()->isVisible());
    // Still the tool's: it goes again with it, and once closed by the
    // developer it stays closed.
    list->close();
    QVERIFY(!tool.view->pin()->isVisible());
    tool.window.form()._button_over_view->click();
    QTRY_VERIFY(!tool.picker->isVisible());
    tool.window.form()._button_over_view->click();
    QTRY_VERIFY(tool.picker->isVisible());
    QVERIFY(!list->isVisible());
}

void tst_CaptureTool::nothingStaysAboveAWindowTurnedTo_data()
{
    QTest::addColumn<QString>("from");
    QTest::newRow("from the capture window") << "capture";
    QTest::newRow("from the picker") << "picker";
    QTest::newRow("from the result list") << "list";
}

// On top while the developer works in the tool, in any of its windows; when
// the developer turns to another window, neither the picker nor the result
// list stays above it; back in the tool, both are on top again.
void tst_CaptureTool::nothingStaysAboveAWindowTurnedTo()
{
    QFETCH(QString, from);
    Tool tool;
    QVERIFY(tool.show());
    QVERIFY(tool.showResults());
    FindMultiColorResultDlg* list = tool.picker->resultList();
    QVERIFY(activate(&tool.window));
    QTRY_VERIFY(onTop(tool.picker) && onTop(list));
    if (from == QLatin1String("picker"))
        QVERIFY(activate(tool.picker));
    else if (from == QLatin1String("list"))
        QVERIFY(activate(list));
    QVERIFY(windowManagerDone());
    QVERIFY(onTop(tool.picker) && onTop(list));

    QWidget other;
    other.setGeometry(700, 100, 300, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other, kWait));
    QVERIFY(activate(&other));
    QTRY_VERIFY(!onTop(tool.picker) && !onTop(list));
    QVERIFY(tool.picker->isVisible() && list->isVisible());

    QVERIFY(activate(&tool.window));
    QTRY_VERIFY(onTop(tool.picker) && onTop(list));
    QVERIFY(list->isVisible());
}

namespace {

// Each language at each screen size.
void addLanguageAndScreenRows()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QSize>("screen");
    for (const char* language : {"tavrin_en.qm", "tavrin_cn.qm"}) {
        for (const QSize& size : {QSize(1024, 576), QSize(1280, 720), QSize(1920, 1080)})
            QTest::addRow("%s, %dx%d", language, size.width(), size.height()) << language << size;
    }
}

} // namespace

void tst_CaptureTool::firstOpenLiesOnTheScreen_data()
{
    addLanguageAndScreenRows();
}

// Opened for the first time, with no place kept from an earlier run (as the
// main window opens it then), the capture window and its picker both lie
// wholly on the screen's available area, side by side.
void tst_CaptureTool::firstOpenLiesOnTheScreen()
{
    QFETCH(QString, translation);
    QFETCH(QSize, screen);
    QRect available;
    if (!useScreen(screen, &available))
        QSKIP("the display has another size");
    Language language(translation);
    QVERIFY(language.loaded());

    PictureEdit window(nullptr, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kWait) && QTest::qWaitForWindowExposed(window.colourPicker(), kWait));
    QVERIFY(windowManagerDone());
    const QRect capture = shownFrame(&window);
    const QRect picker = shownFrame(window.colourPicker());
    const QString where = QStringLiteral("window %1, picker %2, screen %3")
                              .arg(describe(capture), describe(picker), describe(available));
    QVERIFY2(available.contains(capture), qPrintable(where));
    QVERIFY2(available.contains(picker), qPrintable(where));
    // Side by side where the screen is wide enough for the picker beside
    // the window at its narrowest (not 1024 pixels).
    const int narrowest = window.minimumSizeHint().grownBy(PictureEdit::frameMargins(&window)).width();
    if (narrowest + picker.width() <= available.width())
        QVERIFY2(!capture.intersects(picker), qPrintable(where));
    // Everything the picker holds is there, or there to scroll to: rows
    // 1-20 and the code panes' test and copy buttons.
    MyCatchScreen* tool = window.colourPicker();
    auto& form = tool->form();
    for (QWidget* kept : std::initializer_list<QWidget*>{tool->coordinateEdit(1), tool->coordinateEdit(19),
                                                          tool->coordinateEdit(20), tool->clearButton(20),
                                                          form.code_test_1, form._button_copy_left,
                                                          form.code_test_2, form._button_copy_right}) {
        // Scrolled to it again while the window system may still be
        // settling the picker's size (a smaller viewport leaves it cut).
        const auto scrolledTo = [kept] {
            for (QWidget* up = kept->parentWidget(); up; up = up->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(up))
                    area->ensureWidgetVisible(kept, 0, 0);
            }
            return shownWhole(kept);
        };
        QTRY_VERIFY2(scrolledTo(), qPrintable(where + QLatin1Char(' ') + kept->objectName()));
    }
}

void tst_CaptureTool::resultListLeavesThePictureAndFollows_data()
{
    addLanguageAndScreenRows();
}

// The code test's result list opens over nothing of the picture (nor of the
// code panes and their buttons), and goes with the picker: when the picker
// moves, the list moves as far; a list the developer moved keeps its place
// beside the picker.
void tst_CaptureTool::resultListLeavesThePictureAndFollows()
{
    QFETCH(QString, translation);
    QFETCH(QSize, screen);
    QRect available;
    if (!useScreen(screen, &available))
        QSKIP("the display has another size");
    Language language(translation);
    QVERIFY(language.loaded());
    Seams::setInterval(QStringLiteral("CodeTest.time"), 600000);

    // As the main window opens the tool the first time, with a phone's
    // screenshot in it.
    QTemporaryDir dir;
    QImage phone(720, 1280, QImage::Format_RGB32);
    phone.fill(qRgb(40, 90, 160));
    QVERIFY(phone.save(dir.filePath("phone.png")));
    PictureEdit window(nullptr, nullptr);
    window.addPicture(dir.filePath("phone.png"));
    window.show();
    MyCatchScreen* picker = window.colourPicker();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kWait) && QTest::qWaitForWindowExposed(picker, kWait));
    QVERIFY(windowManagerDone());

    picker->form()._text_left->setPlainText(QStringLiteral("points = {{x = 1, y = 2}, {x = 30, y = 40}}"));
    picker->form().code_test_1->click();
    FindMultiColorResultDlg* list = picker->resultList();
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kWait);
    QVERIFY(QTest::qWaitForWindowExposed(list, kWait));
    QVERIFY(windowManagerDone());
    QRect shown = shownFrame(list);
    const QRect pictures = shownRect(window.form()._tab_widget_pictures);
    QString where = QStringLiteral("list %1, pictures %2, picker %3")
                        .arg(describe(shown), describe(pictures), describe(shownFrame(picker)));
    QVERIFY2(available.contains(shown), qPrintable(where));
    QVERIFY2(!shown.intersects(pictures), qPrintable(where));
    for (QWidget* kept : std::initializer_list<QWidget*>{picker->form()._text_left, picker->form()._text_right,
                                                          picker->form().code_test_1, picker->form().code_test_2})
        QVERIFY2(!shown.intersects(shownRect(kept)), qPrintable(where + QLatin1Char(' ') + kept->objectName()));

    // The picker moves, then the developer moves the list, then the picker
    // moves again: each time the list keeps its place beside the picker.
    for (const QPoint& listMove : {QPoint(), QPoint(12, -9)}) {
        if (!listMove.isNull()) {
            const QPoint from = shownFrame(list).topLeft();
            list->move(list->pos() + listMove);
            QTRY_VERIFY_WITH_TIMEOUT(shownFrame(list).topLeft() != from, kWait);
            QVERIFY(windowManagerDone());
        }
        const QPoint pickerBefore = shownFrame(picker).topLeft();
        const QPoint listBefore = shownFrame(list).topLeft();
        picker->move(picker->pos() + QPoint(-40, 30));
        QTRY_VERIFY_WITH_TIMEOUT(shownFrame(picker).topLeft() != pickerBefore, kWait);
        QVERIFY(windowManagerDone());
        const QPoint moved = shownFrame(picker).topLeft() - pickerBefore;
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(list).topLeft() - listBefore, moved, kWait);
    }
}

void tst_CaptureTool::checkBoxesKeepApart_data()
{
    addLanguageAndScreenRows();
}

// In the picker's table each check box keeps a gap from what stands left of
// it: the "Tolerance" header's text (in either language) and each row's
// tolerance field.
void tst_CaptureTool::checkBoxesKeepApart()
{
    QFETCH(QString, translation);
    QFETCH(QSize, screen);
    QRect available;
    if (!useScreen(screen, &available))
        QSKIP("the display has another size");
    Language language(translation);
    QVERIFY(language.loaded());
    PictureEdit window(nullptr, nullptr);
    window.show();
    MyCatchScreen* picker = window.colourPicker();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kWait) && QTest::qWaitForWindowExposed(picker, kWait));
    // Where a check box's box begins, in the picker.
    const auto boxLeft = [picker](QCheckBox* check) {
        QStyleOptionButton option;
        option.initFrom(check);
        const QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        return check->mapTo(picker, box.topLeft()).x();
    };
    QLabel* header = picker->findChild<QLabel*>(QStringLiteral("caption_11"));
    QCheckBox* all = picker->findChild<QCheckBox*>(QStringLiteral("_check_all"));
    QVERIFY(header && all);
    QVERIFY(!header->text().isEmpty());
    // The header's text is aligned to its right edge.
    const int textRight = header->mapTo(picker, header->contentsRect().topRight()).x();
    QTRY_VERIFY2(boxLeft(all) - textRight >= 4, qPrintable(QStringLiteral("\"%1\" ends at %2, its box begins at %3")
                                                               .arg(header->text())
                                                               .arg(textRight)
                                                               .arg(boxLeft(all))));
    for (int row = 1; row <= MyCatchScreen::kRows; ++row) {
        auto* field = picker->findChild<QLineEdit*>(QStringLiteral("lineEdit_cc_%1").arg(row));
        auto* check = picker->findChild<QCheckBox*>(QStringLiteral("_check_%1").arg(row));
        QVERIFY(field && check);
        const int fieldRight = field->mapTo(picker, QPoint(field->width() - 1, 0)).x();
        QVERIFY2(boxLeft(check) - fieldRight >= 4,
                 qPrintable(QStringLiteral("row %1: the field ends at %2, its box begins at %3")
                                .arg(row)
                                .arg(fieldRight)
                                .arg(boxLeft(check))));
    }
}

TAVRIN_TEST_MAIN_WITH(tst_CaptureTool, ManagedDisplay::startIfAsked())
#include "tst_capturetool.moc"
