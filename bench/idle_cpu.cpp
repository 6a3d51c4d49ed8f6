/*
 * What the reader costs while it waits for a key: the real pxread runs on a pseudo-terminal of
 * 80 x 25 (TERM=xterm-256color) in a temporary directory holding a few issues. Once the issue list
 * has been drawn and the output has gone quiet, the child's CPU time and its context switches (each
 * one a wake-up or a preemption) are sampled from /proc over a window, and then Esc ends it.
 *
 * Usage: bench_idle [path-to-pxread [seconds]]. The default binary (also for "") is ../src/pxread
 * beside this program's directory; the default window is 10 seconds. The master side is drained all the while
 * so that the child never blocks on its output. Figures are printed, never judged.
 */
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "synthetic_issue.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kReadyText = "Pelliwax Reader v1.40";
constexpr const char* kIssueText = "Pelliwax Issue 10";
constexpr auto kQuietTime = std::chrono::milliseconds(1000);
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kExitLimit = std::chrono::seconds(5);
constexpr double kDefaultSeconds = 10.0;

// The child's output, read from the master side of the pseudo-terminal.
class Drain {
 public:
  explicit Drain(int master) : master_(master) {}

  // Reads what is there, waiting at most `timeout` for the first byte.
  void pump(std::chrono::milliseconds timeout) {
    if (closed_) {
      std::this_thread::sleep_for(timeout);
      return;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return;
    char buffer[8192];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    // EIO once the child has closed its side: nothing more will come.
    if (n <= 0) {
      closed_ = true;
      return;
    }
    text_.append(buffer, static_cast<std::size_t>(n));
    bytes_ += n;
    lastOutput_ = Clock::now();
  }
  // Drains for `span`, however long the child stays quiet.
  void pumpFor(Clock::duration span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) pump(std::chrono::milliseconds(50));
  }

  bool holds(const char* text) const { return text_.find(text) != std::string::npos; }
  bool closed() const { return closed_; }
  // The output so far with control characters shown as "."; for a report when start-up fails.
  std::string printable() const {
    std::string shown = text_;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 32 && c != '\n') c = '.';
    return shown;
  }
  Clock::duration quietFor() const { return Clock::now() - lastOutput_; }
  long bytes() const { return bytes_; }

 private:
  int master_;
  std::string text_;
  long bytes_ = 0;
  bool closed_ = false;
  Clock::time_point lastOutput_ = Clock::now();
};

struct Sample {
  Clock::time_point when;
  double cpuSeconds = 0;        // utime + stime of the whole process, in clock ticks' resolution
  double scheduledSeconds = 0;  // time on a CPU of all its threads (schedstat), in nanoseconds' resolution
  long switches = 0;            // voluntary + nonvoluntary context switches of all its threads
};

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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

std::string defaultBinary() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / ".." / "src" / "pxread").lexically_normal().string();
}

void writeIssues(const support::TempDir& dir) {
  for (int n = 101; n <= 104; ++n) {
    const std::string title = "Pelliwax Issue " + std::to_string(n) + "    " + std::to_string(n - 100) + " May 2003";
    dir.write("PELLIWAX." + std::to_string(n),
              bench::SyntheticIssue(static_cast<std::uint32_t>(n)).make(30'000, title));
  }
}

[[noreturn]] void runChild(const std::string& binary, const std::string& directory) {
  if (chdir(directory.c_str()) != 0) _exit(126);
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  execl(binary.c_str(), "pxread", static_cast<char*>(nullptr));
  _exit(127);
}

// Waits for the child while draining; the wait status, or nothing if it did not end in time.
std::optional<int> reap(pid_t pid, Drain& drain, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    drain.pump(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

void printStatus(const std::optional<int>& status) {
  if (!status)
    std::printf("exit: the child did not end within %lld s of Esc; it was sent SIGTERM\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kExitLimit).count()));
  else if (WIFEXITED(*status))
    std::printf("exit: status %d\n", WEXITSTATUS(*status));
  else if (WIFSIGNALED(*status))
    std::printf("exit: killed by signal %d\n", WTERMSIG(*status));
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
  // Absolute, since the child changes to the temporary directory before it starts the binary.
  const std::string binary =
      std::filesystem::absolute(argc > 1 && *argv[1] != '\0' ? std::string(argv[1]) : defaultBinary())
          .lexically_normal()
          .string();
  const double seconds = argc > 2 ? std::atof(argv[2]) : kDefaultSeconds;
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_idle: cannot run %s\n", binary.c_str());
    return 1;
  }
  support::TempDir dir;
  writeIssues(dir);

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) runChild(binary, dir.path());

  Drain drain(master);
  const auto startLimit = Clock::now() + kStartLimit;
  const auto started = Clock::now();
  while (!(drain.holds(kReadyText) && drain.quietFor() >= kQuietTime) && !drain.closed() && Clock::now() < startLimit)
    drain.pump(std::chrono::milliseconds(50));
  if (!drain.holds(kReadyText) || drain.closed()) {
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
  std::optional<int> status = reap(pid, drain, kExitLimit);
  if (!status) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  printStatus(status);
  close(master);
  return 0;
}
