/*
 * What building an issue's article index costs against merely reading the file. Two synthetic
 * issues (about 2 MB and about 300 KB) are read line by line through the POSIX host's input
 * channel (the baseline), indexed the way the driver indexes them (indexIssue on a Reader over a
 * headless console and the POSIX host), and, to show where the time lies, indexed from lines
 * already in memory. The summary gives each time as a ratio to the reading time of the same file.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "host/posix_host.h"
#include "issue/issue.h"
#include "ratio_reporter.h"
#include "reader/reader.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "synthetic_issue.h"

namespace {

struct IssueFile {
  std::string label;  // "2MB", "300KB"
  std::string name;   // the DOS name in the temporary directory
  std::size_t bytes;
};

// A Reader as the driver has it, on a console without a terminal.
struct Bench {
  explicit Bench(const std::string& directory) : host(console, directory) {}
  support::HeadlessBackend backend;
  console::Console console{backend};
  host::PosixHost host;
  reader::Reader reader{console, host};
};

void readWhole(benchmark::State& state, const std::string& directory, const IssueFile& file) {
  Bench b(directory);
  host::Host& host = b.host;  // through the interface, as the driver reads
  std::string line;
  std::size_t lines = 0;
  for (auto _ : state) {
    host.openInput(file.name);
    while (host.readLine(line)) ++lines;
    host.closeInput();
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}

void indexThroughDriver(benchmark::State& state, const std::string& directory, const IssueFile& file) {
  Bench b(directory);
  constexpr int kEntry = 3;
  b.reader.catalogue.entries[kEntry] = reader::IssueEntry{file.name, "Synthetic"};
  for (auto _ : state) {
    issue::indexIssue(b.reader, kEntry);
    b.host.closeInput();  // the driver leaves the file open for the article loads that follow
    benchmark::DoNotOptimize(b.reader.articles.articleCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
  state.counters["articles"] = b.reader.articles.articleCount;
  state.counters["lines"] = b.reader.articles.entries[b.reader.articles.articleCount + 1].startLine;
}

// The index alone, from lines already cut out of the file: what the host layer does not account for.
void indexFromMemory(benchmark::State& state, const std::vector<std::string>& lines, std::size_t bytes) {
  reader::ArticleTable table;
  for (auto _ : state) {
    issue::Indexer indexer(table);
    for (const std::string& line : lines) indexer.addLine(line);
    indexer.finish();
    benchmark::DoNotOptimize(table.articleCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void printSummary(const bench::RatioReporter& reporter, const std::vector<IssueFile>& files) {
  std::printf("\nindex time as a ratio to reading the same file through the host (same run):\n");
  for (const IssueFile& file : files) {
    const double read = reporter.seconds("read/" + file.label);
    const double index = reporter.seconds("index/" + file.label);
    const double memory = reporter.seconds("index_in_memory/" + file.label);
    std::printf(
        "  %-6s %8zu bytes  read %9.1f us  index %9.1f us  in memory %9.1f us"
        "  ratio index/read %.3f  in_memory/read %.3f\n",
        file.label.c_str(), file.bytes, read * 1e6, index * 1e6, memory * 1e6, index / read, memory / read);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  support::TempDir dir;
  std::vector<IssueFile> files;
  std::vector<std::vector<std::string>> inMemory;
  const struct {
    const char* label;
    const char* name;
    std::size_t bytes;
    std::uint32_t seed;
  } kSizes[] = {{"2MB", "PELLIWAX.201", 2'000'000, 2001}, {"300KB", "PELLIWAX.202", 300'000, 2002}};
  for (const auto& size : kSizes) {
    const std::string text = bench::SyntheticIssue(size.seed).make(size.bytes, "Pelliwax Issue 201    1 May 2003");
    dir.write(size.name, text);
    files.push_back(IssueFile{size.label, size.name, text.size()});
    inMemory.push_back(bench::splitLines(text));
  }

  for (std::size_t k = 0; k < files.size(); ++k) {
    const IssueFile& file = files[k];
    const std::vector<std::string>& lines = inMemory[k];
    benchmark::RegisterBenchmark(("read/" + file.label).c_str(), [&](benchmark::State& s) {
      readWhole(s, dir.path(), file);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("index/" + file.label).c_str(), [&](benchmark::State& s) {
      indexThroughDriver(s, dir.path(), file);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("index_in_memory/" + file.label).c_str(), [&](benchmark::State& s) {
      indexFromMemory(s, lines, file.bytes);
    })->Unit(benchmark::kMicrosecond);
  }

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter, files);
  benchmark::Shutdown();
  return 0;
}
