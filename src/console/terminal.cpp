/*
 * The ncurses backend: its set-up, the terminal's modes, the hand-over to child programs and the
 * way back to line mode. The pages are drawn in terminal_output.cpp and the keys read in
 * terminal_input.cpp; terminal_screen.h holds what the three share. These are the files that
 * include curses.
 *
 * Rows and columns are 1-based as everywhere in the console; ncurses' are 0-based, and the
 * conversion happens only where ncurses is called. Full-screen state lives in `Screen`; a backend
 * without one is in line mode. What gives the terminal back to the shell on a signal is in
 * terminal_restore.cpp; this file arms it with the bytes that do it.
 */
#include "console/terminal.h"

#include "console/terminal_screen.h"
// For setupterm: the terminal type is looked at before any screen exists. (term.h also defines
// every capability's long name, such as columns, as a macro.)
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "console/cp437.h"
#include "console/terminal_map.h"
#include "console/terminal_restore.h"

namespace console {

// The terminal's open file is shared with the shell and the programs started from it: one of them
// may have made it non-blocking. A write that would block then waits until the terminal takes
// more, instead of dropping the rest of the update.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      if (poll(&writable, 1, -1) < 0 && errno != EINTR) return;
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A terminfo string capability without padding, or "" if the terminal has none.
std::string capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return withoutPadding(value);
}

std::string parameterised(const char* name, int parameter) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  char* result = tiparm(value, parameter);
  return result ? withoutPadding(result) : std::string();
}

namespace {

SCREEN* currentScreen = nullptr;

}  // namespace

void useScreen(SCREEN* screen) {
  if (screen == currentScreen) return;
  set_term(screen);
  currentScreen = screen;
}

void deleteScreen(SCREEN* screen) {
  if (screen == currentScreen) currentScreen = nullptr;
  delscreen(screen);
}

void forgetCurrentScreen() { currentScreen = nullptr; }

namespace {

// Only the character class and code set: they are all that ncurses and the glyph table need,
// and every further category would map one more locale file for nothing.
void setLocaleOnce() {
  const char* current = std::setlocale(LC_ALL, nullptr);
  if (current != nullptr && std::strcmp(current, "C") == 0) std::setlocale(LC_CTYPE, "");
}

bool localeIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

bool blankCell(Cell cell) {
  char32_t glyph = cp437ToUnicode(cell.ch);
  return (glyph == U' ' || glyph == U'\u00A0') && (cell.attr & 0xF0) == 0;
}

// Without colours (asked for by NO_COLOR, or the terminal has fewer than 8) colour is never
// started: every look is made of bold, underline, reverse and blink.
int setUpColours() {
  if (drawsWithoutColour(std::getenv("NO_COLOR"), tigetnum("colors"))) return 0;
  if (!has_colors() || start_color() == ERR) return 0;
  int count = 0;
  if (COLORS >= 16 && COLOR_PAIRS > 8 * 16)
    count = 16;
  else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8)
    count = 8;
  // With every PC look in a pair of its own, pair 0 can be the terminal's default colours; that
  // makes the return to plain attributes that ends each refresh a short sgr0.
  if (count == 16) use_default_colors();
  for (int bg = 0; bg < 8 && count > 0; ++bg)
    for (int fg = 0; fg < count; ++fg) {
      int pair = colourPairFor(fg, bg, count);
      if (pair > 0) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    }
  return count;
}

std::string sgrFor(const Screen& s, std::uint8_t attr) {
  CellColours colours = decodeAttribute(attr);
  std::string out = s.resetAttributes;
  int fg = pcToAnsiColour(colours.foreground);
  if (s.foregroundCount == 8 && fg >= 8) {
    out += capability("bold");
    fg -= 8;
  }
  if (s.foregroundCount > 0) {
    if (colours.blink) out += capability("blink");
    out += parameterised("setaf", fg);
    out += parameterised("setab", pcToAnsiColour(colours.background));
    return out;
  }
  const MonoLook mono = monoLookOf(attr);
  if (mono.blink) out += capability("blink");
  if (mono.bold) out += capability("bold");
  if (mono.reverse) out += capability("rev");
  if (mono.underline) out += capability("smul");
  return out;
}

// Row `row` of `page` with its colours, for the normal screen; trailing default blanks left off.
std::string rowWithColours(const Screen& s, bool utf8, const Page& page, int row) {
  int last = kColumns;
  while (last > 0 && blankCell(page.at(row, last))) --last;
  std::string out;
  int currentAttr = -1;
  for (int c = 1; c <= last; ++c) {
    Cell cell = page.at(row, c);
    if (cell.attr != currentAttr) {
      out += sgrFor(s, cell.attr);
      currentAttr = cell.attr;
    }
    out += lineModeText(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1), utf8);
  }
  out += s.resetAttributes;
  out += '\n';
  return out;
}

