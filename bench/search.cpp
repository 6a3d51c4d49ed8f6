/*
 * What the search across issues costs. 98 synthetic issues PELLIWAX.101 to PELLIWAX.198 of about
 * 300 KB each; the one match, the title word "Quasar", is in the last indexed entry of the last
 * issue, so the search reads every file. The search runs as the reader runs it: the prompt takes
 * the term from the headless keyboard, then the open-issue step is entered again and again, as
 * the driver's trampoline does, until it names the article list. Two figures to compare it with,
 * measured in the same run:
 *   - reading all 98 files line by line through the POSIX host (openInput, readLine, closeInput);
 *     we aim at a search/read ratio of at most 1.5;
 *   - `grep -cF Quasar` over the same files, as a child process (spawn to exit, LC_ALL=C, output
 *     to /dev/null); we aim at a search faster than that.
 *
 * Also the find in the viewer over a full article: 610 article lines and the blank tail in the
 * line buffer, the term only on line 610, timed as viewer::repeatFind from matchLine 0 (the same
 * loop over lines 1 on that "F" runs after its prompt), against one redraw of the viewer, which
 * every viewer key does anyway.
 *
 * Each benchmark runs several repetitions; the summary takes the fastest.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "collection.h"
#include "collection_runs.h"
#include "console/console.h"
#include "host/posix_host.h"
#include "issue/issue.h"
#include "issue/search.h"
#include "ratio_reporter.h"
#include "reader/reader.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "synthetic_issue.h"
#include "viewer/viewer.h"

namespace {

using bench::issueName;
using bench::kFirstIssue;
using bench::kIssues;
using bench::kLastIssue;

constexpr std::size_t kIssueBytes = 300'000;
constexpr int kRepetitions = 5;
constexpr std::string_view kWord = "Quasar";   // as it stands in the file, for grep
constexpr std::string_view kTyped = "quasar";  // as typed at the prompt

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

reader::ArticleTable indexOf(const std::vector<std::string>& lines) {
  reader::ArticleTable table;
  issue::Indexer indexer(table);
  for (const std::string& line : lines) indexer.addLine(line);
  indexer.finish();
  return table;
}

// Puts the word in front of the title of the issue's last indexed entry. The title stands on the
// entry's start line, or for a boxed heading on the line before it.
std::string withMatchInLastEntry(const std::string& text) {
  std::vector<std::string> lines = bench::splitLines(text);
  const reader::ArticleTable table = indexOf(lines);
  const reader::ArticleEntry& last = table.entries[table.articleCount];
  for (int n = last.startLine; n >= last.startLine - 1 && n >= 1; --n) {
    std::string& line = lines[static_cast<std::size_t>(n - 1)];
    std::size_t at = line.find(last.title);
    if (at == std::string::npos) continue;
    line.insert(at, std::string(kWord) + " ");
    return joinLines(lines);
  }
  return {};
}

// Writes the issues; false when the match could not be placed.
bool writeIssues(const support::TempDir& dir) {
  for (int n = kFirstIssue; n <= kLastIssue; ++n) {
    const std::string title = "Pelliwax Issue " + std::to_string(n) + "    " + std::to_string(n % 28 + 1) + " May 2003";
    std::string text = bench::SyntheticIssue(static_cast<std::uint32_t>(n)).make(kIssueBytes, title);
    if (n == kLastIssue) text = withMatchInLastEntry(text);
    if (text.empty()) return false;
    dir.write(issueName(n), text);
  }
  return true;
}

void searchAll(benchmark::State& state, const std::string& directory) {
  bench::DiscoveredReader b(directory);
  reader::Reader& r = b.reader;
  if (r.catalogue.entryCount != kIssues + 2) {
    state.SkipWithError("discovery did not find every issue");
    return;
  }
  for (auto _ : state) {
    b.backend.type(kTyped);
    b.backend.pushKey(console::KeyCode::character(console::kEnter));
    reader::Next next = issue::askForSearch(r).value_or(reader::Next::End);
    while (next == reader::Next::OpenIssueEntry) next = issue::openIssueEntry(r);
    if (next != reader::Next::ArticleSelect || r.currentIssue != r.catalogue.entryCount ||
        r.currentArticle != r.articles.articleCount) {
      state.SkipWithError("the search did not end on the last entry of the last issue");
      return;
    }
    r.host.closeInput();  // the article list would keep it open
  }
  state.counters["issues"] = r.currentIssue - 2;
  state.counters["entries_in_last"] = r.articles.articleCount;
}

// The counts grep gives, summed over the files: 1 when the word is where it should be and
// nowhere else.
long grepTotal(const std::vector<std::string>& args) {
  std::string command = "LC_ALL=C";
  for (const std::string& a : args) command += " '" + a + "'";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return -1;
  long total = 0;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string_view text(line);
    total += std::atol(std::string(text.substr(text.rfind(':') + 1)).c_str());
  }
  pclose(out);
  return total;
}

// ---- find in the viewer

constexpr int kArticleLines = viewer::kMaxArticleLines;

struct ViewerBench {
  ViewerBench() {
    const std::vector<std::string> prose =
        bench::splitLines(bench::SyntheticIssue(7).make(kArticleLines * 90, "Pelliwax Issue 7    1 May 2003"));
    int n = 0;
    for (const std::string& line : prose) {
      if (n == kArticleLines - 1) break;
      viewer::storeArticleLine(r.buffer.lines[++n], line);
    }
    viewer::storeArticleLine(r.buffer.lines[kArticleLines], "the last line names a " + std::string(kWord));
    for (int k = kArticleLines + 1; k <= reader::kMaxBufferLines; ++k) viewer::storeArticleLine(r.buffer.lines[k], "");
    r.buffer.lineCount = reader::kMaxBufferLines;
    r.currentArticle = 1;
    r.viewer.topLine = 1;
    r.viewer.find.findTerm = "QUASAR";
  }
  support::HeadlessBackend backend;
  console::Console console{backend};
  host::PosixHost host{console, "."};
  reader::Reader r{console, host};
};

void findKey(benchmark::State& state) {
  ViewerBench b;
  reader::FindState& find = b.r.viewer.find;
  for (auto _ : state) {
    find.matchLine = 0;
    find.matched = true;
    viewer::repeatFind(b.r);
    if (find.matchLine != kArticleLines) {
      state.SkipWithError("the find did not stop on the last article line");
      return;
    }
  }
}

void redrawKey(benchmark::State& state) {
  ViewerBench b;
  for (auto _ : state) {
    viewer::redrawArticleViewer(b.r);
    benchmark::DoNotOptimize(b.console.charAt(3, 1));
  }
}

void printSummary(const bench::RatioReporter& reporter) {
  const double read = reporter.seconds("read_all");
  const double search = reporter.seconds("search");
  const double grep = reporter.seconds("grep");
  std::printf("\nsearch through %d issues of about %zu KB, the one match in the last entry of the last issue\n",
              kIssues, kIssueBytes / 1000);
  std::printf("(fastest of %d repetitions, same run):\n", kRepetitions);
  const std::string grepLabel = "grep -cF " + std::string(kWord) + ", spawn to exit";
  std::printf("  %-44s %8.2f ms\n", "read all line by line through the host", read * 1e3);
  std::printf("  %-44s %8.2f ms   ratio search/read %.3f\n", "search (prompt, then the open-issue steps)", search * 1e3,
              search / read);
  std::printf("  %-44s %8.2f ms   ratio search/grep %.3f\n", grepLabel.c_str(), grep * 1e3, search / grep);
  const double find = reporter.seconds("find_key");
  const double redraw = reporter.seconds("redraw_key");
  std::printf("find over a full article (%d lines, the term on line %d), per key:\n", kArticleLines, kArticleLines);
  std::printf("  repeatFind from line 0  %8.2f us   one viewer redraw %8.2f us   ratio find/redraw %.3f\n", find * 1e6,
              redraw * 1e6, find / redraw);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  support::TempDir dir;
  if (!writeIssues(dir)) {
    std::fprintf(stderr, "could not place the match in the last issue\n");
    return 1;
  }
  const std::vector<std::string> grepArgs = bench::grepArguments("-cF", kWord, dir.path());
  const long found = grepTotal(grepArgs);
  std::printf("grep counts \"%s\" on %ld line(s) of the %d files\n", std::string(kWord).c_str(), found, kIssues);

  benchmark::RegisterBenchmark("read_all", [&](benchmark::State& s) { bench::readAll(s, dir.path()); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("search", [&](benchmark::State& s) { searchAll(s, dir.path()); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("grep", [&](benchmark::State& s) { bench::grepAll(s, grepArgs); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("find_key", findKey)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("redraw_key", redrawKey)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
