/*
 * The results screen of the text search, a list screen: the top rule names the phrase; each row
 * shows the issue's number (column 2), the article's title (column 6, cut to 20 characters) and,
 * from column 27, the matching line as stored, shifted so that the phrase shows, with the phrase
 * in the find highlight's colours. The bottom rule says how far the search has gone, and then what
 * it found.
 *
 * The search runs on this screen (issue/text_runner.h: on worker threads where the host allows,
 * taken in catalogue order): after each issue taken, and those after it already searched, the new
 * matches are drawn, the bottom rule is brought up to date and the keyboard is looked at, so keys
 * work while it runs. The rows are drawn first when a page is full or the search has ended. A match is kept as
 * its numbers only; the page's rows are read again from the issue files when a page is entered.
 * Esc or T stop a running search and keep what it found; Esc afterwards goes back to the screen
 * the search was asked on, as it was.
 */
#include "results/results.h"

#include <algorithm>

#include "external/external.h"
#include "host/host_error.h"
#include "issue/issue.h"
#include "issue/text_match.h"
#include "issue/text_runner.h"
#include "reader/frame.h"
#include "reader/key_rules.h"
#include "reader/list_screen.h"
#include "reader/text.h"

namespace results {

namespace {

using console::KeyCode;
using reader::KeyRule;
using reader::Next;
using reader::Outcome;
using reader::Reader;

constexpr int kNumberColumn = 2;
constexpr int kTitleColumn = 6;
constexpr std::size_t kTitleChars = 20;
constexpr int kLineColumn = 27;
constexpr int kLineChars = console::kColumns - kLineColumn;  // to column 79
constexpr int kBarChars = kLineColumn - 2;
constexpr int kStatusColumn = 3;
constexpr int kStatusEnd = 75;  // the page arrows stand at 77 and 79
constexpr int kStatusColour = 9;
constexpr int kHighlight = 10 | 1 << 4;  // the find highlight: light green on blue
constexpr std::string_view kNoMatch = "No text match found.";

bool running(const Reader& r) { return r.text.nextIssue != 0; }
int matchCount(const Reader& r) { return static_cast<int>(r.text.matches.size()); }
int issueCount(const Reader& r) { return r.catalogue.entryCount - reader::kFirstIssueEntry + 1; }

// The issue's number: the extension of its file name.
std::string issueNumber(const Reader& r, int entry) {
  const std::string& path = r.catalogue.entries[entry].path;
  std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1, 3);
}

std::string counted(int n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What the bottom rule says: the progress while the search runs, then what it found.
std::string statusText(const Reader& r) {
  const reader::TextSearchState& t = r.text;
  if (running(r))
    return " Searching issue " + std::to_string(t.nextIssue - reader::kFirstIssueEntry + 1) + " of " +
           std::to_string(issueCount(r)) + " ";
  std::string found = counted(matchCount(r), "match", "matches") + " in " +
                      counted(t.articlesFound, "article", "articles") + " of " +
                      counted(t.issuesFound, "issue", "issues");
  if (t.unreadable > 0) found += ", " + std::to_string(t.unreadable) + " unreadable";
  if (t.capped) return " Stopped at the limit: " + found + " ";
  if (t.stopped) return " Stopped: " + found + " ";
  return " " + found + " ";
}

void drawBottom(const Reader& r) {
  console::Console& c = r.console;
  c.colour(1);
  reader::drawBottomRule(c);
  c.colour(kStatusColour);
  reader::printClipped(c, console::kRows, kStatusColumn,
                       std::string_view(statusText(r)).substr(0, kStatusEnd - kStatusColumn + 1));
  int page = r.resultPage;
  reader::drawPageArrows(c, page > 0, reader::lastPage(matchCount(r)) > page);
}

void drawFrame(const Reader& r) {
  console::Console& c = r.console;
  c.hideCursor();
  c.locate(1, 1);
  c.colour(1);
  c.print(std::string(console::kColumns, static_cast<char>(reader::kRuleChar)));
  std::string title = " Text: " + r.text.typed + " ";
  c.colour(9);
  reader::printClipped(c, 1, reader::titleColumn(title), title);
  drawBottom(r);
}

const reader::TextResultRow* rowOf(const Reader& r, int entry) {
  int k = entry - reader::firstEntryOfPage(r.resultPage);
  if (!r.text.shown || r.text.rowsPage != r.resultPage || k < 0 || k >= r.text.rowsFilled) return nullptr;
  return &r.text.rows[static_cast<std::size_t>(k)];
}

// The first column of the stored line that the row shows: a phrase that would stand past the
// row's part is brought to the middle of it.
int shownFrom(int column, int length) {
  if (length > kLineChars) return std::max(column, 1);
  if (column + length - 1 <= kLineChars) return 1;
  return std::clamp(column - (kLineChars - length) / 2, 1, console::kColumns - kLineChars + 1);
}

void drawRow(const Reader& r, int entry, int row) {
  const reader::TextResultRow* shown = rowOf(r, entry);
  if (shown == nullptr) return;
  console::Console& c = r.console;
  c.locate(row, kNumberColumn);
  c.colour(reader::kResultIssueColour);
  c.print(shown->number);
  c.locate(row, kTitleColumn);
  c.colour(reader::kResultTitleColour);
  c.print(std::string_view(shown->title).substr(0, kTitleChars));
  int length = static_cast<int>(r.text.phrase.size());
  int from = shownFrom(shown->column, length);
  std::string_view line = shown->line;
  std::string_view part = line.substr(std::min(line.size(), static_cast<std::size_t>(from - 1)), kLineChars);
  c.locate(row, kLineColumn);
  for (int k = 0; k < static_cast<int>(part.size()); ++k) {
    int column = from + k;
    bool lit = shown->column > 0 && column >= shown->column && column < shown->column + length;
    c.colour(lit ? kHighlight & 15 : reader::kResultLineColour, lit ? kHighlight >> 4 : 0);
    c.print(part.substr(static_cast<std::size_t>(k), 1));
  }
  c.colour(7, 0);
}

reader::BarText bar(const Reader& r, int entry) {
  const reader::TextResultRow* shown = rowOf(r, entry);
  std::string text = " ";
  if (shown != nullptr) {
    text += shown->number;
    text.resize(static_cast<std::size_t>(kTitleColumn - 1), ' ');
    text += std::string_view(shown->title).substr(0, kTitleChars);
  }
  text.resize(static_cast<std::size_t>(kBarChars), ' ');
  return {1, reader::kResultIssueColour, text};
}

void enter(Reader& r) { r.cursor = std::max(1, r.currentResult); }

int entryCount(const Reader& r) { return matchCount(r); }
int noSkip(const Reader&, int entry) { return entry; }

// ---- reading issues

// The screen's working storage: the issue whose rows were read last, and the search while it
// runs on the screen.
struct Work {
  issue::IssueText issue;
  int issueEntry = 0;  // the entry `issue` holds, or 0
  std::string bytes;   // storage for the next file read
  std::optional<issue::TextSearchRunner> runner;
};

// Reads issue entry `entry` into `w.issue` through the input channel, whole; false when it cannot
// be read.
bool readIssue(Reader& r, int entry, Work& w) {
  // The issue's storage is read into again: one issue's size of memory, not two.
  w.bytes.clear();
  w.issue.take(w.bytes);
  // The channel may still hold the file of the article list the search was asked on.
  r.host.closeInput();
  try {
    r.host.openInput(r.catalogue.entries[entry].path);
    r.host.readText(w.bytes);
  } catch (const host::HostError&) {
    r.host.closeInput();
    w.bytes.clear();
    w.issue.take(w.bytes);
    return false;
  }
  r.host.closeInput();
  w.issue.take(w.bytes);
  return true;
}

// The page's rows from the first not yet filled, reading issues again where needed.
void fillRows(Reader& r, Work& w) {
  reader::TextSearchState& t = r.text;
  if (t.rowsPage != r.resultPage) {
    t.rowsPage = r.resultPage;
    t.rowsFilled = 0;
  }
  int first = reader::firstEntryOfPage(r.resultPage);
  for (; t.rowsFilled < reader::kListRows && first + t.rowsFilled <= matchCount(r); ++t.rowsFilled) {
    const reader::TextMatch& m = t.matches[static_cast<std::size_t>(first + t.rowsFilled - 1)];
    if (w.issueEntry != m.issue) {
      w.issueEntry = m.issue;
      readIssue(r, m.issue, w);
    }
    reader::TextResultRow& row = t.rows[static_cast<std::size_t>(t.rowsFilled)];
    row.number = issueNumber(r, m.issue);
    // An issue that can no longer be read shows its number only.
    bool there = m.article <= w.issue.index().articleCount;
    row.title = there ? w.issue.index().entries[m.article].title : std::string();
    row.line = there ? w.issue.storedLine(m.article, m.line) : std::string();
    row.column = there ? issue::textColumn(t.phrase, row.line) : 0;
  }
}

// Adds the hits of one issue to the matches, up to the limit.
void addMatches(Reader& r, int entry, const std::vector<issue::TextHit>& hits) {
  reader::TextSearchState& t = r.text;
  int lastArticle = 0;
  for (const issue::TextHit& hit : hits) {
    if (t.matches.size() >= reader::kMaxTextMatches) {
      t.capped = true;
      return;
    }
    if (lastArticle == 0) ++t.issuesFound;
    if (hit.article != lastArticle) ++t.articlesFound;
    lastArticle = hit.article;
    t.matches.push_back({static_cast<std::uint16_t>(entry), static_cast<std::uint16_t>(hit.article),
                         static_cast<std::uint16_t>(hit.line)});
  }
}

// Whether the first page is full but not drawn yet: the slice ends there, so that it is drawn at
// once.
bool firstPageFull(const Reader& r) { return !r.text.shown && matchCount(r) >= reader::kListRows; }

// Takes the next issue entry's findings, and those after it that are already there; the search
// ends after the last one or at the limit. The runner starts at the next entry when the screen
// is entered, and ends (its workers with it) when the search does or the screen is left.
void searchNextIssues(Reader& r, Work& w) {
  reader::TextSearchState& t = r.text;
  if (!w.runner) w.runner.emplace(r.host, r.catalogue, t.nextIssue, r.catalogue.entryCount, t.phrase);
  do {
    const issue::IssueHits* found = w.runner->next();
    if (found == nullptr) {
      t.nextIssue = 0;
      break;
    }
    if (!found->readable) ++t.unreadable;
    addMatches(r, found->entry, found->hits);
    t.nextIssue = found->entry < r.catalogue.entryCount && !t.capped ? found->entry + 1 : 0;
  } while (running(r) && !firstPageFull(r) && w.runner->nextReady());
  if (!running(r)) w.runner.reset();
}

// ---- leaving

// The article list and the viewer come back on the issue they showed, indexed again when a
// result was opened meanwhile; false when that issue can no longer be read (said on row 24).
bool indexAgain(Reader& r) {
  if (!r.text.replaced) return true;
  r.text.replaced = false;
  r.host.closeInput();
  try {
    issue::indexIssue(r, r.currentIssue);
  } catch (const host::HostError& e) {
    r.host.closeInput();
    reader::showPromptRowError(r.console, e.number(), r.catalogue.entries[r.currentIssue].path);
    return false;
  }
  return true;
}

// Back to the screen "T" was pressed on, as it was: the bar where it stood; the viewer's page,
// marks and find as they were.
Outcome backToOrigin(Reader& r) {
  reader::TextSearchState& t = r.text;
  t.nextIssue = 0;
  const reader::TextOrigin& o = t.origin;
  r.currentIssue = o.currentIssue;
  r.currentArticle = o.currentArticle;
  switch (o.screen) {
    case Next::ArticleSelect:
      if (!indexAgain(r)) return Next::IssueSelect;
      r.currentArticle = o.cursor;
      return Next::ArticleSelect;
    case Next::ArticleViewer:
      if (!t.replaced) return Next::ViewerReturn;
      t.viewerBack = o.viewer;
      if (r.currentArticle == 0) {
        // The Introduction is no issue file: the opened result's closes.
        t.replaced = false;
        r.host.closeInput();
        return Next::Introduction;
      }
      if (!indexAgain(r)) {
        t.viewerBack.reset();
        return Next::IssueSelect;
      }
      return Next::LoadArticle;
    default:
      // The issue list holds no issue file open; an opened result's stays open until here.
      r.host.closeInput();
      r.currentIssue = o.cursor;
      return Next::IssueSelect;
  }
}

// Esc or T while the search runs: it stops with what it found; with nothing found, the screen
// is left at once.
Outcome stop(Reader& r) {
  r.text.nextIssue = 0;
  r.text.stopped = true;
  if (matchCount(r) == 0) return backToOrigin(r);
  return std::nullopt;
}

Outcome leave(Reader& r) { return running(r) ? stop(r) : backToOrigin(r); }

// Enter: the result's issue is indexed and its article opens with the matching line placed and
// highlighted as the find places it. A running search waits meanwhile, and goes on when the
// screen is entered again.
Outcome open(Reader& r) {
  if (matchCount(r) == 0) return std::nullopt;
  const reader::TextMatch m = r.text.matches[static_cast<std::size_t>(r.cursor - 1)];
  r.currentResult = r.cursor;
  r.currentIssue = m.issue;
  r.currentArticle = m.article;
  r.text.replaced = true;
  r.host.closeInput();
  try {
    issue::indexIssue(r, m.issue);
  } catch (const host::HostError& e) {
    r.host.closeInput();
    reader::showPromptRowError(r.console, e.number(), r.catalogue.entries[m.issue].path);
    return Next::TextResults;
  }
  r.viewer.find.findTerm = r.text.phrase;
  r.text.openLine = m.line;
  return Next::LoadArticle;
}

// Every move of the bar makes its entry current, so that the bar stands where it was when the
// screen comes back from an opened result.
constexpr reader::ListScreen kResults{.self = Next::TextResults,
                                      .current = &Reader::currentResult,
                                      .page = &Reader::resultPage,
                                      .movesMakeCurrent = true,
                                      .entryCount = entryCount,
                                      .enter = enter,
                                      .drawFrame = drawFrame,
                                      .drawRow = drawRow,
                                      .bar = bar,
                                      .skipUpwards = noSkip,
                                      .skipDownwards = noSkip,
                                      .open = open,
                                      .leave = leave,
                                      .firstKeys = external::handleMusicKey,
                                      .homeAndEnd = true};

// The key tests after the music keys and before the list keys.
const KeyRule kScreenKeys[] = {
    {KeyCode::character('T'), running, stop},
    {KeyCode::character('?'), reader::always, reader::help<Next::TextResults>},
};

// ---- the screen's loop

bool barShown(const Reader& r) { return r.text.shown && matchCount(r) > 0; }

// Brings the screen up to the matches found: the whole page once it is full or the search has
// ended, afterwards the rows added to the page; and the bottom rule.
void showProgress(Reader& r, Work& w, int& drawn) {
  if (!r.text.shown) {
    if (matchCount(r) < reader::kListRows && running(r)) return drawBottom(r);
    r.text.shown = true;
    fillRows(r, w);
    reader::drawListScreen(r, kResults);
    drawn = matchCount(r);
    return;
  }
  if (matchCount(r) > drawn) {
    fillRows(r, w);
    int page = r.resultPage;
    for (int e = drawn + 1; e <= matchCount(r) && reader::onPage(e, page); ++e)
      kResults.drawRow(r, e, reader::listRow(e, page));
    drawn = matchCount(r);
  }
  drawBottom(r);
}

bool stopsSearch(KeyCode key) {
  return reader::sameKey(KeyCode::character(console::kEsc), key) || reader::sameKey(kScreenKeys[0].key, key);
}

Outcome handleKey(Reader& r, KeyCode key) {
  // The pager keys and the mouse as on the other lists.
  key = reader::resolveAlias(key, reader::listPagerKeys(), {kScreenKeys, reader::list::listKeys<kResults>()});
  if (key.isMouse()) {
    std::optional<KeyCode> stands = barShown(r) ? reader::listMouseKey(r, kResults, key) : std::nullopt;
    if (!stands) return std::nullopt;
    key = *stands;
  }
  if (kResults.firstKeys(r, key)) return std::nullopt;
  // Until the first page shows, only the keys that stop the search do anything.
  if (!barShown(r) && !stopsSearch(key)) return std::nullopt;
  bool own = reader::bindsKey(kScreenKeys, key);
  return reader::applyKeyRules(r, key,
                               own ? std::span<const KeyRule>(kScreenKeys) : reader::list::listKeys<kResults>());
}

// The bar off its row: the bar is drawn in one colour, the row's title in its own.
void removeBar(const Reader& r) {
  reader::drawListBar(r, kResults, 0);
  kResults.drawRow(r, r.cursor, reader::listRow(r.cursor, r.resultPage));
}

Next noMatch(Reader& r) {
  console::Console& c = r.console;
  c.locate(reader::kPromptRow, 2);
  c.colour(7, 0);
  c.print(kNoMatch);
  c.waitKey();
  return *backToOrigin(r);
}

}  // namespace

Next drawTextResults(Reader& r) {
  constexpr int kBarBackground = 1;
  Work w;
  reader::enterListScreen(r, kResults);
  if (r.text.shown) fillRows(r, w);
  reader::drawListScreen(r, kResults);
  int drawn = matchCount(r);
  for (;;) {
    std::optional<KeyCode> key;
    if (running(r)) {
      searchNextIssues(r, w);
      showProgress(r, w, drawn);
      if (!running(r) && matchCount(r) == 0) return noMatch(r);
      if (barShown(r)) reader::drawListBar(r, kResults, kBarBackground);
      key = r.console.pollKey();
    } else {
      if (barShown(r)) reader::drawListBar(r, kResults, kBarBackground);
      key = r.console.waitKey();
    }
    if (!key) continue;
    if (barShown(r)) removeBar(r);
    if (Outcome next = handleKey(r, *key)) return *next;
    // A key that stopped the search ends its workers now.
    if (!running(r)) w.runner.reset();
    showProgress(r, w, drawn);
  }
}

}  // namespace results
