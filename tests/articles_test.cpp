// The article select screen: layout, the bar's skip rules and paging.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

using namespace support::key;
using support::barRow;
using support::Flow;

// An issue built from a pattern, one character an entry: 'A' an article "E<k>" by "W<k>", 'S' a
// section heading with a body, '0' a section heading without body.
std::string issueFrom(std::string_view pattern) {
  std::string text = "Pelliwax Issue 87    1997\n";
  int k = 0;
  for (char kind : pattern) {
    std::string n = std::to_string(++k);
    if (kind == 'A') text += "=--[E" + n + "] [W" + n + "]\nbody\n";
    if (kind == 'S') text += "=-[E" + n + "]\nbody\nbody\n";
    if (kind == '0') text += "=-[E" + n + "]\n\n=--\n";
  }
  return text;
}

// Opens the only issue of a flow (entry 3) whose file holds `text`.
void openIssue(Flow& f, const std::string& text) {
  f.dir.write("PELLIWAX.087", text);
  f.startAtIssue(3);
}

TEST(ArticleSelect, LayoutCellByCell) {
  Flow f;
  std::string longTitle = "A title that runs on and on past the fifty-column mark";
  openIssue(f, "Pelliwax Issue 87    1997\n=-[News of the Month]\nbody\nbody\n=--[" + longTitle +
                   "] [An author whose name is too long]\nbody\n==-[Short] []\n");
  f.run();
  std::string top(80, '\xC4');
  top.replace(30, 19, " Pelliwax Issue 87 ");  // from column 39 - 17 div 2 = 31
  EXPECT_EQ(f.row(1), top);
  EXPECT_EQ(f.runs(1), "1-30:01 31-49:09 50-80:01");
  EXPECT_EQ(f.row(2), "");
  EXPECT_EQ(f.row(3), " News of the Month");
  EXPECT_EQ(f.runs(3), "1-53:1e 54-80:07") << "the bar starts on entry 1, a section heading";
  EXPECT_EQ(f.row(4), "   " + longTitle.substr(0, 50) + " An author whose name is t");
  EXPECT_EQ(f.runs(4), "1-53:07 54-79:03 80-80:07") << "the tab to the author is in the author's colour";
  EXPECT_EQ(f.row(5), "   Short");
  EXPECT_EQ(f.runs(5), "1-8:07 9-54:03 55-80:07") << "an empty author prints nothing after its tab";
  EXPECT_EQ(f.row(25), std::string(80, '\xC4'));
  EXPECT_EQ(f.runs(25), "1-80:01") << "one page, no arrows";
}

TEST(ArticleSelect, BarOnAnArticleAndBackToListColours) {
  Flow f;
  openIssue(f, issueFrom("SAA"));
  f.keys({kDown});
  f.run();
  EXPECT_EQ(barRow(f), 4);
  EXPECT_EQ(f.runs(4), "1-53:17 54-56:03 57-80:07") << "the bar never touches the author column";
  EXPECT_EQ(f.runs(3), "1-53:0e 54-80:07") << "the section row is repainted on background 0";
  EXPECT_EQ(f.row(3), " E1");
}

TEST(ArticleSelect, AnEntryWithAnEmptyTitleIsABlankRowTheBarCanRestOn) {
  Flow f;
  openIssue(f, "Pelliwax Issue 87    1997\n=--[] [Nobody]\nbody\n=--[Next]\nbody\n");
  f.run();
  EXPECT_EQ(f.row(3), "") << "an empty title leaves the row blank, author included";
  EXPECT_EQ(barRow(f), 3);
}

struct MoveCase {
  const char* name;
  std::string pattern;
  std::vector<console::KeyCode> keys;
  int cursor;
  int page;
  int currentArticle;
};

