// The picture view: its key table, zoom bounds, area selection by keys and
// by mouse at scales 1 and 2, picks at the picture's edge, the 21 x 21
// patch at a corner, centring with the pin.

#include "tests/common/testmain.h"

#include <climits>

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QScrollBar>

#include "capture/mygraphicsview.h"

// Digit keys map 1 to 9 onto rows 1 to 9 and 0 onto row 10, and Control adds 10, so Control+1 is
// row 11 and Control+0 is row 20.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// A 100 x 80 picture: pixel (x, y) has red x, green y, blue 7.
QImage gradient()
{
    // Both sizes stay below 256, so x and y fit a colour channel unchanged. A picked pixel's
    // colour therefore names its own position, and picks and patches are checked against qRgb(x,
    // y, 7).
    QImage image(100, 80, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, 7));
    return image;
}

// Members are destroyed in reverse order, so the view goes before the scene it shows.
struct Fixture
{
    MyGraphicsScene scene;
    // Having no parent, the view is a top-level widget, so the pin tests can show it as its own
    // window.
    MyGraphicsView view{nullptr};

    explicit Fixture(const QImage& image = gradient())
    {
        view.setScene(&scene);
        // The pixmap item sits at the scene origin, so scene coordinates equal the picture's pixel
        // coordinates.
        QGraphicsPixmapItem* item = scene.addPixmap(QPixmap::fromImage(image));
        // Limiting the scene rectangle to the picture makes the scroll ranges exactly the
        // picture's extent.
        scene.setSceneRect(item->boundingRect());
        view.addPicture(item);
        // Top-left alignment puts scene (0, 0) at viewport (0, 0) whenever the picture fits, which
        // the mouse-position tests rely on.
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // At 60 x 50 the 100 x 80 picture overflows the viewport, so the default view scrolls;
        // tests that need the whole picture in view resize it.
        view.resize(60, 50);
    }

    // For the Control key itself, pass the state before the press (as the
    // window system does): QKeyEvent then reports Control held.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // Calling the handler directly skips event dispatch and focus, so keys reach the view even
        // when it was never shown.
        view.keyPressEvent(&event);
    }

    void wheel(int delta)
    {
        // Builds one vertical wheel step of `delta` eighths of a degree at viewport (10, 10), with
        // no buttons or modifiers. Zooming by wheel depends on the Control state left by earlier
        // key presses, not on this event.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Wheel events go to the viewport, where a QGraphicsView handles them, not to the view
        // widget itself.
        QCoreApplication::sendEvent(view.viewport(), &event);
    }

    // Points the view at a picture position (as a mouse move does).
    void pointAt(int x, int y) { view.location(x, y, false); }
};

} // namespace

class tst_PictureView : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void controlKeyThenClickPicks();
    void zoomBounds();
    void wheel();
    void areaByKeys_data();
    void areaByKeys();
    void areaByMouse();
    void picks_data();
    void picks();
    void patchAtACorner();
    void mouseMoves();
    void locationAndPin();
    void locationAtHighZoom_data();
    void locationAtHighZoom();
    void rotation();
};

