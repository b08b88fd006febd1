/*
 * Shows one picture in a zoomable view and turns mouse, wheel, key and drop input into signals for
 * the picker and the capture window. The pixmap item is copied into a 32-bit image, and every
 * pick, patch and clamp reads that copy. Each mouse move inside the picture updates curPoint and
 * sends the patch, and the picks and key corners then work from curPoint. Area selection is a
 * small state machine: selecting and firstCornerSet are set by startSelectArea, a click or A, and
 * cleared by endSelection. The red band and the pin are scene items created on first use and
 * afterwards only moved, shown or hidden.
 */
#include "capture/mygraphicsview.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneDragDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Drags are accepted only when they carry a URI list, which is how dragged files arrive.
bool hasUriList(const QMimeData* data)
{
    return data && data->hasFormat(QStringLiteral("text/uri-list"));
}

} // namespace

MyGraphicsScene::MyGraphicsScene(QObject* parent) : QGraphicsScene(parent) {}

void MyGraphicsScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->accept();
}

MyGraphicsView::MyGraphicsView(QWidget* parent) : QGraphicsView(parent)
{
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    // The ground around a picture is the dark one of the program's document
    // areas, not the viewport's light base colour.
    setBackgroundBrush(QColor(0x1f, 0x20, 0x22));
    // Tracking on both the view and its viewport lets moves with no button held reach
    // mouseMoveEvent, so the magnifier follows the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void MyGraphicsView::addPicture(QGraphicsPixmapItem* item)
{
    picture = item;
    refreshImage();
}

// With no picture the image becomes null, and SendselectPointSignal then returns without emitting.
// Other formats are converted so that pixel() always reads 32-bit values.
void MyGraphicsView::refreshImage()
{
    if (!picture) {
        image = QImage();
        return;
    }
    image = picture->pixmap().toImage();
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
}

double MyGraphicsView::currentScale() const
{
    const QTransform t = transform();
    // When the view is turned a quarter, m11 is about 0 and the scale sits in m12.
    if (std::abs(t.m11()) < 1e-7)
        return std::abs(t.m12());
    return std::abs(t.m11());
}

void MyGraphicsView::scaleBy(double factor)
{
    scale(factor, factor);
}

void MyGraphicsView::zoomIn()
{
    // The limit is checked before the step, so the scale can pass it once: 90 becomes 112.5, and
    // then no more zooming in.
    if (currentScale() <= kMaxScaleForZoomIn)
        scaleBy(kZoomStep);
}

void MyGraphicsView::zoomOut()
{
    // As with zoomIn, one step can go past the limit: 0.14 becomes 0.112 and stops there.
    if (currentScale() >= kMinScaleForZoomOut)
        scaleBy(1 / kZoomStep);
}

void MyGraphicsView::zoomRecover()
{
    const double s = currentScale();
    // Dividing by the current scale brings it back to 1; a zero scale is left alone.
    if (s > 0)
        scaleBy(1 / s);
}

void MyGraphicsView::RotateImage(double degrees)
{
    if (!picture)
        return;
    // The pixels themselves are turned, not the view. The cached image and the scene rectangle
    // then follow, so a 100 x 50 picture turned 90 degrees gives a 50 x 100 scene.
    const QImage turned = picture->pixmap().toImage().transformed(QTransform().rotate(degrees), Qt::FastTransformation);
    picture->setPixmap(QPixmap::fromImage(turned));
    refreshImage();
    if (scene())
        scene()->setSceneRect(picture->boundingRect());
}

QImage MyGraphicsView::patchAt(const QPointF& pos) const
{
    // Coordinates are truncated, so 5.7 gives the rectangle (-5, -5, 21, 21): pixel 5 sits at the
    // centre and the part off the picture is zero bytes.
    return image.copy(int(pos.x()) - 10, int(pos.y()) - 10, 21, 21);
}

void MyGraphicsView::sendPicture(const QPointF& pos)
{
    emit moveMouse(pos, patchAt(pos));
    // The patch goes out on every call, but the band is only drawn once a selection has its first
    // corner.
    if (!selecting || !firstCornerSet || !scene())
        return;
    endPoint = pos;
    const QRectF band = QRectF(startPoint, endPoint).normalized();
    if (!rectItem) {
        // A zero-width pen is cosmetic and stays one screen pixel at any zoom. Z value 1 keeps the
        // band above the picture and below the pin (2).
        rectItem = scene()->addRect(band, QPen(Qt::red, 0), Qt::NoBrush);
        rectItem->setZValue(1);
    } else {
        rectItem->setRect(band);
    }
    rectItem->show();
}

void MyGraphicsView::SendselectPointSignal(int slot)
{
    if (image.isNull())
        return;
    // A move may leave curPoint exactly on the right or bottom edge, so x = width is clamped to
    // width - 1.
    const int x = std::min(std::max(int(curPoint.x()), 0), image.width() - 1);
    const int y = std::min(std::max(int(curPoint.y()), 0), image.height() - 1);
    emit selectPoint(QPointF(x, y), QColor(image.pixel(x, y)), slot);
}

QPointF MyGraphicsView::keyCorner() const
{
    // Scales below 1 count as 1, so a key corner is shifted one pixel up and left unless the view
    // is enlarged.
    const double m = std::max(1.0, currentScale());
    if (std::abs(m - 1) < 1e-7)
        return curPoint - QPointF(1, 1);
    return curPoint;
}

void MyGraphicsView::finishSelection(const QPointF& end)
{
    endPoint = end;
    // Both corners are rounded, and the rectangle is normalised so that a band drawn right to left
    // gives the same rectangle.
    const QRect rect = QRect(QPoint(qRound(startPoint.x()), qRound(startPoint.y())),
                             QPoint(qRound(endPoint.x()), qRound(endPoint.y())))
                           .normalized();
    emit sendSelectRect(rect);
    endSelection();
}

void MyGraphicsView::endSelection()
{
    // An x of -1 tells mousePressEvent that the next click is the first corner.
    startPoint = QPointF(-1, -1);
    if (rectItem)
        rectItem->hide();
    selecting = false;
    firstCornerSet = false;
}

void MyGraphicsView::startSelectArea()
{
    selecting = true;
    // Clearing pressCtrl makes the next click set a corner instead of picking a colour.
    pressCtrl = false;
    startPoint = QPointF(-1, -1);
}

void MyGraphicsView::location(int x, int y, bool showPin)
{
    // Positions come typed or from the result of a tested script: far
    // outside any picture they are pulled in, so that the arithmetic below
    // (and Qt's on the patch rectangle) cannot overflow.
    constexpr int kFar = 1 << 24;
    // Clamping to 2^24 keeps x - extent / 2 and the later casts within int.
    x = std::min(std::max(x, -kFar), kFar);
    y = std::min(std::max(y, -kFar), kFar);
    int w = width();
    int h = height();
    if (verticalScrollBar()->isVisible())
        w -= verticalScrollBar()->width();
    if (horizontalScrollBar()->isVisible())
        h -= horizontalScrollBar()->height();
    // The visible part excludes the shown scroll bars, so the point is centred in what can really
    // be seen.
    const QRectF visible = mapToScene(QRect(0, 0, w, h)).boundingRect();
    const double vw = visible.width();
    const double vh = visible.height();
    const double W = image.width();
    const double H = image.height();

    // The point is put in the middle of the visible extent, then pulled back inside the picture: x
    // = 500 with extent 200 gives 400; x = 50 gives 0.
    auto edge = [](double centre, double extent, double total) {
        int p = int(centre - extent / 2);
        if (p < 0)
            p = 0;
        else if (p + int(extent) - 1 > total)
            p = int(total - extent);
        return p;
    };
    const int px = edge(x, vw, W);
    const int py = edge(y, vh, H);
    QScrollBar* hbar = horizontalScrollBar();
    QScrollBar* vbar = verticalScrollBar();
    // In doubles: at a high zoom maximum() * px leaves the int range (a tall
    // picture 100 times enlarged has a maximum in the hundreds of thousands).
    hbar->setValue(W > vw ? int(double(hbar->maximum()) * px / (W - vw)) : 0);
    vbar->setValue(H > vh ? int(double(vbar->maximum()) * py / (H - vh)) : 0);

    curPoint = QPointF(x, y);
    sendPicture(curPoint);

    if (showPin) {
        if (!pinItem && scene()) {
            QPixmap pinPixmap;
            pinPixmap.load(QStringLiteral(":/images/images/pin.png"), "PNG");
            pinItem = scene()->addPixmap(pinPixmap);
            pinItem->setZValue(2);
        }
        if (pinItem) {
            const QPixmap pm = pinItem->pixmap();
            // The pin's bottom centre is placed on the point.
            pinItem->setPos(x - pm.width() / 2, y - pm.height());
            pinItem->show();
        }
    } else {
        hidePin();
    }
}

void MyGraphicsView::hidePin()
{
    if (pinItem)
        pinItem->hide();
}

void MyGraphicsView::moveCursorBy(int key)
{
    const QPoint c = QCursor::pos();
    // One key press moves one picture pixel: at scale 4 the cursor moves 4 screen pixels.
    const int step = int(std::max(1.0, currentScale()));
    const QRect area(mapToGlobal(QPoint(0, 0)), size());
    switch (key) {
    case Qt::Key_Left:
        // The test is made before the move, so the cursor can step once past the view's edge and
        // no further.
        if (c.x() >= area.left())
            QCursor::setPos(c.x() - step, c.y());
        break;
    case Qt::Key_Up:
        if (c.y() >= area.top())
            QCursor::setPos(c.x(), c.y() - step);
        break;
    case Qt::Key_Right:
        if (c.x() <= area.right())
            QCursor::setPos(c.x() + step, c.y());
        break;
    case Qt::Key_Down:
        if (c.y() <= area.bottom())
            QCursor::setPos(c.x(), c.y() + step);
        break;
    default:
        break;
    }
}

void MyGraphicsView::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must match exactly, so Ctrl+Alt+1 does nothing. pressCtrl stays set only when
    // Control itself is the key pressed.
    pressCtrl = false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = event->key();
    if (modifiers == Qt::ControlModifier) {
        // Slots map as 1-9 to 1-9 and 0 to 10; with Ctrl, 1-9 give 11-19 and 0 gives 20. A slot of
        // -1 comes from Enter or from a Ctrl-click.
        if (key >= Qt::Key_1 && key <= Qt::Key_9)
            SendselectPointSignal(10 + key - Qt::Key_0);
        else if (key == Qt::Key_0)
            SendselectPointSignal(20);
        else if (key == Qt::Key_A)
            emit showOverView();
        else if (key == Qt::Key_L || key == Qt::Key_R)
            emit testScriptCode(Qt::Key(key));
        else if (key == Qt::Key_Control)
            pressCtrl = true;
    } else if (modifiers == Qt::ShiftModifier) {
        if (key == Qt::Key_L || key == Qt::Key_R)
            emit copyShortcut(Qt::Key(key));
        else if (key == Qt::Key_Delete)
            emit deleSelPoint(false);
    } else if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (key == Qt::Key_Delete)
            emit deleSelPoint(true);
    } else {
        switch (key) {
        case Qt::Key_1: case Qt::Key_2: case Qt::Key_3: case Qt::Key_4: case Qt::Key_5:
        case Qt::Key_6: case Qt::Key_7: case Qt::Key_8: case Qt::Key_9:
            SendselectPointSignal(key - Qt::Key_0);
            break;
        case Qt::Key_0:
            SendselectPointSignal(10);
            break;
        case Qt::Key_Minus:
            zoomOut();
            break;
        case Qt::Key_Equal:
            zoomIn();
            break;
        case Qt::Key_A:
            selecting = true;
            startPoint = keyCorner();
            firstCornerSet = true;
            break;
        case Qt::Key_S:
            if (selecting)
                finishSelection(keyCorner());
            break;
        case Qt::Key_Escape:
            if (selecting) {
                emit sendSelectRect(QRect());
                endSelection();
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SendselectPointSignal(-1);
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            moveCursorBy(key);
            // Returning here keeps the base view from also scrolling on the arrow keys.
            return;
        case Qt::Key_F5:
            emit updateSelectPointColor();
            break;
        default:
            break;
        }
    }
    QGraphicsView::keyPressEvent(event);
}

