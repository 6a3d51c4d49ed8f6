/*
 * The terminal backend's signal handlers and the record they give the terminal back from.
 */
#include "console/terminal_restore.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace console::terminal_restore {

namespace {

// What a signal handler needs to give the terminal back. Filled before full-screen mode starts;
// `armed` says whether the terminal currently needs it.
struct RestoreRecord {
  volatile std::sig_atomic_t armed = 0;
  volatile std::sig_atomic_t childRunning = 0;
  volatile std::sig_atomic_t childPid = 0;  // the child program the terminal is handed to, 0 if none
  int outputFd = -1;
  int inputFd = -1;
  bool haveModes = false;
  termios modes{};
  char reset[256] = {};
  std::size_t resetLength = 0;
  char resume[64] = {};  // sent when the process is continued after Ctrl-Z
  std::size_t resumeLength = 0;
  char stop[32] = {};  // sent when Ctrl-Z stops the process
  std::size_t stopLength = 0;
  // While a line-mode key is awaited: the raw modes to put back when the process is continued
  // (the shell's job control restores its own modes on Ctrl-Z).
  volatile std::sig_atomic_t lineModeKeyWait = 0;
  termios lineModeRaw{};
  // SIGWINCH and SIGCONT signals so far: after each the terminal's size may have changed (a resize
  // while the reader was stopped went to the shell).
  volatile std::sig_atomic_t sizeSignals = 0;
  // The read end of a pipe that gets a byte with each of them, so that a wait for a key can wait
  // for them too (-1 until the handlers are installed); the write end.
  int sizeSignalRead = -1;
  int sizeSignalWrite = -1;
  // While the wait for the next key blocks in read() on `keyReadFd`: a resize or continue signal
  // makes that descriptor non-blocking, so that the read returns at once, and notes that it did.
  volatile std::sig_atomic_t keyReadArmed = 0;
  volatile std::sig_atomic_t keyReadFd = -1;
  volatile std::sig_atomic_t nonBlockingSet = 0;
};

RestoreRecord gRestore;

// Ends the key read: its descriptor becomes non-blocking, so that a read() about to start or
// blocked now (restarted after the handler) returns EAGAIN. Left alone when something else had
// made it non-blocking already: the wait then finds no note and waits another way.
void endKeyRead() {
  if (!gRestore.keyReadArmed || gRestore.nonBlockingSet) return;
  const int fd = static_cast<int>(gRestore.keyReadFd);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return;
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) gRestore.nonBlockingSet = 1;
}

// Makes the key read's descriptor blocking again if endKeyRead made it non-blocking. The open
// file is the shell's too: no shell or child may get it non-blocking.
void clearNonBlocking() {
  if (!gRestore.nonBlockingSet) return;
  const int fd = static_cast<int>(gRestore.keyReadFd);
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  gRestore.nonBlockingSet = 0;
}

// One resize or continue signal more: counted, told to a wait for input through the pipe (a full
// pipe already tells it), and ends a key read.
void countSizeSignal() {
  const int saved = errno;
  gRestore.sizeSignals = gRestore.sizeSignals + 1;
  if (gRestore.sizeSignalWrite >= 0) {
    const char byte = 0;
    ssize_t ignored = write(gRestore.sizeSignalWrite, &byte, 1);
    (void)ignored;
  }
  endKeyRead();
  errno = saved;
}

void restoreTerminal() {
  // The key read is over first: a resize or continue signal during the restore would otherwise
  // make the tty non-blocking again after it, and the shell would get it so.
  gRestore.keyReadArmed = 0;
  clearNonBlocking();
  if (!gRestore.armed) return;
  gRestore.armed = 0;
  if (gRestore.resetLength > 0) {
    ssize_t ignored = write(gRestore.outputFd, gRestore.reset, gRestore.resetLength);
    (void)ignored;
  }
  if (gRestore.haveModes) tcsetattr(gRestore.inputFd, TCSANOW, &gRestore.modes);
}

