/*
 * The numbered collection the search and start-up benchmarks share: issue files PELLIWAX.101 to
 * PELLIWAX.198, and reading all of them through the host line by line, as discovery and the
 * search do.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace bench {

constexpr int kFirstIssue = 101;
constexpr int kLastIssue = 198;
constexpr int kIssues = kLastIssue - kFirstIssue + 1;

inline std::string issueName(int number) { return "PELLIWAX." + std::to_string(number); }

// grep with `options` (such as "-ciF") looking for `phrase` in every issue of the collection in
// `directory`, as its whole command line.
inline std::vector<std::string> grepArguments(std::string_view options, std::string_view phrase,
                                              const std::string& directory) {
  std::vector<std::string> args = {"grep", std::string(options), std::string(phrase)};
  for (int n = kFirstIssue; n <= kLastIssue; ++n) args.push_back(directory + "/" + issueName(n));
  return args;
}

// A scratch file for grep's output, made once and removed when the benchmark ends. Not /dev/null:
// GNU grep knows that device and, its output being thrown away, stops reading each file at its
// first match, so that `grep -c` over /dev/null does a fraction of a count's work.
inline const std::string& grepOutput() {
  struct Sink {
    std::string path;
    Sink() {
      const char* dir = std::getenv("TMPDIR");
      std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/pxread-bench-grep-XXXXXX";
      const int fd = mkstemp(pattern.data());
      if (fd >= 0) {
        close(fd);
        path = pattern;
      }
    }
    ~Sink() {
      if (!path.empty()) unlink(path.c_str());
    }
  };
  static const Sink sink;
  return sink.path;
}

// Spawns grep in the C locale with its output to `output` (grepOutput() when empty; truncated
// first) and waits for it; its exit status, or -1.
inline int runGrep(const std::vector<std::string>& args, const std::string& output = {}) {
  const std::string& sink = output.empty() ? grepOutput() : output;
  if (sink.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char locale[] = "LC_ALL=C";
  char* envp[] = {locale, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Reads every issue of the collection through `host`; the number of lines read.
inline std::size_t readCollection(host::Host& host) {
  std::string line;
  std::size_t lines = 0;
  for (int n = kFirstIssue; n <= kLastIssue; ++n) {
    host.openInput(issueName(n));
    while (host.readLine(line)) ++lines;
    host.closeInput();
  }
  return lines;
}

}  // namespace bench
