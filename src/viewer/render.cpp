/*
 * Drawing the viewer. Opening draws the frame (rules, title, author) once; every key afterwards
 * redraws text rows 3 to 23 and the status text from the state alone. Each text row is the cells
 * of its line (viewer/article_line.h), copied to the console; a line drawn for the key before with
 * the same text and look is copied from the cells rendered then.
 *
 * A title or author too long for its row starts at column 1 and is cut at column 80.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "reader/frame.h"
#include "reader/text.h"
#include "viewer/article_line.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

using reader::Next;
using reader::Reader;

constexpr int kTextColour = 3;
constexpr int kStatusColumn = 62;
constexpr long kScrollInCounts = 1000;

const std::string& blankLine() {
  static const std::string kBlank(kLineWidth, ' ');
  return kBlank;
}

// Buffer line `n` as stored, or a blank line past the buffer's end.
const std::string& storedLine(const Reader& r, int n) {
  return n >= 1 && n <= r.buffer.lineCount ? r.buffer.lines[n] : blankLine();
}

int articleLength(const Reader& r) { return r.buffer.lineCount - kTailLines; }

// Copies a line's cells to text row `row`; the colours are plain cyan on black afterwards.
void drawCells(console::Console& c, int row, const LineCells& cells) {
  c.putRow(row, cells);
  c.colour(kTextColour, 0);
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

void addBlankTail(reader::LineBuffer& buffer) {
  for (int k = 1; k <= kTailLines; ++k) buffer.lines[buffer.lineCount + k].assign(kLineWidth, ' ');
  buffer.lineCount += kTailLines;
}

// The article rises from the bottom of the text area: after step s rows 24 - s to 23 show lines
// topLine to topLine + s - 1, drawn as stored, one paced line at a time.
void scrollIn(Reader& r) {
  console::Console& c = r.console;
  c.colour(kTextColour);
  for (int step = 1; step <= reader::kListRows; ++step)
    for (int j = 1; j <= step; ++j) {
      c.pause(kScrollInCounts);
      c.locate(reader::kFirstListRow + reader::kListRows - step + j - 1, 1);
      c.print(storedLine(r, r.viewer.topLine + j - 1));
    }
}

// Line 1, or the line the last place asks for, kept within the article as the movement keys keep
// topLine (the article may have grown shorter since the place was stored).
int openingTopLine(const Reader& r) { return std::clamp(r.viewer.openAtLine, 1, std::max(articleLength(r), 1)); }

}  // namespace

// The ratings' leading blanks stand in the column before "Rate".
int rateColumnOf(const reader::LineBuffer& buffer) { return buffer.lineCount < 1 ? -1 : rateColumnOf(buffer.lines[1]); }

int rateColumnOf(std::string_view firstLine) { return static_cast<int>(reader::instr(firstLine, "Rate")) - 1; }

void redrawArticleViewer(Reader& r, RenderedLines& drawn) {
  const LineView view = lineViewOf(r);
  for (int row = reader::kFirstListRow; row < reader::kFirstListRow + reader::kListRows; ++row) {
    int n = r.viewer.topLine + row - reader::kFirstListRow;
    if (n > r.buffer.lineCount) continue;
    drawCells(r.console, row, drawn.cellsOf(r.buffer.lines[n], n, view));
  }
  drawStatus(r);
}

void redrawArticleViewer(Reader& r) {
  RenderedLines none;
  redrawArticleViewer(r, none);
}

Next openArticleViewer(Reader& r) {
  drawFrame(r);
  r.viewer.rateColumn = rateColumnOf(r.buffer);
  addBlankTail(r.buffer);
  // Coming back from the text search to an article read again: its view as it was left.
  if (std::optional<reader::ViewerState> back = std::exchange(r.text.viewerBack, std::nullopt)) {
    r.viewer = *back;
    r.text.viewerShowsResult = false;
    return viewerKeyLoop(r);
  }
  r.viewer.topLine = openingTopLine(r);
  r.viewer.openAtLine = 0;
  r.viewer.mark = reader::MarkRange{};
  reader::clearMatch(r.viewer.find);
  // A result of the text search opens with its line placed as a find match, so that R goes on.
  int resultLine = std::exchange(r.text.openLine, 0);
  r.text.viewerShowsResult = resultLine != 0;
  if (resultLine != 0) placeFoundLine(r, resultLine);
  scrollIn(r);
  return viewerKeyLoop(r);
}

Next resumeArticleViewer(Reader& r) {
  drawFrame(r);
  return viewerKeyLoop(r);
}

}  // namespace viewer
