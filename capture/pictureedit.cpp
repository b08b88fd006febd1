#include "capture/pictureedit.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTabBar>
#include <QUrl>
#include <cerrno>

#include "capture/findmulticolorresultdlg.h"
#include "capture/mycatchscreen.h"
#include "capture/mygraphicsview.h"
#include "capture/mywaitstate.h"
#include "capture/picturefile.h"
#include "device/runscriptaction.h"
#include "base/regularfile.h"
#include "common/keyboardmenu.h"
#include "common/mymessagebox.h"
#include "common/seams.h"
#include "common/stylefunctions.h"
#include "common/windowplace.h"

namespace {

const char kPictureFilter[] = "IMAGE(*.png *.bmp *.jpg)";

void tip(QWidget* parent, const QString& text)
{
    MyMessageBox::information(parent, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

// The reader format for a picture file, or none for other suffixes.
const char* pictureFormat(const QString& path)
{
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return "PNG";
    if (path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
        return "JPG";
    if (path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return "BMP";
    return nullptr;
}

} // namespace

PictureEdit::PictureEdit(RunScriptAction* runScriptAction, QWidget* parent)
    : QWidget(parent), runScriptAction(runScriptAction)
{
    ui.setupUi(this);
    ui._label_size->setText(QString());

    waitState = new MyWaitState(this);
    waitState->setModal(true);
    waitState->hide();
    // Escape, or the wait's own close: the user gives the screenshot up.
    connect(waitState, &QDialog::rejected, this, &PictureEdit::giveUpScreenshot);

    pickerOffset = QPoint(-10000, -10000);
    setAcceptDrops(true);
    ui._tab_widget_pictures->setAcceptDrops(true);

    picker = new MyCatchScreen(this, this);

    initDocumentMenu();
    ui._tab_widget_pictures->setTabsClosable(true);
    ui._tab_widget_pictures->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Screenshots are named by the time they were taken, which differs at
    // the end: where the tabs are short of room, each keeps its name's start
    // and end, and none is scrolled out of sight.
    ui._tab_widget_pictures->setElideMode(Qt::ElideMiddle);

    lastLoadDir = QStringLiteral(".");
    lastSaveDir = QStringLiteral(".");

    if (runScriptAction) {
        connect(runScriptAction, &RunScriptAction::getCatchScreen, this, &PictureEdit::getCatchScreen);
        connect(this, &PictureEdit::screenshot, runScriptAction, &RunScriptAction::OnScreenshot);
        connect(this, &PictureEdit::screenshotGivenUp, runScriptAction, &RunScriptAction::OnScreenshotGivenUp);
    }
    connect(ui._tab_widget_pictures, &QTabWidget::tabCloseRequested, this, &PictureEdit::closeTab);
    connect(ui._tab_widget_pictures, &QTabWidget::currentChanged, this, &PictureEdit::currentPicChanged);
    connect(pictureMenu, &QMenu::triggered, this, &PictureEdit::managePictureMenuView);
    connect(ui._tab_widget_pictures->tabBar(), &QWidget::customContextMenuRequested, this,
            &PictureEdit::showPicTitleMenu);
    KeyboardMenu::aimAtCurrentTab(ui._tab_widget_pictures->tabBar());
    connect(ui._button_catch, &QPushButton::clicked, this, &PictureEdit::catchScreen);
    connect(ui._button_save, &QPushButton::clicked, this, &PictureEdit::savePicture);
    connect(ui._button_load, &QPushButton::clicked, this, &PictureEdit::loadPicture);
    connect(ui._button_rotate_left, &QPushButton::clicked, this, &PictureEdit::rotateLeft);
    connect(ui._button_rotate_right, &QPushButton::clicked, this, &PictureEdit::rotateRight);
    connect(ui._button_over_view, &QPushButton::clicked, this, &PictureEdit::showOverView);
    connect(picker, &MyCatchScreen::closeDialog, this, &PictureEdit::closeScreen);

    pickerWasShown = false;
    // Keys reach the focus widget of the active window before any of its
    // parents: only a filter sees them first.
    qApp->installEventFilter(this);
}

PictureEdit::~PictureEdit()
{
    delete pictureMenu;
}

void PictureEdit::initDocumentMenu()
{
    pictureMenu = new QMenu;
    setMenuStyle(pictureMenu, QStringLiteral("_picture_menu"));
    const QList<QPair<QString, int>> entries = {{tr("close current picture"), 1},
                                                {tr("close other picture"), 2},
                                                {tr("close all picture"), 3},
                                                {tr("open local directry"), 4}};
    for (const auto& entry : entries) {
        QAction* action = pictureMenu->addAction(entry.first);
        action->setData(entry.second);
    }
}

MyGraphicsView* PictureEdit::currentView() const
{
    const int index = ui._tab_widget_pictures->currentIndex();
    if (index < 0 || index >= pictureViews.size())
        return nullptr;
    return pictureViews.at(index);
}

QGraphicsPixmapItem* PictureEdit::GetCurentImage() const
{
    MyGraphicsView* view = currentView();
    return view ? view->getPicture() : nullptr;
}

QImage PictureEdit::GetSelImage(QRect rect) const
{
    MyGraphicsView* view = currentView();
    if (!view || !view->getPicture())
        return QImage();
    return view->pictureImage().copy(rect);
}

QImage PictureEdit::currentImage() const
{
    MyGraphicsView* view = currentView();
    return view ? view->pictureImage() : QImage();
}

void PictureEdit::acceptKeyPressEvent(QKeyEvent* event)
{
    if (MyGraphicsView* view = currentView())
        view->keyPressEvent(event);
}

void PictureEdit::acceptKeyReleaseEvent(QKeyEvent* event)
{
    if (MyGraphicsView* view = currentView())
        view->keyReleaseEvent(event);
}

bool PictureEdit::pointerOverPicture() const
{
    MyGraphicsView* view = currentView();
    if (!view || !view->isVisible())
        return false;
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    return under && (under == view->viewport() || view->viewport()->isAncestorOf(under));
}

MyGraphicsView* PictureEdit::keyTargetInstead(const QWidget* receiver) const
{
    // Where the window manager put the keyboard (the picker it showed last,
    // its first field, a button clicked before) is not what the developer
    // points at: with the pointer over the picture, keys are for the
    // picture.  Only the widget a key is first delivered to counts, not the
    // parents an ignored key goes on to (the view's own among them).
    const QWidget* window = receiver->window();
    if (window != this && window != picker && window != picker->resultList())
        return nullptr;
    // The picker itself hands on what it receives.
    if (receiver == picker)
        return nullptr;
    const QWidget* focus = QApplication::focusWidget();
    if (receiver != (focus ? focus : QApplication::activeWindow()))
        return nullptr;
    MyGraphicsView* view = currentView();
    if (!view || receiver == view || view->isAncestorOf(receiver) || !pointerOverPicture())
        return nullptr;
    return view;
}

bool PictureEdit::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType()) {
        const auto* receiver = static_cast<const QWidget*>(watched);
        // Tab and Shift+Tab move the keyboard on wherever the pointer rests.
        const int keyCode = static_cast<QKeyEvent*>(event)->key();
        const bool movesFocus = keyCode == Qt::Key_Tab || keyCode == Qt::Key_Backtab;
        if (!movesFocus && keyTargetInstead(receiver)) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (type == QEvent::KeyRelease)
                acceptKeyReleaseEvent(key);
            else if (receiver->window() == picker)
                // The picker's own key handling, as for a key none of its
                // fields takes (Return never clicks a button there).
                QCoreApplication::sendEvent(picker, key);
            else
                acceptKeyPressEvent(key);
            // Taken: not handed on to the parents of the receiver.
            key->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PictureEdit::showSize(const QSize& size)
{
    ui._label_size->setText(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

// ---------------------------------------------------------------------------
// Screenshots

void PictureEdit::catchScreen()
{
    if (!connected) {
        tip(this, tr("please connect device first"));
        return;
    }
    const QRect g = geometry();
    const int cx = (g.left() + g.right()) / 2;
    const int cy = (g.top() + g.bottom()) / 2;
    waitState->move(cx - 50, cy - 50);
    waitState->start();
    int code = 0;
    if (ui._radio_right->isChecked())
        code = 1;
    else if (ui._radio_left->isChecked())
        code = 2;
    shotWaits = true;
    emit screenshot(code);
}

void PictureEdit::giveUpScreenshot()
{
    if (!shotWaits)
        return;
    shotWaits = false;
    ++shotsGivenUp;
    waitState->stop();
    emit screenshotGivenUp();
}

void PictureEdit::getCatchScreen(const QString& path)
{
    // The answer of a request given up: the picture of an earlier request
    // is never shown as the answer of a later one.
    if (shotsGivenUp > 0) {
        --shotsGivenUp;
        return;
    }
    shotWaits = false;
    // The wait is over before anything is said of its end.
    waitState->stop();
    if (!path.isEmpty())
        addPicture(path);
    else
        tip(this, tr("catch screen failed"));
}

void PictureEdit::SetIsConnected(bool isConnected)
{
    connected = isConnected;
    if (!isConnected) {
        // No answer comes over a lost link.
        shotWaits = false;
        shotsGivenUp = 0;
        waitState->stop();
    }
}

// ---------------------------------------------------------------------------
// Tabs

bool PictureEdit::pictureSizeAccepted(const QSize& size)
{
    return size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide
        && qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

void PictureEdit::addPicture(const QString& path)
{
    if (path.isEmpty())
        return;
    const char* format = pictureFormat(path);
    if (!format)
        return;
    const QFileInfo info(path);
    for (int i = 0; i < picturePaths.size(); ++i) {
        if (info == QFileInfo(picturePaths.at(i))) {
            ui._tab_widget_pictures->setCurrentIndex(i);
            return;
        }
    }
    // Read only when it is a regular file, opened without waiting: a pipe
    // or a device under a picture's name would hold the window for good.
    QFile file;
    if (!openRegularFile(file, path)) {
        const int why = errno;
        tip(this, tr("open file failed!") + QLatin1Char('\n') + openRegularFileError(path, why));
        return;
    }
    QImageReader reader(&file, format);
    // A few kilobytes of a compressed picture can stand for billions of
    // pixels: the header's size is read first, and a picture far beyond
    // any phone's screen is refused before it is decoded on this thread.
    const QSize declared = reader.size();
    if (declared.isValid() && !pictureSizeAccepted(declared)) {
        tip(this, tr("open file failed!") + QLatin1Char('\n')
                      + tr("The picture is too large: %1 x %2 pixels (at most %3 x %3, %4 million pixels).")
                            .arg(declared.width())
                            .arg(declared.height())
                            .arg(kMaxPictureSide)
                            .arg(kMaxPicturePixels / 1000000));
        return;
    }
    const QPixmap pixmap = QPixmap::fromImageReader(&reader);
    if (pixmap.isNull()) {
        // The reader's own text is Qt's, not the program's: it goes to the
        // log, the user reads that the file holds no such picture.
        qCritical().noquote() << "the picture was not decoded:" << reader.errorString();
        tip(this, tr("open file failed!") + QLatin1Char('\n')
                      + tr("the file is no %1 picture").arg(QLatin1String(format)));
        return;
    }

    auto* view = new MyGraphicsView(ui._tab_widget_pictures);
    auto* scene = new MyGraphicsScene(view);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    view->setScene(scene);
    QGraphicsPixmapItem* item = scene->addPixmap(pixmap);
    // The picture is a plain rectangle: hit tests need no mask of its pixels.
    item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    scene->setSceneRect(item->boundingRect());
    view->addPicture(item);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The picture's frame turns blue while the view has the keyboard.
    view->setStyleSheet(QStringLiteral("QGraphicsView{border:1px solid #3d414a;}"
                                       "QGraphicsView:focus{border-color:#0090ff;}"));

    ui._tab_widget_pictures->addTab(view, info.fileName());
    ui._tab_widget_pictures->setCurrentIndex(ui._tab_widget_pictures->count() - 1);
    // The picking keys act on the view with the focus.
    view->setFocus(Qt::OtherFocusReason);
    showSize(pixmap.size());
    pictureViews.append(view);
    picturePaths.append(path);
    picker->updateConfig(pixmap.size());

    connect(view, &MyGraphicsView::moveMouse, picker, &MyCatchScreen::setPicture);
    connect(view, &MyGraphicsView::selectPoint, picker, &MyCatchScreen::updatePoint);
    connect(view, &MyGraphicsView::copyShortcut, picker, &MyCatchScreen::copyShortcut);
    // A test belongs to the open tool: its list stands beside the picker and
    // closing the picker is how a running test is stopped, so a test key
    // pressed while the picker is closed opens it first.
    connect(view, &MyGraphicsView::testScriptCode, this, [this](Qt::Key key) {
        if (!picker->isVisible())
            ui._button_over_view->click();
        picker->onTestScriptCode(key);
    });
    connect(view, &MyGraphicsView::deleSelPoint, picker, &MyCatchScreen::onDeleSelPoint);
    connect(view, &MyGraphicsView::showOverView, ui._button_over_view, &QPushButton::click);
    connect(picker, &MyCatchScreen::selectArea, view, &MyGraphicsView::startSelectArea);
    connect(picker, &MyCatchScreen::location, view, &MyGraphicsView::location);
    connect(picker, &MyCatchScreen::hidePin, view, &MyGraphicsView::hidePin);
    connect(view, &MyGraphicsView::sendSelectRect, picker, &MyCatchScreen::getSelectArea);
    connect(view, &MyGraphicsView::dragPicture, this, &PictureEdit::addPicture);
    connect(view, &MyGraphicsView::updateSelectPointColor, picker, &MyCatchScreen::OnUpdateSelectPointColor);
}

void PictureEdit::closeTab(int index)
{
    if (index < 0 || index >= pictureViews.size())
        return;
    // The lists lose the entry first: removing the tab makes another one
    // current, and the label must follow that one.
    picturePaths.removeAt(index);
    MyGraphicsView* view = pictureViews.takeAt(index);
    ui._tab_widget_pictures->removeTab(index);
    delete view;
}

void PictureEdit::currentPicChanged(int index)
{
    if (index == -1 || index >= pictureViews.size())
        return;
    MyGraphicsView* view = currentView();
    if (!view)
        return;
    const QSize size = view->getPictureSize();
    showSize(size);
    if (picker)
        picker->setPictureSize(size);
    view->setFocus(Qt::OtherFocusReason);
}

void PictureEdit::showPicTitleMenu(const QPoint& pos)
{
    pictureMenu->setProperty("POS_X", pos.x());
    pictureMenu->setProperty("POS_Y", pos.y());
    pictureMenu->exec(ui._tab_widget_pictures->tabBar()->mapToGlobal(pos));
}

void PictureEdit::managePictureMenuView(QAction* action)
{
    if (!action)
        return;
    const QPoint at(int(pictureMenu->property("POS_X").toDouble()), int(pictureMenu->property("POS_Y").toDouble()));
    const int index = ui._tab_widget_pictures->tabBar()->tabAt(at);
    if (index < 0 || index >= picturePaths.size())
        return;
    const QString path = picturePaths.at(index);
    switch (action->data().toInt()) {
    case 1:
        closeTab(index);
        break;
    case 2:
        for (int i = picturePaths.size() - 1; i >= 0; --i) {
            if (picturePaths.at(i) != path)
                closeTab(i);
        }
        break;
    case 3:
        while (!pictureViews.isEmpty())
            closeTab(pictureViews.size() - 1);
        break;
    case 4:
        Seams::openUrl(QUrl::fromLocalFile(QFileInfo(path).dir().absolutePath()));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Save, load, rotate, zoom

void PictureEdit::savePicture()
{
    MyGraphicsView* view = currentView();
    if (!view)
        return;
    const QString name = ui._tab_widget_pictures->tabText(ui._tab_widget_pictures->currentIndex());
    const QString file = Seams::getSaveFileName(this, tr("save"), lastSaveDir + QLatin1Char('/') + name,
                                                QString::fromLatin1(kPictureFilter));
    if (file.isEmpty())
        return;
    if (view->getPicture()) {
        QImage image = view->getPicture()->pixmap().toImage();
        if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) && !image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32);
        const QString error = writePicture(image, file);
        if (!error.isEmpty())
            tip(this, error);
    }
    lastSaveDir = QFileInfo(file).absolutePath();
}

void PictureEdit::loadPicture()
{
    // The title's source text is the save dialog's; the translations say
    // what this dialog does.
    const QString file = Seams::getOpenFileName(this, tr("save", "title of the dialog that opens a picture"),
                                                lastLoadDir, QString::fromLatin1(kPictureFilter));
    if (file.isEmpty())
        return;
    addPicture(file);
    lastLoadDir = QFileInfo(file).absolutePath();
}

void PictureEdit::rotate(double degrees)
{
    MyGraphicsView* view = currentView();
    if (!view)
        return;
    view->RotateImage(degrees);
    const QStringList parts = ui._label_size->text().split(QLatin1Char('x'), Qt::KeepEmptyParts);
    if (parts.size() >= 2) {
        ui._label_size->setText(QStringLiteral("%1x%2").arg(parts.at(1), parts.at(0)));
        if (picker)
            picker->setPictureSize(QSize(parts.at(1).toInt(), parts.at(0).toInt()));
    }
}

void PictureEdit::rotateLeft()
{
    rotate(-90);
}

void PictureEdit::rotateRight()
{
    rotate(90);
}

void PictureEdit::on__button_zoom_in_clicked()
{
    if (MyGraphicsView* view = currentView())
        view->zoomIn();
}

void PictureEdit::on__button_zoom_out_clicked()
{
    if (MyGraphicsView* view = currentView())
        view->zoomOut();
}

void PictureEdit::on__button_recover_scale_clicked()
{
    if (MyGraphicsView* view = currentView())
        view->zoomRecover();
}

// ---------------------------------------------------------------------------
// The picker beside the window

void PictureEdit::showOverView()
{
    if (picker->isVisible()) {
        picker->hide();
        return;
    }
    MyGraphicsView* view = currentView();
    picker->updateConfig(view ? view->getPictureSize() : QSize(-1, -1));
    const QRect available = Seams::availableGeometry(this);
    // No higher or wider than the screen holds with its frame (a frame
    // like this window's until it has one): its rows and code scroll.
    const QMargins frame = picker->frameGeometry().size() == picker->size() ? frameMargins(this)
                                                                             : frameMargins(picker);
    const QSize fitted =
        picker->size().boundedTo(available.size().shrunkBy(frame)).expandedTo(picker->minimumSize());
    if (fitted != picker->size())
        picker->resize(fitted);
    if (pickerOffset.y() != -10000) {
        picker->move(pickerPosition(pos(), pickerOffset, picker->frameGeometry().size(), available));
    } else {
        // Until the developer has placed it, the picker stands beside the
        // window instead of over its picture and scroll bar (where it would
        // also hide the wait dialog and the window's messages).
        const QMargins margins = frameMargins(this);
        const QRect frame = geometry().marginsAdded(margins);
        QSize pickerFrame = picker->frameGeometry().size();
        if (pickerFrame == picker->size()) {
            // Never shown, the picker has no frame yet: it gets one like
            // this window's, and must fit the screen with it.
            pickerFrame = picker->size().grownBy(margins);
        }
        // A window that nobody placed (no place kept from an earlier run)
        // would be put wherever the window manager finds room, down to the
        // screen's bottom edge: both windows are placed here.
        const FirstPlace place = firstPickerPlace(frame, pickerFrame, available,
                                                  minimumSizeHint().grownBy(margins), testAttribute(Qt::WA_Moved));
        // Placed by their client areas: before the window manager has framed
        // a window, Qt cannot tell it where the frame goes.
        if (place.window != frame)
            setGeometry(place.window.marginsRemoved(margins));
        picker->setGeometry(QRect(place.picker + QPoint(margins.left(), margins.top()), picker->size()));
        // Their frames were guessed (a manager's may be larger than the
        // style's): once framed, they are pulled onto the screen.
        if (frameGeometry() == geometry())
            WindowPlace::keepFrameOnScreen(this);
        if (picker->frameGeometry() == picker->geometry())
            WindowPlace::keepFrameOnScreen(picker);
    }
    picker->show();
}

QMargins PictureEdit::frameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    if (frame != inner || (window->windowFlags() & Qt::FramelessWindowHint))
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    // Not framed yet: a frame as the style draws one around a window.
    const QStyle* style = window->style();
    const int edge = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    return QMargins(edge, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), edge, edge);
}

PictureEdit::FirstPlace PictureEdit::firstPickerPlace(QRect window, const QSize& picker, const QRect& available,
                                                      const QSize& minimum, bool placed)
{
    // As high as the screen allows, never lower than its layout needs.
    window.setHeight(qMax(qMin(window.height(), available.height()), minimum.height()));
    if (!placed) {
        // Both side by side in the middle of the screen's top, or from its
        // left edge where they do not fit; the room below is left for the
        // code test's results.
        const int both = window.width() + picker.width();
        window.moveTopLeft(QPoint(available.x() + qMax(0, (available.width() - both) / 2), available.y()));
    }
    window.moveTop(qMax(available.y(), qMin(window.y(), available.y() + available.height() - window.height())));
    const int screenRight = available.x() + available.width();
    const int top = qMax(available.y(), qMin(window.y(), available.y() + available.height() - picker.height()));
    if (window.x() + window.width() + picker.width() <= screenRight)
        return {window, QPoint(window.x() + window.width(), top)};
    if (window.x() - picker.width() >= available.x())
        return {window, QPoint(window.x() - picker.width(), top)};
    // No room on either side: the window gives way to the right of the
    // screen's left edge and narrows as far as it may.
    const int width = qMax(qMin(window.width(), available.width() - picker.width()), minimum.width());
    const int x = qMax(available.x(), screenRight - picker.width() - width);
    const QRect moved(x, window.y(), width, window.height());
    return {moved, QPoint(qMax(available.x(), qMin(x + width, screenRight - picker.width())), top)};
}

QPoint PictureEdit::pickerPosition(const QPoint& windowPos, const QPoint& offset, const QSize& picker,
                                   const QRect& available)
{
    // Within the screen the window is on, wherever that lies among the
    // screens and below whatever panel.
    QPoint at = windowPos + offset;
    at.setX(qMax(available.x(), qMin(at.x(), available.x() + available.width() - picker.width())));
    at.setY(qMax(available.y(), qMin(at.y(), available.y() + available.height() - picker.height())));
    return at;
}

void PictureEdit::closeScreen()
{
    pickerOffset = picker->pos() - pos();
}

void PictureEdit::showEvent(QShowEvent* event)
{
    pickerWasShown = false;
    if (picker && picker->isHidden())
        ui._button_over_view->click();
    QWidget::showEvent(event);
}

void PictureEdit::hideEvent(QHideEvent* event)
{
    // The picker (and its result list) leaves with this window, whichever
    // window had the keyboard, and comes back with it (showEvent): nothing
    // of a minimised or closed tool stays over the other windows.
    if (picker && picker->isVisible()) {
        picker->hide();
        pickerWasShown = true;
    }
    QWidget::hideEvent(event);
}

bool PictureEdit::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // This window gets the keyboard also as the picker is being closed
        // (still visible then, but already hidden): that one stays closed.
        if (picker && picker->isVisible() && !picker->isHidden())
            picker->showOnTop();
    } else if (event->type() == QEvent::WindowDeactivate) {
        // The result list is part of the tool: turning to it leaves nothing,
        // unless this window went away.
        const bool toResultList = picker && QApplication::activeWindow() == picker->resultList();
        if (picker && !picker->isActiveWindow() && picker->isVisible() && (pickerWasShown || !toResultList)) {
            picker->showAsNormal();
            if (pickerWasShown)
                picker->hide();
            raiseOwnWindow();
        }
    }
    return QWidget::event(event);
}

bool PictureEdit::ownsWindow(const QWidget* window) const
{
    for (const QWidget* w = window; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

void PictureEdit::raiseOwnWindow()
{
    // Showing the picker again puts it above everything; when the window
    // that took the focus is one of ours (the wait dialog, a message, the
    // result list), it goes back on top, or the picker would hide it.
    QWidget* active = QApplication::activeWindow();
    if (active && active != picker && ownsWindow(active))
        active->raise();
}

void PictureEdit::closeEvent(QCloseEvent* event)
{
    giveUpScreenshot();
    waitState->stop();
    picker->hide();
    QWidget::closeEvent(event);
}

void PictureEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void PictureEdit::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    if (!path.isEmpty())
        addPicture(path);
}
