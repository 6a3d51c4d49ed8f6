/*
 * The pure half of the terminal backend: how PC colours, attribute bytes, glyphs and the keys
 * ncurses reports map onto a terminal, and the reading of escape sequences that ncurses' terminfo
 * entry does not list. Nothing here touches a terminal or includes curses, so the tables can be
 * checked by tests; terminal.cpp asserts at compile time that the ncurses key codes written out
 * below equal the library's own.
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
#include <vector>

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

// Where the 80 x 25 page stands on a terminal of `rows` x `columns`: the rows and columns left
// blank before it, so that it is centred (half of an odd margin goes below and to the right). A
// terminal cell is the page cell plus this; a smaller terminal has no offset.
struct PageOrigin {
  int rowOffset = 0;
  int columnOffset = 0;
  friend bool operator==(const PageOrigin&, const PageOrigin&) = default;
};
PageOrigin pageOrigin(int terminalRows, int terminalColumns);

// Whether the pages are drawn without colours: NO_COLOR set to anything but "" (no-color.org),
// or a terminal with fewer than 8 colours (`terminalColours`, terminfo's "colors": -1 for none).
bool drawsWithoutColour(const char* noColor, int terminalColours);

// What stands in for an attribute byte on a terminal drawn without colours. A background is
// reverse video (the bar, marked lines, the find highlight, the status line); a foreground on
// black is an emphasis of its own for each kind the viewer shows (yellow headings bold and
// underlined, "~" text green and bold, backquoted text red and underlined, "^" text white in
// reverse and underlined), bright ones bold; blink stays blink.
struct MonoLook {
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  friend bool operator==(const MonoLook&, const MonoLook&) = default;
};
MonoLook monoLookOf(std::uint8_t attr);

// The request shown while the terminal is smaller than the page, as the rows to draw from the
// top left: the widest form that fits `columns`, over as many of the `rows` as it needs, every
// form naming the size needed and the size the terminal has ("80 x 25", columns by rows).
std::vector<std::string> enlargeRequest(int terminalRows, int terminalColumns);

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

// How long the backend waits for the next byte of an escape sequence (ncurses' escape delay is
// the same), and for the next byte of a bracketed paste before it stops waiting for the end
// marker, so that a paste whose marker was lost does not swallow keys for good.
inline constexpr int kEscapeDelayMs = 25;
inline constexpr int kPasteQuietMs = 500;

// DEC private mode 2004: the terminal wraps pasted text in "Esc [ 200 ~" ... "Esc [ 201 ~", so
// that a paste is never taken for typed keys.
inline constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";

// What an escape sequence came to: more input is needed, it was a key, or it is ignored whole.
enum class EscapeStep { kNeedMore, kKey, kIgnore };
struct EscapeResult {
  EscapeStep step = EscapeStep::kNeedMore;
  KeyCode key{};          // for kKey
  std::u32string replay;  // for kKey: code points read past the key, to be read again
  friend bool operator==(const EscapeResult&, const EscapeResult&) = default;
};

// Reads what follows an Esc, one code point at a time, into one key or nothing: a CSI ("Esc [",
// parameter bytes, intermediate bytes, a final byte) or an SS3 ("Esc O", a final byte) that is
// known maps to its key; any other complete sequence, a key with a modifier parameter, Esc plus a
// character (Alt+key) and a sequence cut short are ignored whole; a bracketed paste is ignored
// from its start marker to its end marker. Only an Esc followed by nothing is the Esc key.
// A parser starts just after the Esc and is used for one sequence.
class EscapeParser {
 public:
  // The next code point of the sequence.
  EscapeResult feed(char32_t ch);
  // A key ncurses decoded itself arrived in the middle (an Alt-modified function key, or a
  // function key inside a paste).
  EscapeResult feedFunctionKey();
  // Nothing more arrived within patienceMs().
  EscapeResult timedOut() const;
  // How long to wait for the next code point.
  int patienceMs() const { return state_ == State::kPaste ? kPasteQuietMs : kEscapeDelayMs; }

 private:
  enum class State { kEscape, kCsiStart, kCsi, kLinuxFunction, kSs3, kPaste };

  EscapeResult feedEscape(char32_t ch);
  EscapeResult feedCsi(char32_t ch);
  EscapeResult feedSs3(char32_t ch);
  EscapeResult feedPaste(char32_t ch);
  EscapeResult finishCsi(char32_t final);

  State state_ = State::kEscape;
  bool alt_ = false;                 // an Esc came first: whatever follows is ignored
  std::string parameters_;           // CSI parameter bytes, at most kMaxParameters of them
  bool intermediates_ = false;       // CSI intermediate bytes were seen
  bool malformed_ = false;           // parameters out of place or too many; an SS3 with parameters
  std::size_t pasteEndMatched_ = 0;  // code points of the paste end marker seen so far
};

// The key that the complete byte string `sequence` (as a terminfo entry binds it to a key code,
// Esc first) is, read as the parser reads it from the terminal; empty when it is no key of the
// reader's.
std::optional<KeyCode> keyOfSequence(std::string_view sequence);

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
