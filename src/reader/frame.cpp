/*
 * The shared screen frame and the arithmetic of list rows and pages.
 */
#include "reader/frame.h"

#include <string>

#include "reader/reader.h"

namespace reader {

int titleColumn(std::string_view title) { return 39 - static_cast<int>(title.size() / 2); }

int listRow(int entry, int page) { return entry - kListRows * page + kFirstListRow - 1; }

int firstEntryOfPage(int page) { return kListRows * page + 1; }

int pageOfEntry(int entry) { return (entry - 1) / kListRows; }

void drawTitleRule(console::Console& c, std::string_view title) {
  c.colour(1);
  c.printLine(std::string(console::kColumns, static_cast<char>(kRuleChar)));
  c.locate(1, titleColumn(title));
  c.colour(9);
  c.printLine(" " + std::string(title) + " ");
}

void drawBottomRule(console::Console& c) {
  c.locate(console::kRows, 1);
  c.print(std::string(console::kColumns, static_cast<char>(kRuleChar)));
}

void drawPageArrows(console::Console& c, bool earlierPage, bool laterPage) {
  if (earlierPage) {
    c.colour(21);
    c.locate(console::kRows, 77);
    c.print("\x18");
  }
  if (laterPage) {
    c.colour(21);
    c.locate(console::kRows, 79);
    c.print("\x19");
  }
}

}  // namespace reader
