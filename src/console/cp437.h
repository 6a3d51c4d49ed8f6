/*
 * Code page 437: the PC's 256 glyphs as Unicode code points, and back.
 *
 * Every byte has a visible glyph: 0 is a blank, 1 to 31 are the PC's symbol glyphs, 127 is the
 * house and 128 to 255 the accented letters, line drawing and mathematical signs of the PC's
 * character ROM. So no byte of a page ever reaches a terminal as a control character.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The glyph of a code page 437 byte.
char32_t cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte whose glyph is `ch`; ASCII 32 to 126 map to themselves. Empty for a
// character the PC cannot show, and for the controls 0 to 31 (they are keys, not glyphs).
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

// Appends the UTF-8 form of `ch` to `out`.
void appendUtf8(std::string& out, char32_t ch);

// The UTF-8 text of the glyphs of `text`.
std::string cp437ToUtf8(std::string_view text);

}  // namespace console
