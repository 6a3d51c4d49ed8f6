/*
 * The real pxread on a pseudo-terminal, for the benchmarks that measure the program as it runs
 * for a user: it starts in a given directory on a terminal of 80 x 25 with TERM=xterm-256color and
 * a UTF-8 locale, and everything it writes is read from the master side, with the time of the
 * read that brought the latest bytes. The master is drained all the while, so that the child
 * never blocks on its output.
 *
 * The default binary (also for an empty argument) is ../src/pxread beside the benchmark's own
 * directory.
 */
#pragma once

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
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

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
    lastOutput_ = Clock::now();
    text_.append(buffer, static_cast<std::size_t>(n));
    bytes_ += n;
  }
  // Drains for `span`, however long the child stays quiet.
  void pumpFor(Clock::duration span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) pump(std::chrono::milliseconds(50));
  }
  // Drains until output has come after offset `from`, `text` has appeared there and the output
  // has then been quiet for `quiet`; false when the limit passed or the child closed the terminal
  // first.
  bool settle(std::string_view text, std::size_t from, Clock::duration quiet, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (!closed_ && Clock::now() < end) {
      if (text_.size() > from && text_.find(text, from) != std::string::npos && quietFor() >= quiet) return true;
      pump(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool holds(std::string_view text) const { return text_.find(text) != std::string::npos; }
  bool closed() const { return closed_; }
  // The output so far with control characters shown as "."; for a report when a step fails.
  std::string printable() const {
    std::string shown = text_;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 32 && c != '\n') c = '.';
    return shown;
  }
  Clock::duration quietFor() const { return Clock::now() - lastOutput_; }
  // When the read that brought the latest bytes returned.
  Clock::time_point lastOutput() const { return lastOutput_; }
  long bytes() const { return bytes_; }
  std::size_t size() const { return text_.size(); }

 private:
  int master_;
  std::string text_;
  long bytes_ = 0;
  bool closed_ = false;
  Clock::time_point lastOutput_ = Clock::now();
};

inline std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The absolute path of the binary named by `argument`, or of the default one when it is null or
// empty. Absolute, since the child changes to its directory before it starts the binary.
inline std::string pxreadPath(const char* argument) {
  std::string binary;
  if (argument != nullptr && *argument != '\0') {
    binary = argument;
  } else {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    binary = (self.parent_path() / ".." / "src" / "pxread").string();
  }
  return std::filesystem::absolute(binary).lexically_normal().string();
}

// The size of a pseudo-terminal: the page's own unless told.
struct PtySize {
  unsigned short rows = 25;
  unsigned short columns = 80;
};

// Forks a child on a new pseudo-terminal of `size` (the master side in `master`), in
// `directory`, with TERM=xterm-256color, a UTF-8 locale, the reader's kept places in
// `directory`/.state (never the user's own) and the variables `environment` ("NAME=value")
// besides; the child's process id, or 0 in the child, which then starts its program.
inline pid_t forkOnPty(const std::string& directory, const std::vector<std::string>& environment, int& master,
                       PtySize ptySize = {}) {
  winsize size{};
  size.ws_row = ptySize.rows;
  size.ws_col = ptySize.columns;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid != 0) return pid;
  if (chdir(directory.c_str()) != 0) _exit(126);
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("XDG_STATE_HOME", (directory + "/.state").c_str(), 1);
  for (const std::string& assignment : environment) putenv(const_cast<char*>(assignment.c_str()));
  return 0;
}

// Starts `binary` in `directory` on a new pseudo-terminal of 80 x 25; the child's process id with
// the master side in `master`, or -1.
inline pid_t startOnPty(const std::string& binary, const std::string& directory, int& master) {
  const pid_t pid = forkOnPty(directory, {}, master);
  if (pid != 0) return pid;
  execl(binary.c_str(), "pxread", static_cast<char*>(nullptr));
  _exit(127);
}

// Starts `argv` (argv[0] found on PATH) in `directory` on a new pseudo-terminal of `size` (80 x
// 25 unless told) with the same terminal type and locale, and the variables `environment`
// ("NAME=value") besides.
inline pid_t startCommandOnPty(const std::vector<std::string>& argv, const std::string& directory,
                               const std::vector<std::string>& environment, int& master, PtySize size = {}) {
  const pid_t pid = forkOnPty(directory, environment, master, size);
  if (pid != 0) return pid;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Waits for the child while draining; the wait status, or nothing if it did not end in time.
inline std::optional<int> reap(pid_t pid, Drain& drain, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    drain.pump(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// Reaps the child after the key that ends it; one that does not end within `limit` is sent
// SIGTERM. Prints how it ended.
inline void finishChild(pid_t pid, Drain& drain, Clock::duration limit) {
  const std::optional<int> status = reap(pid, drain, limit);
  if (!status) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("exit: the child did not end within %.1f s; it was sent SIGTERM\n",
                std::chrono::duration<double>(limit).count());
  } else if (WIFEXITED(*status)) {
    std::printf("exit: status %d\n", WEXITSTATUS(*status));
  } else if (WIFSIGNALED(*status)) {
    std::printf("exit: killed by signal %d\n", WTERMSIG(*status));
  }
}

}  // namespace bench
