/*
 * What presenting costs on a real terminal: the ncurses backend drives a pseudo-terminal of
 * 80 x 25 while a reader thread counts the bytes that come out. Reported per present, for a
 * one-cell change (a bar or mark moving) and for a change of every cell (a new screen), on a
 * 256-colour and an 8-colour terminal type; and for the article viewer's two common redraws on
 * the 256-colour type: rows 3 to 23 scrolled up by one line, and the same rows replaced by the
 * next page of text (PgDn). The viewer's redraws, a list bar moving and a one-cell change are
 * also measured on a terminal of 200 x 60, where the page stands centred, and printed beside
 * the same at 80 x 25.
 */
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/terminal.h"
#include "ratio_reporter.h"

namespace {

using console::Cell;
using console::Page;

// A pseudo-terminal whose output is read and counted, never interpreted.
class CountingPty {
 public:
  explicit CountingPty(int rows = console::kRows, int columns = console::kColumns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    reader_ = std::thread([this] { count(); });
  }
  ~CountingPty() {
    stop_ = true;
    reader_.join();
    close(slave_);
    close(master_);
  }
  int slave() const { return slave_; }

  // The bytes counted so far, once the output has been quiet for a moment.
  long settledBytes() {
    long seen = -1;
    while (bytes_.load() != seen) {
      seen = bytes_.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return seen;
  }

 private:
  void count() {
    char buffer[8192];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) bytes_ += n;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> bytes_{0};
  std::thread reader_;
};

// A screen like the reader's: a title rule, text in a few colours, a status row.
Page textPage(int variant) {
  Page page;
  page.fill(Cell{32, 0x17});
  for (int r = 1; r <= console::kRows; ++r)
    for (int c = 1; c <= console::kColumns; ++c) {
      int code = 'a' + (r * 7 + c * 3 + variant) % 26;
      int attr = r == 1 ? 0x1F : (r == console::kRows ? 0x70 : 0x10 | ((r + variant) % 15 + 1));
      page.at(r, c) = Cell{static_cast<std::uint8_t>(r == 1 ? 0xC4 : code), static_cast<std::uint8_t>(attr)};
    }
  return page;
}

// The rows of text in the article viewer.
constexpr int kTextTop = 3;
constexpr int kTextBottom = 23;
constexpr int kTextRows = kTextBottom - kTextTop + 1;

// Line `n` of the article: words of 2 to 9 letters, ragged right as prose is.
std::string articleLine(long n) {
  std::string line;
  unsigned seed = static_cast<unsigned>(n) * 2654435761u;
  const std::size_t width = 58 + seed % 20;
  while (line.size() < width) {
    seed = seed * 1103515245u + 12345u;
    std::size_t length = 2 + (seed >> 16) % 8;
    for (std::size_t i = 0; i < length; ++i) line.push_back(static_cast<char>('a' + (seed >> (i + 3)) % 26));
    line.push_back(' ');
  }
  line.resize(width);
  return line;
}

void putText(Page& page, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char ch : text) page.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), attr};
}

// A page of the article viewer showing lines `first` to `first + 20` of an endless article of
// plain text (cyan on black, attribute 3) on rows 3 to 23, under a two-row header and above a
// two-row footer whose status text at column 62 names the first line.
Page articlePage(long first) {
  Page page;
  page.fill(Cell{32, 0x03});
  putText(page, 1, 1, std::string(80, ' '), 0x1F);
  putText(page, 1, 30, "Pelliwax Issue 87", 0x1E);
  putText(page, 2, 1, std::string(80, '\xc4'), 0x0B);
  for (int r = kTextTop; r <= kTextBottom; ++r) putText(page, r, 1, articleLine(first + r - kTextTop), 0x03);
  putText(page, 24, 1, std::string(80, '\xc4'), 0x0B);
  putText(page, 25, 1, std::string(80, ' '), 0x70);
  putText(page, 25, 2, "F1 Help  PgUp PgDn Home End  S Save  P Print  Esc Back", 0x70);
  char status[32];
  std::snprintf(status, sizeof status, " Line %2ld of 60 ", (first - 1) % 60 + 1);
  putText(page, 25, 62, status, 0x71);
  return page;
}

// The terminal's size for a benchmark: 80 x 25, or the larger one where the page stands centred.
struct Size {
  int rows = console::kRows;
  int columns = console::kColumns;
};
constexpr Size kCentred{60, 200};

template <typename Change>
void measure(benchmark::State& state, const char* term, const Page& start, Change change, Size size = {}) {
  setenv("TERM", term, 1);
  CountingPty pty(size.rows, size.columns);
  console::TerminalBackend backend(pty.slave(), pty.slave());
  backend.enterFullScreen();
  Page page = start;
  backend.present(page, console::kRows, 1, false);
  long before = pty.settledBytes();
  long presents = 0;
  for (auto _ : state) {
    change(page, presents);
    backend.present(page, console::kRows, 1, false);
    ++presents;
  }
  long written = pty.settledBytes() - before;
  state.counters["bytes_per_present"] = static_cast<double>(written) / static_cast<double>(presents);
  state.counters["utf8"] = backend.utf8() ? 1 : 0;
}

