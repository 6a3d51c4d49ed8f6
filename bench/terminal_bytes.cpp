/*
 * What presenting costs on a real terminal: the ncurses backend drives a pseudo-terminal of
 * 80 x 25 while a reader thread counts the bytes that come out. Reported per present, for a
 * one-cell change (a bar or mark moving) and for a change of every cell (a new screen), on a
 * 256-colour and an 8-colour terminal type.
 */
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "console/console.h"
#include "console/terminal.h"

namespace {

using console::Cell;
using console::Page;

// A pseudo-terminal whose output is read and counted, never interpreted.
class CountingPty {
 public:
  CountingPty() {
    winsize size{};
    size.ws_row = console::kRows;
    size.ws_col = console::kColumns;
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

template <typename Change>
void measure(benchmark::State& state, const char* term, Change change) {
  setenv("TERM", term, 1);
  CountingPty pty;
  console::TerminalBackend backend(pty.slave(), pty.slave());
  backend.enterFullScreen();
  Page page = textPage(0);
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

// A bar moving down a list: one cell changes its colour and glyph each present.
void oneCell(Page& page, long n) {
  Cell& cell = page.at(10, 40);
  cell = n % 2 ? Cell{0x18, 0x1E} : Cell{0x19, 0x4F};
}

void everyCell(Page& page, long n) { page = textPage(static_cast<int>(n % 2) + 1); }

void BM_OneCellChange256(benchmark::State& state) { measure(state, "xterm-256color", oneCell); }
void BM_OneCellChange8(benchmark::State& state) { measure(state, "xterm", oneCell); }
void BM_EveryCellChange256(benchmark::State& state) { measure(state, "xterm-256color", everyCell); }
void BM_EveryCellChange8(benchmark::State& state) { measure(state, "xterm", everyCell); }

BENCHMARK(BM_OneCellChange256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneCellChange8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryCellChange256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryCellChange8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Glyphs are measured as UTF-8, as on a modern terminal.
  setenv("LC_ALL", "C.UTF-8", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
