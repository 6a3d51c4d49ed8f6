/*
 * Tests of the terminal backend: the code page 437 table, the colour, attribute, glyph and key
 * tables, and the ncurses backend itself driven through a pseudo-terminal whose output is
 * captured byte by byte.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/terminal.h"
#include "console/terminal_map.h"
#include "console/terminal_restore.h"
#include "support/pty.h"
#include "support/scoped_env.h"
#include "support/vt_screen.h"

namespace console {
namespace {

std::string utf8(char32_t ch) {
  std::string out;
  appendUtf8(out, ch);
  return out;
}

// ---- code page 437

TEST(Cp437, KnownGlyphs) {
  const std::pair<int, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'}, {0x0D, U'♪'},      {0x10, U'►'}, {0x18, U'↑'},
      {0x19, U'↓'}, {0x1A, U'→'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x41, U'A'},      {0x7E, U'~'}, {0x7F, U'⌂'},
      {0x80, U'Ç'}, {0x82, U'é'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xB3, U'│'},      {0xBA, U'║'}, {0xC4, U'─'},
      {0xC5, U'┼'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xD9, U'┘'}, {0xDA, U'┌'},      {0xDB, U'█'}, {0xE1, U'ß'},
      {0xE3, U'π'}, {0xEC, U'∞'}, {0xF8, U'°'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, glyph] : cases) EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(byte)), glyph) << "byte " << byte;
}

// No byte may reach the terminal as a control character (C0, DEL or C1).
TEST(Cp437, EveryGlyphIsPrintable) {
  for (int b = 0; b < 256; ++b) {
    char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << b;
    if (b >= 1 && b < 32) {
      EXPECT_GT(glyph, 0x7Fu) << "byte " << b << " should be a PC symbol";
    }
  }
}

// Only bytes 0 and 32 share a glyph (the blank, which reads back as 32); every other glyph leads
// back to its byte.
TEST(Cp437, RoundTripOfEveryUniqueGlyph) {
  std::map<char32_t, int> uses;
  for (int b = 0; b < 256; ++b) ++uses[cp437ToUnicode(static_cast<std::uint8_t>(b))];
  EXPECT_EQ(uses[U' '], 2);
  EXPECT_EQ(unicodeToCp437(U' '), std::optional<std::uint8_t>(32));
  for (int b = 0; b < 256; ++b) {
    char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(b));
    if (glyph == U' ') continue;
    ASSERT_EQ(uses[glyph], 1) << "glyph of byte " << b << " is not unique";
    EXPECT_EQ(unicodeToCp437(glyph), std::optional<std::uint8_t>(static_cast<std::uint8_t>(b))) << "byte " << b;
  }
}

TEST(Cp437, CharactersWithoutAByte) {
  for (char32_t ch : {U'\0', U'\t', U'\x1b', U'中', U'€', U'\x80'}) EXPECT_EQ(unicodeToCp437(ch), std::nullopt);
  EXPECT_EQ(unicodeToCp437(U' '), std::optional<std::uint8_t>(32));
}

TEST(Cp437, Utf8Encoding) { EXPECT_EQ(cp437ToUtf8("A\xc4\x01\xff"), "A\xe2\x94\x80\xe2\x98\xba\xc2\xa0"); }

// ---- colours and attributes

TEST(TerminalMap, PcColoursInAnsiOrder) {
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(pcToAnsiColour(pc), ansi[pc]) << "PC colour " << pc;
}

TEST(TerminalMap, AttributeBytes) {
  const std::pair<int, CellColours> cases[] = {
      {0x07, {7, 0, false}}, {0x1F, {15, 1, false}}, {0x4E, {14, 4, false}},
      {0x70, {0, 7, false}}, {0x9C, {12, 1, true}},  {0xF0, {0, 7, true}},
  };
  for (auto [attr, colours] : cases) EXPECT_EQ(decodeAttribute(static_cast<std::uint8_t>(attr)), colours) << attr;
}

// Every colour combination has a pair of its own within the range the backend initialises; with
// 8 colours light grey on black takes pair 0, the pair ncurses starts with.
TEST(TerminalMap, ColourPairsAreDistinct) {
  struct Case {
    int foregroundCount;
    int lowest;
    int highest;
  };
  for (Case c : {Case{16, 1, 128}, Case{8, 0, 63}}) {
    std::set<int> pairs;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < c.foregroundCount; ++fg) {
        int pair = colourPairFor(fg, bg, c.foregroundCount);
        EXPECT_GE(pair, c.lowest);
        EXPECT_LE(pair, c.highest);
        EXPECT_TRUE(pairs.insert(pair).second) << "pair " << pair << " used twice";
      }
    EXPECT_EQ(pairs.size(), static_cast<std::size_t>(8 * c.foregroundCount));
  }
  EXPECT_EQ(colourPairFor(7, 0, 8), 0);
}

// The page stands centred, half of an odd margin below and to the right; a terminal no larger
// than the page in one direction has no offset in it.
TEST(TerminalMap, PageOriginCentresThePage) {
  struct Case {
    int rows, columns;
    PageOrigin origin;
  };
  const Case cases[] = {
      {25, 80, {0, 0}}, {60, 200, {17, 60}}, {61, 201, {18, 60}}, {26, 81, {0, 0}},
      {27, 83, {1, 1}}, {24, 79, {0, 0}},    {24, 200, {0, 60}},  {60, 40, {17, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(pageOrigin(c.rows, c.columns), c.origin) << c.columns << " x " << c.rows;
}

// A mouse report names a terminal cell; the screens get the page cell under it, and nothing for a
// cell of the blank margin around a centred page.
TEST(TerminalMap, MouseCellsAreTakenBackToThePage) {
  struct Case {
    int row, column, rows, columns;
    std::optional<std::pair<int, int>> cell;
  };
  const Case cases[] = {
      {1, 1, 25, 80, std::pair{1, 1}},     {25, 80, 25, 80, std::pair{25, 80}},   {26, 1, 25, 80, std::nullopt},
      {18, 61, 60, 200, std::pair{1, 1}},  {42, 140, 60, 200, std::pair{25, 80}}, {17, 61, 60, 200, std::nullopt},
      {18, 60, 60, 200, std::nullopt},     {43, 100, 60, 200, std::nullopt},      {30, 141, 60, 200, std::nullopt},
      {10, 50, 24, 60, std::pair{10, 50}}, {0, 5, 25, 80, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pageCellOf(c.row, c.column, c.rows, c.columns), c.cell)
        << c.row << "," << c.column << " on " << c.columns << " x " << c.rows;
}

TEST(TerminalMap, ColoursAreLeftOutForNoColorOrFewerThanEight) {
  struct Case {
    const char* noColor;
    int colours;
    bool mono;
  };
  const Case cases[] = {
      {nullptr, 256, false}, {"", 256, false},   {"1", 256, true},    {"0", 8, true},
      {nullptr, 8, false},   {nullptr, 2, true}, {nullptr, -1, true}, {nullptr, -2, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drawsWithoutColour(c.noColor, c.colours), c.mono)
        << "NO_COLOR=" << (c.noColor ? c.noColor : "(unset)") << ", " << c.colours << " colours";
}

// Without colours every kind that one screen shows must still differ from every other kind on
// that screen. The attribute bytes are the ones the screens draw with.
TEST(TerminalMap, MonochromeKeepsEachKindOfAScreenDistinct) {
  struct Kind {
    const char* name;
    std::uint8_t attr;
  };
  const std::vector<Kind> viewer = {
      {"text", 0x03},   {"heading", 0x0e},     {"~ text", 0x0a},         {"` text", 0x0c},
      {"^ text", 0x0f}, {"marked line", 0x13}, {"find highlight", 0x1a}, {"best rating", 0x8f},
  };
  const std::vector<Kind> lists = {
      {"entry", 0x07}, {"section", 0x0e},    {"bar", 0x17},   {"bar on a section", 0x1e},
      {"title", 0x09}, {"page arrow", 0x81}, {"error", 0x0c},
  };
  auto bits = [](MonoLook m) { return m.bold | m.underline << 1 | m.reverse << 2 | m.blink << 3; };
  for (const auto* screen : {&viewer, &lists})
    for (std::size_t i = 0; i < screen->size(); ++i)
      for (std::size_t j = i + 1; j < screen->size(); ++j)
        EXPECT_NE(bits(monoLookOf((*screen)[i].attr)), bits(monoLookOf((*screen)[j].attr)))
            << (*screen)[i].name << " and " << (*screen)[j].name << " look the same";
  // Text is plain; whatever has a background of its own is in reverse; blink stays blink.
  EXPECT_EQ(monoLookOf(0x03), MonoLook{});
  for (int attr : {0x13, 0x1a, 0x17, 0x70, 0x4e})
    EXPECT_TRUE(monoLookOf(static_cast<std::uint8_t>(attr)).reverse) << attr;
  EXPECT_TRUE(monoLookOf(0x81).blink);
  EXPECT_FALSE(monoLookOf(0x01).blink);
}

TEST(TerminalMap, EnlargeRequestFitsAndNamesBothSizes) {
  struct Case {
    int rows, columns;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {24, 80, {"Please enlarge the terminal to 80 x 25. It is 80 x 24."}},
      {20, 54, {"Please enlarge the terminal to 80 x 25. It is 54 x 20."}},
      {20, 53, {"Please enlarge the terminal to 80 x 25.", "It is 53 x 20."}},
      {1, 53, {"Please enlarge the terminal to 80 x 25. It is 53 x 1."}},
      {1, 52, {"Enlarge to 80 x 25, it is 52 x 1"}},
      {25, 20, {"Enlarge to 80 x 25,", "it is 20 x 25"}},
      {1, 22, {"Need 80x25, have 22x1"}},
      {1, 20, {"20x1<80x25"}},
      {25, 18, {"Need 80x25", "have 18x25"}},
      {2, 10, {"Need 80x25", "have 10x2"}},
      {10, 5, {"need", "80x25", "have", "5x10"}},
      {1, 10, {"10x1<80x25"}},
      {1, 1, {"!"}},
      {3, 4, {"!"}},
  };
  for (const Case& c : cases) EXPECT_EQ(enlargeRequest(c.rows, c.columns), c.lines) << c.columns << " x " << c.rows;
  // Every size smaller than the page shows something, within the terminal.
  for (int rows = 1; rows <= 30; ++rows)
    for (int columns = 1; columns <= 100; ++columns) {
      if (rows >= kRows && columns >= kColumns) continue;
      std::vector<std::string> lines = enlargeRequest(rows, columns);
      ASSERT_FALSE(lines.empty()) << columns << " x " << rows;
      EXPECT_LE(lines.size(), static_cast<std::size_t>(rows)) << columns << " x " << rows;
      for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
    }
}

// ---- keys

TEST(TerminalMap, KeyDecoding) {
  using K = std::optional<KeyCode>;
  auto chr = [](int c) { return K(KeyCode::character(static_cast<std::uint8_t>(c))); };
  auto glyph = [](int c) { return K(KeyCode::glyphOf(static_cast<std::uint8_t>(c))); };
  const std::pair<char32_t, K> cases[] = {
      {13, chr(13)},
      {10, chr(13)},
      {27, chr(27)},
      {127, chr(8)},
      {8, chr(8)},
      {9, chr(9)},
      {'a', chr('a')},
      {'Z', chr('Z')},
      {' ', chr(' ')},
      {0xE9, chr(0x82)},  // é
      {0x2500, chr(0xC4)},
      // The symbols of the bytes below 32 are glyph keys, never the control keys of their bytes.
      {0x263A, glyph(1)},   // ☺, Ctrl-A's byte
      {0x263B, glyph(2)},   // ☻
      {0x25D8, glyph(8)},   // ◘, Backspace's
      {0x25CB, glyph(9)},   // ○, Tab's
      {0x266A, glyph(13)},  // ♪, Enter's
      {0x00A7, glyph(21)},  // §, Ctrl-U's
      {0x2190, glyph(27)},  // ←, Esc's
      {0x2302, chr(127)},   // ⌂: no key has byte 127 (DEL is Backspace)
      // A prompt's editing keys and the repaint are character keys of their own value (Tab,
      // Ctrl-H and Enter as above).
      {1, chr(1)},
      {5, chr(5)},
      {11, chr(11)},
      {12, chr(12)},
      {21, chr(21)},
      {23, chr(23)},
      // Dropped: the other controls, and characters without a PC glyph.
      {2, K()},
      {26, K()},
      {0, K()},
      {28, K()},
      {31, K()},
      {0x4E2D, K()},
  };
  for (auto [typed, expected] : cases) EXPECT_EQ(decodeKey(typed), expected) << "value " << std::uint32_t(typed);
}

// ---- escape sequences

// What a parser made of the code points after an Esc: the result, how many code points it took
// to decide, and whether it needed the timeout.
struct Parsed {
  EscapeResult result;
  std::size_t used = 0;
  bool timedOut = false;
};

Parsed parseAfterEscape(std::u32string_view input) {
  EscapeParser parser;
  for (std::size_t i = 0; i < input.size(); ++i) {
    EscapeResult result = parser.feed(input[i]);
    if (result.step != EscapeStep::kNeedMore) return {result, i + 1, false};
  }
  return {parser.timedOut(), input.size(), true};
}

std::string printable(std::u32string_view input) {
  std::string out = "ESC ";
  for (char32_t ch : input)
    out += ch == 0x1B ? std::string("ESC ") : ch < 0x20 ? "^" + std::to_string(int(ch)) + " " : utf8(ch);
  return out;
}

// Every case is decided exactly on its last code point, or (marked) only when nothing more comes.
TEST(EscapeParser, SequencesAreOneKeyOrIgnoredWhole) {
  auto key = [](KeyCode k) { return EscapeResult{EscapeStep::kKey, k, {}}; };
  auto ext = [&](std::uint8_t s) { return key(KeyCode::extended(s)); };
  auto chr = [&](char c) { return key(KeyCode::character(static_cast<std::uint8_t>(c))); };
  // A mouse event with the terminal's cell (row, column).
  auto mouse = [](std::uint8_t s, int row, int column) {
    return EscapeResult{EscapeStep::kKey, KeyCode::extended(s), {}, row, column};
  };
  const EscapeResult ignored{EscapeStep::kIgnore, {}, {}};
  constexpr bool kTimeout = true;
  struct Case {
    std::u32string_view afterEscape;
    EscapeResult expected;
    bool byTimeout = false;
  };
  const Case cases[] = {
      // A lone Esc is Esc, once the escape delay has passed.
      {U"", chr(27), kTimeout},
      // The cursor keys and Home and End in both cursor modes, and the VT220 editing keys.
      {U"[A", ext(scan::kUp)},
      {U"[B", ext(scan::kDown)},
      {U"[C", ext(scan::kRight)},
      {U"[D", ext(scan::kLeft)},
      {U"OC", ext(scan::kRight)},
      {U"OD", ext(scan::kLeft)},
      {U"[2~", ext(scan::kInsert)},
      {U"[3~", ext(scan::kDelete)},
      {U"[H", ext(scan::kHome)},
      {U"[F", ext(scan::kEnd)},
      {U"OA", ext(scan::kUp)},
      {U"OB", ext(scan::kDown)},
      {U"OH", ext(scan::kHome)},
      {U"OF", ext(scan::kEnd)},
      {U"[1~", ext(scan::kHome)},
      {U"[7~", ext(scan::kHome)},
      {U"[4~", ext(scan::kEnd)},
      {U"[8~", ext(scan::kEnd)},
      {U"[5~", ext(scan::kPgUp)},
      {U"[6~", ext(scan::kPgDn)},
      // F1 to F5 in the three numberings.
      {U"OP", ext(59)},
      {U"OQ", ext(60)},
      {U"OR", ext(61)},
      {U"OS", ext(62)},
      {U"[11~", ext(59)},
      {U"[12~", ext(60)},
      {U"[13~", ext(61)},
      {U"[14~", ext(62)},
      {U"[15~", ext(63)},
      {U"[[A", ext(59)},
      {U"[[B", ext(60)},
      {U"[[C", ext(61)},
      {U"[[D", ext(62)},
      {U"[[E", ext(63)},
      // The keypad in application mode: Enter, the navigation digits, the operator keys.
      {U"OM", chr(13)},
      {U"Ow", ext(scan::kHome)},
      {U"Ox", ext(scan::kUp)},
      {U"Oy", ext(scan::kPgUp)},
      {U"Oq", ext(scan::kEnd)},
      {U"Or", ext(scan::kDown)},
      {U"Os", ext(scan::kPgDn)},
      {U"Ot", ext(scan::kLeft)},
      {U"Ov", ext(scan::kRight)},
      {U"Op", ext(scan::kInsert)},
      {U"Ou", ignored},
      {U"Oj", chr('*')},
      {U"Ok", chr('+')},
      {U"Ol", chr(',')},
      {U"Om", chr('-')},
      {U"On", chr('.')},
      {U"Oo", chr('/')},
      {U"OX", chr('=')},
      // Complete sequences without a key of the reader's.
      {U"[99~", ignored},
      {U"[Z", ignored},
      {U"[3;5~", ignored},
      {U"[1;2D", ignored},
      {U"[?1;2c", ignored},
      {U"[201~", ignored},
      {U"[12345~", ignored},
      {U"[ q", ignored},
      {U"[1 ~", ignored},
      // Keys with a modifier.
      {U"[1;5A", ignored},
      {U"[1;2B", ignored},
      {U"[1;3H", ignored},
      {U"[5;5~", ignored},
      {U"O5A", ignored},
      {U"O1;5P", ignored},
      // Alt with a character, with Enter, with a key that is itself a sequence.
      {U"x", ignored},
      {U"\r", ignored},
      {U"\x1b[A", ignored},
      {U"\x1bOM", ignored},
      {U"\x1b[5~", ignored},
      {U"\x1b[[A", ignored},
      // Cut short: by the timeout, by a control character; an Esc begins a sequence of its own.
      {U"[", ignored, kTimeout},
      {U"O", ignored, kTimeout},
      {U"[1;5", ignored, kTimeout},
      {U"[7$", ignored, kTimeout},
      {U"[[", ignored, kTimeout},
      {U"[1\r", ignored},
      {U"O\x7f", ignored},
      {U"[1\x1bOA", ext(scan::kUp)},
      {U"O\x1b[B", ext(scan::kDown)},
      {U"[1\x1b", chr(27), kTimeout},
      // The start marker of a bracketed paste, with Alt or without; an end marker on its own.
      {U"[200~", ext(scan::kPasteBegin)},
      {U"\x1b[200~", ext(scan::kPasteBegin)},
      {U"[200;1~", ignored},
      // Mouse reports: "<" button ";" column ";" row, M pressed or m released. The wheel and a
      // plain left press are events with their cell; releases, motion, the other buttons and
      // presses with Shift, Alt or Ctrl are dropped whole, as are reports that are cut short or
      // malformed.
      {U"[<64;10;5M", mouse(scan::kWheelUp, 5, 10)},
      {U"[<65;1;25M", mouse(scan::kWheelDown, 25, 1)},
      {U"[<0;80;1M", mouse(scan::kClick, 1, 80)},
      {U"[<0;200;60M", mouse(scan::kClick, 60, 200)},
      {U"[<0;80;1m", ignored},
      {U"[<1;3;3M", ignored},
      {U"[<2;3;3M", ignored},
      {U"[<32;3;3M", ignored},
      {U"[<35;3;3M", ignored},
      {U"[<4;3;3M", ignored},
      {U"[<16;3;3M", ignored},
      {U"[<68;3;3M", ignored},
      {U"[<66;3;3M", ignored},
      {U"[<0;0;3M", ignored},
      {U"[<0;3M", ignored},
      {U"[<0;3;3;3M", ignored},
      {U"[<0;;3M", ignored},
      {U"[<0;12345;3M", ignored},
      {U"[<0;3;3", ignored, kTimeout},
      {U"[<0;3\r", ignored},
      {U"\x1b[<0;3;3M", ignored},
      // A mouse report from a terminal that ignores the decimal form: three bytes after "Esc [ M".
      {U"[M !!", ignored},
      {U"[M\x60\x21\x21", ignored},
      {U"[M !", ignored, kTimeout},
      // Two or three Escs typed ahead: the first is the Esc key, the rest is read again.
      {U"\x1b", {EscapeStep::kKey, chr(27).key, U"\x1b"}, kTimeout},
      {U"\x1bx", {EscapeStep::kKey, chr(27).key, U"\x1bx"}},
      {U"\x1b\x1b", {EscapeStep::kKey, chr(27).key, U"\x1b\x1b"}},
  };
  for (const Case& c : cases) {
    Parsed parsed = parseAfterEscape(c.afterEscape);
    EXPECT_EQ(parsed.result, c.expected) << printable(c.afterEscape);
    EXPECT_EQ(parsed.used, c.afterEscape.size()) << printable(c.afterEscape) << ": decided too early";
    EXPECT_EQ(parsed.timedOut, c.byTimeout) << printable(c.afterEscape);
  }
}

// ---- bytes into keys

// What a decoder makes of `chunks`, each fed as one read from the terminal; an empty chunk is a
// quiet spell as long as the decoder's patience (it times out when it holds a partial key). The
// last element says whether a key was still partial at the end.
struct Decoded {
  std::vector<TerminalKey> keys;
  bool partial = false;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

Decoded decode(KeyDecoder& decoder, std::initializer_list<std::string_view> chunks) {
  Decoded out;
  for (std::string_view chunk : chunks) {
    if (chunk.empty()) {
      if (decoder.partial()) decoder.timedOut();
    } else {
      decoder.feed(chunk);
    }
    while (std::optional<TerminalKey> key = decoder.next()) out.keys.push_back(*key);
  }
  out.partial = decoder.partial();
  return out;
}

std::ostream& operator<<(std::ostream& os, const Decoded& decoded) {
  for (const TerminalKey& k : decoded.keys)
    os << (k.key.ch ? "c" + std::to_string(k.key.ch) : "s" + std::to_string(k.key.scan))
       << (k.row ? "@" + std::to_string(k.row) + "," + std::to_string(k.column) : "") << (k.pasted ? "p" : "")
       << (k.repaint ? "r" : "") << (k.key.glyph ? "g" : "") << " ";
  return os << (decoded.partial ? "(partial)" : "");
}

TerminalKey typed(int ch) { return TerminalKey{KeyCode::character(static_cast<std::uint8_t>(ch))}; }
TerminalKey pasted(int ch) { return TerminalKey{KeyCode::character(static_cast<std::uint8_t>(ch)), 0, 0, true}; }
TerminalKey glyph(int ch) { return TerminalKey{KeyCode::glyphOf(static_cast<std::uint8_t>(ch))}; }
TerminalKey pastedGlyph(int ch) { return TerminalKey{KeyCode::glyphOf(static_cast<std::uint8_t>(ch)), 0, 0, true}; }
TerminalKey extended(std::uint8_t s) { return TerminalKey{KeyCode::extended(s)}; }
const TerminalKey kBegin = extended(scan::kPasteBegin);
const TerminalKey kRepaint{KeyCode::character(12), 0, 0, false, true};
const TerminalKey kEnd = extended(scan::kPasteEnd);

TEST(KeyDecoder, ReadsAreKeysWhereverTheyAreCut) {
  constexpr std::string_view kQuiet = "";
  struct Case {
    const char* what;
    std::initializer_list<std::string_view> chunks;
    Decoded expected;
  };
  const Case cases[] = {
      {"controls, a stray Ctrl-B and Ctrl-Z dropped",
       {"a\x01\x02\x05\x0b\x0c\x15\x17\x1a"},
       {{typed('a'), typed(1), typed(5), typed(11), kRepaint, typed(21), typed(23)}}},
      {"glyphs of control keys' bytes typed: ♀ (Ctrl-L's), ☺, ♪ and ←, also pasted",
       {"\xe2\x99\x80\xe2\x98\xba\xe2\x99\xaa\xe2\x86\x90\x1b[200~\xe2\x98\xba\xe2\x99\xaa\x1b[201~"},
       {{glyph(12), glyph(1), glyph(13), glyph(27), kBegin, pastedGlyph(1), pastedGlyph(13), kEnd}}},
      {"Enter, Tab, Backspace; dropped controls",
       {"\r\n\t\x7f\x08\x00\x1c\x1f"},
       {{typed(13), typed(13), typed(9), typed(8), typed(8)}}},
      {"UTF-8 across reads", {"\xc3", "\xa9\xe2\x94", "\x80"}, {{typed(0x82), typed(0xC4)}}},
      {"UTF-8 broken off", {"\xc3x\xa9y\xe2\x94"}, {{typed('x'), typed('y')}, true}},
      {"UTF-8 cut short", {"\xe2\x94", kQuiet, "q"}, {{typed('q')}}},
      {"a sequence across reads", {"\x1b", "[", "A\x1bO", "B"}, {{extended(scan::kUp), extended(scan::kDown)}}},
      {"several keys in one read",
       {"\x1b[D\x1b[C\x1b[3~x"},
       {{extended(scan::kLeft), extended(scan::kRight), extended(scan::kDelete), typed('x')}}},
      {"Esc alone", {"\x1b"}, {{}, true}},
      {"Esc, once quiet", {"\x1b", kQuiet, "x"}, {{typed(27), typed('x')}}},
      {"two Escs typed ahead", {"\x1b\x1b", kQuiet, kQuiet}, {{typed(27), typed(27)}}},
      {"Esc, Esc, key", {"\x1b\x1b[B"}, {}},
      {"a mouse report", {"\x1b[<0;7;", "3M"}, {{TerminalKey{KeyCode::extended(scan::kClick), 3, 7}}}},
      {"a paste",
       {"\x1b[200~ab\r\x01\x0c\x1b[A\x1b[201~q"},
       {{kBegin, pasted('a'), pasted('b'), pasted(13), pasted(1), pasted(12), pasted(27), pasted('['), pasted('A'),
         kEnd, typed('q')}}},
      {"a paste of UTF-8", {"\x1b[200~\xc3\xa9\xe4\xb8\xad\x1b[201~"}, {{kBegin, pasted(0x82), kEnd}}},
      {"a paste cut between reads", {"\x1b[2", "00~x\x1b[20", "1", "~"}, {{kBegin, pasted('x'), kEnd}}},
      {"near-misses of the end marker",
       {"\x1b[200~\x1b[20\x1b[2011~\x1b\x1b[201~"},
       {{kBegin, pasted(27), pasted('['), pasted('2'), pasted('0'), pasted(27), pasted('['), pasted('2'), pasted('0'),
         pasted('1'), pasted('1'), pasted('~'), pasted(27), kEnd}}},
      {"a paste that is empty", {"\x1b[200~\x1b[201~"}, {{kBegin, kEnd}}},
      {"a paste open", {"\x1b[200~lo"}, {{kBegin, pasted('l'), pasted('o')}, true}},
      {"a paste whose end never comes",
       {"\x1b[200~l\x1b[20", kQuiet, "q"},
       {{kBegin, pasted('l'), pasted(27), pasted('['), pasted('2'), pasted('0'), kEnd, typed('q')}}},
      {"an end marker alone", {"\x1b[201~q"}, {{typed('q')}}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    EXPECT_EQ(decode(decoder, c.chunks), c.expected) << c.what;
  }
}

// A paste waits long for its next byte, a sequence only the escape delay.
TEST(KeyDecoder, PatienceAndDiscard) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.holding());
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.patienceMs(), kEscapeDelayMs);
  decoder.feed("[200~ab");
  EXPECT_EQ(decoder.next(), kBegin);
  EXPECT_EQ(decoder.patienceMs(), kPasteQuietMs);
  EXPECT_TRUE(decoder.holding());
  decoder.discard();
  EXPECT_FALSE(decoder.holding());
  EXPECT_EQ(decode(decoder, {"q"}), Decoded{{typed('q')}});
}

// Other locales: one byte is one character, read as Latin-1.
TEST(KeyDecoder, WithoutUtf8EachByteIsACharacter) {
  KeyDecoder decoder(false);
  // § (0xA7) is the glyph of byte 21, not Ctrl-U.
  EXPECT_EQ(decode(decoder, {"\xe9\xc4\xa7q"}), (Decoded{{typed(0x82), typed(0x8E), glyph(21), typed('q')}}));
}

// A sequence the terminal's description binds to a key counts where the parser would drop it.
TEST(KeyDecoder, BoundSequences) {
  KeyDecoder decoder;
  decoder.bindSequence(
      "\x1b"
      "A",
      KeyCode::extended(scan::kUp));
  EXPECT_EQ(decode(decoder, {"\x1b"
                             "A\x1b"
                             "B\x1b[A"}),
            (Decoded{{extended(scan::kUp), extended(scan::kUp)}}));
}

// The strings a terminfo entry binds to ncurses' own key codes read as the same bytes typed.
TEST(EscapeParser, KeysOfBoundSequences) {
  using K = std::optional<KeyCode>;
  const std::pair<std::string_view, K> cases[] = {
      {"\x1bOr", KeyCode::extended(scan::kDown)},
      {"\x1bOx", KeyCode::extended(scan::kUp)},
      {"\x1bOk", KeyCode::character('+')},
      {"\x1b[5~", KeyCode::extended(scan::kPgUp)},
      {"\x1b[1;5A", K()},
      {"\x1bOu", K()},
      {"\x1b[1;5", K()},
      {"\x7f", K()},
      {"", K()},
  };
  for (auto [sequence, expected] : cases) EXPECT_EQ(keyOfSequence(sequence), expected) << sequence.substr(1);
}

// ---- glyph fallbacks and line mode

TEST(TerminalMap, GlyphFallbacks) {
  const std::pair<char32_t, char> ascii[] = {
      {U'─', '-'}, {U'═', '-'}, {U'│', '|'}, {U'║', '|'}, {U'┌', '+'},      {U'╝', '+'},
      {U'┼', '+'}, {U'↑', '^'}, {U'▲', '^'}, {U'↓', 'v'}, {U'←', '<'},      {U'►', '>'},
      {U'█', '#'}, {U'A', 'A'}, {U'é', '?'}, {U'☺', '?'}, {U'\u00A0', ' '},
  };
  for (auto [glyph, expected] : ascii) EXPECT_EQ(asciiFallback(glyph), expected) << static_cast<int>(glyph);
  EXPECT_EQ(lineArtOf(U'╔'), LineArt::kUpperLeft);
  EXPECT_EQ(lineArtOf(U'┤'), LineArt::kTeeLeft);
  EXPECT_EQ(lineArtOf(U'↓'), LineArt::kArrowDown);
  EXPECT_EQ(lineArtOf(U'é'), LineArt::kNone);
  EXPECT_EQ(lineArtOf(U'-'), LineArt::kNone);
}

TEST(TerminalMap, LineModeText) {
  EXPECT_EQ(lineModeText("ab\xc4\n\x18", true), "ab" + utf8(U'─') + "\n" + utf8(U'↑'));
  EXPECT_EQ(lineModeText("ab\xc4\n\x18\x82", false), "ab-\n^?");
}

// Whatever the page holds, line mode writes no control byte but the line end.
TEST(TerminalMap, LineModeWritesNoControlBytes) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != '\n') all.push_back(static_cast<char>(b));
  for (bool utf : {true, false})
    for (char ch : lineModeText(all, utf)) {
      auto byte = static_cast<unsigned char>(ch);
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << int(byte) << (utf ? " (UTF-8)" : " (ASCII)");
    }
}

TEST(TerminalMap, PaddingIsRemoved) {
  EXPECT_EQ(withoutPadding("\x1b[m\x0f$<2>"), "\x1b[m\x0f");
  EXPECT_EQ(withoutPadding("a$<5*/>b$<1>"), "ab");
  EXPECT_EQ(withoutPadding("cost $5"), "cost $5");
  EXPECT_EQ(withoutPadding("$<unclosed"), "$<unclosed");
}

