/*
 * What issue discovery at start-up costs: 98 issue files PELLIWAX.101 to PELLIWAX.198 of about
 * 300 KB each, found through search path 1 (".\") of a fresh Reader on the POSIX host, against
 * reading all 98 files whole through the same host. Both time and bytes read (as the host counts
 * them) are reported, and the summary gives discovery as ratios to the whole read.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "collection.h"
#include "console/console.h"
#include "host/posix_host.h"
#include "ratio_reporter.h"
#include "reader/reader.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "synthetic_issue.h"

namespace {

using bench::issueName;
using bench::kFirstIssue;
using bench::kLastIssue;

constexpr std::size_t kIssueBytes = 300'000;
constexpr int kFixedEntries = 2;  // the Introduction and the entry after it

void writeIssues(const support::TempDir& dir) {
  for (int n = kFirstIssue; n <= kLastIssue; ++n) {
    const std::string title = "Pelliwax Issue " + std::to_string(n) + "    " + std::to_string(n % 28 + 1) + " May 2003";
    dir.write(issueName(n), bench::SyntheticIssue(static_cast<std::uint32_t>(n)).make(kIssueBytes, title));
  }
}

void discover(benchmark::State& state, const std::string& directory) {
  support::HeadlessBackend backend;
  console::Console console(backend);
  host::PosixHost host(console, directory);
  int found = 0;
  const std::uint64_t before = host.bytesRead();
  for (auto _ : state) {
    reader::Reader r(console, host);
    r.catalogue.entryCount = kFixedEntries;
    r.searchPaths[1] = ".\\";
    catalogue::discoverIssues(r);
    found = r.catalogue.entryCount - kFixedEntries;
    backend.transcript.clear();  // one "." per issue, printed in line mode
  }
  const double bytes = static_cast<double>(host.bytesRead() - before) / static_cast<double>(state.iterations());
  state.counters["issues"] = found;
  state.counters["bytes_per_run"] = bytes;
}

void readAll(benchmark::State& state, const std::string& directory) {
  support::HeadlessBackend backend;
  console::Console console(backend);
  host::PosixHost posixHost(console, directory);
  host::Host& host = posixHost;  // through the interface, as discovery reads
  std::size_t lines = 0;
  const std::uint64_t before = posixHost.bytesRead();
  for (auto _ : state) {
    lines += bench::readCollection(host);
    benchmark::DoNotOptimize(lines);
  }
  const double bytes = static_cast<double>(posixHost.bytesRead() - before) / static_cast<double>(state.iterations());
  state.counters["issues"] = bench::kIssues;
  state.counters["bytes_per_run"] = bytes;
}

void printSummary(const bench::RatioReporter& reporter) {
  const double readTime = reporter.seconds("read_all_whole");
  const double discoverTime = reporter.seconds("discover");
  const double readBytes = reporter.counter("read_all_whole", "bytes_per_run");
  const double discoverBytes = reporter.counter("discover", "bytes_per_run");
  std::printf("\ndiscovery of %d issues against reading them all whole through the host (same run):\n", bench::kIssues);
  std::printf("  time   discover %9.1f us  read whole %9.1f us  ratio discover/read %.3f\n", discoverTime * 1e6,
              readTime * 1e6, discoverTime / readTime);
  std::printf("  bytes  discover %9.0f     read whole %9.0f     ratio discover/read %.3f\n", discoverBytes, readBytes,
              discoverBytes / readBytes);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  support::TempDir dir;
  writeIssues(dir);
  benchmark::RegisterBenchmark("read_all_whole", [&](benchmark::State& s) {
    readAll(s, dir.path());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("discover", [&](benchmark::State& s) {
    discover(s, dir.path());
  })->Unit(benchmark::kMillisecond);

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
