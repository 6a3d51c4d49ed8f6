/*
 * The printing modes as a shell runs them, each a whole process started and waited for, timed in
 * the same run and printed side by side with their ratios:
 *   - `pxread --cat` of the last article of a 2 MB issue, whose body stands at the end of the
 *     file, against `cat` of the whole file;
 *   - `pxread --grep "sysop mail"` over 98 issues of 300 KB (the text search's collection, where
 *     the phrase stands a few dozen times in every issue) against `grep -ciF` of the phrase over
 *     the same files (LC_ALL=C, as grep runs fastest).
 * Standard output is /dev/null, except for grep and --grep, which write to a scratch file: GNU grep
 * knows /dev/null and, its output thrown away, stops reading each file at its first match, which
 * is not a count. That shortcut's time is printed beside, for reference.
 * bench_print_modes [benchmark flags] [path-to-pxread].
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pty_session.h"
#include "ratio_reporter.h"
#include "support/temp_dir.h"
#include "synthetic_issue.h"

extern char** environ;

namespace {

constexpr std::size_t kIssueBytes = 2'000'000;
constexpr int kLastArticleLines = 540;
constexpr int kMiddleArticleLines = 400;
constexpr int kRepetitions = 10;
const std::string kIssueName = "PELLIWAX.199";
const std::string kLastTitle = "The Last Shelf of the Archive";

// About 2 MB of plain articles (fewer than the index's 100 entries), the last one long and at the
// end of the file.
std::string largeIssue() {
  bench::SyntheticIssue text(199);
  std::string issue = bench::SyntheticIssue::header("Pelliwax Issue 199    1 May 2003");
  for (int number = 1; issue.size() < kIssueBytes - 40'000; ++number) {
    issue += bench::SyntheticIssue::articleHeading("From the Archive Shelf, Box " + std::to_string(number),
                                                   "Pip Castellane");
    issue += text.plainProse(kMiddleArticleLines) + "\r\n";
  }
  issue += bench::SyntheticIssue::articleHeading(kLastTitle, "Pip Castellane");
  issue += text.plainProse(kLastArticleLines) + "\r\n";
  return issue;
}

// The text search's benchmark collection (bench/collection.h, which needs the host's headers).
constexpr int kFirstIssue = 101;
constexpr int kLastIssue = 198;
constexpr int kIssues = kLastIssue - kFirstIssue + 1;
constexpr std::size_t kSearchedIssueBytes = 300'000;
const std::string kPhrase = "sysop mail";

// The collection of the text search's benchmark: issues 101 to 198 of about 300 KB.
void writeSearchedIssues(const support::TempDir& dir) {
  for (int n = kFirstIssue; n <= kLastIssue; ++n) {
    const std::string title = "Pelliwax Issue " + std::to_string(n) + "    " + std::to_string(n % 28 + 1) + " May 2003";
    dir.write("PELLIWAX." + std::to_string(n),
              bench::SyntheticIssue(static_cast<std::uint32_t>(n)).make(kSearchedIssueBytes, title));
  }
}

// Runs `arguments` with standard output on `output` (truncated first), in the environment
// `environment`; its exit status, or -1 when it did not run.
int runQuietly(const std::vector<std::string>& arguments, char** environment = environ,
               const std::string& output = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void runEach(benchmark::State& state, const std::vector<std::string>& arguments, char** environment = environ,
             const std::string& output = "/dev/null") {
  for (auto _ : state) {
    if (runQuietly(arguments, environment, output) != 0) {
      state.SkipWithError("the command failed");
      break;
    }
  }
}

// The number of lines `arguments` prints.
int linesPrinted(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& a : arguments) command += "'" + a + "' ";
  FILE* pipe = popen((command + "| wc -l").c_str(), "r");
  int lines = -1;
  if (pipe == nullptr || std::fscanf(pipe, "%d", &lines) != 1) lines = -1;
  if (pipe != nullptr) pclose(pipe);
  return lines;
}

void printSummary(const bench::RatioReporter& reporter, std::size_t bytes, int lines) {
  const double cat = reporter.seconds("cat_file/2MB");
  const double plain = reporter.seconds("pxread_cat_last/2MB");
  const double colour = reporter.seconds("pxread_cat_last_colour/2MB");
  if (std::isnan(cat)) return;
  std::printf(
      "\nthe last article of a %zu-byte issue (%d lines) printed by pxread --cat against cat of the file,\n"
      "whole processes, fastest of %d repetitions each (same run):\n",
      bytes, lines, kRepetitions);
  std::printf("  cat %9.1f us  pxread --cat %9.1f us  ratio %.2f   --color=always %9.1f us  ratio %.2f\n", cat * 1e6,
              plain * 1e6, plain / cat, colour * 1e6, colour / cat);
  std::printf("  of which: pxread --version (start-up alone) %9.1f us, --toc (start-up and the index) %9.1f us\n",
              reporter.seconds("pxread_version") * 1e6, reporter.seconds("pxread_toc/2MB") * 1e6);
  std::printf("  (for reference, the target is at most 2)\n");
}

void printGrepSummary(const bench::RatioReporter& reporter, int lines) {
  const double grep = reporter.seconds("grep_ciF/98x300KB");
  const double discarded = reporter.seconds("grep_ciF_devnull/98x300KB");
  const double plain = reporter.seconds("pxread_grep/98x300KB");
  const double colour = reporter.seconds("pxread_grep_colour/98x300KB");
  if (std::isnan(grep)) return;
  std::printf(
      "\n\"%s\" in %d issues of %zu bytes (%d lines found) by pxread --grep against grep -ciF of the\n"
      "same files (LC_ALL=C), whole processes writing to a file, fastest of %d repetitions each (same run):\n",
      kPhrase.c_str(), kIssues, kSearchedIssueBytes, lines, kRepetitions);
  std::printf("  grep -ciF %9.1f us  pxread --grep %9.1f us  ratio %.2f   --color=always %9.1f us  ratio %.2f\n",
              grep * 1e6, plain * 1e6, plain / grep, colour * 1e6, colour / grep);
  std::printf("  of which: pxread --list (start-up and discovery) %9.1f us\n",
              reporter.seconds("pxread_list/98x300KB") * 1e6);
  std::printf("  grep -ciF with its output on /dev/null, where it stops at each file's first match: %9.1f us\n",
              discarded * 1e6);
  std::printf("  (for reference, the target is at most 1.5)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 2) {
    std::fprintf(stderr, "usage: bench_print_modes [benchmark flags] [path-to-pxread]\n");
    return 1;
  }
  const std::string binary = bench::pxreadPath(argc > 1 ? argv[1] : nullptr);
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_print_modes: cannot run %s\n", binary.c_str());
    return 1;
  }
  support::TempDir dir;
  const std::string issue = largeIssue();
  dir.write(kIssueName, issue);
  const std::vector<std::string> cat = {"/bin/cat", dir.path() + "/" + kIssueName};
  const std::vector<std::string> plain = {binary, "--cat", "199", kLastTitle, dir.path()};
  std::vector<std::string> colour = plain;
  colour.insert(colour.begin() + 1, "--color=always");
  const int lines = linesPrinted(plain);

  const std::vector<std::string> startOnly = {binary, "--version"};
  const std::vector<std::string> toc = {binary, "--toc", "199", dir.path()};
  for (const auto& [name, arguments] :
       {std::pair{"cat_file/2MB", cat}, std::pair{"pxread_version", startOnly}, std::pair{"pxread_toc/2MB", toc},
        std::pair{"pxread_cat_last/2MB", plain}, std::pair{"pxread_cat_last_colour/2MB", colour}})
    benchmark::RegisterBenchmark(name, [arguments = arguments](benchmark::State& s) { runEach(s, arguments); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Repetitions(kRepetitions);

  support::TempDir searched;
  writeSearchedIssues(searched);
  std::vector<std::string> grep = {"/usr/bin/grep", "-ciF", kPhrase};
  if (access(grep[0].c_str(), X_OK) != 0) grep[0] = "/bin/grep";
  for (int n = kFirstIssue; n <= kLastIssue; ++n)
    grep.push_back(searched.path() + "/" + "PELLIWAX." + std::to_string(n));
  static char cLocale[] = "LC_ALL=C";
  static char* grepEnvironment[] = {cLocale, nullptr};
  const std::vector<std::string> grepPlain = {binary, "--grep", kPhrase, searched.path()};
  std::vector<std::string> grepColour = grepPlain;
  grepColour.insert(grepColour.begin() + 1, "--color=always");
  const std::vector<std::string> list = {binary, "--list", searched.path()};
  const int found = linesPrinted(grepPlain);
  // The output file stands outside the collection, which --grep reads whole.
  support::TempDir outputDir;
  const std::string output = outputDir.path() + "/output";
  benchmark::RegisterBenchmark("grep_ciF/98x300KB",
                               [grep, output](benchmark::State& s) { runEach(s, grep, grepEnvironment, output); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("grep_ciF_devnull/98x300KB",
                               [grep](benchmark::State& s) { runEach(s, grep, grepEnvironment); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->Repetitions(kRepetitions);
  for (const auto& [name, arguments] :
       {std::pair{"pxread_list/98x300KB", list}, std::pair{"pxread_grep/98x300KB", grepPlain},
        std::pair{"pxread_grep_colour/98x300KB", grepColour}})
    benchmark::RegisterBenchmark(
        name, [arguments = arguments, output](benchmark::State& s) { runEach(s, arguments, environ, output); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Repetitions(kRepetitions);

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter, issue.size(), lines);
  printGrepSummary(reporter, found);
  benchmark::Shutdown();
  return 0;
}