// The terminal type is judged before any screen exists; a refused one names its reason.
TEST(TerminalType, OnlyAKnownTypeWithCursorAddressingCanBeDriven) {
  const struct {
    const char* term;  // null: TERM unset
    const char* reason;
  } cases[] = {
      {"xterm-256color", ""},
      {"dumb", "TERM=dumb has no cursor addressing"},
      {"no-such-terminal", "TERM=no-such-terminal has no usable entry in the terminal database"},
      {"\x1b[31m", "TERM=?[31m has no usable entry in the terminal database"},
      {"", "TERM is not set"},
      {nullptr, "TERM is not set"},
  };
  for (const auto& c : cases) {
    if (c.term)
      setenv("TERM", c.term, 1);
    else
      unsetenv("TERM");
    EXPECT_EQ(TerminalBackend::whyNotDrivable(), c.reason) << (c.term ? c.term : "(unset)");
  }
  setenv("TERM", "xterm-256color", 1);
}

// ---- the backend on a pseudo-terminal

// A backend asked to enter full screen on a type it cannot drive (the start-up check was passed
// over, or the terminal database changed since) refuses with its reason, and can still be
// destroyed (the screen it opened to find out is given back on the way).
TEST(TerminalType, EnteringFullScreenOnAnUndrivableTypeIsRefusedCleanly) {
  support::ScopedEnv term("TERM", "dumb");
  support::Pty pty;
  {
    TerminalBackend backend(pty.slave(), pty.slave());
    EXPECT_THROW(backend.enterFullScreen(), std::runtime_error);
  }
}

