/*
 * The article viewer and the two lists beside a pager on the same text, all live in the same run.
 *
 * The viewer: a temporary collection holds one issue whose first article is 600 lines of plain
 * prose; the same lines, as the viewer shows them, are written to a text file for the pager
 * (`less`, found on PATH; its figures are left out when it is not there). Moves: Down and Up (the
 * pager's j and k), PgDn and PgUp (space and b), End and Home (G and g).
 *
 * The lists: a second collection holds 98 issues, so that the issue list is full (the
 * Introduction, a blank entry and 98 issues: 100 entries on 5 pages of 21), and its first issue
 * holds 99 articles, so that its article list has 5 pages too. For each list the pager shows a
 * text file of the rows the list shows, one entry a line. Moves: Down, Up, PgDn and PgUp as in the
 * viewer; on the issue list also End and Home, which move the bar to the last and the first entry
 * of the page shown, while the pager's G and g go to the end and the start of the file. The
 * article list does nothing on End and Home, so they are not measured there.
 *
 * Each program runs on its own pseudo-terminal of 80 x 25 (TERM=xterm-256color, a UTF-8 locale)
 * with a preload library that counts its write() calls to the terminal, its zero-timeout polls,
 * its sigaction() calls, and the read() and poll() calls it makes to read a key; the reader runs a
 * second time on one of 200 x 60, where its page stands centred. All run side by side and the same
 * moves are made in each, one key at a time, each key first in the reader, then in the centred
 * reader and then in the pager, so that a change in the machine's load meets them alike. For each key: the bytes, the
 * time from writing the key to the read that brought the answer's last byte (the answer is taken as complete after a
 * quiet period, not counted), the write() calls, and the CPU time of the program (from /proc/<pid>/schedstat) per key.
 *
 * The viewer's animations: Esc in the viewer and Enter on an article, each once with nothing
 * typed after it (the whole animation) and once with a key typed while it plays: the time from
 * that key to the last byte of the screen it leads to.
 *
 * The pager keys: on each screen, each pager key beside the key it stands for (Space and PgDn, b
 * and PgUp, j and Down, k and Up, q and Esc; in the viewer also "/" and F, each followed by Esc at
 * the prompt, and n and R after a new find), with the bytes and the write() calls of each, in
 * sessions of their own. The keys of a pair take turns in cycles that bring the screen back to
 * where the cycle began, so that each key meets the same screen. q on the issue list ends the
 * reader, as Esc does, and is not measured there; in the viewer q and Esc start the scroll-out,
 * which Home typed a moment into it ends, so that their figures hold a frame more or less of it
 * depending on when Home arrives. With --mouse, in sessions of their own: one notch of the wheel
 * in the viewer beside the three Downs (and Ups) it stands for, each Down answered before the
 * next, and a click on the entry below the bar on the issue list beside Down; a click is sent as a
 * terminal sends it, the press and the release in one write.
 *
 * Every measured program runs on one and the same CPU and the benchmark on another (when it may
 * use two), so that a program's figures beside another's, or a key's beside its opposite, are not
 * those of two different cores.
 *
 * Usage: bench_peers [path-to-pxread [path-to-preload-library]]. Figures are printed, never judged.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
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
// Into an animation, the moment a key typed during it is sent: past the escape delay, so that an
// Esc and the key after it are not read as one sequence.
constexpr auto kCutAfter = std::chrono::milliseconds(60);

// One move and the keys each program knows it by (xterm-256color in application keypad mode). A
// move made once is one of a pair that takes turns (End and Home, which do nothing a second time).
struct Move {
  const char* name;
  std::string_view reader;
  std::string_view pager;
  int repetitions;
};
constexpr Move kViewerMoves[] = {
    {"Down", "\033OB", "j", 40},  {"Up", "\033OA", "k", 40}, {"PgDn", "\033[6~", " ", 12},
    {"PgUp", "\033[5~", "b", 12}, {"End", "\033OF", "G", 1}, {"Home", "\033OH", "g", 1},
};
// 100 entries are 5 pages: 4 page moves reach the last page and come back.
constexpr Move kIssueListMoves[] = {
    {"Down", "\033OB", "j", 40}, {"Up", "\033OA", "k", 40}, {"PgDn", "\033[6~", " ", 4},
    {"PgUp", "\033[5~", "b", 4}, {"End", "\033OF", "G", 1}, {"Home", "\033OH", "g", 1},
};
constexpr Move kArticleListMoves[] = {
    {"Down", "\033OB", "j", 40},
    {"Up", "\033OA", "k", 40},
    {"PgDn", "\033[6~", " ", 4},
    {"PgUp", "\033[5~", "b", 4},
};
constexpr int kEndHomeTurns = 5;

// The large terminal, where the reader's page stands centred.
constexpr bench::PtySize kCentred{60, 200};

constexpr int kFirstListIssue = 101;
constexpr int kListIssues = 98;
constexpr int kListArticles = 99;

struct Figures {
  int n = 0;
  std::vector<double> bytes;
  std::vector<double> milliseconds;
  std::vector<double> writes;
  long zeroPolls = 0;
  long sigactions = 0;
  long reads = 0;
  long waits = 0;
  double cpuMs = 0;  // in all
  double cpuPerKey() const { return n > 0 ? cpuMs / n : 0.0; }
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
  bool step(std::string_view keys, std::string_view expected, Clock::duration quiet = kScreenQuiet) {
    const std::size_t from = drain->size();
    return send(keys) && drain->settle(expected, from, quiet, kStepLimit);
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
  // `key` and `then` answered as one: `then` is sent once the answer to `key` is complete or,
  // with `cut`, kCutAfter into the animation `key` starts, which it ends. The bytes of both and
  // the time from writing `key` to the last byte; without `then`, the answer to `key`.
  std::optional<std::pair<long, double>> answer(std::string_view key, std::string_view then, bool cut) {
    if (then.empty()) return answer(key);
    const long before = drain->bytes();
    const auto sent = Clock::now();
    if (cut) {
      // From the animation's first frame, which a lone Esc brings only after the escape delay.
      if (!send(key)) return std::nullopt;
      const auto limit = sent + kAnswerLimit;
      while (drain->bytes() == before && Clock::now() < limit && !drain->closed())
        drain->pump(std::chrono::milliseconds(2));
      for (const auto cutAt = Clock::now() + kCutAfter; Clock::now() < cutAt;)
        drain->pump(std::chrono::milliseconds(1));
    } else if (!answer(key)) {
      return std::nullopt;
    }
    if (!answer(then)) return std::nullopt;
    return std::make_pair(drain->bytes() - before, Milliseconds(drain->lastOutput() - sent).count());
  }
  // One key into `f`, with `then` after it counted as part of it as answer() takes them, `times`
  // times in a row, each answered before the next, counted as one; false when no answer came.
  bool measure(std::string_view key, Figures& f, std::string_view then = {}, bool cut = false, int times = 1) {
    const long writes = counts->writes.load();
    const long polls = counts->zeroPolls.load();
    const long actions = counts->sigactions.load();
    const long reads = counts->reads.load();
    const long waits = counts->waits.load();
    const double cpu = cpuMilliseconds(pid);
    auto a = answer(key, then, cut);
    for (int n = 1; a && n < times; ++n) {
      const auto more = answer(key, then, cut);
      if (!more) return false;
      a->first += more->first;
      a->second += more->second;
    }
    if (!a) return false;
    f.bytes.push_back(static_cast<double>(a->first));
    f.milliseconds.push_back(a->second);
    f.writes.push_back(static_cast<double>(counts->writes.load() - writes));
    f.zeroPolls += counts->zeroPolls.load() - polls;
    f.sigactions += counts->sigactions.load() - actions;
    f.reads += counts->reads.load() - reads;
    f.waits += counts->waits.load() - waits;
    f.cpuMs += cpuMilliseconds(pid) - cpu;
    ++f.n;
    return true;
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

// Where the run's processes stand: every measured program on one CPU, the benchmark on another,
// when it may use two or more. Left where the scheduler puts them, the programs meet different
// cores (their caches, their clock, another job's load) for seconds at a time: two copies of the
// same reader, keys taking turns, differed by up to 9 % in time per key; on one CPU by 1 to 3 %.
// The pair is chosen by the benchmark's process id, so that runs made at the same time are likely
// to stand apart.
struct Placement {
  int programs = -1;  // -1: not pinned
  int benchmark = -1;
};
Placement gPlacement;

Placement choosePlacement() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  if (cpus.size() < 2) return {};
  const auto first = static_cast<std::size_t>(getpid()) % cpus.size();
  return {cpus[first], cpus[(first + 1) % cpus.size()]};
}

bool pinTo(pid_t pid, int cpu) {
  if (cpu < 0) return true;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(pid, sizeof one, &one) == 0;
}

bool start(Session& s, const std::vector<std::string>& argv, const std::string& directory, const std::string& library,
           const std::string& countsPath, bench::PtySize size = {}) {
  s.counts = mapCounts(countsPath);
  if (s.counts == nullptr) return false;
  // The place the reader keeps when the viewer is left goes to the session's directory, not to
  // the user's own state directory.
  s.pid =
      bench::startCommandOnPty(argv, directory,
                               {"LD_PRELOAD=" + library, "PX_CALL_COUNTS=" + countsPath, "XDG_STATE_HOME=" + directory,
                                "LESSHISTFILE=-", "LESS=", "LESSOPEN=", "LESSCLOSE="},
                               s.master, size);
  if (s.pid < 0) return false;
  s.drain.emplace(s.master);
  if (!pinTo(s.pid, gPlacement.programs)) std::printf("  (%s could not be pinned to its CPU)\n", argv[0].c_str());
  return true;
}

void printRow(const char* who, const char* key, const Figures& f) {
  auto perKey = [&](long count) { return f.n ? double(count) / f.n : 0.0; };
  std::printf("  %-6s %-6s %3d  %8.0f B  %8.3f ms  %7.3f ms  %5.1f  %6.1f  %6.1f  %5.1f  %5.1f\n", who, key, f.n,
              median(f.bytes), median(f.milliseconds), f.cpuPerKey(), median(f.writes), perKey(f.zeroPolls),
              perKey(f.sigactions), perKey(f.reads), perKey(f.waits));
}

// The figures of one screen's moves, for the reader, for the reader on the large terminal where
// its page stands centred, and for the pager.
struct Comparison {
  std::vector<Figures> reader;
  std::vector<Figures> centred;
  std::vector<Figures> pager;
};

// Every move in turn, each key made in the reader, in the centred reader and then in the pager
// (each when there is one), so that all meet the same load of the machine; the moves made once
// take turns, kEndHomeTurns times each. A program that gives no answer to a key makes that move
// no further.
Comparison moveThrough(Session& reader, Session* centred, Session* pager, std::span<const Move> moves) {
  Comparison c;
  c.reader.resize(moves.size());
  c.centred.resize(centred ? moves.size() : 0);
  c.pager.resize(pager ? moves.size() : 0);
  std::vector<bool> readerOn(moves.size(), true), centredOn(moves.size(), true), pagerOn(moves.size(), true);
  auto keyIn = [&](std::size_t k) {
    if (readerOn[k]) readerOn[k] = reader.measure(moves[k].reader, c.reader[k]);
    if (centred && centredOn[k]) centredOn[k] = centred->measure(moves[k].reader, c.centred[k]);
    if (pager && pagerOn[k]) pagerOn[k] = pager->measure(moves[k].pager, c.pager[k]);
  };
  for (std::size_t k = 0; k < moves.size(); ++k)
    if (moves[k].repetitions > 1)
      for (int n = 0; n < moves[k].repetitions; ++n) keyIn(k);
  for (int turn = 0; turn < kEndHomeTurns; ++turn)
    for (std::size_t k = 0; k < moves.size(); ++k)
      if (moves[k].repetitions == 1) keyIn(k);
  return c;
}

// One screen's table: each move's figures for both programs and their ratios.
void printTable(std::span<const Move> moves, const Comparison& c) {
  std::printf("  %-6s %-6s %3s  %10s  %11s  %10s  %5s  %6s  %6s  %5s  %5s\n", "", "key", "n", "bytes", "time", "CPU",
              "write", "polls", "sigact", "reads", "waits");
  for (std::size_t k = 0; k < moves.size() && k < c.reader.size(); ++k) {
    const Figures& r = c.reader[k];
    printRow("pxread", moves[k].name, r);
    if (k < c.centred.size()) {
      const Figures& centred = c.centred[k];
      printRow("centrd", moves[k].name, centred);
      if (median(r.bytes) > 0 && centred.n > 0)
        std::printf("  %-6s %-6s       bytes %.2f x the reader's on 80 x 25 (%+.0f B)\n", "ratio", moves[k].name,
                    median(centred.bytes) / median(r.bytes), median(centred.bytes) - median(r.bytes));
    }
    if (k >= c.pager.size()) continue;
    const Figures& p = c.pager[k];
    printRow("less", moves[k].name, p);
    if (median(p.bytes) > 0 && r.n > 0)
      std::printf("  %-6s %-6s       bytes %.2f x less's, time %.2f x, CPU %.2f x\n", "ratio", moves[k].name,
                  median(r.bytes) / median(p.bytes), median(r.milliseconds) / median(p.milliseconds),
                  p.cpuPerKey() > 0 ? r.cpuPerKey() / p.cpuPerKey() : 0.0);
  }
}

// The pager on `file` in `directory`; false (and a note) when it did not start.
bool startPager(Session& pager, const std::string& directory, const std::string& file, const std::string& library) {
  if (start(pager, {"less", file}, directory, library, directory + "/" + file + ".counts") &&
      pager.drain->settle(file, 0, kScreenQuiet, kStepLimit))
    return true;
  std::printf("  (less did not start on %s: its figures are left out)\n", file.c_str());
  pager.end();
  return false;
}

std::string issueFileName(int number) { return "PELLIWAX." + std::to_string(number); }
std::string issueTitle(int number) { return "Pelliwax Issue " + std::to_string(number); }
std::string articleTitle(int k) { return "Article " + std::to_string(k) + " of the full issue"; }

// The list collection: 98 issues, the first of them with 99 short articles, the others with three.
void writeListCollection(support::TempDir& dir) {
  for (int k = 0; k < kListIssues; ++k) {
    const int number = kFirstListIssue + k;
    // The title ends where four blanks begin.
    std::string issue = bench::SyntheticIssue::header(issueTitle(number) + "    1997");
    const int articles = k == 0 ? kListArticles : 3;
    for (int a = 1; a <= articles; ++a)
      issue += bench::SyntheticIssue::articleHeading(k == 0 ? articleTitle(a) : "Letters " + std::to_string(a),
                                                     kArticleAuthor) +
               "A short article of two lines in the issue.\r\nIts second line.\r\n\r\n";
    dir.write(issueFileName(number), issue);
  }
}

// The text `width` columns wide from `column` 1-based on, blanks before it; the row as the list
// shows it.
void placeAt(std::string& row, int column, std::string_view text) {
  if (row.size() < static_cast<std::size_t>(column - 1)) row.resize(static_cast<std::size_t>(column - 1), ' ');
  row += text;
}

// The rows of the issue list, one entry a line: the Introduction, the blank entry, the issues.
std::string issueListText() {
  std::string text;
  auto line = [&](std::string_view path, std::string_view title) {
    std::string row;
    placeAt(row, 10, path);
    placeAt(row, 30, title);
    text += row + "\n";
  };
  line("Introduction", "How To Use Pelliwax Reader");
  text += "\n";
  for (int k = 0; k < kListIssues; ++k) line(issueFileName(kFirstListIssue + k), issueTitle(kFirstListIssue + k));
  return text;
}

// The rows of the full issue's article list, one article a line: title at column 4, author at 55.
std::string articleListText() {
  std::string text;
  for (int a = 1; a <= kListArticles; ++a) {
    std::string row;
    placeAt(row, 4, articleTitle(a));
    placeAt(row, 55, kArticleAuthor);
    text += row + "\n";
  }
  return text;
}

// Esc or Enter with a key typed while the animation plays: the time from that key to the last byte.
double afterWaitingKey(Session& s, std::string_view key, std::string_view waiting) {
  s.send(key);
  // Past the escape delay, so that the two keys are not read as one sequence.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  auto a = s.answer(waiting);
  return a ? a->second : -1;
}

// ---- The pager keys beside the keys they stand for ----

// A key of a cycle: counted into the figures of `name` (with `then`, `cut` and `times` as
// Session::measure takes them), or, without a name, sent only to bring the screen back to where
// the cycle began, and waited for until `expected` shows and the output is quiet.
struct CycleKey {
  const char* name;
  std::string_view keys;
  std::string_view then;
  bool cut;
  std::string_view expected;
  int times = 1;
};

constexpr std::string_view kDownKey = "\033OB";
constexpr std::string_view kUpKey = "\033OA";
constexpr std::string_view kPgDnKey = "\033[6~";
constexpr std::string_view kPgUpKey = "\033[5~";
constexpr std::string_view kHomeKey = "\033OH";
constexpr std::string_view kEscKey = "\033";

// Each key of a pair meets the screen in the same state: the pager key moves, the other key of
// the cycle brings it back, and then the key it stands for makes the same move.
constexpr CycleKey kLineCycle[] = {{"j", "j", {}, false, {}},
                                   {"k", "k", {}, false, {}},
                                   {"Down", kDownKey, {}, false, {}},
                                   {"Up", kUpKey, {}, false, {}}};
constexpr CycleKey kPageCycle[] = {{"Space", " ", {}, false, {}},
                                   {"b", "b", {}, false, {}},
                                   {"PgDn", kPgDnKey, {}, false, {}},
                                   {"PgUp", kPgUpKey, {}, false, {}}};
// Esc at the prompt leaves the screen as it was.
constexpr CycleKey kFindCycle[] = {{"/ Esc", "/", kEscKey, false, {}}, {"F Esc", "f", kEscKey, false, {}}};
// The viewer's Esc plays the scroll-out; Home typed during it ends it and does nothing on the
// article list, and Enter opens the article again at its top.
constexpr CycleKey kViewerQuitCycle[] = {{"q", "q", kHomeKey, true, {}},
                                         {nullptr, "\r", {}, false, "Line"},
                                         {"Esc", kEscKey, kHomeKey, true, {}},
                                         {nullptr, "\r", {}, false, "Line"}};
constexpr const char* kFindTerm = "bulletin\r";
// Each find again starts from the first match of a new find.
constexpr CycleKey kFindAgainCycle[] = {{nullptr, "f", {}, false, "Find:"},  {nullptr, kFindTerm, {}, false, {}},
                                        {"n", "n", {}, false, {}},           {nullptr, "f", {}, false, "Find:"},
                                        {nullptr, kFindTerm, {}, false, {}}, {"R", "r", {}, false, {}}};

// With --mouse: one notch of the wheel over the middle of the article, and the Downs and Ups it
// stands for; on the issue list, with the bar on row 5, a click on row 6 and Down.
constexpr std::string_view kWheelDownReport = "\033[<65;40;12M";
constexpr std::string_view kWheelUpReport = "\033[<64;40;12M";
constexpr std::string_view kClickRow6 = "\033[<0;30;6M\033[<0;30;6m";
constexpr CycleKey kWheelCycle[] = {{"whl dn", kWheelDownReport, {}, false, {}},
                                    {"whl up", kWheelUpReport, {}, false, {}},
                                    {"3 Down", kDownKey, {}, false, {}, 3},
                                    {"3 Up", kUpKey, {}, false, {}, 3}};
constexpr CycleKey kClickCycle[] = {{"click", kClickRow6, {}, false, {}},
                                    {nullptr, kUpKey, {}, false, {}},
                                    {"Down", kDownKey, {}, false, {}},
                                    {nullptr, kUpKey, {}, false, {}}};

constexpr int kPagerRounds = 3;
constexpr int kViewerQuitRounds = 3;

// Each pager key and the key it stands for, as the tables print them side by side.
constexpr std::pair<const char*, const char*> kPagerPairs[] = {
    {"Space", "PgDn"}, {"b", "PgUp"}, {"j", "Down"}, {"k", "Up"}, {"q", "Esc"}, {"/ Esc", "F Esc"}, {"n", "R"}};
constexpr std::pair<const char*, const char*> kMousePairs[] = {
    {"whl dn", "3 Down"}, {"whl up", "3 Up"}, {"click", "Down"}};

using PagerFigures = std::map<std::string, Figures>;

// `rounds` times through `cycle`; false (and a note) when a key got no answer or a screen did not
// come back. The first key after other keys finds the terminal's cursor where they left it and
// may cost a few bytes more; the first `warmUp` keys of the cycle are made once before the rounds,
// not counted, so that the first counted key meets the terminal as the keys after it do.
bool runCycle(Session& s, std::span<const CycleKey> cycle, int rounds, PagerFigures& figures, std::size_t warmUp = 0) {
  PagerFigures uncounted;
  for (int round = warmUp > 0 ? -1 : 0; round < rounds; ++round)
    for (const CycleKey& k : round < 0 ? cycle.first(warmUp) : cycle) {
      PagerFigures& into = round < 0 ? uncounted : figures;
      const bool answered =
          k.name ? s.measure(k.keys, into[k.name], k.then, k.cut, k.times) : s.step(k.keys, k.expected, kAnswerQuiet);
      if (!answered) {
        std::printf("  (no answer to %s %s %d: the cycle stopped there)\n",
                    k.name ? k.name : "the key that brings the screen back",
                    round < 0 ? "before the rounds, key" : "in round", round < 0 ? 1 : round + 1);
        return false;
      }
    }
  return true;
}

void printPagerRow(const char* name, const Figures& f) {
  std::printf("  %-6s %2d %7.0f B %7.0f B %6.1f", name, f.n, median(f.bytes),
              f.bytes.empty() ? 0.0 : *std::max_element(f.bytes.begin(), f.bytes.end()), median(f.writes));
}

void printPagerTable(const char* screen, const PagerFigures& figures,
                     std::span<const std::pair<const char*, const char*>> pairs = kPagerPairs) {
  std::printf("\n%s:\n", screen);
  std::printf("  %-6s %2s %9s %9s %6s    %-6s %2s %9s %9s %6s  %s\n", "key", "n", "bytes", "max", "write", "as", "n",
              "bytes", "max", "write", "bytes key / as");
  for (const auto& [pagerKey, standsFor] : pairs) {
    const auto key = figures.find(pagerKey);
    const auto as = figures.find(standsFor);
    if (key == figures.end() && as == figures.end()) continue;
    const Figures none;
    const Figures& k = key == figures.end() ? none : key->second;
    const Figures& a = as == figures.end() ? none : as->second;
    printPagerRow(pagerKey, k);
    std::printf("    ");
    printPagerRow(standsFor, a);
    if (median(a.bytes) > 0) std::printf("  %.2f", median(k.bytes) / median(a.bytes));
    std::printf("\n");
  }
}

// The pager keys against the keys they stand for on the three screens, in sessions of their own:
// the lists in the list collection, the viewer on the long article.
void pagerKeys(const std::string& binary, const std::string& library, const std::string& viewerDir,
               const std::string& listDir) {
  std::printf(
      "\nthe pager keys beside the keys they stand for, each pair from the same screen state, %d rounds\n"
      "(bytes: median and max; write: write() calls, median). / Esc and F Esc: the prompt opened and\n"
      "cancelled. n and R: the next match after a new find. q and Esc in the viewer: with Home typed %lld ms\n"
      "into the scroll-out, which ends it (%d rounds; a frame more or less of it as Home lands); q on the\n"
      "issue list ends the reader as Esc does and is not measured there.\n",
      kPagerRounds, static_cast<long long>(kCutAfter.count()), kViewerQuitRounds);

  Session lists;
  PagerFigures issueList, articleList;
  if (start(lists, {binary}, listDir, library, listDir + "/pager.counts") &&
      lists.drain->settle("Pelliwax Reader v1.40", 0, kAnswerQuiet, kStepLimit)) {
    runCycle(lists, kLineCycle, kPagerRounds, issueList, 2) && runCycle(lists, kPageCycle, kPagerRounds, issueList, 2);
    printPagerTable("the issue list", issueList);
    // The bar is back on the Introduction; the first issue's article list.
    const std::string firstArticle = articleTitle(1);
    const CycleKey articleQuitCycle[] = {{"q", "q", {}, false, {}},
                                         {nullptr, "\r", {}, false, firstArticle},
                                         {"Esc", kEscKey, {}, false, {}},
                                         {nullptr, "\r", {}, false, firstArticle}};
    if (lists.step(kDownKey, "", kAnswerQuiet) && lists.step("\r", firstArticle, kAnswerQuiet)) {
      runCycle(lists, kLineCycle, kPagerRounds, articleList, 2) &&
          runCycle(lists, kPageCycle, kPagerRounds, articleList, 2) &&
          runCycle(lists, articleQuitCycle, kPagerRounds, articleList);
      printPagerTable("the article list", articleList);
    } else {
      std::printf("  (the article list never showed: its figures are left out)\n");
    }
  } else {
    std::printf("  (the issue list never showed: the lists' figures are left out)\n");
  }
  lists.end();

  Session viewer;
  PagerFigures article;
  if (start(viewer, {binary}, viewerDir, library, viewerDir + "/pager.counts") &&
      viewer.drain->settle("Pelliwax Reader v1.40", 0, kAnswerQuiet, kStepLimit) &&
      viewer.step(kDownKey, "", kAnswerQuiet) && viewer.step("\r", kArticleTitle, kAnswerQuiet) &&
      viewer.step("\r", "Line", kAnswerQuiet)) {
    runCycle(viewer, kLineCycle, kPagerRounds, article, 2) && runCycle(viewer, kPageCycle, kPagerRounds, article, 2) &&
        runCycle(viewer, kFindCycle, kPagerRounds, article, 1) &&
        runCycle(viewer, kViewerQuitCycle, kViewerQuitRounds, article) &&
        runCycle(viewer, kFindAgainCycle, kPagerRounds, article);
    printPagerTable("the viewer", article);
  } else {
    std::printf("  (the viewer never showed the article: its figures are left out)\n");
  }
  viewer.end();
}

// The wheel in the viewer and a click on the issue list, with --mouse, against the keys they
// stand for, in sessions of their own.
void mouseKeys(const std::string& binary, const std::string& library, const std::string& viewerDir,
               const std::string& listDir) {
  std::printf(
      "\nwith --mouse, each event beside the keys it stands for, from the same screen state, %d rounds\n"
      "(whl dn and whl up: one notch of the wheel; 3 Down and 3 Up: three keys, each answered before\n"
      "the next, their bytes and write() calls added up; click: press and release on the entry below\n"
      "the bar):\n",
      kPagerRounds);
  Session lists;
  PagerFigures issueList;
  if (start(lists, {binary, "--mouse"}, listDir, library, listDir + "/mouse.counts") &&
      lists.drain->settle("Pelliwax Reader v1.40", 0, kAnswerQuiet, kStepLimit) &&
      lists.step(kDownKey, "", kAnswerQuiet)) {
    runCycle(lists, kClickCycle, kPagerRounds, issueList, 2);
    printPagerTable("the issue list, --mouse", issueList, kMousePairs);
  } else {
    std::printf("  (the issue list never showed: its figures are left out)\n");
  }
  lists.end();

  Session viewer;
  PagerFigures article;
  if (start(viewer, {binary, "--mouse"}, viewerDir, library, viewerDir + "/mouse.counts") &&
      viewer.drain->settle("Pelliwax Reader v1.40", 0, kAnswerQuiet, kStepLimit) &&
      viewer.step(kDownKey, "", kAnswerQuiet) && viewer.step("\r", kArticleTitle, kAnswerQuiet) &&
      viewer.step("\r", "Line", kAnswerQuiet)) {
    runCycle(viewer, kWheelCycle, kPagerRounds, article, 2);
    printPagerTable("the viewer, --mouse", article, kMousePairs);
  } else {
    std::printf("  (the viewer never showed the article: its figures are left out)\n");
  }
  viewer.end();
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

  gPlacement = choosePlacement();
  if (!pinTo(0, gPlacement.benchmark)) gPlacement = {};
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

  std::printf(
      "pxread %s beside less, 80 x 25, xterm-256color; time = key written to the read of the answer's last\n"
      "byte (medians), CPU per key, write() calls to the terminal per key (median), zero-timeout polls,\n"
      "sigaction() calls, read() calls and poll()/ppoll() calls of any timeout per key. centrd: the reader\n"
      "on 200 x 60, its page centred, making the same moves.\n",
      binary.c_str());
  if (gPlacement.programs >= 0)
    std::printf("The measured programs all run on CPU %d, the benchmark on CPU %d.\n\n", gPlacement.programs,
                gPlacement.benchmark);
  else
    std::printf("The programs run where the scheduler puts them (one CPU, or no pinning allowed).\n\n");

  Session reader, pager;
  const bool withPager = startPager(pager, dir.path(), "article.txt", library);
  if (!start(reader, {binary}, dir.path(), library, dir.path() + "/reader.counts") ||
      !reader.drain->settle("Pelliwax Reader v1.40", 0, kScreenQuiet, kStepLimit) || !reader.step("\033OB", "") ||
      !reader.step("\r", kArticleTitle) || !reader.step("\r", "Line")) {
    std::fprintf(stderr, "bench_peers: the viewer never showed the article:\n%s\n", reader.drain->printable().c_str());
    reader.end();
    return 1;
  }
  // The same reader on a terminal of 200 x 60, where the page stands centred.
  Session centred;
  const bool withCentred = start(centred, {binary}, dir.path(), library, dir.path() + "/centred.counts", kCentred) &&
                           centred.drain->settle("Pelliwax Reader v1.40", 0, kScreenQuiet, kStepLimit) &&
                           centred.step("\033OB", "") && centred.step("\r", kArticleTitle) &&
                           centred.step("\r", "Line");
  if (!withCentred) std::printf("  (the centred viewer never showed the article: its figures are left out)\n");
  const Comparison viewer =
      moveThrough(reader, withCentred ? &centred : nullptr, withPager ? &pager : nullptr, kViewerMoves);
  pager.end();
  centred.end();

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

  // The lists, in a collection of their own.
  support::TempDir lists;
  writeListCollection(lists);
  lists.write("issues.txt", issueListText());
  lists.write("articles.txt", articleListText());
  Session listReader, issuePager, articlePager;
  if (!start(listReader, {binary}, lists.path(), library, lists.path() + "/reader.counts") ||
      !listReader.drain->settle("Pelliwax Reader v1.40", 0, kScreenQuiet, kStepLimit)) {
    std::fprintf(stderr, "bench_peers: the issue list never showed:\n%s\n", listReader.drain->printable().c_str());
    listReader.end();
    return 1;
  }
  const bool withIssuePager = startPager(issuePager, lists.path(), "issues.txt", library);
  Session centredLists;
  bool withCentredLists =
      start(centredLists, {binary}, lists.path(), library, lists.path() + "/centred.counts", kCentred) &&
      centredLists.drain->settle("Pelliwax Reader v1.40", 0, kScreenQuiet, kStepLimit);
  if (!withCentredLists) std::printf("  (the centred issue list never showed: its figures are left out)\n");
  const Comparison issueList = moveThrough(listReader, withCentredLists ? &centredLists : nullptr,
                                           withIssuePager ? &issuePager : nullptr, kIssueListMoves);
  issuePager.end();
  // Home and End came last: the bar is on the first entry of the first page, the Introduction.
  // Its first issue's article list.
  if (!listReader.step("\033OB", "") || !listReader.step("\r", articleTitle(1))) {
    std::fprintf(stderr, "bench_peers: the article list never showed:\n%s\n", listReader.drain->printable().c_str());
    listReader.end();
    return 1;
  }
  withCentredLists = withCentredLists && centredLists.step("\033OB", "") && centredLists.step("\r", articleTitle(1));
  const bool withArticlePager = startPager(articlePager, lists.path(), "articles.txt", library);
  const Comparison articleList = moveThrough(listReader, withCentredLists ? &centredLists : nullptr,
                                             withArticlePager ? &articlePager : nullptr, kArticleListMoves);
  articlePager.end();
  centredLists.end();
  listReader.end();

  std::printf("the viewer beside less on the same %d lines:\n", kArticleLines);
  printTable(kViewerMoves, viewer);
  std::printf(
      "\nthe issue list (%d issues, 100 entries, 5 pages of 21) beside less on a file of its rows;\n"
      "End and Home: the bar to the last and the first entry of the page; less's G and g: the end and the start:\n",
      kListIssues);
  printTable(kIssueListMoves, issueList);
  std::printf("\nthe article list (%d articles, 5 pages of 21) beside less on a file of its rows:\n", kListArticles);
  printTable(kArticleListMoves, articleList);
  std::printf("\nthe viewer's animations (time to the last byte of the next screen):\n");
  std::printf("  Esc in the viewer, nothing typed after it        %8.1f ms  %6ld B\n", esc ? esc->second : -1.0,
              esc ? esc->first : 0L);
  std::printf("  Esc in the viewer, Down typed during the scroll-out %5.1f ms after Down\n", escWithKey);
  std::printf("  Enter on an article, nothing typed after it      %8.1f ms  %6ld B\n", enter ? enter->second : -1.0,
              enter ? enter->first : 0L);
  std::printf("  Enter on an article, Down typed during the scroll-in %4.1f ms after Down\n", enterWithKey);

  pagerKeys(binary, library, dir.path(), lists.path());
  mouseKeys(binary, library, dir.path(), lists.path());
  return 0;
}
