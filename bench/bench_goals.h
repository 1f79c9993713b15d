// The goal lines of the benchmarks that compare with a baseline in the same run: a reporter that
// keeps each benchmark's times per iteration (and its "ratio" counter), and the line for one goal.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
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
      if (run.counters.count("ratio")) ratio = ratios[run.benchmark_name()] = run.counters.at("ratio");
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Times {
    double cpu, real;
  };
  std::map<std::string, Times> times;
  double ratio = -1;  // the last "ratio" counter reported, -1 without one
  std::map<std::string, double> ratios;  // each benchmark's "ratio" counter
};

// "<what>: <ratio> x <against>, median of the frame pairs (goal at most <limit>): met" or "NOT MET"
// from the "ratio" counter of the first benchmark whose name starts with `benchmark` (a name and its
// arguments, "BM_X/level:4/"); a limit of 0 records the figure without a goal.
inline void PrintRatioGoal(const GoalReporter& r, const char* what, const char* benchmark, const char* against,
                           double limit) {
  auto it = r.ratios.lower_bound(benchmark);
  if (it == r.ratios.end() || it->first.rfind(benchmark, 0) != 0) return;
  if (limit <= 0) {
    std::printf("%s: %.2f x %s, median of the frame pairs (recorded, no goal)\n", what, it->second, against);
    return;
  }
  std::printf("%s: %.2f x %s, median of the frame pairs (goal at most %.1f): %s\n", what, it->second, against, limit,
              it->second <= limit ? "met" : "NOT MET");
}

// "<what>: <ratio> x the baseline's processor time (goal at most <limit>): met" or "NOT MET";
// a limit of 0 records the figure without a goal; nothing when either benchmark did not run.
inline void PrintGoal(const GoalReporter& r, const char* what, const char* measured, const char* baseline, double limit) {
  auto m = r.times.find(measured), b = r.times.find(baseline);
  if (m == r.times.end() || b == r.times.end() || b->second.cpu <= 0) return;
  const double ratio = m->second.cpu / b->second.cpu;
  if (limit <= 0) {
    std::printf("%s: %.2f x the baseline's processor time (recorded, no goal)\n", what, ratio);
    return;
  }
  std::printf("%s: %.2f x the baseline's processor time (goal at most %.1f): %s\n", what, ratio, limit,
              ratio <= limit ? "met" : "NOT MET");
}

// Keeps the best processor time per iteration of each benchmark over its repetitions, for goals
// stated on the best run.
class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      double& best = best_.try_emplace(run.run_name.function_name, 1e300).first->second;
      best = std::min(best, run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // (measured - minus) / baseline <= limit, printed; minus may be null. True when a benchmark
  // was not run.
  bool Check(const char* measured, const char* minus, const char* baseline, double limit) const {
    auto m = best_.find(measured), b = best_.find(baseline);
    if (m == best_.end() || b == best_.end()) return true;
    double time = m->second;
    if (minus) {
      auto s = best_.find(minus);
      if (s == best_.end()) return true;
      time -= s->second;
    }
    const double ratio = time / b->second;
    const bool met = ratio <= limit;
    std::printf("(%s%s%s) / %s (CPU time) = %.2f, goal <= %.2f: %s\n", measured, minus ? " - " : "", minus ? minus : "",
                baseline, ratio, limit, met ? "met" : "MISSED");
    return met;
  }

 private:
  std::map<std::string, double> best_;
};
