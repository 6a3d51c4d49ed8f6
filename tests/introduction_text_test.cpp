// The built-in Introduction: its plain lines as written, and the keyboard drawing of lines 11 to 44
// checked the way a reader follows it: find a key's box, leave it by the connector on its border,
// follow the box characters to the line's end and read the legend there.
#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "viewer/introduction_text.h"

namespace {

using viewer::introductionText;
using viewer::kIntroductionLineCount;

constexpr int kFirstDiagramLine = 11;
constexpr int kLastDiagramLine = 44;
constexpr int kScreenColumns = 80;

std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t ch : text) console::appendUtf8(out, ch);
  return out;
}

// ---- Glyphs and their arms ----------------------------------------------------------------

enum Arm : unsigned { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };
constexpr Arm kArms[] = {kUp, kDown, kLeft, kRight};

unsigned armsOf(char32_t ch) {
  switch (ch) {
    case U'─': return kLeft | kRight;
    case U'│': return kUp | kDown;
    case U'┌': return kRight | kDown;
    case U'┐': return kLeft | kDown;
    case U'└': return kRight | kUp;
    case U'┘': return kLeft | kUp;
    case U'├': return kUp | kDown | kRight;
    case U'┤': return kUp | kDown | kLeft;
    case U'┬': return kLeft | kRight | kDown;
    case U'┴': return kLeft | kRight | kUp;
    case U'┼': return kUp | kDown | kLeft | kRight;
    default: return 0;
  }
}

bool isBoxChar(char32_t ch) { return armsOf(ch) != 0; }

Arm opposite(Arm a) {
  switch (a) {
    case kUp: return kDown;
    case kDown: return kUp;
    case kLeft: return kRight;
    case kRight: return kLeft;
  }
  return kUp;
}

struct Cell {
  int line;
  int column;
  auto operator<=>(const Cell&) const = default;
  Cell toward(Arm a) const {
    switch (a) {
      case kUp: return {line - 1, column};
      case kDown: return {line + 1, column};
      case kLeft: return {line, column - 1};
      case kRight: return {line, column + 1};
    }
    return *this;
  }
};

std::string describe(Cell c) { return "line " + std::to_string(c.line) + " column " + std::to_string(c.column + 1); }

// ---- The drawing as a grid of glyphs with its key boxes ------------------------------------

struct Box {
  int top;
  int left;
  int width;
  int height;
  std::u32string label;  // the text inside, without the blanks around it
  int bottom() const { return top + height - 1; }
  int right() const { return left + width - 1; }
};

class Diagram {
 public:
  // `rows` are the drawing's lines from `firstLine` on; columns count from 0.
  Diagram(std::vector<std::u32string> rows, int firstLine) : rows_(std::move(rows)), firstLine_(firstLine) {
    for (auto& row : rows_) row.resize(kScreenColumns, U' ');
    findBoxes();
  }

  int firstLine() const { return firstLine_; }
  int lastLine() const { return firstLine_ + static_cast<int>(rows_.size()) - 1; }
  char32_t at(Cell c) const {
    if (c.line < firstLine() || c.line > lastLine() || c.column < 0 || c.column >= kScreenColumns) return U' ';
    return rows_[static_cast<std::size_t>(c.line - firstLine_)][static_cast<std::size_t>(c.column)];
  }
  const std::vector<Box>& boxes() const { return boxes_; }
  // The box whose border holds `c`.
  std::optional<int> borderOf(Cell c) const {
    const auto it = border_.find(c);
    if (it == border_.end()) return std::nullopt;
    return it->second;
  }
  bool insideABox(Cell c) const {
    return std::any_of(boxes_.begin(), boxes_.end(), [&](const Box& b) {
      return c.line >= b.top && c.line <= b.bottom() && c.column >= b.left && c.column <= b.right();
    });
  }
  // The one box with this label, or nothing when there is none or more than one.
  std::optional<int> boxLabelled(std::u32string_view label) const {
    std::optional<int> found;
    for (int i = 0; i < static_cast<int>(boxes_.size()); ++i) {
      if (boxes_[static_cast<std::size_t>(i)].label != label) continue;
      if (found) return std::nullopt;
      found = i;
    }
    return found;
  }

