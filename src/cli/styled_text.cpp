/*
 * SGR output of PC attributes. The PC's colour order (blue 1, green 2, cyan 3, red 4, ...) is
 * not ANSI's (red 1, green 2, yellow 3, blue 4, ...): the table maps one to the other.
 */
#include "cli/styled_text.h"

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
  for (char ch : text) console::appendUtf8(text_, console::cp437ToUnicode(static_cast<std::uint8_t>(ch)));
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
  StyledLine line(colour);
  for (std::size_t start = 0; start < end;) {
    const std::uint8_t attribute = cells[start].attr;
    std::string run;
    for (; start < end && cells[start].attr == attribute; ++start) run += static_cast<char>(cells[start].ch);
    line.add(run, attribute);
  }
  return line.finish();
}

}  // namespace cli
