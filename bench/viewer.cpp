/*
 * What the article viewer costs.
 *
 * Keys and memory: the real pxread runs on a pseudo-terminal of 80 x 25 (TERM=xterm-256color) in
 * a temporary collection whose first issue, PELLIWAX.087 of about 300 KB, opens with a long plain
 * article (prose alone, no markup). Down and Enter open the issue, Enter its first article; once
 * the scroll-in has played and the output is quiet, Down is sent 50 times and then PgDn 20 times,
 * one key at a time. For each key the bytes the reader writes and the time from writing the key
 * to the read that brought the last byte of its answer are kept; the answer is taken as complete
 * after a quiet period, which is not part of the time. The floor under those times is measured in
 * the same run: a child on a pseudo-terminal of the same kind that answers each byte with one byte.
 * The peak resident memory (VmHWM) is read from /proc once the issue list is quiet and again after
 * the keys, each time with the resident memory of every mapping from smaps.
 *
 * Loading: the last article of a 2 MB issue, whose body stands near the end of the file, loaded
 * through viewer::loadArticle on a Reader over a headless console and the POSIX host, against
 * merely reading the same file through the host; the fastest of several repetitions each, and
 * their ratio.
 *
 * Usage: bench_viewer [benchmark flags] [path-to-pxread]. Figures are printed, never judged; the
 * targets stand beside them for reference (bench_peers runs a pager beside the viewer).
 */
#include <benchmark/benchmark.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "host/posix_host.h"
#include "issue/issue.h"
#include "pty_session.h"
#include "ratio_reporter.h"
#include "reader/reader.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "synthetic_issue.h"
#include "viewer/viewer.h"

