// SIGINT and SIGTERM (a user's Ctrl+C, a service manager's stop) end the player through its own
// close, however early they come. main takes them first of all; the handler only notes the signal,
// and the message pump turns it into the desktop's quit (WM_CLOSE to the main window) at its next
// pass, once the window and its loop run. A message box does not hold the close up: one asked for
// while a signal waits answers at once, and one on show is ended (SDL shows it from a child process).
#pragma once
#include <atomic>
#include <thread>
#include <vector>

#include <sys/types.h>

void CatchStopSignals();   // the first call in main
bool TakeStopSignal();     // true once for each signal noted since the last call
bool StopSignalPending();  // a signal has been noted and not yet taken

// While it lives, a stop signal ends every child process started since it was made (SIGKILL: a
// child forked from this process keeps its handler, which only notes the signal).
class StopSignalEndsChildren {
 public:
  StopSignalEndsChildren();
  ~StopSignalEndsChildren();
  StopSignalEndsChildren(const StopSignalEndsChildren&) = delete;
  StopSignalEndsChildren& operator=(const StopSignalEndsChildren&) = delete;

 private:
  std::vector<pid_t> before_;
  std::atomic<bool> done_{false};
  std::thread watcher_;
};
