/*
 * The article viewer beside a pager on the same text, both live in the same run.
 *
 * A temporary collection holds one issue whose first article is 600 lines of plain prose; the
 * same lines, as the viewer shows them, are written to a text file for the pager (`less`, found
 * on PATH; its figures are left out when it is not there). Each program runs on its own
 * pseudo-terminal of 80 x 25 (TERM=xterm-256color, a UTF-8 locale) with a preload library that
 * counts its write() calls to the terminal, its zero-timeout polls and its sigaction() calls.
 * The same moves are made in both, one key at a time: Down and Up (the pager's j and k), PgDn and
 * PgUp (space and b), End and Home (G and g). For each key: the bytes, the time from writing the
 * key to the read that brought the answer's last byte (the answer is taken as complete after a
 * quiet period, not counted), the write() calls, and the CPU time of the program (from
 * /proc/<pid>/schedstat) per key.
 *
 * The viewer's animations: Esc in the viewer and Enter on an article, each once with nothing
 * typed after it (the whole animation) and once with a key typed while it plays: the time from
 * that key to the last byte of the screen it leads to.
 *
 * Usage: bench_peers [path-to-pxread [path-to-preload-library]]. Figures are printed, never judged.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "call_counts.h"
#include "pty_session.h"
#include "support/temp_dir.h"
#include "synthetic_issue.h"

namespace {

using bench::Clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kArticleLines = 600;
constexpr const char* kArticleTitle = "The Long Night Shift";
constexpr const char* kArticleAuthor = "Marit Quillon";
constexpr auto kAnswerQuiet = std::chrono::milliseconds(60);
constexpr auto kAnswerLimit = std::chrono::seconds(3);
constexpr auto kScreenQuiet = std::chrono::milliseconds(400);
constexpr auto kStepLimit = std::chrono::seconds(20);

// One move and the keys each program knows it by (xterm-256color in application keypad mode).
struct Move {
  const char* name;
  std::string_view reader;
  std::string_view pager;
  int repetitions;
};
constexpr Move kMoves[] = {
    {"Down", "\033OB", "j", 40}, {"Up", "\033OA", "k", 40},     {"PgDn", "\033[6~", " ", 12},
    {"PgUp", "\033[5~", "b", 12}, {"End", "\033OF", "G", 1},   {"Home", "\033OH", "g", 1},
};
constexpr int kEndHomeTurns = 5;

struct Figures {
  int n = 0;
  std::vector<double> bytes;
  std::vector<double> milliseconds;
  std::vector<double> writes;
  long zeroPolls = 0;
  long sigactions = 0;
  double cpuMs = 0;  // per key
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// CPU time the process has used, from schedstat (nanoseconds), in milliseconds.
double cpuMilliseconds(pid_t pid) {
  const std::string text = bench::readText("/proc/" + std::to_string(pid) + "/schedstat");
  return text.empty() ? 0 : std::atof(text.c_str()) / 1e6;
}

// A program on a pseudo-terminal with its counts.
struct Session {
  pid_t pid = -1;
  int master = -1;
  std::optional<bench::Drain> drain;
  bench::CallCounts* counts = nullptr;

  bool send(std::string_view keys) const {
    return write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  bool step(std::string_view keys, std::string_view expected) {
    const std::size_t from = drain->size();
    return send(keys) && drain->settle(expected, from, kScreenQuiet, kStepLimit);
  }
  // Writes `key` and drains until quiet; the bytes and the time to the last byte.
  std::optional<std::pair<long, double>> answer(std::string_view key) {
    const long before = drain->bytes();
    const auto sent = Clock::now();
    if (!send(key)) return std::nullopt;
    const auto limit = sent + kAnswerLimit;
    while (Clock::now() < limit && !drain->closed()) {
      drain->pump(std::chrono::milliseconds(2));
      if (drain->bytes() > before && drain->quietFor() >= kAnswerQuiet) break;
    }
    if (drain->bytes() == before) return std::nullopt;
    return std::make_pair(drain->bytes() - before, Milliseconds(drain->lastOutput() - sent).count());
  }
  Figures repeat(std::string_view key, int repetitions) {
    Figures f;
    const long polls = counts->zeroPolls.load();
    const long actions = counts->sigactions.load();
    const double cpu = cpuMilliseconds(pid);
    for (int k = 0; k < repetitions; ++k) {
      const long writes = counts->writes.load();
      auto a = answer(key);
      if (!a) break;
      f.bytes.push_back(static_cast<double>(a->first));
      f.milliseconds.push_back(a->second);
      f.writes.push_back(static_cast<double>(counts->writes.load() - writes));
      ++f.n;
    }
    if (f.n > 0) {
      f.cpuMs = (cpuMilliseconds(pid) - cpu) / f.n;
      f.zeroPolls = counts->zeroPolls.load() - polls;
      f.sigactions = counts->sigactions.load() - actions;
    }
    return f;
  }
  void end() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      bench::reap(pid, *drain, std::chrono::seconds(3));
      pid = -1;
    }
    if (master >= 0) close(master);
    master = -1;
  }
};

// A file holding zeroed counts, mapped here; the child maps it through the preload library.
bench::CallCounts* mapCounts(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, sizeof(bench::CallCounts)) != 0) return nullptr;
  void* at = mmap(nullptr, sizeof(bench::CallCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return at == MAP_FAILED ? nullptr : new (at) bench::CallCounts{};
}

bool start(Session& s, const std::vector<std::string>& argv, const std::string& directory, const std::string& library,
           const std::string& countsPath) {
  s.counts = mapCounts(countsPath);
  if (s.counts == nullptr) return false;
  s.pid = bench::startCommandOnPty(argv, directory,
                                   {"LD_PRELOAD=" + library, "PX_CALL_COUNTS=" + countsPath, "LESSHISTFILE=-",
                                    "LESS=", "LESSOPEN=", "LESSCLOSE="},
                                   s.master);
  if (s.pid < 0) return false;
  s.drain.emplace(s.master);
  return true;
}

void printRow(const char* who, const char* key, const Figures& f) {
  std::printf("  %-6s %-6s %3d  %8.0f B  %8.3f ms  %7.3f ms  %5.1f  %6.1f  %6.1f\n", who, key, f.n, median(f.bytes),
              median(f.milliseconds), f.cpuMs, median(f.writes), f.n ? double(f.zeroPolls) / f.n : 0.0,
              f.n ? double(f.sigactions) / f.n : 0.0);
}

void append(Figures& to, const Figures& from) {
  to.n += from.n;
  to.bytes.insert(to.bytes.end(), from.bytes.begin(), from.bytes.end());
  to.milliseconds.insert(to.milliseconds.end(), from.milliseconds.begin(), from.milliseconds.end());
  to.writes.insert(to.writes.end(), from.writes.begin(), from.writes.end());
  to.zeroPolls += from.zeroPolls;
  to.sigactions += from.sigactions;
  to.cpuMs += from.cpuMs * from.n;
}

// Every move of kMoves in turn; End and Home, which do nothing a second time, take turns.
std::vector<Figures> moveThrough(Session& s, bool pager) {
  std::vector<Figures> figures;
  for (const Move& m : kMoves) {
    if (m.repetitions > 1) figures.push_back(s.repeat(pager ? m.pager : m.reader, m.repetitions));
  }
  Figures end, home;
  const Move& endMove = kMoves[std::size(kMoves) - 2];
  const Move& homeMove = kMoves[std::size(kMoves) - 1];
  for (int k = 0; k < kEndHomeTurns; ++k) {
    append(end, s.repeat(pager ? endMove.pager : endMove.reader, 1));
    append(home, s.repeat(pager ? homeMove.pager : homeMove.reader, 1));
  }
  for (Figures* f : {&end, &home}) {
    if (f->n > 0) f->cpuMs /= f->n;
    figures.push_back(*f);
  }
  return figures;
}

// Esc or Enter with a key typed while the animation plays: the time from that key to the last byte.
double afterWaitingKey(Session& s, std::string_view key, std::string_view waiting) {
  s.send(key);
  // Past the escape delay, so that the two keys are not read as one sequence.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  auto a = s.answer(waiting);
  return a ? a->second : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: bench_peers [path-to-pxread [path-to-preload-library]]\n");
    return 1;
  }
  const std::string binary = bench::pxreadPath(argc > 1 ? argv[1] : nullptr);
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string library = argc > 2 ? std::string(argv[2]) : (self.parent_path() / "libpx_count_calls.so").string();
  if (access(binary.c_str(), X_OK) != 0 || access(library.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "bench_peers: cannot use %s or %s\n", binary.c_str(), library.c_str());
    return 1;
  }

  support::TempDir dir;
  bench::SyntheticIssue text(87);
  const std::string prose = text.plainProse(kArticleLines);
  std::string issue = bench::SyntheticIssue::header("Pelliwax Issue 87    1997");
  issue += bench::SyntheticIssue::articleHeading(kArticleTitle, kArticleAuthor) + prose + "\r\n";
  text.appendMixed(issue, 100'000);
  dir.write("PELLIWAX.087", issue);
  std::string pagerText;
  for (char ch : prose)
    if (ch != '\r') pagerText += ch;
  dir.write("article.txt", pagerText);

  std::printf("the viewer (pxread %s) beside less on the same %d lines, 80 x 25, xterm-256color;\n"
              "time = key written to the read of the answer's last byte (medians), CPU per key, write() calls to the\n"
              "terminal per key (median), zero-timeout polls and sigaction() calls per key:\n",
              binary.c_str(), kArticleLines);
  std::printf("  %-6s %-6s %3s  %10s  %11s  %10s  %5s  %6s  %6s\n", "", "key", "n", "bytes", "time", "CPU", "write",
              "polls", "sigact");

  Session reader;
  if (!start(reader, {binary}, dir.path(), library, dir.path() + "/reader.counts") ||
      !reader.drain->settle("Pelliwax Reader v1.40", 0, kScreenQuiet, kStepLimit) || !reader.step("\033OB", "") ||
      !reader.step("\r", kArticleTitle) || !reader.step("\r", "Line")) {
    std::fprintf(stderr, "bench_peers: the viewer never showed the article:\n%s\n", reader.drain->printable().c_str());
    reader.end();
    return 1;
  }
  std::vector<Figures> readerFigures = moveThrough(reader, false);

  // The animations, whole and with a key typed during them; the viewer is at its top line again.
  const auto esc = reader.answer("\033");
  const double escWithKey = [&] {
    reader.step("\r", "Line");
    return afterWaitingKey(reader, "\033", "\033OB");
  }();
  reader.step("\033OA", "");
  const auto enter = reader.answer("\r");
  reader.step("\033", kArticleTitle);
  const double enterWithKey = afterWaitingKey(reader, "\r", "\033OB");
  reader.end();

  Session pager;
  std::vector<Figures> pagerFigures;
  if (start(pager, {"less", "article.txt"}, dir.path(), library, dir.path() + "/pager.counts") &&
      pager.drain->settle("article.txt", 0, kScreenQuiet, kStepLimit)) {
    pagerFigures = moveThrough(pager, true);
  } else {
    std::printf("  (less did not start: its figures are left out)\n");
  }
  pager.end();

  for (std::size_t k = 0; k < std::size(kMoves); ++k) {
    printRow("pxread", kMoves[k].name, readerFigures[k]);
    if (k < pagerFigures.size()) printRow("less", kMoves[k].name, pagerFigures[k]);
    if (k < pagerFigures.size() && median(pagerFigures[k].bytes) > 0)
      std::printf("  %-6s %-6s       bytes %.2f x less's, time %.2f x, CPU %.2f x\n", "ratio", kMoves[k].name,
                  median(readerFigures[k].bytes) / median(pagerFigures[k].bytes),
                  median(readerFigures[k].milliseconds) / median(pagerFigures[k].milliseconds),
                  pagerFigures[k].cpuMs > 0 ? readerFigures[k].cpuMs / pagerFigures[k].cpuMs : 0.0);
  }
  std::printf("\nthe viewer's animations (time to the last byte of the next screen):\n");
  std::printf("  Esc in the viewer, nothing typed after it        %8.1f ms  %6ld B\n", esc ? esc->second : -1.0,
              esc ? esc->first : 0L);
  std::printf("  Esc in the viewer, Down typed during the scroll-out %5.1f ms after Down\n", escWithKey);
  std::printf("  Enter on an article, nothing typed after it      %8.1f ms  %6ld B\n", enter ? enter->second : -1.0,
              enter ? enter->first : 0L);
  std::printf("  Enter on an article, Down typed during the scroll-in %4.1f ms after Down\n", enterWithKey);
  return 0;
}
