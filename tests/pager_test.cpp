// The pager keys, "?" over any screen, and the mouse on the screens.
//
// Most cases say that some keys typed on a screen leave exactly what other keys leave: the same
// cells and colours, commands, state and animation counts, or the screen as it was before them.
// Each screen is reached in a state where every key it knows can act: the bar in the middle of a
// middle page, a found text to find again, a marked range that is extending.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "reader/key_rules.h"
#include "support/harness.h"

namespace {

using console::KeyCode;
using namespace support::key;
using support::Flow;

std::string numbered(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", n);
  return text;
}

// Issues 100 to 149 (entries 3 to 52: three pages). Issue 100 has 45 articles (three pages); its
// first has 60 lines with "findme" from line 30 on.
void writeCollection(Flow& f) {
  std::string first = "Pelliwax Issue 100    1997\n=--[Issue 100 article 001] [Writer]\n";
  for (int n = 1; n <= 60; ++n) first += "line " + numbered(n) + (n >= 30 ? " findme" : "") + "\n";
  for (int a = 2; a <= 45; ++a) first += "\n=--[Issue 100 article " + numbered(a) + "] [Writer]\nbody\n";
  f.dir.write("PELLIWAX.100", first);
  for (int n = 101; n <= 149; ++n)
    f.dir.write("PELLIWAX." + numbered(n),
                "Pelliwax Issue " + numbered(n) + "    1997\n=--[Issue " + numbered(n) + " story] [Writer]\nbody\n");
}

enum class Screen { kIssueList, kArticleList, kViewer, kIntroduction, kResults, kResultViewer };

const char* nameOf(Screen s) {
  switch (s) {
    case Screen::kIssueList: return "issue list";
    case Screen::kArticleList: return "article list";
    case Screen::kViewer: return "viewer";
    case Screen::kIntroduction: return "Introduction";
    case Screen::kResults: return "text search results";
    case Screen::kResultViewer: return "viewer on a text search result";
  }
  return "";
}

void typeText(std::vector<KeyCode>& keys, std::string_view text) {
  for (char c : text) keys.push_back(ch(c));
}

// The keys that bring a fresh reader to `screen` in its prepared state.
std::vector<KeyCode> preparation(Screen screen) {
  switch (screen) {
    case Screen::kIssueList: return {kPgDn, kDown, kDown};                   // entry 24, page 1 of 3
    case Screen::kArticleList: return {kDown, kEnter, kPgDn, kDown, kDown};  // article 24, page 1 of 3
    case Screen::kViewer: {  // "findme" found, line 31 to 32 marked and extending
      std::vector<KeyCode> keys = {kDown, kEnter, kEnter, ch('F')};
      typeText(keys, "findme");
      keys.insert(keys.end(), {kEnter, ch('M'), kDown});
      return keys;
    }
    case Screen::kIntroduction: return {kEnter};
    case Screen::kResults: {  // the 60 lines of issue 100's first article, result 24, page 1 of 3
      std::vector<KeyCode> keys = {ch('T')};
      typeText(keys, "line");
      keys.insert(keys.end(), {kEnter, kPgDn, kDown, kDown});
      return keys;
    }
    case Screen::kResultViewer: {  // result 24 open, its line found
      std::vector<KeyCode> keys = preparation(Screen::kResults);
      keys.push_back(kEnter);
      return keys;
    }
  }
  return {};
}

// The colours of a row as the user sees them, in runs: a blank shows only its background.
std::string seenColours(const console::Page& page, int row) {
  std::string out;
  auto seen = [&](int column) {
    const console::Cell& cell = page.at(row, column);
    return cell.ch == ' ' ? cell.attr & 0x70 : cell.attr;
  };
  for (int column = 1, start = 1; column <= console::kColumns + 1; ++column) {
    if (column <= console::kColumns && seen(column) == seen(start)) continue;
    out += std::to_string(start) + "-" + std::to_string(column - 1) + ":" + std::to_string(seen(start)) + " ";
    start = column;
  }
  return out;
}

// What keys leave behind: the screen's characters and colours, the commands run, the state, the
// exit status and, with `animations`, how long the animations ran.
std::string outcome(Screen screen, bool mouse, const std::vector<KeyCode>& keys, bool animations = true) {
  Flow f;
  writeCollection(f);
  if (mouse) f.dir.write("PXREAD.CFG", "MOUSE=ON\n");
  for (KeyCode key : preparation(screen)) f.keys({key});
  for (KeyCode key : keys) f.keys({key});
  f.run();
  std::string s = support::dump(f.screen());
  for (int row = 1; row <= console::kRows; ++row) s += seenColours(f.screen(), row) + "\n";
  for (const std::string& command : f.host.commands) s += command + "\n";
  const reader::Reader& r = f.reader;
  const reader::ViewerState& v = r.viewer;
  for (int n : {r.cursor, r.currentIssue, r.currentArticle, r.issuePage, r.articlePage, v.topLine, int(v.mark.active),
                int(v.mark.extending), v.mark.first, v.mark.last, int(v.find.matched), v.find.matchLine,
                r.search.searchIssue, r.search.nextArticle, r.buffer.lineCount})
    s += std::to_string(n) + " ";
  s += "\nstatus " + std::to_string(f.status);
  if (animations) s += " paused " + std::to_string(f.backend.pausedCounts);
  return s;
}

std::string label(Screen screen, bool mouse, const std::vector<KeyCode>& keys) {
  std::string out = std::string(nameOf(screen)) + (mouse ? " (mouse on):" : ":");
  for (KeyCode k : keys) {
    char text[24];
    if (k.isMouse())
      std::snprintf(text, sizeof text, " mouse%d@%d,%d", k.scan, k.row, k.column);
    else if (k.isExtended())
      std::snprintf(text, sizeof text, " scan%d", k.scan);
    else
      std::snprintf(text, sizeof text, " '%c'", k.ch < 32 ? '^' : k.ch);
    out += text;
  }
  return out;
}

struct Same {
  Screen screen;
  bool mouse;
  std::vector<KeyCode> typed;
  std::vector<KeyCode> sameAs;
};

void expectSame(const Same& c, bool animations = true) {
  EXPECT_EQ(outcome(c.screen, c.mouse, c.typed, animations), outcome(c.screen, c.mouse, c.sameAs, animations))
      << label(c.screen, c.mouse, c.typed) << " against" << label(c.screen, c.mouse, c.sameAs);
}

// ---- pager keys

struct Pager {
  char key;
  std::vector<KeyCode> standsFor;
};

TEST(PagerKeys, EachDoesWhatItsKeyDoesInEitherCase) {
  const std::vector<Pager> lists = {
      {' ', {kPgDn}}, {'b', {kPgUp}}, {'j', {kDown}}, {'k', {kUp}}, {'q', {kEsc}},
  };
  std::vector<Pager> viewer = lists;
  viewer.push_back({'n', {ch('R')}});
  for (Screen screen : {Screen::kIssueList, Screen::kArticleList, Screen::kViewer, Screen::kResults}) {
    for (const Pager& p : screen == Screen::kViewer ? viewer : lists) {
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(p.key)));
      for (char key : upper == p.key ? std::string(1, p.key) : std::string{p.key, upper}) {
        const std::vector<KeyCode> typed = {ch(key)};
        const std::string seen = outcome(screen, false, typed);
        EXPECT_EQ(seen, outcome(screen, false, p.standsFor)) << label(screen, false, typed);
        EXPECT_NE(seen, outcome(screen, false, {})) << label(screen, false, typed) << " did nothing";
      }
    }
  }
}