template <typename Change>
void measure(benchmark::State& state, const char* term, Change change) {
  measure(state, term, textPage(0), change);
}

// A bar moving down a list: one cell changes its colour and glyph each present.
void oneCell(Page& page, long n) {
  Cell& cell = page.at(10, 40);
  cell = n % 2 ? Cell{0x18, 0x1E} : Cell{0x19, 0x4F};
}

void everyCell(Page& page, long n) { page = textPage(static_cast<int>(n % 2) + 1); }

void scrollOneLine(Page& page, long n) { page = articlePage(n + 2); }
void nextPage(Page& page, long n) { page = articlePage(1 + (n + 1) * kTextRows); }

// A list of entries in light grey on black whose bar (on blue, to column 53) moves down a row
// at each present, from row 3 to row 23 and round again.
Page listPage() {
  Page page;
  page.fill(Cell{32, 0x07});
  putText(page, 1, 1, std::string(80, '\xcd'), 0x01);
  putText(page, 1, 30, " Pelliwax Issue 87 ", 0x09);
  for (int r = kTextTop; r <= kTextBottom; ++r)
    putText(page, r, 3, "Article " + std::to_string(r - kTextTop + 1) + " of the issue", 0x07);
  putText(page, 25, 1, std::string(80, '\xcd'), 0x01);
  return page;
}
void paintBar(Page& page, int row, std::uint8_t attr) {
  for (int c = 1; c <= 53; ++c) page.at(row, c).attr = attr;
}
void moveBar(Page& page, long n) {
  paintBar(page, kTextTop + static_cast<int>(n % kTextRows), 0x07);
  paintBar(page, kTextTop + static_cast<int>((n + 1) % kTextRows), 0x17);
}

void BM_OneCellChange256(benchmark::State& state) { measure(state, "xterm-256color", oneCell); }
void BM_OneCellChange8(benchmark::State& state) { measure(state, "xterm", oneCell); }
void BM_EveryCellChange256(benchmark::State& state) { measure(state, "xterm-256color", everyCell); }
void BM_EveryCellChange8(benchmark::State& state) { measure(state, "xterm", everyCell); }
void BM_ScrollOneLine256(benchmark::State& state) { measure(state, "xterm-256color", articlePage(1), scrollOneLine); }
void BM_PageDown256(benchmark::State& state) { measure(state, "xterm-256color", articlePage(1), nextPage); }

void BM_BarMove256(benchmark::State& state) { measure(state, "xterm-256color", listPage(), moveBar); }
void BM_OneCellChange256Centred(benchmark::State& state) {
  measure(state, "xterm-256color", textPage(0), oneCell, kCentred);
}
void BM_ScrollOneLine256Centred(benchmark::State& state) {
  measure(state, "xterm-256color", articlePage(1), scrollOneLine, kCentred);
}
void BM_PageDown256Centred(benchmark::State& state) {
  measure(state, "xterm-256color", articlePage(1), nextPage, kCentred);
}
void BM_BarMove256Centred(benchmark::State& state) { measure(state, "xterm-256color", listPage(), moveBar, kCentred); }

BENCHMARK(BM_OneCellChange256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneCellChange8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryCellChange256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryCellChange8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOneLine256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarMove256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneCellChange256Centred)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOneLine256Centred)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown256Centred)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarMove256Centred)->Unit(benchmark::kMicrosecond);

// The viewer's figures, with the change of every cell from the same run for scale.
void printSummary(const bench::RatioReporter& reporter) {
  const double scroll = reporter.counter("BM_ScrollOneLine256", "bytes_per_present");
  const double page = reporter.counter("BM_PageDown256", "bytes_per_present");
  const double every = reporter.counter("BM_EveryCellChange256", "bytes_per_present");
  std::printf("\narticle viewer on xterm-256color, bytes per present:\n");
  std::printf("  rows 3-23 scrolled up one line   %7.0f  (target at most 150)\n", scroll);
  std::printf("  rows 3-23 replaced (PgDn)        %7.0f  (target at most 2048)\n", page);
  std::printf("  every cell of the screen changed %7.0f  (scroll/every %.3f)\n", every, scroll / every);
  std::printf("\nbytes per key on xterm-256color, the page at the top left of 80 x 25 and centred on 200 x 60:\n");
  std::printf("  %-28s %9s %9s %9s\n", "", "80 x 25", "200 x 60", "centred/");
  const std::pair<const char*, const char*> keys[] = {
      {"viewer Down (scroll a line)", "BM_ScrollOneLine256"},
      {"viewer PgDn (new rows)", "BM_PageDown256"},
      {"list Down (bar moves)", "BM_BarMove256"},
      {"one cell changes", "BM_OneCellChange256"},
  };
  for (auto [name, benchmark] : keys) {
    const double top = reporter.counter(benchmark, "bytes_per_present");
    const double centred = reporter.counter(std::string(benchmark) + "Centred", "bytes_per_present");
    std::printf("  %-28s %9.1f %9.1f %9.3f\n", name, top, centred, centred / top);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Glyphs are measured as UTF-8, as on a modern terminal.
  setenv("LC_ALL", "C.UTF-8", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