 private:
  // A box: ┌ ┐ └ ┘ at the corners, ─ across (┴ on top and ┬ below where a line leaves), │ down the
  // sides (┤ on the left and ├ on the right where a line leaves), and no box character inside.
  std::optional<Box> boxAt(Cell corner) const {
    int right = corner.column + 1;
    while (at({corner.line, right}) == U'─' || at({corner.line, right}) == U'┴') ++right;
    if (at({corner.line, right}) != U'┐' || right - corner.column < 2) return std::nullopt;
    int bottom = corner.line + 1;
    while (bottom <= lastLine()) {
      const char32_t l = at({bottom, corner.column});
      const char32_t r = at({bottom, right});
      if (l == U'└' && r == U'┘') break;
      if ((l != U'│' && l != U'┤') || (r != U'│' && r != U'├')) return std::nullopt;
      ++bottom;
    }
    if (bottom > lastLine() || bottom - corner.line < 2) return std::nullopt;
    Box b{corner.line, corner.column, right - corner.column + 1, bottom - corner.line + 1, {}};
    for (int c = b.left + 1; c < b.right(); ++c) {
      const char32_t ch = at({b.bottom(), c});
      if (ch != U'─' && ch != U'┬') return std::nullopt;
    }
    std::u32string inside;
    for (int line = b.top + 1; line < b.bottom(); ++line) {
      for (int c = b.left + 1; c < b.right(); ++c) {
        if (isBoxChar(at({line, c}))) return std::nullopt;
        inside += at({line, c});
      }
    }
    const auto first = inside.find_first_not_of(U' ');
    b.label = first == std::u32string::npos ? U"" : inside.substr(first, inside.find_last_not_of(U' ') - first + 1);
    return b;
  }

  void findBoxes() {
    for (int line = firstLine(); line <= lastLine(); ++line) {
      for (int c = 0; c < kScreenColumns; ++c) {
        if (at({line, c}) != U'┌') continue;
        if (const auto b = boxAt({line, c})) {
          const int index = static_cast<int>(boxes_.size());
          boxes_.push_back(*b);
          for (int x = b->left; x <= b->right(); ++x) {
            border_[{b->top, x}] = index;
            border_[{b->bottom(), x}] = index;
          }
          for (int y = b->top; y <= b->bottom(); ++y) {
            border_[{y, b->left}] = index;
            border_[{y, b->right()}] = index;
          }
        }
      }
    }
  }

  std::vector<std::u32string> rows_;
  int firstLine_;
  std::vector<Box> boxes_;
  std::map<Cell, int> border_;
};

// ---- Following a lead line -----------------------------------------------------------------

// The border cells of box `b` whose glyph has an arm pointing out of the box, with that arm.
std::vector<std::pair<Cell, Arm>> connectorsOf(const Diagram& d, const Box& b) {
  std::vector<std::pair<Cell, Arm>> out;
  auto consider = [&](Cell c, Arm outward) {
    if (armsOf(d.at(c)) & outward) out.push_back({c, outward});
  };
  for (int c = b.left + 1; c < b.right(); ++c) {
    consider({b.top, c}, kUp);
    consider({b.bottom(), c}, kDown);
  }
  for (int line = b.top + 1; line < b.bottom(); ++line) {
    consider({line, b.left}, kLeft);
    consider({line, b.right()}, kRight);
  }
  return out;
}

struct Lead {
  std::set<int> boxes;                     // every box the line joins, the starting one included
  std::set<Cell> cells;                    // the line's own cells
  std::vector<std::pair<Cell, Arm>> ends;  // arms that lead nowhere: where the line stops
  bool crosses = false;                    // a ┼ on the line
};