TEST(PagerKeys, SlashAsksWhatFAsksAndFinds) {
  std::vector<KeyCode> slash = {ch('/')}, find = {ch('F')};
  typeText(slash, "line 05");
  typeText(find, "line 05");
  slash.push_back(kEnter);
  find.push_back(kEnter);
  expectSame({Screen::kViewer, false, slash, find});
  // At the prompt itself, before the entry ends.
  expectSame({Screen::kViewer, false, {ch('/')}, {ch('F')}});
  // On the lists "/" and "N" are nothing.
  for (Screen screen : {Screen::kIssueList, Screen::kArticleList, Screen::kResults})
    for (char key : {'/', 'n', 'N'}) expectSame({screen, false, {ch(key)}, {}});
}

TEST(PagerKeys, AKeyTheScreenBindsKeepsItsMeaning) {
  // A screen table of the future that binds "B" and "N" itself: they are not taken as PgUp and R.
  const reader::KeyRule own[] = {
      {KeyCode::character('B'), reader::always, nullptr},
      {KeyCode::character('N'), reader::always, nullptr},
  };
  for (char key : {'b', 'B', 'n', 'N'})
    EXPECT_EQ(reader::resolveAlias(ch(key), reader::viewerPagerKeys(), {own}), ch(key)) << key;
  EXPECT_EQ(reader::resolveAlias(ch('j'), reader::viewerPagerKeys(), {own}), kDown);
  // The letters the screens bind today are no pager keys.
  for (char key : std::string("SADMUWPFRGE"))
    EXPECT_EQ(reader::resolveAlias(ch(key), reader::viewerPagerKeys(), {}), ch(key)) << key;
}

