#pragma once
// A display with a window manager, for tests of what a window manager
// decides (which window gets the keyboard, stacking, minimising): Xvfb on a
// display number it finds free itself (so parallel runs never share one),
// with openbox managing its windows, as users run the program.
//
// A test executable asks for it in its main (TAVRIN_TEST_MAIN_WITH) with
// ManagedDisplay::startIfAsked(): when its environment holds
// TAVRIN_TEST_WINDOW_MANAGER=openbox, both programs start before the
// application object and the test runs on the xcb platform there; otherwise
// nothing happens and the test runs offscreen.  Both programs end with the
// test process, also when it dies: no process is left behind.  When they
// cannot start, the test says why and ends with kSkipped, which CTest reports
// as a skipped test.

#include <QString>

namespace ManagedDisplay {

constexpr int kSkipped = 77;

void startIfAsked();
// The test runs on the managed display.
bool active();

} // namespace ManagedDisplay
