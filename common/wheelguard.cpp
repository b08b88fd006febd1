#include "common/wheelguard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include "common/viewkeys.h"

namespace {

bool isValueBox(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

// The box that a wheel over `receiver` would change: the widget itself or
// the box it is part of (a number box's text field), within its window.
QWidget* valueBox(QObject* receiver)
{
    if (!receiver->isWidgetType())
        return nullptr;
    for (auto* widget = static_cast<QWidget*>(receiver); widget; widget = widget->parentWidget()) {
        if (isValueBox(widget))
            return widget;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

bool hasTheKeyboard(const QWidget* box)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == box || box->isAncestorOf(focus) || focus->focusProxy() == box);
}

// Qt gives the keyboard to a box the wheel is turned over (their focus
// policy takes the wheel), before any filter hears of the wheel: a box
// takes the keyboard from a click or Tab only.
void noFocusFromTheWheel(QWidget* box)
{
    if ((box->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        box->setFocusPolicy(Qt::StrongFocus);
}

class Guard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && isValueBox(receiver)) {
            noFocusFromTheWheel(static_cast<QWidget*>(receiver));
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        const QWidget* box = valueBox(receiver);
        // A box a table's cell holds has the keyboard also when the arrows
        // only passed it (they move on from cell to cell): it takes the
        // wheel once F2 or a click took it up.
        if (!box || (hasTheKeyboard(box) && !ViewKeys::onlyPassed(box)))
            return false;
        // Not taken: Qt hands a wheel of the window system on to the
        // parents, up to a view or scroll area that scrolls.
        event->ignore();
        return true;
    }
};

} // namespace

namespace WheelGuard {

void install()
{
    static QPointer<Guard> guard;
    if (guard)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    guard = new Guard(app);
    app->installEventFilter(guard);
    // Boxes made (and polished) before.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (isValueBox(widget))
            noFocusFromTheWheel(widget);
    }
}

} // namespace WheelGuard
