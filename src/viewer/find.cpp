/*
 * Finding text in the article. The search works on the line buffer as stored, upper-cased (a to
 * z only), line by line from line 1 ("F") or from the line after the last match ("R"); later
 * occurrences in the line of a match are not looked at. The page is placed so that the match
 * stands on row 13 where it can, and on a heading's line, drawn six columns to the left without
 * its " _____", the highlight is moved with the text.
 *
 * A corrected column below 1 keeps the match, so "R" goes on, and the highlight
 * paints only the part of it that lies on the row.
 */
#include <algorithm>

#include "reader/frame.h"
#include "reader/text.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

using reader::Reader;

constexpr int kMatchRow = 11;  // the eleventh of the text rows
constexpr int kHeadingShift = 6;

// The column of `term` in line `n`, upper-cased, or 0.
int columnIn(const Reader& r, int n, const std::string& term) {
  return static_cast<int>(reader::instr(reader::upperCase(r.buffer.lines[n]), term));
}

void placeMatch(Reader& r, int n, int column) {
  reader::FindState& find = r.viewer.find;
  find.matchLine = n;
  find.matched = true;
  int count = r.buffer.lineCount;
  if (n < kMatchRow)
    r.viewer.topLine = 1;
  else if (n > count - (reader::kListRows - kMatchRow))
    // The last page of the article; an article without lines of its own keeps line 1 on row 3,
    // as the moving keys do, and a match in its blank tail does not take the view to line 0.
    r.viewer.topLine = std::max(1, count - kTailLines);
  else
    r.viewer.topLine = n - (kMatchRow - 1);
  find.matchColumn = highlightColumn(r.buffer.lines[n], column);
}

// Places the match on the first line from `from` on that holds the term; false when none does.
bool findFrom(Reader& r, int from) {
  const std::string& term = r.viewer.find.findTerm;
  for (int n = from; n <= r.buffer.lineCount; ++n) {
    int column = columnIn(r, n, term);
    if (column == 0) continue;
    placeMatch(r, n, column);
    return true;
  }
  return false;
}

}  // namespace

// Esc at the prompt keeps the term, the match and the page as they were.
void findText(Reader& r) {
  std::optional<std::string> term = reader::promptWithoutMatch(r, "Find: ");
  if (!term) return;
  r.viewer.find.findTerm = reader::upperCase(*term);
  findFrom(r, 1);
}

void placeFoundLine(Reader& r, int n) {
  if (n < 1 || n > r.buffer.lineCount) return;
  if (int column = columnIn(r, n, r.viewer.find.findTerm)) placeMatch(r, n, column);
}

int highlightColumn(std::string_view line, int column) {
  return line.find("_____") != std::string_view::npos ? column - kHeadingShift : column;
}

bool matchToRepeat(const Reader& r) { return r.viewer.find.matched; }

void repeatFind(Reader& r) {
  if (findFrom(r, r.viewer.find.matchLine + 1)) return;
  // The highlight goes, and "R" waits for the next find; the page stays.
  r.viewer.find.matched = false;
  r.viewer.find.matchColumn = 0;
}

}  // namespace viewer
