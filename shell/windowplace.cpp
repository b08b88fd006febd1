#include "shell/windowplace.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

#include "shell/seams.h"

namespace WindowPlace {

xcb_connection_t* serverConnection()
{
    static xcb_connection_t* connection = [] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return static_cast<xcb_connection_t*>(nullptr);
        }
        return c;
    }();
    return connection;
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

void refresh(QWidget* window)
{
    // Before the window system shows the window its manager has not placed
    // it yet: there is nothing to learn.
    if (!window || !window->isWindow() || !window->isVisible() || !window->windowHandle()
        || !window->windowHandle()->isExposed())
        return;
    const QRect real = Seams::windowGeometry(window);
    if (!real.isValid() || real == window->geometry() || real.size() != window->size())
        return;
    // Asked to stand where it stands, the window does not move; Qt learns
    // the place from the window manager's answer and from this request.
    window->setGeometry(QRect(real.topLeft(), window->size()));
}

void resizeInPlace(QWidget* window, const QSize& size)
{
    refresh(window);
    window->resize(size);
}

} // namespace WindowPlace
