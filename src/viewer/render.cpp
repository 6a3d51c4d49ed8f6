/*
 * Drawing the viewer. Opening draws the frame (rules, title, author) once; every key afterwards
 * redraws text rows 3 to 23 and the status text from the state alone.
 *
 * Markup of a line, drawn in this order over the row: a marked line is its stored text in cyan on
 * blue; a heading (the text after the first " _____", in articles of kind 0 and 1) is drawn
 * yellow from column 1; otherwise the stored text in cyan, then in kind 0 the first "~" pair in
 * light green, the first backquote pair in light red and the first "^" pair in white, each mark
 * turned into a blank, and in every kind the rating at the rating column. The find highlight
 * re-colours what the row shows at the match.
 *
 * Decided here: a heading whose mark stands after column 1 is filled with blanks to column 80,
 * so no text of an earlier drawing stays at the row's end; a title or author too long for its
 * row starts at column 1 and is cut at column 80; the highlight paints only the columns of the
 * match that lie on the row.
 */
#include "reader/frame.h"
#include "reader/text.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

using reader::Next;
using reader::Reader;

constexpr std::string_view kHeadingMark = " _____";
constexpr int kHeadingColour = 14;
constexpr int kTextColour = 3;
constexpr int kMarkedBackground = 1;
constexpr int kFoundColour = 10;
constexpr int kNoRating = 10;
constexpr int kStatusColumn = 62;
constexpr long kScrollInCounts = 1000;

struct MarkPair {
  char mark;
  int colour;
};
constexpr MarkPair kMarkPairs[] = {{'~', 10}, {'`', 12}, {'^', 15}};

const std::string& blankLine() {
  static const std::string kBlank(kLineWidth, ' ');
  return kBlank;
}

// Buffer line `n` as stored, or a blank line past the buffer's end.
const std::string& storedLine(const Reader& r, int n) {
  return n >= 1 && n <= r.buffer.lineCount ? r.buffer.lines[n] : blankLine();
}

int articleLength(const Reader& r) { return r.buffer.lineCount - kTailLines; }

bool isMarked(const Reader& r, int n) {
  const reader::MarkRange& m = r.viewer.mark;
  return m.active && m.first <= n && n <= m.last;
}

// The first rating entry whose pattern stands at the rating column; the last entry, the empty
// pattern, always matches and means no rating.
int ratingAt(const Reader& r, std::string_view line) {
  std::string_view at = line.substr(static_cast<std::size_t>(r.viewer.rateColumn - 1));
  for (int k = 1; k < reader::RatingTable::capacity(); ++k)
    if (at.starts_with(r.ratings[k].pattern)) return k;
  return kNoRating;
}

void drawPair(console::Console& c, int row, std::string_view line, MarkPair pair) {
  std::size_t open = line.find(pair.mark);
  if (open == std::string_view::npos) return;
  std::size_t close = line.find(pair.mark, open + 1);
  if (close == std::string_view::npos) return;
  c.locate(row, static_cast<int>(open) + 1);
  c.colour(pair.colour);
  c.print(" ");
  c.print(line.substr(open + 1, close - open - 1));
  c.print(" ");
}

void drawRating(Reader& r, int row, std::string_view line) {
  if (r.viewer.rateColumn < 1) return;
  int k = ratingAt(r, line);
  if (k == kNoRating) return;
  console::Console& c = r.console;
  c.locate(row, r.viewer.rateColumn);
  c.colour(r.ratings[k].colour);
  c.print(line.substr(static_cast<std::size_t>(r.viewer.rateColumn - 1), r.ratings[k].pattern.size()));
}

void drawOrdinaryLine(Reader& r, int row, std::string_view line) {
  console::Console& c = r.console;
  c.colour(kTextColour, 0);
  c.print(line);
  if (r.articles.entries[r.currentArticle].kind == 0)
    for (MarkPair pair : kMarkPairs) drawPair(c, row, line, pair);
  drawRating(r, row, line);
}

void drawHeading(console::Console& c, std::string_view line, std::size_t mark) {
  c.colour(kHeadingColour, 0);
  std::string_view text = line.substr(mark + kHeadingMark.size());
  c.print(text);
  c.print(std::string(kLineWidth - text.size(), ' '));
}

