/*
 * What the text search costs. 98 synthetic issues PELLIWAX.101 to PELLIWAX.198 of about 300 KB
 * each; the phrase "sysop mail" stands a few dozen times in every issue, spread through its
 * articles. Figures measured in the same run, printed side by side:
 *   - the whole search as the reader runs it: the prompt takes the phrase from the headless
 *     keyboard, then the results screen searches every issue, draws its first page and waits;
 *   - the search's core alone, as a command-line search would run it: each issue read whole
 *     through the host, taken with its index and scanned for the phrase, no screen;
 *   - `grep -ciF "sysop mail"` over the same files, as a child process (spawn to exit, LC_ALL=C,
 *     output to /dev/null); we aim at a search no slower than that;
 *   - reading all 98 files line by line through the POSIX host, the floor of any search;
 *   - the real pxread on a pseudo-terminal: from the Enter that ends the prompt to the read that
 *     brings the first page of results (the first row's issue number, "101"); we aim at 50 ms.
 *
 * bench_text_search [benchmark flags] [path-to-pxread]
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "collection.h"
#include "collection_runs.h"
#include "console/console.h"
#include "host/posix_host.h"
#include "issue/text_match.h"
#include "issue/text_search.h"
#include "pty_session.h"
#include "ratio_reporter.h"
#include "reader/reader.h"
#include "reader/text.h"
#include "results/results.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "synthetic_issue.h"

namespace {

using bench::issueName;
using bench::kFirstIssue;
using bench::kIssues;
using bench::kLastIssue;

constexpr std::size_t kIssueBytes = 300'000;
constexpr int kRepetitions = 5;
constexpr int kFirstPageRuns = 7;
constexpr std::string_view kPhrase = "sysop mail";

void writeIssues(const support::TempDir& dir) {
  for (int n = kFirstIssue; n <= kLastIssue; ++n) {
    const std::string title = "Pelliwax Issue " + std::to_string(n) + "    " + std::to_string(n % 28 + 1) + " May 2003";
    dir.write(issueName(n), bench::SyntheticIssue(static_cast<std::uint32_t>(n)).make(kIssueBytes, title));
  }
}

void searchAll(benchmark::State& state, const std::string& directory) {
  bench::DiscoveredReader b(directory);
  reader::Reader& r = b.reader;
  if (r.catalogue.entryCount != kIssues + 2) {
    state.SkipWithError("discovery did not find every issue");
    return;
  }
  for (auto _ : state) {
    b.backend.type(kPhrase);
    b.backend.pushKey(console::KeyCode::character(console::kEnter));
    if (issue::askForText(r, reader::Next::IssueSelect) != reader::Next::TextResults) {
      state.SkipWithError("the prompt did not start a search");
      return;
    }
    try {
      results::drawTextResults(r);
    } catch (const support::ScriptEnded&) {
      // The search has ended and the screen waits for a key: the end of the measured work.
    }
    if (r.text.nextIssue != 0 || r.text.matches.empty() || r.text.capped || r.text.issuesFound != kIssues) {
      state.SkipWithError("the search did not run through every issue");
      return;
    }
  }
  state.counters["matches"] = static_cast<double>(r.text.matches.size());
  state.counters["articles"] = r.text.articlesFound;
}

void searchCore(benchmark::State& state, const std::string& directory) {
  bench::DiscoveredReader b(directory);
  reader::Reader& r = b.reader;
  const std::string phrase = reader::upperCase(kPhrase);
  issue::IssueText text;
  std::string bytes;
  std::string scratch;
  std::vector<issue::TextHit> hits;
  for (auto _ : state) {
    hits.clear();
    for (int entry = reader::kFirstIssueEntry; entry <= r.catalogue.entryCount; ++entry) {
      r.host.openInput(r.catalogue.entries[entry].path);
      r.host.readText(bytes);
      r.host.closeInput();
      text.take(bytes);
      issue::findTextHits(phrase, text, hits, scratch);
    }
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["matches"] = static_cast<double>(hits.size());
}

// ---- the first page on a terminal

bool send(int master, std::string_view bytes) {
  return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Milliseconds from the Enter to the read that brought the first page, each run on a new
// pxread; empty entries for runs that failed.
std::vector<double> firstPageTimes(const std::string& binary, const std::string& directory) {
  using namespace std::chrono_literals;
  std::vector<double> times;
  for (int run = 0; run < kFirstPageRuns; ++run) {
    int master = -1;
    const pid_t pid = bench::startOnPty(binary, directory, master);
    if (pid < 0) break;
    bench::Drain drain(master);
    bool ready = drain.settle("PELLIWAX.101", 0, 200ms, 20s);
    if (ready) ready = send(master, "t" + std::string(kPhrase)) && drain.settle(std::string(kPhrase), 0, 100ms, 5s);
    if (ready) {
      const std::size_t from = drain.size();
      const auto sent = bench::Clock::now();
      send(master, "\r");
      const auto limit = sent + 10s;
      bool found = false;
      while (!found && !drain.closed() && bench::Clock::now() < limit) {
        drain.pump(std::chrono::milliseconds(1));
        found = drain.size() > from &&
                std::string_view(drain.printable()).substr(from).find("101") != std::string_view::npos;
      }
      if (found) times.push_back(std::chrono::duration<double, std::milli>(drain.lastOutput() - sent).count());
      drain.settle("matches in", from, 200ms, 20s);
    }
    send(master, "\x1b");
    drain.pumpFor(300ms);
    send(master, "\x1b");
    bench::finishChild(pid, drain, 5s);
    close(master);
  }
  return times;
}

void printSummary(const bench::RatioReporter& reporter, std::vector<double> firstPage) {
  const double read = reporter.seconds("read_all");
  const double search = reporter.seconds("text_search");
  const double grep = reporter.seconds("grep");
  const double core = reporter.seconds("text_search_core");
  std::printf("\ntext search of \"%s\" through %d issues of about %zu KB (fastest of %d repetitions, same run):\n",
              std::string(kPhrase).c_str(), kIssues, kIssueBytes / 1000, kRepetitions);
  std::printf("  %-46s %8.2f ms\n", "read all line by line through the host", read * 1e3);
  std::printf("  %-46s %8.2f ms   %.0f matches in %.0f articles\n", "text search (prompt, then the results screen)",
              search * 1e3, reporter.counter("text_search", "matches"), reporter.counter("text_search", "articles"));
  std::printf("  %-46s %8.2f ms   %.0f matches\n", "the search's core alone (read, index, scan)", core * 1e3,
              reporter.counter("text_search_core", "matches"));
  const std::string grepLabel = "grep -ciF \"" + std::string(kPhrase) + "\", spawn to exit";
  std::printf("  %-46s %8.2f ms\n", grepLabel.c_str(), grep * 1e3);
  std::printf("  ratio search/grep %.3f   ratio core/grep %.3f   ratio search/read %.3f\n", search / grep, core / grep,
              search / read);
  if (firstPage.empty()) {
    std::printf("first page on a pseudo-terminal: not measured (pxread did not run or show it)\n");
    return;
  }
  std::sort(firstPage.begin(), firstPage.end());
  std::printf("first page on a pseudo-terminal, Enter to the read that brought it (%zu runs of pxread):\n",
              firstPage.size());
  std::printf("  fastest %.2f ms   median %.2f ms   slowest %.2f ms\n", firstPage.front(),
              firstPage[firstPage.size() / 2], firstPage.back());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string binary = bench::pxreadPath(argc > 1 ? argv[1] : nullptr);

  support::TempDir dir;
  writeIssues(dir);
  const std::vector<std::string> grepArgs = bench::grepArguments("-ciF", kPhrase, dir.path());

  benchmark::RegisterBenchmark("read_all", [&](benchmark::State& s) { bench::readAll(s, dir.path()); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("text_search", [&](benchmark::State& s) { searchAll(s, dir.path()); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("text_search_core", [&](benchmark::State& s) { searchCore(s, dir.path()); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("grep", [&](benchmark::State& s) { bench::grepAll(s, grepArgs); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(kRepetitions);

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter, firstPageTimes(binary, dir.path()));
  benchmark::Shutdown();
  return 0;
}
