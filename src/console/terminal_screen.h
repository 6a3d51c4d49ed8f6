/*
 * What the three parts of the ncurses backend share: the full-screen state (`Screen`), the
 * record of what one present writes and of where the terminal stands (`Output`, `Controls`,
 * `Glyph`), and the few steps one part calls in another. terminal.cpp sets the terminal up, keeps
 * its modes and hands it over; terminal_output.cpp draws the pages; terminal_input.cpp reads the
 * keys.
 *
 * Private to src/console/terminal*.cpp, which alone include curses; nothing else includes it.
 */
#pragma once

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1

#include <curses.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "console/terminal_map.h"

namespace console {

// The terminal's control strings the presenting needs, taken from terminfo once; the
// parameterised ones are expanded once for every value a present can ask for, so that a present
// makes no terminfo call. A string the entry lacks is empty, and the move or scroll that needs it
// is done another way.
struct Controls {
  std::string cup;  // the raw, parameterised forms
  std::string vpa;
  std::string hpa;
  std::string cuf;
  std::string csr;
  std::string ech;
  std::string clear;
  std::string el;
  std::string ind;
  std::string ri;
  std::string cr;  // the single steps: to column 1, one column left or right, one row up or down
  std::string cub1;
  std::string cuf1;
  std::string cuu1;
  std::string cud1;
  std::string smacs;
  std::string rmacs;
  std::string blink;
  std::string bold;
  std::string rev;
  std::string smul;
  std::string modesReset;  // insert mode and origin mode off, as a whole repaint expects them
  bool bce = false;        // erasing fills with the current background
  bool xenl = false;       // after the last column the cursor waits at the row's end
  // Expanded, for where the page stands on the terminal: cup for a cell of the page (filled as
  // they are first asked for), vpa for its rows, hpa and cr with a move right for its columns;
  // setaf and setab for the 16 colours.
  PageOrigin origin;
  std::array<std::string, kRows * kColumns> cupAt;
  std::array<std::string, kRows> vpaAt;
  std::array<std::string, kColumns> hpaAt;
  std::array<std::string, kColumns> crAt;  // cr, then right to the page's column
  // The moves and erases by a count (index: the count; 0 is empty): columns left and right,
  // rows up and down, blanks erased from the cursor on. They do not depend on where the page
  // stands. A column count reaches one past the page, where the cursor stands after the page's
  // last column beside a centred page.
  std::array<std::string, kColumns + 1> cubBy;
  std::array<std::string, kColumns + 1> cufBy;
  std::array<std::string, kRows> cuuBy;
  std::array<std::string, kRows> cudBy;
  std::array<std::string, kColumns + 1> echBy;
  std::array<std::string, 16> setafOf;
  std::array<std::string, 16> setabOf;
};

// What one present writes: built in a buffer against the shadow of what the terminal shows, and
// sent with one write(). ncurses keeps the keyboard and the terminal modes; it never draws the
// reader's pages, so no present waits on its update (which would look for typed keys and take
// its Ctrl-Z handler down and up around every update) or its flushes part-way.
// What the terminal is sent for one code page 437 byte: its UTF-8 form, or a character of the
// line-drawing set (or the ASCII stand-in) where the locale cannot show the glyph in one column.
struct Glyph {
  char bytes[4] = {};
  std::uint8_t length = 0;
  bool alternate = false;  // in the line-drawing set
};

// Rows and columns are the page's; the terminal's own (the page plus its origin) appear only in
// the control strings, the scrolling region and the terminal's size.
struct Output {
  Controls controls;
  std::array<Glyph, 256> glyphs;
  std::string out;
  int row = 0;  // where the terminal's cursor stands; 0 when not known
  int column = 0;
  int attr = -1;      // the attribute the terminal draws with; -1 when not known
  bool acs = false;   // the line-drawing set is on
  int regionTop = 0;  // the scrolling region as set, in terminal rows; 0 when not known
  int regionBottom = 0;
  int terminalRows = kRows;  // the size the page was placed for
  int terminalColumns = kColumns;
};

// ncurses' current screen, made so only when it is not already: set_term also makes the
// screen's terminal description current, which costs more than a look at a pointer on every key.
// Every screen this program makes, deletes or sets goes through these, so the record stays true.
void useScreen(SCREEN* screen);
void deleteScreen(SCREEN* screen);
// Forgets which screen is current (the terminal description was changed behind it).
void forgetCurrentScreen();

struct TerminalBackend::Screen {
  SCREEN* screen = nullptr;
  std::FILE* out = nullptr;
  std::FILE* in = nullptr;
  int foregroundCount = 0;    // 16, 8 (bright as bold) or 0 (no colours)
  std::optional<Page> shown;  // what the terminal shows; empty when it must be repainted
  Page lastPage{};
  // The page lastPage was last copied from by a present, until the next wait for a key: a wait
  // for the page just presented needs no second copy.
  const Page* presentedFrom = nullptr;
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = true;
  int cursorMode = -1;  // what ncurses was last told: 0 hidden, 1 shown, -1 not yet
  bool tooSmall = false;
  bool left = false;            // after leaveFullScreen
  bool resizesCounted = false;  // every SIGWINCH counts in terminal_restore::sizeSignals()
  long sizeSignalsSeen = -1;    // the count when the size was last asked for
  std::string showCursor;
  std::string hideCursor;
  std::string resetAttributes;
  Output output;
  KeyDecoder keys;

  ~Screen() {
    if (screen) deleteScreen(screen);
    if (out) std::fclose(out);
    if (in) std::fclose(in);
  }
};

using Screen = TerminalBackend::Screen;

// terminal.cpp
void writeAll(int fd, std::string_view bytes);
std::string capability(const char* name);
std::string parameterised(const char* name, int parameter);

// terminal_output.cpp
std::string withParameters(const std::string& raw, int a, int b);
Controls readControls();
std::array<Glyph, 256> glyphTable(bool utf8, const Controls& c);
std::string releaseTerminal(Output& o, const Screen& s);
void forgetTerminal(Output& o);
// The terminal has just been sent sgr0: it stands in its default colours.
void attributesReset(Output& o);
void followTerminalSize(Screen& s, int fd);
void repaint(Screen& s);
void repaintAfterResize(Screen& s);

// terminal_input.cpp
void bindTerminfoKeys(KeyDecoder& keys);

}  // namespace console