void reraiseWithDefault(int sig) {
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The reader ends while a child program has the terminal (an interactive shell that made itself
// the terminal's foreground group): the terminal is taken back first, or restoring its modes
// would stop the reader with SIGTTOU, and the child is ended too. An interactive shell ignores
// SIGTERM, so it also gets the hang-up it would get from a closed terminal.
void endChild(int sig) {
  const pid_t pid = static_cast<pid_t>(gRestore.childPid);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, nullptr);
  if (gRestore.inputFd >= 0) tcsetpgrp(gRestore.inputFd, getpgrp());
  for (pid_t target : {pid, static_cast<pid_t>(-pid)}) {
    kill(target, sig);
    kill(target, SIGHUP);
    kill(target, SIGCONT);
  }
}

extern "C" void onTerminationSignal(int sig) {
  // A child program owns the keyboard: its Ctrl-C and Ctrl-\ are for it, as with system().
  if (gRestore.childRunning && (sig == SIGINT || sig == SIGQUIT)) return;
  if (gRestore.childRunning && gRestore.childPid > 0) endChild(sig);
  if (!gRestore.armed) {
    reraiseWithDefault(sig);
    return;
  }
  // Die by the signal itself, so that a calling script sees how the reader ended.
  restoreTerminal();
  reraiseWithDefault(sig);
}

extern "C" void onCrashSignal(int sig) {
  restoreTerminal();
  reraiseWithDefault(sig);
}

// ncurses' own Ctrl-Z handling gives back the tty modes and the screen on continuing, but not the
// keypad's application mode, without which the cursor keys arrive as plain Esc sequences.
// A resize while the reader was stopped went to the shell, not to the reader. Shortly after it
// continues (when it waits for a key again, inside ncurses' read), an alarm raises SIGWINCH:
// ncurses then reports the resize from its wait, and the page is drawn for the size it has now.
extern "C" void onResizeAlarm(int) {
  if (gRestore.armed && !gRestore.childRunning) raise(SIGWINCH);
}

extern "C" void onContinueSignal(int) {
  if (gRestore.armed && !gRestore.childRunning) {
    itimerval shortly{};
    shortly.it_value.tv_usec = 50000;
    setitimer(ITIMER_REAL, &shortly, nullptr);
  }
  if (gRestore.lineModeKeyWait) {
    tcsetattr(gRestore.inputFd, TCSANOW, &gRestore.lineModeRaw);
  } else if (gRestore.armed && !gRestore.childRunning && gRestore.resumeLength > 0) {
    ssize_t ignored = write(gRestore.outputFd, gRestore.resume, gRestore.resumeLength);
    (void)ignored;
  }
  // Counted last: in a key read the count makes the tty non-blocking, and the output shares its
  // open file, so the write above is made while it still blocks.
  countSizeSignal();
}

extern "C" void restoreAtExit() { restoreTerminal(); }

// ncurses' Ctrl-Z handler, which onStopSignal calls after its own part.
void (*gCursesStopHandler)(int) = nullptr;

// ncurses leaves full screen before the process stops, but knows nothing of bracketed paste: left
// on, the shell would get every paste wrapped in markers (and a shell that does not expect them
// shows them as text).
//
// A key read in progress is set aside while the process is stopped: the shell gets its tty
// blocking, and ncurses writes its modes after continuing while it still blocks. The read is
// ended afterwards, as the continue signal would have ended it.
extern "C" void onStopSignal(int sig) {
  const int saved = errno;
  const std::sig_atomic_t keyRead = gRestore.keyReadArmed;
  gRestore.keyReadArmed = 0;
  clearNonBlocking();
  if (gRestore.armed && !gRestore.childRunning && gRestore.stopLength > 0) {
    ssize_t ignored = write(gRestore.outputFd, gRestore.stop, gRestore.stopLength);
    (void)ignored;
  }
  if (gCursesStopHandler) gCursesStopHandler(sig);
  gRestore.keyReadArmed = keyRead;
  endKeyRead();
  errno = saved;
}

void installHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  // Leave alone a disposition the program was started with (nohup's ignored SIGHUP).
  if (old.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

}  // namespace

void installSignalHandlersOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    gRestore.sizeSignalRead = ends[0];
    gRestore.sizeSignalWrite = ends[1];
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) installHandler(sig, onTerminationSignal, 0);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    installHandler(sig, onCrashSignal, SA_RESETHAND | SA_NODEFER);
  installHandler(SIGCONT, onContinueSignal, SA_RESTART);
  // Not restarted: the alarm is to end ncurses' wait for a key, so that it looks at the size.
  installHandler(SIGALRM, onResizeAlarm, 0);
  std::atexit(restoreAtExit);
}

