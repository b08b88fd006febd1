#include "common/viewkeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

// The mark of a view whose Tab leaves it.
const char* const kTabLeaves = "_tabLeavesView";

// The marked view that `receiver` is or lies in, within its window (a
// pop-up of a cell's widget is a window of its own and no part of the
// view).
QAbstractItemView* markedView(QObject* receiver)
{
    if (!receiver->isWidgetType())
        return nullptr;
    for (auto* widget = static_cast<QWidget*>(receiver); widget; widget = widget->parentWidget()) {
        if (widget->property(kTabLeaves).toBool())
            return qobject_cast<QAbstractItemView*>(widget);
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

// The control Tab (next) or Shift+Tab reaches from the view as a whole:
// along its window's focus chain, the first that takes the keyboard by Tab
// and lies outside the view.  None where the view is all there is.
QWidget* beyond(QAbstractItemView* view, bool next)
{
    QWidget* window = view->window();
    QWidget* widget = view;
    for (;;) {
        widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
        if (!widget || widget == view)
            return nullptr;
        if (view->isAncestorOf(widget) || widget->window() != window)
            continue;
        // As Qt's own Tab: a widget standing in for another is skipped, the
        // one it stands for is in the chain itself.
        if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || widget->focusProxy()
            || !widget->isVisibleTo(window) || !widget->isEnabled())
            continue;
        return widget;
    }
}

bool plainKey(const QKeyEvent* key)
{
    return (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
}

// The mark of a cell's widget the user has taken up (a click in it, F2):
// its arrows are its own until the keyboard leaves it.
const char* const kCellTakenUp = "_cellTakenUp";

// The widget a cell of `view` holds (setIndexWidget) that `receiver` is or
// lies in; null for the view itself, an editor the view opened for an edit
// and anything else.
QWidget* cellWidget(QAbstractItemView* view, QObject* receiver)
{
    if (!receiver->isWidgetType())
        return nullptr;
    QWidget* viewport = view->viewport();
    for (auto* widget = static_cast<QWidget*>(receiver); widget && widget != view; widget = widget->parentWidget()) {
        if (widget->parentWidget() != viewport)
            continue;
        const QModelIndex cell = view->indexAt(widget->geometry().center());
        // An editor the view opened for one edit is no such widget: its
        // arrows move its caret.
        return cell.isValid() && view->indexWidget(cell) == widget && view->isPersistentEditorOpen(cell) ? widget
                                                                                                      : nullptr;
    }
    return nullptr;
}

// Keys that move from cell to cell in a view, and step a number box or
// change a combo box's choice in a cell.
bool movesBetweenCells(const QKeyEvent* key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// One filter for the whole program: Tab reaches a cell's editor or widget
// before the view hears of it (a cell editor's delegate takes it to move to
// the next cell), so it is looked at before any widget's own filters.  Only
// Tab and focus changes by Tab are looked at.
class TabWatch : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(receiver, static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            return focusIn(receiver, static_cast<QFocusEvent*>(event));
        case QEvent::FocusOut:
            focusOut(receiver, static_cast<QFocusEvent*>(event));
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click in a cell's widget takes it up.
            if (QAbstractItemView* view = markedView(receiver)) {
                if (QWidget* cell = cellWidget(view, receiver))
                    cell->setProperty(kCellTakenUp, true);
            }
            return false;
        default:
            return false;
        }
    }

private:
    static bool keyPress(QObject* receiver, QKeyEvent* key)
    {
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            takeUp(receiver);
            return false;
        }
        if (movesBetweenCells(key))
            return moveBetweenCells(receiver, key);
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) || !plainKey(key))
            return false;
        QAbstractItemView* view = markedView(receiver);
        if (!view)
            return false;
        const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        // A cell editor that loses the keyboard keeps its edit, as when a
        // click leaves it.
        if (QWidget* target = beyond(view, next))
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    // F2 on a cell's widget, or on the view at a cell that holds one, takes
    // the widget up (the view then gives it the keyboard).
    static void takeUp(QObject* receiver)
    {
        QAbstractItemView* view = markedView(receiver);
        if (!view)
            return;
        QWidget* cell = receiver == view ? view->indexWidget(view->currentIndex()) : cellWidget(view, receiver);
        if (cell)
            cell->setProperty(kCellTakenUp, true);
    }

    // An arrow (or Page Up, Page Down) on a cell's widget the arrows reached
    // moves to the next cell, as on the view: the font box or number box the
    // user only passes keeps its value.  A widget the user took up keeps
    // its arrows.
    static bool moveBetweenCells(QObject* receiver, QKeyEvent* key)
    {
        QAbstractItemView* view = markedView(receiver);
        if (!view || receiver == view)
            return false;
        QWidget* cell = cellWidget(view, receiver);
        if (!cell || cell->property(kCellTakenUp).toBool())
            return false;
        const QModelIndex at = view->indexAt(cell->geometry().center());
        if (view->currentIndex() != at)
            view->setCurrentIndex(at);
        // The view moves its current cell and gives the keyboard to the
        // widget the next cell holds, if any.
        view->setFocus(Qt::OtherFocusReason);
        QKeyEvent moved(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(view, &moved);
        return true;
    }

    static void focusOut(QObject* receiver, QFocusEvent* focus)
    {
        // A pop-up (the box's list) takes the keyboard only for a while.
        if (focus->reason() == Qt::PopupFocusReason || !receiver->isWidgetType())
            return;
        auto* widget = static_cast<QWidget*>(receiver);
        if (!widget->property(kCellTakenUp).toBool())
            return;
        const QWidget* now = QApplication::focusWidget();
        if (now && (now == widget || widget->isAncestorOf(now)))
            return;
        widget->setProperty(kCellTakenUp, QVariant());
    }

    static bool focusIn(QObject* receiver, QFocusEvent* focus)
    {
        // The keyboard a click gave a cell's widget takes it up, as the
        // click itself does.
        if (focus->reason() == Qt::MouseFocusReason) {
            if (QAbstractItemView* view = markedView(receiver)) {
                if (QWidget* cell = cellWidget(view, receiver))
                    cell->setProperty(kCellTakenUp, true);
            }
            return false;
        }
        if (focus->reason() != Qt::TabFocusReason && focus->reason() != Qt::BacktabFocusReason)
            return false;
        QAbstractItemView* view = markedView(receiver);
        if (!view || view == receiver)
            return false;
        // Tab from the controls around the view lands on the view, not in a
        // widget one of its cells holds.
        view->setFocus(focus->reason());
        return true;
    }
};

} // namespace

namespace ViewKeys {

void letTabLeave(QAbstractItemView* view)
{
    static QPointer<TabWatch> watch;
    if (!watch) {
        QCoreApplication* app = QCoreApplication::instance();
        watch = new TabWatch(app);
        app->installEventFilter(watch);
    }
    view->setTabKeyNavigation(false);
    view->setProperty(kTabLeaves, true);
}

bool onlyPassed(const QWidget* widget)
{
    auto* receiver = const_cast<QWidget*>(widget);
    QAbstractItemView* view = receiver ? markedView(receiver) : nullptr;
    if (!view || view == receiver)
        return false;
    const QWidget* cell = cellWidget(view, receiver);
    return cell && !cell->property(kCellTakenUp).toBool();
}

} // namespace ViewKeys