void MyGraphicsView::keyReleaseEvent(QKeyEvent* event)
{
    // Any key release ends Ctrl mode, both for wheel zoom and for Ctrl-click picking.
    pressCtrl = false;
    QGraphicsView::keyReleaseEvent(event);
}

void MyGraphicsView::wheelEvent(QWheelEvent* event)
{
    // The anchor goes back to the view centre so that the key zooms and the plain wheel scroll
    // behave as before the last Ctrl-wheel zoom.
    if (!pressCtrl || selecting) {
        setTransformationAnchor(QGraphicsView::AnchorViewCenter);
        QGraphicsView::wheelEvent(event);
        return;
    }
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    const int delta = event->angleDelta().y();
    const double s = currentScale();
    // Only full notches (120) zoom. Zooming out stops once the scale drops below 1: 1.0 becomes
    // 0.8 and then stays.
    if (delta >= 120 && s <= kMaxScaleForZoomIn)
        scaleBy(kZoomStep);
    else if (delta <= -120 && s >= kMinScaleForWheelOut)
        scaleBy(1 / kZoomStep);
}

void MyGraphicsView::mousePressEvent(QMouseEvent* event)
{
    if (pressCtrl) {
        SendselectPointSignal(-1);
    } else if (selecting) {
        firstCornerSet = true;
        const QPointF p = mapToScene(QPoint(qRound(event->localPos().x()), qRound(event->localPos().y())));
        // The first click of a selection sets the start, and the next one closes the rectangle.
        // After the A key the start is already set, so a single click finishes.
        if (std::abs(startPoint.x() + 1) < 1e-7)
            startPoint = p;
        else
            finishSelection(p);
    }
    QGraphicsView::mousePressEvent(event);
}

void MyGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = mapToScene(QPoint(qRound(event->localPos().x()), qRound(event->localPos().y())));
    // A move off the picture is ignored: curPoint keeps the last pixel inside, and no patch is
    // sent.
    if (p.x() < 0 || p.y() < 0 || p.x() > image.width() || p.y() > image.height())
        return;
    sendPicture(p);
    curPoint = p;
    QGraphicsView::mouseMoveEvent(event);
    // While the left button drags, the cursor shows a closed hand; otherwise it shows the arrow.
    viewport()->setCursor(event->buttons() == Qt::LeftButton ? Qt::ClosedHandCursor : Qt::ArrowCursor);
}

void MyGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    viewport()->setCursor(Qt::ArrowCursor);
}

void MyGraphicsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (hasUriList(event->mimeData()))
        event->acceptProposedAction();
}

void MyGraphicsView::dragMoveEvent(QDragMoveEvent* event)
{
    QGraphicsView::dragMoveEvent(event);
    if (hasUriList(event->mimeData()))
        event->acceptProposedAction();
}

void MyGraphicsView::dropEvent(QDropEvent* event)
{
    // Only the first URL is used. A URL that is not a local file gives an empty path, and the drop
    // is not accepted.
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    if (!path.isEmpty()) {
        event->acceptProposedAction();
        emit dragPicture(path);
    }
}
