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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "issue/issue.h"
#include "reader/reader.h"

namespace issue {

struct TextHit {
  int article = 0;
  int line = 0;
  int column = 0;  // where the phrase starts in the stored line, from 1
};

// One issue file's lines as the host's text input reads them, kept in memory with their article
// index, built as indexIssue builds it.
class IssueText {
 public:
  // Starts a new issue; the storage of the last one is reused.
  void begin();
  // The next line of the file, without its line end.
  void addLine(std::string_view line);
  // After the last line: the index is complete.
  void finish();

  int lineCount() const { return static_cast<int>(starts_.size()); }
  // File line `n`, from 1.
  std::string_view line(int n) const;
  // The lines, each followed by a line feed.
  std::string_view text() const { return text_; }
  const reader::ArticleTable& index() const { return index_; }
  // The first and the last file line of `article`'s body as the loader reads it (last below
  // first when it has none).
  std::pair<int, int> body(int article) const;
  // Line `n` of `article` as the viewer stores it.
  std::string storedLine(int article, int n) const;

 private:
  std::string text_;
  std::vector<std::uint32_t> starts_;
  reader::ArticleTable index_;
  std::optional<Indexer> indexer_;
};

// Appends to `hits` every line of every article of `issue` that holds `phrase` (upper-cased, not
// empty), in article order and, within an article, in line order. `scratch` is storage that can
// be reused from one call to the next.
void findTextHits(std::string_view phrase, const IssueText& issue, std::vector<TextHit>& hits, std::string& scratch);

// Where `phrase` stands in a line as the viewer stores it, from 1; 0 when it does not.
int textColumn(std::string_view phrase, std::string_view storedLine);

}  // namespace issue
