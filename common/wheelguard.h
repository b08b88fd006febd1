#pragma once
// The wheel changes only the value the user aimed at.  A combo box or a
// number box takes the wheel only once the user has put the keyboard focus
// on it (a click, Tab); until then a wheel turned over it is passed on to
// what lies around it, so a column or table that scrolls goes on
// scrolling instead of changing whichever box passes under the pointer (a
// direction, a format, a font or its size).  A box a table's cell holds
// (ViewKeys) takes it only once the user took the box up (F2, a click):
// the arrows that pass it give it the keyboard, not the wheel.  One filter
// for the whole program, started by the main window and by every dialog
// (DesktopWindows::titleAndCloseOnly).

namespace WheelGuard {

// Starts the filter (once for the application; later calls do nothing).
void install();

} // namespace WheelGuard
