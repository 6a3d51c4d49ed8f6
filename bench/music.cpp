/*
 * What the music player costs the reader.
 *
 * Music keys: external::playSong, the reader's own music key, on a Reader over a headless console
 * and the POSIX host: "cmodtsr> nul" and then "cmodtsr 'FILE' > nul", each as the host runs a
 * simple command (the program started directly, as /bin/sh would start it), in a song directory
 * of 10, 100 or 1000 files. FILE is "tune.mod", which is there only as TUNE.MOD (the reader hands
 * names in lower case; songs copied from DOS are in capitals), and "x", F5's silence, which names
 * no file at all. A song plays before every key, so each stop ends a player. The baseline,
 * measured in the same run, is a key of two empty commands (":> nul", which the host hands to
 * /bin/sh) through the same host: what any two outside commands cost.
 *
 * Start-up: the real pxread on a pseudo-terminal of 80 x 25 in a collection of three small issues,
 * from the start of the child to the read that brought the last byte of the issue list, once with
 * MUSIC1 set in PXREAD.CFG and once without, 20 starts each; the ratio of their means. A third
 * run with MUSIC1 set finds a cmodtsr that does nothing (/bin/true) first on PATH: what the start
 * command costs the reader whatever the player does, the shell and one program started and ended.
 *
 * The player is a fake xmp on PATH, so that every run measures the same: asked for its help it
 * lists the drivers pulseaudio, alsa, wav and null; a probe of pulseaudio fails after 40 ms, as
 * against a sound server that does not answer, and one of alsa succeeds; asked to play it sleeps
 * until it is stopped. cmodtsr is the one beside pxread, its state in a directory of this run.
 *
 * Usage: bench_music [benchmark flags] [path-to-pxread]. The default binary (also for "") is
 * ../src/pxread beside this program's directory. Figures are printed, never judged; the targets
 * stand beside them for reference.
 */
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "console/console.h"
#include "external/external.h"
#include "host/posix_host.h"
#include "pty_session.h"
#include "ratio_reporter.h"
#include "reader/reader.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "synthetic_issue.h"

namespace {

using bench::Clock;

constexpr int kDirectorySizes[] = {10, 100, 1000};
constexpr const char* kSong = "tune.mod";
constexpr const char* kSongOnDisk = "TUNE.MOD";
constexpr const char* kSilence = "x";
constexpr const char* kIssueText = "Pelliwax Issue 103";
constexpr auto kListQuiet = std::chrono::milliseconds(100);
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kExitLimit = std::chrono::seconds(10);
constexpr double kKeyTargetMs = 10.0;
constexpr double kStartupTargetRatio = 1.5;

// The fake xmp; every process it starts carries the run's log directory in LOG.
constexpr const char* kFakePlayer = R"(#!/bin/sh
case " $* " in
  *" --help "*)
    printf 'Usage: xmp [options] [modules]\n\nAvailable drivers:\n'
    for driver in pulseaudio alsa wav null; do printf '    %s (a driver)\n' "$driver"; done
    printf '\nPlayer control options:\n'
    exit 0 ;;
  *" --probe-only "*)
    case " $* " in *" pulseaudio "*) sleep 0.04; exit 1 ;; esac
    exit 0 ;;
esac
echo "$PWD" >> "$LOG/played"
exec sleep 600
)";

std::string songDirectory(const support::TempDir& root, int files) {
  return root.file("songs" + std::to_string(files));
}

// `files` files in all: T0001.MOD and onwards, and TUNE.MOD, which sorts after them.
void writeSongs(const support::TempDir& root, int files) {
  const std::string directory = "songs" + std::to_string(files);
  root.mkdir(directory);
  for (int n = 1; n < files; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "T%04d.MOD", n);
    root.write(directory + "/" + name, "M.K.");
  }
  root.write(directory + "/" + kSongOnDisk, "M.K.");
}

