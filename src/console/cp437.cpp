/*
 * UTF-8 for code page 437 text; the table itself stands in cp437.h.
 */
#include "console/cp437.h"

#include <array>

namespace console {

void appendUtf8(std::string& out, char32_t ch) {
  auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  std::uint32_t c = ch;
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    // Two bytes carry 11 bits: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 16 bits: U+2588 becomes E2 96 88.
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  // Only a lower bound: glyphs from U+0080 up take two or more bytes, so the string may still
  // grow.
  out.reserve(text.size());
  for (char ch : text) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return out;
}

}  // namespace console
