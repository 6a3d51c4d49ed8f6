/*
 * The ncurses backend's output: each present is written by the backend itself, against a shadow
 * of what the terminal shows (cursor moves, colours, the glyph table, rows scrolled on the
 * terminal), and the request to enlarge a terminal too small for the page.
 */
#include "console/terminal_screen.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/terminal_restore.h"

namespace console {

std::string withParameters(const std::string& raw, int a, int b = 0) {
  if (raw.empty()) return {};
  char* result = tiparm(raw.c_str(), a, b);
  return result ? withoutPadding(result) : std::string();
}

namespace {

void placeControls(Controls& c, PageOrigin origin);

}  // namespace

Controls readControls() {
  Controls c;
  auto raw = [](const char* name) {
    char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? std::string() : std::string(value);
  };
  c.cup = raw("cup");
  c.vpa = raw("vpa");
  c.hpa = raw("hpa");
  c.cuf = raw("cuf");
  c.csr = raw("csr");
  c.ech = raw("ech");
  c.clear = capability("clear");
  c.el = capability("el");
  c.ind = capability("ind");
  c.ri = capability("ri");
  c.cr = capability("cr");
  c.cub1 = capability("cub1");
  c.cuf1 = capability("cuf1");
  c.cuu1 = capability("cuu1");
  c.cud1 = capability("cud1");
  c.smacs = capability("smacs");
  c.rmacs = capability("rmacs");
  c.blink = capability("blink");
  c.bold = capability("bold");
  c.rev = capability("rev");
  c.smul = capability("smul");
  // Another program (the shell of D, a file saved to /dev/tty) may leave insert mode on, which
  // pushes the page's cells aside, or origin mode, which takes every cursor address inside the
  // scroll region. Neither is in ncurses' picture; origin mode has no capability, but every
  // terminal with ANSI cursor addressing knows DEC private mode 6. An entry without rmir (vt100's)
  // still gets the ANSI reset of insert mode when its addressing is ANSI: the emulator given that
  // type may well have the mode, and a terminal without it ignores the reset.
  const bool ansi = c.cup.rfind("\033[", 0) == 0;
  const std::string rmir = capability("rmir");
  c.modesReset = (rmir.empty() && ansi ? std::string("\033[4l") : rmir) + (ansi ? "\033[?6l" : "");
  c.bce = tigetflag("bce") > 0;
  c.xenl = tigetflag("xenl") > 0;
  for (int colour = 0; colour < 16; ++colour) {
    c.setafOf[static_cast<std::size_t>(colour)] = parameterised("setaf", colour);
    c.setabOf[static_cast<std::size_t>(colour)] = parameterised("setab", colour);
  }
  const std::string cub = raw("cub"), cuu = raw("cuu"), cud = raw("cud");
  for (int n = 1; n <= kColumns; ++n) {
    const auto at = static_cast<std::size_t>(n);
    c.cubBy[at] = withParameters(cub, n);
    c.cufBy[at] = withParameters(c.cuf, n);
    c.echBy[at] = withParameters(c.ech, n);
  }
  for (int n = 1; n < kRows; ++n) {
    c.cuuBy[static_cast<std::size_t>(n)] = withParameters(cuu, n);
    c.cudBy[static_cast<std::size_t>(n)] = withParameters(cud, n);
  }
  placeControls(c, PageOrigin{});
  return c;
}

namespace {

// The moves to the page's cells for the page standing at `origin`.
void placeControls(Controls& c, PageOrigin origin) {
  c.origin = origin;
  for (std::string& at : c.cupAt) at.clear();
  for (int r = 0; r < kRows; ++r) c.vpaAt[static_cast<std::size_t>(r)] = withParameters(c.vpa, r + origin.rowOffset);
  for (int col = 0; col < kColumns; ++col) {
    c.hpaAt[static_cast<std::size_t>(col)] = withParameters(c.hpa, col + origin.columnOffset);
    const int right = col + origin.columnOffset;
    std::string& crAt = c.crAt[static_cast<std::size_t>(col)];
    crAt.clear();
    if (!c.cr.empty() && (right == 0 || !c.cuf.empty()))
      crAt = c.cr + (right == 0 ? std::string() : withParameters(c.cuf, right));
  }
}

// The cursor address of (row, column) of the page.
const std::string& cupFor(Controls& c, int row, int column) {
  std::string& at = c.cupAt[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  if (at.empty()) {
    at = withParameters(c.cup, row - 1 + c.origin.rowOffset, column - 1 + c.origin.columnOffset);
    // The ANSI address of the first column leaves its column out: a missing parameter is 1.
    constexpr std::string_view kAnsiCup = "\033[%i%p1%d;%p2%dH";
    if (c.cup == kAnsiCup && at.ends_with(";1H")) at.erase(at.size() - 3, 2);
  }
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

}  // namespace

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

namespace {

// Whether a relative move from terminal row `from` to `to` lands there: moving up or down, the
// cursor stops at the scrolling region's margin it starts inside of (xterm, tmux, screen), or at
// the edge of the screen (the Linux console), so a move is made only where both agree.
bool crossesNoMargin(const Output& o, int from, int to) {
  if (o.regionTop == 0) return false;  // the region is not known
  if (to > from) return from > o.regionBottom || to <= o.regionBottom;
  return from < o.regionTop || to >= o.regionTop;
}

// A move as the terminal takes it: a control sent `times` times over (a single step repeated, or
// once); empty when the terminal has no such control.
struct Way {
  std::string_view text;
  int times = 1;
  std::size_t size() const { return text.size() * static_cast<std::size_t>(times); }
  void put(std::string& out) const {
    for (int k = 0; k < times; ++k) out += text;
  }
};

// The shorter of `count` single steps of `one` and the move by a count `byCount`; empty when the
// terminal has neither.
Way stepsOrCount(const std::string& one, const std::string& byCount, int count) {
  constexpr int kMostSteps = 4;
  const Way steps = !one.empty() && count <= kMostSteps ? Way{one, count} : Way{};
  if (steps.text.empty() || (!byCount.empty() && byCount.size() < steps.size())) return Way{byCount};
  return steps;
}

// Keeps `candidate` in `best` when it is shorter; an empty candidate is no way at all.
void keepShorter(Way& best, bool& found, Way candidate) {
  if (candidate.text.empty() || (found && candidate.size() >= best.size())) return;
  best = candidate;
  found = true;
}

// The shortest way the terminal knows from where its cursor stands to (row, column): a cursor
// address, or a move along the column (an absolute row, or up and down when no margin is in the
// way) and one along the row (an absolute column, a carriage return, left and right), whichever
// is shorter. A cursor that stands nowhere known is addressed. Relative moves cost the same
// wherever the page stands.
void moveTo(Output& o, int row, int column) {
  if (o.row == row && o.column == column) return;
  Controls& c = o.controls;
  const std::string& cup = cupFor(c, row, column);
  if (o.row == 0) {
    o.out += cup;
    o.row = row;
    o.column = column;
    return;
  }
  // Of moves as short as each other the relative one is taken, so that the page costs the same
  // wherever it stands.
  Way vertical;
  bool verticalFound = o.row == row;
  if (!verticalFound) {
    const int from = o.row + c.origin.rowOffset, to = row + c.origin.rowOffset;
    if (crossesNoMargin(o, from, to)) {
      const auto rows = static_cast<std::size_t>(std::abs(to - from));
      if (to > from)
        keepShorter(vertical, verticalFound, stepsOrCount(c.cud1, c.cudBy[rows], static_cast<int>(rows)));
      else
        keepShorter(vertical, verticalFound, stepsOrCount(c.cuu1, c.cuuBy[rows], static_cast<int>(rows)));
    }
    keepShorter(vertical, verticalFound, Way{c.vpaAt[static_cast<std::size_t>(row - 1)]});
  }
  Way horizontal;
  bool horizontalFound = o.column == column;
  if (!horizontalFound) {
    const auto columns = static_cast<std::size_t>(std::abs(column - o.column));
    if (column > o.column)
      keepShorter(horizontal, horizontalFound, stepsOrCount(c.cuf1, c.cufBy[columns], static_cast<int>(columns)));
    else
      keepShorter(horizontal, horizontalFound, stepsOrCount(c.cub1, c.cubBy[columns], static_cast<int>(columns)));
    keepShorter(horizontal, horizontalFound, Way{c.crAt[static_cast<std::size_t>(column - 1)]});
    keepShorter(horizontal, horizontalFound, Way{c.hpaAt[static_cast<std::size_t>(column - 1)]});
  }
  if (verticalFound && horizontalFound && (cup.empty() || vertical.size() + horizontal.size() <= cup.size())) {
    vertical.put(o.out);
    horizontal.put(o.out);
  } else {
    o.out += cup;
  }
  o.row = row;
  o.column = column;
}

// The attribute the terminal stands in after sgr0: its own default colours, which may be light.
// Only the margins around a centred page on a terminal without back colour erase are left in
// them; every cell of the page has its colours set, its black included.
constexpr int kDefaultColours = 0x100;

// A shadow cell of what the terminal shows where that is not known: no page cell is like it, so
// every cell there is drawn.
constexpr Cell kNotKnown{0, 0xFF};

// How an attribute looks on this terminal: its ANSI colours (-1: the terminal's default), and the
// modes that stand in for what the terminal lacks (bold for a bright foreground on 8 colours;
// without colours, the attribute's monochrome look in the default colours).
struct Look {
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
};

Look lookOf(const Screen& s, int attr) {
  if (attr == kDefaultColours) return Look{};
  const CellColours colours = decodeAttribute(static_cast<std::uint8_t>(attr));
  Look look{pcToAnsiColour(colours.foreground), pcToAnsiColour(colours.background), colours.blink};
  if (s.foregroundCount == 8 && look.fg >= 8) {
    look.bold = true;
    look.fg -= 8;
  } else if (s.foregroundCount == 0) {
    const MonoLook mono = monoLookOf(static_cast<std::uint8_t>(attr));
    look = Look{.blink = mono.blink, .bold = mono.bold, .reverse = mono.reverse, .underline = mono.underline};
  }
  return look;
}

// Whether blanks erased in `attr` look like blanks drawn in it: terminals erase with the
// background colour only, not with reverse video or underline.
bool erasesAsDrawn(const Screen& s, int attr) {
  const Look look = lookOf(s, attr);
  return !look.reverse && !look.underline;
}

// The background of the terminal around a centred page. In colour with back colour erase, the
// clear and the scrolls leave black there, the console's own, as cheaply as on a page that fills
// the terminal; without back colour erase a terminal fills with its default background or the
// current one, so the margins are kept in the default colours, which both leave.
int marginBackground(const Screen& s) {
  return s.output.controls.bce && s.foregroundCount > 0 ? lookOf(s, 0x07).bg : -1;
}

// Whether erasing in `attr` also leaves blanks that look like the terminal around the page.
bool erasesLikeTheMargin(const Screen& s, int attr) {
  return erasesAsDrawn(s, attr) && lookOf(s, attr).bg == marginBackground(s);
}

bool hasSideMargins(const Output& o) { return o.terminalColumns > kColumns; }

void setAttribute(Output& o, const Screen& s, int attr) {
  if (o.attr == attr) return;
  const Look want = lookOf(s, attr);
  std::optional<Look> have;
  if (o.attr >= 0) have = lookOf(s, o.attr);
  // Blink, bold, reverse and underline are only ever switched off all together, and so are the
  // colours on the way back to the default ones.
  if (have &&
      ((have->blink && !want.blink) || (have->bold && !want.bold) || (have->reverse && !want.reverse) ||
       (have->underline && !want.underline) || (want.fg < 0 && have->fg >= 0) || (want.bg < 0 && have->bg >= 0)))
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
    if (want.fg >= 0 && (!have || want.fg != have->fg)) sgr += o.controls.setafOf[static_cast<std::size_t>(want.fg)];
    if (want.bg >= 0 && (!have || want.bg != have->bg)) sgr += o.controls.setabOf[static_cast<std::size_t>(want.bg)];
  }
  o.out += joinedSgr(sgr);
  o.attr = attr;
}

// Exact, blanks included: a terminal keeps the foreground of a blank too, and a repaint must
// leave the same cells as the updates before it.
bool looksSame(Cell a, Cell b) { return a == b; }

// Puts cells `from` to `to` of row `row` one after the other from one move: for each cell only
// its attribute where that changes, the switch of the line-drawing set where that changes, and
// its glyph. The shadow takes the cells put.
void putCells(Output& o, const Screen& s, Page& shown, const Page& page, int row, int from, int to) {
  moveTo(o, row, from);
  const PageOrigin origin = o.controls.origin;
  // The page's column at the terminal's last one (past the page's last beside a centred page).
  const int lastColumn = o.terminalColumns - origin.columnOffset;
  int end = to;
  // Without the delayed wrap, the terminal's last cell would scroll the screen: it is not drawn.
  if (to == lastColumn && row + origin.rowOffset == o.terminalRows && !o.controls.xenl) --end;
  // The glyphs of a stretch in one look go to the buffer in one append.
  char bytes[kColumns * sizeof(Glyph::bytes) + sizeof(Glyph::bytes)];
  char* at = bytes;
  const Cell* cells = &page.at(row, 1);
  for (int k = from; k <= end; ++k) {
    const Cell cell = cells[k - 1];
    const Glyph& g = o.glyphs[cell.ch];
    if (cell.attr != o.attr || g.alternate != o.acs) {
      o.out.append(bytes, static_cast<std::size_t>(at - bytes));
      at = bytes;
      setAttribute(o, s, cell.attr);
      if (g.alternate != o.acs) {
        o.out += g.alternate ? o.controls.smacs : o.controls.rmacs;
        o.acs = g.alternate;
      }
    }
    std::memcpy(at, g.bytes, sizeof g.bytes);
    at += g.length;
  }
  o.out.append(bytes, static_cast<std::size_t>(at - bytes));
  // At the terminal's last column the cursor waits at the end of the row, or has wrapped: not
  // known. Beside a centred page it has simply moved on into the margin.
  if (end >= from) {
    if (end == lastColumn)
      o.row = 0;
    else
      o.column = end + 1;
  }
  std::memcpy(&shown.at(row, from), &page.at(row, from), static_cast<std::size_t>(to - from + 1) * sizeof(Cell));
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

// The shift of one to kMaxShiftLines lines that keeps the most rows as they are. A shift by more
// lines keeps fewer rows at the most, so the search ends once one keeps as many as the next could.
RowShift findRowShift(const Page& shown, const Page& page, int top) {
  constexpr int kMaxShiftLines = 3;  // a wheel notch in the viewer
  RowShift best;
  for (int k = 1; k <= kMaxShiftLines; ++k) {
    const int most = kRows - top + 1 - k;  // rows a shift by k lines can keep
    if (best.moved >= most) break;
    int up = top;
    while (up + k <= kRows && rowShown(page, up, shown, up + k)) ++up;
    if (up - top > best.moved) best = RowShift{k, true, up - 1 + k, up - top};
    if (best.moved >= most) break;
    int down = top + k;
    while (down <= kRows && rowShown(page, down, shown, down - k)) ++down;
    if (down - top - k > best.moved) best = RowShift{k, false, down - 1, down - top - k};
  }
  return best;
}

// Sets the look the lines of a scroll come in with, and gives the blank they come in as (they are
// drawn next). With back colour erase they take the current background: the blanks that end the
// first new line (`tail` is the attribute of its last cell), which then need no drawing, unless
// beside a centred page that background is not the margins' (then the console's light grey on
// black). The background already set is kept when it is theirs, since erased blanks keep no
// foreground. Without back colour erase a terminal fills them with its default background or the
// current one: not known, so they are drawn whole, and beside a centred page they come in in the
// default colours, which both fills leave in the margins.
Cell setIncomingLook(Output& o, const Screen& s, std::uint8_t tail) {
  const bool margins = hasSideMargins(o);
  if (!o.controls.bce) {
    if (margins || o.attr < 0) setAttribute(o, s, kDefaultColours);
    return kNotKnown;
  }
  const std::uint8_t blank = erasesAsDrawn(s, tail) && (!margins || erasesLikeTheMargin(s, tail)) ? tail : 0x07;
  const bool kept = o.attr >= 0 && erasesAsDrawn(s, o.attr) && lookOf(s, o.attr).bg == lookOf(s, blank).bg;
  if (!kept) setAttribute(o, s, blank);
  return Cell{32, blank};
}

// The shadow after rows `top` to `bottom` were scrolled by `shift`: the moved rows moved, and the
// lines that came in, from row `incoming` on, as `blank`.
void moveShadowRows(Page& shown, int top, int bottom, const RowShift& shift, int incoming, Cell blank) {
  // Rows top to bottom lie one after the other: the moved ones are one block.
  const auto movedBytes = kRowBytes * static_cast<std::size_t>(bottom - top + 1 - shift.by);
  if (shift.up)
    std::memmove(&shown.at(top, 1), &shown.at(top + shift.by, 1), movedBytes);
  else
    std::memmove(&shown.at(top + shift.by, 1), &shown.at(top, 1), movedBytes);
  std::fill_n(&shown.at(incoming, 1), kColumns * shift.by, blank);
}

// Rows known to look as the shadow does (index: the row), which the drawing passes by.
using SameRows = std::array<bool, kRows + 1>;

// The first cell from row `top` on where `page` differs from `shown`: where drawing starts. The
// rows found alike on the way are noted in `same`, and rows noted there already are not compared.
std::optional<std::pair<int, int>> firstChange(const Page& shown, const Page& page, int top, SameRows& same) {
  for (int row = top; row <= kRows; ++row) {
    if (same[static_cast<std::size_t>(row)]) continue;
    if (rowShown(page, row, shown, row)) {
      same[static_cast<std::size_t>(row)] = true;
      continue;
    }
    for (int column = 1; column <= kColumns; ++column)
      if (!looksSame(page.at(row, column), shown.at(row, column))) return std::pair{row, column};
  }
  return std::nullopt;
}

// Rows that moved by a few lines (the viewer scrolled) move on the terminal too: the scrolling
// region from the first changed row, `top`, down, scrolled by line feeds at its bottom or reverse
// line feeds at its top, and the shadow moved with it. The rows moved are noted in `same`: only
// the rows that came in are then drawn.
void scrollMovedRows(Output& o, const Screen& s, Page& shown, const Page& page, int top, SameRows& same) {
  if (o.controls.csr.empty()) return;
  if (top >= kRows) return;
  constexpr int kWorthwhile = 3;  // rows moved, at the least
  const RowShift shift = findRowShift(shown, page, top);
  if (shift.moved < kWorthwhile) return;
  const int bottom = shift.bottom;
  const std::string& feed = shift.up ? o.controls.ind : o.controls.ri;
  if (feed.empty()) return;
  const int incoming = shift.up ? bottom - shift.by + 1 : top;
  const Cell blank = setIncomingLook(o, s, page.at(incoming, kColumns).attr);
  setRegion(o, top, bottom);
  moveShadowRows(shown, top, bottom, shift, incoming, blank);
  const int movedTop = shift.up ? top : top + shift.by;
  std::fill_n(&same[static_cast<std::size_t>(movedTop)], shift.moved, true);
  // The feeds need only the row and keep the column, so the cursor goes before them to the column
  // where the drawing after the scroll starts (one move instead of two), or stays in its own.
  int column = o.row != 0 ? std::min(o.column, kColumns) : 1;
  if (const auto first = firstChange(shown, page, top, same)) column = first->second;
  moveTo(o, shift.up ? bottom : top, column);
  for (int k = 0; k < shift.by; ++k) o.out += feed;
}

// How many blanks from column `from` of `row` on (up to `last`) are drawn by erasing them in
// one go, or 0 when writing the changed ones is as short. They are blanks of one attribute that
// erases as it is drawn, on a terminal that erases with the current background; the erase leaves
// the cursor where it stands, so a change further along the row costs a move past them.
int erasableBlanks(const Output& o, const Screen& s, const Page& shown, const Page& page, int row, int from, int last) {
  const Controls& c = o.controls;
  const Cell blank = page.at(row, from);
  if (!c.bce || c.echBy[1].empty() || blank.ch != 32) return 0;
  int end = from;
  while (end <= last && page.at(row, end) == blank) ++end;
  const int run = end - from;
  // The erase is never shorter than the changed blanks when it is as long as all of them.
  if (c.echBy[static_cast<std::size_t>(run)].size() >= static_cast<std::size_t>(run) || !erasesAsDrawn(s, blank.attr))
    return 0;
  int changed = 0;
  for (int col = from; col < end; ++col) changed += !looksSame(blank, shown.at(row, col));
  bool further = false;
  for (int col = end; col <= kColumns && !further; ++col) further = !looksSame(page.at(row, col), shown.at(row, col));
  const std::size_t cost = c.echBy[static_cast<std::size_t>(run)].size() +
                           (further ? std::max<std::size_t>(c.cufBy[static_cast<std::size_t>(run)].size(), 1) : 0);
  return cost < static_cast<std::size_t>(changed) ? run : 0;
}

// The cells of row `row` that differ from the shadow. Between two changed cells a few unchanged
// ones are rewritten rather than skipped, when that is shorter than a move; a tail of blanks on
// one background is erased to the end of the row, and a longer run of blanks elsewhere erased
// where it stands.
void drawRowChanges(Output& o, const Screen& s, Page& shown, const Page& page, int row) {
  if (rowShown(page, row, shown, row)) return;
  int tail = kColumns + 1;  // the first column of the row's trailing blanks on one background
  while (tail > 1 && page.at(row, tail - 1) == Cell{32, page.at(row, kColumns).attr}) --tail;
  int changedInTail = 0;
  for (int c = tail; c <= kColumns; ++c) changedInTail += !looksSame(page.at(row, c), shown.at(row, c));
  // Erasing runs on to the terminal's last column: beside a centred page, into the margin. The
  // looks are asked for only when the erase would be shorter.
  const std::uint8_t tailAttr = page.at(row, kColumns).attr;
  const bool erase =
      !o.controls.el.empty() && o.controls.bce && changedInTail > static_cast<int>(o.controls.el.size()) &&
      (o.controls.origin.columnOffset + kColumns == o.terminalColumns || erasesLikeTheMargin(s, tailAttr)) &&
      erasesAsDrawn(s, tailAttr);
  const int last = erase ? tail - 1 : kColumns;
  constexpr int kRewriteGap = 4;
  for (int c = 1; c <= last; ++c) {
    if (looksSame(page.at(row, c), shown.at(row, c))) continue;
    if (const int run = erasableBlanks(o, s, shown, page, row, c, last); run > 0) {
      moveTo(o, row, c);
      setAttribute(o, s, page.at(row, c).attr);
      o.out += o.controls.echBy[static_cast<std::size_t>(run)];
      std::fill_n(&shown.at(row, c), run, page.at(row, c));
      c += run - 1;
      continue;
    }
    int from = c;
    if (o.row == row && o.column < c && c - o.column <= kRewriteGap) {
      bool plain = true;  // the cells between are drawn in the current look, so no colour changes
      for (int k = o.column; k < c; ++k) plain = plain && page.at(row, k).attr == o.attr;
      if (plain) from = o.column;
    }
    // The changed cells that follow go with it, up to one that starts blanks erased in one go.
    int to = c;
    while (to < last && !looksSame(page.at(row, to + 1), shown.at(row, to + 1)) &&
           (page.at(row, to + 1).ch != 32 || erasableBlanks(o, s, shown, page, row, to + 1, last) == 0))
      ++to;
    putCells(o, s, shown, page, row, from, to);
    c = to;
  }
  if (!erase) return;
  moveTo(o, row, tail);
  setAttribute(o, s, page.at(row, kColumns).attr);
  o.out += o.controls.el;
  for (int c = tail; c <= kColumns; ++c) shown.at(row, c) = Cell{32, static_cast<std::uint8_t>(o.attr)};
}

}  // namespace

// Puts the terminal as ncurses and the shell expect it (whole-screen region, plain attributes,
// the line-drawing set off) before anything else writes to it; the next present starts afresh.
// Plain attributes are the terminal's default colours, which a clear that follows at once sets
// without a second sgr0.
std::string releaseTerminal(Output& o, const Screen& s) {
  std::string out;
  if (o.regionTop != 1 || o.regionBottom != LINES) out += withParameters(o.controls.csr, 0, LINES - 1);
  if (o.acs) out += o.controls.rmacs;
  if (o.attr != -1 && o.attr != kDefaultColours) out += s.resetAttributes;
  o.regionTop = 1;
  o.regionBottom = LINES;
  o.row = o.column = 0;
  if (o.attr != -1) attributesReset(o);
  o.acs = false;
  return out;
}

void attributesReset(Output& o) {
  o.attr = kDefaultColours;
  o.acs = false;  // sgr0 also ends the line-drawing set on the terminals that have one
}

// Another program wrote to the terminal: nothing of its state is known.
void forgetTerminal(Output& o) {
  o.regionTop = o.regionBottom = 0;
  o.row = o.column = 0;
  o.attr = -1;
  o.acs = false;
}

namespace {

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
    s.output.attr = -1;  // ncurses draws the request in attributes of its own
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

}  // namespace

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

namespace {

// The page centred on a terminal of the size ncurses knows; the cursor stands nowhere known.
void placePage(Output& o) {
  if (o.terminalRows != LINES || o.terminalColumns != COLS) {
    o.terminalRows = LINES;
    o.terminalColumns = COLS;
    placeControls(o.controls, pageOrigin(LINES, COLS));
  }
  o.row = o.column = 0;
}

// A terminal whose picture is not known is cleared, the page placed on it, and the shadow made
// what the clear leaves. With back colour erase the clear leaves blanks in light grey on black,
// the console's own, on the page and around it. Without, the terminal may clear to its default
// colours or the current ones: the default ones are set so that both leave the same, and the page
// is then drawn whole, its black blanks too.
void clearForPage(Screen& s) {
  Output& o = s.output;
  o.out += releaseTerminal(o, s);
  o.out += o.controls.modesReset;
  placePage(o);
  const bool black = o.controls.bce;
  setAttribute(o, s, black ? 0x07 : kDefaultColours);
  o.out += o.controls.clear;
  if (o.controls.origin == PageOrigin{}) o.row = o.column = 1;  // the clear homes the cursor
  s.shown.emplace();
  s.shown->fill(black ? Cell{32, 0x07} : kNotKnown);
}

// The whole update of `page` in one buffer and one write(): a screen that is not known is cleared
// and drawn whole, centred on the terminal (the clear leaves the margins blank); otherwise rows
// that moved by a line are scrolled, and only the cells that differ from the shadow are drawn.
void drawPage(Screen& s, const Page& page) {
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
  // Every resize, and the end of the request to enlarge, leaves the screen not known.
  const bool whole = !s.shown;
  if (whole) clearForPage(s);
  // The rows from the top that are as shown, then those that a scroll brings where they are shown.
  SameRows same{};
  int top = 1;
  while (top <= kRows && rowShown(page, top, *s.shown, top)) same[static_cast<std::size_t>(top++)] = true;
  scrollMovedRows(o, s, *s.shown, page, top, same);
  for (int r = top; r <= kRows; ++r)
    if (!same[static_cast<std::size_t>(r)]) drawRowChanges(o, s, *s.shown, page, r);
  if (s.cursorVisible) {
    moveTo(o, s.cursorRow, s.cursorColumn);
    if (s.cursorMode != 1) o.out += s.showCursor;
  }
  s.cursorMode = s.cursorVisible ? 1 : 0;
  if (!o.out.empty()) writeAll(fileno(s.out), o.out);
  // A resize touches the whole of stdscr; left so, ncurses' next wait for a key would draw it.
  // Every resize leaves the screen not known, so only a whole repaint can follow one.
  if (whole) untouchwin(stdscr);
}

}  // namespace

void repaint(Screen& s) { drawPage(s, s.lastPage); }

// After a resize the terminal may have reflowed or cleared what it showed; after Ctrl-L another
// program may also have set a scroll region or colours of its own.
void repaintAfterResize(Screen& s) {
  s.shown.reset();
  forgetTerminal(s.output);
  clearok(curscr, TRUE);
  repaint(s);
}

void TerminalBackend::present(const Page& page, int cursorRow, int cursorColumn, bool cursorVisible) {
  Screen* active = fullScreen();
  if (!active) return;
  Screen& s = *active;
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
    // After a continue the shell, and ncurses' own repaint of its stale picture, have written to
    // the terminal; after a resize it may have reflowed: what it shows is not known, as a key
    // wait that follows the signal also takes it.
    if (s.resizesCounted) {
      s.shown.reset();
      clearok(curscr, TRUE);
    }
  }
  drawPage(s, page);
  // Kept for drawing it again (a resize, Ctrl-L), after the write: not on the way to it.
  s.lastPage = page;
  s.presentedFrom = &page;
}

}  // namespace console
