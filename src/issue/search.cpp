/*
 * The search across issues. The prompt, on the screen where S was pressed, sets the term and
 * starts at entry 3; each search step empties the text rows, names the file being read, indexes
 * that issue, and tests its entries from `nextArticle` on, title and author upper-cased (a to z
 * only), for the term as a plain substring. The first match opens the issue's article list with
 * the bar on it; no match in any issue from the current one on ends the search with a message on
 * the screen the last step left.
 *
 * While a search runs, searchIssue and currentIssue hold the same entry and advance together;
 * searchIssue is back at 0 before any screen is drawn.
 */
#include <algorithm>

#include "issue/search.h"

#include "reader/frame.h"
#include "reader/text.h"

namespace issue {

namespace {

using reader::Next;
using reader::Outcome;
using reader::Reader;

void clearTextRows(console::Console& c) {
  const std::string blank(console::kColumns, ' ');
  for (int row = reader::kFirstListRow; row <= reader::kFirstListRow + reader::kListRows - 1; ++row) {
    c.locate(row, 1);
    c.print(blank);
  }
}

void showSearchedFile(Reader& r) {
  console::Console& c = r.console;
  clearTextRows(c);
  c.locate(reader::kFirstListRow, 2);
  c.colour(7);
  c.print("Now searching ");
  c.colour(15);
  c.printLine(reader::rightChars(r.catalogue.entries[r.currentIssue].path, reader::kShownPathChars));
}

// No issue from the current one on held a match: back to idle and to the issue list, its bar on
// the Introduction.
Next endSearch(Reader& r) {
  console::Console& c = r.console;
  c.locate(5, 2);
  c.colour(7);
  c.printLine("No article or title match found.");
  c.locate(6, 2);
  c.printLine("Press any key to return to the issue select screen.");
  c.locate(console::kRows, 60);
  c.colour(1);
  c.print(std::string(19, static_cast<char>(reader::kRuleChar)));
  c.waitKey();
  r.search.nextArticle = 0;
  r.search.searchIssue = 0;
  r.currentIssue = 1;
  return Next::IssueSelect;
}

bool entryMatches(const reader::ArticleEntry& e, const std::string& term) {
  return reader::instr(reader::upperCase(e.author), term) != 0 || reader::instr(reader::upperCase(e.title), term) != 0;
}

}  // namespace

bool searching(const Reader& r) { return r.search.searchIssue > 0; }

// Esc at the prompt keeps the screen, and the search as it stood.
Outcome askForSearch(Reader& r) {
  std::optional<std::string> term = reader::promptWithoutMatch(r, "Search: ");
  if (!term) return std::nullopt;
  return startSearch(r, *term);
}

Next startSearch(Reader& r, std::string_view term) {
  r.search.searchTerm = reader::upperCase(std::string(term));
  r.search.searchIssue = reader::kFirstIssueEntry;
  r.currentIssue = reader::kFirstIssueEntry;
  r.search.nextArticle = 1;
  return Next::OpenIssueEntry;
}

bool canContinueSearch(const Reader& r) { return r.search.nextArticle != 0; }

// Searches cover the issues from entry 3 on: on the Introduction (or the blank entry after it)
// "A" continues from entry 3, article 1, so searchIssue and currentIssue stay equal.
Outcome continueSearch(Reader& r) {
  if (r.currentIssue < reader::kFirstIssueEntry) {
    r.currentIssue = reader::kFirstIssueEntry;
    r.currentArticle = 0;
  }
  r.search.searchIssue = r.currentIssue;
  r.search.nextArticle = r.currentArticle + 1;
  return Next::OpenIssueEntry;
}

Outcome searchStep(Reader& r) {
  if (!searching(r)) return std::nullopt;
  r.host.closeInput();
  if (r.search.searchIssue > r.catalogue.entryCount) return endSearch(r);
  showSearchedFile(r);
  return std::nullopt;
}

Next matchSearch(Reader& r) {
  const reader::ArticleTable& table = r.articles;
  for (int i = std::max(r.search.nextArticle, 1); i <= table.articleCount; ++i) {
    if (!entryMatches(table.entries[i], r.search.searchTerm)) continue;
    r.currentArticle = i;
    r.search.searchIssue = 0;
    return Next::ArticleSelect;
  }
  return advanceSearch(r);
}

Next advanceSearch(Reader& r) {
  ++r.search.searchIssue;
  ++r.currentIssue;
  r.search.nextArticle = 1;
  return Next::OpenIssueEntry;
}

}  // namespace issue
