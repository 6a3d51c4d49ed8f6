/*
 * The ncurses backend. This is the one file that includes curses.
 *
 * Rows and columns are 1-based as everywhere in the console; ncurses' are 0-based, and the
 * conversion happens only where ncurses is called. Full-screen state lives in `Screen`; a backend
 * without one is in line mode. What gives the terminal back to the shell on a signal is in
 * terminal_restore.cpp; this file arms it with the bytes that do it.
 */
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1

#include "console/terminal.h"

#include <curses.h>
// For setupterm: the terminal type is looked at before any screen exists. (term.h also defines
// every capability's long name, such as columns, as a macro.)
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "console/terminal_map.h"
#include "console/terminal_restore.h"

namespace console {

namespace {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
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

// The terminal's control strings the presenting needs, taken from terminfo once; the
// parameterised ones are expanded once for every value a present can ask for, so that a present
// makes no terminfo call. A string the entry lacks is empty, and the move or scroll that needs it
// is done another way.
struct Controls {
  std::string cup;  // the raw, parameterised forms
  std::string vpa;
  std::string hpa;
  std::string csr;
  std::string clear;
  std::string el;
  std::string ind;
  std::string ri;
  std::string smacs;
  std::string rmacs;
  std::string blink;
  std::string bold;
  std::string rev;
  std::string smul;
  bool bce = false;   // erasing fills with the current background
  bool xenl = false;  // after the last column the cursor waits at the row's end
  // Expanded, for where the page stands on the terminal: cup for a cell of the page (filled as
  // they are first asked for), vpa for its rows, hpa for its columns; setaf and setab for the 16
  // colours.
  PageOrigin origin;
  std::array<std::string, kRows * kColumns> cupAt;
  std::array<std::string, kRows> vpaAt;
  std::array<std::string, kColumns> hpaAt;
  std::array<std::string, 16> setafOf;
  std::array<std::string, 16> setabOf;
};

std::string withParameters(const std::string& raw, int a, int b = 0) {
  if (raw.empty()) return {};
  char* result = tiparm(raw.c_str(), a, b);
  return result ? withoutPadding(result) : std::string();
}

void placeControls(Controls& c, PageOrigin origin);

Controls readControls() {
  Controls c;
  auto raw = [](const char* name) {
    char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? std::string() : std::string(value);
  };
  c.cup = raw("cup");
  c.vpa = raw("vpa");
  c.hpa = raw("hpa");
  c.csr = raw("csr");
  c.clear = capability("clear");
  c.el = capability("el");
  c.ind = capability("ind");
  c.ri = capability("ri");
  c.smacs = capability("smacs");
  c.rmacs = capability("rmacs");
  c.blink = capability("blink");
  c.bold = capability("bold");
  c.rev = capability("rev");
  c.smul = capability("smul");
  c.bce = tigetflag("bce") > 0;
  c.xenl = tigetflag("xenl") > 0;
  for (int colour = 0; colour < 16; ++colour) {
    c.setafOf[static_cast<std::size_t>(colour)] = parameterised("setaf", colour);
    c.setabOf[static_cast<std::size_t>(colour)] = parameterised("setab", colour);
  }
  placeControls(c, PageOrigin{});
  return c;
}

// The moves to the page's cells for the page standing at `origin`.
void placeControls(Controls& c, PageOrigin origin) {
  c.origin = origin;
  for (std::string& at : c.cupAt) at.clear();
  for (int r = 0; r < kRows; ++r) c.vpaAt[static_cast<std::size_t>(r)] = withParameters(c.vpa, r + origin.rowOffset);
  for (int col = 0; col < kColumns; ++col)
    c.hpaAt[static_cast<std::size_t>(col)] = withParameters(c.hpa, col + origin.columnOffset);
}

// The cursor address of (row, column) of the page.
const std::string& cupFor(Controls& c, int row, int column) {
  std::string& at = c.cupAt[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  if (at.empty()) at = withParameters(c.cup, row - 1 + c.origin.rowOffset, column - 1 + c.origin.columnOffset);
  return at;
}

// Joins SGR sequences that follow one another ("\e[36m\e[40m") into one ("\e[36;40m").
std::string joinedSgr(const std::string& sequences) {
  std::string out;
  std::size_t i = 0;
  while (i < sequences.size()) {
    std::size_t end = i;
    bool sgr = sequences.compare(i, 2, "\033[") == 0;
    if (sgr) {
      end = i + 2;
      while (end < sequences.size() &&
             (std::isdigit(static_cast<unsigned char>(sequences[end])) || sequences[end] == ';'))
        ++end;
      sgr = end < sequences.size() && sequences[end] == 'm' && end > i + 2;
    }
    if (!sgr) {
      out += sequences[i++];
      continue;
    }
    if (out.size() >= 4 && out.back() == 'm' && out.rfind("\033[", out.size() - 1) != std::string::npos) {
      std::size_t open = out.rfind("\033[");
      bool previousSgr = open + 2 < out.size() - 1 &&
                         std::all_of(out.begin() + static_cast<long>(open) + 2, out.end() - 1,
                                     [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) || ch == ';'; });
      if (previousSgr) {
        out.back() = ';';
        out.append(sequences, i + 2, end - i - 1);
        i = end + 1;
        continue;
      }
    }
    out.append(sequences, i, end - i + 1);
    i = end + 1;
  }
  return out;
}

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

}  // namespace

struct TerminalBackend::Screen {
  SCREEN* screen = nullptr;
  std::FILE* out = nullptr;
  std::FILE* in = nullptr;
  int foregroundCount = 0;    // 16, 8 (bright as bold) or 0 (no colours)
  std::optional<Page> shown;  // what the terminal shows; empty when it must be repainted
  Page lastPage{};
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
    if (screen) delscreen(screen);
    if (out) std::fclose(out);
    if (in) std::fclose(in);
  }
};

