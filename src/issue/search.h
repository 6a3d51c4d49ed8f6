/*
 * The search across issues. The search alone writes the SearchState, and moves currentIssue
 * along with it while it runs; the screens and the open-issue step only call the transitions
 * below.
 *
 *   idle     no search yet, or the last one ran out of issues: nextArticle 0, "A" does nothing
 *   running  searchIssue is the entry being read, equal to currentIssue
 *   matched  a match is shown: searchIssue 0, nextArticle at least 1, "A" goes on after it
 *
 * startSearch (from any state, after the prompt) and continueSearch (from matched) make it run;
 * while it runs, searchStep comes before each issue is indexed and matchSearch after it;
 * advanceSearch goes on with the next issue; the end (no issue left) goes back to idle.
 */
#pragma once

#include <string_view>

#include "reader/key_rules.h"

namespace issue {

// A search is under way: the issue being opened is read for it.
bool searching(const reader::Reader& r);

// "S" on the three screens: the search prompt on row 24, during which the viewer's find
// highlight is gone. An entry starts the search (an empty one too); Esc keeps the screen and the
// highlight as they were.
reader::Outcome askForSearch(reader::Reader& r);

// The search for `term`, upper-cased, starts at the first issue entry, article 1.
reader::Next startSearch(reader::Reader& r, std::string_view term);

// The condition of "A": a search that found something can go on.
bool canContinueSearch(const reader::Reader& r);
// "A": the search goes on from the current issue, after the current article. On the
// Introduction or the blank entry after it, it goes on from the first issue entry, article 1.
reader::Outcome continueSearch(reader::Reader& r);

// Runs first when an issue entry is opened while a search runs: the previous issue file is
// closed, and either the search ends (no entries left; the move is returned) or the text rows
// name the file about to be read.
reader::Outcome searchStep(reader::Reader& r);

// After indexing during a search: the first entry from nextArticle on whose title or author holds
// the term opens the article list; otherwise the search goes on with the next issue.
reader::Next matchSearch(reader::Reader& r);

// The search goes on with the next issue entry, from its first article.
reader::Next advanceSearch(reader::Reader& r);

}  // namespace issue
