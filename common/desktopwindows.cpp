#include "common/desktopwindows.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QAbstractSpinBox>
#include <QByteArray>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVariant>
#include <QWidget>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "common/mymessagebox.h"
#include "common/seams.h"
#include "common/viewkeys.h"
#include "common/wheelguard.h"
#include "common/windowplace.h"

namespace {

// Where fixSize keeps the size a window was given.
const char* const kGivenSize = "_fixedSizeGiven";
// The object name of a dialog's OpeningFocus.
const char* const kOpeningFocus = "_openingFocus";

// The X screen the program shows its windows on, as Qt's connection has it
// (the display may come from -display rather than $DISPLAY).
int screenNumber()
{
    return QX11Info::appScreen();
}

xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name, bool onlyIfExists)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// The value of a property of an X window; empty when it has none.
QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 256), nullptr);
    QByteArray value;
    if (reply && reply->type == type)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

// The name the running window manager gives itself: the window that the
// root window names in _NET_SUPPORTING_WM_CHECK names it itself, as its
// _NET_WM_NAME.  Empty where none is announced or no X server is asked.
QByteArray windowManagerName()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QByteArray();
    xcb_connection_t* c = WindowPlace::serverConnection();
    if (!c)
        return QByteArray();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = screenNumber(); i > 0 && screens.rem > 0; --i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return QByteArray();
    const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK", true);
    if (check == XCB_ATOM_NONE)
        return QByteArray();
    const QByteArray root = property(c, screens.data->root, check, XCB_ATOM_WINDOW);
    if (root.size() != sizeof(xcb_window_t))
        return QByteArray();
    xcb_window_t manager;
    std::memcpy(&manager, root.constData(), sizeof manager);
    // A manager that went away leaves the root's word behind: only its own
    // window saying the same counts.
    const QByteArray own = property(c, manager, check, XCB_ATOM_WINDOW);
    if (own != root)
        return QByteArray();
    return property(c, manager, internAtom(c, "_NET_WM_NAME", false), internAtom(c, "UTF8_STRING", false));
}

bool buttonsByTypeOnly()
{
    return windowManagerName() == "Openbox";
}

// Deletes the entries chosen in Qt's own chooser as Qt does, after the
// program's question.
void deleteChosenEntries(QFileDialog* dialog, QFileSystemModel* model, QListView* list)
{
    if (model->isReadOnly())
        return;
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    for (int i = rows.size() - 1; i >= 0; --i) {
        const QModelIndex shown = rows.at(i);
        if (shown == list->rootIndex())
            continue;
        const QModelIndex first = shown.sibling(shown.row(), 0);
        const QPersistentModelIndex entry = dialog->proxyModel() ? dialog->proxyModel()->mapToSource(first) : first;
        if (!entry.isValid())
            continue;
        const QString name = entry.data(QFileSystemModel::FileNameRole).toString();
        const auto answer = MyMessageBox::information(dialog, QObject::tr("delete"),
                                                      QObject::tr("Are you sure to delete \"%1\"?").arg(name),
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // The box ran its own event loop: the entry may have gone meanwhile.
        if (answer != QMessageBox::Yes || !entry.isValid())
            return;
        if (!model->remove(entry))
            MyMessageBox::information(dialog, QObject::tr("tip"), QObject::tr("\"%1\" could not be deleted").arg(name),
                                      QMessageBox::Ok, QMessageBox::NoButton);
    }
}

// Qt's own chooser (a desktop's native one has none of this) deletes from
// its menu and on the Delete key of its views after a question in Qt's box:
// both go to the program's question.
void askBeforeDeleting(QFileDialog* dialog)
{
    auto* model = dialog->findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    auto* action = dialog->findChild<QAction*>(QStringLiteral("qt_delete_action"));
    if (!model || !list || !action)
        return;
    const auto deleteChosen = [dialog, model, list] { deleteChosenEntries(dialog, model, list); };
    QObject::disconnect(action, nullptr, dialog, nullptr);
    QObject::connect(action, &QAction::triggered, dialog, deleteChosen);
    for (QShortcut* key : dialog->findChildren<QShortcut*>()) {
        if (key->key() != QKeySequence(Qt::Key_Delete))
            continue;
        QObject::disconnect(key, nullptr, dialog, nullptr);
        QObject::connect(key, &QShortcut::activated, dialog, deleteChosen);
    }
}

// Puts the keyboard focus where a dialog opens (its default button, or the
// field the user types into first) each time the dialog shows: a dialog
// shown again opens as it did the first time, not where it was left.  A
// widget hidden or disabled on the page that shows is left to Qt's order.
class OpeningFocus : public QObject
{
public:
    explicit OpeningFocus(QDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        setObjectName(QLatin1String(kOpeningFocus));
        dialog->installEventFilter(this);
    }

    static OpeningFocus* of(QDialog* dialog)
    {
        QObject* found = dialog->findChild<QObject*>(QLatin1String(kOpeningFocus), Qt::FindDirectChildrenOnly);
        return found ? static_cast<OpeningFocus*>(found) : new OpeningFocus(dialog);
    }

    void set(QPushButton* button, QWidget* start)
    {
        m_button = button;
        m_start = start;
        // A dialog already up takes it now.
        if (m_dialog->isVisible())
            focusNow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Not when the window system shows it again (a desktop switched back).
        if (watched == m_dialog && event->type() == QEvent::Show && !event->spontaneous())
            focusNow();
        return false;
    }

private:
    void focusNow()
    {
        QWidget* target = m_start ? m_start.data() : m_button.data();
        if (!target || !target->isEnabled() || !target->isVisibleTo(m_dialog))
            return;
        if (target == m_start)
            DesktopWindows::focusField(target);
        else
            target->setFocus(Qt::OtherFocusReason);
    }

    QDialog* m_dialog;
    QPointer<QPushButton> m_button;
    QPointer<QWidget> m_start;
};

// Makes a push button the dialog's default while it has the focus, and
// none once the focus leaves it (Qt would keep the first button that had
// the focus as the default of a dialog that names none).
class FocusedButtonDefault : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // A pop-up (a menu) takes the focus only for a while.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                static_cast<QPushButton*>(watched)->setDefault(event->type() == QEvent::FocusIn);
        }
        return false;
    }
};

