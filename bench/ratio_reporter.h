/*
 * A console reporter that also keeps, per benchmark name, the fastest real time per iteration and
 * the counters of that run (the median's, when only aggregates are reported), so that a program
 * can print its figures as ratios to a baseline measured in the same run. Ratios are figures to
 * read, never a pass or a fail.
 */
#pragma once

#include <unistd.h>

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
  // Colours only on a terminal, so that output sent to a file stays plain text.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Iteration) {
        auto found = best_.find(run.run_name.function_name);
        if (found == best_.end() || seconds < found->second.seconds)
          best_[run.run_name.function_name] = Best{seconds, run.counters};
      } else if (run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = Best{seconds, run.counters};
      }
    }
  }

  // Seconds per iteration of benchmark `name`, NaN when it did not run.
  double seconds(const std::string& name) const {
    const Best* run = find(name);
    return run == nullptr ? std::numeric_limits<double>::quiet_NaN() : run->seconds;
  }

  // Counter `counter` of benchmark `name` (its value as reported), NaN when absent.
  double counter(const std::string& name, const std::string& counterName) const {
    const Best* run = find(name);
    if (run == nullptr) return std::numeric_limits<double>::quiet_NaN();
    auto value = run->counters.find(counterName);
    return value == run->counters.end() ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(value->second);
  }

 private:
  struct Best {
    double seconds;
    benchmark::UserCounters counters;
  };

  // The fastest repetition; the median when only aggregates were reported.
  const Best* find(const std::string& name) const {
    if (auto found = best_.find(name); found != best_.end()) return &found->second;
    if (auto found = medians_.find(name); found != medians_.end()) return &found->second;
    return nullptr;
  }

  std::map<std::string, Best> best_;
  std::map<std::string, Best> medians_;
};

}  // namespace bench
