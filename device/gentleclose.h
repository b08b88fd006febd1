#pragma once
// Ends TCP connections to the phone without a reset.
//
// A socket closed while bytes of its peer lie unread in it is not closed
// but reset, and so is one whose peer sends more after the close; a reset
// throws away whatever was written and has not reached the peer yet (the
// stop written right before the link goes, the debugger's exit).  Handed a
// connection, the closer shuts its sending side behind what was written
// (the peer reads the end after the last request), reads and drops what the
// peer still sends, and closes the descriptor once the peer has closed its
// side too, or after a bound.  The caller never waits: the reading goes on
// in a thread of the closer's own, and what is left at the program's end is
// closed then.

namespace GentleClose {

// How long a connection handed over may wait for its peer to close.
constexpr int kBoundMs = 10000;

// Takes over fd, a connected TCP socket of this process: the caller neither
// uses nor closes it again.  A negative fd is ignored.
void hand(int fd, int boundMs = kBoundMs);

// Connections handed over whose peer has not closed yet.
int lingering();

} // namespace GentleClose
