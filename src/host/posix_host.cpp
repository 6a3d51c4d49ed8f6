/*
 * The host services on POSIX. Child programs start with posix_spawn and are waited for with
 * waitpid; while the reader waits it ignores SIGINT and SIGQUIT, as system() does, and children
 * start with the default handlers. The input channel reads in large chunks and cuts lines out of
 * the chunk in place; the output channel collects lines and writes them in large chunks.
 */
#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "host/dos_names.h"
#include "host/exit_word.h"
#include "host/host_error.h"
#include "host/state_file.h"

extern char** environ;

namespace host {

namespace {

constexpr std::size_t kInputChunk = 64 * 1024;
// The first read of a file is small: discovery needs only the lines up to an issue's title line,
// which stands near the top.
constexpr std::size_t kFirstInputChunk = 4 * 1024;
constexpr std::size_t kOutputChunk = 64 * 1024;
constexpr char kCtrlZ = 26;
constexpr const char* kDefaultInterpreter = "/bin/sh";
constexpr const char* kDevNull = "/dev/null";

// Signals set to "ignore" for the lifetime of the object, then restored as they were.
class IgnoredSignals {
 public:
  IgnoredSignals(std::initializer_list<int> signals) {
    for (int number : signals) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      Saved saved{number, {}};
      if (sigaction(number, &ignore, &saved.action) == 0) saved_.push_back(saved);
    }
  }
  ~IgnoredSignals() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) sigaction(it->number, &it->action, nullptr);
  }
  IgnoredSignals(const IgnoredSignals&) = delete;
  IgnoredSignals& operator=(const IgnoredSignals&) = delete;

 private:
  struct Saved {
    int number;
    struct sigaction action;
  };
  std::vector<Saved> saved_;
};

// How a child program starts: its standard descriptors, its directory, and default handlers for
// the signals the reader ignores at times.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGINT, SIGQUIT, SIGPIPE}) sigaddset(&defaults, number);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void openOn(int fd, const char* path, int flags) { posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0); }
  void duplicate(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
  void changeDirectory(const std::string& directory) {
    posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
  }
  // All three standard descriptors on /dev/null.
  void silence() {
    openOn(0, kDevNull, O_RDONLY);
    openOn(1, kDevNull, O_WRONLY);
    duplicate(1, 2);
  }

  // The child's PATH ends with `directory` (when not empty and not in it already).
  void appendToPath(const std::string& directory) { pathAddition_ = directory; }

  // NAME=value settings that replace the reader's own of those names in the child's environment.
  void setVariables(const std::vector<std::string>& settings) { settings_ = settings; }

  // Starts args[0] (looked up in the reader's PATH when it has no "/"); the process id, or -1
  // with the cause in `cause`.
  pid_t start(const std::vector<std::string>& args, int& cause) { return startProgram(nullptr, args, cause); }

  // Starts the program file `program` with the arguments `args` (args[0] as the name it is called
  // by); no lookup.
  pid_t startAt(const std::string& program, const std::vector<std::string>& args, int& cause) {
    return startProgram(program.c_str(), args, cause);
  }

  // The PATH the child gets: the reader's own, or the system's default, with the addition.
  std::string childPath() const {
    const char* path = std::getenv("PATH");
    std::string value = path != nullptr ? path : systemPath();
    if (!pathAddition_.empty() && !pathHolds(value, pathAddition_)) value += (value.empty() ? "" : ":") + pathAddition_;
    return value;
  }

 private:
  pid_t startProgram(const char* program, const std::vector<std::string>& args, int& cause) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment();
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    cause = program != nullptr ? posix_spawn(&pid, program, &actions_, &attributes_, argv.data(), envp.data())
                               : posix_spawnp(&pid, argv[0], &actions_, &attributes_, argv.data(), envp.data());
    return cause == 0 ? pid : -1;
  }

  // The reader's environment, with the PATH addition.
  std::vector<std::string> environment() const {
    std::vector<std::string> variables;
    const char* path = nullptr;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (std::strncmp(*variable, "PATH=", 5) == 0)
        path = *variable + 5;
      else if (!isSet(*variable))
        variables.emplace_back(*variable);
    }
    variables.insert(variables.end(), settings_.begin(), settings_.end());
    if (path == nullptr && pathAddition_.empty()) return variables;
    // Without a PATH of its own the shell would search the system's default one.
    std::string value = path != nullptr ? path : systemPath();
    if (!pathAddition_.empty() && !pathHolds(value, pathAddition_)) value += (value.empty() ? "" : ":") + pathAddition_;
    variables.push_back("PATH=" + value);
    return variables;
  }

  // Whether the variable `entry` (NAME=value) is replaced by one of the settings.
  bool isSet(std::string_view entry) const {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = entry.substr(0, equals + 1);
    return std::any_of(settings_.begin(), settings_.end(),
                       [name](const std::string& setting) { return std::string_view(setting).starts_with(name); });
  }

  static std::string systemPath() {
    const std::size_t size = confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/usr/bin:/bin";
    std::string value(size, '\0');
    confstr(_CS_PATH, value.data(), size);
    value.resize(size - 1);
    return value;
  }

  static bool pathHolds(std::string_view path, std::string_view directory) {
    for (;;) {
      const std::size_t colon = path.find(':');
      if (path.substr(0, colon) == directory) return true;
      if (colon == std::string_view::npos) return false;
      path.remove_prefix(colon + 1);
    }
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  std::string pathAddition_;
  std::vector<std::string> settings_;
};

