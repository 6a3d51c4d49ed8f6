/*
 * The cells of an article line: the whole row is laid down first (marked, heading or ordinary),
 * then the colour marks and the rating over an ordinary line, then the find highlight over
 * whichever it was.
 */
#include "viewer/article_line.h"

#include <algorithm>
#include <array>

namespace viewer {

namespace {

constexpr std::string_view kHeadingMark = " _____";
constexpr std::uint8_t kTextAttribute = 0x03;     // cyan on black
constexpr std::uint8_t kHeadingAttribute = 0x0e;  // yellow on black
constexpr std::uint8_t kMarkedAttribute = 0x13;   // cyan on blue
constexpr std::uint8_t kFoundAttribute = 0x1a;    // light green on blue

struct MarkPair {
  char mark;
  std::uint8_t attribute;
};
constexpr MarkPair kMarkPairs[] = {{'~', 0x0a}, {'`', 0x0c}, {'^', 0x0f}};

// The attribute of foreground `colour` on black: 0 to 15, or 16 and above for blinking.
std::uint8_t onBlack(int colour) { return static_cast<std::uint8_t>((colour & 15) | (colour >= 16 ? 0x80 : 0)); }

// Writes `text` in `attribute` from cell `at` (0-based) on; what would fall past column 80 is lost.
void put(LineCells& cells, std::size_t at, std::string_view text, std::uint8_t attribute) {
  if (at >= cells.size()) return;
  const std::size_t count = std::min(text.size(), cells.size() - at);
  for (std::size_t j = 0; j < count; ++j) cells[at + j] = console::Cell{static_cast<std::uint8_t>(text[j]), attribute};
}

// The whole row in one attribute, blanks after the line. The bytes go through a row of their own,
// so that the cells are made in one pass of fixed length, which the compiler can do many at a
// time (the line's bytes might lie in the cells as far as it knows).
void fill(LineCells& cells, std::string_view line, std::uint8_t attribute) {
  std::array<char, console::kColumns> bytes;
  bytes.fill(' ');
  std::copy_n(line.data(), std::min(line.size(), bytes.size()), bytes.data());
  for (std::size_t j = 0; j < cells.size(); ++j)
    cells[j] = console::Cell{static_cast<std::uint8_t>(bytes[j]), attribute};
}

void putPair(LineCells& cells, std::string_view line, MarkPair pair) {
  std::size_t open = line.find(pair.mark);
  if (open == std::string_view::npos) return;
  std::size_t close = line.find(pair.mark, open + 1);
  if (close == std::string_view::npos) return;
  put(cells, open, " ", pair.attribute);
  put(cells, open + 1, line.substr(open + 1, close - open - 1), pair.attribute);
  put(cells, close, " ", pair.attribute);
}

// The first rating entry whose pattern stands at the rating column.
int ratingAt(std::string_view line, int rateColumn) {
  std::size_t at = static_cast<std::size_t>(rateColumn - 1);
  std::string_view rest = at < line.size() ? line.substr(at) : std::string_view{};
  const RatingTable& ratings = ratingTable();
  int k = 1;
  while (k < RatingTable::capacity() && !rest.starts_with(ratings[k].pattern)) ++k;
  return k;
}

void putRating(LineCells& cells, std::string_view line, int rateColumn) {
  if (rateColumn < 1) return;
  const RatingEntry& rating = ratingTable()[ratingAt(line, rateColumn)];
  std::size_t at = static_cast<std::size_t>(rateColumn - 1);
  put(cells, at, line.substr(at, rating.pattern.size()), onBlack(rating.colour));
}

void putFindHighlight(LineCells& cells, const LineLook& look) {
  for (int j = 0; j < look.findLength; ++j) {
    int column = look.findColumn + j;
    if (column < 1 || column > console::kColumns) continue;
    cells[static_cast<std::size_t>(column - 1)].attr = kFoundAttribute;
  }
}

}  // namespace

const RatingTable& ratingTable() {
  static const RatingTable kRatings = [] {
    static constexpr RatingEntry kEntries[] = {
        {" *****", 31}, {" ****+", 15}, {" ****", 14}, {" ***+", 10}, {" ***", 11},
        {" *+", 9},     {" * ", 1},     {" + ", 8},    {" [n/a]", 7}, {"", 0},
    };
    RatingTable table;
    for (int k = 1; k <= RatingTable::capacity(); ++k) table[k] = kEntries[k - 1];
    return table;
  }();
  return kRatings;
}

LineView lineViewOf(const reader::Reader& r) {
  const reader::ViewerState& v = r.viewer;
  return LineView{
      .kind = r.articles.entries[r.currentArticle].kind,
      .rateColumn = v.rateColumn,
      .marked = v.mark.active,
      .markFirst = v.mark.first,
      .markLast = v.mark.last,
      .found = v.find.matched,
      .findLine = v.find.matchLine,
      .findColumn = v.find.matchColumn,
      .findLength = static_cast<int>(v.find.findTerm.size()),
  };
}

namespace {

// Where the line's first heading mark stands, or npos. Looked for by its underscores, which few
// lines hold, rather than by its blank, which nearly every line holds many times.
std::size_t headingMarkIn(std::string_view line) {
  const std::string_view rule = kHeadingMark.substr(1);
  for (std::size_t at = line.find(rule, 1); at != std::string_view::npos; at = line.find(rule, at + 1))
    if (line[at - 1] == kHeadingMark[0]) return at - 1;
  return std::string_view::npos;
}

}  // namespace

LineLook lineLookOf(int lineNumber, const LineView& view) {
  const bool found = view.found && lineNumber == view.findLine;
  return LineLook{
      .kind = view.kind,
      .rateColumn = view.rateColumn,
      .marked = view.marked && view.markFirst <= lineNumber && lineNumber <= view.markLast,
      .found = found,
      .findColumn = found ? view.findColumn : 0,
      .findLength = found ? view.findLength : 0,
  };
}

LineCells renderArticleLine(std::string_view line, int lineNumber, const LineView& view) {
  return renderArticleLine(line, lineLookOf(lineNumber, view));
}

LineCells renderArticleLine(std::string_view line, const LineLook& look) {
  line = line.substr(0, std::min(line.size(), std::size_t{console::kColumns}));
  LineCells cells;
  std::size_t heading = headingMarkIn(line);
  if (look.marked) {
    fill(cells, line, kMarkedAttribute);
  } else if (look.kind != 2 && heading != std::string_view::npos) {
    fill(cells, line.substr(heading + kHeadingMark.size()), kHeadingAttribute);
  } else {
    fill(cells, line, kTextAttribute);
    if (look.kind == 0)
      for (MarkPair pair : kMarkPairs) putPair(cells, line, pair);
    putRating(cells, line, look.rateColumn);
  }
  if (look.found) putFindHighlight(cells, look);
  return cells;
}

const LineCells& RenderedLines::cellsOf(std::string_view line, int lineNumber, const LineView& view) {
  const LineLook look = lineLookOf(lineNumber, view);
  Entry& entry = entries_[static_cast<std::size_t>(lineNumber) % entries_.size()];
  if (!entry.filled || entry.look != look || entry.text != line) {
    entry.cells = renderArticleLine(line, look);
    entry.text.assign(line);
    entry.look = look;
    entry.filled = true;
  }
  return entry.cells;
}

}  // namespace viewer