// A glyph typed whose code page 437 byte is a control key's (☺ is Ctrl-A's, ♪ Enter's, ← Esc's,
// ◘ Backspace's, ☻ Ctrl-B's) is no key on any screen.
TEST(GlyphKeys, AGlyphThatSharesAControlKeysByteIsNoKeyOnAnyScreen) {
  for (Screen screen :
       {Screen::kIssueList, Screen::kArticleList, Screen::kViewer, Screen::kIntroduction, Screen::kResults}) {
    const std::string untouched = outcome(screen, false, {});
    for (int byte = 1; byte < 32; ++byte) {
      const std::vector<KeyCode> typed = {KeyCode::glyphOf(static_cast<std::uint8_t>(byte))};
      EXPECT_EQ(outcome(screen, false, typed), untouched) << nameOf(screen) << ": the glyph of byte " << byte;
    }
  }
}

// ---- "?"

TEST(HelpKey, TheIntroductionOverTheScreenAndEscBringsItBackAsItWas) {
  for (Screen screen : {Screen::kIssueList, Screen::kArticleList, Screen::kViewer, Screen::kResults}) {
    SCOPED_TRACE(nameOf(screen));
    Flow f;
    writeCollection(f);
    for (KeyCode key : preparation(screen)) f.keys({key});
    std::string introductionTitle;
    f.keys({ch('?')});
    f.then([&] { introductionTitle = f.row(1); });
    f.run();
    EXPECT_NE(introductionTitle.find("How To Use Pelliwax Reader"), std::string::npos) << introductionTitle;
    // Back as it was, in cells, colours and state; only the Introduction's animations ran.
    EXPECT_EQ(outcome(screen, false, {ch('?'), kEsc}, false), outcome(screen, false, {}, false));
  }
}

TEST(HelpKey, AfterTheWayBackTheScreenGoesOnAsBefore) {
  const Same cases[] = {
      // The bar that Home and End move without making its entry current, then Enter and A.
      {Screen::kIssueList, false, {kEnd, ch('?'), kEsc, kEnter}, {kEnd, kEnter}},
      {Screen::kIssueList, false, {ch('?'), kEsc, kEsc}, {kEsc}},
      // The bar moved within the page is not current: the page changes around the current entry.
      {Screen::kArticleList, false, {kDown, ch('?'), kEsc, kPgUp}, {kDown, kPgUp}},
      {Screen::kArticleList, false, {kDown, ch('?'), kEsc, kEnter}, {kDown, kEnter}},
      // The range goes on extending, R finds the next line, Esc goes to the article list.
      {Screen::kViewer, false, {ch('?'), kEsc, kDown, kDown}, {kDown, kDown}},
      {Screen::kViewer, false, {ch('?'), kEsc, ch('R')}, {ch('R')}},
      {Screen::kViewer, false, {ch('?'), kEsc, kEsc}, {kEsc}},
      // The results open the result under the bar and go back to where T was pressed.
      {Screen::kResults, false, {ch('?'), kEsc, kEnter}, {kEnter}},
      {Screen::kResults, false, {ch('?'), kEsc, kEsc}, {kEsc}},
      // A result read in the viewer: R finds on, and Esc still goes back to the results.
      {Screen::kResultViewer, false, {ch('?'), kEsc, ch('R')}, {ch('R')}},
      {Screen::kResultViewer, false, {ch('?'), kEsc, kEsc}, {kEsc}},
  };
  for (const Same& c : cases) expectSame(c, false);
}

TEST(HelpKey, TheIntroductionFromItsEntryStillLeavesForTheIssueList) {
  // "?" in the Introduction has nothing to open.
  expectSame({Screen::kIntroduction, false, {ch('?')}, {}});
  expectSame({Screen::kIntroduction, false, {ch('?'), kEsc}, {kEsc}});
  // An Introduction left by a search instead of Esc is forgotten: opened later from its entry, Esc
  // there goes to the issue list, not back to the article.
  std::vector<KeyCode> search = {ch('S')};
  typeText(search, "no such title");
  search.insert(search.end(), {kEnter, ch('x'), kEnter, kEsc});
  std::vector<KeyCode> overHelp = {ch('?')};
  overHelp.insert(overHelp.end(), search.begin(), search.end());
  expectSame({Screen::kViewer, false, overHelp, search}, false);
}