void tst_PictureView::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("expected");  // what the view sent

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // A digit picks into a row at the current point and reports that row as the slot.
    QTest::newRow("1 picks into row 1") << int(Qt::Key_1) << none << "pick 1";
    QTest::newRow("9 picks into row 9") << int(Qt::Key_9) << none << "pick 9";
    QTest::newRow("0 picks into row 10") << int(Qt::Key_0) << none << "pick 10";
    QTest::newRow("Control+1 picks into row 11") << int(Qt::Key_1) << ctrl << "pick 11";
    QTest::newRow("Control+0 picks into row 20") << int(Qt::Key_0) << ctrl << "pick 20";
    // With the keypad flag set, Control no longer shifts the row: keypad 0 with Control still
    // gives row 10.
    QTest::newRow("keypad 0 with Control picks into row 10")
        << int(Qt::Key_0) << (ctrl | Qt::KeypadModifier) << "pick 10";
    // Slot -1 stands for the first empty row.
    QTest::newRow("Return picks into the first empty row") << int(Qt::Key_Return) << none << "pick -1";
    QTest::newRow("Enter too") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "pick -1";
    // An empty expectation means no signal at all, since every watched signal appends a word.
    QTest::newRow("Shift+1 does nothing") << int(Qt::Key_1) << shift << "";
    QTest::newRow("Control+A shows the picker") << int(Qt::Key_A) << ctrl << "overview";
    QTest::newRow("Control+L tests the left pane") << int(Qt::Key_L) << ctrl << "test L";
    QTest::newRow("Control+R tests the right pane") << int(Qt::Key_R) << ctrl << "test R";
    QTest::newRow("Shift+L copies the left pane") << int(Qt::Key_L) << shift << "copy L";
    QTest::newRow("Shift+R copies the right pane") << int(Qt::Key_R) << shift << "copy R";
    QTest::newRow("Shift+Delete clears the checked rows") << int(Qt::Key_Delete) << shift << "delete checked";
    QTest::newRow("Control+Shift+Delete clears all rows") << int(Qt::Key_Delete) << ctrlShift << "delete all";
    QTest::newRow("Delete alone does nothing") << int(Qt::Key_Delete) << none << "";
    QTest::newRow("F5 re-reads the colours") << int(Qt::Key_F5) << none << "reread";
    // F5 acts only without modifiers; with Shift it sends nothing.
    QTest::newRow("F5 with Shift too") << int(Qt::Key_F5) << shift << "";
    QTest::newRow("L alone does nothing") << int(Qt::Key_L) << none << "";
    // S and Escape act only while an area is being selected; areaByKeys covers that case.
    QTest::newRow("S without a selection sends nothing") << int(Qt::Key_S) << none << "";
    QTest::newRow("Escape without a selection sends nothing") << int(Qt::Key_Escape) << none << "";
}

void tst_PictureView::keys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, expected);
    Fixture f;
    // Every watched signal appends one word, and the words are joined with ';'. A key that sent
    // two signals, or the wrong one, therefore fails the single comparison.
    QStringList sent;
    QObject::connect(&f.view, &MyGraphicsView::selectPoint, [&](const QPointF&, const QColor&, int slot) {
        sent << QStringLiteral("pick %1").arg(slot);
    });
    QObject::connect(&f.view, &MyGraphicsView::showOverView, [&] { sent << "overview"; });
    QObject::connect(&f.view, &MyGraphicsView::testScriptCode, [&](Qt::Key k) {
        sent << (k == Qt::Key_L ? "test L" : "test R");
    });
    QObject::connect(&f.view, &MyGraphicsView::copyShortcut, [&](Qt::Key k) {
        sent << (k == Qt::Key_L ? "copy L" : "copy R");
    });
    QObject::connect(&f.view, &MyGraphicsView::deleSelPoint, [&](bool all) {
        sent << (all ? "delete all" : "delete checked");
    });
    QObject::connect(&f.view, &MyGraphicsView::updateSelectPointColor, [&] { sent << "reread"; });
    // sendSelectRect is watched too, so a rectangle sent by S or Escape without a selection would
    // show up as an extra word.
    QObject::connect(&f.view, &MyGraphicsView::sendSelectRect, [&](const QRect&) { sent << "rect"; });
    f.key(key, modifiers);
    QCOMPARE(sent.join(QLatin1Char(';')), expected);
}

void tst_PictureView::controlKeyThenClickPicks()
{
    Fixture f;
    // Sets the current point to scene (30, 40), away from where the click lands.
    f.pointAt(30, 40);
    QSignalSpy picks(&f.view, &MyGraphicsView::selectPoint);
    f.key(Qt::Key_Control);
    QVERIFY(f.view.isCtrlPressed());
    // At scale 1 the click at viewport (5, 5) is scene (5, 5), yet the expected pick is (30, 40)
    // into slot -1. A click while Control is held picks the pointed position, not the clicked one.
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(picks.count(), 1);
    QCOMPARE(picks.at(0).at(2).toInt(), -1);
    QCOMPARE(picks.at(0).at(0).toPointF(), QPointF(30, 40));
    // Any other key, or a release, drops the Control state.
    f.key(Qt::Key_Control);
    // The release goes through sendEvent, so it reaches the view's key release handling, which the
    // press helper does not use.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.view, &release);
    QVERIFY(!f.view.isCtrlPressed());
}