namespace {

using bench::Clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// Keys as xterm-256color sends them with the keypad in application mode, which the reader turns
// on: Down is its kcud1, PgDn its knp.
constexpr std::string_view kDown = "\033OB";
constexpr std::string_view kPgDn = "\033[6~";
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kEsc = "\033";

constexpr int kDownRepetitions = 50;
constexpr int kPgDnRepetitions = 20;
constexpr int kEchoRepetitions = 50;
// Longer than any pause inside one answer, far shorter than the time between keys a person leaves.
constexpr auto kAnswerQuiet = std::chrono::milliseconds(60);
constexpr auto kAnswerLimit = std::chrono::seconds(2);
constexpr auto kScreenQuiet = std::chrono::milliseconds(400);
constexpr auto kStepLimit = std::chrono::seconds(20);
constexpr auto kExitLimit = std::chrono::seconds(5);

constexpr const char* kReadyText = "Pelliwax Reader v1.40";
constexpr const char* kArticleTitle = "The Long Night Shift";
constexpr const char* kArticleAuthor = "Marit Quillon";
constexpr const char* kViewerStatus = "Line";
// Body lines of the long article: Down and PgDn each move a whole step all the way through.
constexpr int kArticleLines = 600;

constexpr double kDownTargetBytes = 150;
constexpr double kPgDnTargetBytes = 2048;
constexpr double kTargetMilliseconds = 1.0;
constexpr long kMemoryTargetKb = 4096;

// ---- The collection on the pseudo-terminal ----

std::string longPlainArticle(bench::SyntheticIssue& text, int lines) {
  return bench::SyntheticIssue::articleHeading(kArticleTitle, kArticleAuthor) + text.plainProse(lines) + "\r\n";
}

void writeCollection(const support::TempDir& dir) {
  bench::SyntheticIssue first(87);
  std::string issue = bench::SyntheticIssue::header("Pelliwax Issue 87    1997");
  issue += longPlainArticle(first, kArticleLines);
  first.appendMixed(issue, 300'000);
  dir.write("PELLIWAX.087", issue);
  for (int n = 88; n <= 90; ++n) {
    const std::string title = "Pelliwax Issue " + std::to_string(n) + "    1997";
    dir.write("PELLIWAX.0" + std::to_string(n),
              bench::SyntheticIssue(static_cast<std::uint32_t>(n)).make(30'000, title));
  }
}

// ---- One key and its answer ----

struct Answer {
  long bytes = 0;
  double milliseconds = 0;
};

bool send(int master, std::string_view bytes) {
  return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Writes `key` and drains until the output has been quiet for kAnswerQuiet; nothing when no byte
// came back within kAnswerLimit.
std::optional<Answer> answerTo(bench::Drain& drain, int master, std::string_view key) {
  const long before = drain.bytes();
  const auto sent = Clock::now();
  if (!send(master, key)) return std::nullopt;
  const auto limit = sent + kAnswerLimit;
  while (Clock::now() < limit && !drain.closed()) {
    drain.pump(std::chrono::milliseconds(5));
    if (drain.bytes() > before && drain.quietFor() >= kAnswerQuiet) break;
  }
  if (drain.bytes() == before) return std::nullopt;
  return Answer{drain.bytes() - before, Milliseconds(drain.lastOutput() - sent).count()};
}

// Writes `keys` and waits until `expected` has appeared in what follows and the screen is quiet.
bool step(bench::Drain& drain, int master, std::string_view keys, std::string_view expected) {
  const std::size_t from = drain.size();
  return send(master, keys) && drain.settle(expected, from, kScreenQuiet, kStepLimit);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

double maximum(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct KeyFigures {
  const char* name;
  std::vector<double> bytes;
  std::vector<double> milliseconds;
};

KeyFigures repeatKey(bench::Drain& drain, int master, const char* name, std::string_view key, int repetitions) {
  KeyFigures figures{name, {}, {}};
  for (int k = 0; k < repetitions; ++k) {
    const std::optional<Answer> answer = answerTo(drain, master, key);
    if (!answer) {
      std::fprintf(stderr, "bench_viewer: no answer to %s number %d\n", name, k + 1);
      break;
    }
    figures.bytes.push_back(static_cast<double>(answer->bytes));
    figures.milliseconds.push_back(answer->milliseconds);
  }
  return figures;
}

// ---- The floor: a pseudo-terminal answered by a process that does nothing else ----

// Each byte written on the master side is read by a child in raw mode on the slave side and
// answered with one byte; the time from the write to the read of the answer, in milliseconds.
std::vector<double> echoFloor(int repetitions) {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char c = 'R';  // ready: raw mode is on, so nothing is echoed by the terminal itself
    if (write(STDOUT_FILENO, &c, 1) != 1) _exit(1);
    while (read(STDIN_FILENO, &c, 1) == 1 && c != 'q')
      if (write(STDOUT_FILENO, &c, 1) != 1) _exit(1);
    _exit(0);
  }
  std::vector<double> times;
  char c = 0;
  if (read(master, &c, 1) == 1 && c == 'R') {
    for (int k = 0; k < repetitions; ++k) {
      const auto sent = Clock::now();
      if (!send(master, "x") || read(master, &c, 1) != 1) break;
      times.push_back(Milliseconds(Clock::now() - sent).count());
    }
  }
  send(master, "q");
  waitpid(pid, nullptr, 0);
  close(master);
  return times;
}

void printKeys(const KeyFigures& down, const KeyFigures& pageDown, const std::vector<double>& floor) {
  const double floorMedian = median(floor);
  std::printf(
      "\nkeys in the article viewer (%d-line plain article, 80 x 25, xterm-256color); time = key written to\n"
      "the read of the answer's last byte, answer ended by %lld ms of quiet (not counted):\n",
      kArticleLines, static_cast<long long>(kAnswerQuiet.count()));
  std::printf("  %-5s %4s  %12s %10s  %12s %10s  %s\n", "key", "n", "bytes median", "bytes max", "time median",
              "time max", "median time / pty floor");
  for (const KeyFigures* f : {&down, &pageDown})
    std::printf("  %-5s %4zu  %10.0f B %8.0f B  %9.3f ms %7.3f ms  %.1f\n", f->name, f->bytes.size(), median(f->bytes),
                maximum(f->bytes), median(f->milliseconds), maximum(f->milliseconds),
                median(f->milliseconds) / floorMedian);
  std::printf("  pty floor (a byte answered by a process that does nothing else, n %zu): median %.3f ms, max %.3f ms\n",
              floor.size(), floorMedian, maximum(floor));
  std::printf(
      "  for reference: targets Down at most %.0f B, PgDn at most %.0f B, key to last byte under %.0f ms;\n"
      "  bench_peers measures a pager on the same text in the same run\n",
      kDownTargetBytes, kPgDnTargetBytes, kTargetMilliseconds);
}

// ---- Resident memory ----

struct Memory {
  long peakKb = 0;      // VmHWM
  long residentKb = 0;  // VmRSS
  long anonymousKb = 0;
  long fileKb = 0;
  std::map<std::string, long> byMapping;  // Rss of each mapping, kB
};

long statusField(const std::string& status, const std::string& field) {
  const std::size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return -1;
  return std::atol(status.c_str() + at + field.size() + 2);
}

// A short name for the smaps entry whose path is `path`: the file's name, locale files together.
std::string mappingName(const std::string& path, const std::string& binary) {
  if (path.empty()) return "anonymous";
  if (path == binary) return "pxread (the binary)";
  if (path.rfind("/usr/lib/locale/", 0) == 0) return "locale data";
  if (path.front() == '[') return path;
  return path.substr(path.find_last_of('/') + 1);
}

Memory memoryOf(pid_t pid, const std::string& binary) {
  Memory m;
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string status = bench::readText(proc + "/status");
  m.peakKb = statusField(status, "VmHWM");
  m.residentKb = statusField(status, "VmRSS");
  m.anonymousKb = statusField(status, "RssAnon");
  m.fileKb = statusField(status, "RssFile");
  std::istringstream smaps(bench::readText(proc + "/smaps"));
  std::string line;
  std::string name;
  while (std::getline(smaps, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      m.byMapping[name] += std::atol(line.c_str() + 4);
      continue;
    }
    // A mapping's first line: address range, permissions, offset, device, inode, then the path.
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, path;
    if (!(fields >> range >> permissions >> offset >> device >> inode)) continue;
    if (range.find('-') == std::string::npos || range.back() == ':') continue;
    std::getline(fields >> std::ws, path);
    name = mappingName(path, binary);
  }
  return m;
}

void printMemory(const Memory& list, const Memory& viewer) {
  std::printf("\npeak resident memory of pxread (VmHWM; for reference, the target is at most %ld kB):\n",
              kMemoryTargetKb);
  std::printf("  on the issue list   %6ld kB  (resident now %ld kB: anonymous %ld kB, file-backed %ld kB)\n",
              list.peakKb, list.residentKb, list.anonymousKb, list.fileKb);
  std::printf("  after the viewer    %6ld kB  (resident now %ld kB: anonymous %ld kB, file-backed %ld kB)\n",
              viewer.peakKb, viewer.residentKb, viewer.anonymousKb, viewer.fileKb);
  std::printf(
      "  ratio after the viewer / on the issue list %.3f (the viewer: the long article of the 300 KB\n"
      "  issue, opened and paged with %d Down and %d PgDn)\n",
      static_cast<double>(viewer.peakKb) / static_cast<double>(list.peakKb), kDownRepetitions, kPgDnRepetitions);
  std::vector<std::pair<long, std::string>> order;
  for (const auto& [name, kb] : viewer.byMapping) order.emplace_back(kb, name);
  for (const auto& [name, kb] : list.byMapping)
    if (!viewer.byMapping.contains(name)) order.emplace_back(0, name);
  std::sort(order.rbegin(), order.rend());
  std::printf("  resident by mapping (Rss, kB)    issue list   viewer\n");
  for (const auto& [kb, name] : order) {
    const auto before = list.byMapping.find(name);
    const long listKb = before == list.byMapping.end() ? 0 : before->second;
    if (kb == 0 && listKb == 0) continue;
    std::printf("    %-30s %8ld %8ld\n", name.c_str(), listKb, kb);
  }
}

// Drives pxread from its issue list into the long article and through the keys; false when a
// step did not show what it should.
bool runOnTerminal(const std::string& binary) {
  support::TempDir dir;
  writeCollection(dir);
  int master = -1;
  const pid_t pid = bench::startOnPty(binary, dir.path(), master);
  if (pid < 0) {
    std::perror("forkpty");
    return false;
  }
  bench::Drain drain(master);
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "bench_viewer: %s; the output was:\n%s\n", what, drain.printable().c_str());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(master);
    return false;
  };
  if (!drain.settle(kReadyText, 0, kScreenQuiet, kStepLimit)) return fail("the issue list never appeared");
  const Memory list = memoryOf(pid, binary);
  if (!step(drain, master, kDown, "") || !step(drain, master, kEnter, kArticleTitle))
    return fail("the issue's article list never appeared");
  if (!step(drain, master, kEnter, kViewerStatus)) return fail("the article viewer never appeared");

  const std::vector<double> floor = echoFloor(kEchoRepetitions);
  const KeyFigures down = repeatKey(drain, master, "Down", kDown, kDownRepetitions);
  const KeyFigures pageDown = repeatKey(drain, master, "PgDn", kPgDn, kPgDnRepetitions);
  const Memory viewer = memoryOf(pid, binary);

  std::printf("pxread: %s\n", binary.c_str());
  printKeys(down, pageDown, floor);
  printMemory(list, viewer);

  // Out of the viewer (the scroll-out), out of the article list, and the exit.
  step(drain, master, kEsc, "");
  step(drain, master, kEsc, "");
  send(master, kEsc);
  bench::finishChild(pid, drain, kExitLimit);
  close(master);
  return true;
}

// ---- Loading the last article of a large issue ----

constexpr int kLoadRepetitions = 10;
constexpr int kIssueEntry = 3;
constexpr int kLargeArticleLines = 540;
constexpr int kMiddleArticleLines = 400;
constexpr std::size_t kLargeIssueBytes = 2'000'000;

struct LargeIssue {
  std::string name = "PELLIWAX.201";
  std::size_t bytes = 0;
};

// About 2 MB of plain articles, the last one long and at the end of the file.
std::string largeIssueText() {
  bench::SyntheticIssue text(201);
  std::string issue = bench::SyntheticIssue::header("Pelliwax Issue 201    1 May 2003");
  int number = 0;
  while (issue.size() < kLargeIssueBytes - 40'000) {
    issue += bench::SyntheticIssue::articleHeading("From the Archive Shelf, Box " + std::to_string(++number),
                                                   "Pip Castellane");
    issue += text.plainProse(kMiddleArticleLines) + "\r\n";
  }
  issue += longPlainArticle(text, kLargeArticleLines);
  return issue;
}

// A Reader as the driver has it, on a console without a terminal, with the large issue indexed
// and its last article chosen.
struct LoadBench {
  explicit LoadBench(const std::string& directory, const LargeIssue& issue) : host(console, directory) {
    reader.catalogue.entries[kIssueEntry] = reader::IssueEntry{issue.name, "Pelliwax Issue 201"};
    reader.catalogue.entryCount = kIssueEntry;
    reader.currentIssue = kIssueEntry;
    issue::indexIssue(reader, kIssueEntry);
    reader.currentArticle = reader.articles.articleCount;
  }
  support::HeadlessBackend backend;
  console::Console console{backend};
  host::PosixHost host;
  reader::Reader reader{console, host};
};

void readWhole(benchmark::State& state, const std::string& directory, const LargeIssue& issue) {
  LoadBench b(directory, issue);
  b.host.closeInput();
  host::Host& host = b.host;  // through the interface, as loadArticle reads
  std::string line;
  std::size_t lines = 0;
  for (auto _ : state) {
    host.openInput(issue.name);
    while (host.readLine(line)) ++lines;
    host.closeInput();
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * issue.bytes));
}

void loadLastArticle(benchmark::State& state, const std::string& directory, const LargeIssue& issue) {
  LoadBench b(directory, issue);
  const reader::ArticleEntry& last = b.reader.articles.entries[b.reader.currentArticle];
  for (auto _ : state) {
    if (viewer::loadArticle(b.reader) != reader::Next::ArticleViewer) {
      state.SkipWithError("loadArticle did not lead to the viewer");
      break;
    }
    benchmark::DoNotOptimize(b.reader.buffer.lineCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * issue.bytes));
  state.counters["articles"] = b.reader.articles.articleCount;
  state.counters["heading_line"] = last.startLine;
  state.counters["file_lines"] = b.reader.articles.entries[b.reader.articles.articleCount + 1].startLine;
  state.counters["body_lines"] = b.reader.buffer.lineCount;
}

void printLoadSummary(const bench::RatioReporter& reporter, const LargeIssue& issue) {
  const double read = reporter.seconds("read_whole/2MB");
  const double load = reporter.seconds("load_last_article/2MB");
  if (std::isnan(read) || std::isnan(load)) return;  // filtered out
  std::printf(
      "\nloading the last article of a %zu-byte issue (%.0f body lines from line %.0f of %.0f) against reading\n"
      "the file through the host, fastest of %d repetitions each (same run):\n",
      issue.bytes, reporter.counter("load_last_article/2MB", "body_lines"),
      reporter.counter("load_last_article/2MB", "heading_line") + 1,
      reporter.counter("load_last_article/2MB", "file_lines"), kLoadRepetitions);
  std::printf("  read %9.1f us  load %9.1f us  ratio load/read %.3f  (for reference, the target is at most 1.3)\n",
              read * 1e6, load * 1e6, load / read);
}

void runLoad() {
  support::TempDir dir;
  LargeIssue issue;
  const std::string text = largeIssueText();
  dir.write(issue.name, text);
  issue.bytes = text.size();
  benchmark::RegisterBenchmark("read_whole/2MB", [&](benchmark::State& s) { readWhole(s, dir.path(), issue); })
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kLoadRepetitions);
  benchmark::RegisterBenchmark("load_last_article/2MB",
                               [&](benchmark::State& s) { loadLastArticle(s, dir.path(), issue); })
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kLoadRepetitions);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printLoadSummary(reporter, issue);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 2) {
    std::fprintf(stderr, "usage: bench_viewer [benchmark flags] [path-to-pxread]\n");
    return 1;
  }
  const std::string binary = bench::pxreadPath(argc > 1 ? argv[1] : nullptr);
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_viewer: cannot run %s\n", binary.c_str());
    return 1;
  }
  const bool drove = runOnTerminal(binary);
  std::fflush(stdout);
  runLoad();
  benchmark::Shutdown();
  return drove ? 0 : 1;
}