namespace {

using Screen = TerminalBackend::Screen;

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

chtype lineDrawing(char32_t glyph) {
  switch (lineArtOf(glyph)) {
    case LineArt::kHorizontal: return ACS_HLINE;
    case LineArt::kVertical: return ACS_VLINE;
    case LineArt::kUpperLeft: return ACS_ULCORNER;
    case LineArt::kUpperRight: return ACS_URCORNER;
    case LineArt::kLowerLeft: return ACS_LLCORNER;
    case LineArt::kLowerRight: return ACS_LRCORNER;
    case LineArt::kTeeRight: return ACS_LTEE;
    case LineArt::kTeeLeft: return ACS_RTEE;
    case LineArt::kTeeDown: return ACS_TTEE;
    case LineArt::kTeeUp: return ACS_BTEE;
    case LineArt::kCross: return ACS_PLUS;
    case LineArt::kArrowUp: return ACS_UARROW;
    case LineArt::kArrowDown: return ACS_DARROW;
    case LineArt::kArrowLeft: return ACS_LARROW;
    case LineArt::kArrowRight: return ACS_RARROW;
    case LineArt::kBlock: return ACS_BLOCK;
    case LineArt::kShadeLight: return ACS_BOARD;
    case LineArt::kShadeDark: return ACS_CKBOARD;
    case LineArt::kNone: break;
  }
  return static_cast<chtype>(static_cast<unsigned char>(asciiFallback(glyph)));
}

// The glyph of every byte, for the terminal as it is set up (the line-drawing set is known only
// once ncurses has started on it).
std::array<Glyph, 256> glyphTable(bool utf8, const Controls& c) {
  std::array<Glyph, 256> table{};
  for (int ch = 0; ch < 256; ++ch) {
    Glyph& g = table[static_cast<std::size_t>(ch)];
    char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(ch));
    // A glyph the locale's tables do not know as one column wide would shift the row.
    if (utf8 && (glyph < 127 || wcwidth(static_cast<wchar_t>(glyph)) == 1)) {
      std::string bytes;
      appendUtf8(bytes, glyph);
      g.length = static_cast<std::uint8_t>(std::min(bytes.size(), sizeof g.bytes));
      std::memcpy(g.bytes, bytes.data(), g.length);
      continue;
    }
    chtype drawn = lineDrawing(glyph);
    g.alternate = (drawn & A_ALTCHARSET) != 0 && !c.smacs.empty();
    g.bytes[0] = static_cast<char>(drawn & A_CHARTEXT);
    g.length = 1;
  }
  return table;
}

