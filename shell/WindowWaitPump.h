#pragma once
// While a statement waits for a row another workstation holds (up to LockTimeout), the program's
// windows still paint (exposed, resized or updated) and show the wait cursor after a moment. Nothing
// else of the program runs meanwhile: no timer, no queued call, no key or click, no change of the
// active window or focus, no close request; all of it arrives after the wait, in order. The
// application object installs it.

// For the calling thread, the one that shows the windows.
void installWindowWaitPump();
void removeWindowWaitPump();