using support::Pty;

void putText(Page& page, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char ch : text) page.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), attr};
}

Page samplePage() {
  Page page;
  page.fill(Cell{32, 0x17});
  putText(page, 1, 1, std::string(80, '\xc4'), 0x1F);
  putText(page, 1, 30, " Sample page ", 0x1E);
  putText(page, 12, 5, "marker-12", 0x70);
  putText(page, 20, 5, "marker-20", 0x4E);
  return page;
}

class TerminalOnPty : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
  }
  void SetUp() override {
    backend_.enterFullScreen();
    if (!backend_.utf8()) GTEST_SKIP() << "no UTF-8 locale available";
    backend_.present(page_, 12, 14, false);
    initial_ = pty_.take();
  }

  Pty pty_;
  TerminalBackend backend_{pty_.slave(), pty_.slave()};
  Page page_ = samplePage();
  std::string initial_;
};

TEST_F(TerminalOnPty, FirstPresentShowsThePageOnTheAlternateScreen) {
  EXPECT_NE(initial_.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(initial_.find(kBracketedPasteOn), std::string::npos);
  EXPECT_NE(initial_.find("marker-20"), std::string::npos);
  EXPECT_NE(initial_.find(" Sample page "), std::string::npos);
  EXPECT_NE(initial_.find(utf8(U'─')), std::string::npos);
}

// The cases that matter: a bar or mark moving with the cursor hidden, and a character typed at a
// visible cursor, which then stands just after it.
TEST_F(TerminalOnPty, OneCellChangeCostsFewBytes) {
  page_.at(7, 40) = Cell{0x03, 0x4E};
  backend_.present(page_, 12, 14, false);
  std::string hidden = pty_.take();
  EXPECT_LT(hidden.size(), 40u);
  EXPECT_NE(hidden.find(utf8(U'♥')), std::string::npos);

  backend_.present(page_, 12, 14, true);  // showing the cursor is a one-time cost
  pty_.take();
  page_.at(12, 14) = Cell{0x18, 0x0F};
  backend_.present(page_, 12, 15, true);
  std::string typed = pty_.take();
  EXPECT_LT(typed.size(), 40u);
  EXPECT_NE(typed.find(utf8(U'↑')), std::string::npos);

  // The same page again writes nothing.
  backend_.present(page_, 12, 15, true);
  EXPECT_EQ(pty_.take(), "");
}

// A page of the article viewer showing lines `first` to `first + 20` of a long article on rows 3
// to 23 in cyan on black, between a two-row header and a two-row footer whose status text names
// the first line.
Page viewerPage(int first) {
  Page page;
  page.fill(Cell{32, 0x03});
  putText(page, 1, 1, std::string(80, ' '), 0x1F);
  putText(page, 1, 30, "Pelliwax Issue 87", 0x1E);
  putText(page, 2, 1, std::string(80, '\xcd'), 0x0B);
  for (int r = 3; r <= 23; ++r) {
    int line = first + r - 3;
    std::string text = "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog again";
    putText(page, r, 1, text.substr(0, static_cast<std::size_t>(40 + line * 7 % 40)), 0x03);
  }
  putText(page, 24, 1, std::string(80, '\xc4'), 0x0B);
  putText(page, 25, 1, std::string(80, ' '), 0x70);
  putText(page, 25, 2, "Esc Back  PgUp PgDn Home End", 0x70);
  std::string status = " Line " + std::string(first < 10 ? " " : "") + std::to_string(first) + " of 60 ";
  putText(page, 25, 62, status, 0x71);
  return page;
}

// Whether the modelled terminal shows `page`: every glyph, every background, and the foreground
// of every cell that is not blank. One message per row that differs.
// The page may stand at an origin on a larger terminal.
void expectShows(const support::VtScreen& terminal, const Page& page, const char* when, PageOrigin at = {}) {
  for (int r = 1; r <= kRows; ++r) {
    std::string expected;
    for (int c = 1; c <= kColumns; ++c) appendUtf8(expected, cp437ToUnicode(page.at(r, c).ch));
    std::string shownRow;
    for (int c = 1; c <= kColumns; ++c) appendUtf8(shownRow, terminal.at(r + at.rowOffset, c + at.columnOffset).glyph);
    EXPECT_EQ(shownRow, expected) << when << ", row " << r;
    for (int c = 1; c <= kColumns; ++c) {
      CellColours colours = decodeAttribute(page.at(r, c).attr);
      const support::VtScreen::Cell& shown = terminal.at(r + at.rowOffset, c + at.columnOffset);
      bool right = shown.background == pcToAnsiColour(colours.background) &&
                   (shown.glyph == U' ' || shown.foreground == pcToAnsiColour(colours.foreground));
      if (!right) {
        ADD_FAILURE() << when << ": colours of row " << r << " column " << c << ": " << shown.foreground << " on "
                      << shown.background;
        break;
      }
    }
  }
}

// The viewer redraws rows 3 to 23 after each key. Scrolled by one line, that must reach the
// terminal as a scroll and one new row (ncurses finds the moved rows and scrolls the region),
// not as 21 rows; replaced by the next page, as the rows. Either way the terminal must then show
// the page: the bytes go through a model of the terminal.
TEST_F(TerminalOnPty, ViewerScrollIsAScrollPlusOneRowAndLeavesThePageShown) {
  support::VtScreen terminal(kRows, kColumns);
  terminal.feed(initial_);
  expectShows(terminal, page_, "first present");
  Page page = viewerPage(5);
  backend_.present(page, kRows, 1, false);
  terminal.feed(pty_.take());
  expectShows(terminal, page, "viewer shown");

  page = viewerPage(6);
  backend_.present(page, kRows, 1, false);
  std::string scroll = pty_.take();
  terminal.feed(scroll);
  expectShows(terminal, page, "one line scrolled");

  page = viewerPage(27);
  backend_.present(page, kRows, 1, false);
  std::string pageDown = pty_.take();
  terminal.feed(pageDown);
  expectShows(terminal, page, "next page");

  EXPECT_LT(scroll.size(), 400u);
  EXPECT_LT(scroll.size() * 4, pageDown.size()) << "the scroll cost " << scroll.size() << " bytes";
  EXPECT_NE(scroll.find("line 26: the quick"), std::string::npos) << "the new bottom row is not written whole";
  for (const std::string& sequence : terminal.unknown())
    ADD_FAILURE() << "sequence the model does not know: " << sequence;
}

// The viewer scrolled back up by one line reaches the terminal as a reverse scroll and one row,
// and the page is shown exactly, also after a line comes in at the bottom again.
TEST_F(TerminalOnPty, ViewerScrollUpIsAReverseScrollPlusOneRow) {
  support::VtScreen terminal(kRows, kColumns);
  terminal.feed(initial_);
  for (int first : {10, 9, 8, 9, 10}) {
    Page page = viewerPage(first);
    backend_.present(page, kRows, 1, false);
    std::string bytes = pty_.take();
    terminal.feed(bytes);
    expectShows(terminal, page, ("lines from " + std::to_string(first)).c_str());
    if (first == 9 && bytes.find("\x1bM") != std::string::npos) {
      EXPECT_LT(bytes.size(), 150u) << "a scroll and one row";
      EXPECT_NE(bytes.find("line 9: the quick"), std::string::npos);
    }
    // With the region already set, one move to where the incoming row is drawn, made before the
    // reverse feed (which keeps the column), and the row's text right after the feed.
    if (first == 8) {
      const std::string before = bytes.substr(0, bytes.find("line 8"));
      EXPECT_TRUE(before.ends_with("\x1b[3H\x1bM")) << "before the row's text: " << testing::PrintToString(before);
    }
  }
  for (const std::string& sequence : terminal.unknown())
    ADD_FAILURE() << "sequence the model does not know: " << sequence;
}

// A wheel notch moves the viewer by three lines: shifts of two and three lines either way reach the
// terminal as scrolls and the rows that came in, and the page is then shown exactly.
TEST_F(TerminalOnPty, ViewerShiftsOfAFewLinesAreScrolls) {
  support::VtScreen terminal(kRows, kColumns);
  terminal.feed(initial_);
  backend_.present(viewerPage(10), kRows, 1, false);
  terminal.feed(pty_.take());
  for (int first : {13, 16, 14, 11, 8}) {
    const Page page = viewerPage(first);
    backend_.present(page, kRows, 1, false);
    const std::string bytes = pty_.take();
    terminal.feed(bytes);
    const std::string when = "lines from " + std::to_string(first);
    expectShows(terminal, page, when.c_str());
    // Redrawn instead, the shifted rows cost about 400 bytes here.
    EXPECT_LT(bytes.size(), 300u) << when << ": a scroll and the rows that came in";
  }
  for (const std::string& sequence : terminal.unknown())
    ADD_FAILURE() << "sequence the model does not know: " << sequence;
}

// A terminal of the reader's size and type, without looking at the environment's.
class TerminalWrites : public ::testing::Test {
 protected:
  support::ScopedEnv term_{"TERM", "xterm-256color"};
  support::ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
  support::ScopedEnv lines_{"LINES", "25"};
  support::ScopedEnv columns_{"COLUMNS", "80"};
};

// Whatever a present changes, it reaches the terminal as one write(). The output side is a
// socket that keeps each write a message of its own; the keyboard is a pseudo-terminal.
TEST_F(TerminalWrites, OnePresentIsOneWrite) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
  Pty keyboard;
  auto messages = [&] {
    int count = 0;
    char buffer[65536];
    while (recv(sockets[0], buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++count;
    return count;
  };
  {
    TerminalBackend backend(keyboard.slave(), sockets[1]);
    backend.enterFullScreen();
    messages();
    const struct {
      const char* name;
      Page page;
      int cursorRow;
      bool cursorVisible;
      int writes;
    } steps[] = {
        {"the first page", samplePage(), 12, false, 1},      {"the same page", samplePage(), 12, false, 0},
        {"a viewer page", viewerPage(5), 25, false, 1},      {"scrolled down a line", viewerPage(6), 25, false, 1},
        {"scrolled up a line", viewerPage(5), 25, false, 1}, {"the next page", viewerPage(26), 25, false, 1},
        {"the cursor shown", viewerPage(26), 4, true, 1},    {"the cursor moved", viewerPage(26), 5, true, 1},
    };
    for (const auto& step : steps) {
      backend.present(step.page, step.cursorRow, 1, step.cursorVisible);
      EXPECT_EQ(messages(), step.writes) << step.name;
    }
  }
  close(sockets[0]);
  close(sockets[1]);
}

// The terminal's open file is shared with the shell: another program may have made it
// non-blocking. Updates that find the terminal full then wait for it, and none loses bytes.
TEST_F(TerminalWrites, UpdatesToATerminalMadeNonBlockingArriveWhole) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const int smallest = 1;
  setsockopt(sockets[1], SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest);
  ASSERT_EQ(fcntl(sockets[1], F_SETFL, fcntl(sockets[1], F_GETFL) | O_NONBLOCK), 0);
  std::mutex lock;
  std::string received;
  // The terminal takes nothing for a while, then everything.
  std::thread terminal([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char buffer[4096];
    for (ssize_t n; (n = read(sockets[0], buffer, sizeof buffer)) > 0;) {
      std::lock_guard<std::mutex> guard(lock);
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  auto quietCopy = [&] {
    std::size_t size = 0;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::lock_guard<std::mutex> guard(lock);
      if (received.size() == size && size > 0) return received;
      size = received.size();
    }
  };
  Pty keyboard;
  {
    TerminalBackend backend(keyboard.slave(), sockets[1]);
    backend.enterFullScreen();
    Page last;
    for (int first = 1; first <= 400; first += 40) {
      last = viewerPage(first);
      backend.present(last, 25, 1, false);
    }
    support::VtScreen shown(kRows, kColumns);
    shown.feed(quietCopy());
    expectShows(shown, last, "after ten pages written while the terminal took nothing");
  }
  shutdown(sockets[0], SHUT_RDWR);
  terminal.join();
  close(sockets[0]);
  close(sockets[1]);
}

TEST_F(TerminalOnPty, PageBytesNeverPassThroughRaw) {
  putText(page_, 5, 1, "\x1b[31mX\x07\x08\x0d\x9b", 0x07);
  backend_.present(page_, 12, 14, false);
  std::string bytes = pty_.take();
  EXPECT_NE(bytes.find(utf8(U'←') + "[31mX" + utf8(U'•') + utf8(U'◘') + utf8(U'♪') + utf8(U'¢')), std::string::npos);
  EXPECT_EQ(bytes.find('\x07'), std::string::npos);
  EXPECT_EQ(bytes.find('\x08'), std::string::npos);
}

TEST_F(TerminalOnPty, KeysAreDecoded) {
  EXPECT_EQ(backend_.pollKey(), std::nullopt);
  // F1, Up, End, PgDn, Left, Right, Insert and Delete as xterm sends them in keypad mode, then
  // Enter, Backspace, é and Ctrl-A, Ctrl-W, and ☺, the glyph of Ctrl-A's byte.
  pty_.type("\x1bOP\x1bOA\x1bOF\x1b[6~\x1bOD\x1bOC\x1b[2~\x1b[3~\r\x7f\xc3\xa9\x01\x17\xe2\x98\xba");
  const KeyCode expected[] = {KeyCode::extended(scan::kF1),     KeyCode::extended(scan::kUp),
                              KeyCode::extended(scan::kEnd),    KeyCode::extended(scan::kPgDn),
                              KeyCode::extended(scan::kLeft),   KeyCode::extended(scan::kRight),
                              KeyCode::extended(scan::kInsert), KeyCode::extended(scan::kDelete),
                              KeyCode::character(kEnter),       KeyCode::character(kBackspace),
                              KeyCode::character(0x82),         KeyCode::character(1),
                              KeyCode::character(23),           KeyCode::glyphOf(1)};
  for (KeyCode key : expected) EXPECT_EQ(backend_.waitKey(page_), key);
  pty_.type("\x1b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(backend_.waitKey(page_), KeyCode::character(kEsc));
  // The escape delay and some slack for a loaded machine; far less than a paste's patience.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  pty_.type("\x1c\x1fq");  // controls without a key: dropped
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(backend_.pollKey(), KeyCode::character('q'));
  EXPECT_EQ(backend_.pollKey(), std::nullopt);
}

// Sequences that xterm-256color's terminfo entry does not list, as terminals and tmux send them:
// each is one key or nothing, and none leaves bytes behind to be read as typed characters.
TEST_F(TerminalOnPty, SequencesTheTerminfoEntryDoesNotListAreOneKey) {
  pty_.type(
      "\x1b[B"                            // Down from a terminal that ignores the keypad mode
      "\x1b[99~"                          // unknown
      "\x1bx"                             // Alt+x
      "\x1bOr"                            // keypad 2
      "\x1bOu"                            // keypad 5
      "\x1b[1~"                           // Home as tmux sends it
      "\x1b[1;5A"                         // Ctrl-Up
      "\x1b[<0;5;5M"                      // a click, with mouse reporting off
      "\x1b[200~d\r\x1b[A\x1bq\x1b[201~"  // a paste with Enter and Esc inside: pasted as typed
      "\x1bOM"                            // keypad Enter
      "q");
  auto chr = [](int c) { return KeyCode::character(static_cast<std::uint8_t>(c)); };
  const KeyCode expected[] = {KeyCode::extended(scan::kDown),
                              KeyCode::extended(scan::kDown),
                              KeyCode::extended(scan::kHome),
                              KeyCode::extended(scan::kPasteBegin),
                              chr('d'),
                              chr(kEnter),
                              chr(kEsc),
                              chr('['),
                              chr('A'),
                              chr(kEsc),
                              chr('q'),
                              KeyCode::extended(scan::kPasteEnd),
                              chr(kEnter),
                              chr('q')};
  for (KeyCode key : expected) EXPECT_EQ(backend_.waitKey(page_), key);
  EXPECT_EQ(backend_.pollKey(), std::nullopt);
}

// A paste whose end marker never comes ends once the input has been quiet for a while; a poll
// meanwhile finds no key and leaves it open. What is typed after its end is typed again.
TEST_F(TerminalOnPty, PasteWithoutItsEndEndsWhenQuiet) {
  pty_.type("\x1b[200~ok");
  for (int ch : {0, int('o'), int('k')})
    EXPECT_EQ(backend_.waitKey(page_),
              ch ? KeyCode::character(static_cast<std::uint8_t>(ch)) : KeyCode::extended(scan::kPasteBegin));
  EXPECT_EQ(backend_.pollKey(), std::nullopt);
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPasteQuietMs + 300));
    pty_.type("q");
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(backend_.waitKey(page_), KeyCode::extended(scan::kPasteEnd));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kPasteQuietMs - 50));
  EXPECT_LT(waited, std::chrono::milliseconds(kPasteQuietMs + 250)) << "the end waited for the next key";
  EXPECT_EQ(backend_.waitKey(page_), KeyCode::character('q'));
  typist.join();
  EXPECT_EQ(backend_.pollKey(), std::nullopt);
}