// The shortest way the terminal knows from where its cursor stands to (row, column).
void moveTo(Output& o, int row, int column) {
  if (o.row == row && o.column == column) return;
  Controls& c = o.controls;
  std::string_view best = cupFor(c, row, column);
  auto consider = [&](std::string_view candidate) {
    if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) best = candidate;
  };
  const std::string& vpa = c.vpaAt[static_cast<std::size_t>(row - 1)];
  const bool returnReachesColumn1 = column == 1 && c.origin.columnOffset == 0;
  if (o.row == row) {
    if (returnReachesColumn1) consider("\r");
    consider(c.hpaAt[static_cast<std::size_t>(column - 1)]);
  } else if (o.column == column && o.row != 0) {
    consider(vpa);
  } else if (returnReachesColumn1 && o.row != 0 && !vpa.empty() && vpa.size() + 1 < best.size()) {
    o.out += vpa;
    best = "\r";
  }
  o.out += best;
  o.row = row;
  o.column = column;
}

// How an attribute looks on this terminal: its ANSI colours, and the modes that stand in for
// what the terminal lacks (bold for a bright foreground on 8 colours; without colours, the
// attribute's monochrome look).
struct Look {
  int fg = 0;
  int bg = 0;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
};

Look lookOf(const Screen& s, int attr) {
  const CellColours colours = decodeAttribute(static_cast<std::uint8_t>(attr));
  Look look{pcToAnsiColour(colours.foreground), pcToAnsiColour(colours.background), colours.blink};
  if (s.foregroundCount == 8 && look.fg >= 8) {
    look.bold = true;
    look.fg -= 8;
  } else if (s.foregroundCount == 0) {
    const MonoLook mono = monoLookOf(static_cast<std::uint8_t>(attr));
    look = Look{
        .fg = 7, .bg = 0, .blink = mono.blink, .bold = mono.bold, .reverse = mono.reverse, .underline = mono.underline};
  }
  return look;
}

// Whether blanks erased in `attr` look like blanks drawn in it: terminals erase with the
// background colour only, not with reverse video or underline.
bool erasesAsDrawn(const Screen& s, int attr) {
  const Look look = lookOf(s, attr);
  return !look.reverse && !look.underline;
}

// Whether erasing in `attr` also leaves blanks that look like the terminal around the page: the
// blanks that the clear of a repaint left there (light grey on black).
bool erasesLikeTheMargin(const Screen& s, int attr) {
  return erasesAsDrawn(s, attr) && lookOf(s, attr).bg == lookOf(s, 0x07).bg;
}

bool hasSideMargins(const Output& o) { return o.terminalColumns > kColumns; }

void setAttribute(Output& o, const Screen& s, int attr) {
  if (o.attr == attr) return;
  const Look want = lookOf(s, attr);
  std::optional<Look> have;
  if (o.attr >= 0) have = lookOf(s, o.attr);
  // Blink, bold, reverse and underline are only ever switched off all together.
  if (have && ((have->blink && !want.blink) || (have->bold && !want.bold) || (have->reverse && !want.reverse) ||
               (have->underline && !want.underline)))
    have.reset();
  std::string sgr;
  if (!have) {
    sgr = s.resetAttributes;
    o.acs = false;  // sgr0 also ends the line-drawing set on the terminals that have one
  }
  if (want.blink && !(have && have->blink)) sgr += o.controls.blink;
  if (want.bold && !(have && have->bold)) sgr += o.controls.bold;
  if (want.reverse && !(have && have->reverse)) sgr += o.controls.rev;
  if (want.underline && !(have && have->underline)) sgr += o.controls.smul;
  if (s.foregroundCount > 0) {
    if (!have || want.fg != have->fg) sgr += o.controls.setafOf[static_cast<std::size_t>(want.fg)];
    if (!have || want.bg != have->bg) sgr += o.controls.setabOf[static_cast<std::size_t>(want.bg)];
  }
  o.out += joinedSgr(sgr);
  o.attr = attr;
}

// Exact, blanks included: a terminal keeps the foreground of a blank too, and a repaint must
// leave the same cells as the updates before it.
bool looksSame(Cell a, Cell b) { return a == b; }

void putGlyph(Output& o, std::uint8_t ch) {
  const Glyph& g = o.glyphs[ch];
  if (g.alternate != o.acs) {
    o.out += g.alternate ? o.controls.smacs : o.controls.rmacs;
    o.acs = g.alternate;
  }
  o.out.append(g.bytes, g.length);
}

