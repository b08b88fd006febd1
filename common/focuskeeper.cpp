#include "common/focuskeeper.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

// A widget where the user works (types, reads, chooses a row), as against
// a button, which does something when Space or Return reaches it.
bool isWorkPlace(const QWidget* widget)
{
    return widget && widget->focusPolicy() != Qt::NoFocus && !qobject_cast<const QAbstractButton*>(widget);
}

class Keeper : public QObject
{
public:
    explicit Keeper(QApplication* app)
        : QObject(app)
    {
        setObjectName(QStringLiteral("_focus_keeper"));
        app->installEventFilter(this);
        connect(app, &QApplication::focusChanged, this, &Keeper::focusChanged);
    }

    static Keeper* instance()
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app)
            return nullptr;
        if (auto* found = app->findChild<Keeper*>(QStringLiteral("_focus_keeper"), Qt::FindDirectChildrenOnly))
            return found;
        return new Keeper(app);
    }

    void setHome(QWidget* window, std::function<QWidget*()> home) { place(window).home = std::move(home); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusAboutToChange:
            // Sent to the focused widget before the focus moves.  Where Qt
            // hands the focus on, the widget has turned off or gone already;
            // where the user moves it on (Tab out of a cell), the widget may
            // go only as it loses the focus (a cell's editor closes), which
            // is no hand-on.
            if (watched->isWidgetType()) {
                m_leaving = static_cast<QWidget*>(watched);
                m_leavingWasGone = isGone(m_leaving);
            }
            break;
        case QEvent::FocusIn:
            // (Qt tells the widget's style as well.)
            if (watched->isWidgetType()) {
                m_focusIn = static_cast<QWidget*>(watched);
                m_focusInReason = static_cast<QFocusEvent*>(event)->reason();
            }
            break;
        case QEvent::WindowActivate:
            // Sent before the window's focus is given back: what it holds
            // now is what Qt restores; anything else Qt picked from the chain.
            if (QWidget* window = asWindow(watched))
                place(window).held = window->focusWidget();
            break;
        case QEvent::WindowDeactivate:
            if (QWidget* window = asWindow(watched)) {
                Place& p = place(window);
                p.left = window->focusWidget();
                p.wasLeft = true;
            }
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            // Typed into: where the user works.  Tab only passes on.  A
            // key a menu takes (Ctrl+W) is asked of the focused widget
            // first: pressed there, it was pressed where the user works.
            if (watched->isWidgetType() && watched == QApplication::focusWidget())
                typedInto(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Clicked into: the press has given the focus already.
            if (watched->isWidgetType())
                clickedInto(static_cast<QWidget*>(watched));
            break;
        case QEvent::Show:
        case QEvent::Hide:
            // A window shown afresh opens as its own code says.
            if (!event->spontaneous()) {
                if (Place* p = known(asWindow(watched)))
                    p->forget();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct Place
    {
        QPointer<QWidget> window;
        QPointer<QWidget> work;    // the last widget the user worked in
        QPointer<QWidget> left;    // the focus widget when the window lost the keyboard
        QPointer<QWidget> held;    // the focus widget when the window got it back
        bool wasLeft = false;
        std::function<QWidget*()> home;

        void forget()
        {
            work = nullptr;
            left = nullptr;
            held = nullptr;
            wasLeft = false;
        }
    };

    static QWidget* asWindow(QObject* object)
    {
        auto* widget = object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
        return widget && widget->isWindow() ? widget : nullptr;
    }

    Place* known(const QWidget* window)
    {
        for (Place& p : m_places) {
            if (window && p.window == window)
                return &p;
        }
        return nullptr;
    }

    Place& place(QWidget* window)
    {
        for (auto it = m_places.begin(); it != m_places.end();) {
            if (!it->window)
                it = m_places.erase(it);
            else if (it->window == window)
                return *it;
            else
                ++it;
        }
        m_places.push_back(Place());
        m_places.back().window = window;
        return m_places.back();
    }

    static bool isGone(const QWidget* widget) { return !widget->isEnabled() || !widget->isVisible(); }

    void typedInto(QWidget* widget, const QKeyEvent* key)
    {
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
            return;
        default:
            break;
        }
        if (isWorkPlace(widget))
            place(widget->window()).work = widget;
    }

    void clickedInto(QWidget* pressed)
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !isWorkPlace(focus))
            return;
        if (focus == pressed || focus->isAncestorOf(pressed) || pressed->focusProxy() == focus)
            place(focus->window()).work = focus;
    }

    // The first in a dialog's Tab chain that `wanted` takes and that can
    // take the keyboard.
    static QWidget* firstInChain(QWidget* window, const QWidget* gone, bool (*wanted)(const QWidget*))
    {
        QWidget* widget = window;
        for (int i = 0; i < 1000; ++i) {
            widget = widget->nextInFocusChain();
            if (!widget || widget == window)
                return nullptr;
            if (wanted(widget) && !widget->focusProxy() && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
                && canTake(widget, window, gone))
                return widget;
        }
        return nullptr;
    }

    // Where the keyboard goes in a dialog when the user has worked nowhere
    // yet: the first field the user types into, else the first place to
    // work in that is no button (a list, a text to read: while a dialog
    // shows only its progress), so that it never lands nowhere while the
    // dialog has a place for it.
    static QWidget* firstWorkPlace(QWidget* window, const QWidget* gone)
    {
        if (QWidget* field = firstInChain(window, gone, isField))
            return field;
        return firstInChain(window, gone, isWorkPlace);
    }

    static bool isField(const QWidget* widget)
    {
        if (const auto* line = qobject_cast<const QLineEdit*>(widget))
            return !line->isReadOnly();
        if (const auto* box = qobject_cast<const QComboBox*>(widget))
            return box->isEditable();
        if (const auto* text = qobject_cast<const QTextEdit*>(widget))
            return !text->isReadOnly();
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
            return !plain->isReadOnly();
        return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
    }

    // The window's home: what its owner named (the main window's editor),
    // else, in a dialog, its first field or other place to work in.
    QWidget* homeOf(Place& p, QWidget* window, const QWidget* gone)
    {
        if (p.home)
            return p.home();
        return qobject_cast<QDialog*>(window) ? firstWorkPlace(window, gone) : nullptr;
    }

    static bool canTake(const QWidget* widget, const QWidget* window, const QWidget* gone)
    {
        return widget && widget->window() == window && widget->isEnabled() && widget->isVisible()
               && widget->focusPolicy() != Qt::NoFocus && widget != gone && !(gone && gone->isAncestorOf(widget));
    }

    void focusChanged(QWidget* old, QWidget* now)
    {
        if (m_moving)
            return;
        if (!now) {
            // The focused widget went (a closed document's editor) and took
            // the keyboard with it, while its window kept the keyboard: once
            // the window has settled (the next document in front), it goes
            // back to where the user worked.  A widget that only let go
            // (clearFocus) keeps it that way.
            if (old && QApplication::activeWindow()) {
                m_lost = old;
                m_lostIn = QApplication::activeWindow();
                QTimer::singleShot(0, this, &Keeper::afterLoss);
            }
            return;
        }
        QWidget* window = now->window();
        const Qt::FocusReason reason = m_focusIn == now ? m_focusInReason : Qt::OtherFocusReason;
        m_focusIn = nullptr;
        Place& p = place(window);
        // The focused control turned itself off or went, and Qt handed the
        // focus to the next one in its window.
        const bool handedOn = old && old->window() == window && isGone(old) && old == m_leaving && m_leavingWasGone;
        m_leaving = nullptr;
        // The window came back to the front, and the focus is not where the
        // user left it: Qt handed it on while the window was behind (the
        // control left turned off meanwhile), or gave it to a button, the
        // first of the chain where the window held no focus.
        bool pickedOnReturn = false;
        QWidget* goneBehind = nullptr;
        if (reason == Qt::ActiveWindowFocusReason) {
            QWidget* left = p.wasLeft ? p.left.data() : nullptr;
            if (left && now != left && isGone(left))
                goneBehind = left;
            pickedOnReturn = goneBehind
                             || (!isWorkPlace(now) && (now != p.held || (p.wasLeft && now != p.left)));
        }
        if (!handedOn && !pickedOnReturn)
            return;
        QWidget* gone = handedOn ? old : goneBehind;
        QWidget* target = p.work;
        if (!canTake(target, window, gone))
            target = homeOf(p, window, gone);
        if (!canTake(target, window, gone))
            target = nullptr;
        m_moving = true;
        if (!target) {
            now->clearFocus();
            // The window may be between two views (the project list hidden,
            // the tree about to show): once it has settled, its home again.
            QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(window)]() { backWithNothing(w); });
        } else if (target != now)
            target->setFocus(Qt::OtherFocusReason);
        m_moving = false;
        p.work = target;
    }

    void backWithNothing(QWidget* window)
    {
        if (!window || QApplication::activeWindow() != window || QApplication::focusWidget())
            return;
        Place& p = place(window);
        QWidget* target = p.work;
        if (!canTake(target, window, nullptr))
            target = homeOf(p, window, nullptr);
        if (!canTake(target, window, nullptr))
            return;
        m_moving = true;
        target->setFocus(Qt::OtherFocusReason);
        m_moving = false;
        p.work = target;
    }

    void afterLoss()
    {
        QWidget* window = m_lostIn;
        const bool went = !m_lost || isGone(m_lost);
        m_lost = nullptr;
        m_lostIn = nullptr;
        if (went)
            backWithNothing(window);
    }

    std::vector<Place> m_places;
    QPointer<QWidget> m_lost;
    QPointer<QWidget> m_lostIn;
    QPointer<QWidget> m_focusIn;
    QPointer<QWidget> m_leaving;
    bool m_leavingWasGone = false;
    Qt::FocusReason m_focusInReason = Qt::OtherFocusReason;
    bool m_moving = false;
};

} // namespace

namespace FocusKeeper {

void install()
{
    Keeper::instance();
}

void setHome(QWidget* window, std::function<QWidget*()> home)
{
    if (Keeper* keeper = Keeper::instance())
        keeper->setHome(window, std::move(home));
}

} // namespace FocusKeeper