// Follows every line that leaves box `start` through its connectors: from cell to cell wherever
// an arm meets the opposite arm of its neighbour. A line that meets a box's connector joins that
// box; an arm that meets no opposite arm (a blank, text, or a plain box side) is an end.
Lead follow(const Diagram& d, int start) {
  Lead lead;
  lead.boxes.insert(start);
  std::vector<Cell> todo;
  auto reach = [&](Cell from, Arm arm) {
    const Cell to = from.toward(arm);
    const bool meets = (armsOf(d.at(to)) & opposite(arm)) != 0;
    if (!meets) {
      lead.ends.push_back({from, arm});
    } else if (const auto box = d.borderOf(to)) {
      lead.boxes.insert(*box);
    } else if (lead.cells.insert(to).second) {
      todo.push_back(to);
    }
  };
  for (const auto& [cell, arm] : connectorsOf(d, d.boxes()[static_cast<std::size_t>(start)])) reach(cell, arm);
  while (!todo.empty()) {
    const Cell c = todo.back();
    todo.pop_back();
    if (d.at(c) == U'┼') lead.crosses = true;
    for (const Arm arm : kArms) {
      if (armsOf(d.at(c)) & arm) reach(c, arm);
    }
  }
  return lead;
}

struct KeyLegend {
  std::vector<std::u32string> labels;  // the keys one line joins
  std::vector<std::u32string> lines;   // the legend, top to bottom
};

// The text of `length` cells from `c` on.
std::u32string textAt(const Diagram& d, Cell c, std::size_t length) {
  std::u32string s;
  for (std::size_t i = 0; i < length; ++i) s += d.at({c.line, c.column + static_cast<int>(i)});
  return s;
}

// Checks that a legend stands whole at `first` (the start of its first line): every line where it
// belongs, left-aligned, with a blank before and after each.
std::string legendFault(const Diagram& d, const KeyLegend& k, Cell first) {
  for (std::size_t i = 0; i < k.lines.size(); ++i) {
    const Cell c{first.line + static_cast<int>(i), first.column};
    const std::u32string& want = k.lines[i];
    const std::u32string got = textAt(d, c, want.size());
    const bool bounded =
        d.at(c.toward(kLeft)) == U' ' && d.at({c.line, c.column + static_cast<int>(want.size())}) == U' ';
    if (got != want || !bounded) {
      return "legend line \"" + utf8(want) + "\" is not at " + describe(c) + " (found \"" + utf8(got) + "\")";
    }
  }
  return "";
}

// Everything a reader needs to follow `k`: its keys' boxes, one line leaving each through a
// connector, the one line joining exactly these keys, its one end in lines `fromLine` to `toLine`
// pointing left or right, a blank, then the legend. Returns what is wrong, or "".
std::string leadFault(const Diagram& d, const KeyLegend& k, int fromLine, int toLine, Lead* traced = nullptr) {
  std::set<int> keys;
  for (const auto& label : k.labels) {
    const auto box = d.boxLabelled(label);
    if (!box) return "no single box labelled \"" + utf8(label) + "\"";
    const auto connectors = connectorsOf(d, d.boxes()[static_cast<std::size_t>(*box)]);
    if (connectors.size() != 1) {
      return "key \"" + utf8(label) + "\" has " + std::to_string(connectors.size()) + " connectors on its border";
    }
    keys.insert(*box);
  }
  const Lead lead = follow(d, *keys.begin());
  if (traced) *traced = lead;
  const std::string name = utf8(k.labels.front());
  if (lead.boxes != keys)
    return "the line from \"" + name + "\" joins " + std::to_string(lead.boxes.size()) + " boxes, not its keys";
  if (lead.crosses) return "the line from \"" + name + "\" has a crossing";
  if (lead.ends.size() != 1) return "the line from \"" + name + "\" has " + std::to_string(lead.ends.size()) + " ends";
  const auto [end, arm] = lead.ends.front();
  if (end.line < fromLine || end.line > toLine) return "the line from \"" + name + "\" ends on " + describe(end);
  if (arm != kLeft && arm != kRight)
    return "the line from \"" + name + "\" ends pointing up or down at " + describe(end);
  const Cell gap = end.toward(arm);
  if (d.at(gap) != U' ') return "no blank after the end of the line from \"" + name + "\" at " + describe(end);
  const int width = static_cast<int>(k.lines.front().size());
  const Cell first = arm == kRight ? gap.toward(kRight) : Cell{gap.line, gap.column - width};
  return legendFault(d, k, first);
}