void tst_PictureView::zoomBounds()
{
    Fixture f;
    // "=" zooms in while the scale is at most 100, so once past it.
    f.view.scale(100, 100);
    f.key(Qt::Key_Equal);
    QCOMPARE(f.view.currentScale(), 125.0);
    // At 125 the scale is already past 100, so a second '=' leaves it unchanged.
    f.key(Qt::Key_Equal);
    QCOMPARE(f.view.currentScale(), 125.0);
    f.view.zoomRecover();
    QCOMPARE(f.view.currentScale(), 1.0);
    // "-" stops once the scale is below 0.13.
    for (int i = 0; i < 40; ++i)
        f.key(Qt::Key_Minus);
    // Each '-' multiplies by 0.8. 0.8^9 is about 0.134, still not below 0.13, so a tenth step
    // gives about 0.107 and later presses change nothing.
    QVERIFY(f.view.currentScale() < 0.13);
    QVERIFY(f.view.currentScale() > 0.1);
    f.view.zoomRecover();
    // zoomIn multiplies by 1.25 and zoomOut by 0.8, so one of each brings the scale back to 1.
    f.view.zoomIn();
    QCOMPARE(f.view.currentScale(), 1.25);
    f.view.zoomOut();
    QCOMPARE(f.view.currentScale(), 1.0);
    // A turned view reads its scale from m12.
    f.view.rotate(90);
    QCOMPARE(f.view.currentScale(), 1.0);
}

void tst_PictureView::wheel()
{
    Fixture f;
    // The whole transform is kept, so the comparison catches any change, not just a change of
    // scale.
    const QTransform before = f.view.transform();
    f.wheel(120);  // without Control: scrolling, no zoom
    QCOMPARE(f.view.transform(), before);
    f.key(Qt::Key_Control);
    f.wheel(60);  // half a notch
    QCOMPARE(f.view.currentScale(), 1.0);
    f.wheel(120);
    QCOMPARE(f.view.currentScale(), 1.25);
    f.wheel(-120);
    QCOMPARE(f.view.currentScale(), 1.0);
    f.wheel(-120);
    // Two notches down from 1.25 give 1 and then 0.8.
    QCOMPARE(f.view.currentScale(), 0.8);
    f.wheel(-120);  // the wheel never zooms out below 0.8
    QCOMPARE(f.view.currentScale(), 0.8);
    // While selecting, the wheel scrolls.
    f.view.startSelectArea();
    // Control is pressed again after the selection starts, so the scale staying at 0.8 shows the
    // selection itself turns off wheel zoom.
    f.key(Qt::Key_Control);
    f.wheel(120);
    QCOMPARE(f.view.currentScale(), 0.8);
}

void tst_PictureView::areaByKeys_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("expected");
    // The points (10, 10) and (20, 30) are pointed at. At scale 1 the rectangle runs from (9, 9)
    // to column 19 and row 29, giving width 11 and height 21. At scale 2 it runs from (10, 10) to
    // (20, 30).
    QTest::newRow("scale 1: corners one pixel up and left") << 1.0 << QRect(9, 9, 11, 21);
    QTest::newRow("scale 2: corners as pointed") << 2.0 << QRect(10, 10, 11, 21);
    // Scales below 1 follow the scale-1 rule.
    QTest::newRow("scale 0.5 counts as 1") << 0.5 << QRect(9, 9, 11, 21);
}