// ncurses started on the terminal and made current, or an exception that says why it cannot be.
std::unique_ptr<Screen> openScreen(int inputFd, int outputFd) {
  auto s = std::make_unique<Screen>();
  // Close-on-exec, so that child programs (the music player stays running) never hold the tty.
  s->out = fdopen(fcntl(outputFd, F_DUPFD_CLOEXEC, 0), "w");
  s->in = fdopen(fcntl(inputFd, F_DUPFD_CLOEXEC, 0), "r");
  if (s->out == nullptr || s->in == nullptr) throw std::runtime_error("cannot open the terminal");
  s->screen = newterm(nullptr, s->out, s->in);
  forgetCurrentScreen();  // newterm made its screen current
  if (s->screen == nullptr) throw std::runtime_error("cannot drive this terminal type (check TERM)");
  useScreen(s->screen);
  if (capability("cup").empty()) {
    // A terminal without cursor addressing (TERM=dumb) would show the screens as scrolled text.
    endwin();
    deleteScreen(s->screen);
    s->screen = nullptr;  // deleted: the Screen's destructor must not delete it again
    throw std::runtime_error("cannot drive this terminal type: it has no cursor addressing (check TERM)");
  }
  return s;
}

// The keyboard modes, and what presenting and reading keys take from the terminal's description.
void setUpScreen(Screen& s, bool utf8) {
  cbreak();  // not raw: Ctrl-C still raises SIGINT
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  s.foregroundCount = setUpColours();
  s.showCursor = capability("cnorm");
  s.hideCursor = capability("civis");
  s.resetAttributes = capability("sgr0");
  s.output.controls = readControls();
  s.output.glyphs = glyphTable(utf8, s.output.controls);
  s.keys = KeyDecoder(utf8);
  bindTerminfoKeys(s.keys);
  // ncurses draws nothing of the pages (see repaint): its first wait for a key must not clear the
  // screen to show its own empty picture, nor look for typed keys while it updates.
  untouchwin(stdscr);
  typeahead(-1);
  // The reader writes its line ends and every other byte as the terminal must get them (nonl has
  // taken the LF to CR LF step out already), so the tty need not look at each byte of an update:
  // without output processing a write goes to the terminal as one block (a few per cent of the
  // CPU of a key). ncurses keeps these modes as the program's, and the shell's come back for a
  // child, on Ctrl-Z and at the end.
  termios modes{};
  const int fd = fileno(s.out);
  if (tcgetattr(fd, &modes) == 0 && (modes.c_oflag & OPOST) != 0) {
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(fd, TCSANOW, &modes) == 0) def_prog_mode();
  }
}

}  // namespace

bool TerminalBackend::attachedToTerminal(int inputFd, int outputFd) { return isatty(inputFd) && isatty(outputFd); }

std::string TerminalBackend::whyNotDrivable(int outputFd) {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return "TERM is not set";
  // The name as the user may see it on standard error: printable ASCII only.
  std::string named = "TERM=";
  for (const char* p = type; *p != '\0' && named.size() < 45; ++p) named += (*p > ' ' && *p < 127) ? *p : '?';
  int status = 0;
  // setupterm makes its own terminal description current, whatever screen was.
  forgetCurrentScreen();
  if (setupterm(type, outputFd, &status) != OK) {
    if (status == 1) return named + " is a hardcopy terminal";
    if (status == -1) return "no terminal database was found";
    return named + " has no usable entry in the terminal database";
  }
  // A terminal without cursor addressing (TERM=dumb) would show the screens as scrolled text.
  const bool addressable = !capability("cup").empty();
  del_curterm(set_curterm(nullptr));
  return addressable ? std::string() : named + " has no cursor addressing";
}