// ---- The article ---------------------------------------------------------------------------

std::vector<std::u32string> diagramRows() {
  std::vector<std::u32string> rows;
  for (int line = kFirstDiagramLine; line <= kLastDiagramLine; ++line) {
    std::u32string row;
    for (const char byte : introductionText(line)) row += console::cp437ToUnicode(static_cast<std::uint8_t>(byte));
    rows.push_back(row);
  }
  return rows;
}

const Diagram& article() {
  static const Diagram d(diagramRows(), kFirstDiagramLine);
  return d;
}

const std::vector<KeyLegend>& functionRowLegends() {
  static const std::vector<KeyLegend> legends = {
      {{U"Es"}, {U"Exit to article select/issue select/DOS"}},
      {{U"F1", U"F2", U"F3", U"F4"}, {U"Select song 1, 2, 3, or 4 (see below)"}},
      {{U"F5"}, {U"Silence"}},
  };
  return legends;
}

const std::vector<KeyLegend>& otherLegends() {
  static const std::vector<KeyLegend> legends = {
      {{U"Hm", U"En"}, {U"move to", U"start/end", U"of article"}},
      {{U"PU", U"PD"}, {U"move", U"up or", U"down 1 page"}},
      {{U"\u2191", U"\u2193"}, {U"scroll up/down or", U"mark text with 'M'"}},
      {{U"A"}, {U"repeat", U"search"}},
      {{U"W"}, {U"write mark", U"to file"}},
      {{U"S"}, {U"search for", U"article or", U"author"}},
      {{U"E"}, {U"send email", U"to address", U"on current row"}},
      {{U"D"}, {U"DOS shell"}},
      {{U"R"}, {U"repeat find"}},
      {{U"F"}, {U"find text in", U"article"}},
      {{U"G"}, {U"FTP-retrieve file", U"on current row"}},
      {{U"U"}, {U"unmark text"}},
      {{U"M"}, {U"mark top/bottom", U"row of text to", U"save or print"}},
      {{U"P"}, {U"print marked text"}},
      {{U"Enter"}, {U"read selected", U"issue/article"}},
  };
  return legends;
}

// The first line of each key row; every key is a box of three lines.
constexpr int kKeyRowTops[] = {14, 18, 21, 24, 27, 30};

std::string ascii(std::string_view bytes) { return std::string(bytes); }

// ---- Tests ---------------------------------------------------------------------------------

// Sixty lines, each within 80 columns and without a trailing blank, are checked when the text is
// compiled; here only what the lookup gives outside them.
TEST(IntroductionText, NoTextOutsideTheSixtyLines) {
  for (const int outside : {0, -1, kIntroductionLineCount + 1}) {
    EXPECT_TRUE(introductionText(outside).empty()) << "line " << outside;
  }
}

TEST(IntroductionText, WordsAroundTheDiagram) {
  const std::string site(viewer::kFtpSite);
  const std::map<int, std::string> expected = {
      {1, " _____" + std::string(32, ' ') + "Introduction"},
      {2, ""},
      {3, "    Welcome to Pelliwax Reader.  This section was made for people who do"},
      {4, " not like to read DOC files :).  To make use of PXReader, you will need"},
      {5, " of course copies of Pelliwax, available at " + site + " in /demos/zibbet/"},
      {6, " pelliwax/.  Only issues #87 and above are currently supported."},
      {7, ""},
      {8, " The diagram below shows the keys that can be used in Pelliwax Reader:"},
      {9, ""},
      {10, ""},
      {45, ""},
      {46, " For a more direct explanation of the keys, read the file PXREAD.DOC."},
      {47, ""},
      {48, " _____Music"},
      {49, ""},
      {50, " If you have a Gravis Ultrasound (original, ACE, or MAX), you can play"},
      {51, " the MOD/S3M/XM songs given in the file PXREAD.CFG."},
      {52, ""},
      {53, "^F1^-"},
      {54, ""},
      {55, "^F2^-"},
      {56, ""},
      {57, "^F3^-"},
      {58, ""},
      {59, "^F4^-"},
      {60, ""},
  };
  EXPECT_EQ(viewer::kFtpSite, "ftp.pelliwax.org");
  for (const auto& [line, text] : expected) EXPECT_EQ(ascii(introductionText(line)), text) << "line " << line;
  EXPECT_EQ(introductionText(1).size(), 50u);
}