// Return in an editable combo box whose whole text is selected (a dialog
// opened on a remembered search word or address, a box reached by Tab):
// the box's inline completer takes a selection that runs to the end of the
// text for a completion it offers, and a Return there only accepts it, so
// the first Return found or connected nothing.  A completion never selects
// the whole text (what the user typed stands before it), so such a
// selection is dropped before the box hears the key, and Return goes on to
// the dialog's default button.  One filter for the whole program: a box may
// become editable at any time, and the key reaches the box before its
// field.
class WholeSelectionReturn : public QObject
{
public:
    using QObject::QObject;

    static void install()
    {
        static QPointer<WholeSelectionReturn> watch;
        if (watch)
            return;
        QCoreApplication* app = QCoreApplication::instance();
        watch = new WholeSelectionReturn(app);
        app->installEventFilter(watch);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* box = qobject_cast<QComboBox*>(watched);
        QLineEdit* field = box ? box->lineEdit() : qobject_cast<QLineEdit*>(watched);
        if (!field || !field->completer() || !field->hasSelectedText() || field->selectionStart() != 0
            || field->selectedText() != field->text())
            return false;
        field->deselect();
        field->end(false);
        return false;
    }
};

} // namespace

namespace DesktopWindows {

void focusField(QWidget* field)
{
    if (!field)
        return;
    field->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    else if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit())
        box->lineEdit()->selectAll();
    else if (auto* number = qobject_cast<QAbstractSpinBox*>(field))
        number->selectAll();
}

void holdDefaultButton(QDialog* dialog, QPushButton* button, QWidget* start)
{
    // Every dialog passes through here: none offers minimise or maximise.
    titleAndCloseOnly(dialog);
    WholeSelectionReturn::install();
    // Qt's auto-default buttons are what a desktop does: the one with the
    // focus takes Return and is the default while it has it; where no button
    // has the focus the dialog's own default answers.  Buttons of a window
    // inside the dialog (a child dialog) are that window's.
    for (QPushButton* other : dialog->findChildren<QPushButton*>()) {
        if (other->window() != dialog)
            continue;
        // A button the keyboard never reaches (a title bar's) answers no
        // key either.
        if (other->focusPolicy() == Qt::NoFocus) {
            titleBarButton(other);
            continue;
        }
        other->setAutoDefault(button != nullptr);
        if (other != button)
            other->setDefault(false);
    }
    if (button)
        button->setDefault(true);
    OpeningFocus::of(dialog)->set(button, start);
}

