// A benchmark's frame against its baseline frame, both drawn in every iteration.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

struct FramePairTimes {
  double baselineSeconds = 0, measuredSeconds = 0;  // per iteration
  double medianRatio = 0;                           // measured over baseline
};

// frame(false) draws the baseline, frame(true) the measured frame. Both meet the same load of a
// shared machine; the frame drawn second in an iteration runs slower, so the two take turns at
// going first; the median of the iterations' ratios leaves out the frames a burst of load slowed.
template <typename Frame>
FramePairTimes TimeFramePairs(benchmark::State& state, Frame frame) {
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double seconds[2] = {0, 0};  // baseline, measured
  std::vector<double> ratios;
  bool measuredFirst = false;
  for (auto _ : state) {
    double took[2] = {0, 0};
    for (bool measured : {measuredFirst, !measuredFirst}) {
      const double t0 = now();
      frame(measured);
      took[measured] = now() - t0;
      seconds[measured] += took[measured];
    }
    if (took[0] > 0) ratios.push_back(took[1] / took[0]);
    measuredFirst = !measuredFirst;
  }
  FramePairTimes times;
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  times.baselineSeconds = seconds[0] / n;
  times.measuredSeconds = seconds[1] / n;
  std::sort(ratios.begin(), ratios.end());
  times.medianRatio = ratios.empty() ? 0 : ratios[ratios.size() / 2];
  return times;
}