void arm(int inputFd, int outputFd, const std::string& reset, const termios* modes, const std::string& resume,
         const std::string& stop) {
  gRestore.armed = 0;
  gRestore.resumeLength = std::min(resume.size(), sizeof gRestore.resume);
  std::memcpy(gRestore.resume, resume.data(), gRestore.resumeLength);
  gRestore.stopLength = std::min(stop.size(), sizeof gRestore.stop);
  std::memcpy(gRestore.stop, stop.data(), gRestore.stopLength);
  gRestore.inputFd = inputFd;
  gRestore.outputFd = outputFd;
  gRestore.haveModes = modes != nullptr;
  if (modes) gRestore.modes = *modes;
  gRestore.resetLength = std::min(reset.size(), sizeof gRestore.reset);
  std::memcpy(gRestore.reset, reset.data(), gRestore.resetLength);
  gRestore.armed = 1;
}

void disarm() {
  clearNonBlocking();
  gRestore.armed = 0;
}

// Disarmed while the bytes change, so that a signal in between never sends half of them.
void setResume(const std::string& resume) {
  const std::sig_atomic_t armed = gRestore.armed;
  gRestore.armed = 0;
  gRestore.resumeLength = std::min(resume.size(), sizeof gRestore.resume);
  std::memcpy(gRestore.resume, resume.data(), gRestore.resumeLength);
  gRestore.armed = armed;
}

void disarmFor(int outputFd) {
  clearNonBlocking();
  if (gRestore.outputFd == outputFd) gRestore.armed = 0;
}

// Puts onStopSignal in front of the handler ncurses installed in newterm. ncurses' handler puts
// back whatever handler it found when the process continues, so the wrapper stays in place.
void wrapStopHandler() {
  struct sigaction current {};
  if (sigaction(SIGTSTP, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO)) return;
  if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN || current.sa_handler == onStopSignal) return;
  gCursesStopHandler = current.sa_handler;
  current.sa_handler = onStopSignal;
  sigaction(SIGTSTP, &current, nullptr);
}

// ncurses' resize handler, which onResizeSignal calls after counting the signal.
void (*gCursesResizeHandler)(int) = nullptr;

extern "C" void onResizeSignal(int sig) {
  countSizeSignal();
  if (gCursesResizeHandler) gCursesResizeHandler(sig);
}

bool wrapResizeHandler() {
  struct sigaction current {};
  if (sigaction(SIGWINCH, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO)) return false;
  if (current.sa_handler == onResizeSignal) return true;
  if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) return false;
  gCursesResizeHandler = current.sa_handler;
  current.sa_handler = onResizeSignal;
  return sigaction(SIGWINCH, &current, nullptr) == 0;
}

long sizeSignals() { return gRestore.sizeSignals; }

int sizeSignalFd() { return gRestore.sizeSignalRead; }

// One read: a byte for each signal, and a wait that finds more left wakes once more for them.
void drainSizeSignalFd() {
  char bytes[256];
  if (gRestore.sizeSignalRead < 0) return;
  ssize_t ignored = read(gRestore.sizeSignalRead, bytes, sizeof bytes);
  (void)ignored;
}

void defaultStopHandling() { std::signal(SIGTSTP, SIG_DFL); }

void childRunning(bool running) {
  if (running) clearNonBlocking();
  gRestore.childRunning = running ? 1 : 0;
}

void armKeyRead(int inputFd) {
  gRestore.keyReadFd = inputFd;
  gRestore.keyReadArmed = 1;
}

bool disarmKeyRead() {
  gRestore.keyReadArmed = 0;
  if (!gRestore.nonBlockingSet) return false;
  clearNonBlocking();
  return true;
}

void childStarted(int pid) { gRestore.childPid = pid; }

void beginLineModeKeyWait(const termios& raw) {
  gRestore.lineModeRaw = raw;
  gRestore.lineModeKeyWait = 1;
}

void endLineModeKeyWait() { gRestore.lineModeKeyWait = 0; }

}  // namespace console::terminal_restore
