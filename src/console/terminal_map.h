/*
 * The pure half of the terminal backend: how PC colours, attribute bytes, glyphs and the keys
 * ncurses reports map onto a terminal. Nothing here touches a terminal or includes curses, so the
 * tables can be checked by tests; terminal.cpp asserts at compile time that the ncurses key codes
 * written out below equal the library's own.
 *
 * Colours come in two numberings: the PC's (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
 * 6 brown, 7 light grey, 8 to 15 bright) and ANSI's (0 black, 1 red, 2 green, 3 yellow, 4 blue,
 * 5 magenta, 6 cyan, 7 white, 8 to 15 bright).
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

// The ANSI colour of PC colour `pc` (0 to 15).
int pcToAnsiColour(int pc);

// A decoded attribute byte, still in PC colours.
struct CellColours {
  int foreground = 7;  // 0 to 15
  int background = 0;  // 0 to 7
  bool blink = false;
  friend bool operator==(const CellColours&, const CellColours&) = default;
};
CellColours decodeAttribute(std::uint8_t attr);

// The colour pair that shows ANSI `foreground` on ANSI `background`, for `foregroundCount`
// foregrounds (16, or 8 when bright is drawn as bold) on each of 8 backgrounds.
// With 16 the pairs are 1 to 128 and pair 0, the terminal's own default colours, is never used.
// With 8 the pairs are 0 to 63, to fit terminals that have only 64; pair 0 is then light grey
// on black, which is what ncurses shows as pair 0 when the default colours are not in use.
int colourPairFor(int ansiForeground, int ansiBackground, int foregroundCount);

// Key codes ncurses reports with KEY_CODE_YES (the values of its KEY_ constants).
namespace curses_key {
inline constexpr int kDown = 0402;
inline constexpr int kUp = 0403;
inline constexpr int kHome = 0406;
inline constexpr int kBackspace = 0407;
inline constexpr int kF0 = 0410;  // F(n) is kF0 + n
inline constexpr int kPageDown = 0522;
inline constexpr int kPageUp = 0523;
inline constexpr int kEnter = 0527;
inline constexpr int kEnd = 0550;
inline constexpr int kResize = 0632;
// The keypad's corners and the VT220 Find/Select keys, which some terminals send for Home,
// PgUp, End and PgDn.
inline constexpr int kKeypadA1 = 0534;
inline constexpr int kKeypadA3 = 0535;
inline constexpr int kKeypadC1 = 0537;
inline constexpr int kKeypadC3 = 0540;
inline constexpr int kFind = 0552;
inline constexpr int kSelect = 0601;
}  // namespace curses_key

// The reader's key for what get_wch returned: `value` with `isFunctionKey` when the call said
// KEY_CODE_YES, else a typed character. Empty for anything the reader has no key for (the
// resize event included).
std::optional<KeyCode> decodeKey(std::uint32_t value, bool isFunctionKey);

// The terminal line-drawing character that stands in for a glyph where the locale cannot show
// it. Everything else falls back to "?".
enum class LineArt {
  kNone,
  kHorizontal,
  kVertical,
  kUpperLeft,
  kUpperRight,
  kLowerLeft,
  kLowerRight,
  kTeeRight,  // ├, the tee pointing right
  kTeeLeft,   // ┤
  kTeeDown,   // ┬
  kTeeUp,     // ┴
  kCross,
  kArrowUp,
  kArrowDown,
  kArrowLeft,
  kArrowRight,
  kBlock,
  kShadeLight,
  kShadeDark,
};
LineArt lineArtOf(char32_t glyph);

// The ASCII character for a glyph on a terminal without line drawing: the glyph itself for
// printable ASCII, a look-alike for line art, "?" for the rest.
char asciiFallback(char32_t glyph);

// Line-mode text: code page 437 `text` as UTF-8, or as ASCII with fallbacks when the locale is
// not UTF-8. Line ends ("\n") pass through; every other byte becomes a glyph.
std::string lineModeText(std::string_view text, bool utf8);

// A terminfo string without its "$<n>" padding delays, for writing with write() where tputs
// cannot be used (a signal handler).
std::string withoutPadding(std::string_view capability);

}  // namespace console
