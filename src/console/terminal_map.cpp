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

// Control characters with a key of their own. Terminals send DEL or Ctrl-H for Backspace and CR
// or LF for Enter. The other controls of Ctrl-A to Ctrl-Z are character keys of their own value;
// NUL and 28 to 31 are dropped.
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
// in application mode: Enter, the navigation layout of its digits (7 Home, 8 Up, 9 PgUp, 4 Left,
// 6 Right, 1 End, 2 Down, 3 PgDn, 0 Insert; 5 has no key here) and its operator keys.
constexpr std::array<FinalKey, 27> kSs3Keys = {{
    {U'A', ext(scan::kUp)},     {U'B', ext(scan::kDown)}, {U'H', ext(scan::kHome)},   {U'F', ext(scan::kEnd)},
    {U'C', ext(scan::kRight)},  {U'D', ext(scan::kLeft)}, {U't', ext(scan::kLeft)},   {U'v', ext(scan::kRight)},
    {U'p', ext(scan::kInsert)}, {U'P', ext(scan::kF1)},   {U'Q', ext(scan::kF1 + 1)}, {U'R', ext(scan::kF1 + 2)},
    {U'S', ext(scan::kF1 + 3)}, {U'M', chr(kEnter)},      {U'w', ext(scan::kHome)},   {U'x', ext(scan::kUp)},
    {U'y', ext(scan::kPgUp)},   {U'q', ext(scan::kEnd)},  {U'r', ext(scan::kDown)},   {U's', ext(scan::kPgDn)},
    {U'j', chr('*')},           {U'k', chr('+')},         {U'l', chr(',')},           {U'm', chr('-')},
    {U'n', chr('.')},           {U'o', chr('/')},         {U'X', chr('=')},
}};

