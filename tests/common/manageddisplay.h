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
// nothing happens and the test runs offscreen.  The screen is 1280 by 720
// pixels, or the size TAVRIN_TEST_SCREEN names ("1920x1080").  Both programs end with the
// test process, also when it dies: no process is left behind.  When they
// cannot start, the test says why and ends with kSkipped, which CTest reports
// as a skipped test.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace ManagedDisplay {

constexpr int kSkipped = 77;

void startIfAsked();
// The same; when TAVRIN_TEST_DISPLAY_ARGUMENT is set as well, $DISPLAY names
// a second server without a window manager and the managed display is put
// on the command line (-display), as a user starts a program on another
// display: what the program asks of "its" X server must reach the one it
// shows its windows on.
void startIfAsked(int* argc, char*** argv);
// The test runs on the managed display.
bool active();

// Asked of the X server, not of Qt: where the shown top-level window's
// client area is; an invalid rectangle when it cannot tell.
QRect serverGeometry(const QWidget* window);
// The window manager has put the shown top-level window in a frame.
bool framed(const QWidget* window);
// Asked of the X server: where the frame around the shown top-level window
// stands (the window itself before the manager has taken it); an invalid
// rectangle when it cannot tell.
QRect serverFrameGeometry(const QWidget* window);
// Moves the frame the window manager put the shown top-level window in by
// delta, as the manager does when it places a frame: the window itself
// hears nothing of it, so Qt's idea of its place stays where it was.
bool moveFrameQuietly(const QWidget* window, const QPoint& delta);
// What the window manager lets the user do with the shown window, as it
// tells in _NET_WM_ALLOWED_ACTIONS ("_NET_WM_ACTION_RESIZE", ...); empty
// before it has taken the window.
QStringList allowedActions(const QWidget* window);
// The user closes the shown top-level window by the window manager (Alt+F4,
// the frame's close button): on the managed display the manager is asked
// to close it (_NET_CLOSE_WINDOW, as a task bar asks) and sends the window
// its request in its own time; offscreen the close request reaches the
// window as the platform hands a window system's request on.  Either way
// the widget hears a spontaneous close event.  False when it could not be
// asked.
bool closeByWindowManager(const QWidget* window);

} // namespace ManagedDisplay