void holdNoDefaultButton(QDialog* dialog, QWidget* start)
{
    holdDefaultButton(dialog, nullptr, start);
    auto* watch = new FocusedButtonDefault(dialog);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->window() == dialog)
            button->installEventFilter(watch);
    }
}

void titleBarButton(QAbstractButton* button)
{
    button->setFocusPolicy(Qt::NoFocus);
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        push->setAutoDefault(false);
        push->setDefault(false);
    }
}

void fixSize(QWidget* window)
{
    // At least the size it was first given, and all its layout needs now
    // (a dialog that shows or hides a row is fixed again).
    QSize size = window->property(kGivenSize).toSize();
    if (!size.isValid()) {
        size = window->size();
        window->setProperty(kGivenSize, size);
    }
    if (QLayout* layout = window->layout()) {
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        layout->invalidate();
        layout->activate();
        size = size.expandedTo(window->sizeHint());
    }
    window->setFixedSize(size);
    titleAndCloseOnly(window);
}

void fixSize(QWidget* window, const QSize& size)
{
    window->setProperty(kGivenSize, size);
    fixSize(window);
}

void titleAndCloseOnly(QWidget* window)
{
    // No minimise or maximise: a minimised modal box leaves its program
    // blocked with nothing to click.  With a frame, a title and a close
    // button, nothing else: Qt offers a maximise button on dialogs of every
    // size unless the hints are given one by one.  A frameless window has
    // no buttons, but the window manager still offers what its hints name
    // (from its keys and its window menu).
    const Qt::WindowFlags now = window->windowFlags();
    const Qt::WindowFlags refused =
        Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint | Qt::WindowShadeButtonHint;
    const Qt::WindowFlags wanted = (now & Qt::FramelessWindowHint)
                                       ? Qt::WindowFlags()
                                       : Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    WheelGuard::install();
    const bool shown = window->isVisible();
    // New flags make a new native window, which a shown window loses the
    // keyboard with: given only where they are wanting.  Qt puts the
    // system menu hint back on a dialog it makes, which is no reason.
    if ((now & refused) || (now & wanted) != wanted)
        window->setWindowFlags((now & ~(refused | Qt::WindowSystemMenuHint)) | wanted);
    // Openbox draws its buttons and offers its actions by the window's type
    // alone, whatever the hints say: under it the window is a toolbar too,
    // a kind it never minimises or maximises (the dialog's type follows in
    // the list).  A manager reads the type when it takes the window, so it
    // is given as an attribute Qt applies when it makes the native window:
    // making that here would make the native windows of the dialog's parent
    // and of every widget beside it, which then leave stripes unpainted as
    // they grow.
    if (buttonsByTypeOnly())
        window->setAttribute(Qt::WA_X11NetWmWindowTypeToolBar);
    if (shown && !window->isVisible())
        window->show();
    // Qt centres a dialog with a frame it guesses before the manager frames
    // it: one nearly as high as the screen had its title bar above the top.
    WindowPlace::keepFrameOnScreen(window);
}

bool runFileChooser(QFileDialog* dialog)
{
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    titleAndCloseOnly(dialog);
    // Its list, its tree of details and its places: Tab leaves them as it
    // leaves the program's own views, also from a name being changed.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
        if (view->window() == dialog)
            ViewKeys::letTabLeave(view);
    }
    askBeforeDeleting(dialog);
    while (dialog->exec() == QDialog::Accepted) {
        if (dialog->acceptMode() != QFileDialog::AcceptSave)
            return true;
        const QFileInfo chosen(dialog->selectedFiles().value(0));
        if (!chosen.exists() && !chosen.isSymLink())
            return true;
        const auto answer = MyMessageBox::information(
            dialog->parentWidget(), QObject::tr("tip"),
            QObject::tr("%1 already exists, do you want to replace it?").arg(chosen.fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            return true;
    }
    return false;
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
    Q_UNUSED(window);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber());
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
