/*
 * The numbered collection the search and start-up benchmarks share: issue files PELLIWAX.101 to
 * PELLIWAX.198, and reading all of them through the host line by line, as discovery and the
 * search do.
 */
#pragma once

#include <cstddef>
#include <string>

#include "host/host.h"

namespace bench {

constexpr int kFirstIssue = 101;
constexpr int kLastIssue = 198;
constexpr int kIssues = kLastIssue - kFirstIssue + 1;

inline std::string issueName(int number) { return "PELLIWAX." + std::to_string(number); }

// Reads every issue of the collection through `host`; the number of lines read.
inline std::size_t readCollection(host::Host& host) {
  std::string line;
  std::size_t lines = 0;
  for (int n = kFirstIssue; n <= kLastIssue; ++n) {
    host.openInput(issueName(n));
    while (host.readLine(line)) ++lines;
    host.closeInput();
  }
  return lines;
}

}  // namespace bench