TEST(ArticleSelect, SkipRulesAndPaging) {
  auto downs = [](int n, std::initializer_list<console::KeyCode> then = {}) {
    std::vector<console::KeyCode> keys(static_cast<std::size_t>(n), kDown);
    keys.insert(keys.end(), then);
    return keys;
  };
  const std::string thirty(30, 'A');
  const MoveCase cases[] = {
      {"a first section without body puts the bar on entry 2", "0AA", {}, 2, 0, 0},
      {"otherwise the bar starts on entry 1", "AAA", {}, 1, 0, 0},
      {"Up on entry 2 over a bodiless entry 1 stays on 2", "0AA", {kUp}, 2, 0, 0},
      {"Down on N-1 over a bodiless entry N stays on N-1", "AA0", downs(2), 2, 0, 0},
      {"Down skips one bodiless entry", "A0A", downs(1), 3, 0, 0},
      {"two bodiless neighbours: the bar rests on the second", "A00A", downs(1), 3, 0, 0},
      {"Enter on a bodiless entry does nothing", "A00A", downs(1, {kEnter}), 3, 0, 0},
      {"Up from below a bodiless first row shows the previous page",
       std::string(21, 'A') + "0" + std::string(8, 'A'),
       {kPgDn, kUp},
       21,
       0,
       21},
      {"Down from row 20 over a bodiless row 21 shows the next page", std::string(20, 'A') + "0" + std::string(9, 'A'),
       downs(19, {kDown}), 22, 1, 22},
      {"Down within the page does not make current", thirty, downs(5), 6, 0, 0},
      {"Down off the last row shows the next page", thirty, downs(21), 22, 1, 22},
      {"PgDn keeps the row", thirty, downs(2, {kPgDn}), 24, 1, 24},
      {"PgDn onto a shorter page takes the last entry", std::string(25, 'A'), downs(9, {kPgDn}), 25, 1, 25},
      {"PgUp keeps the row", thirty, downs(2, {kPgDn, kPgUp}), 3, 0, 3},
      {"PgUp on page 0 does nothing", thirty, downs(2, {kPgUp}), 3, 0, 0},
      {"PgDn on the last page does nothing", thirty, {kPgDn, kPgDn}, 22, 1, 22},
      {"no Home or End", thirty, downs(3, {kHome, kEnd}), 4, 0, 0},
      {"Up on entry 1 and Down on the last entry do nothing", "AA", {kUp, kDown, kDown}, 2, 0, 0},
      {"an empty table: the bar rests on row 3", "", {kDown, kUp, kPgDn}, 1, 0, 0},
      {"Enter on an openable entry makes it current; Esc in its viewer brings the bar back to it", thirty,
       downs(24, {kEnter, kEsc}), 25, 1, 25},
  };
  for (const MoveCase& tc : cases) {
    Flow f;
    openIssue(f, issueFrom(tc.pattern));
    for (console::KeyCode k : tc.keys) f.backend.pushKey(k);
    f.run();
    EXPECT_EQ(f.reader.cursor, tc.cursor) << tc.name;
    EXPECT_EQ(f.reader.articlePage, tc.page) << tc.name;
    EXPECT_EQ(f.reader.currentArticle, tc.currentArticle) << tc.name;
    EXPECT_EQ(barRow(f), tc.cursor - 21 * tc.page + 2) << tc.name;
  }
}

TEST(ArticleSelect, PageArrows) {
  const struct {
    int entries;
    bool pageDown;
    bool down;
    bool up;
    int rowsOnPage;
  } cases[] = {
      {21, false, false, false, 21},
      {22, false, true, false, 21},
      {22, true, false, true, 1},
  };
  for (const auto& tc : cases) {
    Flow f;
    openIssue(f, issueFrom(std::string(static_cast<std::size_t>(tc.entries), 'A')));
    if (tc.pageDown) f.keys({kPgDn});
    f.run();
    SCOPED_TRACE(std::to_string(tc.entries) + (tc.pageDown ? " entries, page 1" : " entries, page 0"));
    EXPECT_EQ(f.charAt(25, 77), tc.up ? 24 : 196);
    EXPECT_EQ(f.charAt(25, 79), tc.down ? 25 : 196);
    if (tc.up) {
      EXPECT_EQ(f.attrAt(25, 77), 0x85);
    }
    if (tc.down) {
      EXPECT_EQ(f.attrAt(25, 79), 0x85);
    }
    int shown = 0;
    for (int r = 3; r <= 23; ++r) shown += f.row(r).empty() ? 0 : 1;
    EXPECT_EQ(shown, tc.rowsOnPage);
  }
}

