#pragma once
// The capture tool's floating windows (the colour picker, the code-test
// result list) stand above the tool while the developer works in it and
// drop that when the developer turns to another window.  A change of a
// window's flags hides it, and showing it again makes it a new window to the
// window manager, which hands a new window the keyboard: the keys meant for
// the window the developer works in would land in the floating one.

class QWidget;

namespace ToolWindow {

// Shows window without taking the keyboard from the active window.
void showInactive(QWidget* window);

// Sets or clears window's stays-on-top flag; a window that was shown is
// shown again, inactive, where it stood.  False when the flag already was so.
bool setStaysOnTop(QWidget* window, bool onTop);

} // namespace ToolWindow
