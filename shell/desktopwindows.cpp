#include "shell/desktopwindows.h"

#include <QByteArray>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

#include "shell/seams.h"
#include "shell/windowplace.h"

namespace DesktopWindows {

void holdDefaultButton(QDialog* dialog, QPushButton* button)
{
    for (QPushButton* other : dialog->findChildren<QPushButton*>()) {
        other->setAutoDefault(false);
        if (other != button)
            other->setDefault(false);
    }
    if (button)
        button->setDefault(true);
}

void fixSize(QWidget* window)
{
    // At least the size it was first given, and all its layout needs now
    // (a dialog that shows or hides a row is fixed again).
    const char* const given = "_fixedSizeGiven";
    QSize size = window->property(given).toSize();
    if (!size.isValid()) {
        size = window->size();
        window->setProperty(given, size);
    }
    if (QLayout* layout = window->layout()) {
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        layout->invalidate();
        layout->activate();
        size = size.expandedTo(window->sizeHint());
    }
    window->setFixedSize(size);
    // Qt offers a maximise button on dialogs of every size unless the hints
    // are given one by one.
    Qt::WindowFlags flags = window->windowFlags();
    if (!(flags & Qt::FramelessWindowHint))
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    flags &= ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint);
    if (flags != window->windowFlags()) {
        const bool shown = window->isVisible();
        window->setWindowFlags(flags);
        if (shown)
            window->show();
    }
}

bool compositing(const QWidget* window)
{
    return Seams::compositing ? Seams::compositing(window) : true;
}

bool serverCompositing(const QWidget* window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    xcb_connection_t* c = WindowPlace::serverConnection();
    if (!c)
        return true;
    // The screen the window is on, as X numbers them; Qt shows every screen
    // of one display as one X screen unless the display says otherwise.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    const int dot = display.lastIndexOf('.');
    if (dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    Q_UNUSED(window);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return true;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    // An atom nobody has named yet: nobody owns it.
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner)
        return true;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

} // namespace DesktopWindows