TerminalBackend::TerminalBackend(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {
  setLocaleOnce();
  utf8_ = localeIsUtf8();
  terminal_restore::installSignalHandlersOnce();
}

TerminalBackend::~TerminalBackend() {
  if (screen_ && !screen_->left) {
    useScreen(screen_->screen);
    // ncurses knows nothing of the paste and mouse modes: left on, the shell would get them.
    writeAll(outputFd_, std::string(kBracketedPasteOff) + (mouse_ ? std::string(kMouseOff) : std::string()));
    endwin();
  }
  if (screen_) terminal_restore::disarmFor(outputFd_);
}

TerminalBackend::Screen* TerminalBackend::fullScreen() {
  if (!screen_ || screen_->left) return nullptr;
  // Several backends may exist (tests, benchmarks); ncurses works on the current screen.
  useScreen(screen_->screen);
  return screen_.get();
}

void TerminalBackend::lineModeWrite(std::string_view text) {
  // While ncurses owns the screen, stray text would desynchronise its picture of it.
  if (screen_ && !screen_->left) return;
  writeAll(outputFd_, lineModeText(text, utf8_));
}

void TerminalBackend::enterFullScreen() {
  if (screen_) return;
  // The tty modes to give back on a signal are the shell's, taken before ncurses changes them.
  termios shellModes{};
  bool haveShellModes = isatty(inputFd_) && tcgetattr(inputFd_, &shellModes) == 0;
  std::unique_ptr<Screen> s = openScreen(inputFd_, outputFd_);
  setUpScreen(*s, utf8_);
  // On a signal and on Ctrl-Z the shell gets its terminal back with no paste markers; on
  // continuing the reader gets its modes back, which the shell may have changed meanwhile.
  terminal_restore::arm(inputFd_, outputFd_,
                        s->resetAttributes + s->showCursor + capability("rmkx") + std::string(kBracketedPasteOff) +
                            std::string(kMouseOff) + capability("rmcup"),
                        haveShellModes ? &shellModes : nullptr, resumeModes(),
                        std::string(kBracketedPasteOff) + std::string(kMouseOff));
  terminal_restore::wrapStopHandler();
  s->resizesCounted = terminal_restore::wrapResizeHandler();
  writeAll(outputFd_, std::string(kBracketedPasteOn) + (mouse_ ? std::string(kMouseOn) : std::string()));
  screen_ = std::move(s);
}

void TerminalBackend::handOver(int cursorRow, int cursorColumn) {
  Screen* active = fullScreen();
  if (!active) return;
  Screen& s = *active;
  // Keys typed before the hand-over were meant for the reader, not for the child.
  flushinp();
  tcflush(inputFd_, TCIFLUSH);
  s.keys.discard();
  // Row 0: a child's output is on the terminal, which stays as it is, cursor included.
  std::string out;
  if (cursorRow > 0) {
    const PageOrigin origin = s.output.controls.origin;
    out = releaseTerminal(s.output, s) + withParameters(s.output.controls.cup, cursorRow - 1 + origin.rowOffset,
                                                        cursorColumn - 1 + origin.columnOffset);
    s.cursorMode = 1;
  }
  def_prog_mode();
  // Not endwin(): that would also leave the alternate screen, and the reader's screen is the
  // child's backdrop. reset_shell_mode() gives back the tty modes only; keypad and cursor by hand.
  reset_shell_mode();
  writeAll(outputFd_, out + capability("rmkx") + s.showCursor + std::string(kBracketedPasteOff) +
                          (mouse_ ? std::string(kMouseOff) : std::string()));
  terminal_restore::childRunning(true);
}

void TerminalBackend::takeBack() {
  Screen* active = fullScreen();
  if (!active) return;
  Screen& s = *active;
  // A child's output may now show instead of the page, and the page change unseen by a present.
  s.presentedFrom = nullptr;
  terminal_restore::childRunning(false);
  reset_prog_mode();
  keypad(stdscr, TRUE);  // reset_shell_mode took the keypad out of application mode
  // The child may have left colours set; the terminal and ncurses' picture of it both become
  // plain (vidattr emits only when ncurses believes otherwise).
  writeAll(outputFd_, s.resetAttributes + (s.cursorMode == 0 ? s.hideCursor : s.showCursor) +
                          std::string(kBracketedPasteOn) + (mouse_ ? std::string(kMouseOn) : std::string()));
  vidattr(A_NORMAL);
  clearok(curscr, TRUE);
  forgetTerminal(s.output);
  attributesReset(s.output);
  s.shown.reset();
  followTerminalSize(s, outputFd_);
}

void TerminalBackend::reenterScreen() {
  Screen* active = fullScreen();
  if (!active) return;
  // A full-screen program run from the shell may have left the alternate screen on its way out.
  writeAll(outputFd_, capability("smcup"));
  clearok(curscr, TRUE);
  forgetTerminal(active->output);
  active->shown.reset();
}

void TerminalBackend::childStarted(int pid) { terminal_restore::childStarted(pid); }

void TerminalBackend::writeAtCursor(std::string_view text) {
  Screen* active = fullScreen();
  if (!active) return;
  // The tty is in the program's modes, where a line feed does not return the carriage.
  std::string out;
  for (char ch : lineModeText(text, utf8_)) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  writeAll(outputFd_, out);
  forgetTerminal(active->output);
  active->shown.reset();
  clearok(curscr, TRUE);
}

void TerminalBackend::leaveFullScreen(const Page& page, int cursorRow) {
  Screen* active = fullScreen();
  if (!active) return;
  Screen& s = *active;
  // ncurses shows the cursor again only if it was the one to hide it.
  writeAll(outputFd_, releaseTerminal(s.output, s) + s.showCursor);
  endwin();
  // ncurses' own Ctrl-Z handler would bring the full screen back on continuing.
  terminal_restore::defaultStopHandling();
  s.left = true;
  terminal_restore::disarm();
  std::string text(kBracketedPasteOff);
  if (mouse_) text += kMouseOff;
  for (int r = 1; r < cursorRow && r <= kRows; ++r) text += rowWithColours(s, utf8_, page, r);
  writeAll(outputFd_, text);
}

void TerminalBackend::setMouse(bool on) {
  if (mouse_ == on) return;
  mouse_ = on;
  if (!fullScreen()) return;
  terminal_restore::setResume(resumeModes());
  writeAll(outputFd_, on ? kMouseOn : kMouseOff);
}

// What the terminal is sent when the reader continues after Ctrl-Z: its modes as the reader
// keeps them.
std::string TerminalBackend::resumeModes() const {
  return capability("smkx") + std::string(kBracketedPasteOn) + (mouse_ ? std::string(kMouseOn) : std::string());
}

}  // namespace console
