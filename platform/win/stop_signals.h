// SIGINT and SIGTERM (a user's Ctrl+C, a service manager's stop) end the player through its own
// close, however early they come. main takes them first of all; the handler only notes the signal,
// and the message pump turns it into the desktop's quit (WM_CLOSE to the main window) at its next
// pass, once the window and its loop run.
#pragma once

void CatchStopSignals();  // the first call in main
bool TakeStopSignal();    // true once for each signal noted since the last call