void writeCollection(const support::TempDir& root, const std::string& name, bool withSong) {
  root.mkdir(name);
  for (int n = 101; n <= 103; ++n) {
    const std::string title = "Pelliwax Issue " + std::to_string(n) + "    " + std::to_string(n - 100) + " May 2003";
    root.write(name + "/PELLIWAX." + std::to_string(n),
               bench::SyntheticIssue(static_cast<std::uint32_t>(n)).make(20'000, title));
  }
  root.write(name + "/PXREAD.CFG", withSong ? "PATH=.\\\r\nMUSIC1=TUNE.MOD Tune\r\n" : "PATH=.\\\r\n");
  root.write(name + "/" + kSongOnDisk, "M.K.");
}

// A Reader whose outside commands run in `directory`, as the real one runs them in its own.
struct KeyBench {
  explicit KeyBench(const std::string& directory) : console(backend), host(console, directory), reader(console, host) {}
  support::HeadlessBackend backend;
  console::Console console;
  host::PosixHost host;
  reader::Reader reader;
};

void musicKey(benchmark::State& state, const std::string& directory, const std::string& file) {
  KeyBench b(directory);
  external::playSong(b.reader, kSong);
  for (auto _ : state) {
    external::playSong(b.reader, file);
    if (file == kSilence) {
      state.PauseTiming();
      external::playSong(b.reader, kSong);
      state.ResumeTiming();
    }
  }
  external::playSong(b.reader, kSilence);
}

// The same two steps as a music key, with commands that do nothing.
void emptyKey(benchmark::State& state, const std::string& directory) {
  KeyBench b(directory);
  for (auto _ : state) {
    b.console.pages(1, 0);
    b.host.shellSilently(": > nul");
    b.host.shellSilently(": > nul");
    b.console.pages(0, 0);
  }
}

// One start of pxread in `directory` per iteration, timed to the last byte of its issue list;
// Esc then ends it, outside the time.
void startup(benchmark::State& state, const std::string& binary, const std::string& directory) {
  for (auto _ : state) {
    int master = -1;
    const Clock::time_point began = Clock::now();
    const pid_t pid = bench::startOnPty(binary, directory, master);
    if (pid < 0) {
      state.SkipWithError("forkpty failed");
      return;
    }
    bench::Drain drain(master);
    const bool listed = drain.settle(kIssueText, 0, kListQuiet, kStartLimit);
    state.SetIterationTime(std::chrono::duration<double>(drain.lastOutput() - began).count());
    const char esc = '\033';
    const bool sent = write(master, &esc, 1) == 1;
    const bool ended = bench::reap(pid, drain, kExitLimit).has_value();
    if (!ended) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    close(master);
    if (!listed || !sent || !ended) {
      state.SkipWithError(("the issue list did not come, or Esc did not end the reader: " + drain.printable()).c_str());
      return;
    }
  }
}

// How many lines of the fake player's record name `directory`: the players started there.
int playersStartedIn(const std::string& record, const std::string& directory) {
  const std::string text = bench::readText(record);
  int count = 0;
  for (std::size_t at = text.find(directory + "\n"); at != std::string::npos; at = text.find(directory + "\n", at + 1))
    if (at == 0 || text[at - 1] == '\n') ++count;
  return count;
}

void printSummary(const bench::RatioReporter& reporter, int startsWithSong) {
  const double empty = reporter.seconds("empty_key");
  std::printf("\nmusic key: \"cmodtsr> nul\" then \"cmodtsr 'FILE' > nul\" as the host runs them (same run)\n");
  std::printf("  two empty commands through the host: %.2f ms\n", empty * 1e3);
  std::printf("  files   %-28s %-28s target\n", "tune.mod (on disk TUNE.MOD)", "x (silence, no such file)");
  for (int files : kDirectorySizes) {
    const double song = reporter.seconds("music_key/" + std::to_string(files));
    const double silence = reporter.seconds("silence_key/" + std::to_string(files));
    std::printf("  %5d   %8.2f ms  x%-6.2f empty    %8.2f ms  x%-6.2f empty    < %.0f ms\n", files, song * 1e3,
                song / empty, silence * 1e3, silence / empty, kKeyTargetMs);
  }
  const double without = reporter.seconds("startup_without_song");
  const double with = reporter.seconds("startup_with_song");
  const double withNull = reporter.seconds("startup_with_do_nothing_player");
  std::printf("\nstart-up of pxread to its issue list (mean of 20 starts each, same run):\n");
  std::printf("  without MUSIC1 %8.2f ms   with MUSIC1 %8.2f ms   ratio with/without %.2f   target < %.1f\n",
              without * 1e3, with * 1e3, with / without, kStartupTargetRatio);
  std::printf("  with MUSIC1 and a cmodtsr that does nothing %8.2f ms   ratio to without %.2f\n", withNull * 1e3,
              withNull / without);
  std::printf("  players the starts with MUSIC1 set started: %d\n", startsWithSong);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* binaryArgument = argc > 1 ? argv[1] : nullptr;
  if (argc > 2) {
    std::fprintf(stderr, "usage: bench_music [benchmark flags] [path-to-pxread]\n");
    return 1;
  }
  const std::string binary = bench::pxreadPath(binaryArgument);
  const std::string binaryDirectory = std::filesystem::path(binary).parent_path().string();

  support::TempDir root;
  root.mkdir("bin");
  root.mkdir("run");
  root.mkdir("log");
  root.write("bin/xmp", kFakePlayer);
  chmod(root.file("bin/xmp").c_str(), 0755);
  // The fake player first, then the cmodtsr beside pxread, whatever else PATH holds.
  const char* path = std::getenv("PATH");
  const std::string searchPath =
      root.file("bin") + ":" + binaryDirectory + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  setenv("PATH", searchPath.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", root.file("run").c_str(), 1);
  setenv("LOG", root.file("log").c_str(), 1);

  for (int files : kDirectorySizes) writeSongs(root, files);
  writeCollection(root, "without", false);
  writeCollection(root, "with", true);

  benchmark::RegisterBenchmark("empty_key", [&](benchmark::State& s) {
    emptyKey(s, songDirectory(root, 10));
  })->Unit(benchmark::kMillisecond);
  for (int files : kDirectorySizes) {
    const std::string directory = songDirectory(root, files);
    benchmark::RegisterBenchmark(("music_key/" + std::to_string(files)).c_str(), [directory](benchmark::State& s) {
      musicKey(s, directory, kSong);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("silence_key/" + std::to_string(files)).c_str(), [directory](benchmark::State& s) {
      musicKey(s, directory, kSilence);
    })->Unit(benchmark::kMillisecond);
  }
  const std::string without = root.file("without");
  const std::string with = root.file("with");
  benchmark::RegisterBenchmark("startup_without_song", [&](benchmark::State& s) { startup(s, binary, without); })
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(20);
  benchmark::RegisterBenchmark("startup_with_song", [&](benchmark::State& s) { startup(s, binary, with); })
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(20);

  // A cmodtsr that does nothing, found before the real one while its benchmark runs.
  root.mkdir("do-nothing");
  std::filesystem::create_symlink("/bin/true", root.file("do-nothing/cmodtsr"));
  const std::string doNothingPath = root.file("do-nothing") + ":" + searchPath;
  benchmark::RegisterBenchmark("startup_with_do_nothing_player",
                               [&](benchmark::State& s) {
                                 setenv("PATH", doNothingPath.c_str(), 1);
                                 startup(s, binary, with);
                                 setenv("PATH", searchPath.c_str(), 1);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(20);

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter, playersStartedIn(root.file("log/played"), with));
  benchmark::Shutdown();
  return 0;
}