void drawFindHighlight(Reader& r, int row) {
  const reader::FindState& find = r.viewer.find;
  console::Console& c = r.console;
  c.colour(kFoundColour, kMarkedBackground);
  for (std::size_t j = 0; j < find.findTerm.size(); ++j) {
    int column = find.matchColumn + static_cast<int>(j);
    if (column < 1 || column > console::kColumns) continue;
    c.locate(row, column);
    c.print(std::string(1, static_cast<char>(c.charAt(row, column))));
  }
  c.colour(kTextColour, 0);
}

void drawRow(Reader& r, int row, int n) {
  console::Console& c = r.console;
  c.locate(row, 1);
  const std::string& line = r.buffer.lines[n];
  std::size_t heading = line.find(kHeadingMark);
  if (isMarked(r, n)) {
    c.colour(kTextColour, kMarkedBackground);
    c.print(line);
    c.colour(kTextColour, 0);
  } else if (r.articles.entries[r.currentArticle].kind != 2 && heading != std::string::npos) {
    drawHeading(c, line, heading);
  } else {
    drawOrdinaryLine(r, row, line);
  }
  if (r.viewer.find.matched && n == r.viewer.find.matchLine) drawFindHighlight(r, row);
}

void drawStatus(Reader& r) {
  console::Console& c = r.console;
  c.locate(console::kRows, kStatusColumn);
  c.colour(5);
  std::string rule(1, static_cast<char>(reader::kRuleChar));
  int length = articleLength(r);
  if (length > r.viewer.topLine) {
    c.print(" Line");
    c.printNumber(r.viewer.topLine);
    c.print("of");
    c.printNumber(length);
    c.colour(1);
    c.print(rule + rule);
  } else {
    c.print(" End of Article ");
    c.colour(1);
    c.print(rule);
  }
}

void drawFrame(Reader& r) {
  console::Console& c = r.console;
  const reader::ArticleEntry& article = r.articles.entries[r.currentArticle];
  c.colour(7, 0);
  c.clear();
  c.locate(1, 1);
  c.colour(1);
  c.print(std::string(console::kColumns, static_cast<char>(reader::kRuleChar)));
  reader::drawBottomRule(c);
  c.colour(9);
  reader::printClipped(c, 1, reader::titleColumn(article.title), " " + article.title + " ");
  if (article.author.size() > 1) {
    c.colour(1);
    int column = 37 - static_cast<int>(article.author.size() / 2);
    reader::printClipped(c, console::kRows, column, " by " + article.author + " ");
  }
}

// The column before the first "Rate" of line 1, where the ratings' leading blanks stand.
int rateColumnOf(const Reader& r) {
  if (r.buffer.lineCount < 1) return -1;
  return static_cast<int>(reader::instr(r.buffer.lines[1], "Rate")) - 1;
}

void addBlankTail(reader::LineBuffer& buffer) {
  for (int k = 1; k <= kTailLines; ++k) buffer.lines[buffer.lineCount + k].assign(kLineWidth, ' ');
  buffer.lineCount += kTailLines;
}

// The article rises from the bottom of the text area: after step s rows 24 - s to 23 show lines 1
// to s, drawn as stored, one paced line at a time.
void scrollIn(Reader& r) {
  console::Console& c = r.console;
  c.colour(kTextColour);
  for (int step = 1; step <= reader::kListRows; ++step)
    for (int j = 1; j <= step; ++j) {
      c.pause(kScrollInCounts);
      c.locate(reader::kFirstListRow + reader::kListRows - step + j - 1, 1);
      c.print(storedLine(r, j));
    }
}

}  // namespace

void redrawArticleViewer(Reader& r) {
  for (int row = reader::kFirstListRow; row < reader::kFirstListRow + reader::kListRows; ++row) {
    int n = r.viewer.topLine + row - reader::kFirstListRow;
    if (n > r.buffer.lineCount) continue;
    drawRow(r, row, n);
  }
  drawStatus(r);
}

Next openArticleViewer(Reader& r) {
  drawFrame(r);
  r.viewer.rateColumn = rateColumnOf(r);
  r.viewer.topLine = 1;
  addBlankTail(r.buffer);
  r.viewer.mark = reader::MarkRange{};
  reader::clearMatch(r.viewer.find);
  scrollIn(r);
  redrawArticleViewer(r);
  return viewerKeyLoop(r);
}

}  // namespace viewer
