/*
 * The terminal model. Each control sequence is applied as xterm applies it; where ncurses relies
 * on a detail (the pending wrap after column 80, a scroll inside the scrolling region only, the
 * cursor going home when the region is set, moves up and down stopping at the region's margins)
 * the model keeps that detail.
 */
#include "support/vt_screen.h"

#include <algorithm>

#include "console/cp437.h"

namespace support {

namespace {

// The numbers of a CSI parameter string; an empty parameter is 0.
std::vector<int> numbers(std::string_view parameters) {
  // Starting with one zero means element 0 exists even for an empty string, which csi() and
  // csiPrivate() rely on. "5;;7" gives 5, 0, 7; characters other than digits and semicolons are
  // skipped.
  std::vector<int> out(1, 0);
  for (char ch : parameters) {
    if (ch == ';')
      out.push_back(0);
    else if (ch >= '0' && ch <= '9')
      out.back() = out.back() * 10 + (ch - '0');
  }
  return out;
}

// A missing parameter and a zero both take the fallback: in "5H" the row is 5 and the absent
// column is 1, and "0C" moves one column.
int parameter(const std::vector<int>& values, std::size_t i, int fallback) {
  return i < values.size() && values[i] != 0 ? values[i] : fallback;
}

// Control bytes are spelt as ^ and their decimal value, so an Esc stays visible as ^27 in the
// unknown() list.
std::string printableSequence(std::string_view sequence) {
  std::string out;
  for (char ch : sequence)
    out += static_cast<unsigned char>(ch) < 0x20 ? "^" + std::to_string(int(ch)) : std::string(1, ch);
  return out;
}

}  // namespace

VtScreen::VtScreen(int rows, int columns, bool backColourErase)
    : rows_(rows),
      columns_(columns),
      backColourErase_(backColourErase),
      cells_(static_cast<std::size_t>(rows * columns)),
      bottom_(rows) {}

// The decoding state lives in members, so a control sequence or a UTF-8 character may be split
// anywhere between two calls.
void VtScreen::feed(std::string_view bytes) {
  for (char ch : bytes) feedByte(static_cast<unsigned char>(ch));
}

std::string VtScreen::rowText(int row) const {
  std::string out;
  for (int c = 1; c <= columns_; ++c) console::appendUtf8(out, at(row, c).glyph);
  return out;
}

void VtScreen::feedByte(unsigned char byte) {
  switch (state_) {
    case State::kGround: ground(byte); return;
    case State::kEscape: escape(byte); return;
    case State::kCsi:
      sequence_.push_back(static_cast<char>(byte));
      // A byte from 0x40 to 0x7E ends the sequence. It has already been added to sequence_, so
      // csi() can take the last character without checking for an empty string.
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        csi(sequence_);
      }
      return;
    case State::kOsc:  // window titles and the like: ended by BEL or ST
      if (byte == 0x07 || byte == '\\') state_ = State::kGround;
      return;
    case State::kCharset: state_ = State::kGround; return;  // G0 to G3 designations do not matter here
  }
}

void VtScreen::ground(unsigned char byte) {
  // While a character is incomplete every byte goes to utf8(), so an ASCII byte that cuts it short
  // is recorded there and not printed.
  if (continuation_ > 0 || byte >= 0x80) {
    utf8(byte);
  } else if (byte == 0x1B) {
    state_ = State::kEscape;
    sequence_.clear();
  } else if (byte < 0x20 || byte == 0x7F) {
    control(byte);
  } else {
    print(byte);
  }
}

void VtScreen::utf8(unsigned char byte) {
  if (continuation_ > 0 && (byte & 0xC0) == 0x80) {
    pending_ = (pending_ << 6) | (byte & 0x3F);
    if (--continuation_ == 0) print(pending_);
    return;
  }
  // The lead byte tells how many bytes follow, and the mask keeps its payload bits: 0xE2 expects 2
  // more and keeps 0x02, then 0x94 and 0x80 build 0x2500, which is printed. A byte that leads
  // nothing leaves the count at 0 and is recorded.
  continuation_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  pending_ = byte & (0x3F >> continuation_);
  if (continuation_ == 0) unknown_.push_back("stray UTF-8 byte " + std::to_string(byte));
}

void VtScreen::control(unsigned char byte) {
  switch (byte) {
    case '\r': moveTo(row_, 1); return;
    case '\n': lineFeed(); return;
    case '\b': moveTo(row_, column_ - 1); return;
    // Tab stops lie eight columns apart, at 9, 17 and so on: column 8 gives 7 / 8 * 8 + 9 = 9,
    // column 9 gives 17, and column 80 would give 81, so it is held at 80.
    case '\t': moveTo(row_, std::min(columns_, (column_ - 1) / 8 * 8 + 9)); return;
    case 0x07:
    case 0x0E:
    case 0x0F: return;  // bell, and the shifts between character sets
    default: unknown_.push_back(printableSequence(std::string(1, static_cast<char>(byte))));
  }
}

