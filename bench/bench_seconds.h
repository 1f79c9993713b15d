// Timing for the benchmarks that measure a ratio inside one iteration (<chrono> has no CP932 form
// for the engine's literals, so the clocks are read through clock_gettime).
#pragma once
#include <time.h>

#include <functional>

inline double ClockSeconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The mean time of f on the clock over at least a fifth of a second, after one untimed run.
inline double SecondsPer(const std::function<void()>& f, clockid_t clock) {
  f();
  int runs = 0;
  const double start = ClockSeconds(clock);
  double elapsed = 0;
  while (elapsed < 0.2) {
    f();
    ++runs;
    elapsed = ClockSeconds(clock) - start;
  }
  return elapsed / runs;
}
