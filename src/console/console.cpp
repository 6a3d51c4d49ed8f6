/*
 * The drawing operations on the virtual screen. All coordinates are 1-based. Output goes to the
 * active page; the cursor wraps lazily, as on the PC: after a character in column 80 it waits at
 * the end of the row, and only a further character moves it to the next row. A wrap or line end on
 * row 25 scrolls the active page.
 *
 * Until the first clear the console is in line mode: printed text also goes to the terminal as
 * plain text at its own cursor, so the start-up's dots and messages appear where the shell left
 * the cursor.
 */
#include "console/console.h"

#include <algorithm>
#include <cstdio>

namespace console {

namespace {

std::uint8_t makeAttribute(int foreground, int background) {
  int attr = (foreground & 15) | ((background & 7) << 4);
  if (foreground >= 16) attr |= 0x80;
  return static_cast<std::uint8_t>(attr);
}

int backgroundOf(std::uint8_t attr) { return (attr >> 4) & 7; }

}  // namespace

std::string rowText(const Page& page, int row) {
  std::string text(kColumns, ' ');
  for (int c = 1; c <= kColumns; ++c) text[static_cast<std::size_t>(c - 1)] = static_cast<char>(page.at(row, c).ch);
  return text;
}

void Console::clear() {
  if (!fullScreen_) {
    fullScreen_ = true;
    backend_.enterFullScreen();
  }
  // Blanks on the current background; their foreground never shows, so it is plain light grey
  // rather than whatever blinking colour was last set.
  pageRef(active_).fill(Cell{32, static_cast<std::uint8_t>((attr_ & 0x70) | 0x07)});
  row_ = 1;
  column_ = 1;
}

void Console::locate(int row, int column) {
  row_ = row < 1 ? 1 : (row > kRows ? kRows : row);
  column_ = column < 1 ? 1 : (column > kColumns ? kColumns : column);
}

void Console::colour(int foreground) { attr_ = makeAttribute(foreground, backgroundOf(attr_)); }

void Console::colour(int foreground, int background) { attr_ = makeAttribute(foreground, background); }

void Console::scroll() {
  Page& p = pageRef(active_);
  for (int r = 1; r < kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) p.at(r, c) = p.at(r + 1, c);
  for (int c = 1; c <= kColumns; ++c) p.at(kRows, c) = Cell{32, attr_};
}

void Console::newLine() {
  column_ = 1;
  if (row_ == kRows)
    scroll();
  else
    ++row_;
}

// The characters that fit on the cursor's row go there in one run; the wrap to the next row comes
// only with a further character.
void Console::putChars(std::string_view text) {
  while (!text.empty()) {
    if (column_ > kColumns) newLine();
    const std::size_t run = std::min(text.size(), static_cast<std::size_t>(kColumns - column_ + 1));
    Cell* cell = &pageRef(active_).at(row_, column_);
    // The attribute is read once: a cell's bytes could be the console's own as far as the
    // compiler knows, which would make it read attr_ again for every cell.
    const std::uint8_t attr = attr_;
    for (std::size_t k = 0; k < run; ++k) cell[k] = Cell{static_cast<std::uint8_t>(text[k]), attr};
    column_ += static_cast<int>(run);
    text.remove_prefix(run);
  }
}

void Console::echo(std::string_view text) {
  if (!fullScreen_) {
    backend_.lineModeWrite(text);
    if (!text.empty()) lineModeAtLineStart_ = text.back() == '\n';
  } else if (childOutputShown_ && active_ == visible_) {
    backend_.writeAtCursor(text);
  }
}

void Console::print(std::string_view text) {
  putChars(text);
  echo(text);
}

void Console::printLine(std::string_view text) {
  print(text);
  newLine();
  echo("\n");
}

void Console::printNumber(long n) {
  std::string text = n < 0 ? "-" : " ";
  text += std::to_string(n < 0 ? -n : n);
  text += ' ';
  print(text);
}

void Console::tab(int column) {
  if (column < 1 || column > kColumns) return;
  if (column_ > column) printLine();
  if (column_ > column) return;
  print(std::string(static_cast<std::size_t>(column - column_), ' '));
}

void Console::pages(int active, int visible) {
  active_ = active & 1;
  visible_ = visible & 1;
}

void Console::copyPage(int from, int to) {
  pageRef(to & 1) = pageRef(from & 1);
  if ((from & 1) == 0 && (to & 1) == 1) screenSaved_ = true;
  if ((from & 1) == 1 && (to & 1) == 0) {
    // The saved screen is back: the next present shows it again, whatever a child left.
    screenSaved_ = false;
    if (childOutputShown_) backend_.reenterScreen();
    childOutputShown_ = false;
  }
}

Console::SavedRow Console::saveRow(int row) const {
  SavedRow saved{row, {}, row_, column_, attr_};
  for (int c = 1; c <= kColumns; ++c) saved.cells[static_cast<std::size_t>(c - 1)] = pageRef(active_).at(row, c);
  return saved;
}

void Console::restoreRow(const SavedRow& saved) {
  for (int c = 1; c <= kColumns; ++c) pageRef(active_).at(saved.row, c) = saved.cells[static_cast<std::size_t>(c - 1)];
  row_ = saved.cursorRow;
  column_ = saved.cursorColumn;
  attr_ = saved.attr;
}

void Console::putRow(int row, const std::array<Cell, kColumns>& cells) {
  std::copy(cells.begin(), cells.end(), &pageRef(active_).at(row, 1));
  row_ = row;
  column_ = kColumns + 1;
  if (childOutputShown_ && active_ == visible_) {
    std::string text(kColumns, ' ');
    for (std::size_t k = 0; k < cells.size(); ++k) text[k] = static_cast<char>(cells[k].ch);
    echo(text);
  }
}

void Console::present() {
  if (!fullScreen_ || childOutputShown_) return;
  bool cursorVisible = !cursorHidden_ || showInputCursor_;
  backend_.present(pageRef(visible_), row_, column(), cursorVisible);
}

std::optional<KeyCode> Console::pollKey() {
  present();
  for (;;) {
    std::optional<KeyCode> key = backend_.pollKey();
    if (!key || !pasteKey(*key)) return key;
  }
}

KeyCode Console::waitKey() {
  for (;;) {
    KeyCode key = readKey();
    if (!pasteKey(key)) return key;
  }
}

void Console::pause(long counts) {
  if (backend_.keyWaiting()) return;
  present();
  backend_.pause(counts);
}

void Console::handOver() {
  if (childOutputShown_) {
    backend_.handOver(0, 0);
    return;
  }
  present();
  backend_.handOver(row_, column());
}

void Console::takeBack() {
  backend_.takeBack();
  if (screenSaved_ && fullScreen_)
    childOutputShown_ = true;
  else if (fullScreen_)
    backend_.reenterScreen();
  present();
}

void Console::finish() {
  if (!fullScreen_) return;
  present();
  backend_.leaveFullScreen(pageRef(visible_), row_);
  fullScreen_ = false;
}

std::string fatalReportLine(int number, std::string_view location) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", number);
  return std::string("Error ") + digits + " occurred in module PXREAD at address " + std::string(location);
}

