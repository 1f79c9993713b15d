#include "platform/win/stop_signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t gStopSignals = 0;

void NoteStopSignal(int) { gStopSignals = 1; }

}  // namespace

// SDL leaves a handler that is already installed in place, so the signal stays ours after SDL starts.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool TakeStopSignal() {
  if (!gStopSignals) return false;
  gStopSignals = 0;
  return true;
}
