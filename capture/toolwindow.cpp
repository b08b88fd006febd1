#include "capture/toolwindow.h"

#include <QWidget>
#include <QVariant>
#include <QWindow>

namespace ToolWindow {

void showInactive(QWidget* window)
{
    // The attribute reaches the native window only when that is made; one
    // made already (shown before) is told through the property that the
    // platform reads when it shows the window.
    static const char property[] = "_q_showWithoutActivating";
    const bool before = window->testAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    QWindow* handle = window->windowHandle();
    if (handle)
        handle->setProperty(property, QVariant(true));
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, before);
    if ((handle = window->windowHandle()))
        handle->setProperty(property, QVariant(before));
}

bool setStaysOnTop(QWidget* window, bool onTop)
{
    if (bool(window->windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return false;
    const bool shown = window->isVisible() && !window->isHidden();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        showInactive(window);
    return true;
}

} // namespace ToolWindow
