/*
 * The issue select screen, the program's home: a list screen over the catalogue. Entering it puts
 * the bar on `currentIssue` (the Introduction while that is 0); every full drawing shows the page
 * that holds it. Keys are tested in a fixed order, the music keys first; a rule either keeps the
 * screen (the bar is drawn again wherever the cursor now is) or names the move that leaves it.
 * Page changes leave to this same screen, which is then entered afresh from `currentIssue`.
 */
#include <optional>

#include "catalogue/catalogue.h"
#include "external/external.h"
#include "external/screen_keys.h"
#include "issue/search.h"
#include "issue/text_search.h"
#include "reader/frame.h"
#include "reader/key_rules.h"
#include "reader/list_screen.h"
#include "reader/text.h"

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

std::string_view shownPath(const Reader& r, int entry) {
  return reader::rightChars(r.catalogue.entries[entry].path, reader::kShownPathChars);
}

void drawFrame(const Reader& r) {
  console::Console& c = r.console;
  c.hideCursor();
  reader::drawTitleRule(c, reader::kProgramTitle);
  c.colour(1);
  reader::drawBottomRule(c);
  c.locate(console::kRows, 25);
  c.colour(1);
  c.print(kCredit);
}

void drawRow(const Reader& r, int entry, int row) {
  if (entry > r.catalogue.entryCount || r.catalogue.entries[entry].path.empty()) return;
  console::Console& c = r.console;
  c.locate(row, kPathColumn);
  c.colour(reader::kIssuePathColour);
  c.print(shownPath(r, entry));
  c.tab(kTitleColumn);
  c.colour(reader::kIssueTitleColour);
  // A title longer than the row is cut at column 80.
  std::string_view title = r.catalogue.entries[entry].title;
  c.print(title.substr(0, static_cast<std::size_t>(console::kColumns - c.column() + 1)));
}

reader::BarText bar(const Reader& r, int entry) {
  return {kBarColumn, reader::kIssuePathColour, " " + std::string(shownPath(r, entry)) + " "};
}

void enter(Reader& r) {
  r.cursor = r.currentIssue == 0 ? 1 : r.currentIssue;
  r.currentArticle = 0;
}

int entryCount(const Reader& r) { return r.catalogue.entryCount; }

// The bar passes over entry 2, the blank between the Introduction and the first issue, in both
// directions.
constexpr int kSeparatorEntry = reader::kFirstIssueEntry - 1;
int skipUpwards(const Reader&, int entry) { return entry == kSeparatorEntry ? 1 : entry; }
int skipDownwards(const Reader&, int entry) { return entry == kSeparatorEntry ? reader::kFirstIssueEntry : entry; }

Outcome open(Reader& r) {
  r.currentIssue = r.cursor;
  return Next::OpenIssueEntry;
}

Outcome leave(Reader& r) {
  r.console.clear();
  return Next::Exit;
}

constexpr std::string_view kNoPlaceNote = "No last place to go back to in this collection";
constexpr std::string_view kIssueGoneNote = "The issue last read is gone: ";

// The catalogue entry of the issue at `path`, or 0.
int issueEntryAt(const Reader& r, std::string_view path) {
  for (int entry = reader::kFirstIssueEntry; entry <= r.catalogue.entryCount; ++entry)
    if (r.catalogue.entries[entry].path == path) return entry;
  return 0;
}

// "L": back to the last place read in this collection. Without one, or when its issue is no longer
// there, a note on row 24 says so and the list stays as it was.
Outcome goBackToLastPlace(Reader& r) {
  std::optional<reader::Place> place = reader::storedPlace(r);
  if (!place) {
    reader::showPromptRowMessage(r.console, kNoPlaceNote);
    return std::nullopt;
  }
  const int entry = issueEntryAt(r, place->issue);
  if (entry == 0 || r.host.findFirst(place->issue).empty()) {
    reader::showPromptRowMessage(r.console, kIssueGoneNote, place->issue);
    return std::nullopt;
  }
  r.currentIssue = entry;
  r.placeToOpen = std::move(*place);
  return Next::OpenLastPlace;
}

// Every bar move but Home and End makes the bar's entry current.
constexpr reader::ListScreen kIssueList{.self = Next::IssueSelect,
                                        .current = &Reader::currentIssue,
                                        .page = &Reader::issuePage,
                                        .movesMakeCurrent = true,
                                        .entryCount = entryCount,
                                        .enter = enter,
                                        .drawFrame = drawFrame,
                                        .drawRow = drawRow,
                                        .bar = bar,
                                        .skipUpwards = skipUpwards,
                                        .skipDownwards = skipDownwards,
                                        .open = open,
                                        .leave = leave,
                                        .firstKeys = external::handleMusicKey,
                                        .homeAndEnd = true};

// The key tests after the music keys and before the list keys (Home, End, the arrows and pages,
// Enter, Esc), in the order the screen makes them.
const KeyRule kScreenKeys[] = {
    {KeyCode::character('S'), always, issue::askForSearch},
    {KeyCode::character('A'), issue::canContinueSearch, issue::continueSearch},
    {KeyCode::character('D'), always, external::shellKey},
    {KeyCode::character('?'), always, reader::help<Next::IssueSelect>},
    {KeyCode::character('L'), always, goBackToLastPlace},
    {KeyCode::character('T'), always, issue::askForText<Next::IssueSelect>},
};

}  // namespace

Next drawIssueSelectScreen(Reader& r) { return reader::runListScreen<kIssueList>(r, kScreenKeys); }

}  // namespace catalogue
