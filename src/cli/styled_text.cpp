/*
 * SGR output of PC attributes. The PC's colour order (blue 1, green 2, cyan 3, red 4, ...) is
 * not ANSI's (red 1, green 2, yellow 3, blue 4, ...): the table maps one to the other.
 */
#include "cli/styled_text.h"

#include <algorithm>
#include <utility>

#include "console/cp437.h"

namespace cli {

namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string sgr(std::uint8_t attribute) {
  if (attribute == kPlainAttribute) return "\x1b[m";
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  std::string text = "\x1b[0;";
  text += std::to_string((foreground < 8 ? 30 : 90) + kAnsiOfPc[foreground & 7]);
  if (background != 0) text += ";" + std::to_string(40 + kAnsiOfPc[background]);
  if ((attribute & 0x80) != 0) text += ";5";
  return text + "m";
}

void StyledLine::use(std::uint8_t attribute) {
  if (!colour_ || attribute == current_) return;
  text_ += sgr(attribute);
  current_ = attribute;
}

void StyledLine::add(std::string_view text, std::uint8_t attribute) {
  if (text.empty()) return;
  use(attribute);
  for (char ch : text) addGlyph(static_cast<std::uint8_t>(ch));
}

void StyledLine::addGlyph(std::uint8_t byte) {
  // Printable ASCII is its own glyph; nearly every byte of an issue is.
  if (byte >= 32 && byte < 127)
    text_.push_back(static_cast<char>(byte));
  else
    console::appendUtf8(text_, console::cp437ToUnicode(byte));
}

void StyledLine::addRaw(std::string_view text) {
  use(kPlainAttribute);
  text_ += text;
}

std::string StyledLine::finish() {
  use(kPlainAttribute);
  text_ += '\n';
  return std::move(text_);
}

std::string cellsLine(const viewer::LineCells& cells, bool colour) {
  std::size_t end = cells.size();
  while (end > 0 && cells[end - 1].ch == ' ' && (cells[end - 1].attr & 0x70) == 0) --end;
  // Written straight into a buffer wide enough for every glyph (at most 3 bytes each) and an SGR
  // sequence before each cell: the rows of a long article are printed one after another.
  constexpr std::size_t kLongestSgr = 16;
  char buffer[console::kColumns * (3 + kLongestSgr) + kLongestSgr + 1];
  char* at = buffer;
  std::uint8_t current = kPlainAttribute;
  const auto setAttribute = [&](std::uint8_t attribute) {
    if (!colour || attribute == current) return;
    const std::string sequence = sgr(attribute);
    at = std::copy(sequence.begin(), sequence.end(), at);
    current = attribute;
  };
  for (std::size_t k = 0; k < end; ++k) {
    setAttribute(cells[k].attr);
    const std::uint8_t byte = cells[k].ch;
    if (byte >= 32 && byte < 127) {
      *at++ = static_cast<char>(byte);
    } else {
      std::string glyph;
      console::appendUtf8(glyph, console::cp437ToUnicode(byte));
      at = std::copy(glyph.begin(), glyph.end(), at);
    }
  }
  setAttribute(kPlainAttribute);
  *at++ = '\n';
  return std::string(buffer, at);
}

}  // namespace cli
