/*
 * The article select screen. It lists the article table of the open issue, section headings in
 * yellow from column 2 and articles from column 4 with their authors at column 55, and moves a bar
 * over them. Entries without a body (start line 0) cannot be opened; the skip rules move the bar
 * over one such entry at a time. Only a page change makes the bar's entry current; the screen is
 * then drawn afresh through the trampoline.
 */
#include <algorithm>

#include "articles/articles.h"
#include "reader/frame.h"
#include "reader/key_rules.h"
#include "external/external.h"
#include "external/screen_keys.h"
#include "issue/search.h"

namespace articles {

namespace {

using console::KeyCode;
using reader::always;
using reader::KeyRule;
using reader::Next;
using reader::Outcome;
using reader::Reader;

constexpr std::size_t kTitleChars = 50;
constexpr std::size_t kAuthorChars = 25;
constexpr int kSectionColumn = 2;
constexpr int kArticleColumn = 4;
constexpr int kAuthorColumn = 55;
constexpr int kBarEndColumn = 54;

// Entry `e` of the table; the last page can run past the table's end, and those rows are blank.
const reader::ArticleEntry& entry(const Reader& r, int e) {
  static const reader::ArticleEntry kBlank{};
  return e <= reader::ArticleTable::kLastEntry ? r.articles.entries[e] : kBlank;
}
bool isSection(const Reader& r, int e) { return entry(r, e).author == "-"; }
bool hasBody(const Reader& r, int e) { return entry(r, e).startLine != 0; }
std::string_view shownTitle(const Reader& r, int e) {
  return std::string_view(entry(r, e).title).substr(0, kTitleChars);
}

// The issue title centred on row 1; a title too long for the row starts at column 1 and is cut.
void drawIssueTitle(Reader& r) {
  const std::string& title = r.catalogue.entries[r.currentIssue].title;
  r.console.colour(9);
  reader::printClipped(r.console, 1, reader::titleColumn(title), " " + title + " ");
}

void drawListRow(Reader& r, int listIndex) {
  int e = reader::firstEntryOfPage(r.articlePage) + listIndex - 1;
  if (entry(r, e).title.empty()) return;
  console::Console& c = r.console;
  int row = listIndex + reader::kFirstListRow - 1;
  if (isSection(r, e)) {
    c.locate(row, kSectionColumn);
    c.colour(14);
    c.print(shownTitle(r, e));
    return;
  }
  c.locate(row, kArticleColumn);
  c.colour(7);
  c.print(shownTitle(r, e));
  c.colour(3);
  c.tab(kAuthorColumn);
  c.print(std::string_view(entry(r, e).author).substr(0, kAuthorChars));
}

void resetViewerMarks(Reader& r) {
  r.viewer.mark = reader::MarkRange{};
  reader::clearMatch(r.viewer.find);
}

int lastPage(const Reader& r) { return (r.articles.articleCount - 1) / reader::kListRows; }

void drawScreen(Reader& r) {
  console::Console& c = r.console;
  c.clear();
  c.locate(1, 1);
  c.colour(1);
  c.print(std::string(console::kColumns, static_cast<char>(reader::kRuleChar)));
  reader::drawBottomRule(c);
  drawIssueTitle(r);
  if (r.currentArticle != 0)
    r.cursor = r.currentArticle;
  else
    r.cursor = hasBody(r, 1) ? 1 : 2;
  resetViewerMarks(r);
  r.articlePage = reader::pageOfEntry(r.cursor);
  reader::drawPageArrows(c, r.articlePage > 0, lastPage(r) > r.articlePage);
  for (int i = 1; i <= reader::kListRows; ++i) drawListRow(r, i);
}

void drawBar(Reader& r, int background) {
  console::Console& c = r.console;
  c.locate(reader::listRow(r.cursor, r.articlePage), 1);
  bool section = isSection(r, r.cursor);
  c.colour(section ? 14 : 7, background);
  c.print(section ? " " : "   ");
  c.print(shownTitle(r, r.cursor));
  c.tab(kBarEndColumn);
}

int skipUpwards(const Reader& r, int e) {
  if (hasBody(r, e)) return e;
  return e > 1 ? e - 1 : 2;
}

int skipDownwards(const Reader& r, int e) {
  if (hasBody(r, e)) return e;
  return e < r.articles.articleCount ? e + 1 : r.articles.articleCount - 1;
}

bool onPage(const Reader& r, int e) {
  int first = reader::firstEntryOfPage(r.articlePage);
  return e >= first && e < first + reader::kListRows;
}

// Puts the bar on `e`; a move off the page, or any page key, draws the screen again around it.
Outcome moveTo(Reader& r, int e, bool pageKey) {
  if (pageKey || !onPage(r, e)) {
    r.currentArticle = e;
    return Next::ArticleSelect;
  }
  r.cursor = e;
  return std::nullopt;
}

Outcome up(Reader& r) { return moveTo(r, skipUpwards(r, r.cursor - 1), false); }
Outcome down(Reader& r) { return moveTo(r, skipDownwards(r, r.cursor + 1), false); }
Outcome pageUp(Reader& r) { return moveTo(r, skipUpwards(r, std::max(r.cursor - reader::kListRows, 1)), true); }
Outcome pageDown(Reader& r) {
  return moveTo(r, skipDownwards(r, std::min(r.cursor + reader::kListRows, r.articles.articleCount)), true);
}

Outcome open(Reader& r) {
  if (!hasBody(r, r.cursor)) return std::nullopt;
  r.currentArticle = r.cursor;
  return Next::LoadArticle;
}

Outcome leave(Reader& r) {
  r.host.closeInput();
  return Next::IssueSelect;
}

bool notFirst(const Reader& r) { return r.cursor > 1; }
bool notLast(const Reader& r) { return r.cursor < r.articles.articleCount; }
bool notFirstPage(const Reader& r) { return r.articlePage > 0; }
bool laterEntries(const Reader& r) {
  return reader::firstEntryOfPage(r.articlePage) + reader::kListRows - 1 < r.articles.articleCount;
}

// The key tests after the music keys, in the order the screen makes them. There is no Home or End.
const KeyRule kKeyRules[] = {
    {KeyCode::character('S'), always, issue::askForSearch},
    {KeyCode::character('A'), issue::canContinueSearch, issue::continueSearch},
    {KeyCode::character('D'), always, external::shellKey},
    {KeyCode::extended(console::scan::kUp), notFirst, up},
    {KeyCode::extended(console::scan::kDown), notLast, down},
    {KeyCode::extended(console::scan::kPgUp), notFirstPage, pageUp},
    {KeyCode::extended(console::scan::kPgDn), laterEntries, pageDown},
    {KeyCode::character(console::kEnter), always, open},
    {KeyCode::character(console::kEsc), always, leave},
};

}  // namespace

Next drawArticleSelectScreen(Reader& r) {
  drawScreen(r);
  for (;;) {
    drawBar(r, 1);
    KeyCode key = r.console.waitKey();
    drawBar(r, 0);
    if (external::handleMusicKey(r, key)) continue;
    if (Outcome next = reader::applyKeyRules(r, key, kKeyRules)) return *next;
  }
}

}  // namespace articles
