/*
 * What the reader costs while it waits for a key: the real pxread runs on a pseudo-terminal of
 * 80 x 25 (TERM=xterm-256color) in a temporary directory holding a few issues. Once the issue list
 * has been drawn and the output has gone quiet, the child's CPU time and its context switches (each
 * one a wake-up or a preemption) are sampled from /proc over a window, and then Esc ends it.
 *
 * Usage: bench_idle [path-to-pxread [seconds]]. The default binary (also for "") is ../src/pxread
 * beside this program's directory; the default window is 10 seconds. The pseudo-terminal and the
 * draining of its output are pty_session.h's. Figures are printed, never judged.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "pty_session.h"
#include "support/temp_dir.h"
#include "synthetic_issue.h"

namespace {

using bench::Clock;
using bench::readText;

constexpr const char* kReadyText = "Pelliwax Reader v1.40";
constexpr const char* kIssueText = "Pelliwax Issue 10";
constexpr auto kQuietTime = std::chrono::milliseconds(1000);
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kExitLimit = std::chrono::seconds(5);
constexpr double kDefaultSeconds = 10.0;

struct Sample {
  Clock::time_point when;
  double cpuSeconds = 0;        // utime + stime of the whole process, in clock ticks' resolution
  double scheduledSeconds = 0;  // time on a CPU of all its threads (schedstat), in nanoseconds' resolution
  long switches = 0;            // voluntary + nonvoluntary context switches of all its threads
};

// utime + stime from /proc/<pid>/stat; the fields after the command name, which may hold blanks.
double cpuSeconds(pid_t pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k)
    if (k == 14 || k == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long switchesOf(const std::string& statusPath) {
  std::istringstream status(readText(statusPath));
  std::string line;
  long total = 0;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

Sample sample(pid_t pid) {
  Sample s;
  s.when = Clock::now();
  s.cpuSeconds = cpuSeconds(pid);
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    s.switches += switchesOf(task.path().string() + "/status");
    std::istringstream sched(readText(task.path().string() + "/schedstat"));
    double nanoseconds = 0;
    if (sched >> nanoseconds) s.scheduledSeconds += nanoseconds / 1e9;
  }
  return s;
}

void writeIssues(const support::TempDir& dir) {
  for (int n = 101; n <= 104; ++n) {
    const std::string title = "Pelliwax Issue " + std::to_string(n) + "    " + std::to_string(n - 100) + " May 2003";
    dir.write("PELLIWAX." + std::to_string(n),
              bench::SyntheticIssue(static_cast<std::uint32_t>(n)).make(30'000, title));
  }
}

void report(const Sample& before, const Sample& after, long outputBytes) {
  const double seconds = std::chrono::duration<double>(after.when - before.when).count();
  const double cpu = after.cpuSeconds - before.cpuSeconds;
  const double scheduled = after.scheduledSeconds - before.scheduledSeconds;
  const long switches = after.switches - before.switches;
  std::printf("idle window: %.2f s (the process so far: %.3f s of CPU, %ld context switches)\n", seconds,
              before.scheduledSeconds, before.switches);
  std::printf("  cpu (utime+stime):      %.4f s = %.3f %% of one core\n", cpu, 100.0 * cpu / seconds);
  std::printf("  cpu (schedstat):        %.6f s = %.4f %% of one core\n", scheduled, 100.0 * scheduled / seconds);
  std::printf("  context switches:       %ld = %.2f wake-ups per second\n", switches,
              static_cast<double>(switches) / seconds);
  std::printf("  terminal output:        %ld bytes\n", outputBytes);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = bench::pxreadPath(argc > 1 ? argv[1] : nullptr);
  const double seconds = argc > 2 ? std::atof(argv[2]) : kDefaultSeconds;
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_idle: cannot run %s\n", binary.c_str());
    return 1;
  }
  support::TempDir dir;
  writeIssues(dir);

  int master = -1;
  const pid_t pid = bench::startOnPty(binary, dir.path(), master);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }

  bench::Drain drain(master);
  const auto started = Clock::now();
  if (!drain.settle(kReadyText, 0, kQuietTime, kStartLimit)) {
    std::fprintf(stderr, "bench_idle: \"%s\" never appeared on a live terminal; the output was:\n%s\n", kReadyText,
                 drain.printable().c_str());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  std::printf("pxread: %s\nstart-up to a quiet issue list: %.2f s (%ld bytes drawn, issue titles %s)\n", binary.c_str(),
              std::chrono::duration<double>(Clock::now() - started).count(), drain.bytes(),
              drain.holds(kIssueText) ? "seen" : "not seen");

  const long drawn = drain.bytes();
  const Sample before = sample(pid);
  drain.pumpFor(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  const Sample after = sample(pid);
  report(before, after, drain.bytes() - drawn);

  const char esc = 27;
  if (write(master, &esc, 1) != 1) std::perror("write Esc");
  bench::finishChild(pid, drain, kExitLimit);
  close(master);
  return 0;
}