// Mouse reporting is off until asked for; on, it is switched off while a child program has the
// terminal and when the reader leaves it, and the wheel and clicks on the page are keys with their
// cell; off again, reports are dropped.
TEST_F(TerminalOnPty, MouseReportingFollowsSetMouse) {
  EXPECT_EQ(initial_.find(kMouseOn), std::string::npos) << "on before it was asked for";
  backend_.setMouse(true);
  EXPECT_EQ(pty_.take(), kMouseOn);
  pty_.type("\x1b[<64;3;4M\x1b[<65;80;25M\x1b[<0;12;7M\x1b[<0;12;7m\x1b[<0;81;7M\x1b[<32;1;1Mq");
  const KeyCode expected[] = {KeyCode::mouse(scan::kWheelUp, 4, 3), KeyCode::mouse(scan::kWheelDown, 25, 80),
                              KeyCode::mouse(scan::kClick, 7, 12), KeyCode::character('q')};
  for (KeyCode key : expected) EXPECT_EQ(backend_.waitKey(page_), key);

  backend_.handOver(3, 5);
  EXPECT_NE(pty_.take().find(kMouseOff), std::string::npos) << "the child would get mouse reports";
  backend_.takeBack();
  EXPECT_NE(pty_.take().find(kMouseOn), std::string::npos) << "not back on after the child";

  backend_.setMouse(false);
  EXPECT_EQ(pty_.take(), kMouseOff);
  pty_.type("\x1b[<0;12;7Mq");
  EXPECT_EQ(backend_.waitKey(page_), KeyCode::character('q'));

  backend_.setMouse(true);
  pty_.take();
  backend_.leaveFullScreen(page_, 1);
  const std::string left = pty_.take();
  EXPECT_NE(left.find(kMouseOff), std::string::npos) << "left on for the shell";
}