void putCell(Output& o, const Screen& s, int row, int column, Cell cell) {
  moveTo(o, row, column);
  // Without the delayed wrap, the terminal's last cell would scroll the screen.
  const PageOrigin origin = o.controls.origin;
  if (row + origin.rowOffset == o.terminalRows && column + origin.columnOffset == o.terminalColumns && !o.controls.xenl)
    return;
  setAttribute(o, s, cell.attr);
  putGlyph(o, cell.ch);
  if (column == kColumns)
    o.row = 0;  // the cursor waits at the end of the row, or has wrapped: not known
  else
    ++o.column;
}

// Rows `top` to `bottom` of the page.
void setRegion(Output& o, int top, int bottom) {
  top += o.controls.origin.rowOffset;
  bottom += o.controls.origin.rowOffset;
  if (o.regionTop == top && o.regionBottom == bottom) return;
  o.out += withParameters(o.controls.csr, top - 1, bottom - 1);
  o.regionTop = top;
  o.regionBottom = bottom;
  o.row = 0;  // setting the region homes the cursor
}

// A row of a page is its kColumns cells one after the other; a cell is its two bytes.
static_assert(sizeof(Cell) == 2);
constexpr std::size_t kRowBytes = kColumns * sizeof(Cell);

bool rowShown(const Page& a, int ra, const Page& b, int rb) {
  return std::memcmp(&a.at(ra, 1), &b.at(rb, 1), kRowBytes) == 0;
}

// How the rows from `top` down moved since the last present: by `by` lines upwards (a scroll
// forward) or downwards, as the region top to `bottom`, with `moved` rows that need no drawing.
struct RowShift {
  int by = 0;
  bool up = true;
  int bottom = 0;
  int moved = 0;
};

// The shift of one to kMaxShiftLines lines that keeps the most rows as they are.
RowShift findRowShift(const Page& shown, const Page& page, int top) {
  constexpr int kMaxShiftLines = 3;  // a wheel notch in the viewer
  RowShift best;
  for (int k = 1; k <= kMaxShiftLines; ++k) {
    int up = top;
    while (up + k <= kRows && rowShown(page, up, shown, up + k)) ++up;
    if (up - top > best.moved) best = RowShift{k, true, up - 1 + k, up - top};
    int down = top + k;
    while (down <= kRows && rowShown(page, down, shown, down - k)) ++down;
    if (down - top - k > best.moved) best = RowShift{k, false, down - 1, down - top - k};
  }
  return best;
}

// Rows that moved by a few lines (the viewer scrolled) move on the terminal too: the scrolling
// region from the first changed row down, scrolled by line feeds at its bottom or reverse line
// feeds at its top, and the shadow moved with it. Only the rows that came in are then drawn.
void scrollMovedRows(Output& o, const Screen& s, Page& shown, const Page& page) {
  if (o.controls.csr.empty()) return;
  int top = 1;
  while (top <= kRows && rowShown(page, top, shown, top)) ++top;
  if (top >= kRows) return;
  constexpr int kWorthwhile = 3;  // rows moved, at the least
  const RowShift shift = findRowShift(shown, page, top);
  if (shift.moved < kWorthwhile) return;
  const int bottom = shift.bottom;
  const std::string& feed = shift.up ? o.controls.ind : o.controls.ri;
  if (feed.empty()) return;
  // The lines that come in take the current background; they are drawn next. With back colour
  // erase they come in as the blanks that end the first new line, which then need no erasing;
  // beside a centred page that background also fills the margins, so it must be theirs.
  const int incoming = shift.up ? bottom - shift.by + 1 : top;
  const std::uint8_t tail = page.at(incoming, kColumns).attr;
  if (o.controls.bce)
    setAttribute(
        o, s,
        hasSideMargins(o) ? (erasesLikeTheMargin(s, tail) ? tail : 0x07) : (erasesAsDrawn(s, tail) ? tail : 0x07));
  else if (o.attr < 0)
    setAttribute(o, s, 0x07);
  setRegion(o, top, bottom);
  moveTo(o, shift.up ? bottom : top, 1);
  for (int k = 0; k < shift.by; ++k) o.out += feed;
  // Without back colour erase the lines come in blank in the terminal's plain look, whatever the
  // current one; in monochrome that shows (reverse, underline), so every cell of them is drawn.
  const Cell blank =
      !o.controls.bce && s.foregroundCount == 0 ? Cell{0, 0xFF} : Cell{32, static_cast<std::uint8_t>(o.attr)};
  // Rows top to bottom lie one after the other: the moved ones are one block.
  const auto movedBytes = kRowBytes * static_cast<std::size_t>(bottom - top + 1 - shift.by);
  if (shift.up)
    std::memmove(&shown.at(top, 1), &shown.at(top + shift.by, 1), movedBytes);
  else
    std::memmove(&shown.at(top + shift.by, 1), &shown.at(top, 1), movedBytes);
  std::fill_n(&shown.at(incoming, 1), kColumns * shift.by, blank);
}

