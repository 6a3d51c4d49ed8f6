/*
 * The lines an issue's index looks at, found without splitting the text into lines: every
 * heading form begins with "=" or "-", so a scan over the bytes (a vector at a time) finds the
 * lines that begin so and counts the line ends between them, and the index is given those lines
 * and the few after a heading that it reads whatever they hold, and passes over the rest.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "issue/issue.h"

namespace issue {

// A line of a text: its number from 1 and the offset in the text where it begins.
struct LinePlace {
  int line = 0;
  std::uint32_t offset = 0;
};

// The lines of `text` that begin with "=" or "-", in order, and the number of line ends of the
// text.
std::size_t findMarkedLines(std::string_view text, std::vector<LinePlace>& marked);

// The line of `text` that begins at `offset`, without its line end (a LF, and a CR before it).
inline std::string_view lineAt(std::string_view text, std::size_t offset) {
  std::string_view rest = text.substr(offset);
  std::size_t end = rest.find('\n');
  // A line that ends with its LF loses it, and a CR before it; a last line without one keeps all.
  if (end == std::string_view::npos) return rest;
  if (end > 0 && rest[end - 1] == '\r') --end;
  return rest.substr(0, end);
}

// Gives `indexer` the lines of `text` it must see, passing over the others: `text` holds `lines`
// whole lines, the first of them the file's line `linesBefore` + 1, and `marked` its lines that
// begin with "=" or "-" (findMarkedLines). `seen(place)` is told of each line given, numbered in
// the text. The indexer is left after the text's last line.
template <class Seen>
void feedIndexer(Indexer& indexer, std::string_view text, int linesBefore, int lines,
                 const std::vector<LinePlace>& marked, Seen&& seen) {
  LinePlace at{1, 0};  // a line whose place is known, at or before the next one to give
  int given = 0;       // the latest line given
  auto give = [&](LinePlace place) {
    indexer.passOver(linesBefore + place.line - 1);
    indexer.addLine(lineAt(text, place.offset));
    seen(place);
    at = place;
    given = place.line;
  };
  // The line `n` lines after a known one, walking its line ends.
  auto after = [&](LinePlace from, int n) {
    for (; n > 0; --n) from = {from.line + 1, static_cast<std::uint32_t>(text.find('\n', from.offset) + 1)};
    return from;
  };
  auto askedBefore = [&](int limit) {
    for (int next = indexer.nextLineToSee() - linesBefore; next > 0 && next < limit && next <= lines;
         next = indexer.nextLineToSee() - linesBefore)
      give(after(at, next - at.line));
  };
  for (const LinePlace& m : marked) {
    askedBefore(m.line);
    if (given != m.line) give(m);
  }
  askedBefore(lines + 1);
  indexer.passOver(linesBefore + lines);
}

// feedIndexer over `run`, whole lines that follow the file's first `linesBefore`, with its marked
// lines found first (into `marked`, storage reused from one run to the next); the run's lines.
template <class Seen>
int feedRun(Indexer& indexer, std::string_view run, int linesBefore, std::vector<LinePlace>& marked, Seen&& seen) {
  const int lines = static_cast<int>(findMarkedLines(run, marked)) + (!run.empty() && run.back() != '\n' ? 1 : 0);
  feedIndexer(indexer, run, linesBefore, lines, marked, std::forward<Seen>(seen));
  return lines;
}

// Gives `indexer` every line of the input channel's open file from where it stands to its end, as
// readLine would read them, taking runs of lines at once where the host has them (viewLines).
// `seen(linesBefore, offset)` is told where each line given begins in the file, after how many
// lines, once the indexer has taken it (an entry it opened is in the table). The indexer is not
// finished.
void indexInput(host::Host& host, Indexer& indexer, const std::function<void(int, std::uint64_t)>& seen = {});

}  // namespace issue
