#pragma once
// The detached restart of the program (after a language change, or after the
// phone sent data the link cannot read).  The window asks for it and ends the
// event loop; main() starts the new copy only after the old window has been
// torn down, so the two never run their workers at the same time.

namespace Restart {

void request();
void cancel();
bool requested();

// Starts the new copy (through Seams::startDetached, without arguments) when
// one was requested; returns whether it was started.
bool launchIfRequested();

} // namespace Restart
