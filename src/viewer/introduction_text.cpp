/*
 * The Introduction's text. It is written here as it reads, in UTF-8, and turned into code page 437
 * bytes at compile time: only ASCII, the single-line box characters and the two arrows may occur,
 * and a static_assert stops the build on anything else, on a line count other than sixty and on a
 * line longer than the screen.
 */
#include "viewer/introduction_text.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/cp437.h"

namespace viewer {

namespace {

constexpr std::size_t kScreenColumns = 80;

// The article as one text: the pieces in order, with a line end after each line but the last.
// Lines 11 to 44 are the keyboard: function keys (14 to 16), digits with Insert, Home and PgUp
// (18 to 20), the top letters with Delete, End and PgDn (21 to 23), the home row with Enter (24 to
// 26), the bottom row with the up arrow (27 to 29), the space bar with the other arrows (30 to 32).
constexpr std::array<std::string_view, 3> kPieces = {
    R"txt( _____                                Introduction

    Welcome to Pelliwax Reader.  This section was made for people who do
 not like to read DOC files :).  To make use of PXReader, you will need
 of course copies of Pelliwax, available at )txt",
    kFtpSite,
    R"txt( in /demos/zibbet/
 pelliwax/.  Only issues #87 and above are currently supported.

 The diagram below shows the keys that can be used in Pelliwax Reader:


   ┌─ Exit to article select/issue select/DOS
   │            ┌─ Select song 1, 2, 3, or 4 (see below)
   │       ┌──┬─┴──┬──┐     ┌─ Silence
  ┌┴─┐   ┌─┴┐┌┴─┐┌─┴┐┌┴─┐  ┌┴─┐┌──┐┌──┐┌──┐  ┌──┐┌──┐┌──┐┌──┐    ┌──┐ ┌──┐ ┌──┐
  │Es│   │F1││F2││F3││F4│  │F5││  ││  ││  │  │  ││  ││  ││  │    │  │ │  │ │  │
  └──┘   └──┘└──┘└──┘└──┘  └──┘└──┘└──┘└──┘  └──┘└──┘└──┘└──┘    └──┘ └──┘ └──┘
┌────────────┐       ┌─────────────────────────────────────────┐
│ ┌─┐ ┌─┐ ┌─┐│┌─┐ ┌─┐│┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─────┐  │ ┌──┐ ┌──┐ ┌──┐
│ │ │ │ │ │ │││ │ │ │││ │ │ │ │ │ │ │ │ │ │ │ │ │ │ │ │     │  │ │  │┌┤Hm│ │PU├┐
│ └─┘ └─┘ └─┘│└─┘ └─┘│└─┘ └─┘ └─┘ └─┘ └─┘ └─┘ └─┘ └─┘ └─────┘  │ └──┘│└──┘ └──┘│
│ ┌───┐ ┌─┐ ┌┴┐ ┌─┐ ┌┴┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌───┐  │ ┌──┐│┌──┐ ┌──┐│
│ │   │ │ │ │W│ │E│ │R│ │ │ │ │ │U│ │ │ │ │ │P│ │ │ │ │ │   │  │ │  │├┤En│ │PD├┤
│ └───┘ └─┘ └─┘ └┬┘ └─┘ └─┘ └─┘ └┬┘ └─┘ └─┘ └┬┘ └─┘ └─┘ └───┘  │ └──┘│└──┘ └──┘│
│ ┌─────┐ ┌─┐ ┌─┐│┌─┐ ┌─┐ ┌─┐ ┌─┐│┌─┐ ┌─┐ ┌─┐│┌─┐ ┌─┐ ┌─────┐  │     │         │
│ │     │┌┤A│┌┤S│││D├┐│F├┐│G├┐│ │││ │ │ │ │ │││ │ │ │ │Enter├┐ │     │         │
│ └─────┘│└─┘│└─┘│└─┘│└─┘│└─┘│└─┘│└─┘ └─┘ └─┘│└─┘ └─┘ └─────┘│ │     │         │
│ ┌─────┐│┌─┐│┌─┐│┌─┐│┌─┐│┌─┐│┌─┐│┌─┐ ┌─┐ ┌─┐│┌─┐ ┌───────┐  │ │     │┌──┐     │
│ │     │││ │││ │││ │││ │││ │││ │││M│ │ │ │ │││ │ │       │  │ │     ││↑ ├┐    │
│ └─────┘│└─┘│└─┘│└─┘│└─┘│└─┘│└─┘│└┬┘ └─┘ └─┘│└─┘ └───────┘  │ │     │└──┘│    │
│        └┐  └┐  │   │   │   │   │ │ ┌─────┐ │               │ │ ┌──┐│┌──┐│┌──┐│
│         │   │  │   │   │   │   │ │ │     │ └─────────────┐ │ │ │  │││↓ ├┤│  ││
│ repeat ─┘   │  │   │   │   │   │ │ └─────┘               │ │ │ └──┘│└──┘│└──┘│
│ search      │  │   │   │   │   │ │    print marked text ─┘ │ │     │    │    │
│             │  │   │   │   │   │ │          read selected ─┘ │     │    │    │
│ search for ─┘  │   │   │   │   │ │          issue/article    │     │    │    │
│ article or     │   │   │   │   │ │              repeat find ─┘     │    │    │
│ author         │   │   │   │   │ └─ mark top/bottom       move to ─┘    │    │
│    send email ─┘   │   │   │   │    row of text to        start/end     │    │
│    to address      │   │   │   │    save or print         of article    │    │
│    on current row  │   │   │   └─ unmark text        scroll up/down or ─┘    │
│         DOS shell ─┘   │   └─ FTP-retrieve file      mark text with 'M'      │
│                        │      on current row                       move ─────┘
└─ write mark            └─ find text in                             up or
   to file                  article                                  down 1 page