void Console::fatalReport(int errorNumber, std::string_view location, std::string_view detail) {
  // Leaving full screen ends on a line of its own; the start-up's dots may not have.
  bool onNewLine = fullScreen_ || lineModeAtLineStart_;
  finish();
  std::string text = onNewLine ? "" : "\n";
  text += fatalReportLine(errorNumber, location) + "\n";
  if (!detail.empty()) text += std::string(detail) + "\n";
  backend_.lineModeWrite(text + "Hit any key to return to system\n");
  lineModeAtLineStart_ = true;
  backend_.waitKeyLineMode();
}

namespace {

// The line of an entry being typed: its text and the place where the next key edits it. The
// entry holds at most `capacity` characters, the cells left on its row.
class LineEditor {
 public:
  explicit LineEditor(std::size_t capacity) : capacity_(capacity) {}
  const std::string& text() const { return text_; }
  std::size_t place() const { return place_; }

  void insert(char ch) {
    if (text_.size() < capacity_) text_.insert(place_++, 1, ch);
  }
  void left() { place_ -= place_ > 0 ? 1 : 0; }
  void right() { place_ += place_ < text_.size() ? 1 : 0; }
  void toStart() { place_ = 0; }
  void toEnd() { place_ = text_.size(); }
  void deleteAtPlace() { text_.erase(place_, 1); }
  void deleteBeforePlace() {
    if (place_ == 0) return;
    text_.erase(--place_, 1);
  }
  void deleteToEnd() { text_.erase(place_); }
  void deleteToStart() { eraseBefore(0); }
  // The word before the place and the blanks after it, as line editors take a word back.
  void deleteWordBefore() {
    std::size_t start = place_;
    while (start > 0 && text_[start - 1] == ' ') --start;
    while (start > 0 && text_[start - 1] != ' ') --start;
    eraseBefore(start);
  }

