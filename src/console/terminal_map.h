/*
 * The pure half of the terminal backend: how PC colours, attribute bytes and glyphs map onto a
 * terminal, and how the bytes the keyboard sends (characters, escape sequences, mouse reports,
 * bracketed pastes) become keys. Nothing here touches a terminal or includes curses, so the
 * tables can be checked by tests.
 *
 * Colours come in two numberings: the PC's (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
 * 6 brown, 7 light grey, 8 to 15 bright) and ANSI's (0 black, 1 red, 2 green, 3 yellow, 4 blue,
 * 5 magenta, 6 cyan, 7 white, 8 to 15 bright).
 */
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The reader's key for a typed character (a code point): a character key, or empty for a control
// character or a character the reader has no key for. A symbol whose byte is below 32 (☺) is a
// glyph key, not the control key of that byte.
std::optional<KeyCode> decodeKey(char32_t typed);

// How long the backend waits for the next byte of an escape sequence (ncurses' escape delay is
// the same), and for the next byte of a bracketed paste before it ends the paste without its end
// marker, so that a paste whose marker was lost does not take keys for pasted text for good.
inline constexpr int kEscapeDelayMs = 25;
inline constexpr int kPasteQuietMs = 500;

// DEC private mode 2004: the terminal wraps pasted text in "Esc [ 200 ~" ... "Esc [ 201 ~", so
// that a paste is never taken for typed keys.
inline constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";

// xterm's mouse reporting: presses and releases (mode 1000) with the cell in decimal
// ("Esc [ < b ; column ; row M", mode 1006), so that any column can be told.
inline constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

// The cell of the 80 x 25 page at cell (termRow, termColumn) of a terminal of termRows x
// termColumns (all 1-based); empty outside the page. The page stands where pageOrigin puts it.
std::optional<std::pair<int, int>> pageCellOf(int termRow, int termColumn, int termRows, int termColumns);

// What an escape sequence came to: more input is needed, it was a key, or it is ignored whole.
enum class EscapeStep { kNeedMore, kKey, kIgnore };
struct EscapeResult {
  EscapeStep step = EscapeStep::kNeedMore;
  KeyCode key{};          // for kKey
  std::u32string replay;  // for kKey: code points read past the key, to be read again
  int row = 0;            // for a mouse event: the terminal's cell, 1-based
  int column = 0;
  friend bool operator==(const EscapeResult&, const EscapeResult&) = default;
};

// Reads what follows an Esc, one code point at a time, into one key or nothing: a CSI ("Esc [",
// parameter bytes, intermediate bytes, a final byte) or an SS3 ("Esc O", a final byte) that is
// known maps to its key; an SGR mouse report is a wheel step or a left-button press with its
// cell; any other complete sequence, a key with a modifier parameter, other mouse reports, Esc
// plus a character (Alt+key) and a sequence cut short are ignored whole. The start marker of a
// bracketed paste is the key scan::kPasteBegin (what follows it is the paste's, see KeyDecoder).
// Only an Esc followed by nothing is the Esc key. A parser starts just after the Esc and is used
// for one sequence.
class EscapeParser {
 public:
  // The next code point of the sequence.
  EscapeResult feed(char32_t ch);
  // Nothing more arrived within kEscapeDelayMs.
  EscapeResult timedOut() const;

 private:
  enum class State { kEscape, kCsiStart, kCsi, kLinuxFunction, kSs3, kX10Mouse };

  EscapeResult feedEscape(char32_t ch);
  EscapeResult feedCsi(char32_t ch);
  EscapeResult feedSs3(char32_t ch);
  EscapeResult finishCsi(char32_t final);

  State state_ = State::kEscape;
  bool alt_ = false;            // an Esc came first: whatever follows is ignored
  std::string parameters_;      // CSI parameter bytes, at most kMaxParameters of them
  bool intermediates_ = false;  // CSI intermediate bytes were seen
  bool malformed_ = false;      // parameters out of place or too many; an SS3 with parameters
  int x10Left_ = 0;             // bytes of an old-style mouse report still to come
};

// A key as the terminal sent it; for a mouse event, the terminal's cell (1-based) it happened on.
struct TerminalKey {
  KeyCode key{};
  int row = 0;
  int column = 0;
  bool pasted = false;   // a character of a paste
  bool repaint = false;  // Ctrl-L typed (not the glyph of byte 12, nor pasted): draw the page again
  friend bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

// The bytes read from the terminal, as keys: UTF-8 (or, in another locale, one byte a
// character), control characters, escape sequences through EscapeParser, and bracketed pastes,
// which come as scan::kPasteBegin, each pasted code point as the key typing it would be (control
// characters and Esc as character keys), and scan::kPasteEnd. Ctrl-L outside a paste is marked as
// the repaint it stands for. Sequences that the terminal's
// description binds to a key and the parser does not know are looked up when the parser
// ignores them. Input that is not yet a whole key waits for more, or for timedOut().
class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // `sequence` (Esc first) is `key` on this terminal.
  void bindSequence(std::string_view sequence, KeyCode key);
  // Bytes as read from the terminal.
  void feed(std::string_view bytes);
  // The next whole key of what was fed, if there is one.
  std::optional<TerminalKey> next();
  // Whether input was fed that is not yet a key, or a paste is open: more is awaited for
  // patienceMs(), then timedOut() is called.
  bool partial() const { return escape_.has_value() || !bytes_.empty() || paste_; }
  int patienceMs() const { return paste_ && !escape_ ? kPasteQuietMs : kEscapeDelayMs; }
  // Nothing more arrived within patienceMs(): what stands is finished (a lone Esc is the Esc key,
  // a sequence cut short is dropped, an open paste ends).
  void timedOut();
  // Whether a key or input that is not yet one is held.
  bool holding() const { return !keys_.empty() || !input_.empty() || partial(); }
  // Forgets everything held (type-ahead that is not to reach a child program).
  void discard();

 private:
  void decodeUtf8();
  void step(char32_t ch);
  void finishEscape(EscapeResult result);
  void feedPaste(char32_t ch);
  void pushTyped(char32_t ch);
  void releaseHeld();

  bool utf8_;
  std::string bytes_;           // the start of a UTF-8 character whose rest has not arrived
  std::deque<char32_t> input_;  // code points not yet decoded
  std::u32string keysInput_;    // the escape sequence's code points so far, Esc first
  std::u32string pasteHeld_;    // code points inside a paste that may be its end marker
  std::optional<EscapeParser> escape_;
  bool paste_ = false;
  std::deque<TerminalKey> keys_;  // decoded, not yet taken
  std::vector<std::pair<std::u32string, KeyCode>> bound_;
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
