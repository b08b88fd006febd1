/*
 * Turns the Menu key and Shift+F10 into a widget's customContextMenuRequested signal, at a point
 * the caller computes. aim attaches an Aim filter as a child of the widget, so the filter is
 * deleted with it. The filter acts only while the widget's policy is Qt::CustomContextMenu, and it
 * swallows the events it turns into requests. The two helpers supply the point: an item view's
 * current row, clamped into the viewport, or a tab bar's current tab.
 */
#include "common/keyboardmenu.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTabBar>

namespace {

class Aim : public QObject
{
public:
    Aim(QWidget* widget, std::function<QPoint()> place) : QObject(widget), m_widget(widget), m_place(std::move(place))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_widget || m_widget->contextMenuPolicy() != Qt::CustomContextMenu)
            return false;
        if (event->type() == QEvent::ContextMenu) {
            // The window system's request for the Menu key comes to the
            // widget with the keyboard; the mouse's goes to the viewport.
            if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard)
                return false;
            request();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The keypad modifier is stripped, so a Menu key reported as coming from the keypad
            // still counts. Ctrl+Menu, or Shift with Menu, does not.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
                || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
                request();
                return true;
            }
        }
        return false;
    }

private:
    void request() { emit m_widget->customContextMenuRequested(m_place()); }

    QWidget* m_widget;
    std::function<QPoint()> m_place;
};

} // namespace

namespace KeyboardMenu {

void aim(QWidget* widget, std::function<QPoint()> place)
{
    if (widget)
        new Aim(widget, std::move(place));
}

void aimAtCurrentRow(QAbstractItemView* view)
{
    aim(view, [view]() {
        const QModelIndex current = view->currentIndex();
        if (!current.isValid())
            return QPoint(-1, -1);
        view->scrollTo(current);
        // Inside the part of the row in sight: a row wider than the view
        // still holds the point.
        const QRect row = view->visualRect(current);
        const QRect seen = view->viewport()->rect();
        // Example: a row from x 0 that is 900 wide has its centre at 449; in a 400-wide viewport
        // this is clamped to 399, the viewport's right edge.
        return QPoint(qBound(seen.left(), row.center().x(), seen.right()),
                      qBound(seen.top(), row.center().y(), seen.bottom()));
    });
}

void aimAtCurrentTab(QTabBar* bar)
{
    aim(bar, [bar]() {
        const int current = bar->currentIndex();
        return current < 0 ? QPoint(-1, -1) : bar->tabRect(current).center();
    });
}

} // namespace KeyboardMenu
