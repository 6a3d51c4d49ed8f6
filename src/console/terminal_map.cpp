/*
 * Tables of the terminal mapping. Each mapping is one table or one small function, in the order
 * the backend consults it.
 */
#include "console/terminal_map.h"

#include <array>
#include <utility>

#include "console/cp437.h"

namespace console {

namespace {

constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

struct FunctionKey {
  int code;
  KeyCode key;
};

constexpr std::array<FunctionKey, 19> kFunctionKeys = {{
    {curses_key::kF0 + 1, KeyCode{0, scan::kF1}},     {curses_key::kF0 + 2, KeyCode{0, scan::kF1 + 1}},
    {curses_key::kF0 + 3, KeyCode{0, scan::kF1 + 2}}, {curses_key::kF0 + 4, KeyCode{0, scan::kF1 + 3}},
    {curses_key::kF0 + 5, KeyCode{0, scan::kF5}},     {curses_key::kHome, KeyCode{0, scan::kHome}},
    {curses_key::kUp, KeyCode{0, scan::kUp}},         {curses_key::kPageUp, KeyCode{0, scan::kPgUp}},
    {curses_key::kEnd, KeyCode{0, scan::kEnd}},       {curses_key::kDown, KeyCode{0, scan::kDown}},
    {curses_key::kPageDown, KeyCode{0, scan::kPgDn}}, {curses_key::kEnter, KeyCode{kEnter, 0}},
    {curses_key::kBackspace, KeyCode{kBackspace, 0}}, {curses_key::kKeypadA1, KeyCode{0, scan::kHome}},
    {curses_key::kKeypadA3, KeyCode{0, scan::kPgUp}}, {curses_key::kKeypadC1, KeyCode{0, scan::kEnd}},
    {curses_key::kKeypadC3, KeyCode{0, scan::kPgDn}}, {curses_key::kFind, KeyCode{0, scan::kHome}},
    {curses_key::kSelect, KeyCode{0, scan::kEnd}},
}};

// Control characters that are keys; the rest of 0 to 31 are dropped. Terminals send DEL or
// Ctrl-H for Backspace and CR or LF for Enter.
struct ControlKey {
  std::uint32_t value;
  std::uint8_t ch;
};

constexpr std::array<ControlKey, 6> kControlKeys = {{
    {8, kBackspace},
    {9, 9},
    {10, kEnter},
    {13, kEnter},
    {27, kEsc},
    {127, kBackspace},
}};

struct LineArtGlyphs {
  LineArt art;
  std::u32string_view glyphs;
  char ascii;
};

// Double lines fall back to the single line of the same shape.
constexpr std::array<LineArtGlyphs, 18> kLineArt = {{
    {LineArt::kHorizontal, U"─═", '-'},
    {LineArt::kVertical, U"│║", '|'},
    {LineArt::kUpperLeft, U"┌╔╒╓", '+'},
    {LineArt::kUpperRight, U"┐╗╕╖", '+'},
    {LineArt::kLowerLeft, U"└╚╘╙", '+'},
    {LineArt::kLowerRight, U"┘╝╛╜", '+'},
    {LineArt::kTeeRight, U"├╠╞╟", '+'},
    {LineArt::kTeeLeft, U"┤╣╡╢", '+'},
    {LineArt::kTeeDown, U"┬╦╤╥", '+'},
    {LineArt::kTeeUp, U"┴╩╧╨", '+'},
    {LineArt::kCross, U"┼╬╪╫", '+'},
    {LineArt::kArrowUp, U"↑▲", '^'},
    {LineArt::kArrowDown, U"↓▼", 'v'},
    {LineArt::kArrowLeft, U"←◄", '<'},
    {LineArt::kArrowRight, U"→►", '>'},
    {LineArt::kBlock, U"█", '#'},
    {LineArt::kShadeLight, U"░", '#'},
    {LineArt::kShadeDark, U"▒▓", '#'},
}};

const LineArtGlyphs* findLineArt(char32_t glyph) {
  for (const LineArtGlyphs& entry : kLineArt)
    if (entry.glyphs.find(glyph) != std::u32string_view::npos) return &entry;
  return nullptr;
}

std::optional<KeyCode> decodeFunctionKey(std::uint32_t code) {
  for (const FunctionKey& entry : kFunctionKeys)
    if (static_cast<std::uint32_t>(entry.code) == code) return entry.key;
  return std::nullopt;
}

std::optional<KeyCode> decodeCharacter(std::uint32_t value) {
  for (const ControlKey& entry : kControlKeys)
    if (entry.value == value) return KeyCode::character(entry.ch);
  std::optional<std::uint8_t> byte = unicodeToCp437(static_cast<char32_t>(value));
  if (!byte) return std::nullopt;
  return KeyCode::character(*byte);
}

}  // namespace

int pcToAnsiColour(int pc) { return kPcToAnsi[static_cast<std::size_t>(pc & 7)] | (pc & 8); }

CellColours decodeAttribute(std::uint8_t attr) { return CellColours{attr & 15, (attr >> 4) & 7, (attr & 0x80) != 0}; }

int colourPairFor(int ansiForeground, int ansiBackground, int foregroundCount) {
  if (foregroundCount == 16) return 1 + ansiBackground * 16 + ansiForeground;
  return ansiBackground * 8 + ((ansiForeground & 7) ^ 7);
}

std::optional<KeyCode> decodeKey(std::uint32_t value, bool isFunctionKey) {
  return isFunctionKey ? decodeFunctionKey(value) : decodeCharacter(value);
}

LineArt lineArtOf(char32_t glyph) {
  const LineArtGlyphs* entry = findLineArt(glyph);
  return entry ? entry->art : LineArt::kNone;
}

char asciiFallback(char32_t glyph) {
  if (glyph >= 32 && glyph <= 126) return static_cast<char>(glyph);
  if (glyph == U'\u00A0') return ' ';
  const LineArtGlyphs* entry = findLineArt(glyph);
  return entry ? entry->ascii : '?';
}

std::string lineModeText(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '\n') {
      out.push_back('\n');
      continue;
    }
    char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(ch));
    if (utf8)
      appendUtf8(out, glyph);
    else
      out.push_back(asciiFallback(glyph));
  }
  return out;
}

std::string withoutPadding(std::string_view capability) {
  std::string out;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
      std::size_t close = capability.find('>', i + 2);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    out.push_back(capability[i]);
  }
  return out;
}

}  // namespace console