// Waits until child `pid` has ended; its wait status, or -1 if it cannot be waited for. A child
// that stops itself (a shell's "suspend") is continued: nobody else could, and the reader would
// wait for it for ever.
int waitFor(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (!WIFSTOPPED(status)) return status;
    kill(pid, SIGCONT);
  }
}

// An interactive shell with job control makes itself the terminal's foreground process group; if
// it dies without giving the terminal back, the reader takes it back, or its next change of the
// terminal's modes would stop it.
void reclaimTerminal() {
  if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) == getpgrp()) return;
  IgnoredSignals quiet{SIGTTOU};
  tcsetpgrp(STDIN_FILENO, getpgrp());
}

std::string environmentOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}

// Whether `program` names a file this host can run: a path, or a name found in PATH.
bool runnable(const std::string& program) {
  const auto executable = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) return executable(program);
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (executable((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The interpreter an environment variable names when it can run here (a COMSPEC written for DOS,
// "C:\COMMAND.COM", cannot), else `fallback`.
std::string runnableOr(const char* name, const std::string& fallback) {
  const std::string program = environmentOr(name, "");
  return !program.empty() && runnable(program) ? program : fallback;
}

std::string trimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool isInteractive(const std::string& commandLine) {
  const std::string trimmed = trimBlanks(commandLine);
  return trimmed.empty() || equalFolded(trimmed, "COMMAND");
}

bool entryExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The directory part of a POSIX path ("." for a bare name).
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The entry of `directory` whose name equals `name` but for case; the smallest one if several do,
// "" if none does.
std::string findFoldedEntry(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    if (equalFolded(candidate, name) && (found.empty() || candidate < found)) found = candidate;
  }
  closedir(dir);
  return found;
}

bool isRegularEntry(const std::string& directory, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  struct stat info {};
  const std::string path = directory + "/" + entry.d_name;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isPlainName(const std::string& pattern) {
  return !pattern.empty() && pattern.find_first_of("*?") == std::string::npos;
}

// The bare names of the ordinary files in `directory` that match `pattern`. A wildcard pattern
// lists the 8.3 names a DOS directory would hold; dot-files are the hidden files of POSIX and never
// match one. A plain name matches the file of that name in any case, whatever its form.
std::vector<std::string> matchingFiles(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  const bool plain = isPlainName(pattern);
  while (const dirent* entry = readdir(dir)) {
    const bool matches = plain ? equalFolded(pattern, entry->d_name)
                               : entry->d_name[0] != '.' && matchesWildcard(pattern, entry->d_name);
    if (matches && isRegularEntry(directory, *entry)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// Empty names and names holding wildcards cannot be opened.
void checkFileName(const std::string& name, const char* operation) {
  if (trimBlanks(name).empty() || name.find_first_of("*?") != std::string::npos) {
    throw HostError(error::kBadFileName, operation, name);
  }
}

int inputOpenError(int cause, const std::string& path) {
  switch (cause) {
    case ENOENT: return isDirectory(parentOf(path)) ? error::kFileNotFound : error::kPathNotFound;
    case ENOTDIR: return error::kPathNotFound;
    case ENAMETOOLONG: return error::kBadFileName;
    case EIO: return error::kDeviceIo;
    default: return error::kPathFileAccess;
  }
}

int outputOpenError(int cause) {
  switch (cause) {
    case ENOENT:
    case ENOTDIR: return error::kPathNotFound;
    case ENOSPC:
    case EDQUOT: return error::kDiskFull;
    case ENAMETOOLONG: return error::kBadFileName;
    case EIO: return error::kDeviceIo;
    case ENXIO: return error::kDeviceUnavailable;  // a named pipe that nobody reads, a device gone
    default: return error::kPathFileAccess;
  }
}

int writeError(int cause) { return (cause == ENOSPC || cause == EDQUOT) ? error::kDiskFull : error::kDeviceIo; }

// Whether the effective user may write `path`, by the file's protection (root always may).
bool mayWrite(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Whether a failure says the user may not do this here, rather than that it went wrong.
bool isRefusal(int cause) { return cause == EACCES || cause == EPERM || cause == EROFS; }

// Whether the file `existing` at `target` can be replaced by a new file renamed over it without
// anyone noticing but by its inode: a regular file with no other hard link, owned by the user, in a
// directory the user may write. Its group and mode are given to the new file by takeOver.
bool replaceableWhole(const std::string& target, const struct stat& existing) {
  return S_ISREG(existing.st_mode) && existing.st_nlink == 1 && existing.st_uid == geteuid() &&
         faccessat(AT_FDCWD, parentOf(target).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Gives the new file `fd` the group and mode of the file it replaces; false when the group cannot
// be given (the user is not in it), and the file must be written in place instead.
bool takeOver(int fd, const struct stat& existing) {
  struct stat created {};
  if (fstat(fd, &created) != 0) return false;
  if (created.st_gid != existing.st_gid && fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) return false;
  // After the group: a change of owner or group may clear the set-id bits.
  return fchmod(fd, existing.st_mode & 07777) == 0;
}

// The file that `path` names when it is a link (or a path through one): the one a save writes.
std::string linkTarget(std::string path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  return path;
}

// The name the new file is made under, beside `target`, hidden, with the six letters mkostemp fills.
std::string temporaryNameBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, base) + "." + target.substr(base) + ".pxread-XXXXXX";
}

// mkostemp makes the file for the user alone; a file that did not exist gets the mode that
// creating it by its name would have given it.
void giveCreatedMode(int fd) {
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

}  // namespace

std::string programDirectory() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return parentOf(path);
}

std::string changeDirectory(const std::string& directory) {
  if (chdir(directory.c_str()) == 0) return {};
  return std::strerror(errno);
}

PosixHost::PosixHost(console::Console& console, std::string baseDirectory)
    : console_(console), baseDirectory_(std::move(baseDirectory)) {}

PosixHost::~PosixHost() {
  finishCommand();
  closeInput();
  try {
    closeOutput();
  } catch (const HostError&) {
    // The program is ending anyway; nothing is left to report the failure to.
  }
}

// ---- Paths ----

std::string PosixHost::resolvePath(const std::string& dosName, const char* operation) const {
  const std::optional<std::string> mapped = toPosixPath(dosName);
  if (!mapped) throw HostError(error::kDeviceUnavailable, operation, dosName);
  const std::string& path = *mapped;
  const bool absolute = !path.empty() && path.front() == '/';
  std::string resolved = absolute || baseDirectory_.empty() ? std::string() : baseDirectory_ + "/";
  if (entryExists(resolved + path)) return resolved + path;

  // Some component differs in case: walk the path, looking each one up in its directory.
  if (absolute) resolved = "/";
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (!component.empty()) {
      std::string chosen = component;
      if (component != "." && component != ".." && !entryExists(resolved + component)) {
        const std::string folded = findFoldedEntry(resolved, component);
        if (!folded.empty()) chosen = folded;
      }
      resolved += chosen;
      if (end < path.size()) resolved += '/';
    }
    start = end + 1;
  }
  return resolved;
}

// ---- Commands ----

namespace {

// The program file a command name stands for in `path`, as /bin/sh finds it; nothing when it is
// not found or a relative directory of the PATH would have to be searched (the shell would look
// there from the command's own directory).
std::optional<std::string> programInPath(const std::string& name, std::string_view path) {
  for (;;) {
    const std::size_t colon = path.find(':');
    const std::string_view dir = path.substr(0, colon);
    if (dir.empty() || dir.front() != '/') return std::nullopt;
    std::string candidate = std::string(dir) + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    path.remove_prefix(colon + 1);
  }
}

// Starts a simple command directly; -1 when the shell has to run it after all (the program is not
// found, or it is no program the system can start, such as a script without "#!", which the
// shell runs itself).
pid_t startSimpleCommand(SpawnSetup& setup, const SimpleCommand& command) {
  const std::string& name = command.words.front();
  if (name.find('/') != std::string::npos) return -1;
  const std::optional<std::string> program = programInPath(name, setup.childPath());
  if (!program) return -1;
  if (command.outputToNul) setup.openOn(1, kDevNull, O_WRONLY);
  int cause = 0;
  // When it fails the shell starts with that redirection too, which its line asks for anyway.
  return setup.startAt(*program, command.words, cause);
}

// How a command line is run: by the interpreter, whose name is the first argument, or (a simple
// command) by starting its program directly.
struct Invocation {
  bool interactive = false;  // the line asks for an interactive shell
  std::vector<std::string> args;
  std::optional<SimpleCommand> simple;
};

Invocation invocationOf(const std::string& commandLine) {
  Invocation command;
  command.interactive = isInteractive(commandLine);
  const std::string interpreter = command.interactive ? runnableOr("COMSPEC", runnableOr("SHELL", kDefaultInterpreter))
                                                      : runnableOr("COMSPEC", kDefaultInterpreter);
  command.args = {interpreter};
  if (!command.interactive) {
    // The line runs in full: a POSIX shell has no 124-character limit on its command line.
    command.args.insert(command.args.end(), {"-c", rewriteNulRedirections(commandLine)});
  }
  // A simple command ("cmodtsr 'song' > nul", twice for every music key) is started as /bin/sh
  // would start it, without the shell in between, which would double the cost of every command.
  if (!command.interactive && interpreter == kDefaultInterpreter) command.simple = simpleCommand(commandLine);
  return command;
}

// Starts `command` and waits for it, with the terminal handed to it when `handOver`, and Ctrl-C
// and Ctrl-\ ignored meanwhile; afterwards the terminal is the reader's again. A silent program
// started directly is left to finish, its process in `unfinished`. The cause of a failure to start
// the interpreter, or 0.
int startAndWait(console::Console& console, const Invocation& command, SpawnSetup& setup, bool silent, bool handOver,
                 pid_t& unfinished) {
  int cause = 0;
  IgnoredSignals ignored{SIGINT, SIGQUIT};
  if (handOver) console.handOver();
  pid_t pid = -1;
  if (command.simple) pid = startSimpleCommand(setup, *command.simple);
  // A silent program started directly (the music player, which returns at once leaving the
  // song playing) is not waited for here: it finishes while the reader goes on (a thread of the
  // host's reaps it), and the next command waits for it first, so that commands still run one
  // after the other.
  const bool waitLater = silent && !handOver && pid >= 0;
  if (pid < 0) pid = setup.start(command.args, cause);
  if (handOver && pid >= 0) console.childStarted(pid);
  if (waitLater)
    unfinished = pid;
  else if (pid >= 0)
    waitFor(pid);
  if (handOver) console.childStarted(0);
  reclaimTerminal();
  if (handOver) console.takeBack();
  return cause;
}

// A thread that waits for child `pid`, so that it is reaped as soon as it ends rather than left a
// zombie until the next command. Every signal is blocked on it: the reader's handlers (the
// terminal's restore, ncurses' resize and stop) run on the reader's own thread. Nothing when no
// thread can be started.
std::optional<std::thread> waiterFor(pid_t pid) {
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  std::optional<std::thread> waiter;
  try {
    waiter.emplace([pid] { waitFor(pid); });
  } catch (const std::system_error&) {
    waiter.reset();
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return waiter;
}

}  // namespace

void PosixHost::shell(const std::string& commandLine) { runCommand(commandLine, false); }

void PosixHost::shellSilently(const std::string& commandLine) { runCommand(commandLine, true); }

void PosixHost::finishCommand() {
  if (unfinishedCommand_ < 0) return;
  if (commandWaiter_.joinable())
    commandWaiter_.join();
  else
    waitFor(unfinishedCommand_);
  unfinishedCommand_ = -1;
}

// The silent command left to finish is waited for on a thread of its own; where none can be
// started, the next command waits for it.
void PosixHost::reapWhenFinished() {
  if (unfinishedCommand_ < 0) return;
  if (std::optional<std::thread> waiter = waiterFor(unfinishedCommand_)) commandWaiter_ = std::move(*waiter);
}

void PosixHost::runCommand(const std::string& commandLine, bool silent) {
  finishCommand();
  const Invocation command = invocationOf(commandLine);
  const bool interactive = command.interactive;
  const std::string& interpreter = command.args.front();

  SpawnSetup setup;
  // The hint above an interactive shell names EXIT; the shell is taught the word.
  std::optional<ExitWord> exitWord;
  if (interactive) {
    exitWord.emplace(interpreter);
    setup.setVariables(exitWord->variables());
  }
  // Commands run while the screen shows the other page (the music player) must not disturb it.
  const bool quiet = silent || console_.activePage() != console_.visiblePage();
  if (quiet) setup.silence();
  if (!baseDirectory_.empty()) setup.changeDirectory(baseDirectory_);
  setup.appendToPath(commandDirectory_);
  const bool handOver = !quiet && console_.fullScreen();

  const int cause = startAndWait(console_, command, setup, silent, handOver, unfinishedCommand_);
  reapWhenFinished();
  if (cause != 0) throw HostError(error::kFileNotFound, "shell", interpreter);
}

// ---- Directory search ----

std::string PosixHost::findFirst(const std::string& pattern) {
  matches_.clear();
  nextMatch_ = 0;
  const PatternParts parts = splitPattern(pattern);
  std::string directory = parts.directory.empty() ? baseDirectory_ : resolvePath(parts.directory, "find first");
  if (directory.empty()) directory = ".";
  matches_ = matchingFiles(directory, parts.name);
  // A POSIX directory has no stable order of its own; ascending name order, case folded, stands
  // in for the order of the DOS directory so that every run lists the same files the same way.
  std::sort(matches_.begin(), matches_.end(),
            [](const std::string& a, const std::string& b) { return lessFolded(a, b); });
  return findNext();
}

std::string PosixHost::findNext() {
  if (nextMatch_ >= matches_.size()) return {};
  return matches_[nextMatch_++];
}

// ---- Input channel ----

// A name that stands on disk as written (as discovery's names do) is opened at once; only when
// that finds nothing are its components looked up case-insensitively.
int PosixHost::openReadable(const std::string& name, const char* operation, struct stat& info) const {
  checkFileName(name, operation);
  if (classifyName(name).kind != NameKind::kFile) throw HostError(error::kDeviceUnavailable, operation, name);
  const std::optional<std::string> mapped = toPosixPath(name);
  if (!mapped) throw HostError(error::kDeviceUnavailable, operation, name);
  const bool relative = !baseDirectory_.empty() && !mapped->starts_with('/');
  int fd = open(relative ? (baseDirectory_ + "/" + *mapped).c_str() : mapped->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    const std::string path = resolvePath(name, operation);
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw HostError(inputOpenError(errno, path), operation, name);
  }
  if (fd < 0) throw HostError(inputOpenError(errno, *mapped), operation, name);
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    throw HostError(error::kPathFileAccess, operation, name);
  }
  return fd;
}

void PosixHost::openInput(const std::string& name) {
  static constexpr const char* kOperation = "open input";
  if (inputOpen()) throw HostError(error::kFileAlreadyOpen, kOperation, name);
  struct stat info {};
  const int fd = openReadable(name, kOperation, info);
  // Not zero-filled: a page of the buffer becomes resident only when a read fills it, and
  // discovery reads no more than the first small chunk of each issue.
  if (!inputBuffer_) inputBuffer_ = std::make_unique_for_overwrite<char[]>(kInputChunk);
  inputFd_ = fd;
  inputName_ = name;
  inputPos_ = inputEnd_ = 0;
  inputEnded_ = false;
  nextChunk_ = kFirstInputChunk;
  fileOffset_ = bufferOffset_ = 0;
}

// Reads the next chunk into the buffer; false when the file has nothing more. A Ctrl-Z ends the
// file: the chunk is cut before it and nothing after it is read.
bool PosixHost::fillInput() {
  inputPos_ = inputEnd_ = 0;
  bufferOffset_ = fileOffset_;
  if (inputEnded_) return false;
  return readInputAfter(0, nextChunk_);
}

// Moves what is left of the buffer to its start and reads after it as far as the buffer goes;
// false when nothing more came (the end of the file, a Ctrl-Z, or a buffer already full).
bool PosixHost::topUpInput() {
  const std::size_t left = inputEnd_ - inputPos_;
  if (inputEnded_ || left == kInputChunk) return false;
  std::memmove(inputBuffer_.get(), inputBuffer_.get() + inputPos_, left);
  bufferOffset_ += inputPos_;
  inputPos_ = 0;
  inputEnd_ = left;
  return readInputAfter(left, kInputChunk - left);
}

// Reads up to `want` bytes of the file into the buffer after its first `kept`, which stay; false
// when none came. A Ctrl-Z ends the file there.
bool PosixHost::readInputAfter(std::size_t kept, std::size_t want) {
  ssize_t count = 0;
  do {
    count = read(inputFd_, inputBuffer_.get() + kept, want);
  } while (count < 0 && errno == EINTR);
  nextChunk_ = kInputChunk;
  if (count < 0) throw HostError(error::kDeviceIo, "read input", inputName_);
  if (count == 0) {
    inputEnded_ = true;
    return false;
  }
  bytesRead_ += static_cast<std::uint64_t>(count);
  fileOffset_ += static_cast<std::uint64_t>(count);
  const auto size = static_cast<std::size_t>(count);
  const void* ctrlZ = std::memchr(inputBuffer_.get() + kept, kCtrlZ, size);
  inputEnd_ = ctrlZ ? static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - inputBuffer_.get()) : kept + size;
  if (ctrlZ) inputEnded_ = true;
  return inputEnd_ > kept;
}

bool PosixHost::viewLines(std::string_view& lines) {
  lines = {};
  if (!inputOpen()) return false;
  if (inputPos_ == inputEnd_ && !fillInput()) return false;
  for (;;) {
    const char* begin = inputBuffer_.get() + inputPos_;
    const std::size_t available = inputEnd_ - inputPos_;
    if (const void* lineFeed = memrchr(begin, '\n', available)) {
      lines = std::string_view(begin, static_cast<std::size_t>(static_cast<const char*>(lineFeed) - begin) + 1);
      return true;
    }
    if (!topUpInput()) break;
  }
  // No line end in the buffer: the file's last line, or a line longer than the buffer.
  if (!inputEnded_) return false;
  lines = std::string_view(inputBuffer_.get() + inputPos_, inputEnd_ - inputPos_);
  return !lines.empty();
}

bool PosixHost::readLine(std::string& line) {
  line.clear();
  if (!inputOpen()) return false;
  bool started = false;  // a last line without LF is still a line
  for (;;) {
    if (inputPos_ == inputEnd_ && !fillInput()) return started;
    const char* begin = inputBuffer_.get() + inputPos_;
    const std::size_t available = inputEnd_ - inputPos_;
    const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', available));
    if (lineFeed == nullptr) {
      line.append(begin, available);
      inputPos_ = inputEnd_;
      started = true;
      continue;
    }
    const auto length = static_cast<std::size_t>(lineFeed - begin);
    line.append(begin, length);
    inputPos_ += length + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
}

// What the buffer holds, then the rest of the file read straight into `text`, as much as the file
// holds past the read offset in one read; what a file that grew or tells no size holds past that
// comes through the buffer. The storage `text` brings is written over, not cleared first, so that
// a string kept from one file to the next is not filled with zeros before every read.
bool PosixHost::readText(std::string& text) {
  if (!inputOpen()) {
    text.clear();
    return false;
  }
  std::size_t used = inputEnd_ - inputPos_;
  if (text.size() < used) text.resize(used);
  std::memcpy(text.data(), inputBuffer_.get() + inputPos_, used);
  inputPos_ = inputEnd_;
  struct stat info {};
  const off_t offset = inputEnded_ ? -1 : lseek(inputFd_, 0, SEEK_CUR);
  if (offset >= 0 && fstat(inputFd_, &info) == 0 && info.st_size > offset) {
    const auto want = static_cast<std::size_t>(info.st_size - offset);
    if (text.size() < used + want) text.resize(used + want);
    ssize_t count = 0;
    do {
      count = read(inputFd_, text.data() + used, want);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
      text.resize(used);
      throw HostError(error::kDeviceIo, "read input", inputName_);
    }
    bytesRead_ += static_cast<std::uint64_t>(count);
    fileOffset_ += static_cast<std::uint64_t>(count);
    const auto size = static_cast<std::size_t>(count);
    // A Ctrl-Z ends the file: the text is cut before it and nothing after it is read.
    const void* ctrlZ = std::memchr(text.data() + used, kCtrlZ, size);
    used = ctrlZ ? static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - text.data()) : used + size;
    if (ctrlZ || count == 0) inputEnded_ = true;
  }
  text.resize(used);
  while (fillInput()) {
    text.append(inputBuffer_.get(), inputEnd_);
    inputPos_ = inputEnd_;
  }
  return !text.empty();
}

// The file's size plus one byte in the first read, so that the second sees its end; a file that
// grew meanwhile is read on to its end.
void PosixHost::readWholeText(const std::string& name, std::string& text) {
  struct stat info {};
  const int fd = openReadable(name, "open input", info);
  const std::size_t size = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  if (text.capacity() < size + 1) {
    // New storage with room to spare, so that the next file, a little larger, fits in it too;
    // what the old storage held is not copied.
    text.clear();
    text.reserve(size + size / 16);
  }
  if (text.size() < size + 1) text.resize(size + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(used + kInputChunk);
    const ssize_t count = read(fd, text.data() + used, text.size() - used);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      close(fd);
      text.clear();
      throw HostError(error::kDeviceIo, "read input", name);
    }
    if (count == 0) break;
    used += static_cast<std::size_t>(count);
  }
  close(fd);
  // A Ctrl-Z ends the file.
  const void* ctrlZ = std::memchr(text.data(), kCtrlZ, used);
  text.resize(ctrlZ ? static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - text.data()) : used);
}

// Each call opens, reads and closes a descriptor of its own and changes no member of the host.
int PosixHost::wholeTextReaders() const { return std::numeric_limits<int>::max(); }

bool PosixHost::viewLine(std::string_view& line) {
  if (inputOpen() && inputPos_ < inputEnd_) {
    const char* begin = inputBuffer_.get() + inputPos_;
    const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', inputEnd_ - inputPos_));
    if (lineFeed != nullptr) {
      auto length = static_cast<std::size_t>(lineFeed - begin);
      inputPos_ += length + 1;
      if (length > 0 && begin[length - 1] == '\r') --length;
      line = std::string_view(begin, length);
      return true;
    }
  }
  const bool read = readLine(spanningLine_);
  line = spanningLine_;
  return read;
}

bool PosixHost::skipLines(int count) {
  for (int k = 0; k < count; ++k) {
    if (!inputOpen()) return false;
    bool started = false;  // a last line without LF is still a line
    for (;;) {
      if (inputPos_ == inputEnd_ && !fillInput()) {
        if (!started) return false;
        break;
      }
      const char* begin = inputBuffer_.get() + inputPos_;
      const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', inputEnd_ - inputPos_));
      if (lineFeed != nullptr) {
        inputPos_ += static_cast<std::size_t>(lineFeed - begin) + 1;
        break;
      }
      inputPos_ = inputEnd_;
      started = true;
    }
  }
  return true;
}

void PosixHost::seekInput(std::uint64_t offset) {
  if (!inputOpen()) return;
  if (lseek(inputFd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    throw HostError(error::kDeviceIo, "seek input", inputName_);
  inputPos_ = inputEnd_ = 0;
  inputEnded_ = false;
  fileOffset_ = bufferOffset_ = offset;
}

bool PosixHost::endOfInput() {
  if (!inputOpen()) return true;
  return inputPos_ == inputEnd_ && !fillInput();
}

void PosixHost::closeInput() {
  if (!inputOpen()) return;
  close(inputFd_);
  inputFd_ = -1;
  inputPos_ = inputEnd_ = 0;
  inputEnded_ = false;
}

// ---- Output channel ----

void PosixHost::checkOutputFree(const std::string& name) const {
  static constexpr const char* kOperation = "open output";
  if (outputFd_ >= 0) throw HostError(error::kFileAlreadyOpen, kOperation, name);
  checkFileName(name, kOperation);
}

void PosixHost::openOutput(const std::string& name) {
  checkOutputFree(name);
  const DeviceName device = classifyName(name);
  switch (device.kind) {
    case NameKind::kFile: openOutputFile(name); break;
    case NameKind::kPrinter: startSpooler(device.raw, name); break;
    case NameKind::kUnavailableDevice: throw HostError(error::kDeviceUnavailable, "open output", name);
  }
  outputName_ = name;
  outputBuffer_.clear();
}

// A name that is no printer is never opened as a file here: printing makes no file.
void PosixHost::openPrinter(const std::string& device) {
  checkOutputFree(device);
  const DeviceName kind = classifyName(device);
  if (kind.kind != NameKind::kPrinter) throw HostError(error::kDeviceUnavailable, "open printer", device);
  startSpooler(kind.raw, device);
  outputName_ = device;
  outputBuffer_.clear();
}

// A file is written beside its target under a temporary name and renamed over it when it has
// been closed, so that a save that fails part-way leaves the earlier file as it was. That is done
// only where the renamed file is the old one again to everyone else: see replaceableWhole. Any
// other file that the user may write is emptied and written in place, so that a save never changes
// who owns a file nor cuts a hard link; a file that the user may not write is refused as it would
// be by an open in place (the rename must not go round its protection). A link is followed, so the
// file it names is written rather than the link; a target that is no regular file (a device, a
// pipe) is written directly.
void PosixHost::openOutputFile(const std::string& name) {
  static constexpr const char* kOperation = "open output";
  const std::string target = linkTarget(resolvePath(name, kOperation));
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw HostError(error::kPathFileAccess, kOperation, name);
  if (exists && !mayWrite(target)) throw HostError(outputOpenError(errno), kOperation, name);
  lineEnd_ = "\n";
  if (exists && !replaceableWhole(target, existing)) {
    openInPlace(target, name);
    return;
  }
  std::string temp = temporaryNameBeside(target);
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int cause = errno;
    if (!exists || !isRefusal(cause)) throw HostError(outputOpenError(cause), kOperation, name);
    openInPlace(target, name);
    return;
  }
  if (exists && !takeOver(fd, existing)) {
    close(fd);
    unlink(temp.c_str());
    openInPlace(target, name);
    return;
  }
  if (!exists) giveCreatedMode(fd);
  outputFd_ = fd;
  outputTemp_ = temp;
  outputTarget_ = target;
}

// Opened without waiting: a named pipe that nobody reads would otherwise hold the reader until
// somebody does. Writing then waits as on any other file.
void PosixHost::openInPlace(const std::string& target, const std::string& name) {
  const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw HostError(outputOpenError(errno), "open output", name);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  outputFd_ = fd;
}

// A printer is a pipe into the CUPS client `lp`, which queues what it reads on the default
// printer; "-o raw" passes the bytes to the printer unfiltered.
void PosixHost::startSpooler(bool raw, const std::string& name) {
  static constexpr const char* kOperation = "open output";
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw HostError(error::kDeviceIo, kOperation, name);
  SpawnSetup setup;
  setup.duplicate(ends[0], 0);
  setup.openOn(1, kDevNull, O_WRONLY);
  setup.duplicate(1, 2);
  std::vector<std::string> args{"lp"};
  if (raw) args.insert(args.end(), {"-o", "raw"});
  int cause = 0;
  const pid_t pid = setup.start(args, cause);
  close(ends[0]);
  if (pid < 0) {
    close(ends[1]);
    throw HostError(error::kDeviceUnavailable, kOperation, name);
  }
  outputFd_ = ends[1];
  printerPid_ = pid;
  lineEnd_ = "\r\n";
}

void PosixHost::writeLine(std::string_view line) {
  if (outputFd_ < 0) throw HostError(error::kInternalError, "write output", std::string(line));
  outputBuffer_.append(line);
  outputBuffer_.append(lineEnd_);
  if (outputBuffer_.size() >= kOutputChunk) flushOutput();
}

// Writes the collected lines. A printer whose `lp` has gone makes the write fail with EPIPE; the
// signal that would come with it is ignored meanwhile so that only the error number reports it.
void PosixHost::flushOutput() {
  IgnoredSignals ignored{SIGPIPE};
  std::size_t done = 0;
  while (done < outputBuffer_.size()) {
    const ssize_t count = write(outputFd_, outputBuffer_.data() + done, outputBuffer_.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      const int cause = count < 0 ? errno : ENOSPC;
      const std::string name = outputName_;
      abandonOutput();
      throw HostError(writeError(cause), "write output", name);
    }
    done += static_cast<std::size_t>(count);
  }
  outputBuffer_.clear();
}

// Closes the channel after a failure without writing anything more.
void PosixHost::abandonOutput() {
  outputBuffer_.clear();
  if (outputFd_ >= 0) close(outputFd_);
  outputFd_ = -1;
  if (!outputTemp_.empty()) unlink(outputTemp_.c_str());
  outputTemp_.clear();
  if (printerPid_ >= 0) waitFor(printerPid_);
  printerPid_ = -1;
}

void PosixHost::closeOutput() {
  static constexpr const char* kOperation = "close output";
  if (outputFd_ < 0) return;
  flushOutput();
  const int closed = close(outputFd_);
  const int cause = closed != 0 ? errno : 0;
  outputFd_ = -1;
  if (printerPid_ >= 0) {
    const int status = waitFor(printerPid_);
    printerPid_ = -1;
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw HostError(error::kDeviceIo, kOperation, outputName_);
    }
    return;
  }
  if (closed != 0 && cause != EINTR) {
    if (!outputTemp_.empty()) unlink(outputTemp_.c_str());
    outputTemp_.clear();
    throw HostError(writeError(cause), kOperation, outputName_);
  }
  if (outputTemp_.empty()) return;
  const std::string temp = std::exchange(outputTemp_, {});
  if (rename(temp.c_str(), outputTarget_.c_str()) != 0) {
    const int renameCause = errno;
    unlink(temp.c_str());
    throw HostError(outputOpenError(renameCause), kOperation, outputName_);
  }
}

// The base directory stands for the working directory of a reader started there.
std::string PosixHost::collectionKey() const { return canonicalDirectory(baseDirectory_); }

std::string PosixHost::readStateFile(std::string_view name) { return host::readStateFile(stateFilePath(name)); }

void PosixHost::replaceStateFile(std::string_view name, std::string_view bytes) {
  host::replaceStateFile(stateFilePath(name), bytes);
}

}  // namespace host
