/*
 * cmodtsr: the background music player the reader drives.
 *   cmodtsr          stops the song that plays
 *   cmodtsr FILE     stops it and starts FILE, looping, in the background
 * A FILE that names no file ("", "x", "File not found") only stops the music. In FILE "\" is read
 * as "/" and a leading "C:" as the root, and every part of the path is looked up without regard
 * to case: the reader passes names in lower case, and files copied from DOS are often in capitals.
 *
 * The song is played by xmp or, without it, openmpt123, found on PATH; with neither, or with xmp
 * but no sound device, nothing plays.
 * The player runs in a session of its own, away from the caller's terminal and process group, with
 * its standard descriptors on /dev/null and no other descriptor of the caller. cmodtsr prints
 * nothing and returns at once: xmp's sound drivers are probed by the detached player process
 * before it becomes xmp, never while the caller waits.
 *
 * One song plays at a time, also when two commands come at once: the stop and the start run under
 * a lock, the start returns only when the player leads its own process group and is on record,
 * and a stop ends that whole group (a player may have helpers) and waits until it has gone.
 *
 * The state directory, $XDG_RUNTIME_DIR/cmodtsr-UID (or under $TMPDIR, or /tmp), holds the lock
 * and the record of the player: its process id and its start time, so that a process that got the
 * same id later is never taken for the player.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

constexpr int kLockWaitSeconds = 10;
constexpr int kStopWaitMilliseconds = 2000;
constexpr std::string_view kStateVariable = "CMODTSR_STATE";
// The first argument of the player process that `start` runs; the reader always passes one
// argument, never two.
constexpr std::string_view kPlayerProcess = "--player-process";

// ---- Files ----

bool readFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Replaces `path` with `text` at once: a reader of `path` sees the old text or the new, whole.
void writeFileAtomically(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = writeAll(fd, text);
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

bool exists(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0;
}

bool isRegularFile(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// ---- Names ----

// DOS folds the letters A to Z only.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameButCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// The entry of directory `directory` (empty for the current one, else ending in "/") whose name
// is `part` but for case, read in one pass over the directory. Of several such entries the first
// in byte order is taken, so the same name always finds the same file.
std::optional<std::string> foldedEntry(const std::string& directory, std::string_view part) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !sameButCase(name, part)) continue;
    if (best && name >= *best) continue;
    // A link that leads nowhere is no file of that name.
    if (exists(directory + std::string(name))) best = std::string(name);
  }
  closedir(listing);
  if (!best) return std::nullopt;
  return directory + *best;
}

// The path of the file that the DOS-style name `name` stands for, looked up part by part; nothing
// when some part is missing.
std::optional<std::string> resolve(std::string_view name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.size() >= 2 && (path[0] == 'c' || path[0] == 'C') && path[1] == ':') path = "/" + path.substr(2);
  std::string found = !path.empty() && path[0] == '/' ? "/" : "";
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty()) continue;
    if (part == "." || part == ".." || exists(found + part)) {
      found += part;
    } else {
      std::optional<std::string> entry = foldedEntry(found, part);
      if (!entry) return std::nullopt;
      found = std::move(*entry);
    }
    if (!rest.empty()) found += '/';
  }
  return found;
}

// The program `name` as the shell would find it on PATH, or nothing.
std::optional<std::string> onPath(std::string_view name) {
  const char* variable = std::getenv("PATH");
  std::string path;
  if (variable != nullptr) {
    path = variable;
  } else {
    const std::size_t size = confstr(_CS_PATH, nullptr, 0);
    path.assign(size, '\0');
    if (size > 0) confstr(_CS_PATH, path.data(), size);
    path.resize(size > 0 ? size - 1 : 0);
  }
  std::string_view rest = path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    std::string directory(rest.substr(0, colon));
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + std::string(name);
    if (isRegularFile(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// ---- Processes ----

// The fields of /proc/PID/stat after the command name (which may hold blanks), the process state
// first; nothing when it cannot be read.
std::optional<std::vector<std::string>> statFields(pid_t pid) {
  std::string text;
  if (!readFile("/proc/" + std::to_string(pid) + "/stat", text)) return std::nullopt;
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string> fields;
  std::size_t at = close + 1;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \n", at);
    if (start == std::string::npos) break;
    const std::size_t end = text.find_first_of(" \n", start);
    fields.push_back(text.substr(start, end - start));
    at = end == std::string::npos ? text.size() : end;
  }
  return fields;
}

// When process `pid` started, in clock ticks since boot (field 22 of its stat); "" when unknown.
std::string startTime(pid_t pid) {
  const auto fields = statFields(pid);
  return fields && fields->size() > 19 ? (*fields)[19] : std::string();
}

// Whether process `pid` is alive: not gone and, where /proc tells, not a zombie waiting to be reaped.
bool alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  const auto fields = statFields(pid);
  return !fields || fields->empty() || (*fields)[0] != "Z";
}

// Whether process `pid` is the player on record: it started when the record says. A record of an
// earlier cmodtsr holds no start time; its player is known by our state file's name in its
// environment.
bool ours(pid_t pid, const std::string& recordedStart, const std::string& state) {
  if (!recordedStart.empty()) return startTime(pid) == recordedStart;
  std::string environment;
  if (!readFile("/proc/" + std::to_string(pid) + "/environ", environment)) return false;
  const std::string wanted = std::string(kStateVariable) + "=" + state;
  std::string_view rest = environment;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    if (rest.substr(0, end) == wanted) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

void sleepMilliseconds(long milliseconds) {
  timespec pause{0, milliseconds * 1'000'000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Ends the process group that `pid` leads (or `pid` alone, when it leads none).
void signalGroup(pid_t pid, int signal) {
  if (kill(-pid, signal) != 0) kill(pid, signal);
}

// Waits up to `milliseconds` until `pid` has ended; true when it has. A process descriptor tells
// the moment it ends; without one (an older kernel) it is looked at every millisecond.
bool waitUntilGone(pid_t pid, int pidfd, int milliseconds) {
  timespec began{};
  clock_gettime(CLOCK_MONOTONIC, &began);
  for (;;) {
    if (!alive(pid)) return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long spent = (now.tv_sec - began.tv_sec) * 1000L + (now.tv_nsec - began.tv_nsec) / 1'000'000L;
    if (spent >= milliseconds) return false;
    if (pidfd >= 0) {
      pollfd ended{pidfd, POLLIN, 0};
      poll(&ended, 1, static_cast<int>(milliseconds - spent));
    } else {
      sleepMilliseconds(1);
    }
  }
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void stop(const std::string& state) {
  std::string record;
  if (!readFile(state, record)) return;
  unlink(state.c_str());
  const std::size_t blank = record.find_first_of(" \n");
  const std::string id = record.substr(0, blank);
  std::string recordedStart;
  if (blank != std::string::npos && record[blank] == ' ') {
    recordedStart = record.substr(blank + 1);
    recordedStart = recordedStart.substr(0, recordedStart.find('\n'));
  }
  if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos) return;
  const pid_t pid = static_cast<pid_t>(std::stol(id));
  if (pid <= 1 || !alive(pid) || !ours(pid, recordedStart, state)) return;
  // Taken before the signal, so that it stands for this process and no later one of the same id.
  const int pidfd = openPidfd(pid);
  signalGroup(pid, SIGTERM);
  if (!waitUntilGone(pid, pidfd, kStopWaitMilliseconds)) signalGroup(pid, SIGKILL);
  if (pidfd >= 0) close(pidfd);
}

// ---- The player ----

enum class Player { kXmp, kOpenmpt };

struct PlayerProgram {
  Player kind;
  std::string path;
};

std::optional<PlayerProgram> findPlayer() {
  if (auto xmp = onPath("xmp")) return PlayerProgram{Player::kXmp, *xmp};
  if (auto openmpt = onPath("openmpt123")) return PlayerProgram{Player::kOpenmpt, *openmpt};
  return std::nullopt;
}

std::vector<char*> argvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs `words` (words[0] a path) to its end; its exit status, or -1. With `output`, what it writes
// on both outputs is kept there; else they go where ours go (/dev/null).
int run(const std::string& path, std::vector<std::string> words, std::string* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (output != nullptr) {
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  }
  std::vector<char*> argv = argvOf(words);
  pid_t pid = -1;
  const int cause = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    close(pipeFds[1]);
    if (cause == 0) {
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output->append(buffer, static_cast<std::size_t>(n));
      }
    }
    close(pipeFds[0]);
  }
  if (cause != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The drivers that xmp's help lists, one an indented line under "Available drivers:" up to the
// next empty line, the name first.
std::vector<std::string> xmpDrivers(std::string_view help) {
  std::vector<std::string> drivers;
  bool inList = false;
  while (!help.empty()) {
    const std::size_t end = help.find('\n');
    const std::string_view line = help.substr(0, end);
    help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    if (!inList) {
      inList = line.rfind("Available drivers:", 0) == 0;
      continue;
    }
    if (line.empty()) break;
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) continue;
    std::size_t finish = start;
    while (finish < line.size() && ((line[finish] >= 'a' && line[finish] <= 'z') ||
                                    (line[finish] >= '0' && line[finish] <= '9') || line[finish] == '_'))
      ++finish;
    if (finish > start && finish < line.size() && line[finish] == ' ')
      drivers.emplace_back(line.substr(start, finish - start));
  }
  return drivers;
}

// The first of xmp's sound drivers that finds its device. Without one xmp would fall back to a
// driver that writes the song into a file (out.wav, growing for as long as the song loops), so
// the drivers that write files or nothing are never taken.
std::optional<std::string> xmpDriver(const std::string& xmp) {
  std::string help;
  run(xmp, {"xmp", "--help"}, &help);
  for (const std::string& driver : xmpDrivers(help)) {
    if (driver == "wav" || driver == "aiff" || driver == "file" || driver == "null") continue;
    if (run(xmp, {"xmp", "--driver", driver, "--probe-only"}, nullptr) == 0) return driver;
  }
  return std::nullopt;
}

// The detached player process, started by `start` in a session of its own: becomes the player
// of `song`, or ends when there is none that can play it.
[[noreturn]] void becomePlayer(const std::string& song) {
  const std::optional<PlayerProgram> player = findPlayer();
  if (!player) _exit(0);
  std::vector<std::string> words;
  if (player->kind == Player::kXmp) {
    const std::optional<std::string> driver = xmpDriver(player->path);
    if (!driver) _exit(0);
    words = {"xmp", "--quiet", "--nocmd", "--loop", "--driver", *driver, "--", song};
  } else {
    words = {"openmpt123", "--batch", "--quiet", "--repeat", "-1", "--", song};
  }
  std::vector<char*> argv = argvOf(words);
  execv(player->path.c_str(), argv.data());
  _exit(127);
}

// Closes every descriptor from 3 on: what the caller left open never reaches the player (every
// descriptor of ours is opened close-on-exec).
void closeInherited() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
  const long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) close(static_cast<int>(fd));
}

// Starts this program again, in a new session, as the player process for `song`, and records it
// in `state`. The start returns once the new process leads its session and is on record (a
// process spawned returns to its caller only after it has become the new program); finding xmp's
// driver is the new process's business, after that.
void start(const std::string& state, const std::string& song) {
  setenv(std::string(kStateVariable).c_str(), state.c_str(), 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Signals as a program expects them, whatever the caller left blocked or ignored.
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  for (int number : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGALRM}) sigaddset(&signals, number);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words = {"cmodtsr", std::string(kPlayerProcess), song};
  std::vector<char*> argv = argvOf(words);
  pid_t pid = -1;
  const int cause = posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (cause != 0) return;
  const std::string started = startTime(pid);
  // A player process that has already ended leaves nothing to stop.
  if (started.empty()) return;
  writeFileAtomically(state, std::to_string(pid) + " " + started + "\n");
}

// ---- The lock ----

void noteAlarm(int) {}

// Takes the lock of the state directory, waiting at most kLockWaitSeconds for a holder that does
// not let go; the descriptor stays open (and the lock held) until the program ends.
void takeLock(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct sigaction alarmAction {};
  alarmAction.sa_handler = noteAlarm;
  sigemptyset(&alarmAction.sa_mask);
  sigaction(SIGALRM, &alarmAction, nullptr);  // without SA_RESTART: the alarm ends the wait
  alarm(kLockWaitSeconds);
  flock(fd, LOCK_EX);
  alarm(0);
}

// The directory of our state, made when missing; nothing when it is not ours.
std::optional<std::string> stateDirectory() {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
  if (base == nullptr || *base == '\0') base = "/tmp";
  const std::string directory = std::string(base) + "/cmodtsr-" + std::to_string(geteuid());
  mkdir(directory.c_str(), 0700);
  struct stat s {};
  if (lstat(directory.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != geteuid()) return std::nullopt;
  return directory;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing of ours or of the player's reaches the caller's terminal, and the player keeps no
  // descriptor of the caller open (a caller reading our output would wait for the song to end).
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int fd = 0; fd <= 2; ++fd)
      if (fd != null) dup2(null, fd);
    if (null > 2) close(null);
  }
  closeInherited();
  // Only the process that `start` made leads a session of its own; typed by hand, the words are
  // no song, and only stop the music.
  if (argc == 3 && argv[1] == kPlayerProcess && getsid(0) == getpid()) becomePlayer(argv[2]);

  const std::optional<std::string> directory = stateDirectory();
  if (!directory) return 0;
  const std::string state = *directory + "/player";

  std::optional<std::string> song;
  if (argc > 1 && argv[1][0] != '\0') {
    song = resolve(argv[1]);
    if (song && !isRegularFile(*song)) song.reset();
  }
  const bool player = song && findPlayer();

  takeLock(*directory + "/lock");
  stop(state);
  if (player) start(state, *song);
  return 0;
}