TEST(ArticleSelect, EscClosesTheIssueAndTheBarStandsOnIt) {
  Flow f;
  for (int n : {87, 88, 89})
    f.dir.write("PELLIWAX.0" + std::to_string(n), issueFrom("AA").replace(15, 2, std::to_string(n)));
  f.startAtIssue(4);
  f.keys({ch('x'), ch('a'), kEsc});
  f.run();
  EXPECT_FALSE(f.host.inputOpen());
  EXPECT_EQ(f.reader.currentIssue, 4);
  EXPECT_EQ(f.row(1).substr(28, 23), " Pelliwax Reader v1.40 ") << "the issue list is back";
  EXPECT_EQ(f.attrAt(6, 9), 0x17) << "the bar is on the issue that was open";
  EXPECT_EQ(f.reader.currentArticle, 0);
}

TEST(ArticleSelect, TheLastPageOfAFullTableShowsBlankRowsPastItsEnd) {
  Flow f;
  openIssue(f, issueFrom(std::string(100, 'A')));
  f.keys({kPgDn, kPgDn, kPgDn, kPgDn});
  f.run();
  EXPECT_EQ(f.reader.articlePage, 4);
  EXPECT_EQ(f.row(3), "   E85" + std::string(48, ' ') + "W85");
  EXPECT_EQ(f.row(18), "   E100" + std::string(47, ' ') + "W100");
  for (int r = 19; r <= 23; ++r) EXPECT_EQ(f.row(r), "") << r;
  EXPECT_EQ(f.reader.cursor, 85);
}

TEST(ArticleSelect, SearchKeyLeavesNoIssueFileOpen) {
  Flow f;
  f.dir.write("PELLIWAX.087", issueFrom("AA"));
  f.dir.write("PELLIWAX.088", issueFrom("AAA"));
  f.startAtIssue(3);
  f.keys({ch('s')});
  f.type("no such words");
  f.keys({kEnter, ch('x')});
  f.then([&] { EXPECT_FALSE(f.host.inputOpen()) << "no issue file is open on the issue list"; });
  f.keys({kDown, kDown, kEnter});  // the search that found nothing left the bar on the Introduction
  f.run();
  EXPECT_EQ(f.row(24), "") << "no error on opening the next issue";
  EXPECT_EQ(f.reader.articles.articleCount, 3);
}

TEST(ArticleSelect, LongIssueTitleStartsAtColumnOne) {
  Flow f;
  std::string title(85, 'T');
  openIssue(f, title + "    Issue\n=--[A]\nx\n");
  f.run();
  EXPECT_EQ(f.row(1), " " + title.substr(0, 79));
}

TEST(ArticleSelect, MarksAndFindPositionAreResetWhenDrawn) {
  Flow f;
  f.reader.viewer.mark = reader::MarkRange{true, true, 3, 9};
  f.reader.viewer.find = reader::FindState{"term", 4, 7};
  openIssue(f, issueFrom("A"));
  f.run();
  EXPECT_FALSE(f.reader.viewer.mark.active);
  EXPECT_FALSE(f.reader.viewer.mark.extending);
  EXPECT_EQ(f.reader.viewer.mark.first, 0);
  EXPECT_EQ(f.reader.viewer.mark.last, 0);
  EXPECT_EQ(f.reader.viewer.find.matchLine, 0);
  EXPECT_EQ(f.reader.viewer.find.matchColumn, 0);
  EXPECT_EQ(f.reader.viewer.find.findTerm, "term") << "the find term lasts";
}

}  // namespace