// The cells of row `row` that differ from the shadow. Between two changed cells a few unchanged
// ones are rewritten rather than skipped, when that is shorter than a move; a tail of blanks on
// one background is erased to the end of the row.
void drawRowChanges(Output& o, const Screen& s, Page& shown, const Page& page, int row) {
  if (rowShown(page, row, shown, row)) return;
  int tail = kColumns + 1;  // the first column of the row's trailing blanks on one background
  while (tail > 1 && page.at(row, tail - 1) == Cell{32, page.at(row, kColumns).attr}) --tail;
  int changedInTail = 0;
  for (int c = tail; c <= kColumns; ++c) changedInTail += !looksSame(page.at(row, c), shown.at(row, c));
  // Erasing runs on to the terminal's last column: beside a centred page, into the margin.
  const bool marginKept = o.controls.origin.columnOffset + kColumns == o.terminalColumns ||
                          erasesLikeTheMargin(s, page.at(row, kColumns).attr);
  const bool erase = !o.controls.el.empty() && o.controls.bce && marginKept &&
                     erasesAsDrawn(s, page.at(row, kColumns).attr) &&
                     changedInTail > static_cast<int>(o.controls.el.size());
  const int last = erase ? tail - 1 : kColumns;
  constexpr int kRewriteGap = 4;
  for (int c = 1; c <= last; ++c) {
    if (looksSame(page.at(row, c), shown.at(row, c))) continue;
    if (o.row == row && o.column < c && c - o.column <= kRewriteGap) {
      bool plain = true;  // the cells between are drawn in the current look, so no colour changes
      for (int k = o.column; k < c; ++k) plain = plain && page.at(row, k).attr == o.attr;
      if (plain)
        for (int k = o.column; k < c; ++k) putCell(o, s, row, k, page.at(row, k));
    }
    putCell(o, s, row, c, page.at(row, c));
    shown.at(row, c) = page.at(row, c);
  }
  if (!erase) return;
  moveTo(o, row, tail);
  setAttribute(o, s, page.at(row, kColumns).attr);
  o.out += o.controls.el;
  for (int c = tail; c <= kColumns; ++c) shown.at(row, c) = Cell{32, static_cast<std::uint8_t>(o.attr)};
}

// Puts the terminal as ncurses and the shell expect it (whole-screen region, plain attributes,
// the line-drawing set off) before anything else writes to it; the next present starts afresh.
std::string releaseTerminal(Output& o, const Screen& s) {
  std::string out;
  if (o.regionTop != 1 || o.regionBottom != LINES) out += withParameters(o.controls.csr, 0, LINES - 1);
  if (o.acs) out += o.controls.rmacs;
  if (o.attr != -1) out += s.resetAttributes;
  o.regionTop = 1;
  o.regionBottom = LINES;
  o.row = o.column = 0;
  o.attr = -1;
  o.acs = false;
  return out;
}

// Another program wrote to the terminal: nothing of its state is known.
void forgetTerminal(Output& o) {
  o.regionTop = o.regionBottom = 0;
  o.row = o.column = 0;
  o.attr = -1;
  o.acs = false;
}

bool terminalFits() { return LINES >= kRows && COLS >= kColumns; }

