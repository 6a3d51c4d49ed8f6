/*
 * Tables of the terminal mapping. Each mapping is one table or one small function, in the order
 * the backend consults it.
 */
#include "console/terminal_map.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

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
// Ctrl-H for Backspace and CR or LF for Enter. Ctrl-A, Ctrl-E, Ctrl-K, Ctrl-U and Ctrl-W edit an
// entry at a prompt.
struct ControlKey {
  std::uint32_t value;
  std::uint8_t ch;
};

constexpr std::array<ControlKey, 11> kControlKeys = {{
    {1, 1},
    {5, 5},
    {8, kBackspace},
    {9, 9},
    {10, kEnter},
    {11, 11},
    {13, kEnter},
    {21, 21},
    {23, 23},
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

struct FinalKey {
  char32_t final;
  KeyCode key;
};

constexpr KeyCode ext(std::uint8_t scanCode) { return KeyCode{0, scanCode}; }
constexpr KeyCode chr(char ch) { return KeyCode{static_cast<std::uint8_t>(ch), 0}; }

// "Esc O" and a final byte: the cursor keys in application cursor mode, F1 to F4, and the keypad
// in application mode: Enter, the navigation layout of its digits (7 Home, 8 Up, 9 PgUp, 1 End,
// 2 Down, 3 PgDn; 4, 5, 6 and 0 have no key here) and its operator keys.
constexpr std::array<FinalKey, 22> kSs3Keys = {{
    {U'A', ext(scan::kUp)},  {U'B', ext(scan::kDown)},   {U'H', ext(scan::kHome)},   {U'F', ext(scan::kEnd)},
    {U'P', ext(scan::kF1)},  {U'Q', ext(scan::kF1 + 1)}, {U'R', ext(scan::kF1 + 2)}, {U'S', ext(scan::kF1 + 3)},
    {U'M', chr(kEnter)},     {U'w', ext(scan::kHome)},   {U'x', ext(scan::kUp)},     {U'y', ext(scan::kPgUp)},
    {U'q', ext(scan::kEnd)}, {U'r', ext(scan::kDown)},   {U's', ext(scan::kPgDn)},   {U'j', chr('*')},
    {U'k', chr('+')},        {U'l', chr(',')},           {U'm', chr('-')},           {U'n', chr('.')},
    {U'o', chr('/')},        {U'X', chr('=')},
}};

// "Esc [" and a final byte without parameters: the cursor keys in normal cursor mode.
constexpr std::array<FinalKey, 4> kCsiKeys = {{
    {U'A', ext(scan::kUp)},
    {U'B', ext(scan::kDown)},
    {U'H', ext(scan::kHome)},
    {U'F', ext(scan::kEnd)},
}};

// "Esc [ [" and a letter: F1 to F5 as the Linux console sends them.
constexpr std::array<FinalKey, 5> kLinuxFunctionKeys = {{
    {U'A', ext(scan::kF1)},
    {U'B', ext(scan::kF1 + 1)},
    {U'C', ext(scan::kF1 + 2)},
    {U'D', ext(scan::kF1 + 3)},
    {U'E', ext(scan::kF5)},
}};

struct NumberKey {
  int number;
  KeyCode key;
};

// "Esc [ n ~": the editing keys (Home is 1 or 7 and End 4 or 8, as terminals differ) and F1 to
// F5 in the VT220 numbering.
constexpr std::array<NumberKey, 11> kTildeKeys = {{
    {1, ext(scan::kHome)},
    {7, ext(scan::kHome)},
    {4, ext(scan::kEnd)},
    {8, ext(scan::kEnd)},
    {5, ext(scan::kPgUp)},
    {6, ext(scan::kPgDn)},
    {11, ext(scan::kF1)},
    {12, ext(scan::kF1 + 1)},
    {13, ext(scan::kF1 + 2)},
    {14, ext(scan::kF1 + 3)},
    {15, ext(scan::kF5)},
}};

constexpr int kPasteStart = 200;
constexpr std::u32string_view kPasteEnd = U"\x1b[201~";
constexpr std::size_t kMaxParameters = 16;
constexpr char32_t kEscape = 0x1B;

bool isParameterByte(char32_t ch) { return ch >= 0x30 && ch <= 0x3F; }
bool isIntermediateByte(char32_t ch) { return ch >= 0x20 && ch <= 0x2F; }
bool isFinalByte(char32_t ch) { return ch >= 0x40 && ch <= 0x7E; }

template <typename Table>
std::optional<KeyCode> keyOfFinal(const Table& table, char32_t final) {
  for (const FinalKey& entry : table)
    if (entry.final == final) return entry.key;
  return std::nullopt;
}

std::optional<KeyCode> keyOfNumber(int number) {
  for (const NumberKey& entry : kTildeKeys)
    if (entry.number == number) return entry.key;
  return std::nullopt;
}

// The number that a parameter string of digits only spells, or -1 (none, several, too long).
int singleNumber(std::string_view parameters) {
  if (parameters.empty() || parameters.size() > 4) return -1;
  int number = 0;
  for (char ch : parameters) {
    if (ch < '0' || ch > '9') return -1;
    number = number * 10 + (ch - '0');
  }
  return number;
}

const EscapeResult kNeedMore{};
const EscapeResult kIgnored{EscapeStep::kIgnore, {}, {}};

EscapeResult keyOrIgnored(std::optional<KeyCode> key) {
  return key ? EscapeResult{EscapeStep::kKey, *key, {}} : kIgnored;
}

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

PageOrigin pageOrigin(int terminalRows, int terminalColumns) {
  return PageOrigin{std::max(terminalRows - kRows, 0) / 2, std::max(terminalColumns - kColumns, 0) / 2};
}

bool drawsWithoutColour(const char* noColor, int terminalColours) {
  return (noColor != nullptr && *noColor != '\0') || terminalColours < 8;
}

namespace {

// The emphasis of each foreground on black, by PC colour. The dim colours are the text's own
// (cyan text, grey lists) and stay plain; each bright one the viewer gives a meaning is distinct.
constexpr std::array<MonoLook, 16> kForegroundOnBlack = {{
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {.bold = true},                        // 9 light blue: list titles, ratings
    {.bold = true},                        // 10 light green: "~" text
    {.bold = true},                        // 11 light cyan: rules, ratings
    {.underline = true},                   // 12 light red: backquoted text, errors
    {.underline = true},                   // 13 light magenta
    {.bold = true, .underline = true},     // 14 yellow: headings
    {.underline = true, .reverse = true},  // 15 white: "^" text
}};

}  // namespace

MonoLook monoLookOf(std::uint8_t attr) {
  const CellColours colours = decodeAttribute(attr);
  MonoLook look;
  if (colours.background == 0)
    look = kForegroundOnBlack[static_cast<std::size_t>(colours.foreground)];
  else
    look = MonoLook{.bold = colours.foreground >= 8, .reverse = true};
  look.blink = colours.blink;
  return look;
}

std::vector<std::string> enlargeRequest(int rows, int columns) {
  const std::string need = std::to_string(kColumns) + " x " + std::to_string(kRows);
  const std::string have = std::to_string(std::max(columns, 0)) + " x " + std::to_string(std::max(rows, 0));
  const std::string needShort = std::to_string(kColumns) + "x" + std::to_string(kRows);
  const std::string haveShort = std::to_string(std::max(columns, 0)) + "x" + std::to_string(std::max(rows, 0));
  const std::vector<std::string> forms[] = {
      {"Please enlarge the terminal to " + need + ". It is " + have + "."},
      {"Please enlarge the terminal to " + need + ".", "It is " + have + "."},
      {"Enlarge to " + need + ", it is " + have},
      {"Enlarge to " + need + ",", "it is " + have},
      {"Need " + needShort + ", have " + haveShort},
      {"Need " + needShort, "have " + haveShort},
      {"need", needShort, "have", haveShort},
      {haveShort + "<" + needShort},
  };
  for (const std::vector<std::string>& form : forms) {
    const bool fits = static_cast<int>(form.size()) <= rows &&
                      std::all_of(form.begin(), form.end(), [columns](const std::string& line) {
                        return static_cast<int>(line.size()) <= columns;
                      });
    if (fits) return form;
  }
  // Too small to name both sizes: a sign that the terminal is too small, where there is a cell.
  if (rows < 1 || columns < 1) return {};
  return {"!"};
}

int colourPairFor(int ansiForeground, int ansiBackground, int foregroundCount) {
  if (foregroundCount == 16) return 1 + ansiBackground * 16 + ansiForeground;
  return ansiBackground * 8 + ((ansiForeground & 7) ^ 7);
}

std::optional<KeyCode> decodeKey(std::uint32_t value, bool isFunctionKey) {
  return isFunctionKey ? decodeFunctionKey(value) : decodeCharacter(value);
}

EscapeResult EscapeParser::feed(char32_t ch) {
  switch (state_) {
    case State::kEscape: return feedEscape(ch);
    case State::kCsiStart:
    case State::kCsi: return feedCsi(ch);
    case State::kLinuxFunction: return alt_ ? kIgnored : keyOrIgnored(keyOfFinal(kLinuxFunctionKeys, ch));
    case State::kSs3: return feedSs3(ch);
    case State::kPaste: return feedPaste(ch);
  }
  return kIgnored;
}

EscapeResult EscapeParser::feedFunctionKey() {
  if (state_ != State::kPaste) return kIgnored;
  pasteEndMatched_ = 0;
  return kNeedMore;
}

// The Esc key, with what was read after it to be read again.
EscapeResult escapeKey(std::u32string replay = {}) {
  return EscapeResult{EscapeStep::kKey, KeyCode::character(kEsc), std::move(replay)};
}

EscapeResult EscapeParser::timedOut() const {
  if (state_ == State::kEscape) return alt_ ? escapeKey(std::u32string(1, kEscape)) : escapeKey();
  return kIgnored;
}

// Just after an Esc. A second Esc followed by "[" or "O" is Alt with a key whose own sequence
// starts with Esc (some terminals send Alt+Up as "Esc Esc [ A"): that sequence is read and dropped
// with it. Otherwise two Escs together were typed while the reader was busy (during an
// animation): the first is the Esc key, and the second is read again with what came after it.
EscapeResult EscapeParser::feedEscape(char32_t ch) {
  if (ch == kEscape && !alt_) {
    alt_ = true;
    return kNeedMore;
  }
  if (alt_ && ch != U'[' && ch != U'O') return escapeKey(std::u32string{kEscape, ch});
  if (ch == U'[') {
    state_ = State::kCsiStart;
    return kNeedMore;
  }
  if (ch == U'O') {
    state_ = State::kSs3;
    return kNeedMore;
  }
  return kIgnored;  // Alt+key
}

// An Esc inside a CSI or SS3 breaks it off and starts a sequence of its own, so that its bytes
// are not read as typed characters.
EscapeResult EscapeParser::feedCsi(char32_t ch) {
  if (state_ == State::kCsiStart && ch == U'[') {
    state_ = State::kLinuxFunction;
    return kNeedMore;
  }
  state_ = State::kCsi;
  if (isParameterByte(ch)) {
    if (intermediates_ || parameters_.size() == kMaxParameters)
      malformed_ = true;
    else
      parameters_.push_back(static_cast<char>(ch));
    return kNeedMore;
  }
  if (isIntermediateByte(ch)) {
    intermediates_ = true;
    return kNeedMore;
  }
  if (isFinalByte(ch)) return finishCsi(ch);
  if (ch == kEscape) {
    *this = EscapeParser();
    return kNeedMore;
  }
  return kIgnored;
}

// No key the reader knows has intermediate bytes or more than one parameter; a second parameter
// is a modifier (Ctrl-Up is "Esc [ 1 ; 5 A"), and modified keys are ignored.
EscapeResult EscapeParser::finishCsi(char32_t final) {
  if (malformed_ || intermediates_) return kIgnored;
  if (final == U'~' && singleNumber(parameters_) == kPasteStart) {
    state_ = State::kPaste;
    return kNeedMore;
  }
  if (alt_) return kIgnored;
  if (final == U'~') return keyOrIgnored(keyOfNumber(singleNumber(parameters_)));
  if (!parameters_.empty()) return kIgnored;
  return keyOrIgnored(keyOfFinal(kCsiKeys, final));
}

// Older terminals send a modifier as a parameter of SS3 ("Esc O 5 A").
EscapeResult EscapeParser::feedSs3(char32_t ch) {
  if (isParameterByte(ch)) {
    malformed_ = true;
    return kNeedMore;
  }
  if (isFinalByte(ch)) return malformed_ || alt_ ? kIgnored : keyOrIgnored(keyOfFinal(kSs3Keys, ch));
  if (ch == kEscape) {
    *this = EscapeParser();
    return kNeedMore;
  }
  return kIgnored;
}

// Inside a bracketed paste everything is dropped until the end marker; its Esc cannot occur
// inside the marker, so a mismatch restarts the match at that Esc or at nothing.
EscapeResult EscapeParser::feedPaste(char32_t ch) {
  if (ch == kPasteEnd[pasteEndMatched_])
    ++pasteEndMatched_;
  else
    pasteEndMatched_ = ch == kPasteEnd[0] ? 1 : 0;
  return pasteEndMatched_ == kPasteEnd.size() ? kIgnored : kNeedMore;
}

std::optional<KeyCode> keyOfSequence(std::string_view sequence) {
  if (sequence.empty() || sequence.front() != '\x1b') return std::nullopt;
  EscapeParser parser;
  EscapeResult result;
  for (std::size_t i = 1; i < sequence.size() && result.step == EscapeStep::kNeedMore; ++i)
    result = parser.feed(static_cast<unsigned char>(sequence[i]));
  if (result.step == EscapeStep::kNeedMore) result = parser.timedOut();
  if (result.step != EscapeStep::kKey) return std::nullopt;
  return result.key;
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