TEST(IntroductionText, EveryKeyLeadsToItsLegend) {
  const Diagram& d = article();
  for (const auto& k : functionRowLegends()) {
    EXPECT_EQ(leadFault(d, k, 11, 13), "") << "legends of the function keys stand above the keyboard";
  }
  for (const auto& k : otherLegends()) EXPECT_EQ(leadFault(d, k, 32, 44), "") << "other legends stand below it";
}

TEST(IntroductionText, LegendsAreTheOnlyTextOutsideTheKeys) {
  // Text outside the boxes, as runs of characters with single blanks inside: each legend line
  // exactly as often as the legends hold it, and nothing else.
  const Diagram& d = article();
  std::vector<std::u32string> found;
  for (int line = d.firstLine(); line <= d.lastLine(); ++line) {
    std::u32string run;
    int blanks = 0;
    auto close = [&] {
      if (!run.empty()) found.push_back(run);
      run.clear();
    };
    for (int c = 0; c <= kScreenColumns; ++c) {
      const Cell cell{line, c};
      const char32_t ch = c == kScreenColumns || d.insideABox(cell) ? U'│' : d.at(cell);
      if (isBoxChar(ch)) {
        close();
      } else if (ch == U' ') {
        if (++blanks == 2) close();
      } else {
        if (blanks == 1 && !run.empty()) run += U' ';
        blanks = 0;
        run += ch;
      }
    }
  }
  std::vector<std::u32string> legendLines;
  for (const auto* group : {&functionRowLegends(), &otherLegends()}) {
    for (const auto& k : *group) legendLines.insert(legendLines.end(), k.lines.begin(), k.lines.end());
  }
  std::sort(found.begin(), found.end());
  std::sort(legendLines.begin(), legendLines.end());
  std::vector<std::string> foundText, wantedText;
  for (const auto& s : found) foundText.push_back(utf8(s));
  for (const auto& s : legendLines) wantedText.push_back(utf8(s));
  EXPECT_EQ(foundText, wantedText);
}

TEST(IntroductionText, KeysAreWholeBoxesOnTheirRowsAndNoLineIsLoose) {
  const Diagram& d = article();
  for (const Box& b : d.boxes()) {
    const bool onAKeyRow = std::find(std::begin(kKeyRowTops), std::end(kKeyRowTops), b.top) != std::end(kKeyRowTops);
    EXPECT_TRUE(onAKeyRow && b.height == 3)
        << "box \"" << utf8(b.label) << "\" at " << describe({b.top, b.left}) << " is not a key of three lines";
  }
  // Every box character belongs to a key's border or to a lead line: a broken box or a stray
  // piece of line shows up here.
  std::set<Cell> leads;
  for (const auto* group : {&functionRowLegends(), &otherLegends()}) {
    for (const auto& k : *group) {
      Lead lead;
      leadFault(d, k, d.firstLine(), d.lastLine(), &lead);
      leads.insert(lead.cells.begin(), lead.cells.end());
    }
  }
  for (int line = d.firstLine(); line <= d.lastLine(); ++line) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell cell{line, c};
      if (!isBoxChar(d.at(cell))) continue;
      EXPECT_TRUE(d.borderOf(cell) || leads.count(cell))
          << utf8(std::u32string(1, d.at(cell))) << " at " << describe(cell);
    }
  }
}

