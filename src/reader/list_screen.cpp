/*
 * The list screen's state, drawing and key loop. Entries are 1-based and pages count from 0.
 */
#include "reader/list_screen.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace reader {

// Runs a list as a screen: its state is set, the page drawn, and keys are taken until a rule names
// the next move. enterListScreen must come before drawListScreen, as it derives the page from the
// cursor. Each pass of the loop sends a key through the aliases, the mouse, firstKeys and one rule
// table, and moveBar decides whether a move stays on the drawn page or enters the screen again. An
// empty list still has page 0, since -1 / 21 truncates to 0.
int lastPage(int entryCount) { return (entryCount - 1) / kListRows; }

int lastEntryOfPage(int page) { return firstEntryOfPage(page) + kListRows - 1; }

bool onPage(int entry, int page) { return entry >= firstEntryOfPage(page) && entry <= lastEntryOfPage(page); }

void enterListScreen(Reader& r, const ListScreen& l) {
  l.enter(r);
  // Back from the Introduction that "?" opened: the bar where it stood.
  if (r.help.pendingBar != 0) r.cursor = std::exchange(r.help.pendingBar, 0);
  r.*l.page = pageOfEntry(r.cursor);
}

void drawListScreen(const Reader& r, const ListScreen& l) {
  r.console.clear();
  l.drawFrame(r);
  int page = r.*l.page;
  drawPageArrows(r.console, page > 0, lastPage(l.entryCount(r)) > page);
  // All 21 rows are asked for even on a short page: with 25 entries, page 1 asks for 22 to 42, so
  // drawRow must accept entries past the last.
  for (int i = 1; i <= kListRows; ++i) l.drawRow(r, firstEntryOfPage(page) + i - 1, i + kFirstListRow - 1);
}

void drawListBar(const Reader& r, const ListScreen& l, int background) {
  BarText bar = l.bar(r, r.cursor);
  console::Console& c = r.console;
  c.locate(listRow(r.cursor, r.*l.page), bar.column);
  c.colour(bar.colour, background);
  c.print(bar.text);
}

namespace {

// The entry shown on screen row `row`, or 0 for a row outside the list.
int entryOnRow(const Reader& r, const ListScreen& l, int row) {
  if (row < kFirstListRow || row >= kFirstListRow + kListRows) return 0;
  return firstEntryOfPage(r.*l.page) + row - kFirstListRow;
}

// An entry the bar may rest on: one the skip rules keep it on.
bool restsOn(const Reader& r, const ListScreen& l, int entry) {
  // The range is tested first, so the skip rules are not called with 0 or an entry past the end.
  return entry >= 1 && entry <= l.entryCount(r) && l.skipUpwards(r, entry) == entry &&
         l.skipDownwards(r, entry) == entry;
}

}  // namespace

std::optional<console::KeyCode> mouseKey(Reader& r, const ListScreen& l, console::KeyCode event) {
  using console::KeyCode;
  constexpr int kArrowUpColumn = 77;
  constexpr int kArrowDownColumn = 79;
  if (event.isScan(console::scan::kWheelUp)) return KeyCode::extended(console::scan::kUp);
  if (event.isScan(console::scan::kWheelDown)) return KeyCode::extended(console::scan::kDown);
  if (event.row == console::kRows && event.column == kArrowUpColumn) return KeyCode::extended(console::scan::kPgUp);
  if (event.row == console::kRows && event.column == kArrowDownColumn) return KeyCode::extended(console::scan::kPgDn);
  int entry = entryOnRow(r, l, event.row);
  if (entry != 0 && entry == r.cursor) return KeyCode::character(console::kEnter);
  // The row clicked is on the shown page, so moveBar returns no move here and its result can be
  // dropped.
  if (restsOn(r, l, entry)) moveBar(r, l, entry, false);
  return std::nullopt;
}

Next runListScreen(Reader& r, const ListScreen& l, std::span<const KeyRule> screenKeys,
                   std::span<const KeyRule> listKeys) {
  constexpr int kBarBackground = 1;
  enterListScreen(r, l);
  drawListScreen(r, l);
  for (;;) {
    drawListBar(r, l, kBarBackground);
    console::KeyCode key = resolveAlias(r.console.waitKey(), listPagerKeys(), {screenKeys, listKeys});
    // The bar is taken off before the key acts, because drawListBar finds the row through the
    // cursor, which the key may change.
    drawListBar(r, l, 0);
    if (key.isMouse()) {
      std::optional<console::KeyCode> stands = listMouseKey(r, l, key);
      if (!stands) continue;
      key = *stands;
    }
    if (l.firstKeys(r, key)) continue;
    // A key bound by the screen never reaches the list keys, even when its condition fails.
    if (Outcome next = applyKeyRules(r, key, bindsKey(screenKeys, key) ? screenKeys : listKeys)) return *next;
  }
}

std::optional<console::KeyCode> listMouseKey(Reader& r, const ListScreen& l, console::KeyCode event) {
  return mouseOn(r) ? mouseKey(r, l, event) : std::nullopt;
}

Outcome moveBar(Reader& r, const ListScreen& l, int entry, bool pageKey) {
  r.cursor = entry;
  if (l.movesMakeCurrent) r.*l.current = entry;
  if (!pageKey && onPage(entry, r.*l.page)) return std::nullopt;
  // Entering the screen puts the bar on the current entry, so this must be set before `self` is
  // returned.
  r.*l.current = entry;
  return l.self;
}

}  // namespace reader
