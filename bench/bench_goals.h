// The goal lines of the benchmarks that compare with a baseline in the same run: a reporter that
// keeps each benchmark's times per iteration and its counters ("ratio" among them) over its
// repetitions, and the line for one goal, on the medians.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  // Each repetition of a benchmark is one sample; the means, deviations and coefficients of
  // variation that repetitions add are no figures of a run and are left out, and their median
  // (the same figure) stands for the samples when only aggregates are reported.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations <= 0 || run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Samples& s = samples_[run.run_name.str()];
      if (median) s = Samples{};  // the same figure as the median of the repetitions before it
      const double seconds = benchmark::GetTimeUnitMultiplier(run.time_unit);
      s.cpu.push_back(run.GetAdjustedCPUTime() / seconds);
      s.real.push_back(run.GetAdjustedRealTime() / seconds);
      for (const auto& [name, counter] : run.counters) s.counters[name].push_back(counter.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Times {
    double cpu, real;  // seconds per iteration, the median over the repetitions
  };
  // The benchmark's times; false when it did not run.
  bool TimesOf(const std::string& name, Times* times) const {
    auto it = samples_.find(name);
    if (it == samples_.end() || it->second.cpu.empty()) return false;
    *times = {Median(it->second.cpu), Median(it->second.real)};
    return true;
  }
  // The median of a counter of the first benchmark whose name starts with `prefix` (a name and
  // its arguments, "BM_X/level:4/") that has it; false without one.
  bool CounterOf(const std::string& prefix, const std::string& counter, double* value) const {
    for (auto it = samples_.lower_bound(prefix); it != samples_.end() && it->first.rfind(prefix, 0) == 0; ++it) {
      auto c = it->second.counters.find(counter);
      if (c == it->second.counters.end()) continue;
      *value = Median(c->second);
      return true;
    }
    return false;
  }
  bool RatioOf(const std::string& prefix, double* ratio) const { return CounterOf(prefix, "ratio", ratio); }

 private:
  struct Samples {
    std::vector<double> cpu, real;
    std::map<std::string, std::vector<double>> counters;
  };
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::map<std::string, Samples> samples_;
};

// "<what>: <ratio> x <against>, median of the frame pairs (goal at most <limit>): met" or "NOT MET"
// from the "ratio" counter of the first benchmark whose name starts with `benchmark` (a name and its
// arguments, "BM_X/level:4/"), its median over repetitions; a limit of 0 records the figure without
// a goal.
inline void PrintRatioGoal(const GoalReporter& r, const char* what, const char* benchmark, const char* against,
                           double limit) {
  double ratio = 0;
  if (!r.RatioOf(benchmark, &ratio)) return;
  if (limit <= 0) {
    std::printf("%s: %.2f x %s, median of the frame pairs (recorded, no goal)\n", what, ratio, against);
    return;
  }
  std::printf("%s: %.2f x %s, median of the frame pairs (goal at most %.1f): %s\n", what, ratio, against, limit,
              ratio <= limit ? "met" : "NOT MET");
}

// "<what>: <ratio> x the baseline's processor time (goal at most <limit>): met" or "NOT MET", on
// the medians over repetitions; a limit of 0 records the figure without a goal; nothing when
// either benchmark did not run. With elapsed, on elapsed time instead: for work that runs partly in
// another process, whose processor time the benchmark's does not count.
inline void PrintGoal(const GoalReporter& r, const char* what, const char* measured, const char* baseline, double limit,
                      bool elapsed = false) {
  GoalReporter::Times m{}, b{};
  if (!r.TimesOf(measured, &m) || !r.TimesOf(baseline, &b) || (elapsed ? b.real : b.cpu) <= 0) return;
  const double ratio = elapsed ? m.real / b.real : m.cpu / b.cpu;
  const char* time = elapsed ? "elapsed" : "processor";
  if (limit <= 0) {
    std::printf("%s: %.2f x the baseline's %s time (recorded, no goal)\n", what, ratio, time);
    return;
  }
  std::printf("%s: %.2f x the baseline's %s time (goal at most %.1f): %s\n", what, ratio, time, limit,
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
