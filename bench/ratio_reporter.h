/*
 * A console reporter that also keeps, per benchmark name, the fastest real time per iteration and
 * the counters of that run, so that a program can print its figures as ratios to a baseline
 * measured in the same run. Ratios are figures to read, never a pass or a fail.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto found = best_.find(run.run_name.function_name);
      if (found == best_.end() || seconds < found->second.seconds)
        best_[run.run_name.function_name] = Best{seconds, run.counters};
    }
  }

  // Seconds per iteration of benchmark `name`, NaN when it did not run.
  double seconds(const std::string& name) const {
    auto found = best_.find(name);
    return found == best_.end() ? std::numeric_limits<double>::quiet_NaN() : found->second.seconds;
  }

  // Counter `counter` of benchmark `name` (its value as reported), NaN when absent.
  double counter(const std::string& name, const std::string& counterName) const {
    auto found = best_.find(name);
    if (found == best_.end()) return std::numeric_limits<double>::quiet_NaN();
    auto value = found->second.counters.find(counterName);
    return value == found->second.counters.end() ? std::numeric_limits<double>::quiet_NaN()
                                                  : static_cast<double>(value->second);
  }

 private:
  struct Best {
    double seconds;
    benchmark::UserCounters counters;
  };
  std::map<std::string, Best> best_;
};

}  // namespace bench
