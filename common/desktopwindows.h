#pragma once
// The program's dialogs as an ordinary desktop shows them: Return answers
// the default button whichever button has the focus, a dialog of one size
// says so to the window manager, and a window that paints its own shadow
// paints none where nothing composes translucent windows (the X server then
// shows the shadow's transparent pixels black).

class QDialog;
class QPushButton;
class QWidget;

namespace DesktopWindows {

// `button` becomes the dialog's one default button: no other push button of
// the dialog takes Return when it has the focus (Qt's auto-default buttons
// would), so Return always gives the default button's answer.  Escape still
// closes the dialog without a button.
void holdDefaultButton(QDialog* dialog, QPushButton* button);

// The window keeps the size it has (grown to what its layout asks for) and
// tells the window manager so: no resize border; a window with a frame has
// a title and a close button, no minimise or maximise button.  A dialog
// that shows or hides a part calls it again.
void fixSize(QWidget* window);
// What fixSize tells the window manager, for a window that has one size of
// its own (Qt's colour chooser): a window with a frame has a title and a
// close button, no minimise or maximise button.
void titleAndCloseOnly(QWidget* window);

// A compositing manager runs on the screen of `window` (Seams::compositing);
// where no window system can be asked it is taken to run, as translucent
// windows are then drawn as they are painted.
bool compositing(const QWidget* window);

// Asked of the X server: the selection _NET_WM_CM_S<screen> has an owner.
// True on other platforms.  The default of Seams::compositing.
bool serverCompositing(const QWidget* window);

} // namespace DesktopWindows
