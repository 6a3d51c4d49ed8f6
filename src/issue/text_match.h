/*
 * The text search's matching, without a terminal: a phrase against every line of every article
 * of one issue held in memory. A line holds the phrase when the line as the article loader stores
 * it in the line buffer (cut after 80 characters, a tab as 8 blanks, padded with blanks to 80),
 * upper-cased a to z only, holds the phrase upper-cased the same way: exactly the test of the
 * viewer's find, so that its repeat goes on from a match. The Introduction is no issue file and is
 * never searched; an entry without body (start line 0) has no lines to search.
 *
 * Lines are numbered as the viewer numbers them: line 1 of an article is the line after its
 * heading's last line.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "issue/issue.h"
#include "issue/marked_lines.h"
#include "reader/reader.h"

namespace issue {

// Article, line and column each fit in 16 bits (at most 101 articles, a body of 610 lines, 80
// columns), which keeps the hits of an issue waiting to be taken small.
struct TextHit {
  std::uint16_t article = 0;
  std::uint16_t line = 0;
  std::uint16_t column = 0;  // where the phrase starts in the stored line, from 1
};

// One issue file kept in memory, with its lines as the host's text input splits them (at LF, a
// CR before the LF dropped; the text ends at a Ctrl-Z, which the host has already applied) and its
// article index, built as indexIssue builds it. Only the lines the index looks at (those that
// begin with "=" or "-", and the few after a heading that it reads whatever they hold) are kept
// with their places, and of them only those an article's body can reach; any other line is found
// from the nearest of them before it.
class IssueText {
 public:
  // Takes the file's text as it stands (host::Host::readText), leaving the storage of the issue
  // before in `text` for the next read. Empty text is an issue without lines.
  void take(std::string& text);

  int lineCount() const { return lineCount_; }
  // File line `n`, from 1 to lineCount, without its line end.
  std::string_view line(int n) const;
  // The file's text as it stands.
  std::string_view text() const { return text_; }
  const reader::ArticleTable& index() const { return index_; }
  // The first and the last file line of `article`'s body as the loader reads it (last below
  // first when it has none).
  std::pair<int, int> body(int article) const;
  // Line `n` of `article` as the viewer stores it.
  std::string storedLine(int article, int n) const;

  // A file line and where it stands in the text.
  using Place = LinePlace;
  // The lines the index looked at that an article's body can reach, in order.
  const std::vector<Place>& seen() const { return seen_; }
  // The line that starts at `offset` without its line end.
  std::string_view lineFrom(std::size_t offset) const;

 private:
  void buildIndex();

  std::string text_;
  int lineCount_ = 0;
  std::vector<Place> seen_;
  reader::ArticleTable index_;
};

// Appends to `hits` every line of every article of `issue` that holds `phrase` (upper-cased, not
// empty), in article order and, within an article, in line order. `scratch` is storage that can
// be reused from one call to the next.
void findTextHits(std::string_view phrase, const IssueText& issue, std::vector<TextHit>& hits, std::string& scratch);

// Where `phrase` stands in a line as the viewer stores it, from 1; 0 when it does not.
int textColumn(std::string_view phrase, std::string_view storedLine);

// Whether the scans may use the processor's 32-byte vectors where it has them (they do unless
// told otherwise); without, they use 16-byte vectors, as on a processor that has no wider. For
// tests of both.
void allowWideScan(bool allowed);

}  // namespace issue
