#pragma once
// The capture window: pictures in tabs (phone screenshots and local png,
// jpg and bmp files), one picture view each, all wired to the one colour
// picker; screenshots requested through the phone link with a wait dialog;
// save, load, rotation, zoom and the tab menu.

#include <QImage>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "ui_pictureedit.h"

class MyCatchScreen;
class MyGraphicsView;
class MyWaitState;
class QGraphicsPixmapItem;
class QMenu;
class RunScriptAction;

class PictureEdit : public QWidget
{
    Q_OBJECT
public:
    PictureEdit(RunScriptAction* runScriptAction, QWidget* parent);
    ~PictureEdit() override;

    QGraphicsPixmapItem* GetCurentImage() const;
    QImage GetSelImage(QRect rect) const;
    // The current tab's picture as a 32-bit image (no conversion: the view
    // keeps it); null without a tab.
    QImage currentImage() const;
    void acceptKeyPressEvent(QKeyEvent* event);
    void acceptKeyReleaseEvent(QKeyEvent* event);
    // The pointer is over the current tab's picture (its view's viewport),
    // not over a window in front of it.
    bool pointerOverPicture() const;

    // Read access for the main window and tests.
    Ui_PictureEdit& form() { return ui; }
    MyCatchScreen* colourPicker() const { return picker; }
    MyWaitState* waitDialog() const { return waitState; }
    QMenu* tabMenu() const { return pictureMenu; }
    const QList<QString>& paths() const { return picturePaths; }
    const QList<MyGraphicsView*>& views() const { return pictureViews; }
    MyGraphicsView* currentView() const;
    bool isConnected() const { return connected; }
    QPoint pickerPlacement() const { return pickerOffset; }
    // Where the picker (its frame of size picker) goes: the window's
    // position plus offset, pushed into the available area.
    // window is this window or one that it owns (the picker, the result
    // list, the wait dialog, messages over them).
    bool ownsWindow(const QWidget* window) const;
    // Raises the active window when it is one of ours other than the picker.
    void raiseOwnWindow();
    static QPoint pickerPosition(const QPoint& windowPos, const QPoint& offset, const QSize& picker,
                                 const QRect& available);
    // Where the picker goes the first time: beside the window (its frame),
    // on the side where the available screen area has room; with room on
    // neither side the window moves over and, if need be, narrows (not below
    // minimum) so that both fit side by side.  A window that nobody has
    // placed first goes to the top of the available area, the two centred
    // side by side.  The window lies on the available area, lowered where it
    // is higher (not below minimum).  The window's frame after that, and the
    // picker's position.
    struct FirstPlace {
        QRect window;
        QPoint picker;
    };
    static FirstPlace firstPickerPlace(QRect window, const QSize& picker, const QRect& available,
                                       const QSize& minimum, bool placed = true);
    // The frame the window manager puts around the window; before it has
    // one, the frame the style draws around a window.
    static QMargins frameMargins(const QWidget* window);
    // Pictures beyond these sizes are refused before they are decoded: far
    // beyond any phone's screen, and each would take the window's thread
    // seconds and gigabytes.
    static constexpr int kMaxPictureSide = 16384;
    static constexpr qint64 kMaxPicturePixels = 64000000;
    static bool pictureSizeAccepted(const QSize& size);

signals:
    void screenshot(int orientation);
    // The user no longer waits for the screenshot asked for (the wait was
    // closed): what the phone sends for it is left out.
    void screenshotGivenUp();

public slots:
    void getCatchScreen(const QString& path);
    void addPicture(const QString& path);
    void catchScreen();
    void savePicture();
    void loadPicture();
    void rotateLeft();
    void rotateRight();
    void showOverView();
    void closeTab(int index);
    void currentPicChanged(int index);
    void showPicTitleMenu(const QPoint& pos);
    void managePictureMenuView(QAction* action);
    void closeScreen();
    void SetIsConnected(bool connected);

private slots:
    void on__button_zoom_in_clicked();
    void on__button_zoom_out_clicked();
    void on__button_recover_scale_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // Keys typed into this window or the picker while the pointer is over
    // the picture go to the picture's view.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void initDocumentMenu();
    void rotate(double degrees);
    void showSize(const QSize& size);
    void giveUpScreenshot();
    // The view that a key delivered to receiver belongs to instead, or null.
    MyGraphicsView* keyTargetInstead(const QWidget* receiver) const;

    Ui_PictureEdit ui;
    QList<QString> picturePaths;
    QList<MyGraphicsView*> pictureViews;
    QMenu* pictureMenu = nullptr;
    MyCatchScreen* picker = nullptr;
    QPoint pickerOffset{-10000, -10000};
    RunScriptAction* runScriptAction = nullptr;
    MyWaitState* waitState = nullptr;
    bool pickerWasShown = false;
    bool connected = false;
    // Every request gets one answer, in the order asked: those of requests
    // given up come first, and are not shown.
    bool shotWaits = false;
    int shotsGivenUp = 0;
    QString lastLoadDir = QStringLiteral(".");
    QString lastSaveDir = QStringLiteral(".");
};
