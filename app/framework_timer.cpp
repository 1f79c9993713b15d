#include "app/framework_timer.h"

#include "platform/win/clock.h"

// The framework's application timer: running time that stops while the loop is paused.
namespace {
struct FrameworkTimer {
  bool stopped = true;
  LONGLONG stopTime = 0;       // counter when stopped
  LONGLONG baseTime = 0;       // counter at time zero, moved forward by the stopped spans
  LONGLONG lastElapsed = 0;    // counter at the previous elapsed-time query
};
FrameworkTimer g_timer;

LONGLONG Now() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

LONGLONG Frequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

// While stopped the timer reads the moment it stopped.
LONGLONG Current() { return g_timer.stopped && g_timer.stopTime ? g_timer.stopTime : Now(); }
}  // namespace

void FrameworkTimerStart() {
  LONGLONG now = Now();
  if (g_timer.stopped) {
    if (g_timer.stopTime) g_timer.baseTime += now - g_timer.stopTime;
    else g_timer.baseTime = now;
  }
  g_timer.stopTime = 0;
  g_timer.lastElapsed = now;
  g_timer.stopped = false;
}

void FrameworkTimerStop() {
  if (g_timer.stopped) return;
  LONGLONG now = Now();
  g_timer.stopTime = now;
  g_timer.lastElapsed = now;
  g_timer.stopped = true;
}

// One tenth of a second forward, as a single step does.
void FrameworkTimerAdvance() { g_timer.stopTime += Frequency() / 10; }

double FrameworkTimerApplicationTime() {
  return static_cast<double>(Current() - g_timer.baseTime) / static_cast<double>(Frequency());
}

double FrameworkTimerElapsedTime() {
  LONGLONG now = Current();
  double elapsed = static_cast<double>(now - g_timer.lastElapsed) / static_cast<double>(Frequency());
  g_timer.lastElapsed = now;
  return elapsed < 0 ? 0 : elapsed;
}
