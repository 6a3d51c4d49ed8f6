/*
 * The key actions shared by the screens.
 */
#include "external/screen_keys.h"

#include "external/external.h"

namespace external {

reader::Outcome searchPrompt(reader::Reader&) { return reader::Next::SearchPrompt; }

bool searchToContinue(const reader::Reader& r) { return r.search.nextArticle != 0; }

reader::Outcome continueSearch(reader::Reader& r) {
  r.search.searchIssue = r.currentIssue;
  r.search.nextArticle = r.currentArticle + 1;
  return reader::Next::OpenIssueEntry;
}

reader::Outcome shellKey(reader::Reader& r) {
  dosShell(r);
  return std::nullopt;
}

}  // namespace external