// The request is ncurses' to draw. When it first shows, the terminal is put back as ncurses
// knows it and the backend's picture of the terminal is thrown away. It is drawn again at every
// present while the terminal is too small: unchanged it costs no byte, and the update is where
// ncurses takes note of a resize signalled meanwhile (during an animation no key is read).
void showEnlargeRequest(Screen& s) {
  if (!s.tooSmall) {
    s.tooSmall = true;
    s.shown.reset();
    std::string out = releaseTerminal(s.output, s);
    if (s.cursorMode != 0) out += s.hideCursor;
    s.cursorMode = 0;
    writeAll(fileno(s.out), out);
    clearok(curscr, TRUE);
  }
  werase(stdscr);
  const std::vector<std::string> request = enlargeRequest(LINES, COLS);
  for (std::size_t i = 0; i < request.size(); ++i) mvwaddnstr(stdscr, static_cast<int>(i), 0, request[i].c_str(), COLS);
  leaveok(stdscr, TRUE);
  wrefresh(stdscr);
}

// The terminal's own size, when ncurses may not have heard of a change: a resize while a child
// program or the parent shell had the terminal is signalled to them, not to the reader.
void followTerminalSize(Screen& s, int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row == LINES && size.ws_col == COLS) return;
  resizeterm(size.ws_row, size.ws_col);
  s.shown.reset();
  clearok(curscr, TRUE);
}

// The page centred on a terminal of the size ncurses knows; the cursor stands nowhere known.
void placePage(Output& o) {
  if (o.terminalRows != LINES || o.terminalColumns != COLS) {
    o.terminalRows = LINES;
    o.terminalColumns = COLS;
    placeControls(o.controls, pageOrigin(LINES, COLS));
  }
  o.row = o.column = 0;
}

// The whole update in one buffer and one write(): a screen that is not known is cleared and
// drawn whole, centred on the terminal (the clear leaves the margins blank); otherwise rows that
// moved by a line are scrolled, and only the cells that differ from the shadow are drawn.
void repaint(Screen& s) {
  if (!terminalFits()) {
    showEnlargeRequest(s);
    return;
  }
  if (s.tooSmall) {
    // ncurses' picture goes back to empty, so that what it repaints itself (on continuing after
    // Ctrl-Z) is no stale request.
    s.tooSmall = false;
    werase(stdscr);
  }
  Output& o = s.output;
  o.out.clear();
  const bool hide = !s.cursorVisible && s.cursorMode != 0;
  if (hide) o.out += s.hideCursor;
  if (!s.shown) {
    o.out += releaseTerminal(o, s);
    // With back colour erase the clear leaves blanks in light grey on black, the console's own.
    Cell cleared{0, 0xFF};  // not known: every cell is drawn
    if (o.controls.bce) {
      setAttribute(o, s, 0x07);
      cleared = Cell{32, 0x07};
    }
    o.out += o.controls.clear;
    placePage(o);
    if (o.controls.origin == PageOrigin{}) o.row = o.column = 1;  // the clear homes the cursor
    s.shown.emplace();
    s.shown->fill(cleared);
  }
  scrollMovedRows(o, s, *s.shown, s.lastPage);
  for (int r = 1; r <= kRows; ++r) drawRowChanges(o, s, *s.shown, s.lastPage, r);
  if (s.cursorVisible) {
    moveTo(o, s.cursorRow, s.cursorColumn);
    if (s.cursorMode != 1) o.out += s.showCursor;
  }
  s.cursorMode = s.cursorVisible ? 1 : 0;
  if (!o.out.empty()) writeAll(fileno(s.out), o.out);
  // A resize touches the whole of stdscr; left so, ncurses' next wait for a key would draw it.
  untouchwin(stdscr);
}

// After a resize the terminal may have reflowed or cleared what it showed.
void repaintAfterResize(Screen& s) {
  s.shown.reset();
  clearok(curscr, TRUE);
  repaint(s);
}

// ---- keys
//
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

// A resize or continue signal since the size was last asked for: the page is drawn again for the
// size the terminal has now.
void followSizeSignals(Screen& s, int outputFd) {
  const long sizeSignals = terminal_restore::sizeSignals();
  if (!s.resizesCounted || sizeSignals == s.sizeSignalsSeen) return;
  s.sizeSignalsSeen = sizeSignals;
  followTerminalSize(s, outputFd);
  repaintAfterResize(s);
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
// paste only while a wait may last: a poll leaves it open).
ReadResult readKey(Screen& s, int inputFd, int outputFd, int ms, bool mouse, KeyCode& key) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    followSizeSignals(s, outputFd);
    if (std::optional<TerminalKey> got = s.keys.next()) return takeKey(s, *got, mouse, key);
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

}  // namespace

