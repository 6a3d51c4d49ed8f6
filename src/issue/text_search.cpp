/*
 * The text search's prompt and the state of a new search.
 */
#include "issue/text_search.h"

#include "reader/frame.h"
#include "reader/text.h"

namespace issue {

using reader::Next;
using reader::Reader;

namespace {

void newSearch(Reader& r, const std::string& typed) {
  reader::TextSearchState& t = r.text;
  t.typed = typed;
  t.phrase = reader::upperCase(typed);
  t.matches.clear();
  // Room for every match the search may keep, taken at once: only the part filled is ever in
  // memory, and the list never moves (a move would hold it twice at its peak).
  t.matches.reserve(reader::kMaxTextMatches);
  t.nextIssue = r.catalogue.entryCount >= reader::kFirstIssueEntry ? reader::kFirstIssueEntry : 0;
  t.unreadable = t.articlesFound = t.issuesFound = 0;
  t.stopped = t.capped = t.shown = false;
  t.replaced = false;
  // A result the viewer shows belongs to the search before; the viewer is an ordinary one now.
  t.viewerShowsResult = false;
  t.openLine = 0;
  t.viewerBack.reset();
  t.rowsPage = -1;
  t.rowsFilled = 0;
  r.currentResult = 1;
  r.resultPage = 0;
}

}  // namespace

reader::Outcome askForText(Reader& r, Next origin) {
  std::optional<std::string> typed = reader::promptEntry(r.console, "Text: ");
  if (!typed || typed->empty()) return std::nullopt;
  r.text.origin = reader::TextOrigin{origin, r.currentIssue, r.currentArticle, r.cursor, r.viewer};
  newSearch(r, *typed);
  return Next::TextResults;
}

}  // namespace issue