 private:
  void eraseBefore(std::size_t start) {
    text_.erase(start, place_ - start);
    place_ = start;
  }

  std::size_t capacity_;
  std::string text_;
  std::size_t place_ = 0;
};

constexpr std::uint8_t kCtrlA = 1;
constexpr std::uint8_t kCtrlE = 5;
constexpr std::uint8_t kCtrlK = 11;
constexpr std::uint8_t kCtrlU = 21;
constexpr std::uint8_t kCtrlW = 23;

struct EditKey {
  KeyCode key;
  void (LineEditor::*edit)();
};

// The editing keys of an entry. Every other character key is typed into it, except Enter and Esc.
constexpr EditKey kEditKeys[] = {
    {KeyCode{0, scan::kLeft}, &LineEditor::left},
    {KeyCode{0, scan::kRight}, &LineEditor::right},
    {KeyCode{0, scan::kHome}, &LineEditor::toStart},
    {KeyCode{kCtrlA, 0}, &LineEditor::toStart},
    {KeyCode{0, scan::kEnd}, &LineEditor::toEnd},
    {KeyCode{kCtrlE, 0}, &LineEditor::toEnd},
    {KeyCode{0, scan::kDelete}, &LineEditor::deleteAtPlace},
    {KeyCode{kBackspace, 0}, &LineEditor::deleteBeforePlace},
    {KeyCode{kCtrlK, 0}, &LineEditor::deleteToEnd},
    {KeyCode{kCtrlU, 0}, &LineEditor::deleteToStart},
    {KeyCode{kCtrlW, 0}, &LineEditor::deleteWordBefore},
};

// Applies `key` when it is an editing key.
bool applyEditKey(LineEditor& line, KeyCode key) {
  for (const EditKey& entry : kEditKeys) {
    if (entry.key != key) continue;
    (line.*entry.edit)();
    return true;
  }
  return false;
}

// A pasted key that is typed into an entry: a character of the paste's first line that is no
// control byte (a glyph of one is a character).
bool typedFromPaste(KeyCode key, bool& lineEnded) {
  if (key.is(kEnter)) lineEnded = true;
  return !lineEnded && !key.isExtended() && (key.ch >= 32 || key.glyph);
}

}  // namespace

KeyCode Console::readKey() {
  present();
  return backend_.waitKey(pageRef(visible_));
}

// A bracketed paste is no keys for a screen: its start, its characters and its end are taken here.
bool Console::pasteKey(KeyCode key) {
  if (key.isScan(scan::kPasteBegin)) pasting_ = true;
  if (key.isScan(scan::kPasteEnd)) {
    pasting_ = false;
    return true;
  }
  return pasting_;
}

// The entry's text from `column` on, the cells it took before and no longer needs blanked, the
// cursor at its edit place.
void Console::showEntry(int row, int column, const std::string& text, std::size_t place, std::size_t& shown) {
  Page& p = pageRef(active_);
  for (std::size_t i = 0; i < std::max(text.size(), shown); ++i)
    p.at(row, column + static_cast<int>(i)) =
        Cell{i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{32}, attr_};
  shown = std::max(text.size(), shown);
  row_ = row;
  column_ = column + static_cast<int>(place);
}

