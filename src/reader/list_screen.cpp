/*
 * The list screen's state, drawing and key loop. Entries are 1-based and pages count from 0.
 */
#include "reader/list_screen.h"

#include <algorithm>

namespace reader {

int lastPage(int entryCount) { return (entryCount - 1) / kListRows; }

int lastEntryOfPage(int page) { return firstEntryOfPage(page) + kListRows - 1; }

bool onPage(int entry, int page) { return entry >= firstEntryOfPage(page) && entry <= lastEntryOfPage(page); }

void enterListScreen(Reader& r, const ListScreen& l) {
  l.enter(r);
  r.*l.page = pageOfEntry(r.cursor);
}

void drawListScreen(const Reader& r, const ListScreen& l) {
  r.console.clear();
  l.drawFrame(r);
  int page = r.*l.page;
  drawPageArrows(r.console, page > 0, lastPage(l.entryCount(r)) > page);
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

bool matchesAny(std::span<const KeyRule> rules, console::KeyCode key) {
  return std::any_of(rules.begin(), rules.end(), [key](const KeyRule& rule) { return sameKey(rule.key, key); });
}

}  // namespace

Next runListScreen(Reader& r, const ListScreen& l, std::span<const KeyRule> screenKeys,
                   std::span<const KeyRule> listKeys) {
  constexpr int kBarBackground = 1;
  enterListScreen(r, l);
  drawListScreen(r, l);
  for (;;) {
    drawListBar(r, l, kBarBackground);
    console::KeyCode key = r.console.waitKey();
    drawListBar(r, l, 0);
    if (l.firstKeys(r, key)) continue;
    if (Outcome next = applyKeyRules(r, key, matchesAny(screenKeys, key) ? screenKeys : listKeys)) return *next;
  }
}

Outcome moveBar(Reader& r, const ListScreen& l, int entry, bool pageKey) {
  r.cursor = entry;
  if (l.movesMakeCurrent) r.*l.current = entry;
  if (!pageKey && onPage(entry, r.*l.page)) return std::nullopt;
  r.*l.current = entry;
  return l.self;
}

}  // namespace reader