 For a more direct explanation of the keys, read the file PXREAD.DOC.

 _____Music

 If you have a Gravis Ultrasound (original, ACE, or MAX), you can play
 the MOD/S3M/XM songs given in the file PXREAD.CFG.

^F1^-

^F2^-

^F3^-

^F4^-
)txt",
};

struct Glyph {
  char32_t ch;
  std::size_t length;  // bytes of UTF-8
};

// Decodes the UTF-8 sequence at `at`; a malformed one yields U+FFFD, which nothing maps.
constexpr Glyph decodeAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return {U'\uFFFD', 1};
  char32_t ch = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {U'\uFFFD', 1};
    ch = (ch << 6) | (next & 0x3Fu);
  }
  return {ch, length};
}

// The line drawing and arrow glyphs the article may use besides ASCII, and their bytes, looked up
// once in the console's table.
constexpr char32_t kDrawingGlyphs[] = {U'─', U'│', U'┌', U'┐', U'└', U'┘', U'├', U'┤', U'┬', U'┴', U'┼', U'↑', U'↓'};
constexpr std::array<int, std::size(kDrawingGlyphs)> kDrawingBytes = [] {
  std::array<int, std::size(kDrawingGlyphs)> bytes{};
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = console::unicodeToCp437(kDrawingGlyphs[k]).value_or(-1);
  return bytes;
}();

// The code page 437 byte of a character the article may use, or -1.
constexpr int articleByte(char32_t ch) {
  if (ch == U'\n' || (ch >= U' ' && ch <= U'~')) return static_cast<int>(ch);
  for (std::size_t k = 0; k < kDrawingBytes.size(); ++k) {
    if (kDrawingGlyphs[k] == ch) return kDrawingBytes[k];
  }
  return -1;
}

// Calls `emit` with the code page 437 byte of every character of the pieces, line ends included;
// false as soon as a character has no byte.
template <typename Emit>
constexpr bool forEachByte(Emit emit) {
  for (const std::string_view piece : kPieces) {
    for (std::size_t at = 0; at < piece.size();) {
      const Glyph g = decodeAt(piece, at);
      const int byte = articleByte(g.ch);
      if (byte < 0) return false;
      emit(static_cast<char>(byte));
      at += g.length;
    }
  }
  return true;
}

constexpr std::size_t countBytes(char which, bool onlyWhich) {
  std::size_t n = 0;
  forEachByte([&](char b) { n += !onlyWhich || b == which ? 1 : 0; });
  return n;
}

static_assert(forEachByte([](char) {}), "the Introduction uses a character code page 437 cannot show");
static_assert(countBytes('\n', true) + 1 == kIntroductionLineCount, "the Introduction has sixty lines");

constexpr std::size_t kTextBytes = countBytes('\n', false) - countBytes('\n', true);

// The bytes of all lines one after another, and where each line starts (one more entry for the end).
struct Article {
  std::array<char, kTextBytes> bytes{};
  std::array<std::size_t, kIntroductionLineCount + 1> starts{};
};

constexpr Article buildArticle() {
  Article a;
  std::size_t used = 0;
  std::size_t line = 0;
  forEachByte([&](char b) {
    if (b == '\n') {
      a.starts[++line] = used;
    } else {
      a.bytes[used++] = b;
    }
  });
  a.starts[kIntroductionLineCount] = used;
  return a;
}

constexpr Article kArticle = buildArticle();

constexpr bool linesFitTheScreen() {
  for (int i = 0; i < kIntroductionLineCount; ++i) {
    const std::size_t begin = kArticle.starts[i];
    const std::size_t end = kArticle.starts[i + 1];
    if (end - begin > kScreenColumns) return false;
    if (end > begin && kArticle.bytes[end - 1] == ' ') return false;
  }
  return true;
}

static_assert(linesFitTheScreen(), "every line fits in 80 columns and ends without a blank");

}  // namespace

std::string_view introductionText(int line) {
  if (line < 1 || line > kIntroductionLineCount) return {};
  const std::size_t begin = kArticle.starts[static_cast<std::size_t>(line - 1)];
  const std::size_t end = kArticle.starts[static_cast<std::size_t>(line)];
  return {kArticle.bytes.data() + begin, end - begin};
}

}  // namespace viewer
