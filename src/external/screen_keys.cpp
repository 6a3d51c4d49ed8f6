/*
 * The key actions shared by the screens.
 */
#include "external/screen_keys.h"

#include "external/external.h"

namespace external {

namespace {
constexpr int kFirstSearchedEntry = 3;
}  // namespace

reader::Outcome searchPrompt(reader::Reader&) { return reader::Next::SearchPrompt; }

bool searchToContinue(const reader::Reader& r) { return r.search.nextArticle != 0; }

// Searches cover the issues from entry 3 on: on the Introduction (or the blank entry after it)
// "A" continues from entry 3, article 1, so searchIssue and currentIssue stay equal.
reader::Outcome continueSearch(reader::Reader& r) {
  if (r.currentIssue < kFirstSearchedEntry) {
    r.currentIssue = kFirstSearchedEntry;
    r.currentArticle = 0;
  }
  r.search.searchIssue = r.currentIssue;
  r.search.nextArticle = r.currentArticle + 1;
  return reader::Next::OpenIssueEntry;
}

reader::Outcome shellKey(reader::Reader& r) {
  dosShell(r);
  return std::nullopt;
}

}  // namespace external
