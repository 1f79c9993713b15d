// The goal lines of the benchmarks that compare with a baseline in the same run: a reporter that
// keeps each benchmark's times per iteration (and its "ratio" counter), and the line for one goal.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations <= 0) continue;
      const double n = static_cast<double>(run.iterations);
      times[run.benchmark_name()] = {run.cpu_accumulated_time / n, run.real_accumulated_time / n};
      if (run.counters.count("ratio")) ratio = run.counters.at("ratio");
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Times {
    double cpu, real;
  };
  std::map<std::string, Times> times;
  double ratio = -1;  // the last "ratio" counter reported, -1 without one
};

// "<what>: <ratio> x the baseline's processor time (goal at most <limit>): met" or "NOT MET";
// nothing when either benchmark did not run.
inline void PrintGoal(const GoalReporter& r, const char* what, const char* measured, const char* baseline, double limit) {
  auto m = r.times.find(measured), b = r.times.find(baseline);
  if (m == r.times.end() || b == r.times.end() || b->second.cpu <= 0) return;
  const double ratio = m->second.cpu / b->second.cpu;
  std::printf("%s: %.2f x the baseline's processor time (goal at most %.1f): %s\n", what, ratio, limit,
              ratio <= limit ? "met" : "NOT MET");
}