TEST(IntroductionText, LabelledKeysSitWhereTheyAreOnTheKeyboard) {
  // Each labelled key's row and how many keys stand left of it in that row.
  const struct {
    std::u32string label;
    int rowTop;
    int keysToTheLeft;
  } cases[] = {
      {U"Es", 14, 0},  {U"F1", 14, 1},  {U"F2", 14, 2},     {U"F3", 14, 3}, {U"F4", 14, 4},      {U"F5", 14, 5},
      {U"Hm", 18, 15}, {U"PU", 18, 16}, {U"W", 21, 2},      {U"E", 21, 3},  {U"R", 21, 4},       {U"U", 21, 7},
      {U"P", 21, 10},  {U"En", 21, 15}, {U"PD", 21, 16},    {U"A", 24, 1},  {U"S", 24, 2},       {U"D", 24, 3},
      {U"F", 24, 4},   {U"G", 24, 5},   {U"Enter", 24, 12}, {U"M", 27, 7},  {U"\u2191", 27, 12}, {U"\u2193", 30, 2},
  };
  const Diagram& d = article();
  for (const auto& tc : cases) {
    const auto index = d.boxLabelled(tc.label);
    ASSERT_TRUE(index) << utf8(tc.label);
    const Box& key = d.boxes()[static_cast<std::size_t>(*index)];
    EXPECT_EQ(key.top, tc.rowTop) << utf8(tc.label);
    const auto left = std::count_if(d.boxes().begin(), d.boxes().end(),
                                    [&](const Box& b) { return b.top == key.top && b.left < key.left; });
    EXPECT_EQ(left, tc.keysToTheLeft) << utf8(tc.label);
  }
  // Home over End, PgUp over PgDn, up arrow over down arrow.
  for (const auto& [upper, lower] : {std::pair{U"Hm", U"En"}, {U"PU", U"PD"}, {U"\u2191", U"\u2193"}}) {
    const auto a = d.boxLabelled(upper);
    const auto b = d.boxLabelled(lower);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(d.boxes()[static_cast<std::size_t>(*a)].left, d.boxes()[static_cast<std::size_t>(*b)].left)
        << utf8(upper) << " over " << utf8(lower);
  }
}

// The follower itself, on a small drawing: a key X whose line leads to "note", a key Y beside it.
// Each case breaks one cell and names the fault the check must report.
TEST(IntroductionText, FollowerReportsABrokenLead) {
  const std::vector<std::u32string> intact = {
      U"┌─┐  ┌─┐", U"│X│  │Y│", U"└┬┘  └─┘", U" │       ", U" └─ note",
  };
  const KeyLegend x{{U"X"}, {U"note"}};
  EXPECT_EQ(leadFault(Diagram(intact, 1), x, 1, 5), "");

  const struct {
    int line;  // 1-based within the drawing
    int column;
    char32_t glyph;
    const char* fault;
  } cases[] = {
      {4, 1, U' ', "ends pointing up or down"},  // a gap: the line stops below the key
      {5, 2, U' ', "legend line"},               // the line stops short of the legend
      {5, 3, U'x', "no blank"},                  // text runs into the line's end
      {5, 4, U'm', "legend line"},               // the legend misspelt
      {3, 1, U'─', "0 connectors"},              // no connector where the line should leave
      {5, 1, U'┴', "2 ends"},                    // a branch that leads nowhere
      {4, 1, U'├', "2 ends"},                    // the same in the middle of the line
  };
  for (const auto& tc : cases) {
    auto rows = intact;
    rows[static_cast<std::size_t>(tc.line - 1)][static_cast<std::size_t>(tc.column)] = tc.glyph;
    const std::string fault = leadFault(Diagram(rows, 1), x, 1, 5);
    EXPECT_NE(fault.find(tc.fault), std::string::npos)
        << "line " << tc.line << " column " << tc.column << ": " << fault;
  }

  // A line that runs into the other key joins two boxes.
  const std::vector<std::u32string> intoY = {
      U"┌─┐  ┌─┐",
      U"│X├──┤Y│",
      U"└─┘  └─┘",
  };
  EXPECT_NE(leadFault(Diagram(intoY, 1), x, 1, 3).find("joins 2 boxes"), std::string::npos);
}

}  // namespace
