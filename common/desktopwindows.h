#pragma once
// The program's dialogs as an ordinary desktop shows them: a dialog opens
// with the keyboard on its default button, Return presses the button that
// shows the focus, a dialog of one size says so to the window manager, and
// a window that paints its own shadow paints none where nothing composes
// translucent windows (the X server then shows the shadow's transparent
// pixels black).

class QAbstractButton;
class QDialog;
class QFileDialog;
class QPushButton;
class QSize;
class QWidget;

namespace DesktopWindows {

// The one place where a dialog says what Return answers.  `button` is its
// default button, drawn as the default: the dialog opens with the keyboard
// focus on it (or, where the user types first, in the field `start`), and
// Return and Enter press it, also from a field, a list or a check box.
// Once the user moves the focus to another push button (Tab, the arrow
// keys), Return presses that one, which is drawn as the default while it
// has the focus, as every desktop does.  Escape closes the dialog without a
// button.  Every dialog of the program with push buttons passes through
// here and names its default: the safe button where "yes" removes,
// deletes, overwrites or discards something.  Without a button (a tool
// window whose buttons act on a click) Return presses no button at all.
// Being a dialog, it offers no minimise or maximise (titleAndCloseOnly),
// whether or not the user may resize it.
void holdDefaultButton(QDialog* dialog, QPushButton* button, QWidget* start = nullptr);
// A dialog with no default, where either button gives something up: it
// opens with the keyboard in `start`, Return presses a push button only
// while it has the focus (drawn as the default only then) and answers
// nothing anywhere else.
void holdNoDefaultButton(QDialog* dialog, QWidget* start);

// Gives the keyboard to a field the user types into (a line edit, an
// editable combo box, a number box) with its whole text selected, as a
// desktop does where a dialog opens on a field or brings the keyboard back
// to it: what the user types replaces the text (an old address, a word
// searched before), an arrow key keeps it to be edited.  holdDefaultButton's
// `start` gets the keyboard so each time the dialog shows.
void focusField(QWidget* field);

// A button of a window's own title bar (close, minimise, maximise) is for
// the mouse, as a window manager's are: it never takes the keyboard focus,
// so Tab never reaches it, and it never answers Return or Space.
// holdDefaultButton leaves every button that takes no focus out of Return.
void titleBarButton(QAbstractButton* button);

// The window keeps the size it has (grown to what its layout asks for) and
// tells the window manager so: no resize border, no maximising and no
// minimising; a window with a frame has a title and a close button.  A
// dialog that shows or hides a part calls it again.
void fixSize(QWidget* window);
// The same at `size`: a dialog whose pages or rows have heights of their
// own takes each as its one size.
void fixSize(QWidget* window, const QSize& size);
// What fixSize tells the window manager, also for a dialog the user may
// resize (and Qt's choosers): no minimise or maximise button or action; a
// window with a frame has a title and a close button.  Its frame, once the
// manager has framed it, is pulled onto the screen
// (WindowPlace::keepFrameOnScreen).
void titleAndCloseOnly(QWidget* window);

// Runs Qt's file chooser (made, not yet shown), with no minimise or
// maximise, and with the program's own questions: Qt asks them in boxes of its own, which offer minimise and
// maximise, cut their titles and, minimised, hide the whole program.  The
// program's box asks instead, with the safe answer on Return: before an
// entry is deleted from the chooser (its menu or the Delete key; the
// deletion stays Qt's), and, in a save chooser, before a file that is there
// is replaced (No returns to the chooser).  True when a choice was made.
bool runFileChooser(QFileDialog* dialog);

// A compositing manager runs on the screen of `window` (Seams::compositing);
// where no window system can be asked it is taken to run, as translucent
// windows are then drawn as they are painted.
bool compositing(const QWidget* window);

// Asked of the X server: the selection _NET_WM_CM_S<screen> has an owner.
// True on other platforms.  The default of Seams::compositing.
bool serverCompositing(const QWidget* window);

} // namespace DesktopWindows
