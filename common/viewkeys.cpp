#include "common/viewkeys.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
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
        default:
            return false;
        }
    }

private:
    static bool keyPress(QObject* receiver, QKeyEvent* key)
    {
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

    static bool focusIn(QObject* receiver, QFocusEvent* focus)
    {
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

} // namespace ViewKeys