void VtScreen::escape(unsigned char byte) {
  // Ground is the default after the byte that follows Esc; only the introducers of longer
  // sequences override it below.
  state_ = State::kGround;
  switch (byte) {
    case '[': state_ = State::kCsi; return;
    case ']': state_ = State::kOsc; return;
    case '(':
    case ')':
    case '*':
    case '+': state_ = State::kCharset; return;
    case '=':
    case '>': return;  // keypad modes
    case '7':
      savedRow_ = row_;
      savedColumn_ = column_;
      return;
    case '8': moveTo(savedRow_, savedColumn_); return;
    case 'D': lineFeed(); return;
    case 'E':
      lineFeed();
      moveTo(row_, 1);
      return;
    case 'M': reverseIndex(); return;
    default: unknown_.push_back(std::string(1, static_cast<char>(byte)));
  }
}

// xterm keeps the cursor on the last column after printing there; only the next character wraps.
void VtScreen::print(char32_t glyph) {
  if (wrapPending_) {
    // The wrap is carried out before insert mode shifts anything, so both the shift and the glyph
    // land on the new row. If the old row was the bottom margin, lineFeed() scrolls the region.
    moveTo(row_, 1);
    lineFeed();
  }
  if (insert_) insertCharacters(1);
  cell(row_, column_) = Cell{glyph, foreground_, background_, modes_};
  last_ = glyph;
  if (column_ == columns_)
    wrapPending_ = true;
  else
    ++column_;
}

void VtScreen::csi(std::string_view sequence) {
  char final = sequence.back();
  std::string_view parameters = sequence.substr(0, sequence.size() - 1);
  if (!parameters.empty() && (parameters.front() == '?' || parameters.front() == '>')) {
    csiPrivate(parameters.substr(1), final);
    return;
  }
  std::vector<int> n = numbers(parameters);
  int count = parameter(n, 0, 1);
  switch (final) {
    case 'H':
    case 'f': moveTo(parameter(n, 0, 1), parameter(n, 1, 1)); return;
    // Up and down stop at the margin of the scrolling region the cursor starts inside of.
    case 'A': moveTo(std::max(row_ - count, row_ >= top_ ? top_ : 1), column_); return;
    // With a region of rows 5 to 20 on a 25-row screen, moving down 10 from row 18 stops at 20,
    // and from row 22 at 25.
    case 'B': moveTo(std::min(row_ + count, row_ <= bottom_ ? bottom_ : rows_), column_); return;
    case 'C': moveTo(row_, std::min(column_ + count, columns_)); return;
    case 'D': moveTo(row_, std::max(column_ - count, 1)); return;
    case 'G':
    case '`': moveTo(row_, count); return;
    case 'd': moveTo(count, column_); return;
    case 'J': eraseDisplay(n[0]); return;
    case 'K': eraseLine(n[0]); return;
    case 'X': erase(row_, column_, row_, std::min(column_ + count - 1, columns_)); return;
    case 'L':
      // Inserting lines scrolls only the part from the cursor row to the bottom margin, so rows
      // above the cursor stay. With the cursor outside the region nothing happens.
      if (row_ >= top_ && row_ <= bottom_) scrollDown(row_, bottom_, count);
      return;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) scrollUp(row_, bottom_, count);
      return;
    case '@': insertCharacters(count); return;
    case 'P': deleteCharacters(count); return;
    case 'S': scrollUp(top_, bottom_, count); return;
    case 'T': scrollDown(top_, bottom_, count); return;
    case 'b':
      // Repeats go through print(), so they wrap, obey insert mode and take the colours and modes
      // set now, not those of the first copy.
      for (int i = 0; i < count; ++i) print(last_);
      return;
    case 'r':
      // Without parameters this makes the whole screen the region again.
      top_ = parameter(n, 0, 1);
      bottom_ = parameter(n, 1, rows_);
      moveTo(1, 1);
      return;
    case 'm': sgr(n); return;
    case 't': return;  // window title stack
    case 'l':
      if (n[0] == 4) {
        insert_ = false;
        return;
      }
      break;
    case 'h':
      if (n[0] == 4) {
        insert_ = true;
        return;
      }
      if (n[0] == 34) return;  // screen's cursor visibility
      break;
    default: break;
  }
  // Sequences that were applied have returned by now; the rest are recorded with their "[" put
  // back in front.
  unknown_.push_back(printableSequence("[" + std::string(sequence)));
}

// Private modes: the alternate screen starts cleared; the others (cursor keys, wrap, cursor
// visibility and shape, bracketed paste) do not change what is shown.
void VtScreen::csiPrivate(std::string_view parameters, char final) {
  if (final == 'c') return;  // the Linux console's cursor shape
  if (final != 'h' && final != 'l') {
    unknown_.push_back(printableSequence("[?" + std::string(parameters) + final));
    return;
  }
  if (numbers(parameters)[0] == 1049 && final == 'h') {
    // blank() takes its colour from background_, so the reset has to come before the erase, or the
    // new screen would be filled with the colour last set.
    background_ = -1;
    eraseDisplay(2);
  }
}