// Reads keys until Enter, showing the line at the cursor as it is edited; nothing when Esc cancels
// it. The line never wraps or scrolls the screen: it ends at column 80. `first`, when given, is a
// key already taken that starts the line.
std::optional<std::string> Console::readRawLine(std::optional<KeyCode> first) {
  const int entryRow = row_;
  const int entryColumn = column_;
  LineEditor line(static_cast<std::size_t>(kColumns + 1 - entryColumn));
  std::size_t shown = 0;
  bool pasteLineEnded = false;
  showInputCursor_ = true;
  std::optional<std::string> result;
  for (;;) {
    KeyCode key = first ? *first : readKey();
    first.reset();
    if (key.isScan(scan::kPasteBegin)) pasteLineEnded = false;
    if (pasteKey(key)) {
      if (typedFromPaste(key, pasteLineEnded)) line.insert(static_cast<char>(key.ch));
    } else if (key.is(kEnter)) {
      result = line.text();
      break;
    } else if (key.is(kEsc)) {
      break;
    } else if (!applyEditKey(line, key) && !key.isExtended()) {
      line.insert(static_cast<char>(key.ch));
    }
    showEntry(entryRow, entryColumn, line.text(), line.place(), shown);
  }
  showInputCursor_ = false;
  return result;
}

// Puts back columns `column` to 80 of `row` as `saved` held them, the cursor at `column`.
void Console::restoreRowFrom(int row, int column, const std::array<Cell, kColumns>& saved) {
  for (int c = column; c <= kColumns; ++c) pageRef(active_).at(row, c) = saved[static_cast<std::size_t>(c - 1)];
  locate(row, column);
}

// A refused entry: "Redo from start" in its place, in the entry's colours and cut at column 80,
// until the next key, which clears it and starts the entry again. The message never leaves the
// row, so a prompt on row 24 keeps the screen's frame, and the caller's label stays before it.
KeyCode Console::redoFromStart(int row, int column, const std::array<Cell, kColumns>& saved) {
  static constexpr std::string_view kMessage = "Redo from start";
  restoreRowFrom(row, column, saved);
  for (std::size_t i = 0; i < kMessage.size() && column + static_cast<int>(i) <= kColumns; ++i)
    pageRef(active_).at(row, column + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(kMessage[i]), attr_};
  showInputCursor_ = true;
  KeyCode key = readKey();
  restoreRowFrom(row, column, saved);
  return key;
}

std::optional<std::string> Console::lineInput() {
  const int entryRow = row_;
  const int entryColumn = column();
  std::array<Cell, kColumns> saved{};
  for (int c = 1; c <= kColumns; ++c) saved[static_cast<std::size_t>(c - 1)] = pageRef(active_).at(entryRow, c);
  std::optional<KeyCode> first;
  for (;;) {
    std::optional<std::string> line = readRawLine(first);
    if (!line) {
      // Cancelled: the entry's cells are given back.
      restoreRowFrom(entryRow, entryColumn, saved);
      return std::nullopt;
    }
    if (std::optional<std::string> item = parseInputItem(*line)) return item;
    first = redoFromStart(entryRow, entryColumn, saved);
  }
}

std::optional<std::string> parseInputItem(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::string item;
  std::size_t rest;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) {
      item = std::string(line.substr(i + 1));
      rest = line.size();
    } else {
      item = std::string(line.substr(i + 1, close - i - 1));
      rest = close + 1;
    }
  } else {
    std::size_t comma = line.find(',', i);
    rest = comma == std::string_view::npos ? line.size() : comma;
    item = std::string(line.substr(i, rest - i));
    while (!item.empty() && item.back() == ' ') item.pop_back();
  }
  for (std::size_t j = rest; j < line.size(); ++j)
    if (line[j] != ' ') return std::nullopt;
  return item;
}

}  // namespace console
