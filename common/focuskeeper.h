#pragma once
// Where the keyboard goes when nobody chose it.  Qt hands the focus on by
// itself in two cases: when the focused widget is disabled or hidden (to the
// next one in the Tab chain), and when a window is activated again while it
// has no usable focus widget (to the first one in the chain).  Either way a
// button may get it, and a stray Space or Return presses it: the debug bar's
// Stop, turning itself off, handed it to "Delete All Breakpoints".  One
// watcher for the whole application takes those two cases over and puts the
// focus back where the user worked in that window: the last widget, no
// button, that the user typed into or clicked (one Tab only passed does not
// count), else the window's home (the main window's editor, else its
// project tree or list; in a dialog, its first field, else the first place
// to work in that is no button), else nowhere (the window keeps the
// keyboard, and its shortcuts and a dialog's Return and Escape still
// work).  The same when the focused widget goes (a closed document's
// editor, the last one) and leaves the focus nowhere in a window that keeps
// the keyboard; and where Qt hands it on while the window is between two
// views (no home shows yet): home once the window has settled.  A focus
// that code or the user gives is never moved; a button the user left
// focused is found there again.

#include <functional>

class QWidget;

namespace FocusKeeper {

// Starts the watcher (once for the application; later calls do nothing).
void install();

// The widget the keyboard goes to in `window` when no widget the user worked
// in can take it (asked each time; null: none).  A dialog without one has
// its first field.
void setHome(QWidget* window, std::function<QWidget*()> home);

} // namespace FocusKeeper
