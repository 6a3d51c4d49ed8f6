/*
 * The list screen: a page of 21 entries on rows 3 to 23, a bar over the entry under `cursor`, the
 * page arrows, and the keys that move the bar and turn the pages. The issue list and the article
 * list are list screens; each one describes itself in a ListScreen (its entries, rows, bar text,
 * skip rules, and what Enter and Esc do) and lists the keys it shares with the other screens.
 *
 * Entering a screen sets the state (the screen's own start rules, then the page that holds the
 * bar); drawing reads the state and changes none of it. A page change, or a move off the page,
 * leaves to the screen itself, which is then entered and drawn afresh through the trampoline.
 */
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "reader/frame.h"
#include "reader/key_rules.h"
#include "reader/reader.h"

namespace reader {

// The bar over an entry: `text` from `column` in `colour`, on the bar's background or on 0.
struct BarText {
  int column = 1;
  int colour = 7;
  std::string text;
};

struct ListScreen {
  Next self;              // the move that enters this screen again
  int Reader::*current;   // the entry that entering the screen puts the bar on
  int Reader::*page;      // the page shown
  bool movesMakeCurrent;  // Up, Down, PgUp and PgDn make the bar's entry current on every move
  int (*entryCount)(const Reader& r);
  // Sets `cursor` and the screen's own state; the page is set from `cursor` after it.
  void (*enter)(Reader& r);
  // Draws what surrounds the list on the cleared screen (rules, titles), before the page arrows.
  void (*drawFrame)(const Reader& r);
  // Draws entry `entry` on screen row `row`, or leaves the row blank.
  void (*drawRow)(const Reader& r, int entry, int row);
  BarText (*bar)(const Reader& r, int entry);
  // Keep the bar off entries it may not rest on after a move upwards or downwards to `entry`.
  int (*skipUpwards)(const Reader& r, int entry);
  int (*skipDownwards)(const Reader& r, int entry);
  // Enter and Esc: open the entry under the bar, leave the screen.
  Outcome (*open)(Reader& r);
  Outcome (*leave)(Reader& r);
  // Keys tested before the screen's own keys; the tests go on after them (the music keys).
  bool (*firstKeys)(Reader& r, console::KeyCode key);
  bool homeAndEnd = false;  // Home and End move the bar within the page
};

int lastPage(int entryCount);
int lastEntryOfPage(int page);
bool onPage(int entry, int page);

// The screen's state from the Reader: the screen's own rules, then the page that holds `cursor`.
void enterListScreen(Reader& r, const ListScreen& l);
// The whole screen from the state: cleared, its frame, the page arrows and the page's rows.
void drawListScreen(const Reader& r, const ListScreen& l);
// The bar on `cursor`, on `background` (1 shows it, 0 gives the row back its list colours).
void drawListBar(const Reader& r, const ListScreen& l, int background);
// A mouse event as the key it stands for: the wheel as Up and Down, the page arrows of row 25 as
// PgUp and PgDn, a click on the bar as Enter. A click on another entry moves the bar there, as Up
// and Down move it within the page; every other click is nothing (no key).
std::optional<console::KeyCode> mouseKey(Reader& r, const ListScreen& l, console::KeyCode event);
// Enters and draws the screen, then runs the bar's key loop until a rule names the next move.
// A pager key stands for its key unless the screen binds it; with the mouse on, a mouse event
// stands for a key or moves the bar to the entry clicked. After `l.firstKeys` a key is tested
// against the screen's own keys, then against the list keys; the first rule whose key matches
// decides.
Next runListScreen(Reader& r, const ListScreen& l, std::span<const KeyRule> screenKeys,
                   std::span<const KeyRule> listKeys);
// What a mouse event stands for on list `l`, for a screen that runs its own key loop: the key it
// stands for, or nothing (the mouse off, a click that does nothing, or one that moved the bar to
// the entry clicked itself).
std::optional<console::KeyCode> listMouseKey(Reader& r, const ListScreen& l, console::KeyCode event);

// Puts the bar on `entry`; a page key, or a move off the page, makes it current and enters the
// screen again around it.
Outcome moveBar(Reader& r, const ListScreen& l, int entry, bool pageKey);

// The shared key rules, for the tables of the list screens.
namespace list {

inline bool notFirst(const Reader& r) { return r.cursor > 1; }
template <const ListScreen& L>
bool notLast(const Reader& r) {
  return r.cursor < L.entryCount(r);
}
template <const ListScreen& L>
bool notFirstPage(const Reader& r) {
  return r.*L.page > 0;
}
template <const ListScreen& L>
bool laterEntries(const Reader& r) {
  return lastEntryOfPage(r.*L.page) < L.entryCount(r);
}

// Home and End move the bar within the page without making its entry current.
template <const ListScreen& L>
Outcome home(Reader& r) {
  r.cursor = firstEntryOfPage(r.*L.page);
  return std::nullopt;
}
template <const ListScreen& L>
Outcome end(Reader& r) {
  r.cursor = std::min(lastEntryOfPage(r.*L.page), L.entryCount(r));
  return std::nullopt;
}

template <const ListScreen& L>
Outcome up(Reader& r) {
  return moveBar(r, L, L.skipUpwards(r, r.cursor - 1), false);
}
template <const ListScreen& L>
Outcome down(Reader& r) {
  return moveBar(r, L, L.skipDownwards(r, r.cursor + 1), false);
}
template <const ListScreen& L>
Outcome pageUp(Reader& r) {
  return moveBar(r, L, L.skipUpwards(r, std::max(r.cursor - kListRows, 1)), true);
}
template <const ListScreen& L>
Outcome pageDown(Reader& r) {
  return moveBar(r, L, L.skipDownwards(r, std::min(r.cursor + kListRows, L.entryCount(r))), true);
}

// The keys every list screen tests after its own, in this order: Home and End (where the screen
// has them), Up, Down, PgUp, PgDn, Enter and Esc.
template <const ListScreen& L>
std::span<const KeyRule> listKeys() {
  static const KeyRule kRules[] = {
      {console::KeyCode::extended(console::scan::kHome), always, home<L>},
      {console::KeyCode::extended(console::scan::kEnd), always, end<L>},
      {console::KeyCode::extended(console::scan::kUp), notFirst, up<L>},
      {console::KeyCode::extended(console::scan::kDown), notLast<L>, down<L>},
      {console::KeyCode::extended(console::scan::kPgUp), notFirstPage<L>, pageUp<L>},
      {console::KeyCode::extended(console::scan::kPgDn), laterEntries<L>, pageDown<L>},
      {console::KeyCode::character(console::kEnter), always, L.open},
      {console::KeyCode::character(console::kEsc), always, L.leave},
  };
  constexpr std::size_t kHomeAndEndRules = 2;
  return std::span<const KeyRule>(kRules).subspan(L.homeAndEnd ? 0 : kHomeAndEndRules);
}

}  // namespace list

// The screen `L`: its own keys (tested after the music keys), then the list keys.
template <const ListScreen& L>
Next runListScreen(Reader& r, std::span<const KeyRule> screenKeys) {
  return runListScreen(r, L, screenKeys, list::listKeys<L>());
}

}  // namespace reader