// Ctrl-L draws the whole page again after something wrote to the terminal behind the backend's
// back (a save to /dev/tty), and is no key: a wait goes on to the next key, a poll finds none.
TEST_F(TerminalOnPty, CtrlLRepaintsThePageAndIsNoKey) {
  support::VtScreen terminal(kRows, kColumns);
  terminal.feed(initial_);
  auto scribble = [&] {
    const std::string_view bytes = "\x1b[m\x1b[2J\x1b[12;1Hscribbled over the screen";
    ASSERT_EQ(write(pty_.slave(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    terminal.feed(pty_.take());
    ASSERT_EQ(terminal.rowText(12).find("marker-12"), std::string::npos) << "the scribble did not show";
  };

  scribble();
  pty_.type("\x0cq");
  EXPECT_EQ(backend_.waitKey(page_), KeyCode::character('q'));
  terminal.feed(pty_.take());
  expectShows(terminal, page_, "Ctrl-L while waiting for a key");

  scribble();
  pty_.type("\x0c");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(backend_.pollKey(), std::nullopt);
  terminal.feed(pty_.take());
  expectShows(terminal, page_, "Ctrl-L seen by a poll");
  for (const std::string& sequence : terminal.unknown())
    ADD_FAILURE() << "sequence the model does not know: " << sequence;
  // The glyph of byte 12 typed is a character like any other, not the repaint.
  pty_.type("\xe2\x99\x80");
  EXPECT_EQ(backend_.waitKey(page_), KeyCode::glyphOf(12));
}

// The screen keeps being presented while the size changes, with no key wait in between (an
// animation): too small, the request to enlarge shows and keys are dropped; large enough again,
// the page comes back at the next present and keys count again.
TEST_F(TerminalOnPty, ResizesBetweenPresentsAreFollowed) {
  const std::string request = "Please enlarge the terminal to 80 x 25.";
  pty_.resize(20, 60);
  for (int i = 0; i < 3; ++i) backend_.present(page_, 12, 14, false);
  EXPECT_NE(pty_.take().find(request), std::string::npos) << "no request at 60 x 20";
  backend_.present(page_, 12, 14, false);
  EXPECT_EQ(pty_.take(), "") << "the request is written again unchanged";
  pty_.type("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(backend_.pollKey(), std::nullopt) << "a key counted while the request showed";

  pty_.resize(25, 80);
  for (int i = 0; i < 3; ++i) backend_.present(page_, 12, 14, false);
  support::VtScreen terminal(kRows, kColumns);
  terminal.feed(pty_.take());
  expectShows(terminal, page_, "large enough again");
  pty_.type("q");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(backend_.pollKey(), KeyCode::character('q'));
}

// A resize while the reader was stopped went to the shell: the first present after the reader is
// continued follows it.
TEST_F(TerminalOnPty, AResizeWhileStoppedIsFollowedAfterContinuing) {
  const std::string request = "Please enlarge the terminal to 80 x 25.";
  pty_.resizeUnsignalled(20, 60);
  raise(SIGCONT);
  backend_.present(page_, 12, 14, false);
  EXPECT_NE(pty_.take().find(request), std::string::npos) << "the present after continuing kept the old size";
  pty_.resize(25, 80);
  backend_.present(page_, 12, 14, false);
  support::VtScreen terminal(kRows, kColumns);
  terminal.feed(pty_.take());
  expectShows(terminal, page_, "large enough again");
  // Continuing also raises a resize signal shortly after, for a key wait; it is read here.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(backend_.pollKey(), std::nullopt);
}

// Continued after Ctrl-Z in the middle of an animation (presents with no key wait between them):
// the shell and ncurses' own repaint of its stale picture have written over the page, so the next
// present draws the whole page again, not only what changed.
TEST_F(TerminalOnPty, APresentAfterContinuingDrawsThePageWhole) {
  backend_.present(page_, 12, 14, false);
  pty_.take();
  raise(SIGCONT);
  backend_.present(page_, 12, 14, false);
  support::VtScreen terminal(kRows, kColumns);
  terminal.feed(pty_.take());
  expectShows(terminal, page_, "the present after continuing");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(backend_.pollKey(), std::nullopt);
}

// The terminal is large enough again before a key wait begins, with no present after the resize:
// ncurses' read never sees that signal. The wait still brings the page back and takes the key; a
// later resize, which would rescue a stuck request, comes with a key the test does not expect.
TEST_F(TerminalOnPty, KeyWaitFollowsAResizeItDidNotSee) {
  pty_.resize(20, 60);
  for (int i = 0; i < 2; ++i) backend_.present(page_, 12, 14, false);
  EXPECT_EQ(backend_.pollKey(), std::nullopt);  // ncurses' note of that resize is read
  pty_.take();
  pty_.resize(25, 80);
  std::thread typist([this, waiter = pthread_self()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    pty_.type("q");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    pty_.resize(24, 80, waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty_.resize(25, 80, waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty_.type("w");
  });
  KeyCode key = backend_.waitKey(page_);
  typist.join();
  EXPECT_EQ(key, KeyCode::character('q'));
  support::VtScreen terminal(kRows, kColumns);
  terminal.feed(pty_.take());
  expectShows(terminal, page_, "after the wait");
}

// A wait for a key after a child program had the terminal, on a page changed since it was last
// presented (a child's output shows, so nothing presented it): a resize during the wait draws the
// page as it is now, not as it was presented.
TEST_F(TerminalOnPty, AResizeWhileAChildsOutputShowsDrawsThePageWaitedOn) {
  backend_.handOver(0, 0);
  backend_.takeBack();
  putText(page_, 12, 5, "changed-12", 0x70);
  pty_.take();
  std::thread typist([this, waiter = pthread_self()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty_.resize(30, 100, waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty_.resize(25, 80, waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty_.type("q");
  });
  const KeyCode key = backend_.waitKey(page_);
  typist.join();
  EXPECT_EQ(key, KeyCode::character('q'));
  support::VtScreen terminal(kRows, kColumns);
  terminal.feed(pty_.take());
  expectShows(terminal, page_, "after the resizes");
}

bool nonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

// Whether the terminal's output from `from` on shows `text` within about two seconds.
bool showsAfter(Pty& pty, std::size_t from, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    const std::string output = pty.collected();
    if (output.size() > from && output.find(text, from) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Resizes while the reader waits for a key and no key comes, at many moments after its last
// output (the first, at once, falls where the wait goes back to its read): each is followed
// without a key, the page drawn again or the request shown, and the tty is blocking again by then.
TEST_F(TerminalOnPty, ResizesDuringTheKeyWaitAreFollowedWithoutAKey) {
  const struct {
    int rows;
    int columns;
    const char* shows;
  } sizes[] = {{30, 100, "marker-12"}, {25, 80, "marker-12"}, {20, 60, "Please enlarge"}, {25, 80, "marker-12"}};
  const int delaysUs[] = {0, 0, 10, 30, 100, 300, 1000, 3000, 20000};
  std::vector<std::string> missed;
  int leftNonBlocking = 0;
  std::thread resizer([&, waiter = pthread_self()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 72; ++i) {
      const auto& size = sizes[i % 4];
      const std::size_t from = pty_.collected().size();
      std::this_thread::sleep_for(std::chrono::microseconds(delaysUs[i % 9]));
      pty_.resize(size.rows, size.columns, waiter);
      if (!showsAfter(pty_, from, size.shows))
        missed.push_back(std::to_string(i) + ": " + std::to_string(size.columns) + " x " + std::to_string(size.rows));
      if (nonBlocking(pty_.slave())) ++leftNonBlocking;
    }
    pty_.type("q");
  });
  const KeyCode key = backend_.waitKey(page_);
  resizer.join();
  EXPECT_EQ(key, KeyCode::character('q'));
  EXPECT_TRUE(missed.empty()) << "not followed: " << ::testing::PrintToString(missed);
  EXPECT_EQ(leftNonBlocking, 0);
  EXPECT_FALSE(nonBlocking(pty_.slave()));
}

// Another program on the terminal made its open file non-blocking: the key wait waits for the
// key (by poll) instead of spinning on its read, and leaves that mode to its owner.
TEST_F(TerminalOnPty, AKeyWaitOnATtyMadeNonBlockingElsewhereWaitsWithoutSpinning) {
  const int flags = fcntl(pty_.slave(), F_GETFL);
  ASSERT_EQ(fcntl(pty_.slave(), F_SETFL, flags | O_NONBLOCK), 0);
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pty_.type("q");
  });
  timespec before{};
  timespec after{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  const KeyCode key = backend_.waitKey(page_);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  typist.join();
  const long cpuMs = (after.tv_sec - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000;
  EXPECT_EQ(key, KeyCode::character('q'));
  EXPECT_LT(cpuMs, 100) << "the wait spun";
  EXPECT_TRUE(nonBlocking(pty_.slave()));
  fcntl(pty_.slave(), F_SETFL, flags);
}

// A stream of keys, cursor keys among them, with resizes (all large enough) and continue signals
// between them at varied moments: every key arrives once and in order.
TEST_F(TerminalOnPty, KeysAroundResizesAreAllReceivedOnce) {
  std::vector<KeyCode> sent;
  std::vector<std::string> typed;
  for (int i = 0; i < 300; ++i) {
    const bool down = i % 7 == 3;
    sent.push_back(down ? KeyCode::extended(scan::kDown) : KeyCode::character(static_cast<char>('a' + i % 26)));
    typed.push_back(down ? "\x1b[B" : std::string(1, static_cast<char>('a' + i % 26)));
  }
  std::thread typist([&, waiter = pthread_self()] {
    for (int i = 0; i < 300; ++i) {
      pty_.type(typed[static_cast<std::size_t>(i)]);
      if (i % 3 == 0) pty_.resize(i % 2 == 0 ? 27 : 25, i % 2 == 0 ? 90 : 80, waiter);
      if (i % 11 == 5) pthread_kill(waiter, SIGCONT);
      std::this_thread::sleep_for(std::chrono::microseconds((i * 37) % 400));
    }
  });
  std::vector<KeyCode> received;
  for (std::size_t i = 0; i < sent.size(); ++i) received.push_back(backend_.waitKey(page_));
  typist.join();
  EXPECT_EQ(received, sent);
  EXPECT_FALSE(nonBlocking(pty_.slave()));
  // Continuing also raises a resize signal shortly after; it is read here.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(backend_.pollKey(), std::nullopt);
}

TEST_F(TerminalOnPty, HandOverKeepsTheScreenAndTakeBackRepaintsIt) {
  EXPECT_FALSE(pty_.modes().c_oflag & OPOST) << "the reader's updates are processed byte by byte";
  backend_.handOver(3, 5);
  std::string handOver = pty_.take();
  termios shell = pty_.modes();
  EXPECT_TRUE(shell.c_lflag & ICANON);
  EXPECT_TRUE(shell.c_lflag & ECHO);
  EXPECT_TRUE(shell.c_oflag & OPOST) << "the child's output would not be processed";
  EXPECT_EQ(handOver.find("\x1b[?1049l"), std::string::npos) << "left the alternate screen";
  EXPECT_NE(handOver.find("\x1b[?1l"), std::string::npos) << "keypad still in application mode";
  EXPECT_NE(handOver.find("\x1b[?25h"), std::string::npos) << "cursor not shown";
  EXPECT_NE(handOver.find("\x1b[3;5H"), std::string::npos) << "cursor not placed";
  EXPECT_NE(handOver.find(kBracketedPasteOff), std::string::npos) << "the child would get paste markers";

  backend_.takeBack();
  termios reader = pty_.modes();
  EXPECT_FALSE(reader.c_lflag & ICANON);
  EXPECT_FALSE(reader.c_lflag & ECHO);
  EXPECT_FALSE(reader.c_oflag & OPOST) << "the reader's updates are processed byte by byte again";
  backend_.present(page_, 12, 14, false);
  std::string repaint = pty_.take();
  EXPECT_NE(repaint.find("\x1b[?1h"), std::string::npos) << "keypad not back in application mode";
  EXPECT_NE(repaint.find(kBracketedPasteOn), std::string::npos) << "bracketed paste not back on";
  EXPECT_NE(repaint.find("marker-12"), std::string::npos);
  EXPECT_NE(repaint.find("marker-20"), std::string::npos);
}

// The number of times `needle` stands in `bytes`.
std::size_t occurrences(std::string_view bytes, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find(needle); at != std::string_view::npos; at = bytes.find(needle, at + needle.size()))
    ++count;
  return count;
}

// A page drawn whole goes back to plain attributes once, at its clear, whether the terminal was
// the reader's (a repaint after continuing) or a shell command's (the return from it): the sample
// page's colours need no other reset on a terminal of 256 colours.
TEST_F(TerminalOnPty, AWholeRepaintResetsTheAttributesOnce) {
  const std::string sgr0 = "\x1b(B\x1b[m";  // xterm-256color's
  raise(SIGCONT);
  backend_.present(page_, 12, 14, false);
  std::string repaint = pty_.take();
  ASSERT_NE(repaint.find("marker-12"), std::string::npos) << "not drawn whole";
  EXPECT_EQ(occurrences(repaint, sgr0), 1u) << "after continuing" << ::testing::PrintToString(repaint.substr(0, 80));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(backend_.pollKey(), std::nullopt);  // the resize signal that follows the continue

  backend_.handOver(3, 5);
  pty_.take();
  backend_.takeBack();
  backend_.present(page_, 12, 14, false);
  repaint = pty_.take();
  ASSERT_NE(repaint.find("marker-12"), std::string::npos) << "not drawn whole";
  EXPECT_EQ(occurrences(repaint, sgr0), 1u)
      << "after the return from a command" << ::testing::PrintToString(repaint.substr(0, 80));
}

TEST_F(TerminalOnPty, LeavingPrintsTheRowsAboveTheCursor) {
  backend_.leaveFullScreen(page_, 2);
  std::string bytes = pty_.take();
  std::size_t normal = bytes.find("\x1b[?1049l");
  ASSERT_NE(normal, std::string::npos);
  std::string after = bytes.substr(normal);
  EXPECT_NE(bytes.find(kBracketedPasteOff), std::string::npos);
  EXPECT_NE(after.find(" Sample page "), std::string::npos);
  EXPECT_NE(after.find(utf8(U'─')), std::string::npos);
  EXPECT_EQ(after.find("marker"), std::string::npos);
  // The pseudo-terminal turns the line end into CR LF, as the shell's terminal does.
  EXPECT_TRUE(after.ends_with("\x1b(B\x1b[m\r\n")) << "attributes not reset before the line end";
  termios modes = pty_.modes();
  EXPECT_TRUE(modes.c_lflag & ICANON);
}

// A backend that ends while it still holds the full screen (the program is left by an error)
// leaves neither mouse reporting nor bracketed paste on for the shell.
TEST(TerminalModes, ABackendThatEndsInFullScreenTurnsItsModesOff) {
  support::ScopedEnv term("TERM", "xterm-256color");
  Pty pty;
  {
    TerminalBackend backend(pty.slave(), pty.slave());
    backend.enterFullScreen();
    backend.setMouse(true);
    backend.present(samplePage(), 1, 1, false);
  }
  const std::string bytes = pty.take();
  ASSERT_NE(bytes.find(kMouseOn), std::string::npos);
  EXPECT_GT(bytes.rfind(kMouseOff) + 1, bytes.find(kMouseOn) + 1) << "mouse reporting left on";
  EXPECT_GT(bytes.rfind(kBracketedPasteOff) + 1, bytes.find(kBracketedPasteOn) + 1) << "paste mode left on";
}

// A termination signal in full-screen mode gives the shell its terminal back with bracketed paste
// and mouse reporting off, after the reader had turned them on. The reader runs in a child process that dies by the
// signal.
TEST(TerminalSignals, TerminationTurnsPasteAndMouseModesOff) {
  setenv("TERM", "xterm-256color", 1);
  Pty pty(false);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalBackend backend(pty.slave(), pty.slave());
    backend.enterFullScreen();
    backend.setMouse(true);
    backend.present(samplePage(), 1, 1, false);
    std::raise(SIGTERM);
    _exit(3);
  }
  pty.startCollecting();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  std::string bytes = pty.take();
  std::size_t on = bytes.find(kBracketedPasteOn);
  std::size_t off = bytes.rfind(kBracketedPasteOff);
  ASSERT_NE(on, std::string::npos);
  ASSERT_NE(off, std::string::npos) << "paste mode left on";
  EXPECT_GT(off, on);
  EXPECT_NE(bytes.find("\x1b[?1049l", off), std::string::npos) << "normal screen not back after it";
  ASSERT_NE(bytes.find(kMouseOn), std::string::npos);
  EXPECT_GT(bytes.rfind(kMouseOff), bytes.find(kMouseOn)) << "mouse reporting left on";
}

// The key read's end by a signal: a resize or continue signal while it is armed makes the tty
// non-blocking (and only then), and each way the terminal is given back makes it blocking again:
// the read's own end, a child program, the restore's disarming.
TEST(TerminalKeyRead, ASignalEndsTheReadAndEveryHandBackMakesTheTtyBlocking) {
  Pty pty;
  TerminalBackend backend(pty.slave(), pty.slave());  // installs the handlers
  raise(SIGCONT);
  EXPECT_FALSE(nonBlocking(pty.slave())) << "a signal outside a key read";
  const struct {
    const char* path;
    void (*handBack)();
  } cases[] = {
      {"the read's end", [] { EXPECT_TRUE(terminal_restore::disarmKeyRead()); }},
      {"a child program",
       [] {
         terminal_restore::childRunning(true);
         terminal_restore::childRunning(false);
       }},
      {"disarming", [] { terminal_restore::disarm(); }},
  };
  for (const auto& c : cases) {
    terminal_restore::armKeyRead(pty.slave());
    raise(SIGCONT);
    EXPECT_TRUE(nonBlocking(pty.slave())) << c.path;
    c.handBack();
    EXPECT_FALSE(nonBlocking(pty.slave())) << c.path;
    terminal_restore::disarmKeyRead();
    EXPECT_FALSE(nonBlocking(pty.slave())) << c.path;
  }
  EXPECT_FALSE(terminal_restore::disarmKeyRead()) << "a read no signal ended";
}

// The same where the process stops, ends or exits while a signal has ended its key read: the
// shell, which shares the tty's open file, never finds it non-blocking. Stopped, the tty blocks;
// continued, the read is ended again (the size may have changed meanwhile).
TEST(TerminalKeyRead, StopTerminationAndExitLeaveTheTtyBlocking) {
  setenv("TERM", "xterm-256color", 1);
  enum class End { kStop, kTerminate, kExit };
  for (End end : {End::kStop, End::kTerminate, End::kExit}) {
    Pty pty(false);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A group of its own, whose parent (the test) is in another group of the session: the
      // kernel discards a stop signal to an orphaned group, as the test's own may be when it
      // runs in the background.
      setpgid(0, 0);
      TerminalBackend backend(pty.slave(), pty.slave());
      backend.enterFullScreen();
      backend.present(samplePage(), 1, 1, false);
      terminal_restore::armKeyRead(pty.slave());
      raise(SIGCONT);
      if (!nonBlocking(pty.slave())) _exit(10);
      if (end == End::kTerminate) raise(SIGTERM);
      if (end == End::kExit) std::exit(0);
      raise(SIGTSTP);
      // Continued: the read is ended again, and its end makes the tty blocking.
      if (!nonBlocking(pty.slave())) _exit(11);
      if (!terminal_restore::disarmKeyRead() || nonBlocking(pty.slave())) _exit(12);
      _exit(0);
    }
    pty.startCollecting();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    if (end == End::kStop) {
      ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
      EXPECT_FALSE(nonBlocking(pty.slave())) << "stopped";
      kill(child, SIGCONT);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    if (end == End::kTerminate)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(nonBlocking(pty.slave())) << "after the end " << static_cast<int>(end);
  }
}

// Whether process `pid` is in the system call `number` within about five seconds.
bool inSystemCall(pid_t pid, long number) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (int k = 0; k < 500; ++k) {
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      long got = -1;
      const bool read = std::fscanf(f, "%ld", &got) == 1;
      std::fclose(f);
      if (read && got == number) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A continue or resize signal that comes while a termination signal gives the terminal back
// (here its reset waits on an output no one reads yet) finds the key read ended by the restore:
// it leaves the tty blocking, and the process dies leaving it so for the shell.
TEST(TerminalKeyRead, ASignalDuringTheTerminationRestoreLeavesTheTtyBlocking) {
  Pty pty(false);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    terminal_restore::installSignalHandlersOnce();
    fcntl(out[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(out[1], block.data(), block.size()) > 0) {
    }
    fcntl(out[1], F_SETFL, 0);
    terminal_restore::arm(pty.slave(), out[1], "reset", nullptr);
    terminal_restore::armKeyRead(pty.slave());
    raise(SIGTERM);
    _exit(10);
  }
  close(out[1]);
  const bool blocked = inSystemCall(child, SYS_write);
  kill(child, SIGCONT);
  char bytes[4096];
  while (read(out[0], bytes, sizeof bytes) > 0) {
  }
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (!blocked) GTEST_SKIP() << "the restore's write was not seen blocked";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_FALSE(nonBlocking(pty.slave()));
}

}  // namespace
}  // namespace console

namespace console {
namespace {

// ---- a terminal of another size, or without colours

// The backend on a pseudo-terminal of `rows` x `columns` of type `term`.
struct SizedTerminal {
  SizedTerminal(int rows, int columns, const char* term = "xterm-256color") {
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    pty.resizeUnsignalled(rows, columns);
    backend.enterFullScreen();
  }
  // The terminal after a present of `page`, as a fresh model of `rows` x `columns` fed with
  // everything written so far.
  support::VtScreen shown(int rows, int columns, bool backColourErase = true) {
    support::VtScreen terminal(rows, columns, backColourErase);
    terminal.feed(written);
    for (const std::string& sequence : terminal.unknown())
      ADD_FAILURE() << "sequence the model does not know: " << sequence;
    return terminal;
  }
  Pty pty;
  TerminalBackend backend{pty.slave(), pty.slave()};
  std::string written;
};

// Everything outside the page is blank in `background`: black (0) on a colour terminal with back
// colour erase, where the clear and the scrolls leave the console's own black; else the terminal's
// own background (-1), which is not black.
void expectBlankAround(const support::VtScreen& terminal, int rows, int columns, PageOrigin at, const char* when,
                       int background = 0) {
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) {
      bool inPage =
          r > at.rowOffset && r <= at.rowOffset + kRows && c > at.columnOffset && c <= at.columnOffset + kColumns;
      const support::VtScreen::Cell& cell = terminal.at(r, c);
      if (inPage || (cell.glyph == U' ' && cell.background == background && cell.modes == 0)) continue;
      ADD_FAILURE() << when << ": row " << r << " column " << c << " outside the page is not blank";
      return;
    }
}

void expectGlyphs(const support::VtScreen& terminal, const Page& page, const std::string& when, PageOrigin at);

// The background of every cell of the page where it stands: the page's own colour on a terminal
// with `colours` (8 or 16), the terminal's default without colours. One message per row that
// differs.
void expectBackgrounds(const support::VtScreen& terminal, const Page& page, const std::string& when, PageOrigin at,
                       int colours) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) {
      const int expected = colours > 0 ? pcToAnsiColour(decodeAttribute(page.at(r, c).attr).background) : -1;
      const int shown = terminal.at(r + at.rowOffset, c + at.columnOffset).background;
      if (shown == expected) continue;
      ADD_FAILURE() << when << ": background of row " << r << " column " << c << " is " << shown << ", not "
                    << expected;
      break;
    }
}

// A terminal type as its terminfo entry describes it: how many colours the backend draws with
// there, and whether erasing fills with the current background.
struct TypeOnTest {
  const char* term;
  int colours;
  bool backColourErase;
};

void PrintTo(const TypeOnTest& type, std::ostream* os) { *os << type.term; }

// A list page on blue whose entries move by a line: a scroll whose incoming line, erased in
// blue, would paint the margins beside a centred page.
Page blueListPage(int first) {
  Page page;
  page.fill(Cell{32, 0x17});
  putText(page, 1, 1, std::string(80, '\xcd'), 0x1F);
  for (int r = 3; r <= 23; ++r) putText(page, r, 3, "entry " + std::to_string(first + r - 3), 0x17);
  return page;
}

// At 200 x 60 the page stands at (17, 60) and the rest is blank: after the first present, a
// scroll each way, a page of new rows, blue rows moving and a blue row's tail changing; the cursor
// is placed with the same offset; the bytes of a scroll stay few.
TEST(TerminalCentred, LargeTerminalShowsThePageCentredThroughEveryKindOfUpdate) {
  SizedTerminal t(60, 200);
  if (!t.backend.utf8()) GTEST_SKIP() << "no UTF-8 locale available";
  const PageOrigin at{17, 60};
  Page page = samplePage();
  t.backend.present(page, 12, 14, true);
  t.written = t.pty.take();
  {
    support::VtScreen terminal = t.shown(60, 200);
    expectShows(terminal, page, "first present", at);
    expectBlankAround(terminal, 60, 200, at, "first present");
    EXPECT_EQ(terminal.cursorRow(), 12 + 17);
    EXPECT_EQ(terminal.cursorColumn(), 14 + 60);
  }
  struct Step {
    const char* name;
    Page page;
  };
  Page tail = samplePage();
  putText(tail, 12, 5, "marker-12 now longer", 0x70);
  putText(tail, 20, 5, "m", 0x4E);  // the rest of that row's text becomes blue blanks
  const Step steps[] = {
      {"viewer", viewerPage(5)},           {"scrolled up", viewerPage(6)}, {"next page", viewerPage(27)},
      {"scrolled down", viewerPage(26)},   {"blue list", blueListPage(1)}, {"blue list scrolled", blueListPage(2)},
      {"blue list back", blueListPage(1)}, {"sample", samplePage()},       {"blue tails", tail},
  };
  std::size_t scrollBytes = 0;
  for (const Step& step : steps) {
    t.backend.present(step.page, kRows, 1, false);
    std::string bytes = t.pty.take();
    if (std::string_view(step.name) == "scrolled up") scrollBytes = bytes.size();
    t.written += bytes;
    support::VtScreen terminal = t.shown(60, 200);
    expectShows(terminal, step.page, step.name, at);
    expectBlankAround(terminal, 60, 200, at, step.name);
  }
  EXPECT_GT(scrollBytes, 0u);
  EXPECT_LT(scrollBytes, 400u) << "a one-line scroll of the centred page";
}

// The page follows the terminal from 200 x 60 to 80 x 25 and back, centred each time, on each
// kind of terminal: every cell on its own background and the margins blank in the clear's black
// (with back colour erase) or the terminal's default, after the resize and after a scroll that
// follows it.
TEST(TerminalCentred, ResizesKeepThePageCentred) {
  for (const TypeOnTest type : {TypeOnTest{"xterm-256color", 16, true}, TypeOnTest{"tmux-256color", 16, false},
                                TypeOnTest{"screen", 8, false}, TypeOnTest{"linux", 8, true}}) {
    SizedTerminal t(60, 200, type.term);
    if (!t.backend.utf8()) GTEST_SKIP() << "no UTF-8 locale available";
    t.backend.present(viewerPage(5), 12, 14, false);
    struct Size {
      int rows, columns;
    };
    for (Size size : {Size{25, 80}, Size{60, 200}, Size{31, 91}, Size{25, 80}}) {
      const Page page = viewerPage(5);
      t.pty.resize(size.rows, size.columns);
      for (int i = 0; i < 3; ++i) t.backend.present(page, 12, 14, false);
      t.written = t.pty.take();  // a resize clears the terminal and draws the whole page
      const PageOrigin at = pageOrigin(size.rows, size.columns);
      auto expectShown = [&](const Page& shown, const char* after) {
        const std::string when =
            std::string(type.term) + " " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + after;
        support::VtScreen terminal = t.shown(size.rows, size.columns, type.backColourErase);
        expectGlyphs(terminal, shown, when, at);
        expectBackgrounds(terminal, shown, when, at, type.colours);
        if (type.colours == 16) expectShows(terminal, shown, when.c_str(), at);
        expectBlankAround(terminal, size.rows, size.columns, at, when.c_str(),
                          type.colours > 0 && type.backColourErase ? 0 : -1);
      };
      expectShown(page, "");
      t.backend.present(viewerPage(6), 12, 14, false);
      t.written += t.pty.take();
      expectShown(viewerPage(6), ", scrolled");
      t.backend.present(page, 12, 14, false);
      t.pty.take();
    }
  }
}

// Too small, each size shows its request from the top left and nothing of the page; large enough
// again, the page comes back.
TEST(TerminalCentred, SmallSizesShowARequestThatFits) {
  SizedTerminal t(25, 80);
  if (!t.backend.utf8()) GTEST_SKIP() << "no UTF-8 locale available";
  Page page = samplePage();
  t.backend.present(page, 12, 14, false);
  t.pty.take();
  struct Size {
    int rows, columns;
  };
  for (Size size : {Size{24, 80}, Size{20, 60}, Size{25, 20}, Size{6, 8}, Size{2, 12}, Size{1, 1}}) {
    t.pty.resize(size.rows, size.columns);
    for (int i = 0; i < 3; ++i) t.backend.present(page, 12, 14, false);
    const std::string bytes = t.pty.take();
    const std::string when = std::to_string(size.columns) + " x " + std::to_string(size.rows);
    EXPECT_EQ(bytes.find("marker"), std::string::npos) << when << ": the page was drawn";
    support::VtScreen terminal(size.rows, size.columns);
    terminal.feed(bytes);
    const std::vector<std::string> request = enlargeRequest(size.rows, size.columns);
    for (int r = 1; r <= size.rows; ++r) {
      std::string expected = r <= static_cast<int>(request.size()) ? request[static_cast<std::size_t>(r - 1)] : "";
      expected.resize(static_cast<std::size_t>(size.columns), ' ');
      EXPECT_EQ(terminal.rowText(r), expected) << when << ", row " << r;
    }
  }
  t.pty.resize(25, 80);
  for (int i = 0; i < 3; ++i) t.backend.present(page, 12, 14, false);
  t.written = t.pty.take();
  expectShows(t.shown(25, 80), page, "large enough again");
}

// ---- cursor moves

// Bytes for a message: control bytes as \e, \r, \n, \b or \xNN.
std::string escaped(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == 0x1b)
      out += "\\e";
    else if (byte == '\r')
      out += "\\r";
    else if (byte == '\n')
      out += "\\n";
    else if (byte == '\b')
      out += "\\b";
    else if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else
      out += ch;
  }
  return out;
}

// The article list as it looks with its bar on row `bar`: titles from column 4 and authors from
// column 55 in light grey on black, the bar in light grey on blue over columns 1 to 53.
Page barListPage(int bar) {
  Page page;
  page.fill(Cell{32, 0x07});
  putText(page, 1, 1, std::string(80, '\xcd'), 0x01);
  for (int r = 3; r <= 23; r += 2) {
    putText(page, r, 4, "Article " + std::to_string(r) + " of the issue", 0x07);
    putText(page, r, 55, "Marit Quillon", 0x07);
  }
  for (int c = 1; c <= 53; ++c) page.at(bar, c).attr = 0x17;
  putText(page, 25, 1, std::string(80, '\xcd'), 0x01);
  return page;
}

// The glyphs of every row of the page where the page stands.
void expectGlyphs(const support::VtScreen& terminal, const Page& page, const std::string& when, PageOrigin at) {
  for (int r = 1; r <= kRows; ++r) {
    std::string expected, shownRow;
    for (int c = 1; c <= kColumns; ++c) {
      appendUtf8(expected, cp437ToUnicode(page.at(r, c).ch));
      appendUtf8(shownRow, terminal.at(r + at.rowOffset, c + at.columnOffset).glyph);
    }
    EXPECT_EQ(shownRow, expected) << when << ", row " << r;
  }
}

// Something that happens to the terminal before a step's page is presented.
enum class Before {
  kNothing,
  kChildProgram,  // a child program had the terminal and cleared it
  kCtrlL,         // Ctrl-L, seen by a poll for a key: the page shown is drawn again
};

// On each terminal type, at 80 x 25 and centred on 200 x 60, every kind of move lands where the
// backend believes the cursor stands: the viewer's scrolls each way (moves into and out of the
// scrolling region, whose margins stop a move up or down), a bar moving down and up a list, a
// change in the page's last column (the cursor waits there, or stands in the margin), and the
// visible cursor walked past the region's margins and the page's edges. The modelled terminal
// shows the page after each step, every cell on its own background and the margins in the black
// of the clear (with back colour erase) or on the terminal's default, which the model keeps apart
// from black; its cursor stands where it was
// placed. Scrolls and erases follow a repaint and the return from a child program, which start
// from a terminal in the default colours.
class TerminalMovesOnType : public ::testing::TestWithParam<TypeOnTest> {};

TEST_P(TerminalMovesOnType, EveryMoveLandsWhereTheBackendBelieves) {
  const char* term = GetParam().term;
  Page lastColumn = barListPage(5);
  putText(lastColumn, 9, 79, "yz", 0x07);
  Page beforeLastColumn = lastColumn;
  putText(beforeLastColumn, 9, 78, "x", 0x07);
  // The viewer with a status row that stays as it is: the last cell drawn before a scroll is
  // then text of the row that came in, whose look is that of the blanks of the next one.
  auto quietViewer = [](int first) {
    Page page = viewerPage(first);
    putText(page, 25, 62, " Line  x of 60 ", 0x71);
    return page;
  };
  struct Step {
    const char* name;
    Page page;
    int row;
    int column;  // 0: the cursor hidden
    Before before = Before::kNothing;
  };
  const Step steps[] = {
      {"viewer", viewerPage(5), 25, 0},
      {"scrolled up", viewerPage(6), 25, 0},
      {"scrolled up again", viewerPage(7), 25, 0},
      {"scrolled down", viewerPage(6), 25, 0},
      {"cursor below the region", viewerPage(6), 25, 80},
      {"cursor up into the region", viewerPage(6), 23, 1},
      {"cursor above the region", viewerPage(6), 2, 79},
      {"cursor down past the region", viewerPage(6), 25, 2},
      {"cursor to the region's top", viewerPage(6), 3, 3},
      {"cursor up out of it", viewerPage(6), 1, 1},
      {"scrolled down with the cursor shown", viewerPage(5), 1, 1},
      {"list", barListPage(3), 25, 0},
      {"bar down", barListPage(5), 25, 0},
      {"bar down again", barListPage(7), 25, 0},
      {"bar up", barListPage(5), 25, 0},
      {"bar to the last entry", barListPage(23), 25, 0},
      {"bar to the first", barListPage(3), 25, 0},
      {"last column", lastColumn, 25, 0},
      {"the column before it", beforeLastColumn, 25, 0},
      {"cursor after the last column", beforeLastColumn, 9, 80},
      {"cursor left of it", beforeLastColumn, 9, 76},
      {"viewer again", viewerPage(8), 25, 0},
      {"scrolled up once more", viewerPage(9), 24, 5},
      {"status row unchanged", quietViewer(9), 25, 0},
      {"scrolled up under it", quietViewer(10), 25, 0},
      {"scrolled up under it again", quietViewer(11), 25, 0},
      {"scrolled down under it", quietViewer(10), 25, 0},
      {"back from a child program", viewerPage(9), 25, 0, Before::kChildProgram},
      {"scrolled up after it", viewerPage(10), 25, 0},
      {"scrolled down after it", viewerPage(9), 25, 0},
      {"list after a child program", barListPage(5), 25, 0, Before::kChildProgram},
      {"bar down after it", barListPage(7), 25, 0},
      {"repainted", viewerPage(9), 25, 0, Before::kCtrlL},
      {"scrolled up after the repaint", viewerPage(10), 25, 0},
      {"scrolled down after the repaint", viewerPage(9), 25, 0},
      {"list repainted", barListPage(7), 25, 0, Before::kCtrlL},
      {"bar up after the repaint", barListPage(5), 25, 0},
  };
  struct Size {
    int rows, columns;
  };
  for (Size size : {Size{25, 80}, Size{60, 200}}) {
    SizedTerminal t(size.rows, size.columns, term);
    if (!t.backend.utf8()) GTEST_SKIP() << "no UTF-8 locale available";
    const PageOrigin at = pageOrigin(size.rows, size.columns);
    const int colours = GetParam().colours;
    support::VtScreen terminal(size.rows, size.columns, GetParam().backColourErase);
    const Page* shownPage = nullptr;
    for (const Step& step : steps) {
      if (step.before == Before::kChildProgram) {
        t.backend.handOver(0, 0);
        // The child leaves insert mode on, as a shell's line editor may.
        const std::string_view child = "\x1b[m\x1b[H\x1b[2Jthe child's output\x1b[4h";
        ASSERT_EQ(write(t.pty.slave(), child.data(), child.size()), ssize_t(child.size()));
        t.backend.takeBack();
      } else if (step.before == Before::kCtrlL) {
        // Something else set insert mode behind the backend's back.
        ASSERT_EQ(write(t.pty.slave(), "\x1b[4h", 4), 4);
        t.pty.type("\x0c");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(t.backend.pollKey(), std::nullopt);
        terminal.feed(t.pty.take());
        if (shownPage) expectBackgrounds(terminal, *shownPage, std::string(term) + ": the repaint", at, colours);
      }
      t.backend.present(step.page, step.row, std::max(step.column, 1), step.column > 0);
      shownPage = &step.page;
      terminal.feed(t.pty.take());
      const std::string when =
          std::string(term) + " " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + ": " + step.name;
      expectGlyphs(terminal, step.page, when, at);
      expectBackgrounds(terminal, step.page, when, at, colours);
      if (colours == 16) expectShows(terminal, step.page, when.c_str(), at);
      expectBlankAround(terminal, size.rows, size.columns, at, when.c_str(),
                        colours > 0 && GetParam().backColourErase ? 0 : -1);
      if (step.column > 0) {
        EXPECT_EQ(terminal.cursorRow(), step.row + at.rowOffset) << when;
        EXPECT_EQ(terminal.cursorColumn(), step.column + at.columnOffset) << when;
      }
    }
    for (const std::string& sequence : terminal.unknown())
      ADD_FAILURE() << term << ": sequence the model does not know: " << sequence;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalMovesOnType,
                         ::testing::Values(TypeOnTest{"xterm-256color", 16, true},
                                           TypeOnTest{"tmux-256color", 16, false}, TypeOnTest{"screen", 8, false},
                                           TypeOnTest{"vt100", 0, false}, TypeOnTest{"linux", 8, true}),
                         [](const auto& type) {
                           std::string name = type.param.term;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// With the cursor shown, a present that only moves it writes the move alone: the shortest the
// terminal knows. Relative moves are the same bytes wherever the page stands; a carriage return
// reaches the page's column 1 only when the page starts at the terminal's; a move as short as a
// cursor address is taken rather than the address.
TEST(TerminalMoves, EachMoveIsTheShortestTheTerminalKnows) {
  struct Move {
    int row, column;
    const char* atTopLeft;  // the bytes on 80 x 25
    const char* centred;    // on 200 x 60, the page at (17, 60)
  };
  const Move moves[] = {
      {12, 15, "\x1b[C", "\x1b[C"},             // one column right
      {12, 14, "\b", "\b"},                     // one column left
      {12, 11, "\b\b\b", "\b\b\b"},             // a few columns left
      {12, 1, "\r", "\x1b[10D"},                // to column 1
      {13, 1, "\n", "\n"},                      // one row down
      {16, 1, "\n\n\n", "\n\n\n"},              // a few rows down
      {11, 1, "\x1b[5A", "\x1b[5A"},            // rows up
      {11, 71, "\x1b[70C", "\x1b[70C"},         // far right
      {1, 71, "\x1b[1d", "\x1b[10A"},           // to the top row: the row itself when shorter
      {20, 50, "\x1b[20;50H", "\x1b[37;110H"},  // both ways, far: an address when shorter
      {20, 51, "\x1b[C", "\x1b[C"},
      {25, 80, "\x1b[25;80H", "\x1b[5B\x1b[29C"},  // as long as the address: the relative move
  };
  for (bool centred : {false, true}) {
    SizedTerminal t(centred ? 60 : 25, centred ? 200 : 80);
    if (!t.backend.utf8()) GTEST_SKIP() << "no UTF-8 locale available";
    const Page page = samplePage();
    t.backend.present(page, 12, 14, true);
    t.pty.take();
    for (const Move& m : moves) {
      t.backend.present(page, m.row, m.column, true);
      EXPECT_EQ(escaped(t.pty.take()), escaped(centred ? m.centred : m.atTopLeft))
          << (centred ? "centred" : "80 x 25") << ", to " << m.row << "," << m.column;
    }
  }
}

// A bar moving down a list rewrites the two half rows in their new colours: the text, and the
// run of blanks after it erased in one go where the terminal erases with the current colour,
// then a line feed and a return (or a move left, beside a centred page) to the next.
TEST(TerminalMoves, ABarMoveErasesItsBlanksInsteadOfWritingThem) {
  struct Case {
    const char* term;
    int rows, columns;
    const char* bytes;  // of the bar's move from row 3 to row 5, the cursor after row 5's text
  };
  const Case cases[] = {
      {"xterm-256color", 25, 80,
       "\x1b[3H   Article 3 of the issue\x1b[29X\n\n\r\x1b[44m   Article 5 of the issue\x1b[28X"},
      {"xterm-256color", 60, 200,
       "\x1b[20;61H   Article 3 of the issue\x1b[29X\n\n\x1b[25D\x1b[44m   Article 5 of the issue\x1b[28X"},
      // No back colour erase: the blanks are written, only the ones that changed.
      {"screen", 25, 80,
       "\x1b[3H   Article 3 of the issue                            \n\n\r\x1b[44m   Article 5 of the issue"
       "                            "},
  };
  for (const Case& c : cases) {
    SizedTerminal t(c.rows, c.columns, c.term);
    if (!t.backend.utf8()) GTEST_SKIP() << "no UTF-8 locale available";
    t.backend.present(barListPage(3), 25, 1, false);
    t.backend.present(barListPage(5), 25, 1, false);
    t.backend.present(barListPage(3), 25, 1, false);
    t.written = t.pty.take();
    t.backend.present(barListPage(5), 25, 1, false);
    const std::string bytes = t.pty.take();
    t.written += bytes;
    EXPECT_EQ(escaped(bytes), escaped(c.bytes)) << c.term << " " << c.columns << " x " << c.rows;
    expectShows(t.shown(c.rows, c.columns), barListPage(5), c.term, pageOrigin(c.rows, c.columns));
  }
}

// A page with every kind the viewer marks, on rows of their own: heading, each mark, a rating,
// the find highlight over text, a marked line, and the bar's and status line's backgrounds.
Page kindsPage() {
  Page page;
  page.fill(Cell{32, 0x03});
  putText(page, 2, 1, std::string(80, ' '), 0x0e);
  putText(page, 2, 1, " _____ A heading", 0x0e);
  putText(page, 3, 1, "plain text", 0x03);
  putText(page, 3, 12, " green ", 0x0a);
  putText(page, 3, 20, " red ", 0x0c);
  putText(page, 3, 26, " white ", 0x0f);
  putText(page, 3, 40, "found", 0x1a);
  putText(page, 3, 60, " *****", 0x8f);
  putText(page, 4, 1, std::string(80, ' '), 0x13);
  putText(page, 4, 1, "a marked line", 0x13);
  putText(page, 6, 1, std::string(80, ' '), 0x17);
  putText(page, 6, 3, "the bar", 0x17);
  putText(page, 25, 1, std::string(80, ' '), 0x70);
  putText(page, 25, 2, "Esc Back", 0x70);
  return page;
}

// Viewer lines `first` to `first + 20` on rows 3 to 23, from line 20 on marked, and row 25
// marked, drawn last: a one-line scroll then starts in the marked lines' look.
Page markedLinesPage(int first) {
  Page page;
  page.fill(Cell{32, 0x03});
  for (int r = 3; r <= 23; ++r) {
    const int line = first + r - 3;
    const std::uint8_t attr = line >= 20 ? 0x13 : 0x03;
    putText(page, r, 1, std::string(80, ' '), attr);
    putText(page, r, 1, "line " + std::to_string(line), attr);
  }
  putText(page, 25, 1, std::string(80, ' '), 0x13);
  page.at(25, 79) = Cell{'x', 0x13};
  return page;
}

// Without colours each cell is drawn in its attribute's monochrome look, blanks included (a marked
// line is reverse to its end, also one that scrolls in), and no colour is sent; with NO_COLOR
// empty the colours stay.
TEST(TerminalMonochrome, NoColorAndTerminalsWithoutColoursDrawLooks) {
  struct Case {
    const char* term;
    const char* noColor;  // null: unset
  };
  for (Case c : {Case{"xterm-256color", "1"}, Case{"vt100", nullptr}, Case{"vt220", nullptr}}) {
    if (c.noColor)
      setenv("NO_COLOR", c.noColor, 1);
    else
      unsetenv("NO_COLOR");
    SizedTerminal t(25, 80, c.term);
    if (!t.backend.utf8()) GTEST_SKIP() << "no UTF-8 locale available";
    Page page = kindsPage();
    t.backend.present(page, 1, 1, false);
    // A second present with the marked line and the bar moved by one row, and text scrolled.
    Page moved = kindsPage();
    putText(moved, 5, 1, std::string(80, ' '), 0x13);
    putText(moved, 5, 1, "a second marked line", 0x13);
    putText(moved, 6, 1, std::string(80, ' '), 0x03);
    putText(moved, 7, 1, std::string(80, ' '), 0x17);
    putText(moved, 7, 3, "the bar", 0x17);
    Page scrolled[] = {markedLinesPage(1), markedLinesPage(2)};
    for (const Page* shown : {&page, &moved, &scrolled[0], &scrolled[1]}) {
      t.backend.present(*shown, 1, 1, false);
      t.written += t.pty.take();
      support::VtScreen terminal = t.shown(25, 80);
      const std::string when = std::string(c.term) + (c.noColor ? " with NO_COLOR" : "") + ", present of page " +
                               std::to_string(shown == &page      ? 1
                                              : shown == &moved   ? 2
                                              : shown == scrolled ? 3
                                                                  : 4);
      for (int r = 1; r <= kRows; ++r)
        for (int col = 1; col <= kColumns; ++col) {
          const MonoLook look = monoLookOf(shown->at(r, col).attr);
          const int expected =
              (look.bold ? support::VtScreen::kBold : 0) | (look.underline ? support::VtScreen::kUnderline : 0) |
              (look.blink ? support::VtScreen::kBlink : 0) | (look.reverse ? support::VtScreen::kReverse : 0);
          const support::VtScreen::Cell& cell = terminal.at(r, col);
          // Bold and blink do not show on a blank.
          const int visible = cell.glyph == U' ' ? ~(support::VtScreen::kBold | support::VtScreen::kBlink) : ~0;
          if ((cell.modes & visible) != (expected & visible) || cell.foreground != -1 || cell.background != -1) {
            ADD_FAILURE() << when << ": row " << r << " column " << col << " has modes " << cell.modes << " in "
                          << cell.foreground << " on " << cell.background << ", not modes " << expected;
            col = kColumns;
          }
        }
      for (int r = 1; r <= kRows; ++r) {
        std::string expected;
        for (int col = 1; col <= kColumns; ++col) appendUtf8(expected, cp437ToUnicode(shown->at(r, col).ch));
        EXPECT_EQ(terminal.rowText(r), expected) << when << ", row " << r;
      }
    }
  }
  unsetenv("NO_COLOR");
}

TEST(TerminalMonochrome, EmptyNoColorKeepsColours) {
  setenv("NO_COLOR", "", 1);
  SizedTerminal t(25, 80);
  if (!t.backend.utf8()) GTEST_SKIP() << "no UTF-8 locale available";
  t.backend.present(kindsPage(), 1, 1, false);
  t.written = t.pty.take();
  expectShows(t.shown(25, 80), kindsPage(), "NO_COLOR empty");
  unsetenv("NO_COLOR");
}

}  // namespace
}  // namespace console
