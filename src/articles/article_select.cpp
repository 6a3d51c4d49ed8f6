/*
 * The article select screen. It lists the article table of the open issue, section headings in
 * yellow from column 2 and articles from column 4 with their authors at column 55, and moves a bar
 * over them. Entries without a body (start line 0) cannot be opened; the skip rules move the bar
 * over one such entry at a time. It is a list screen: only a page change makes the bar's entry
 * current, and the screen is then entered and drawn afresh through the trampoline.
 */
#include <algorithm>

#include "articles/articles.h"
#include "external/external.h"
#include "external/screen_keys.h"
#include "issue/search.h"
#include "issue/text_search.h"
#include "reader/frame.h"
#include "reader/key_rules.h"
#include "reader/list_screen.h"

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
void drawIssueTitle(const Reader& r) {
  const std::string& title = r.catalogue.entries[r.currentIssue].title;
  r.console.colour(9);
  reader::printClipped(r.console, 1, reader::titleColumn(title), " " + title + " ");
}

void drawFrame(const Reader& r) {
  console::Console& c = r.console;
  c.locate(1, 1);
  c.colour(1);
  c.print(std::string(console::kColumns, static_cast<char>(reader::kRuleChar)));
  reader::drawBottomRule(c);
  drawIssueTitle(r);
}

void drawRow(const Reader& r, int e, int row) {
  if (entry(r, e).title.empty()) return;
  console::Console& c = r.console;
  if (isSection(r, e)) {
    c.locate(row, kSectionColumn);
    c.colour(reader::kSectionColour);
    c.print(shownTitle(r, e));
    return;
  }
  c.locate(row, kArticleColumn);
  c.colour(reader::kArticleTitleColour);
  c.print(shownTitle(r, e));
  c.colour(reader::kAuthorColour);
  c.tab(kAuthorColumn);
  c.print(std::string_view(entry(r, e).author).substr(0, kAuthorChars));
}

// The bar runs to column 53 in the bar colour; the author column is never touched.
reader::BarText bar(const Reader& r, int e) {
  bool section = isSection(r, e);
  std::string text = std::string(section ? " " : "   ") + std::string(shownTitle(r, e));
  text.resize(static_cast<std::size_t>(kBarEndColumn - 1), ' ');
  return {1, section ? reader::kSectionColour : reader::kArticleTitleColour, text};
}

void resetViewerMarks(Reader& r) {
  r.viewer.mark = reader::MarkRange{};
  reader::clearMatch(r.viewer.find);
}

void enter(Reader& r) {
  if (r.currentArticle != 0)
    r.cursor = r.currentArticle;
  else
    r.cursor = hasBody(r, 1) ? 1 : 2;
  resetViewerMarks(r);
}

int entryCount(const Reader& r) { return r.articles.articleCount; }

int skipUpwards(const Reader& r, int e) {
  if (hasBody(r, e)) return e;
  return e > 1 ? e - 1 : 2;
}

int skipDownwards(const Reader& r, int e) {
  if (hasBody(r, e)) return e;
  return e < r.articles.articleCount ? e + 1 : r.articles.articleCount - 1;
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

// Only a page change makes the bar's entry current; there is no Home or End.
constexpr reader::ListScreen kArticleList{.self = Next::ArticleSelect,
                                          .current = &Reader::currentArticle,
                                          .page = &Reader::articlePage,
                                          .movesMakeCurrent = false,
                                          .entryCount = entryCount,
                                          .enter = enter,
                                          .drawFrame = drawFrame,
                                          .drawRow = drawRow,
                                          .bar = bar,
                                          .skipUpwards = skipUpwards,
                                          .skipDownwards = skipDownwards,
                                          .open = open,
                                          .leave = leave,
                                          .firstKeys = external::handleMusicKey};

// The key tests after the music keys and before the list keys (the arrows and pages, Enter, Esc),
// in the order the screen makes them.
const KeyRule kScreenKeys[] = {
    {KeyCode::character('S'), always, issue::askForSearch},
    {KeyCode::character('A'), issue::canContinueSearch, issue::continueSearch},
    {KeyCode::character('D'), always, external::shellKey},
    {KeyCode::character('?'), always, reader::help<Next::ArticleSelect>},
    {KeyCode::character('T'), always, issue::askForText<Next::ArticleSelect>},
};

}  // namespace

Next drawArticleSelectScreen(Reader& r) { return reader::runListScreen<kArticleList>(r, kScreenKeys); }

}  // namespace articles