void VtScreen::sgr(const std::vector<int>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    int v = values[i];
    if (v == 0) {
      foreground_ = background_ = -1;
      modes_ = 0;
    } else if (v == 1 || v == 4 || v == 5 || v == 7) {
      modes_ |= v == 1 ? kBold : v == 4 ? kUnderline : v == 5 ? kBlink : kReverse;
    } else if (v == 22 || v == 24 || v == 25 || v == 27) {
      modes_ &= ~(v == 22 ? kBold : v == 24 ? kUnderline : v == 25 ? kBlink : kReverse);
    } else if (v >= 30 && v <= 37) {
      foreground_ = v - 30;
    } else if (v >= 90 && v <= 97) {
      foreground_ = v - 90 + 8;
    } else if (v == 39) {
      foreground_ = -1;
    } else if (v >= 40 && v <= 47) {
      background_ = v - 40;
    } else if (v >= 100 && v <= 107) {
      background_ = v - 100 + 8;
    } else if (v == 49) {
      background_ = -1;
    } else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      (v == 38 ? foreground_ : background_) = values[i + 2];
      // Both operands are skipped, or the 5 would be read as blink: 1;38;5;196 sets bold and
      // foreground 196 and nothing else.
      i += 2;
    }
  }
}

void VtScreen::erase(int fromRow, int fromColumn, int toRow, int toColumn) {
  // The range runs in reading order: from row 10, column 5 to row 25, column 80, row 10 is cleared
  // from column 5 on and the later rows in full.
  for (int r = fromRow; r <= toRow; ++r) {
    int first = r == fromRow ? fromColumn : 1;
    int last = r == toRow ? toColumn : columns_;
    for (int c = first; c <= last; ++c) cell(r, c) = blank();
  }
}

void VtScreen::eraseDisplay(int mode) {
  if (mode == 0) erase(row_, column_, rows_, columns_);
  if (mode == 1) erase(1, 1, row_, column_);
  if (mode == 2) erase(1, 1, rows_, columns_);
}

void VtScreen::eraseLine(int mode) {
  if (mode == 0) erase(row_, column_, row_, columns_);
  if (mode == 1) erase(row_, 1, row_, column_);
  if (mode == 2) erase(row_, 1, row_, columns_);
}

void VtScreen::scrollUp(int top, int bottom, int count) {
  for (int i = 0; i < count; ++i) {
    // Going from the top down reads each row before it is overwritten. The row freed at the bottom
    // is blanked in the current background, through blank().
    for (int r = top; r < bottom; ++r)
      for (int c = 1; c <= columns_; ++c) cell(r, c) = at(r + 1, c);
    for (int c = 1; c <= columns_; ++c) cell(bottom, c) = blank();
  }
}

void VtScreen::scrollDown(int top, int bottom, int count) {
  for (int i = 0; i < count; ++i) {
    // This has to go from the bottom up, or the top row would be copied into every row below it.
    for (int r = bottom; r > top; --r)
      for (int c = 1; c <= columns_; ++c) cell(r, c) = at(r - 1, c);
    for (int c = 1; c <= columns_; ++c) cell(top, c) = blank();
  }
}

void VtScreen::insertCharacters(int count) {
  // Right to left, so each cell is read before it is overwritten. With 80 columns, the cursor at
  // 10 and a count of 2, column 80 takes 78, column 12 takes 10, and 11 and 10 become blank; the
  // old 79 and 80 are lost.
  for (int c = columns_; c >= column_; --c) cell(row_, c) = c - count >= column_ ? at(row_, c - count) : blank();
}

void VtScreen::deleteCharacters(int count) {
  // Left to right for the same reason: with the cursor at 10 and a count of 2, column 10 takes 12,
  // column 78 takes 80, and 79 and 80 become blank.
  for (int c = column_; c <= columns_; ++c) cell(row_, c) = c + count <= columns_ ? at(row_, c + count) : blank();
}

void VtScreen::moveTo(int row, int column) {
  // Callers may ask for a place off the grid, such as the column 0 a backspace in column 1 gives;
  // it is clamped. Any move also cancels a pending wrap.
  row_ = std::clamp(row, 1, rows_);
  column_ = std::clamp(column, 1, columns_);
  wrapPending_ = false;
}

// A line feed at the bottom of the scrolling region scrolls the region; elsewhere it moves down.
void VtScreen::lineFeed() {
  wrapPending_ = false;
  // A cursor below the region does not scroll it: it moves down to the last row of the screen and
  // stays there.
  if (row_ == bottom_)
    scrollUp(top_, bottom_, 1);
  else if (row_ < rows_)
    ++row_;
}

void VtScreen::reverseIndex() {
  wrapPending_ = false;
  // The mirror of lineFeed(): only the top margin scrolls, and a cursor above the region climbs to
  // row 1 and stays.
  if (row_ == top_)
    scrollDown(top_, bottom_, 1);
  else if (row_ > 1)
    --row_;
}

}  // namespace support
