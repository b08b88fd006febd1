#pragma once
// Where the program's own windows stand, as a window manager shows them.
//
// Qt keeps its own idea of where a top-level window stands, fed by the
// window manager's notices, and a move or resize it is asked for is sent
// with that place.  Under a reparenting manager such as openbox that idea
// can be wrong from the first show on: Qt learns the place from a notice of
// the window's own move by asking the server where the window is when it
// handles the notice.  If it does so after the manager has put the window
// into its frame but before the manager has moved the frame where the
// window asked to be, the answer is the frame's interim place, the screen's
// corner; the manager then moves the frame and, the window now standing
// where it asked to be, says nothing more.  A window that then resizes
// itself (or is dragged from where Qt believes it is) jumps to the corner.
//
// A window moves or resizes itself at a user's gesture (a drag, a click, a
// key).  So a press of a mouse button or a key that reaches a shown window
// of the program first asks the window system where that window stands
// (refresh), when its place can have changed since it was last asked: it
// was shown, moved, resized, maximised or restored, or activated (a
// manager places a window before it gives it the keyboard).  Typing goes on
// without a word to the server.  One filter of the whole application,
// installed as soon as the application object exists, so a drag added
// anywhere later is covered as well.

#include <QRect>
#include <QSize>

class QWidget;
struct xcb_connection_t;

namespace WindowPlace {

// Brings Qt's idea of where the shown top-level `window` stands in line with
// the window system's (Seams::windowGeometry); nothing when they agree, when
// the sizes differ (a resize of the program's own is still on its way) or
// when the window system cannot tell.  False when the window was not asked
// about (not shown on the screen yet).
bool refresh(QWidget* window);

// Qt's own connection to the X server: the server the program shows its
// windows on, also when it was started with -display; null on another
// platform.
xcb_connection_t* serverConnection();

// Where the X server has the shown top-level `window`: its client area in
// screen coordinates; an invalid rectangle on another platform or when the
// server cannot tell.  The default of Seams::windowGeometry.
QRect serverGeometry(const QWidget* window);

// Where the X server has the frame the window manager put the shown
// top-level `window` in, its own border included; an invalid rectangle
// before the manager has framed it, where no manager frames windows, on
// another platform or when the server cannot tell.
QRect serverFrameGeometry(const QWidget* window);

// A window placed before its first show is placed with a frame guessed:
// the manager frames it only as it shows it, and its frame may be larger.
// The first time `window` is shown on the screen after this call, once the
// manager has framed it, its frame is pulled onto the part of the screen
// it may take (Seams::availableGeometry), and made smaller (not below its
// least size) where it is larger than that part.  Nothing where the window
// system tells no frame.
void keepFrameOnScreen(QWidget* window);

} // namespace WindowPlace
