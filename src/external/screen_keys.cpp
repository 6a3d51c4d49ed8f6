/*
 * The key actions shared by the screens.
 */
#include "external/screen_keys.h"

#include "external/external.h"

namespace external {

driver::Outcome searchPrompt(driver::Reader&) { return driver::Next::SearchPrompt; }

bool searchToContinue(const driver::Reader& r) { return r.search.nextArticle != 0; }

driver::Outcome continueSearch(driver::Reader& r) {
  r.search.searchIssue = r.currentIssue;
  r.search.nextArticle = r.currentArticle + 1;
  return driver::Next::OpenIssueEntry;
}

driver::Outcome shellKey(driver::Reader& r) {
  dosShell(r);
  return std::nullopt;
}

}  // namespace external
