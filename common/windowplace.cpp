#include "common/windowplace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QMargins>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

#include "common/seams.h"

namespace WindowPlace {

xcb_connection_t* serverConnection()
{
    if (!QX11Info::isPlatformX11())
        return nullptr;
    return QX11Info::connection();
}

QRect serverGeometry(const QWidget* widget)
{
    // The native window of the widget's QWindow: a window whose flags
    // changed while shown has a new one, which only the QWindow knows.
    const QWindow* handle = widget && widget->isWindow() && widget->isVisible() ? widget->windowHandle() : nullptr;
    if (!handle || !handle->handle() || QGuiApplication::platformName() != QLatin1String("xcb")
        || widget->devicePixelRatioF() != 1.0)
        return QRect();
    xcb_connection_t* c = serverConnection();
    if (!c)
        return QRect();
    const auto window = xcb_window_t(handle->winId());
    xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!size)
        return QRect();
    xcb_translate_coordinates_reply_t* place =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, size->root, 0, 0), nullptr);
    QRect geometry;
    if (place)
        geometry = QRect(place->dst_x, place->dst_y, size->width, size->height);
    std::free(place);
    std::free(size);
    return geometry;
}

QRect serverFrameGeometry(const QWidget* window)
{
    const QRect client = serverGeometry(window);
    if (!client.isValid())
        return QRect();
    xcb_connection_t* c = serverConnection();
    // The frame is the client's ancestor that is a child of the root.
    auto top = xcb_window_t(window->windowHandle()->winId());
    const xcb_window_t own = top;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        if (!tree)
            return QRect();
        const bool child = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (child)
            break;
        top = parent;
    }
    if (top == own)
        return QRect();
    xcb_get_geometry_reply_t* at = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
    if (!at)
        return QRect();
    const QRect frame(at->x, at->y, at->width + 2 * at->border_width, at->height + 2 * at->border_width);
    std::free(at);
    return frame;
}

bool refresh(QWidget* window)
{
    // Before the window system shows the window its manager has not placed
    // it yet: there is nothing to learn.
    if (!window || !window->isWindow() || !window->isVisible() || !window->windowHandle()
        || !window->windowHandle()->isExposed())
        return false;
    const QRect real = Seams::windowGeometry(window);
    if (!real.isValid() || real == window->geometry() || real.size() != window->size())
        return true;
    // Asked to stand where it stands, the window does not move; Qt learns
    // the place from the window manager's answer and from this request.
    window->setGeometry(QRect(real.topLeft(), window->size()));
    return true;
}

} // namespace WindowPlace

namespace {

// Pulls a window's frame onto the screen the first time the window is
// exposed: the manager has framed it by then (it frames a window before it
// maps it).  Done at once, before the window is painted, so that the
// window system moves it before whatever the program shows next.
class FrameOnScreen : public QObject
{
public:
    explicit FrameOnScreen(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QLatin1String(kName));
        if (window->windowHandle())
            window->windowHandle()->installEventFilter(this);
        else
            window->installEventFilter(this);
    }

    // The one a window waits with, if any: a second request adds none.
    static bool waiting(const QWidget* window)
    {
        return window->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly) != nullptr;
    }

    static void pullOnScreen(QWidget* window)
    {
        const QRect client = WindowPlace::serverGeometry(window);
        const QRect frame = WindowPlace::serverFrameGeometry(window);
        const QRect available = Seams::availableGeometry(window);
        if (!client.isValid() || !frame.isValid() || !available.isValid() || available.contains(frame))
            return;
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
        const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint()).grownBy(margins);
        const QSize size = frame.size().boundedTo(available.size()).expandedTo(least);
        QRect placed(frame.topLeft(), size);
        placed.moveLeft(qMax(available.left(), qMin(placed.left(), available.right() + 1 - size.width())));
        placed.moveTop(qMax(available.top(), qMin(placed.top(), available.bottom() + 1 - size.height())));
        // By its client area, as Qt places a window.
        window->setGeometry(placed.marginsRemoved(margins));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The native window is made as the widget shows.
        if (watched == m_window && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            if (QWindow* handle = m_window->windowHandle())
                handle->installEventFilter(this);
            else
                deleteLater();
            return false;
        }
        QWindow* handle = m_window->windowHandle();
        if (watched != handle || event->type() != QEvent::Expose || !handle->isExposed())
            return false;
        handle->removeEventFilter(this);
        pullOnScreen(m_window);
        deleteLater();
        return false;
    }

private:
    static constexpr const char* kName = "_frameOnScreen";
    QWidget* m_window;
};

} // namespace

namespace WindowPlace {

void keepFrameOnScreen(QWidget* window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Already on the screen: now.
    if (window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed())
        FrameOnScreen::pullOnScreen(window);
    else if (!FrameOnScreen::waiting(window))
        new FrameOnScreen(window);
}

} // namespace WindowPlace

namespace {

// Refreshes the window of a mouse press or key press before the widget
// hears of it, when the window's place can have changed since it was last
// asked about.  A press the widget leaves to its parents reaches the filter
// once for each of them: the window is asked at most once per press.
class GestureWatch : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // The event's kind first: the receiver of any other event is not
        // touched (work handed over from another thread arrives as an event
        // to an object that thread made, read here only by its own handler).
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
            if (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow())
                unsettle(static_cast<QWidget*>(receiver));
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:  // a shortcut's key press reaches no widget
            if (!receiver->isWidgetType())
                return false;
            break;
        default:
            return false;
        }
        QWidget* window = static_cast<QWidget*>(receiver)->window();
        const ulong stamp = static_cast<QInputEvent*>(event)->timestamp();
        if (stamp != 0 && stamp == m_lastStamp && window == m_lastWindow)
            return false;
        m_lastStamp = stamp;
        m_lastWindow = window;
        const int at = m_unsettled.indexOf(window);
        if (at >= 0 && WindowPlace::refresh(window))
            m_unsettled.remove(at);
        return false;
    }

private:
    void unsettle(QWidget* window)
    {
        m_unsettled.removeAll(QPointer<QWidget>());
        if (!m_unsettled.contains(window))
            m_unsettled.append(window);
    }

    ulong m_lastStamp = 0;
    QPointer<QWidget> m_lastWindow;
    // Shown windows whose place can have changed since they were asked
    // about (a few at a time: the program's own top-level windows).
    QVector<QPointer<QWidget>> m_unsettled;
};

void watchGestures()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new GestureWatch(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchGestures)
