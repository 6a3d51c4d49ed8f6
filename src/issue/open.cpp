/*
 * The open-issue step. Entry 1 is the built-in Introduction; every other entry is indexed from
 * its file. An issue file that cannot be opened or read (it vanished, it is unreadable) does not
 * end the program: the error is shown on row 24 with its number, its text and the file name, a
 * key clears it, and the issue list comes back.
 *
 * While a search runs, the search steps come first and the match step follows the index. An issue
 * that cannot be read during a search is passed over, as discovery passes over such files, and the
 * search goes on with the next issue: one vanished file must not stop every later search.
 *
 * The last place is opened by the same indexing; no search runs then, since "L" is a key of the
 * issue list and a search never waits there.
 */
#include "host/host_error.h"
#include "issue/issue.h"
#include "issue/search.h"
#include "reader/frame.h"

namespace issue {

reader::Next openIssueEntry(reader::Reader& r) {
  if (reader::Outcome ended = searchStep(r)) return *ended;
  if (r.currentIssue == 1) {
    r.currentArticle = 0;
    return reader::Next::Introduction;
  }
  try {
    indexIssue(r, r.currentIssue);
  } catch (const host::HostError& e) {
    r.host.closeInput();
    if (searching(r)) return advanceSearch(r);
    reader::showPromptRowError(r.console, e.number(), r.catalogue.entries[r.currentIssue].path);
    return reader::Next::IssueSelect;
  }
  return searching(r) ? matchSearch(r) : reader::Next::ArticleSelect;
}

namespace {

// The article of the place is still there: the same number, the same title, and a body to show.
bool samePlaceArticle(const reader::Reader& r, const reader::Place& place) {
  if (place.article < 1 || place.article > r.articles.articleCount) return false;
  const reader::ArticleEntry& entry = r.articles.entries[place.article];
  return entry.title == place.title && entry.startLine != 0;
}

}  // namespace

reader::Next openLastPlace(reader::Reader& r) {
  try {
    indexIssue(r, r.currentIssue);
  } catch (const host::HostError& e) {
    r.host.closeInput();
    reader::showPromptRowError(r.console, e.number(), r.catalogue.entries[r.currentIssue].path);
    return reader::Next::IssueSelect;
  }
  if (!samePlaceArticle(r, r.placeToOpen)) {
    r.currentArticle = 0;
    return reader::Next::ArticleSelect;
  }
  r.currentArticle = r.placeToOpen.article;
  r.viewer.openAtLine = r.placeToOpen.topLine;
  return reader::Next::LoadArticle;
}

}  // namespace issue
