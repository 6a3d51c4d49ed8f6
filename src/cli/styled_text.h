/*
 * Text in the reader's colours for standard output: code page 437 bytes become UTF-8 through the
 * console's glyph table, so no byte of an issue file reaches the output as a control character,
 * and a PC attribute becomes an SGR sequence of the 16 colours when colour is wanted.
 *
 * Attribute 7 (light grey on black, the PC's own default) is printed in the terminal's default
 * colours, and a black background as the terminal's default background, so that text on a light
 * terminal stays readable. Every line that changed the colours ends with a reset before its line
 * end, so each line reads the same alone (a pager, grep, head).
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/article_line.h"

namespace cli {

inline constexpr std::uint8_t kPlainAttribute = 0x07;

// The SGR sequence that sets `attribute`: "\x1b[m" for the plain attribute, else the foreground
// (30 to 37, 90 to 97 for the bright ones), the background (40 to 47) unless black, 5 for blink.
std::string sgr(std::uint8_t attribute);

// One output line built from runs of text, each in an attribute.
class StyledLine {
 public:
  explicit StyledLine(bool colour) : colour_(colour) { text_.reserve(2 * console::kColumns); }
  // Appends `text` (code page 437) in `attribute`.
  void add(std::string_view text, std::uint8_t attribute = kPlainAttribute);
  // Appends `text` as it is (ASCII: digits, a tab).
  void addRaw(std::string_view text);
  // The line with the colours reset where needed and its line end.
  std::string finish();

 private:
  void use(std::uint8_t attribute);
  void addGlyph(std::uint8_t byte);
  bool colour_;
  std::uint8_t current_ = kPlainAttribute;
  std::string text_;
};

// An article row's cells as one output line: blanks at the end of the row are left out when
// they show nothing (a black background), the markup has already become cells.
std::string cellsLine(const viewer::LineCells& cells, bool colour);

}  // namespace cli
