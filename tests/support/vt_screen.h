/*
 * A small model of the terminal the backend writes to: the part of xterm's control sequences that
 * ncurses uses for xterm-256color (cursor addressing and motion, erasing, scrolling regions, line
 * and character insert and delete, insert mode, character repeat, colours, the pending wrap after
 * the last column), applied to a grid of cells. A test feeds it the bytes a pseudo-terminal
 * received and compares the grid with the page it presented. A sequence the model does not know is
 * recorded, so that a test fails instead of trusting a picture that may be wrong.
 *
 * Rows and columns are 1-based. Colours are ANSI numbers, -1 for the terminal's default, which
 * the model keeps apart from black (0) as a terminal with a light background shows it. With back
 * colour erase, erasing and scrolling fill with the current background, as xterm does; without
 * it, a terminal may fill with the default background or the current one, so the model leaves
 * the default where the current background is the default and kEitherBackground elsewhere. A
 * printed cell also keeps the modes (bold, underline, blink, reverse) it was printed in; blanks
 * that erasing leaves have none.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace support {

class VtScreen {
 public:
  // The modes of a cell, as bits.
  static constexpr int kBold = 1, kUnderline = 2, kBlink = 4, kReverse = 8;
  // The background of a blank erased on a terminal without back colour erase while a colour was
  // set: the default or that colour, depending on the terminal.
  static constexpr int kEitherBackground = -2;

  struct Cell {
    char32_t glyph = U' ';
    int foreground = -1;
    int background = -1;
    int modes = 0;
  };

  VtScreen(int rows, int columns, bool backColourErase = true);

  void feed(std::string_view bytes);

  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  // The glyphs of `row` as UTF-8.
  std::string rowText(int row) const;
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  // Sequences the model could not apply, each as the bytes after its Esc (or the control byte).
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  enum class State { kGround, kEscape, kCsi, kOsc, kCharset };

  std::size_t index(int row, int column) const { return static_cast<std::size_t>((row - 1) * columns_ + (column - 1)); }
  Cell& cell(int row, int column) { return cells_[index(row, column)]; }
  Cell blank() const { return Cell{U' ', -1, backColourErase_ || background_ == -1 ? background_ : kEitherBackground}; }

  void feedByte(unsigned char byte);
  void ground(unsigned char byte);
  void escape(unsigned char byte);
  void control(unsigned char byte);
  void utf8(unsigned char byte);
  void print(char32_t glyph);
  void csi(std::string_view sequence);
  void csiPrivate(std::string_view parameters, char final);
  void sgr(const std::vector<int>& values);
  void erase(int fromRow, int fromColumn, int toRow, int toColumn);
  void eraseDisplay(int mode);
  void eraseLine(int mode);
  void scrollUp(int top, int bottom, int count);
  void scrollDown(int top, int bottom, int count);
  void insertCharacters(int count);
  void deleteCharacters(int count);
  void moveTo(int row, int column);
  void lineFeed();
  void reverseIndex();

  int rows_;
  int columns_;
  bool backColourErase_;
  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;
  bool wrapPending_ = false;
  bool insert_ = false;  // insert mode: a printed character pushes the rest of the row right
  int top_ = 1;
  int bottom_;
  int foreground_ = -1;
  int background_ = -1;
  int modes_ = 0;
  int savedRow_ = 1;
  int savedColumn_ = 1;
  char32_t last_ = U' ';
  State state_ = State::kGround;
  std::string sequence_;
  char32_t pending_ = 0;  // a UTF-8 character being decoded
  int continuation_ = 0;  // its bytes still to come
  std::vector<std::string> unknown_;
};

}  // namespace support
