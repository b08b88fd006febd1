#include "shell/windowplace.h"

#include <QRect>
#include <QWidget>
#include <QWindow>

#include "shell/seams.h"

namespace WindowPlace {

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