void tst_PictureView::areaByKeys()
{
    QFETCH(double, scale);
    QFETCH(QRect, expected);
    Fixture f;
    f.view.scale(scale, scale);
    QSignalSpy rects(&f.view, &MyGraphicsView::sendSelectRect);
    f.pointAt(10, 10);
    // A starts the selection at the current point (10, 10).
    f.key(Qt::Key_A);
    QVERIFY(f.view.isSelecting());
    f.pointAt(20, 30);  // the band follows
    QVERIFY(f.view.selectionRect() && f.view.selectionRect()->isVisible());
    // S ends the selection, sends the rectangle once and hides the rubber band.
    f.key(Qt::Key_S);
    QCOMPARE(rects.count(), 1);
    QCOMPARE(rects.at(0).at(0).toRect(), expected);
    QVERIFY(!f.view.isSelecting());
    QVERIFY(!f.view.selectionRect()->isVisible());

    // Escape cancels with a null rectangle.
    f.key(Qt::Key_A);
    f.key(Qt::Key_Escape);
    QCOMPARE(rects.count(), 2);
    QVERIFY(rects.at(1).at(0).toRect().isNull());
    QVERIFY(!f.view.isSelecting());
}

void tst_PictureView::areaByMouse()
{
    Fixture f;
    // At 200 x 200 the whole picture is in view, so both clicks land on it.
    f.view.resize(200, 200);
    QSignalSpy rects(&f.view, &MyGraphicsView::sendSelectRect);
    f.view.startSelectArea();
    // The first click only fixes one corner, so no rectangle is sent yet.
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    QCOMPARE(rects.count(), 0);
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 50));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 50));
    QCOMPARE(rects.count(), 1);
    // The expectation is built with mapToScene of both click points, so it holds whatever the
    // view's offset. normalized() orders the corners, since the second click lies left of and
    // below the first.
    const QPointF a = f.view.mapToScene(QPoint(40, 30));
    const QPointF b = f.view.mapToScene(QPoint(10, 50));
    QCOMPARE(rects.at(0).at(0).toRect(), QRect(a.toPoint(), b.toPoint()).normalized());
    QVERIFY(!f.view.isSelecting());
}

void tst_PictureView::picks_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("mouse");    // viewport position of a mouse move; none: centred on `at`
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QPointF>("picked");
    // At scale 3, viewport (32, 61) is scene (10.67, 20.33), and dropping the fractions gives (10,
    // 20).
    QTest::newRow("a fraction is truncated") << 3.0 << QPoint(32, 61) << QPoint() << QPointF(10, 20);
    // x = 100 lies just past the last column of the 100-wide picture, and the pick is clamped to
    // column 99.
    QTest::newRow("on the last column (the width)") << 1.0 << QPoint(100, 5) << QPoint() << QPointF(99, 5);
    QTest::newRow("on the row below the last") << 1.0 << QPoint(3, 80) << QPoint() << QPointF(3, 79);
    // A negative mouse.x marks a row with no mouse move. location(-4, -1) is then clamped to (0,
    // 0).
    QTest::newRow("centred before the picture") << 1.0 << QPoint(-1, -1) << QPoint(-4, -1) << QPointF(0, 0);
}

void tst_PictureView::picks()
{
    QFETCH(double, scale);
    QFETCH(QPoint, mouse);
    QFETCH(QPoint, at);
    QFETCH(QPointF, picked);
    Fixture f;
    // At 400 x 400 even the scale-3 picture (300 x 240) fits, so nothing scrolls and viewport
    // positions are scene positions times the scale.
    f.view.resize(400, 400);
    f.view.scale(scale, scale);
    QSignalSpy picks(&f.view, &MyGraphicsView::selectPoint);
    if (mouse.x() >= 0) {
        QMouseEvent move(QEvent::MouseMove, QPointF(mouse), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.view.viewport(), &move);
    } else {
        f.view.location(at.x(), at.y(), false);
    }
    // Key 5 picks into row 5 at the current point.
    f.key(Qt::Key_5);
    QCOMPARE(picks.count(), 1);
    QCOMPARE(picks.at(0).at(0).toPointF(), picked);
    const QColor colour = picks.at(0).at(1).value<QColor>();
    // By the gradient, the colour names the picked pixel: red x, green y, blue 7, fully opaque.
    QCOMPARE(colour, QColor(int(picked.x()), int(picked.y()), 7));
    QCOMPARE(colour.alpha(), 255);
    QCOMPARE(picks.at(0).at(2).toInt(), 5);
}

