/*
 * The shared screen frame and the arithmetic of list rows and pages.
 */
#include "reader/frame.h"

#include <string>

#include "host/host_error.h"
#include "reader/reader.h"

namespace reader {

// Turns list entries and pages into screen positions, and draws the shared rules, arrows, prompts
// and messages on the console passed in. The position arithmetic keeps no state, but its functions
// must agree on entries counted from 1 and pages from 0. A cancelled prompt puts back what it
// covered, and promptWithoutMatch wraps promptEntry to do the same for the viewer's find state.
// Errors are worded in showPromptRowError and shown by showPromptRowMessage, which returns only
// after a key.
int titleColumn(std::string_view title) { return 39 - static_cast<int>(title.size() / 2); }

// Entry 22 on page 1 gives 22 - 21 + 3 - 1 = 3, the first list row; entry 42 gives 23, the last.
int listRow(int entry, int page) { return entry - kListRows * page + kFirstListRow - 1; }

int firstEntryOfPage(int page) { return kListRows * page + 1; }

// The 1 taken off keeps a page's last entry on it: entry 21 gives 20 / 21 = 0, entry 22 gives 21 /
// 21 = 1.
int pageOfEntry(int entry) { return (entry - 1) / kListRows; }

void printClipped(console::Console& c, int row, int column, std::string_view text) {
  if (column < 1) column = 1;
  c.locate(row, column);
  c.print(text.substr(0, static_cast<std::size_t>(console::kColumns - column + 1)));
}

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

std::optional<std::string> promptEntry(console::Console& c, std::string_view label) {
  const console::Console::SavedRow before = c.saveRow(kPromptRow);
  c.locate(kPromptRow, 2);
  c.colour(7);
  c.print(label);
  c.colour(10);
  std::optional<std::string> entry = c.lineInput();
  if (!entry) {
    c.restoreRow(before);
    return std::nullopt;
  }
  c.locate(kPromptRow, 2);
  c.print(std::string(console::kColumns - 1, ' '));
  return entry;
}

std::optional<std::string> promptWithoutMatch(Reader& r, std::string_view label) {
  const FindState before = r.viewer.find;
  clearMatch(r.viewer.find);
  std::optional<std::string> entry = promptEntry(r.console, label);
  // Only a cancel brings the match back; an entry typed, even an empty one, leaves it cleared.
  if (!entry) r.viewer.find = before;
  return entry;
}

namespace {

constexpr std::string_view kPressAKey = " (press a key)";
constexpr std::string_view kElision = "...";

// `subject` in at most `room` characters: whole when it fits, else its beginning, "..." and its
// end (the end a little longer: a path's file name stands there); "" when not even that fits.
std::string shortenedInMiddle(std::string_view subject, std::size_t room) {
  if (subject.size() <= room) return std::string(subject);
  // Below 5 characters there is no room for "..." with one character on each side.
  if (room < kElision.size() + 2) return {};
  const std::size_t kept = room - kElision.size();
  // With room for 20, 17 are kept: 8 at the head and 9 at the end.
  const std::size_t head = kept / 2;
  return std::string(subject.substr(0, head)) + std::string(kElision) +
         std::string(subject.substr(subject.size() - (kept - head)));
}

}  // namespace

void showPromptRowMessage(console::Console& c, std::string_view text, std::string_view subject) {
  constexpr int kErrorColour = 12;
  constexpr std::size_t kWidth = console::kColumns - 1;  // columns 2 to 80
  c.locate(kPromptRow, 2);
  c.colour(kErrorColour, 0);
  // The widths are unsigned, so `fixed` is compared with kWidth before the subtraction, which
  // would otherwise wrap to a huge room.
  const std::size_t fixed = text.size() + kPressAKey.size();
  std::string shown =
      std::string(text) + shortenedInMiddle(subject, fixed < kWidth ? kWidth - fixed : 0) + std::string(kPressAKey);
  c.print(std::string_view(shown).substr(0, kWidth));
  c.waitKey();
  c.locate(kPromptRow, 2);
  c.colour(7, 0);
  c.print(std::string(console::kColumns - 1, ' '));
}

void showPromptRowError(console::Console& c, int errorNumber, std::string_view subject) {
  showPromptRowMessage(c, "Error " + std::to_string(errorNumber) + ": " + host::errorText(errorNumber) + ": ", subject);
}

}  // namespace reader
