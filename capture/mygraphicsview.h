#pragma once
// One picture of the capture window, in a zoomable view where the developer
// points at pixels: the 21 x 21 patch under the mouse for the magnifier,
// picks into the picker's point rows, area selection, a pin on a chosen
// point, the capture tool's keys and dropped picture files.  It knows
// nothing of the picker: everything leaves as signals.
//
// The picture is also kept as one 32-bit image (refreshed only when the
// picture turns), so a mouse move costs the same on any picture size.

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;
class QGraphicsRectItem;

class MyGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit MyGraphicsScene(QObject* parent = nullptr);

protected:
    // Every drag movement is accepted, so that files can be dropped anywhere.
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
};

class MyGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr double kZoomStep = 1.25;
    static constexpr double kMaxScaleForZoomIn = 100.0;
    static constexpr double kMinScaleForZoomOut = 0.13;
    static constexpr double kMinScaleForWheelOut = 1.0;

    explicit MyGraphicsView(QWidget* parent);

    void addPicture(QGraphicsPixmapItem* item);
    QGraphicsPixmapItem* getPicture() const { return picture; }
    QSize getPictureSize() const { return image.size(); }
    // The picture as a 32-bit image (what picks, patches and searches read).
    const QImage& pictureImage() const { return image; }

    void zoomIn();
    void zoomOut();
    void zoomRecover();
    void RotateImage(double degrees);
    void SendselectPointSignal(int slot);
    void sendPicture(const QPointF& pos);
    // The 21 x 21 patch centred on the pixel at pos (outside: zero bytes).
    QImage patchAt(const QPointF& pos) const;

    // The view's scale: |m11| of the transform, or |m12| when that is ~0.
    double currentScale() const;

    QPointF currentPoint() const { return curPoint; }
    bool isSelecting() const { return selecting; }
    bool isCtrlPressed() const { return pressCtrl; }
    QGraphicsPixmapItem* pin() const { return pinItem; }
    QGraphicsRectItem* selectionRect() const { return rectItem; }

    // Public so the capture window can hand it keys that reach the picker
    // or land elsewhere in the tool while the pointer is over the picture.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

public slots:
    void startSelectArea();
    void location(int x, int y, bool showPin);
    void hidePin();

signals:
    void moveMouse(const QPointF& pos, const QImage& patch);
    void selectPoint(const QPointF& pos, const QColor& color, int slot);
    void sendSelectRect(const QRect& rect);
    void dragPicture(const QString& path);
    void copyShortcut(Qt::Key key);
    void testScriptCode(Qt::Key key);
    void deleSelPoint(bool all);
    void showOverView();
    void updateSelectPointColor();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refreshImage();
    void scaleBy(double factor);
    // A corner taken by key: one pixel up and left at scale 1 or below.
    QPointF keyCorner() const;
    void finishSelection(const QPointF& end);
    void endSelection();
    void moveCursorBy(int key);

    bool pressCtrl = false;
    QPointF startPoint{-1, -1};
    QPointF endPoint{-1, -1};
    QPointF curPoint{0, 0};
    bool selecting = false;
    bool firstCornerSet = false;
    QGraphicsRectItem* rectItem = nullptr;
    QGraphicsPixmapItem* picture = nullptr;
    QGraphicsPixmapItem* pinItem = nullptr;
    QImage image;
};