bool TerminalBackend::attachedToTerminal(int inputFd, int outputFd) { return isatty(inputFd) && isatty(outputFd); }

std::string TerminalBackend::whyNotDrivable(int outputFd) {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return "TERM is not set";
  // The name as the user may see it on standard error: printable ASCII only.
  std::string named = "TERM=";
  for (const char* p = type; *p != '\0' && named.size() < 45; ++p) named += (*p > ' ' && *p < 127) ? *p : '?';
  int status = 0;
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
    set_term(screen_->screen);
    // ncurses knows nothing of the paste and mouse modes: left on, the shell would get them.
    writeAll(outputFd_, std::string(kBracketedPasteOff) + (mouse_ ? std::string(kMouseOff) : std::string()));
    endwin();
  }
  if (screen_) terminal_restore::disarmFor(outputFd_);
}

TerminalBackend::Screen* TerminalBackend::fullScreen() {
  if (!screen_ || screen_->left) return nullptr;
  // Several backends may exist (tests, benchmarks); ncurses works on the current screen.
  set_term(screen_->screen);
  return screen_.get();
}

void TerminalBackend::lineModeWrite(std::string_view text) {
  // While ncurses owns the screen, stray text would desynchronise its picture of it.
  if (screen_ && !screen_->left) return;
  writeAll(outputFd_, lineModeText(text, utf8_));
}

void TerminalBackend::enterFullScreen() {
  if (screen_) return;
  auto s = std::make_unique<Screen>();
  // The tty modes to give back on a signal are the shell's, taken before ncurses changes them.
  termios shellModes{};
  bool haveShellModes = isatty(inputFd_) && tcgetattr(inputFd_, &shellModes) == 0;
  // Close-on-exec, so that child programs (the music player stays running) never hold the tty.
  s->out = fdopen(fcntl(outputFd_, F_DUPFD_CLOEXEC, 0), "w");
  s->in = fdopen(fcntl(inputFd_, F_DUPFD_CLOEXEC, 0), "r");
  if (s->out == nullptr || s->in == nullptr) throw std::runtime_error("cannot open the terminal");
  s->screen = newterm(nullptr, s->out, s->in);
  if (s->screen == nullptr) throw std::runtime_error("cannot drive this terminal type (check TERM)");
  set_term(s->screen);
  if (capability("cup").empty()) {
    // A terminal without cursor addressing (TERM=dumb) would show the screens as scrolled text.
    endwin();
    delscreen(s->screen);
    throw std::runtime_error("cannot drive this terminal type: it has no cursor addressing (check TERM)");
  }
  cbreak();  // not raw: Ctrl-C still raises SIGINT
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  s->foregroundCount = setUpColours();
  s->showCursor = capability("cnorm");
  s->hideCursor = capability("civis");
  s->resetAttributes = capability("sgr0");
  s->output.controls = readControls();
  s->output.glyphs = glyphTable(utf8_, s->output.controls);
  s->keys = KeyDecoder(utf8_);
  bindTerminfoKeys(s->keys);
  // ncurses draws nothing of the pages (see repaint): its first wait for a key must not clear the
  // screen to show its own empty picture, nor look for typed keys while it updates.
  untouchwin(stdscr);
  typeahead(-1);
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

void TerminalBackend::present(const Page& page, int cursorRow, int cursorColumn, bool cursorVisible) {
  Screen* active = fullScreen();
  if (!active) return;
  Screen& s = *active;
  s.lastPage = page;
  s.cursorRow = cursorRow;
  s.cursorColumn = cursorColumn;
  s.cursorVisible = cursorVisible;
  // The backend draws the pages itself, so ncurses' own update, where it would take note of a
  // resize, runs only for the request to enlarge: the size is asked for at a present after a
  // resize or a continue signal (or at every present, when resizes are not counted), so a resize
  // during an animation, where no key is read, is followed too. A resize while a child program
  // had the terminal is looked for when the terminal is taken back.
  const long sizeSignals = terminal_restore::sizeSignals();
  if (!s.resizesCounted || sizeSignals != s.sizeSignalsSeen) {
    s.sizeSignalsSeen = sizeSignals;
    followTerminalSize(s, outputFd_);
  }
  repaint(s);
}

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
  s.lastPage = page;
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
