// The virtual screen's drawing operations, pages, key line input and line mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/console.h"
#include "host/host_error.h"
#include "support/harness.h"
#include "support/headless.h"

namespace {

using console::Console;
using support::HeadlessBackend;
using support::trimmedRow;

// Drawing tests share this fixture. The backend is declared before the console because members are
// built in declaration order and the console takes a reference to it. SetUp clears first, which
// switches the console out of line mode, so that what a test prints lands on a page. row() reads
// page 0 whichever page is active, with trailing blanks dropped, so a blank row compares equal to
// "".
struct ConsoleTest : ::testing::Test {
  HeadlessBackend backend;
  Console c{backend};
  void SetUp() override { c.clear(); }
  std::string row(int r) const { return trimmedRow(c.page(0), r); }
};

// The wrap is held back until a character needs the next row. After 80 characters the cursor is
// still on row 1; the "b" then takes column 1 of row 2 and leaves the cursor at column 2.
TEST_F(ConsoleTest, WrapIsLazyAfterColumn80) {
  c.print(std::string(80, 'a'));
  EXPECT_EQ(c.row(), 1) << "80 characters leave the cursor waiting on their row";
  c.print("b");
  EXPECT_EQ(c.row(), 2);
  EXPECT_EQ(c.column(), 2);
  EXPECT_EQ(row(2), "b");

  c.locate(5, 1);
  // The line end uses up the wrap still waiting after column 80. If the two were counted
  // separately, the cursor would land on row 7 and leave a blank row between full-width lines.
  c.printLine(std::string(80, 'c'));
  EXPECT_EQ(c.row(), 6) << "80 characters and a line end advance one row only";
  EXPECT_EQ(c.column(), 1);
}

// The bottom row can be filled to its last cell without losing row 1, because the scroll is tied
// to the wrap or line end and not to writing column 80.
TEST_F(ConsoleTest, Row25ScrollsOnlyOnWrapOrLineEnd) {
  c.locate(1, 1);
  c.print("top");
  c.locate(25, 1);
  c.print(std::string(80, 'z'));
  EXPECT_EQ(row(1), "top") << "a full row 25 without a line end does not scroll";
  EXPECT_EQ(row(25), std::string(80, 'z'));

  // One scroll is expected although a wrap is also waiting: the z row moves to row 24, not 23, and
  // the cursor stays on row 25.
  c.printLine();
  EXPECT_EQ(row(1), "") << "the line end on row 25 scrolls the page up";
  EXPECT_EQ(row(24), std::string(80, 'z'));
  EXPECT_EQ(row(25), "");
  EXPECT_EQ(c.row(), 25);

  // The first 80 characters fill row 25 and the 81st forces the wrap, so the full row moves up to
  // 24 and the last "y" stands alone at column 1.
  c.print(std::string(81, 'y'));
  EXPECT_EQ(row(24), std::string(80, 'y')) << "a wrap on row 25 scrolls too";
  EXPECT_EQ(row(25), "y");
}

// A number that is not negative gets a blank where the minus sign would stand, so 7 and -12 start
// their digits in the same column.
TEST_F(ConsoleTest, PrintNumberHasSignBlankAndTrailingBlank) {
  const struct {
    long n;
    const char* shown;
  } cases[] = {{7, " 7 "}, {0, " 0 "}, {-12, "-12 "}, {32767, " 32767 "}};
  for (const auto& tc : cases) {
    c.locate(3, 1);
    // The cases share row 3, so ten blanks wipe the previous number; the longest one, " 32767 ",
    // takes seven cells. Without this, digits of a longer number could remain behind a shorter
    // one.
    c.print(std::string(10, ' '));
    c.locate(3, 1);
    c.printNumber(tc.n);
    // The untrimmed row text is used because the blanks at both ends count. One cell more than the
    // expected text is compared, to see that nothing follows the number.
    EXPECT_EQ(console::rowText(c.page(0), 3).substr(0, std::string(tc.shown).size() + 1), std::string(tc.shown) + " ")
        << tc.n;
  }
}

TEST_F(ConsoleTest, TabPadsToColumnOrGoesToNextRow) {
  c.locate(2, 10);
  c.print("abc");
  // "abc" printed from column 10 leaves the cursor at 13, so the tab moves forward on the same row
  // and the next character lands exactly in column 30.
  c.tab(30);
  EXPECT_EQ(c.column(), 30);
  c.print("x");
  EXPECT_EQ(c.page(0).at(2, 30).ch, 'x');

  c.locate(4, 40);
  c.tab(30);
  EXPECT_EQ(c.row(), 5) << "a tab to a column left of the cursor goes to the next row";
  EXPECT_EQ(c.column(), 30);
}

// An attribute holds the foreground in its low four bits, the background in the three bits above
// them and blinking in the top bit. So colour(7, 1) gives 0x17, and colour(21, 0) gives 0x85,
// since 21 is 16 + 5.
TEST_F(ConsoleTest, ColoursMakePcAttributes) {
  c.colour(7, 1);
  EXPECT_EQ(c.attribute(), 0x17);
  c.colour(14);
  EXPECT_EQ(c.attribute(), 0x1E) << "a foreground alone keeps the background";
  c.colour(21, 0);
  EXPECT_EQ(c.attribute(), 0x85) << "16 + n is colour n blinking";
  c.locate(1, 1);
  c.print("A");
  EXPECT_EQ(c.page(0).at(1, 1), (console::Cell{'A', 0x85}));
  // Background 4 and foreground 7 make 0x47. The cell checked was never printed to, so its
  // attribute can only come from the clear.
  c.colour(7, 4);
  c.clear();
  EXPECT_EQ(c.page(0).at(10, 10), (console::Cell{' ', 0x47})) << "clear fills with the current colours";
}

// A row put as its cells leaves the page and the cursor as printing its runs in their colours
// does, so that what is printed after it lands in the same place; the colours stay as they were.
TEST(ConsoleRows, APutRowIsTheRowPrintedRunByRun) {
  // The text is a view and owns nothing, so the strings built at run time, plain and tail, must
  // outlive the table of rows.
  struct Run {
    std::string_view text;
    std::uint8_t attr;
  };
  std::string plain = "plain text of a whole row in one colour, blanks to its end";
  plain.resize(console::kColumns, ' ');
  // The four runs before it take 7 + 8 + 8 + 3 = 26 cells, so 54 blanks complete the row of 80.
  // Changing one of those texts means changing this count too.
  const std::string tail(54, ' ');
  // The first row is a single run, the second changes colour several times and includes a blinking
  // run. The three-byte run is given its length because it starts with a zero byte, which would
  // otherwise end the text at once.
  const std::vector<std::vector<Run>> rows = {
      {{plain, 0x03}},
      {{"heading", 0x0e},
       {" marked ", 0x13},
       {"blinking", 0x8c},
       {std::string_view("\0\xff\x01", 3), 0x70},
       {tail, 0x1a}},
  };
  // Row 3 has room below it; on row 25 the next character after a full row must scroll the page.
  // The two ways of drawing have to agree in both situations.
  for (int row : {3, 25}) {
    for (const std::vector<Run>& runs : rows) {
      HeadlessBackend putBackend, printBackend;
      Console put{putBackend}, printed{printBackend};
      // Both consoles start with attribute 0x15, a value that no run uses, so a putRow that
      // changed the current colours would show up in the check below.
      for (Console* c : {&put, &printed}) {
        c->clear();
        c->colour(5, 1);
      }
      std::array<console::Cell, console::kColumns> cells{};
      std::size_t at = 0;
      printed.locate(row, 1);
      for (const Run& run : runs) {
        // The cast keeps byte 0xff at 255 where char is signed. The checked at() throws if the
        // runs are longer than a row, instead of writing past the array.
        for (char ch : run.text) cells.at(at++) = console::Cell{static_cast<std::uint8_t>(ch), run.attr};
        // This turns an attribute back into colour() arguments: 0x8c becomes foreground 12 + 16 =
        // 28 on background 0, and 0x13 becomes 3 on 1.
        printed.colour((run.attr & 15) | (run.attr & 0x80 ? 16 : 0), (run.attr >> 4) & 7);
        printed.print(run.text);
      }
      // Runs shorter than a row would leave empty cells at the end and make the comparison
      // meaningless, so the test stops here.
      ASSERT_EQ(at, cells.size());
      put.putRow(row, cells);
      EXPECT_EQ(put.attribute(), 0x15) << "row " << row;
      // The put console still has its old colours, while the printed one has those of its last
      // run. They are made equal so that the "x" below gets the same attribute on both. The blink
      // bit is not carried over, which works because neither row ends in a blinking run.
      put.colour(printed.attribute() & 15, (printed.attribute() >> 4) & 7);
      // The extra character brings out a wrap that is still waiting, which the page alone would
      // not show. After row 3 it lands on row 4; after row 25 it scrolls the page.
      for (Console* c : {&put, &printed}) c->print("x");
      EXPECT_EQ(put.row(), printed.row()) << "row " << row;
      EXPECT_EQ(put.column(), printed.column()) << "row " << row;
      for (int r = 1; r <= console::kRows; ++r)
        for (int col = 1; col <= console::kColumns; ++col)
          ASSERT_EQ(put.page(0).at(r, col), printed.page(0).at(r, col))
              << "row " << row << ", cell " << r << "," << col;
    }
  }
}

TEST_F(ConsoleTest, PagesSeparateDrawingFromWhatIsShown) {
  c.locate(1, 1);
  c.print("page zero");
  c.copyPage(0, 1);
  // The first argument is the page drawn on and read by charAt, the second the page that is shown.
  // From here on, drawing goes to page 1 while page 0 stays visible.
  c.pages(1, 0);
  c.locate(1, 1);
  c.print("hidden!!!");
  EXPECT_EQ(c.charAt(1, 1), 'h') << "charAt reads the active page";
  EXPECT_EQ(trimmedRow(c.page(0), 1), "page zero");
  EXPECT_EQ(trimmedRow(c.page(1), 1), "hidden!!!");
  c.present();
  EXPECT_EQ(trimmedRow(backend.lastPresented, 1), "page zero") << "the visible page is presented";
  c.pages(0, 0);
  // The copy goes from the first page to the second, so the text drawn out of sight replaces "page
  // zero" on page 0, which is now both active and visible.
  c.copyPage(1, 0);
  EXPECT_EQ(trimmedRow(c.page(0), 1), "hidden!!!");
  EXPECT_EQ(c.charAt(1, 1), 'h');
}

// A console starts in line mode, where output goes straight to the terminal. The first clear()
// enters full screen, and from then on print changes the page and leaves the transcript alone.
TEST(ConsoleLineMode, TextBeforeTheFirstClearGoesToTheTerminal) {
  HeadlessBackend backend;
  Console c(backend);
  c.print("..");
  c.printLine("done");
  EXPECT_EQ(backend.transcript, "..done\n");
  EXPECT_EQ(backend.fullScreenEntries, 0);
  EXPECT_FALSE(c.fullScreen());
  c.clear();
  c.print("screen text");
  EXPECT_EQ(backend.transcript, "..done\n") << "full-screen drawing is not echoed";
  EXPECT_EQ(backend.fullScreenEntries, 1);
  c.clear();
  EXPECT_EQ(backend.fullScreenEntries, 1) << "only the first clear switches modes";
}

TEST(ConsoleLineMode, FinishPrintsTheRowsAboveTheCursor) {
  HeadlessBackend backend;
  Console c(backend);
  c.clear();
  // The line end leaves the cursor on row 2, so row 1 is the one row above it and the one that
  // finish() writes to the terminal after leaving full screen.
  c.printLine("row one");
  c.finish();
  EXPECT_TRUE(backend.leftFullScreen);
  EXPECT_EQ(backend.transcript, "row one\n");
}

TEST(ConsoleFatal, ReportTextAndWait) {
  HeadlessBackend backend;
  Console c(backend);
  host::HostError error(53, "open input", "./PELLIWAX.087");
  // Called without a reason, the report goes straight from the error line to the key prompt. The
  // key is awaited in line mode, which the backend counts separately.
  c.fatalReport(error.number(), error.location());
  EXPECT_EQ(backend.transcript, "Error 53 occurred in module PXREAD at address " + error.location() +
                                    "\nHit any key to return to system\n");
  EXPECT_EQ(backend.lineModeKeyWaits, 1);
  // The error number is padded to two digits, so 7 is shown as 07.
  EXPECT_EQ(console::fatalReportLine(7, "0000:0001"), "Error 07 occurred in module PXREAD at address 0000:0001");
  EXPECT_EQ(host::errorText(76), "Path not found");
}

// A line end is put before the report just when line mode has left an unfinished line: ".." gets
// one, while "No issues\n" and empty output do not. A reason, when given, takes a line between the
// report and the key prompt.
TEST(ConsoleFatal, TheReportStartsOnALineOfItsOwnWithItsReason) {
  const struct {
    const char* printed;  // in line mode before the report
    bool fullScreen;
    std::string before;  // what the transcript holds before the report line
  } cases[] = {
      {"..", false, "..\n"},
      {"", false, ""},
      {"No issues\n", false, "No issues\n"},
      {"", true, ""},
  };
  for (const auto& tc : cases) {
    HeadlessBackend backend;
    Console c(backend);
    c.print(tc.printed);
    // Clearing puts the console in full screen before the error. The report must still reach the
    // terminal transcript, with no stray line end ahead of it.
    if (tc.fullScreen) c.clear();
    c.fatalReport(68, "0000:0001", "pxread: find first: Q:\\ISSUES");
    EXPECT_EQ(backend.transcript, tc.before +
                                      "Error 68 occurred in module PXREAD at address 0000:0001\n"
                                      "pxread: find first: Q:\\ISSUES\n"
                                      "Hit any key to return to system\n")
        << tc.printed;
  }
}

// Counts the key waits during which the screen shows "Redo from start": one for each refusal.
struct RedoCountingBackend : HeadlessBackend {
  using HeadlessBackend::HeadlessBackend;
  int redosShown = 0;
  console::KeyCode waitKey(const console::Page& page) override {
    // The page is examined before the base class hands over the next key. That key removes the
    // message, so later waits in the same entry do not count the refusal again.
    if (support::dump(page).find("Redo from start") != std::string::npos) ++redosShown;
    return HeadlessBackend::waitKey(page);
  }
};

// item is what lineInput must return after the whole key sequence, including any entries that were
// refused and typed again; redos is how often the message must have appeared.
struct LineInputCase {
  const char* name;
  std::vector<console::KeyCode> keys;
  std::string item;
  int redos;
};

TEST(ConsoleLineInput, ItemRules) {
  using support::key::ch;
  auto typed = [](std::string_view text) {
    std::vector<console::KeyCode> keys;
    for (char x : text) keys.push_back(ch(x));
    return keys;
  };
  auto line = [&](std::string_view text) {
    auto keys = typed(text);
    keys.push_back(support::key::kEnter);
    return keys;
  };
  // The first list is taken by value and extended, so the caller's list stays unchanged and calls
  // can be nested to chain several entries.
  auto join = [](std::vector<console::KeyCode> a, const std::vector<console::KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The keys are a, b, x, Backspace, c and Enter, which must give "abc".
  std::vector<console::KeyCode> backspaced = typed("abx");
  backspaced.push_back(support::key::kBackspace);
  backspaced = join(backspaced, line("c"));

  // Blanks around an item are dropped unless quotes protect them. A comma outside quotes, or text
  // after the closing quote, refuses the whole entry: "a,b" Enter "ok" Enter returns "ok" with one
  // message shown. Enter pressed at the message counts as a new, empty entry and is accepted.
  const LineInputCase cases[] = {
      {"plain", line("hello"), "hello", 0},
      {"leading blanks and tabs skipped, trailing blanks removed", line(" \t word  "), "word", 0},
      {"inner blanks kept", line("two words"), "two words", 0},
      {"empty line", line(""), "", 0},
      {"quotes keep commas and blanks", line("  \" a, b \"  "), " a, b ", 0},
      {"quote without its end runs to the end", line("\"open"), "open", 0},
      {"comma refused, then read again", join(line("a,b"), line("ok")), "ok", 1},
      {"text after a quoted item refused", join(line("\"a\" b"), line("x")), "x", 1},
      {"refused twice", join(join(line("a,b"), line("c,d")), line("ok")), "ok", 2},
      {"Enter at the message is an empty entry", join(line("a,b"), line("")), "", 1},
      {"backspace takes back a character", backspaced, "abc", 0},
  };
  for (const LineInputCase& tc : cases) {
    RedoCountingBackend backend(tc.keys);
    Console c(backend);
    c.clear();
    c.locate(10, 2);
    EXPECT_EQ(c.lineInput(), tc.item) << tc.name;
    EXPECT_EQ(backend.redosShown, tc.redos) << tc.name;
    // An empty queue shows that a refused entry was followed by a second read, and that no key was
    // skipped or left over.
    EXPECT_EQ(backend.keysLeft(), 0u) << tc.name;
  }
}

TEST(ConsoleLineInput, EchoesAtTheCursorAndStaysOnTheRow) {
  HeadlessBackend backend;
  backend.type("abc");
  backend.pushKey(support::key::kBackspace);
  backend.pushKey(support::key::kBackspace);
  backend.type("Z");
  backend.pushKey(support::key::kEnter);
  Console c(backend);
  c.clear();
  c.locate(24, 2);
  c.colour(10, 0);
  EXPECT_EQ(c.lineInput(), "aZ");
  EXPECT_EQ(trimmedRow(c.page(0), 24), " aZ");
  EXPECT_EQ(c.page(0).at(24, 3).attr, 10) << "typed in the current colours";
  // The "c" had been typed in column 4. Taking it back writes a blank in the typing colour, and
  // after "Z" the cursor stands on that cell.
  EXPECT_EQ(c.page(0).at(24, 4), (console::Cell{' ', 10})) << "backspace blanked the cell";
  EXPECT_EQ(c.row(), 24);
  EXPECT_EQ(c.column(), 4) << "no line end follows";
}

// A bracketed paste reaches no screen and no prompt as keys, however it ends; keys after its end
// count again.
TEST(ConsoleKeys, APasteIsNoKeys) {
  using console::KeyCode;
  namespace scan = console::scan;
  HeadlessBackend backend;
  backend.pushKey(KeyCode::extended(scan::kPasteBegin));
  backend.type("d\rx");
  backend.pushKey(KeyCode::extended(scan::kPasteEnd));
  backend.type("q");
  backend.pushKey(KeyCode::extended(scan::kPasteBegin));
  // These bytes are met by lineInput. Taken as keys, the Esc would cancel the entry and the
  // carriage return would end it empty, so getting "ok" shows that neither acted.
  backend.type("\x1b\r");
  backend.pushKey(KeyCode::extended(scan::kPasteEnd));
  backend.type("ok");
  backend.pushKey(support::key::kEnter);
  Console c(backend);
  c.clear();
  EXPECT_EQ(c.waitKey(), KeyCode::character('q'));
  c.locate(24, 1);
  EXPECT_EQ(c.lineInput(), "ok");
}

// A prompt on row 24 between full rows 23 and 25: the refused entry gives way to the message
// after the label, in the entry's colours, and the next key starts the entry again in its place.
// Near the right edge the message is cut at column 80 and nothing scrolls.
TEST(ConsoleLineInput, RedoFromStartStaysInTheEntrysPlace) {
  struct Case {
    const char* name;
    std::string label;
    std::string shown;  // row 24 while the message stands
  };
  // Labels start in column 2, hence the leading blank in shown. The long one is 66 + 7 = 73
  // characters and ends at column 74, which leaves six cells, 75 to 80, for "Redo f".
  const Case cases[] = {
      {"short label", "Find: ", " Find: Redo from start"},
      {"label up to column 74", std::string(66, '.') + "Label: ", " " + std::string(66, '.') + "Label: Redo f"},
  };
  for (const Case& tc : cases) {
    HeadlessBackend backend;
    Console c(backend);
    c.clear();
    c.colour(1, 0);
    // Both neighbours are filled to column 80, so a scroll or a spill from row 24 would disturb
    // them visibly. Moving the cursor afterwards drops the wrap waiting on row 25, so nothing
    // scrolls here.
    for (int r : {23, 25}) {
      c.locate(r, 1);
      c.print(std::string(80, '\xc4'));
    }
    c.locate(24, 2);
    c.colour(7);
    c.print(tc.label);
    c.colour(10);
    // This is a copy of the page, not a reference, so it keeps the state before the entry while
    // the console goes on drawing.
    const console::Page before = c.page(0);
    const int entryColumn = c.column();
    // shown starts at column 1, so its length is also the last column of the message: 22 for the
    // short label, 80 for the long one.
    const int entryEnd = static_cast<int>(tc.shown.size());

    backend.type("x,y");
    backend.pushKey(support::key::kEnter);
    // The action sits in the queue between the refused Enter and the next typed key, so it sees
    // the screen while the message stands. After lineInput returns, the message is gone and could
    // not be checked.
    backend.pushAction([&] {
      EXPECT_EQ(trimmedRow(c.page(0), 24), tc.shown) << tc.name;
      for (int col = 1; col <= 80; ++col) {
        // Left of the entry the label keeps its colours, the message has the entry's colour 10,
        // and the cells beyond it keep the 7 they were cleared with.
        std::uint8_t attr = col < entryColumn ? before.at(24, col).attr : (col <= entryEnd ? 10 : 7);
        EXPECT_EQ(c.page(0).at(24, col).attr, attr) << tc.name << ", column " << col;
      }
      for (int r : {1, 23, 25}) EXPECT_EQ(console::rowText(c.page(0), r), console::rowText(before, r)) << tc.name;
      EXPECT_EQ(c.page(0).at(25, 1).attr, 1) << tc.name;
      EXPECT_EQ(c.row(), 24) << tc.name;
      EXPECT_EQ(c.column(), entryColumn) << tc.name << ": the cursor waits where the entry begins";
    });
    backend.type("fine");
    backend.pushKey(support::key::kEnter);
    // The "f" does two things: it removes the message and becomes the first character of the new
    // entry. If it were used up by the removal, the result would be "ine".
    EXPECT_EQ(c.lineInput(), "fine") << tc.name << ": the key that clears the message is typed";
    std::string expected = (" " + tc.label + "fine").substr(0, 80);
    EXPECT_EQ(trimmedRow(c.page(0), 24), expected) << tc.name;
    EXPECT_EQ(backend.keysLeft(), 0u) << tc.name;
    for (int r = 1; r <= 25; ++r) {
      if (r == 24) continue;
      EXPECT_EQ(console::rowText(c.page(0), r), console::rowText(before, r)) << tc.name << ", row " << r;
    }
  }
}

// ---- editing an entry

using console::KeyCode;
namespace scan = console::scan;

const KeyCode kLeft = KeyCode::extended(scan::kLeft);
const KeyCode kRight = KeyCode::extended(scan::kRight);
const KeyCode kDelete = KeyCode::extended(scan::kDelete);
const KeyCode kPasteBegin = KeyCode::extended(scan::kPasteBegin);
const KeyCode kPasteEnd = KeyCode::extended(scan::kPasteEnd);
// A control key arrives as a character whose code is the letter's place in the alphabet: A is 1, E
// is 5, K is 11, U is 21 and W is 23.
const KeyCode kCtrlA = KeyCode::character(1);
const KeyCode kCtrlE = KeyCode::character(5);
const KeyCode kCtrlK = KeyCode::character(11);
const KeyCode kCtrlU = KeyCode::character(21);
const KeyCode kCtrlW = KeyCode::character(23);

// Keys from typed text and single keys, in order.
std::vector<KeyCode> keysOf(std::initializer_list<std::variant<std::string_view, KeyCode>> steps) {
  std::vector<KeyCode> keys;
  // Text steps become one key for each character and KeyCode steps are taken as they are, so
  // {"ac", kLeft, "b"} gives four keys.
  for (const auto& step : steps) {
    if (const KeyCode* key = std::get_if<KeyCode>(&step)) {
      keys.push_back(*key);
      continue;
    }
    for (char x : std::get<std::string_view>(step)) keys.push_back(support::key::ch(x));
  }
  return keys;
}

// The keys edit the line at its cursor; before Enter the row shows the line after the label and
// the cursor stands at the edit place.
TEST(ConsoleLineInput, EditingKeys) {
  using support::key::kBackspace;
  using support::key::kEnd;
  using support::key::kEnter;
  using support::key::kEsc;
  using support::key::kHome;
  struct Case {
    const char* name;
    std::string label;  // printed from column 1; the entry starts after it
    std::vector<KeyCode> keys;
    std::string line;  // as the row shows it after the label
    // Columns count from 1. After the label ">" the entry starts in column 2, so "ac", Left, "b"
    // leaves the cursor behind two characters, in column 4.
    int cursorColumn;
  };
  // The entry then starts in column 76 and has five cells. Of "abcdefg" it keeps "abcde"; "x" at
  // the start finds no room, Delete frees a cell, and "y" then fits to give "ybcde".
  const std::string to75(75, '.');
  // The same byte can come as a control key or as a glyph: character(1) moves the cursor,
  // glyphOf(1) is typed. Inside a paste, control keys are dropped and Enter ends the part that is
  // typed, with the rest ignored up to the paste's end. Some expected texts are split before "b"
  // because a hex escape would otherwise take the b as another digit.
  const Case cases[] = {
      {"typing inserts at the cursor", ">", keysOf({"ac", kLeft, "b"}), "abc", 4},
      {"Home and Ctrl-A go to the start", ">", keysOf({"cd", kHome, "b", kCtrlA, "a"}), "abcd", 3},
      {"End and Ctrl-E go to the end", ">", keysOf({"b", kHome, "a", kEnd, "c", kHome, kCtrlE, "d"}), "abcd", 6},
      {"Left and Right stop at the ends", ">", keysOf({kLeft, "b", kRight, kRight, "c", kLeft, kLeft, kLeft, "a"}),
       "abc", 3},
      {"Delete takes the character at the cursor, none at the end", ">",
       keysOf({"abxc", kLeft, kLeft, kDelete, kEnd, kDelete}), "abc", 5},
      {"Backspace takes the one before it, none at the start", ">",
       keysOf({"axbc", kLeft, kLeft, kBackspace, kHome, kBackspace}), "abc", 2},
      {"Ctrl-K cuts to the end", ">", keysOf({"abcxyz", kLeft, kLeft, kLeft, kCtrlK}), "abc", 5},
      {"Ctrl-U cuts to the start", ">", keysOf({"xyzabc", kLeft, kLeft, kLeft, kCtrlU}), "abc", 2},
      {"Ctrl-W takes the word before the cursor and the blanks after it", ">", keysOf({"one two  ", kCtrlW}), "one", 6},
      {"Ctrl-W inside a word takes the part before the cursor", ">", keysOf({"one twoX", kLeft, kCtrlW}), "one X", 6},
      {"other extended keys and mouse events do nothing", ">",
       keysOf({"a", support::key::kF1, KeyCode::extended(scan::kInsert), KeyCode::mouse(scan::kClick, 10, 3),
               KeyCode::mouse(scan::kWheelDown, 10, 3), support::key::kPgDn, "b"}),
       "ab", 4},
      {"the entry ends at column 80, and takes more once there is room", to75,
       keysOf({"abcdefg", kHome, "x", kDelete, "y"}), "ybcde", 77},
      {"a label that fills the row leaves no room", std::string(80, '.'), keysOf({"ab", kLeft, "c"}), "", 80},
      {"a paste types its first line at the cursor, without control bytes", ">",
       keysOf({"ad", kLeft, kPasteBegin, "b", kCtrlA, KeyCode::character(9), kEsc, kBackspace, kDelete, "c", kEnter,
               "zz", kPasteEnd}),
       "abcd", 5},
      {"glyphs that share a control key's byte are typed, not taken for the key", ">",
       keysOf({"a", KeyCode::glyphOf(1), KeyCode::glyphOf(5), KeyCode::glyphOf(8), KeyCode::glyphOf(11),
               KeyCode::glyphOf(21), KeyCode::glyphOf(23), KeyCode::glyphOf(27), KeyCode::glyphOf(13), "b"}),
       "a\x01\x05\x08\x0b\x15\x17\x1b\x0d"
       "b",
       12},
      {"pasted glyphs of control keys' bytes are typed and do not end the paste's line", ">",
       keysOf({kPasteBegin, "a", KeyCode::glyphOf(13), KeyCode::glyphOf(1), "b", kPasteEnd}),
       "a\x0d\x01"
       "b",
       6},
      {"a paste is cut at column 80", to75, keysOf({"a", kPasteBegin, "bcdefgh", kPasteEnd}), "abcde", 80},
      {"a paste that starts with a line end types nothing; the next one types again", ">",
       keysOf({kPasteBegin, kEnter, "x", kPasteEnd, "a", kPasteBegin, "b", kPasteEnd}), "ab", 4},
  };
  for (const Case& tc : cases) {
    HeadlessBackend backend(tc.keys);
    Console c(backend);
    c.clear();
    c.locate(10, 1);
    c.print(tc.label);
    // This must be queued after the editing keys and before Enter, so that it sees the finished
    // edit with the cursor still in place.
    backend.pushAction([&] {
      EXPECT_EQ(trimmedRow(c.page(0), 10), tc.label + tc.line) << tc.name;
      EXPECT_EQ(c.row(), 10) << tc.name;
      EXPECT_EQ(c.column(), tc.cursorColumn) << tc.name;
    });
    backend.pushKey(kEnter);
    std::string item = tc.line;
    while (!item.empty() && item.back() == ' ') item.pop_back();
    EXPECT_EQ(c.lineInput(), item) << tc.name;
    EXPECT_EQ(backend.keysLeft(), 0u) << tc.name;
    for (int r : {9, 11}) EXPECT_EQ(trimmedRow(c.page(0), r), "") << tc.name << ": nothing wrapped or scrolled";
  }
}

// Esc ends the entry at once, with nothing read: the row is as it was before the entry, the
// cursor where the entry began; the keys after it are left for the screen.
TEST(ConsoleLineInput, EscCancelsAndGivesTheRowBack) {
  using support::key::kEnter;
  using support::key::kEsc;
  // The refusal case checks that Esc at the message brings back the row from before the first
  // entry, not the refused "a,b".
  const struct {
    const char* name;
    std::vector<KeyCode> keys;
  } cases[] = {
      {"after typing and editing", keysOf({"abc", kLeft, kDelete, "xyz", kEsc})},
      {"at once", keysOf({kEsc})},
      {"at the refusal's message", keysOf({"a,b", kEnter, kEsc})},
      {"after a paste", keysOf({"a", kPasteBegin, "bc", kPasteEnd, kEsc})},
  };
  for (const auto& tc : cases) {
    HeadlessBackend backend(tc.keys);
    backend.type("q");
    Console c(backend);
    c.clear();
    c.colour(14, 1);
    c.locate(10, 1);
    // The entry starts in column 8, on top of the stars and in other colours than theirs.
    // Cancelling therefore has to restore both characters and attributes; blanking the typed cells
    // would not be enough.
    c.print("Label: " + std::string(40, '*') + "|tail");
    c.locate(10, 8);
    c.colour(10, 0);
    const console::Page before = c.page(0);
    // A cancelled entry returns no value, which differs from the empty string that a plain Enter
    // gives.
    EXPECT_EQ(c.lineInput(), std::nullopt) << tc.name;
    EXPECT_TRUE(c.page(0) == before) << tc.name << "\n" << support::dump(c.page(0));
    EXPECT_EQ(c.column(), 8) << tc.name;
    EXPECT_EQ(backend.keysLeft(), 1u) << tc.name << ": the key after Esc is not read";
  }
}

// Outside an entry a bracketed paste is no keys at all, whatever it holds; mouse events reach the
// screen as the extended keys they are.
TEST(ConsoleKeys, APasteIsDroppedWhereNoEntryIsTyped) {
  using support::key::kEnter;
  using support::key::kEsc;
  const KeyCode click = KeyCode::mouse(scan::kClick, 5, 9);
  // The click inside the paste is dropped with everything else there, while the same event after
  // "x" is delivered. That shows that dropping stops at the end marker.
  HeadlessBackend backend(keysOf({kPasteBegin, "s", kEsc, kEnter, support::key::kDown, click, kPasteEnd, "x", click}));
  Console c(backend);
  c.clear();
  EXPECT_EQ(c.waitKey(), support::key::ch('x'));
  EXPECT_EQ(c.waitKey(), click);
  for (KeyCode key : keysOf({kPasteBegin, "q", kPasteEnd, "y"})) backend.typeAhead(key);
  // One poll passes over the whole paste and returns the key behind it, not an empty result. The
  // next poll finds nothing waiting and returns at once without a key.
  EXPECT_EQ(c.pollKey(), support::key::ch('y'));
  EXPECT_EQ(c.pollKey(), std::nullopt);
}

}  // namespace
