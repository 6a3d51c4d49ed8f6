/*
 * Benchmark runs over the numbered collection (collection.h) that the search benchmarks share: a
 * Reader as the driver has it after start-up, reading every issue through the host, and grep over
 * the same files.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "collection.h"
#include "console/console.h"
#include "host/posix_host.h"
#include "reader/reader.h"
#include "support/headless.h"

namespace bench {

// A Reader as the driver has it after start-up, on a console without a terminal.
struct DiscoveredReader {
  explicit DiscoveredReader(const std::string& directory) : host(console, directory) {
    reader.catalogue.entryCount = 2;
    reader.searchPaths[1] = ".\\";
    catalogue::discoverIssues(reader);
  }
  support::HeadlessBackend backend;
  console::Console console{backend};
  host::PosixHost host;
  reader::Reader reader{console, host};
};

// Every issue read line by line through the host interface, as the searches read them.
inline void readAll(benchmark::State& state, const std::string& directory) {
  DiscoveredReader b(directory);
  host::Host& host = b.host;
  std::size_t lines = 0;
  for (auto _ : state) {
    lines += readCollection(host);
    benchmark::DoNotOptimize(lines);
  }
}

// grep as `args` has it (grepArguments), spawn to exit.
inline void grepAll(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    if (runGrep(args) != 0) {
      state.SkipWithError("grep did not run or found nothing");
      return;
    }
  }
}

}  // namespace bench
