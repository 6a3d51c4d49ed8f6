/*
 * The virtual text screen: two pages of 25 x 80 cells, the cursor, the current colours, and the
 * keyboard, as every screen of the reader sees them.
 *
 * Rows and columns are 1-based everywhere in this interface. A cell holds a code page 437 byte and
 * a PC attribute byte (foreground in bits 0-3, background in bits 4-6, blink in bit 7). Drawing goes
 * to the active page; the backend mirrors the visible page onto a real terminal (or nowhere, in
 * tests) whenever the program waits for a key.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kPageCount = 2;

struct Cell {
  std::uint8_t ch = 32;
  std::uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Page {
 public:
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  void fill(Cell cell) { cells_.fill(cell); }
  friend bool operator==(const Page&, const Page&) = default;

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  std::array<Cell, kRows * kColumns> cells_{};
};

// PC scan codes of the extended keys the reader uses.
namespace scan {
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF5 = 63;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
// Codes of the terminal's own that no PC key has. A bracketed paste arrives as kPasteBegin, the
// pasted characters as typed keys, and kPasteEnd. A mouse event carries the cell it happened on.
inline constexpr std::uint8_t kPasteBegin = 0xF0;
inline constexpr std::uint8_t kPasteEnd = 0xF1;
inline constexpr std::uint8_t kWheelUp = 0xF2;
inline constexpr std::uint8_t kWheelDown = 0xF3;
inline constexpr std::uint8_t kClick = 0xF4;  // the left button pressed
}  // namespace scan

inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kBackspace = 8;

// One key: a character, or NUL followed by a scan code (ch == 0). A mouse event is an extended key
// with the screen cell (1-based, on the 80 x 25 page) where it happened. A character typed as a
// glyph whose code page 437 byte is below 32 (☺ is 1, ♪ is 13, § is 21) is marked `glyph`: it
// shares its byte with a control key (Ctrl-A, Enter, Ctrl-U) but is not that key, so an entry
// types it and no screen takes it for the control key.
struct KeyCode {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  bool glyph = false;

  static KeyCode character(std::uint8_t c) { return {c, 0}; }
  static KeyCode glyphOf(std::uint8_t byte) { return {byte, 0, 0, 0, true}; }
  static KeyCode extended(std::uint8_t s) { return {0, s}; }
  static KeyCode mouse(std::uint8_t s, int row, int column) {
    return {0, s, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)};
  }
  bool isExtended() const { return ch == 0; }
  bool isMouse() const {
    return ch == 0 && (scan == scan::kWheelUp || scan == scan::kWheelDown || scan == scan::kClick);
  }
  bool isScan(std::uint8_t s) const { return ch == 0 && scan == s; }
  // Whether this is the key of character `c` itself (Enter, Esc, a letter), not a glyph that
  // shares its byte.
  bool is(std::uint8_t c) const { return ch == c && !glyph; }
  // The character upper-cased (letters a to z only); 0 for an extended key.
  std::uint8_t upper() const { return (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 32) : ch; }
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

// What the console needs of a terminal. The real one is the ncurses backend; tests use the
// headless one.
class Backend {
 public:
  virtual ~Backend() = default;
  // Line mode: plain text at the terminal's own cursor, before the first full-screen drawing.
  // The text is code page 437; "\n" is a line end.
  virtual void lineModeWrite(std::string_view text) = 0;
  // Switches to full-screen mode (the alternate screen). Called once, by the first clear.
  virtual void enterFullScreen() = 0;
  // Makes the terminal show `page`, writing only what changed since the last present.
  virtual void present(const Page& page, int cursorRow, int cursorColumn, bool cursorVisible) = 0;
  // A key if one waits, never blocking.
  virtual std::optional<KeyCode> pollKey() = 0;
  // Blocks until a key arrives. `page` is repainted if the terminal is resized meanwhile.
  virtual KeyCode waitKey(const Page& page) = 0;
  // Waits `counts` animation counts (1 microsecond each on a real terminal); a key that arrives
  // meanwhile ends the wait early.
  virtual void pause(long counts) = 0;
  // Whether a key is waiting to be read, without taking it.
  virtual bool keyWaiting() = 0;
  // Gives the terminal to a child program with the screen kept as its backdrop and the shell's
  // modes (cooked input, echo, cursor shown at the given place), and takes it back afterwards.
  // A cursor row of 0 leaves the terminal's screen and cursor as they are (a child's output on it).
  virtual void handOver(int cursorRow, int cursorColumn) = 0;
  virtual void takeBack() = 0;
  // After a child program, while what it printed stays on the terminal: `text` (code page 437,
  // "\n" a line end) as plain glyphs at the terminal's own cursor. What the terminal shows is
  // unknown afterwards, so the next present repaints everything.
  virtual void writeAtCursor(std::string_view text) = 0;
  // Enters the reader's own screen again (a child may have left it); everything is repainted.
  virtual void reenterScreen() = 0;
  // The process the terminal is handed to (0: none any more), so that a signal that ends the
  // reader can end it too.
  virtual void childStarted(int) {}
  // Mouse reporting on or off (off until asked for: it takes the terminal's own text selection).
  virtual void setMouse(bool) {}
  // Leaves full-screen mode; the rows above the cursor row of `page` are printed on the
  // terminal's normal screen, the cursor on the line below them.
  virtual void leaveFullScreen(const Page& page, int cursorRow) = 0;
  // Waits for one key in line mode (the fatal report); returns at once without a terminal.
  virtual void waitKeyLineMode() = 0;
};

// Text of `row` on `page` (80 characters, code page 437).
std::string rowText(const Page& page, int row);

class Console {
 public:
  explicit Console(Backend& backend) : backend_(backend) {}

  void clear();
  void locate(int row, int column);
  void colour(int foreground);
  void colour(int foreground, int background);
  void print(std::string_view text);
  void printLine(std::string_view text = {});
  void printNumber(long n);
  void tab(int column);
  void hideCursor() { cursorHidden_ = true; }
  int charAt(int row, int column) const { return pageRef(active_).at(row, column).ch; }
  void pages(int active, int visible);
  void copyPage(int from, int to);

  // The keys a screen reads: presents first. A bracketed paste, from its start to its end, is
  // dropped here, so that pasted text is never taken for keys; only an entry types it.
  std::optional<KeyCode> pollKey();
  // The loop around pollKey that every wait for a key is: presents, then blocks until a key.
  KeyCode waitKey();
  // One line typed at the cursor in the current colours, read as one text item. The line is
  // edited in place (Left, Right, Home or Ctrl-A, End or Ctrl-E, Backspace, Delete, Ctrl-K to its
  // end, Ctrl-U to its start, Ctrl-W the word before the cursor; typing inserts) and ends at
  // column 80; a bracketed paste is typed as its first line without control bytes. A refused entry
  // is replaced by "Redo from start" on its row until the next key, which begins the entry again
  // at the same place; nothing outside the entry's cells changes. Esc cancels the entry: its cells
  // are as they were, and the result is empty.
  std::optional<std::string> lineInput();
  // Animation pause of `counts` empty loop counts; presents first so the frame is seen. While a
  // key is waiting it does neither: the animation runs to its last frame at once, and the key is
  // handled by the next wait for a key.
  void pause(long counts);

  // Child programs: the screen stays as the backdrop; afterwards everything is repainted, except
  // while the screen is saved on page 1 (between copyPage(0, 1) and copyPage(1, 0)): there what
  // the programs printed stays, and what the reader prints is added below it at the terminal's
  // cursor, until the copy back brings the saved screen back.
  void handOver();
  void takeBack();
  void childStarted(int pid) { backend_.childStarted(pid); }
  // Mouse reporting: the wheel and clicks arrive as keys (KeyCode::mouse) while it is on.
  void setMouse(bool on) { backend_.setMouse(on); }
  // Leaves full-screen mode at the end of the program (no-op in line mode).
  void finish();
  // The fatal report, on a line of its own, with its reason (`detail`, code page 437, shown as
  // glyphs) below it, and its wait for a key.
  void fatalReport(int errorNumber, std::string_view location, std::string_view detail = {});

  void present();

  // A row of the active page with the cursor and the colours, to be put back as they were (a
  // prompt that was cancelled).
  struct SavedRow {
    int row;
    std::array<Cell, kColumns> cells;
    int cursorRow;
    int cursorColumn;
    std::uint8_t attr;
  };
  SavedRow saveRow(int row) const;
  void restoreRow(const SavedRow& saved);
  // A whole row of cells, each in its own attribute, from column 1 of `row` of the active page:
  // what locating there and printing the row's runs in their colours does, the cursor after the
  // row's end, in one copy. The colours stay as they were.
  void putRow(int row, const std::array<Cell, kColumns>& cells);

  // State, for the host and for tests.
  int row() const { return row_; }
  int column() const { return column_ > kColumns ? kColumns : column_; }
  int activePage() const { return active_; }
  int visiblePage() const { return visible_; }
  bool cursorHidden() const { return cursorHidden_; }
  bool fullScreen() const { return fullScreen_; }
  std::uint8_t attribute() const { return attr_; }
  const Page& page(int n) const { return pageRef(n); }

 private:
  Page& pageRef(int n) { return pages_[static_cast<std::size_t>(n)]; }
  const Page& pageRef(int n) const { return pages_[static_cast<std::size_t>(n)]; }
  void putChars(std::string_view text);
  void newLine();
  void scroll();
  void echo(std::string_view text);
  KeyCode readKey();
  bool pasteKey(KeyCode key);
  void showEntry(int row, int column, const std::string& text, std::size_t place, std::size_t& shown);
  std::optional<std::string> readRawLine(std::optional<KeyCode> first);
  void restoreRowFrom(int row, int column, const std::array<Cell, kColumns>& saved);
  KeyCode redoFromStart(int row, int column, const std::array<Cell, kColumns>& saved);

  Backend& backend_;
  std::array<Page, kPageCount> pages_{};
  int row_ = 1;
  int column_ = 1;  // kColumns + 1 while a wrap is pending after column 80
  std::uint8_t attr_ = 7;
  int active_ = 0;
  int visible_ = 0;
  bool cursorHidden_ = false;
  bool fullScreen_ = false;
  bool showInputCursor_ = false;
  bool pasting_ = false;             // between the start and the end of a bracketed paste
  bool lineModeAtLineStart_ = true;  // line mode: the terminal's cursor is at the start of a line
  bool screenSaved_ = false;         // page 0 is saved on page 1 for a child program's screen
  bool childOutputShown_ = false;    // the terminal shows what a child printed; nothing is presented
};

// The fatal report's first line: "Error 53 occurred in module PXREAD at address 0001:0a2c".
std::string fatalReportLine(int number, std::string_view location);

// The one text item of a typed line, or nothing when the line must be typed again.
std::optional<std::string> parseInputItem(std::string_view line);

}  // namespace console
