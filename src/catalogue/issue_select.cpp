/*
 * The issue select screen, the program's home. It draws the catalogue page that holds
 * `currentIssue` and runs the bar's key loop. Keys are tested in a fixed order, the music keys
 * first; a rule either keeps the screen (the bar is drawn again wherever the cursor now is) or
 * names the move that leaves it. Page changes leave to this same screen, which then draws itself
 * afresh from `currentIssue`.
 */
#include <optional>

#include "catalogue/catalogue.h"
#include "reader/frame.h"
#include "reader/key_rules.h"
#include "reader/text.h"
#include "external/external.h"
#include "external/screen_keys.h"
#include "issue/search.h"

namespace catalogue {

namespace {

using console::KeyCode;
using reader::always;
using reader::KeyRule;
using reader::Next;
using reader::Outcome;
using reader::Reader;

constexpr std::string_view kCredit = " by Kavrel[Zibbet] (Ostimar) ";
constexpr int kPathColumn = 10;
constexpr int kTitleColumn = 30;
constexpr int kBarColumn = 9;
constexpr std::size_t kShownPathChars = 12;

std::string_view shownPath(const Reader& r, int entry) {
  return reader::rightChars(r.catalogue.entries[entry].path, kShownPathChars);
}

int lastPage(const Reader& r) { return (r.catalogue.entryCount - 1) / reader::kListRows; }

int lastEntryOfPage(const Reader& r) { return reader::firstEntryOfPage(r.issuePage) + reader::kListRows - 1; }

void drawListRow(Reader& r, int listIndex) {
  int entry = reader::firstEntryOfPage(r.issuePage) + listIndex - 1;
  if (entry > r.catalogue.entryCount || r.catalogue.entries[entry].path.empty()) return;
  console::Console& c = r.console;
  c.locate(listIndex + reader::kFirstListRow - 1, kPathColumn);
  c.colour(7);
  c.print(shownPath(r, entry));
  c.tab(kTitleColumn);
  c.colour(3);
  // A title longer than the row is cut at column 80.
  std::string_view title = r.catalogue.entries[entry].title;
  c.print(title.substr(0, static_cast<std::size_t>(console::kColumns - c.column() + 1)));
}

void drawScreen(Reader& r) {
  console::Console& c = r.console;
  c.clear();
  c.hideCursor();
  reader::drawTitleRule(c, reader::kProgramTitle);
  c.colour(1);
  reader::drawBottomRule(c);
  c.locate(console::kRows, 25);
  c.colour(1);
  c.print(kCredit);
  r.cursor = r.currentIssue == 0 ? 1 : r.currentIssue;
  r.issuePage = reader::pageOfEntry(r.cursor);
  reader::drawPageArrows(c, r.issuePage > 0, lastPage(r) > r.issuePage);
  r.currentArticle = 0;
  for (int i = 1; i <= reader::kListRows; ++i) drawListRow(r, i);
}

void drawBar(Reader& r, int background) {
  console::Console& c = r.console;
  c.locate(reader::listRow(r.cursor, r.issuePage), kBarColumn);
  c.colour(7, background);
  c.print(" " + std::string(shownPath(r, r.cursor)) + " ");
}

Outcome home(Reader& r) {
  r.cursor = reader::firstEntryOfPage(r.issuePage);
  return std::nullopt;
}

Outcome end(Reader& r) {
  r.cursor = std::min(lastEntryOfPage(r), r.catalogue.entryCount);
  return std::nullopt;
}

// Up and Down pass over the blank entry 2 in both directions.
Outcome up(Reader& r) {
  r.cursor = r.cursor == 3 ? 1 : r.cursor - 1;
  r.currentIssue = r.cursor;
  if (r.cursor < reader::firstEntryOfPage(r.issuePage)) return Next::IssueSelect;
  return std::nullopt;
}

Outcome down(Reader& r) {
  r.cursor = r.cursor == 1 ? 3 : r.cursor + 1;
  r.currentIssue = r.cursor;
  if (r.cursor > lastEntryOfPage(r)) return Next::IssueSelect;
  return std::nullopt;
}

Outcome pageUp(Reader& r) {
  r.cursor -= reader::kListRows;
  if (r.cursor < 3) r.cursor = 1;
  r.currentIssue = r.cursor;
  return Next::IssueSelect;
}

Outcome pageDown(Reader& r) {
  r.cursor = std::min(r.cursor + reader::kListRows, r.catalogue.entryCount);
  r.currentIssue = r.cursor;
  return Next::IssueSelect;
}

Outcome open(Reader& r) {
  r.currentIssue = r.cursor;
  return Next::OpenIssueEntry;
}

Outcome leave(Reader& r) {
  r.console.clear();
  return Next::Exit;
}

bool notFirst(const Reader& r) { return r.cursor > 1; }
bool notLast(const Reader& r) { return r.cursor < r.catalogue.entryCount; }
bool notFirstPage(const Reader& r) { return r.issuePage > 0; }
bool laterEntries(const Reader& r) { return lastEntryOfPage(r) < r.catalogue.entryCount; }

// The key tests after the music keys, in the order the screen makes them.
const KeyRule kKeyRules[] = {
    {KeyCode::character('S'), always, issue::askForSearch},
    {KeyCode::character('A'), issue::canContinueSearch, issue::continueSearch},
    {KeyCode::character('D'), always, external::shellKey},
    {KeyCode::extended(console::scan::kHome), always, home},
    {KeyCode::extended(console::scan::kEnd), always, end},
    {KeyCode::extended(console::scan::kUp), notFirst, up},
    {KeyCode::extended(console::scan::kDown), notLast, down},
    {KeyCode::extended(console::scan::kPgUp), notFirstPage, pageUp},
    {KeyCode::extended(console::scan::kPgDn), laterEntries, pageDown},
    {KeyCode::character(console::kEnter), always, open},
    {KeyCode::character(console::kEsc), always, leave},
};

Outcome handleKey(Reader& r, KeyCode key) {
  if (external::handleMusicKey(r, key)) return std::nullopt;
  return reader::applyKeyRules(r, key, kKeyRules);
}

}  // namespace

Next drawIssueSelectScreen(Reader& r) {
  drawScreen(r);
  for (;;) {
    drawBar(r, 1);
    KeyCode key = r.console.waitKey();
    drawBar(r, 0);
    if (Outcome next = handleKey(r, key)) return *next;
  }
}

}  // namespace catalogue
