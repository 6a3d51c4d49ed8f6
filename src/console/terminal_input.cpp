/*
 * The ncurses backend's keys: the waits for input, the key decoder fed from the terminal, and the
 * key read of line mode.
 */
#include "console/terminal_screen.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "console/terminal_restore.h"

namespace console {

// The backend reads the keyboard itself: one read() takes whatever has arrived (a cursor key's
// three bytes, a whole paste), where ncurses would read it a byte at a time with a poll between,
// and the KeyDecoder makes keys of it. ncurses keeps only the tty and keypad modes.

// What the terminal's description binds to the keys the reader has, for sequences the parser
// does not know itself.
void bindTerminfoKeys(KeyDecoder& keys) {
  const struct {
    const char* name;
    KeyCode key;
  } named[] = {
      {"kcuu1", KeyCode::extended(scan::kUp)},     {"kcud1", KeyCode::extended(scan::kDown)},
      {"kcub1", KeyCode::extended(scan::kLeft)},   {"kcuf1", KeyCode::extended(scan::kRight)},
      {"khome", KeyCode::extended(scan::kHome)},   {"kend", KeyCode::extended(scan::kEnd)},
      {"kpp", KeyCode::extended(scan::kPgUp)},     {"knp", KeyCode::extended(scan::kPgDn)},
      {"kich1", KeyCode::extended(scan::kInsert)}, {"kdch1", KeyCode::extended(scan::kDelete)},
      {"kf1", KeyCode::extended(scan::kF1)},       {"kf2", KeyCode::extended(scan::kF1 + 1)},
      {"kf3", KeyCode::extended(scan::kF1 + 2)},   {"kf4", KeyCode::extended(scan::kF1 + 3)},
      {"kf5", KeyCode::extended(scan::kF5)},       {"ka1", KeyCode::extended(scan::kHome)},
      {"ka3", KeyCode::extended(scan::kPgUp)},     {"kc1", KeyCode::extended(scan::kEnd)},
      {"kc3", KeyCode::extended(scan::kPgDn)},     {"kent", KeyCode::character(kEnter)},
  };
  for (const auto& [name, key] : named) {
    const std::string sequence = capability(name);
    if (sequence.size() > 1 && sequence.front() == '\x1b' && !keyOfSequence(sequence)) keys.bindSequence(sequence, key);
  }
}

namespace {

enum class Wait { kInput, kTimeUp, kInterrupted };

// Waits at most `ms` milliseconds (-1: without limit) for input on `fd`. A resize or continue
// signal ends the wait: its handler makes the size signal descriptor readable, so that one that
// comes after the look at their count still ends the wait.
Wait waitForInput(int fd, int ms) {
  pollfd waits[2] = {{fd, POLLIN, 0}, {terminal_restore::sizeSignalFd(), POLLIN, 0}};
  const nfds_t count = waits[1].fd >= 0 ? 2 : 1;
  const int ready = poll(waits, count, ms);
  if (ready > 0 && count == 2 && (waits[1].revents & POLLIN)) {
    terminal_restore::drainSizeSignalFd();
    return Wait::kInterrupted;
  }
  if (ready > 0) return Wait::kInput;
  return ready == 0 ? Wait::kTimeUp : Wait::kInterrupted;
}

// What has arrived on `fd`, given to the decoder. False at the end of input.
bool readInput(Screen& s, int fd) {
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) s.keys.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// Whether a resize or continue signal came since the size was last asked for.
bool sizeSignalled(const Screen& s) { return s.resizesCounted && terminal_restore::sizeSignals() != s.sizeSignalsSeen; }

// A resize or continue signal since the size was last asked for: the page is drawn again for the
// size the terminal has now. The pipe's bytes of the signals seen are read first (a wait by poll
// would wake for them again), then the count is taken: a signal after the read leaves its byte.
void followSizeSignals(Screen& s, int outputFd) {
  if (!sizeSignalled(s)) return;
  terminal_restore::drainSizeSignalFd();
  s.sizeSignalsSeen = terminal_restore::sizeSignals();
  followTerminalSize(s, outputFd);
  repaintAfterResize(s);
}

enum class KeyRead { kInput, kInterrupted, kEnd, kWouldBlock };

// The wait for the next key when nothing is held: one blocking read(), with no poll before it.
// A resize or continue signal before the look at their count is seen by the look; one after it
// makes the tty non-blocking, so that the read returns at once or, blocked, when restarted. The
// page is not drawn while the read is armed: a signal then would make those writes non-blocking
// too (the tty's one open file). kWouldBlock: the tty was non-blocking without a signal of ours
// (another program sharing it made it so), and the wait is made by poll instead.
KeyRead readBlocking(Screen& s, int inputFd) {
  terminal_restore::armKeyRead(inputFd);
  if (sizeSignalled(s)) {
    terminal_restore::disarmKeyRead();
    return KeyRead::kInterrupted;
  }
  char buffer[4096];
  const ssize_t n = read(inputFd, buffer, sizeof buffer);
  const int error = errno;
  const bool signalled = terminal_restore::disarmKeyRead();
  if (n > 0) {
    s.keys.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    return KeyRead::kInput;
  }
  if (n == 0) return KeyRead::kEnd;
  if (error == EINTR || signalled) return KeyRead::kInterrupted;
  return error == EAGAIN ? KeyRead::kWouldBlock : KeyRead::kEnd;
}

// One key from the terminal: a key, nothing (unmapped, dropped while too small or while the mouse
// is off, a mouse event off the page, Ctrl-L, a resize), time up, or the end of input.
enum class ReadResult { kKey, kNothing, kTimeUp, kNoInput };

// Ctrl-L: something wrote to the terminal behind the backend's back (a save to /dev/tty, another
// program's message), so the whole page is drawn again, as after a resize, and no screen sees a
// key.
ReadResult takeKey(Screen& s, const TerminalKey& got, bool mouse, KeyCode& key) {
  if (got.repaint) {
    repaintAfterResize(s);
    return ReadResult::kNothing;
  }
  if (s.tooSmall) return ReadResult::kNothing;
  if (!got.key.isMouse()) {
    key = got.key;
    return ReadResult::kKey;
  }
  const std::optional<std::pair<int, int>> cell = pageCellOf(got.row, got.column, LINES, COLS);
  if (!mouse || !cell) return ReadResult::kNothing;
  key = KeyCode::mouse(got.key.scan, cell->first, cell->second);
  return ReadResult::kKey;
}

// Waits at most `ms` milliseconds (-1: without limit, 0: only what has arrived) for one key. The
// rest of a sequence or a paste that has begun is waited for within the decoder's patience (a
// paste only while a wait may last: a poll leaves it open). The wait for the next key (-1 with
// nothing held) is a blocking read alone; every other wait polls the tty and the size signal
// pipe.
ReadResult readKey(Screen& s, int inputFd, int outputFd, int ms, bool mouse, KeyCode& key) {
  using Clock = std::chrono::steady_clock;
  // Only a wait with a limit asks the clock: a wait for the next key (-1) or a look (0) needs no time.
  const Clock::time_point deadline = ms > 0 ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point{};
  for (;;) {
    followSizeSignals(s, outputFd);
    if (std::optional<TerminalKey> got = s.keys.next()) return takeKey(s, *got, mouse, key);
    if (ms < 0 && !s.keys.holding()) {
      const KeyRead read = readBlocking(s, inputFd);
      if (read == KeyRead::kEnd) return ReadResult::kNoInput;
      if (read != KeyRead::kWouldBlock) continue;
    }
    const bool partial = s.keys.partial() && (ms != 0 || s.keys.patienceMs() == kEscapeDelayMs);
    int wait = ms;
    if (partial) {
      wait = s.keys.patienceMs();
    } else if (ms > 0) {
      wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (wait <= 0) return ReadResult::kTimeUp;
    }
    switch (waitForInput(inputFd, wait)) {
      case Wait::kInput:
        if (!readInput(s, inputFd)) return ReadResult::kNoInput;
        break;
      case Wait::kTimeUp:
        if (!partial) return ReadResult::kTimeUp;
        s.keys.timedOut();
        break;
      case Wait::kInterrupted: break;
    }
  }
}

// While the request to enlarge shows, a key wait also asks the terminal for its size this often: a
// resize signalled while no one counted it (to the shell, while a child program ran) would
// otherwise leave the request up until the next resize.
constexpr int kSizeCheckMs = 250;

// One step of a key wait while the request shows: a terminal large enough again gets the page
// back (and the wait goes on as usual), else one read of at most kSizeCheckMs.
ReadResult readWhileTooSmall(Screen& s, int inputFd, int outputFd, bool mouse, KeyCode& key) {
  followTerminalSize(s, outputFd);
  repaint(s);
  if (!s.tooSmall) return ReadResult::kNothing;
  return readKey(s, inputFd, outputFd, kSizeCheckMs, mouse, key);
}

}  // namespace

std::optional<KeyCode> TerminalBackend::pollKey() {
  Screen* active = fullScreen();
  if (!active) return std::nullopt;
  for (;;) {
    KeyCode key;
    ReadResult result = readKey(*active, inputFd_, outputFd_, 0, mouse_, key);
    if (result == ReadResult::kKey) return key;
    if (result != ReadResult::kNothing) return std::nullopt;
  }
}

KeyCode TerminalBackend::waitKey(const Page& page) {
  Screen* active = fullScreen();
  if (!active) {
    for (;;) {
      int byte = readLineModeKey();
      if (byte < 0) throw std::runtime_error("terminal input has ended");
      if (std::optional<KeyCode> key = decodeKey(static_cast<char32_t>(byte))) return *key;
    }
  }
  Screen& s = *active;
  // The console presents the page just before it waits; when it did not (a child's output shows),
  // the page drawn again on a resize during the wait is the one waited on.
  if (std::exchange(s.presentedFrom, nullptr) != &page) s.lastPage = page;
  for (;;) {
    KeyCode key;
    ReadResult result = s.tooSmall ? readWhileTooSmall(s, inputFd_, outputFd_, mouse_, key)
                                   : readKey(s, inputFd_, outputFd_, -1, mouse_, key);
    if (result == ReadResult::kKey) return key;
    if (result == ReadResult::kNoInput) throw std::runtime_error("terminal input has ended");
  }
}

// The wait ends early when input arrives, so that a key typed during an animation ends it.
void TerminalBackend::pause(long counts) {
  if (counts <= 0) return;
  if (!fullScreen()) {
    std::this_thread::sleep_for(std::chrono::microseconds(counts));
    return;
  }
  if (screen_->keys.holding()) return;
  timespec span{static_cast<time_t>(counts / 1'000'000), static_cast<long>(counts % 1'000'000) * 1000};
  pollfd input{inputFd_, POLLIN, 0};
  ppoll(&input, 1, &span, nullptr);
}

bool TerminalBackend::keyWaiting() {
  Screen* active = fullScreen();
  if (!active) return false;
  if (active->keys.holding()) return true;
  pollfd input{inputFd_, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
}

void TerminalBackend::waitKeyLineMode() {
  if (Screen* active = fullScreen()) {
    // Any key will do, but the whole of it: the tail of a sequence would reach the shell.
    Wait wait = Wait::kInterrupted;
    while (wait == Wait::kInterrupted) wait = waitForInput(inputFd_, -1);
    if (!readInput(*active, inputFd_)) return;
    while (active->keys.partial() && waitForInput(inputFd_, active->keys.patienceMs()) != Wait::kTimeUp)
      if (!readInput(*active, inputFd_)) break;
    active->keys.discard();
    return;
  }
  if (isatty(inputFd_)) readLineModeKey();
}

// One key read from the tty in non-canonical, no-echo mode; the modes are put back afterwards.
// Returns the first byte, or -1 at the end of input. The bytes of one escape sequence arrive
// together and are read (and dropped) with it.
int TerminalBackend::readLineModeKey() {
  termios saved{};
  bool tty = isatty(inputFd_) && tcgetattr(inputFd_, &saved) == 0;
  if (tty) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminal_restore::arm(inputFd_, outputFd_, "", &saved);
    terminal_restore::beginLineModeKeyWait(raw);
    tcsetattr(inputFd_, TCSANOW, &raw);
  }
  unsigned char bytes[16];
  ssize_t n;
  do {
    n = read(inputFd_, bytes, sizeof bytes);
  } while (n < 0 && errno == EINTR);
  if (tty) {
    terminal_restore::endLineModeKeyWait();
    tcsetattr(inputFd_, TCSANOW, &saved);
    terminal_restore::disarm();
  }
  return n > 0 ? bytes[0] : -1;
}

}  // namespace console