// "Esc [" and a final byte without parameters: the cursor keys in normal cursor mode.
constexpr std::array<FinalKey, 6> kCsiKeys = {{
    {U'A', ext(scan::kUp)},
    {U'B', ext(scan::kDown)},
    {U'C', ext(scan::kRight)},
    {U'D', ext(scan::kLeft)},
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
constexpr std::array<NumberKey, 13> kTildeKeys = {{
    {2, ext(scan::kInsert)},
    {3, ext(scan::kDelete)},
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
constexpr std::u32string_view kPasteEndMarker = U"\x1b[201~";
constexpr std::size_t kMaxParameters = 16;
constexpr char32_t kEscape = 0x1B;
constexpr char32_t kCtrlL = 12;
// The Ctrl keys that are character keys of their own value: a prompt's editing keys (Ctrl-A,
// Ctrl-E, Ctrl-K, Ctrl-U, Ctrl-W) and the repaint (Ctrl-L). Any other control is dropped, so that
// a stray Ctrl key types nothing at a prompt.
constexpr std::array<std::uint32_t, 6> kCtrlKeys = {1, 5, 11, kCtrlL, 21, 23};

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

std::optional<KeyCode> decodeCharacter(std::uint32_t value) {
  for (const ControlKey& entry : kControlKeys)
    if (entry.value == value) return KeyCode::character(entry.ch);
  if (std::find(kCtrlKeys.begin(), kCtrlKeys.end(), value) != kCtrlKeys.end())
    return KeyCode::character(static_cast<std::uint8_t>(value));
  std::optional<std::uint8_t> byte = unicodeToCp437(static_cast<char32_t>(value));
  if (!byte) return std::nullopt;
  // A symbol of the bytes below 32 is typed as itself, never as the control key of its byte.
  return *byte < 32 ? KeyCode::glyphOf(*byte) : KeyCode::character(*byte);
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

std::optional<KeyCode> decodeKey(char32_t typed) { return decodeCharacter(typed); }

std::optional<std::pair<int, int>> pageCellOf(int termRow, int termColumn, int termRows, int termColumns) {
  if (termRow < 1 || termColumn < 1 || termRow > termRows || termColumn > termColumns) return std::nullopt;
  const PageOrigin origin = pageOrigin(termRows, termColumns);
  const int row = termRow - origin.rowOffset;
  const int column = termColumn - origin.columnOffset;
  if (row < 1 || column < 1 || row > kRows || column > kColumns) return std::nullopt;
  return std::pair{row, column};
}

EscapeResult EscapeParser::feed(char32_t ch) {
  switch (state_) {
    case State::kEscape: return feedEscape(ch);
    case State::kCsiStart:
    case State::kCsi: return feedCsi(ch);
    case State::kLinuxFunction: return alt_ ? kIgnored : keyOrIgnored(keyOfFinal(kLinuxFunctionKeys, ch));
    case State::kSs3: return feedSs3(ch);
    case State::kX10Mouse: return --x10Left_ > 0 ? kNeedMore : kIgnored;
  }
  return kIgnored;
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

// Up to three numbers of at most four digits, split by ";", as an SGR mouse report holds them.
bool readNumbers(std::string_view text, std::array<int, 3>& numbers) {
  std::size_t n = 0;
  for (std::size_t start = 0; n < numbers.size(); ++n) {
    std::size_t end = std::min(text.find(';', start), text.size());
    int number = singleNumber(text.substr(start, end - start));
    if (number < 0) return false;
    numbers[n] = number;
    if (end == text.size()) return n + 1 == numbers.size();
    start = end + 1;
  }
  return false;
}

// An SGR mouse report, "Esc [ <" button ";" column ";" row, then "M" for a press or "m" for a
// release. The button number adds 4, 8 and 16 for Shift, Alt and Ctrl and 32 for a motion; 64 and
// 65 are the wheel. The wheel and the left button's plain press are events; the rest is dropped.
EscapeResult mouseReport(std::string_view parameters, char32_t final) {
  std::array<int, 3> numbers{};
  if (final != U'M' || !readNumbers(parameters, numbers)) return kIgnored;
  const auto [button, column, row] = numbers;
  if (column < 1 || row < 1) return kIgnored;
  std::uint8_t event = 0;
  if (button == 64)
    event = scan::kWheelUp;
  else if (button == 65)
    event = scan::kWheelDown;
  else if (button == 0)
    event = scan::kClick;
  else
    return kIgnored;
  return EscapeResult{EscapeStep::kKey, KeyCode::extended(event), {}, row, column};
}

// No key the reader knows has intermediate bytes or more than one parameter; a second parameter
// is a modifier (Ctrl-Up is "Esc [ 1 ; 5 A"), and modified keys are ignored. A terminal without
// decimal mouse reports sends "Esc [ M" and three bytes: they are read and dropped with it.
EscapeResult EscapeParser::finishCsi(char32_t final) {
  if (malformed_ || intermediates_) return kIgnored;
  if (final == U'~' && singleNumber(parameters_) == kPasteStart) return keyOrIgnored(ext(scan::kPasteBegin));
  if (final == U'M' && parameters_.empty()) {
    state_ = State::kX10Mouse;
    x10Left_ = 3;
    return kNeedMore;
  }
  if (alt_) return kIgnored;
  if (!parameters_.empty() && parameters_.front() == '<')
    return mouseReport(std::string_view(parameters_).substr(1), final);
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

void KeyDecoder::bindSequence(std::string_view sequence, KeyCode key) {
  std::u32string points;
  for (char ch : sequence) points.push_back(static_cast<unsigned char>(ch));
  bound_.emplace_back(std::move(points), key);
}

void KeyDecoder::feed(std::string_view bytes) {
  bytes_.append(bytes);
  decodeUtf8();
}

// Whole characters go on to input_; a character cut short at the end waits in bytes_ for its
// rest. A byte that cannot stand where it stands is dropped.
void KeyDecoder::decodeUtf8() {
  std::size_t i = 0;
  while (i < bytes_.size()) {
    const auto lead = static_cast<unsigned char>(bytes_[i]);
    if (lead < 0x80 || !utf8_) {
      input_.push_back(lead);
      ++i;
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4) {
      ++i;
      continue;
    }
    char32_t point = lead & (0x7F >> length);
    std::size_t k = 1;
    for (; k < length && i + k < bytes_.size(); ++k) {
      const auto next = static_cast<unsigned char>(bytes_[i + k]);
      if ((next & 0xC0) != 0x80) break;
      point = (point << 6) | (next & 0x3F);
    }
    if (k == length) {
      input_.push_back(point);
      i += length;
    } else if (i + k == bytes_.size()) {
      break;  // the rest has not arrived yet
    } else {
      i += k;  // broken off: the bytes so far are dropped, the one that broke it is read again
    }
  }
  bytes_.erase(0, i);
}

std::optional<TerminalKey> KeyDecoder::next() {
  while (keys_.empty() && !input_.empty()) {
    const char32_t ch = input_.front();
    input_.pop_front();
    step(ch);
  }
  if (keys_.empty()) return std::nullopt;
  TerminalKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::step(char32_t ch) {
  if (escape_) {
    keysInput_.push_back(ch);
    finishEscape(escape_->feed(ch));
  } else if (paste_) {
    feedPaste(ch);
  } else if (ch == kEscape) {
    escape_.emplace();
    keysInput_.assign(1, kEscape);
  } else {
    pushTyped(ch);
  }
}

void KeyDecoder::finishEscape(EscapeResult result) {
  if (result.step == EscapeStep::kNeedMore) return;
  escape_.reset();
  if (result.step == EscapeStep::kKey) {
    keys_.push_back(TerminalKey{result.key, result.row, result.column});
    input_.insert(input_.begin(), result.replay.begin(), result.replay.end());
    if (result.key.isScan(scan::kPasteBegin)) paste_ = true;
    return;
  }
  for (const auto& [sequence, key] : bound_)
    if (sequence == keysInput_) keys_.push_back(TerminalKey{key});
}

void KeyDecoder::pushTyped(char32_t ch) {
  if (std::optional<KeyCode> key = decodeCharacter(ch))
    keys_.push_back(TerminalKey{*key, 0, 0, paste_, ch == kCtrlL && !paste_});
}

void KeyDecoder::releaseHeld() {
  for (char32_t held : pasteHeld_) pushTyped(held);
  pasteHeld_.clear();
}

// Inside a paste every code point is a key as typed, but for the end marker: its Esc cannot
// occur inside the marker, so a mismatch gives the held code points as keys and starts again at
// that Esc or at nothing.
void KeyDecoder::feedPaste(char32_t ch) {
  if (ch == kPasteEndMarker[pasteHeld_.size()]) {
    pasteHeld_.push_back(ch);
    if (pasteHeld_.size() < kPasteEndMarker.size()) return;
    pasteHeld_.clear();
    paste_ = false;
    keys_.push_back(TerminalKey{ext(scan::kPasteEnd)});
    return;
  }
  releaseHeld();
  if (ch == kEscape)
    pasteHeld_.assign(1, kEscape);
  else
    pushTyped(ch);
}

void KeyDecoder::timedOut() {
  bytes_.clear();
  if (escape_) {
    finishEscape(escape_->timedOut());
  } else if (paste_ && input_.empty()) {
    releaseHeld();
    paste_ = false;
    keys_.push_back(TerminalKey{ext(scan::kPasteEnd)});
  }
}

void KeyDecoder::discard() {
  bytes_.clear();
  input_.clear();
  keysInput_.clear();
  pasteHeld_.clear();
  escape_.reset();
  paste_ = false;
  keys_.clear();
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