void tst_PictureView::patchAtACorner()
{
    Fixture f;
    QSignalSpy moves(&f.view, &MyGraphicsView::moveMouse);
    // The 21 x 21 patch is centred on (0, 0). Patch (10, 10) is picture (0, 0) and patch (20, 20)
    // is picture (10, 10), while the top 10 rows and left 10 columns fall outside the picture.
    f.view.sendPicture(QPointF(0, 0));
    QCOMPARE(moves.count(), 1);
    const QImage patch = moves.at(0).at(1).value<QImage>();
    QCOMPARE(patch.size(), QSize(21, 21));
    QCOMPARE(patch.pixel(10, 10), qRgb(0, 0, 7));
    QCOMPARE(patch.pixel(20, 20), qRgb(10, 10, 7));
    QCOMPARE(patch.pixel(0, 0), qRgb(0, 0, 0));  // outside the picture: black
    // Patch (9, 15) is picture column -1, just left of the picture.
    QCOMPARE(patch.pixel(9, 15), qRgb(0, 0, 0));
    // patchAt drops the fractions, so the centre of the patch at (99.7, 79.2) is the last pixel
    // (99, 79).
    QCOMPARE(f.view.patchAt(QPointF(99.7, 79.2)).pixel(10, 10), qRgb(99, 79, 7));
}

void tst_PictureView::mouseMoves()
{
    Fixture f;
    // A 300 x 300 viewport reaches past the 100 x 80 picture, so viewport (250, 250) maps outside
    // it.
    f.view.resize(300, 300);
    QSignalSpy moves(&f.view, &MyGraphicsView::moveMouse);
    QMouseEvent inside(QEvent::MouseMove, QPointF(12, 34), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view.viewport(), &inside);
    QCOMPARE(moves.count(), 1);
    // The current point is the scene position of the move, taken through mapToScene.
    QCOMPARE(f.view.currentPoint(), f.view.mapToScene(QPoint(12, 34)));
    // Beyond the picture nothing is sent and the point stays.
    QMouseEvent outside(QEvent::MouseMove, QPointF(250, 250), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view.viewport(), &outside);
    QCOMPARE(moves.count(), 1);
    QCOMPARE(f.view.currentPoint(), f.view.mapToScene(QPoint(12, 34)));
}

void tst_PictureView::locationAndPin()
{
    // A 2000 x 1500 picture in a 400 x 300 view gives both scroll bars a range.
    QImage big(2000, 1500, QImage::Format_RGB32);
    big.fill(Qt::gray);
    Fixture f(big);
    f.view.resize(400, 300);
    // The view is shown and exposed so the scroll bars hold real ranges before location() scrolls.
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QSignalSpy moves(&f.view, &MyGraphicsView::moveMouse);
    // A point this close to the bottom-right corner cannot be centred, so both bars end at their
    // maximum.
    f.view.location(1990, 1490, true);
    QCOMPARE(f.view.horizontalScrollBar()->value(), f.view.horizontalScrollBar()->maximum());
    QCOMPARE(f.view.verticalScrollBar()->value(), f.view.verticalScrollBar()->maximum());
    QVERIFY(f.view.pin() && f.view.pin()->isVisible());
    const QPixmap pin = f.view.pin()->pixmap();
    // The pin's bottom centre sits on the point: its position is the point minus half the pixmap's
    // width and minus its full height.
    QCOMPARE(f.view.pin()->pos(), QPointF(1990 - pin.width() / 2, 1490 - pin.height()));
    QCOMPARE(moves.count(), 1);
    QCOMPARE(f.view.currentPoint(), QPointF(1990, 1490));

    // Passing false still scrolls but hides the pin.
    f.view.location(0, 0, false);
    QCOMPARE(f.view.horizontalScrollBar()->value(), 0);
    QCOMPARE(f.view.verticalScrollBar()->value(), 0);
    QVERIFY(!f.view.pin()->isVisible());
    f.view.location(1000, 750, true);
    QVERIFY(f.view.pin()->isVisible());
    f.view.hidePin();
    QVERIFY(!f.view.pin()->isVisible());

    // Extreme positions (typed, or listed by a tested script) scroll to the
    // ends and pin without overflowing anywhere (the sanitizer build checks).
    f.view.location(INT_MAX, INT_MAX, true);
    QCOMPARE(f.view.horizontalScrollBar()->value(), f.view.horizontalScrollBar()->maximum());
    QCOMPARE(f.view.verticalScrollBar()->value(), f.view.verticalScrollBar()->maximum());
    QVERIFY(f.view.pin()->isVisible());
    // The expected patch is a copy taken wholly outside a 21 x 21 image. It holds only the fill
    // that QImage::copy uses outside its source, as a patch of a point beyond the picture should.
    QCOMPARE(moves.last().at(1).value<QImage>(), QImage(21, 21, QImage::Format_RGB32).copy(-100, -100, 21, 21));
    f.view.location(INT_MIN, INT_MIN, false);
    QCOMPARE(f.view.horizontalScrollBar()->value(), 0);
    QCOMPARE(f.view.verticalScrollBar()->value(), 0);
    QVERIFY(!f.view.pin()->isVisible());
}

