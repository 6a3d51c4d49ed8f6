/*
 * The frame every screen shares: rows 1 and 25 are rules of character 196 in blue, a title is
 * centred on row 1 in light blue, lists use rows 3 to 23 (21 entries a page, pages counted from
 * 0), and the page arrows stand on row 25 at columns 77 and 79, blinking.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace reader {

struct Reader;

inline constexpr int kFirstListRow = 3;
inline constexpr int kPromptRow = 24;
inline constexpr std::uint8_t kRuleChar = 196;

// The colours of the list rows, each a foreground on black (so also the row's attribute byte): an
// issue's file name and title on the issue list; an article's title, a section's title and an
// author on the article list; an issue's number, an article's title and the matching line on the
// text search's results. The bar shows an entry in its row's colour. The printing modes show the
// same rows in the same colours.
inline constexpr std::uint8_t kIssuePathColour = 7;
inline constexpr std::uint8_t kIssueTitleColour = 3;
inline constexpr std::uint8_t kArticleTitleColour = 7;
inline constexpr std::uint8_t kSectionColour = 14;
inline constexpr std::uint8_t kAuthorColour = 3;
inline constexpr std::uint8_t kResultIssueColour = 7;
inline constexpr std::uint8_t kResultTitleColour = 3;
inline constexpr std::uint8_t kResultLineColour = 7;

// Column at which `title` (with its blank on each side) starts on row 1.
int titleColumn(std::string_view title);
// Row of list entry `entry` on page `page` (entries 1-based, 21 a page).
int listRow(int entry, int page);
// First entry shown on page `page`.
int firstEntryOfPage(int page);
// Page that holds entry `entry`.
int pageOfEntry(int entry);

// `text` printed from `column` on `row`; a start left of column 1 starts at column 1, and the text
// is cut at column 80, so a title or author too long for its row never wraps.
void printClipped(console::Console& c, int row, int column, std::string_view text);

// Row 1: the rule, then the title over it; the cursor ends at row 2, column 1.
void drawTitleRule(console::Console& c, std::string_view title);
// Row 25: the rule, without a line end.
void drawBottomRule(console::Console& c);
// The page arrows on row 25: up when `earlierPage`, down when `laterPage`.
void drawPageArrows(console::Console& c, bool earlierPage, bool laterPage);

// A prompt on row 24: the label in light grey from column 2, the entry typed after it in light
// green, read as one text item; then the row is emptied again. Returns the entry as typed, or
// nothing when it was cancelled (Esc); then row 24, the cursor and the colours are as they were
// before the prompt.
std::optional<std::string> promptEntry(console::Console& c, std::string_view label);

// The prompt of the commands that take the viewer's find highlight away (find, search, save,
// print): the highlight is gone from the moment the prompt opens, and is back when the prompt is
// cancelled.
std::optional<std::string> promptWithoutMatch(Reader& r, std::string_view label);

// `text`, `subject` and " (press a key)" in light red on the prompt row; a key clears the row
// again. A subject (a name or path) too long for the row is shortened in its middle with "...",
// so that the text and "(press a key)" are seen whole; a text too long itself is cut at column 80.
void showPromptRowMessage(console::Console& c, std::string_view text, std::string_view subject = {});

// A failure the user can recover from, on the prompt row: "Error 53: File not found: <subject>
// (press a key)" in light red, the subject shortened as above. A key clears the row again.
void showPromptRowError(console::Console& c, int errorNumber, std::string_view subject);

}  // namespace reader
