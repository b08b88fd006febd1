#include "common/windowplace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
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