void tst_PictureView::locationAtHighZoom_data()
{
    QTest::addColumn<int>("zoomIns");  // 1.25 each: 10 is about 9 times, 21 about 108
    QTest::addColumn<QPoint>("at");
    for (int zoomIns : {0, 10, 21}) {
        // The points lie at the corners, the middle and near the bottom of the 6000-row picture,
        // where the vertical scroll values are largest.
        for (const QPoint& at : {QPoint(500, 5900), QPoint(999, 5999), QPoint(500, 3000), QPoint(0, 0), QPoint(10, 5990)})
            QTest::addRow("%d zoom-ins, (%d, %d)", zoomIns, at.x(), at.y()) << zoomIns << at;
    }
}

void tst_PictureView::locationAtHighZoom()
{
    // A tall picture enlarged about a hundred times has scroll ranges in the
    // hundreds of thousands: centring must still bring the point into view.
    QFETCH(int, zoomIns);
    QFETCH(QPoint, at);
    QImage tall(1000, 6000, QImage::Format_RGB32);
    tall.fill(Qt::gray);
    Fixture f(tall);
    f.view.resize(400, 300);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    // Each zoomIn multiplies by 1.25, so 21 steps enlarge about 108 times and the 6000 rows span
    // about 650000 view pixels.
    for (int i = 0; i < zoomIns; ++i)
        f.view.zoomIn();
    f.view.location(at.x(), at.y(), true);
    // The visible scene area is bounded by the viewport's mapped corners. One pixel of slack on
    // each side absorbs rounding at the edges.
    const QRectF visible = f.view.mapToScene(f.view.viewport()->rect()).boundingRect();
    QVERIFY2(visible.adjusted(-1, -1, 1, 1).contains(at),
             qPrintable(QStringLiteral("(%1, %2) outside %3,%4 %5x%6")
                            .arg(at.x()).arg(at.y()).arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height())));
}

void tst_PictureView::rotation()
{
    Fixture f;
    // Turning by 90 swaps the size to 80 x 100, and picture (0, 0) moves to the top-right pixel
    // (79, 0).
    f.view.RotateImage(90);
    QCOMPARE(f.view.getPictureSize(), QSize(80, 100));
    QCOMPARE(f.view.pictureImage().pixel(79, 0), qRgb(0, 0, 7));
    f.view.RotateImage(-90);
    // Turning back must restore every pixel, checked against a freshly built gradient.
    QCOMPARE(f.view.pictureImage(), gradient());
}

TAVRIN_TEST_MAIN(tst_PictureView)
#include "tst_pictureview.moc"
