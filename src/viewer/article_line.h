/*
 * One article line as the viewer shows it: the newsletter's markup, headings and ratings, with the
 * mark and find highlights, turned into a row of 80 cells (code page 437 byte and attribute). The
 * cells depend only on the line and on what the view holds, so they need no console: the viewer
 * copies them to its text rows, and a program that prints an article can print them.
 *
 * A marked line is its text in cyan on blue. A heading (the text after the first " _____", in
 * articles of kind 0 and 1) is yellow from column 1, filled with blanks to column 80, so that a
 * heading whose mark stands after column 1 hides the text before it. Any other line is its text in
 * cyan; in kind 0 the first "~" pair turns light green, the first backquote pair light red and the
 * first "^" pair white, each mark becoming a blank (a later pair is drawn over an earlier one); in
 * every kind the first rating that stands at the rating column takes its colour there. Last, the
 * find highlight turns the columns of the match that lie on the row light green on blue, whatever
 * they show.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "reader/reader.h"

namespace viewer {

using LineCells = std::array<console::Cell, console::kColumns>;

struct RatingEntry {
  std::string_view pattern;
  int colour = 0;  // a foreground colour on black; 16 and above blink
};

// The ratings, compared in order at the rating column. The last entry, the empty pattern, always
// matches and means no rating.
using RatingTable = reader::Table<RatingEntry, 10>;
const RatingTable& ratingTable();

// What the drawing of a line depends on besides the line itself.
struct LineView {
  int kind = 0;         // the article's kind: colour marks in kind 0 only, headings in kinds 0 and 1
  int rateColumn = 0;   // the column ratings are compared at; below 1 for no ratings
  bool marked = false;  // lines markFirst to markLast are marked
  int markFirst = 0;
  int markLast = 0;
  bool found = false;  // line findLine shows the find highlight
  int findLine = 0;
  int findColumn = 0;  // where the highlight starts; it may start left of column 1
  int findLength = 0;
};

// What the viewer's state says about drawing its lines.
LineView lineViewOf(const reader::Reader& r);

// The view as it bears on one line: all that its cells depend on besides its text. A line that is
// not the find match has no highlight columns, so moving the match leaves the other lines alike.
struct LineLook {
  int kind = 0;
  int rateColumn = 0;
  bool marked = false;
  bool found = false;
  int findColumn = 0;
  int findLength = 0;
  bool operator==(const LineLook&) const = default;
};
LineLook lineLookOf(int lineNumber, const LineView& view);

// Line `lineNumber` of the article as the viewer draws it. `line` is taken as 80 characters: a
// longer one is cut, a shorter one padded with blanks (the line buffer's lines are 80 already).
LineCells renderArticleLine(std::string_view line, int lineNumber, const LineView& view);
// The same from the line's look; the line number and the view enter only through it.
LineCells renderArticleLine(std::string_view line, const LineLook& look);

// The cells of the lines drawn last, kept so that a line drawn again with the same text and the
// same look is copied instead of rendered: one entry per text row, line n in entry n mod 21, so
// that a page scrolled by a few lines finds most of its lines where it left them. An entry is
// used only when its text and look equal the ones asked for, so what it gives is always what
// renderArticleLine gives now, whatever changed in between (another article in the buffer, a
// mark, a find, the tail).
class RenderedLines {
 public:
  const LineCells& cellsOf(std::string_view line, int lineNumber, const LineView& view);

 private:
  struct Entry {
    bool filled = false;
    std::string text;
    LineLook look;
    LineCells cells;
  };
  std::array<Entry, reader::kListRows> entries_;
};

}  // namespace viewer