// ---- the mouse

KeyCode wheelUp(int row = 10, int column = 40) { return KeyCode::mouse(console::scan::kWheelUp, row, column); }
KeyCode wheelDown(int row = 10, int column = 40) { return KeyCode::mouse(console::scan::kWheelDown, row, column); }
KeyCode click(int row, int column) { return KeyCode::mouse(console::scan::kClick, row, column); }

TEST(Mouse, OnTheListsTheWheelMovesTheBarAndClicksMoveOpenAndPage) {
  const Same cases[] = {
      {Screen::kIssueList, true, {wheelDown()}, {kDown}},
      {Screen::kIssueList, true, {wheelUp(25, 79)}, {kUp}},
      // The prepared bar stands on row 5 of page 1.
      {Screen::kIssueList, true, {click(7, 20)}, {kDown, kDown}},
      {Screen::kIssueList, true, {click(3, 1)}, {kUp, kUp}},
      {Screen::kIssueList, true, {click(5, 70)}, {kEnter}},
      {Screen::kIssueList, true, {click(7, 20), click(7, 60)}, {kDown, kDown, kEnter}},
      {Screen::kIssueList, true, {click(25, 79)}, {kPgDn}},
      {Screen::kIssueList, true, {click(25, 77)}, {kPgUp}},
      {Screen::kIssueList, true, {click(25, 78)}, {}},
      {Screen::kIssueList, true, {click(1, 40)}, {}},
      {Screen::kIssueList, true, {click(24, 40)}, {}},
      // Page 0: the blank row after the Introduction takes no bar; the last page ends early.
      {Screen::kIssueList, true, {kPgUp, click(4, 20)}, {kPgUp}},
      {Screen::kIssueList, true, {kPgUp, click(3, 20)}, {kPgUp, kUp}},
      {Screen::kIssueList, true, {kPgDn, click(23, 20)}, {kPgDn}},
      {Screen::kIssueList, true, {kPgDn, click(25, 79)}, {kPgDn}},
      {Screen::kArticleList, true, {wheelDown()}, {kDown}},
      {Screen::kArticleList, true, {wheelUp()}, {kUp}},
      {Screen::kArticleList, true, {click(8, 10)}, {kDown, kDown, kDown}},
      {Screen::kArticleList, true, {click(8, 10), click(8, 10)}, {kDown, kDown, kDown, kEnter}},
      {Screen::kArticleList, true, {click(25, 77)}, {kPgUp}},
      {Screen::kArticleList, true, {click(25, 79)}, {kPgDn}},
      // The prepared bar stands on row 5 of page 1 of the results.
      {Screen::kResults, true, {wheelDown()}, {kDown}},
      {Screen::kResults, true, {wheelUp()}, {kUp}},
      {Screen::kResults, true, {click(8, 10)}, {kDown, kDown, kDown}},
      {Screen::kResults, true, {click(8, 10), click(8, 60)}, {kDown, kDown, kDown, kEnter}},
      {Screen::kResults, true, {click(25, 77)}, {kPgUp}},
      {Screen::kResults, true, {click(25, 79)}, {kPgDn}},
  };
  for (const Same& c : cases) expectSame(c);
}

TEST(Mouse, InTheViewerTheWheelScrollsThreeLinesAndClicksDoNothing) {
  const Same cases[] = {
      // The prepared range is extending: the wheel moves its end as Down and Up do.
      {Screen::kViewer, true, {wheelDown()}, {kDown, kDown, kDown}},
      {Screen::kViewer, true, {wheelUp()}, {kUp, kUp, kUp}},
      {Screen::kViewer, true, {ch('M'), wheelDown()}, {ch('M'), kDown, kDown, kDown}},
      {Screen::kViewer, true, {ch('M'), wheelUp(3, 1)}, {ch('M'), kUp, kUp, kUp}},
      {Screen::kViewer, true, {click(10, 10)}, {}},
      {Screen::kViewer, true, {click(25, 79)}, {}},
      {Screen::kIntroduction, true, {wheelDown()}, {kDown, kDown, kDown}},
  };
  for (const Same& c : cases) expectSame(c);
}

TEST(Mouse, OffEveryEventIsNothing) {
  for (Screen screen : {Screen::kIssueList, Screen::kArticleList, Screen::kViewer, Screen::kResults})
    for (KeyCode event : {wheelDown(), wheelUp(), click(5, 20), click(7, 20), click(25, 79)})
      expectSame({screen, false, {event}, {}});
}

}  // namespace
