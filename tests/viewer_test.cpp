// The article viewer: loading, markup and ratings, moving and marking, the animations, leaving.
#include <gtest/gtest.h>

#include <vector>

#include "reader/reader.h"
#include "support/articles.h"
#include "support/harness.h"
#include "viewer/article_line.h"
#include "viewer/viewer.h"

namespace {

using namespace support::key;
using support::Flow;

// The bounds cases use this rule both as body text and as a stop line. Only its distance from the
// heading decides which: two lines after the heading it is kept, further down it ends the article.
const std::string kRuleLine = "=-----------------------------------------------------------------------------=";

using support::issueWith;
using support::numberedLines;
using support::openFirstArticle;
using support::padded;

// The status text on row 25 from column 62, up to the rule that follows it.
std::string statusText(const Flow& f) {
  // Columns count from 1 and string indexes from 0, so index 61 is column 62. The cut is made at
  // the first rule character after it, so the blanks around the text stay in the result. A text
  // that ran to column 80 would leave find at npos, and substr then returns all of it.
  std::string row = console::rowText(f.screen(), 25).substr(61);
  return row.substr(0, row.find('\xC4'));
}

// lineCount includes 20 blank tail lines after the article. Rows 3 to 23 are 21 text rows, so with
// the last article line on row 3 the tail fills rows 4 to 23. The tests that compare lineCount
// directly (630 for 610 lines, 80 for the 60 of the Introduction) rest on the same 20.
int articleLength(const Flow& f) { return f.reader.buffer.lineCount - 20; }

// ---- loading

TEST(ArticleLoading, StoredLinesAreCutPaddedAndTabsExpanded) {
  // Each tab is replaced by eight blanks wherever it stands, not filled up to the next tab stop:
  // "a", two tabs and "b" puts 16 blanks between the letters, where tab stops would give 15. The
  // cut at 80 comes after the expansion, so a tab and 79 characters make 87 columns, and the last
  // 7 are lost.
  const struct {
    const char* name;
    std::string text;
    std::string stored;
  } cases[] = {
      {"a short line is padded", "abc", padded("abc")},
      {"a tab in column 1 becomes columns 1 to 8", "\tx", padded("        x")},
      {"two tabs in a row become 16 blanks", "a\t\tb", padded("a" + std::string(16, ' ') + "b")},
      {"an 80-character line with one tab loses its last 7 characters", "\t" + std::string(79, 'y'),
       std::string(8, ' ') + std::string(72, 'y')},
      {"characters and tabs past column 80 are lost", std::string(80, 'z') + "\tmore", std::string(80, 'z')},
      {"a tab near the end is cut at column 80", std::string(76, 'w') + "\tv", std::string(76, 'w') + "    "},
      {"every byte but the tab is kept as it is", std::string("\x01\x1b[2J\xff"), padded("\x01\x1b[2J\xff")},
  };
  for (const auto& tc : cases) {
    // The target starts with old text, so the comparison also proves that storing replaces what
    // the line held and leaves nothing of it behind a short new text.
    std::string stored = "left over from an earlier article";
    viewer::storeArticleLine(stored, tc.text);
    EXPECT_EQ(stored, tc.stored) << tc.name;
  }
}

TEST(ArticleLoading, BodyBoundsAndStopLines) {
  const struct {
    const char* name;
    std::string issue;
    // Given without padding; the loop pads each line before it compares. An empty list stands for
    // an article of length 0.
    std::vector<std::string> lines;  // the article as loaded
  } cases[] = {
      {"the body ends before the blank line that precedes the next heading",
       "T Issue    1997\n=--[A] [B]\nb3\nb4\n\n=--[C]\nc\n",
       {"b3", "b4"}},
      {"a rule two lines after the heading belongs to the article",
       "T Issue    1997\n=--[A] [B]\nb3\n" + kRuleLine + "\nb5\n\n=--[C]\nc\n",
       {"b3", kRuleLine, "b5"}},
      {"a rule anywhere later ends the article before it",
       "T Issue    1997\n=--[A] [B]\nb3\nb4\n" + kRuleLine + "\nb6\n\n=--[C]\nc\n",
       {"b3", "b4"}},
      {"a line beginning with == ends the article, even the first",
       "T Issue    1997\n=--[A] [B]\n==x\nb4\n\n=--[C]\nc\n",
       {}},
      {"a next entry without body moves the bound to the entry after it, less 4",
       "T Issue    1997\n=--[A] [B]\nb3\nb4\nb5\n=-[Sec]\n\n=--\n=--[C]\nc\n",
       {"b3", "b4", "b5"}},
      {"a bound before the first body line gives an empty article", "T Issue    1997\n=--[A] [B]\n=--[C]\nc\n", {}},
      {"the last article runs to two lines before the file's last line",
       "T Issue    1997\n=--[A] [B]\nb3\nb4\nb5\nb6\n",
       {"b3", "b4"}},
      {"a boxed heading at the end of the file, cut short, loads empty",
       "T Issue    1997\n" + kRuleLine + "\n\n\"Boxed\"\n",
       {}},
  };
  for (const auto& tc : cases) {
    Flow f;
    // No keys follow the opening, so the script ends with the article just loaded and its buffer
    // can be read after run().
    openFirstArticle(f, tc.issue);
    f.run();
    // This has to be an ASSERT: the loop below indexes the buffer by the expected count, which
    // means something only when the lengths agree. A failure ends the whole test, so the cases
    // after it are not tried.
    ASSERT_EQ(articleLength(f), static_cast<int>(tc.lines.size())) << tc.name << "\n" << support::dump(f.screen());
    // The buffer counts lines from 1, the vector from 0, hence the k + 1.
    for (std::size_t k = 0; k < tc.lines.size(); ++k)
      EXPECT_EQ(f.reader.buffer.lines[static_cast<int>(k) + 1], padded(tc.lines[k])) << tc.name;
    EXPECT_TRUE(f.host.inputOpen()) << tc.name << ": the issue file stays open";
  }
}

TEST(ArticleLoading, ALongBodyKeepsItsFirst610Lines) {
  Flow f;
  // The body is 90 lines longer than what is kept. 610 article lines and the 20 of the tail give
  // the lineCount of 630 checked below.
  openFirstArticle(f, issueWith("=--[Long] [Writer]", numberedLines(700)));
  f.keys({kEnd});
  f.run();
  EXPECT_EQ(articleLength(f), 610);
  EXPECT_EQ(f.reader.buffer.lines[610], padded("line 610"));
  EXPECT_EQ(f.reader.buffer.lineCount, 630) << "the blank tail still fits";
  EXPECT_EQ(f.row(3), "line 610");
  EXPECT_EQ(statusText(f), " End of Article ");
}

TEST(ArticleLoading, AFileCutShortSinceIndexingEndsTheArticleThere) {
  Flow f;
  f.dir.write("PELLIWAX.087", issueWith("=--[A] [B]", numberedLines(30)));
  f.startAtIssue(3);
  // then() queues this step between the keys around it. The file therefore shrinks after the
  // articles were indexed with 30 lines and before Enter loads the first one, so the bound from
  // the index lies beyond the end of the file. The new last line has no line break and must still
  // be read.
  f.then([&] { f.dir.write("PELLIWAX.087", "T Issue    1997\n=--[A] [B]\nline 1\nline 2"); });
  f.keys({kEnter});
  f.run();
  EXPECT_EQ(articleLength(f), 2);
  EXPECT_EQ(f.row(3), "line 1");
  EXPECT_EQ(f.row(4), "line 2");
}

TEST(ArticleLoading, AVanishedFileIsReportedAndTheArticleListComesBack) {
  Flow f;
  // issueWith adds an entry "Next" by "Someone" after the article, and "Third" follows that. Down
  // thus chooses the middle one of three, so a bar that fell back to the first entry after the
  // error would be noticed.
  f.dir.write("PELLIWAX.087", issueWith("=--[A] [B]", numberedLines(3)) + "=--[Third] [C]\nx\n");
  f.startAtIssue(3);
  f.keys({kDown});
  // The file goes after the list is on the screen and before Enter, so it is the opening of the
  // article that fails and not the indexing.
  f.then([&] { f.dir.remove("PELLIWAX.087"); });
  f.keys({kEnter});
  // The message waits for a key, so it has to be looked at here, before the next key takes it
  // away. Row 24 is empty again at the end of the script.
  f.then([&] {
    EXPECT_EQ(f.row(24), " Error 53: File not found: .\\PELLIWAX.087 (press a key)");
    EXPECT_EQ(f.attrAt(24, 2), 0x0c);
  });
  f.keys({ch('x')});
  f.run();
  EXPECT_EQ(f.row(24), "");
  EXPECT_EQ(f.reader.cursor, 2) << "the bar is back on the article the user chose";
  EXPECT_EQ(f.row(4), "   Next                                               Someone");
  EXPECT_FALSE(f.host.inputOpen());
}

// ---- rendering

struct MarkupCase {
  const char* name;
  std::string heading;  // decides the article's kind
  std::string line1;    // where a "Rate" header would stand
  std::string line2;    // the line under test, shown on row 4
  // The marks of a coloured pair appear as blanks here, while marks without effect stay as typed.
  std::string shown;    // row 4's text (trailing blanks removed)
  // Runs are written as first column, last column and the attribute in hex. In "1-38:03 39-44:0f
  // 45-80:03" cells 39 to 44 are white and the rest is cyan, and together the runs cover all 80
  // columns, blanks included.
  std::string runs;     // row 4's attributes
};

// 38 blanks put the first character of the text on column 39. The rating patterns begin with a
// blank, so the first star stands on column 40.
std::string at39(const std::string& text) { return std::string(38, ' ') + text; }

TEST(ArticleRendering, MarkupAndRatingsPerLine) {
  // 39 blanks put the R on column 40, which makes 39 the rating column.
  const std::string rate40 = std::string(39, ' ') + "Rate";
  const MarkupCase cases[] = {
      {"five stars and a half: white", "=--[A] [B]", rate40, at39(" ****+ tail"), at39(" ****+ tail"),
       "1-38:03 39-44:0f 45-80:03"},
      {"five stars blink (entry 1, not its prefixes)", "=--[A] [B]", rate40, at39(" *****"), at39(" *****"),
       "1-38:03 39-44:8f 45-80:03"},
      {"four stars: yellow", "=--[A] [B]", rate40, at39(" **** x"), at39(" **** x"), "1-38:03 39-43:0e 44-80:03"},
      {"three and a half: light green", "=--[A] [B]", rate40, at39(" ***+"), at39(" ***+"),
       "1-38:03 39-43:0a 44-80:03"},
      {"three: light cyan", "=--[A] [B]", rate40, at39(" *** "), at39(" ***"), "1-38:03 39-42:0b 43-80:03"},
      {"one and a half: light blue", "=--[A] [B]", rate40, at39(" *+"), at39(" *+"), "1-38:03 39-41:09 42-80:03"},
      {"one: blue", "=--[A] [B]", rate40, at39(" * "), at39(" *"), "1-38:03 39-41:01 42-80:03"},
      {"half: dark grey", "=--[A] [B]", rate40, at39(" + "), at39(" +"), "1-38:03 39-41:08 42-80:03"},
      {"not rated: light grey", "=--[A] [B]", rate40, at39(" [n/a]"), at39(" [n/a]"), "1-38:03 39-44:07 45-80:03"},
      {"two stars have no colour", "=--[A] [B]", rate40, at39(" ** x"), at39(" ** x"), "1-80:03"},
      {"a rating one column off is no rating", "=--[A] [B]", rate40, at39("  ****+"), at39("  ****+"), "1-80:03"},
      {"Rate at column 1: no ratings", "=--[A] [B]", "Rate", at39(" ****+"), at39(" ****+"), "1-80:03"},
      {"no Rate in line 1: no ratings", "=--[A] [B]", "Score", at39(" ****+"), at39(" ****+"), "1-80:03"},
      {"ratings in an article of kind 2", "=_-(A)", rate40, at39(" ****+"), at39(" ****+"),
       "1-38:03 39-44:0f 45-80:03"},
      {"a single ~ stays as typed", "=--[A] [B]", "", "a ~ b", "a ~ b", "1-80:03"},
      {"only the first ~ pair is coloured", "=--[A] [B]", "", "x~ab~y~cd~", "x ab y~cd~", "1-1:03 2-5:0a 6-80:03"},
      {"two ~ side by side become two blanks", "=--[A] [B]", "", "~~z", "  z", "1-2:0a 3-80:03"},
      {"backquotes: light red", "=--[A] [B]", "", "`r` s", " r  s", "1-3:0c 4-80:03"},
      {"carets: white", "=--[A] [B]", "", "s ^w^", "s  w", "1-2:03 3-5:0f 6-80:03"},
      {"a later pair draws over an earlier one", "=--[A] [B]", "", "~a`b~c`", " a b~c", "1-2:0a 3-7:0c 8-80:03"},
      {"kind 1 has no colour marks", "==-[A]", "", "~g~ `r`", "~g~ `r`", "1-80:03"},
      {"kind 2 has no colour marks", "=_-(A)", "", "~g~", "~g~", "1-80:03"},
      {"a heading is yellow from column 1", "=--[A] [B]", "", " _____Head", "Head", "1-80:0e"},
      {"a heading in kind 1", "==-[A]", "", " _____Head", "Head", "1-80:0e"},
      {"kind 2 shows the heading mark as text", "=_-(A)", "", " _____Head", " _____Head", "1-80:03"},
      {"a heading with ~ pairs is drawn by the heading rule alone", "=--[A] [B]", "", " _____A ~b~", "A ~b~",
       "1-80:0e"},
      {"a heading mark after column 1: the text before it is not shown", "=--[A] [B]", "", "xx _____Head", "Head",
       "1-80:0e"},
  };
  for (const MarkupCase& tc : cases) {
    Flow f;
    // A long line 3 first, so that a row left partly undrawn would show its remains.
    openFirstArticle(f, issueWith(tc.heading, {tc.line1, tc.line2, std::string(80, 'Q')}));
    f.keys({kDown, kUp});
    f.run();
    EXPECT_EQ(f.row(4), tc.shown) << tc.name;
    EXPECT_EQ(f.runs(4), tc.runs) << tc.name;
  }
}

TEST(ArticleRendering, HeadingAfterALongerLineLeavesNoRemains) {
  Flow f;
  // The same check for row 3, where the first text row is redrawn. The heading "Head" is four
  // characters long and replaces a full row of Q, although its stored line also holds "xx" and the
  // mark.
  openFirstArticle(f, issueWith("=--[A] [B]", {"xx _____Head", std::string(80, 'Q')}));
  f.keys({kDown, kUp});
  f.then([&] { EXPECT_EQ(f.row(3), "Head"); });
  f.keys({kDown});
  f.run();
  EXPECT_EQ(f.row(3), std::string(80, 'Q'));
}

TEST(ArticleRendering, MarkedLinesShowTheirStoredTextInCyanOnBlue) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", {" _____Head", "~green~", "plain", "after"}));
  f.keys({ch('m'), kDown, kDown});
  f.run();
  for (int row = 3; row <= 5; ++row) EXPECT_EQ(f.runs(row), "1-80:13") << "row " << row;
  EXPECT_EQ(f.row(3), " _____Head") << "marks and underscores are shown as stored";
  EXPECT_EQ(f.row(4), "~green~");
  EXPECT_EQ(f.runs(6), "1-80:03");
}

TEST(ArticleRendering, FindHighlightRecoloursWhatTheRowShows) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", {" _____Heading", "a ~green~ word"}));
  f.then([&] {
    // The column is that of the text on the row, not of the stored line. In "Heading" the letters
    // "adi" are on columns 3 to 5, while in the stored line, with its blank and five underscores,
    // they begin on column 9. The state is set by hand, so no search has a part in this test.
    f.reader.viewer.find = reader::FindState{"ADI", 1, 3, true};  // on the heading, where the shifted text stands
  });
  // x has no meaning to the viewer and merely causes a redraw, which is when the changed find
  // state reaches the screen.
  f.keys({ch('x')});
  f.then([&] {
    EXPECT_EQ(f.row(3), "Heading");
    EXPECT_EQ(f.runs(3), "1-2:0e 3-5:1a 6-80:0e");
    // In "a ~green~ word" the marks are on columns 3 and 9 and the word on 4 to 8. The highlight
    // replaces the green of the word, and the two blanked marks keep theirs.
    f.reader.viewer.find = reader::FindState{"GREEN", 2, 4, true};
  });
  f.keys({ch('x')});
  f.then([&] {
    EXPECT_EQ(f.row(4), "a  green  word");
    EXPECT_EQ(f.runs(4), "1-2:03 3-3:0a 4-8:1a 9-9:0a 10-80:03");
    // A match whose columns run past the row is painted where it lies on the row.
    f.reader.viewer.find = reader::FindState{"WORDS", 2, 78, true};
  });
  f.keys({ch('x')});
  f.run();
  // Five characters from column 78 would reach column 82 and are cut at 80. The word on columns 3
  // to 9 is wholly green again, so the earlier highlight was taken off when the match moved.
  EXPECT_EQ(f.runs(4), "1-2:03 3-9:0a 10-77:03 78-80:1a");
}

// The cells of one line without a Reader: a line's text (trailing blanks removed) and its
// attribute runs, as a row of the screen would show them.
struct LineCase {
  const char* name;
  std::string line;
  int lineNumber;
  // Holds all that the drawing depends on besides the text and its line number: kind, rating
  // column, marked range and match. This is why these cases need neither a Reader nor an article
  // on the screen.
  viewer::LineView view;
  std::string shown;
  std::string runs;
};

TEST(ArticleLineCells, MarkupRatingsAndHighlightsWithoutAConsole) {
  using viewer::LineView;
  // Fields that are not named keep the defaults of LineView. The cases with rated3 and marked23
  // rely on this, since their ~ pairs are coloured without a kind being given.
  const LineView kind0{.kind = 0, .rateColumn = -1};
  const LineView kind1{.kind = 1};
  const LineView kind2{.kind = 2};
  const LineView rated39{.rateColumn = 39};
  // Made for "x~ ***~", where the pair covers columns 2 to 7 and the rating 3 to 6. The rating is
  // drawn later, so green is left only on the two marks, columns 2 and 7.
  const LineView rated3{.rateColumn = 3};
  const LineView found4{.found = true, .findLine = 4, .findColumn = 10, .findLength = 4};
  const LineView notFound4{.findLine = 4, .findColumn = 10, .findLength = 4};
  // Four characters from column -1 cover -1, 0, 1 and 2, and only columns 1 and 2 lie on the row.
  // Both ends have to be clipped, or cells outside the row would be written.
  const LineView foundLeft{.found = true, .findLine = 2, .findColumn = -1, .findLength = 4};
  const LineView foundRight{.found = true, .findLine = 1, .findColumn = 78, .findLength = 5};
  const LineView marked23{.marked = true, .markFirst = 2, .markLast = 3};
  const LineView marked1{.marked = true, .markFirst = 1, .markLast = 1};
  // Marked range and match on the same line: the match is painted last, so columns 5 to 8 are 1a
  // and the rest of the row keeps 13.
  const LineView markedFound2{
      .marked = true, .markFirst = 2, .markLast = 2, .found = true, .findLine = 2, .findColumn = 5, .findLength = 4};
  // 77 characters put "WORD" on columns 78 to 81, so its last letter is cut off and the highlight
  // of length 5 ends with the row.
  const std::string dots77(77, '.');
  const LineCase cases[] = {
      {"a plain line is cyan", "plain words", 1, kind0, "plain words", "1-80:03"},
      {"a heading: yellow from column 1, hiding its mark and what precedes it", "xx _____Title", 1, kind0, "Title",
       "1-80:0e"},
      {"a heading in kind 2 is text", " _____Title", 1, kind2, " _____Title", "1-80:03"},
      {"~ pair: light green", "a ~green~ b", 1, kind0, "a  green  b", "1-2:03 3-9:0a 10-80:03"},
      {"backquote pair: light red", "`red`", 1, kind0, " red", "1-5:0c 6-80:03"},
      {"^ pair: white", "x ^w^", 1, kind0, "x  w", "1-2:03 3-5:0f 6-80:03"},
      {"colour marks in kind 1 stay as typed", "~g~ `r` ^w^", 1, kind1, "~g~ `r` ^w^", "1-80:03"},
      {"a rating at the rating column", at39(" ****+ x"), 1, rated39, at39(" ****+ x"), "1-38:03 39-44:0f 45-80:03"},
      {"five stars blink", at39(" *****"), 1, rated39, at39(" *****"), "1-38:03 39-44:8f 45-80:03"},
      {"without a rating column the stars are text", at39(" ****+"), 1, kind0, at39(" ****+"), "1-80:03"},
      {"a rating is drawn over a ~ pair", "x~ ***~", 1, rated3, "x  ***", "1-1:03 2-2:0a 3-6:0b 7-7:0a 8-80:03"},
      {"the find highlight on its line", "find the word", 4, found4, "find the word", "1-9:03 10-13:1a 14-80:03"},
      {"no find highlight on another line", "find the word", 5, found4, "find the word", "1-80:03"},
      {"no find highlight without a match", "find the word", 4, notFound4, "find the word", "1-80:03"},
      {"a highlight starting left of the row", " _____Head", 2, foundLeft, "Head", "1-2:1a 3-80:0e"},
      {"a highlight running past column 80", dots77 + "WORD", 1, foundRight, dots77 + "WOR", "1-77:03 78-80:1a"},
      {"a marked line: its stored text in cyan on blue", "~g~ _____H", 3, marked23, "~g~ _____H", "1-80:13"},
      {"a marked line keeps the find highlight", "~g~ word", 2, markedFound2, "~g~ word", "1-4:13 5-8:1a 9-80:13"},
      {"a line after the marked range", "~g~", 4, marked23, " g", "1-3:0a 4-80:03"},
      {"a line before it", "plain", 1, marked23, "plain", "1-80:03"},
      {"a longer line is cut at column 80, its markup too", std::string(80, 'z') + " _____H ~g~", 1, kind0,
       std::string(80, 'z'), "1-80:03"},
      {"a shorter line is padded with blanks", "short", 1, marked1, "short", "1-80:13"},
  };
  for (const LineCase& tc : cases) {
    console::Page page;
    const viewer::LineCells cells = viewer::renderArticleLine(tc.line, tc.lineNumber, tc.view);
    // The cells count from 0 and the page from 1. Copying them to a page lets the two helpers used
    // for whole screens read text and runs from a single line.
    for (int column = 1; column <= console::kColumns; ++column)
      page.at(1, column) = cells[static_cast<std::size_t>(column - 1)];
    EXPECT_EQ(support::trimmedRow(page, 1), tc.shown) << tc.name;
    EXPECT_EQ(support::attributeRuns(page, 1), tc.runs) << tc.name;
  }
}

TEST(ArticleLineCells, TheRatingTableEndsWithTheEmptyPattern) {
  // Entry 1 has to be the longest run of stars, for the reason of its prefixes. Its colour 31 is
  // 15 plus 16, white and blinking, which the screen shows as 8f. The empty pattern at 10 follows
  // the last rating and must stay behind all the real ones.
  const viewer::RatingTable& ratings = viewer::ratingTable();
  EXPECT_EQ(ratings[1].pattern, " *****");
  EXPECT_EQ(ratings[1].colour, 31);
  EXPECT_EQ(ratings[9].pattern, " [n/a]");
  EXPECT_EQ(ratings[10].pattern, "");
}

// ---- moving and marking

std::vector<console::KeyCode> repeat(int n, console::KeyCode key, std::vector<console::KeyCode> before = {}) {
  // The keys in `before` come first and the n copies after them, so nested calls read from the
  // inside out: repeat(10, kDown, repeat(19, kDown) + {m}) is 19 Downs, M, then 10 Downs.
  before.insert(before.end(), static_cast<std::size_t>(n), key);
  return before;
}

std::vector<console::KeyCode> operator+(std::vector<console::KeyCode> a, const std::vector<console::KeyCode>& b) {
  // `a` is a copy, so the sequences passed in are not changed and can be used again in other
  // cases.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct MoveCase {
  const char* name;
  int length;  // article lines
  std::vector<console::KeyCode> keys;
  // The article line on row 3 once all keys are handled.
  int topLine;
  // 0 for first and last means that there is no range. A range may also end before it starts, as
  // 20 to 9 after PgUp, and is then active without marking a line.
  int first;
  int last;
  std::string status;  // empty: not checked
};

TEST(ViewerKeys, MovingAndMarking) {
  const console::KeyCode m = ch('m');
  const MoveCase cases[] = {
      {"after opening", 30, {}, 1, 0, 0, " Line 1 of 30 "},
      {"PgDn steps 21 lines", 30, {kPgDn}, 22, 0, 0, " Line 22 of 30 "},
      {"a second PgDn lands on the last page", 30, {kPgDn, kPgDn}, 30, 0, 0, " End of Article "},
      {"a third PgDn stays", 30, {kPgDn, kPgDn, kPgDn}, 30, 0, 0, ""},
      {"PgUp from 30 gives 9", 30, {kEnd, kPgUp}, 9, 0, 0, " Line 9 of 30 "},
      {"then 1", 30, {kEnd, kPgUp, kPgUp}, 1, 0, 0, ""},
      {"Up on line 1 does nothing", 30, {kUp}, 1, 0, 0, ""},
      {"Down with the last line on row 3 does nothing", 30, {kEnd, kDown}, 30, 0, 0, " End of Article "},
      {"Home", 30, {kEnd, kHome}, 1, 0, 0, ""},
      {"Down and Up", 30, {kDown, kDown, kUp}, 2, 0, 0, " Line 2 of 30 "},
      {"an empty article: End, PgDn and Down keep line 1", 0, {kEnd, kPgDn, kDown}, 1, 0, 0, " End of Article "},
      {"an empty article: End while extending marks nothing", 0, {m, kEnd}, 1, 1, 0, ""},
      {"one line: End of Article at once", 1, {}, 1, 0, 0, " End of Article "},
      {"two lines: Line 1 of 2", 2, {}, 1, 0, 0, " Line 1 of 2 "},
      {"two lines: then End of Article", 2, {kDown}, 2, 0, 0, " End of Article "},
      {"M starts the range at row 3", 30, {kDown, kDown, m}, 3, 3, 3, ""},
      {"just after M, Up does nothing at all", 30, {kDown, kDown, m, kUp}, 3, 3, 3, ""},
      {"20 Downs after M bring the end to row 23: the view follows", 40, repeat(20, kDown, {m}), 2, 1, 21, ""},
      {"and keeps the end on row 22", 40, repeat(21, kDown, {m}), 3, 1, 22, ""},
      {"with the end of the range on A, Down scrolls the view only", 30, repeat(30, kDown, {m}), 11, 1, 30, ""},
      {"Up with the end on row 3 takes the view up", 40, repeat(5, kDown) + std::vector{m, kEnd, kUp}, 39, 6, 39, ""},
      {"Up while extending moves the end, not the view", 40, repeat(5, kDown, {m}) + std::vector{kUp, kUp}, 1, 1, 4,
       ""},
      {"End while extending", 30, {m, kEnd}, 30, 1, 30, ""},
      {"PgDn while extending", 40, {m, kPgDn}, 22, 1, 22, ""},
      {"PgDn moves the end only when the whole step fits", 30, {m, kPgDn, kPgDn}, 30, 1, 22, ""},
      {"PgUp can put the end before the start", 40,
       repeat(10, kDown, repeat(19, kDown) + std::vector{m}) + std::vector{kPgUp}, 1, 20, 9, ""},
      {"Down keys bring the end back", 40,
       repeat(11, kDown, repeat(10, kDown, repeat(19, kDown) + std::vector{m}) + std::vector{kPgUp}), 1, 20, 20, ""},
      {"PgUp does not move an end of 21 or less", 40, {m, kDown, kPgUp}, 1, 1, 2, ""},
      {"Home while extending keeps the range", 40,
       repeat(3, kDown, repeat(5, kDown) + std::vector{m}) + std::vector{kHome}, 1, 6, 9, ""},
      {"the second M fixes the range: Down moves the view", 30, {m, kDown, m, kDown, kDown}, 3, 1, 2, ""},
      {"a third M does nothing", 30, {m, kDown, m, m, kDown}, 2, 1, 2, ""},
      {"U clears, then M starts anew at row 3", 30, {m, kDown, m, kDown, kDown, ch('u'), m}, 3, 3, 3, ""},
      {"an unknown key and A without a search only redraw", 30, {kDown, ch('x'), ch('a'), ch('w')}, 2, 0, 0, ""},
  };
  for (const MoveCase& tc : cases) {
    Flow f;
    openFirstArticle(f, issueWith("=--[A] [B]", numberedLines(tc.length)));
    // The keys go in one by one and are handled in turn. The checks look only at the state after
    // the last one, so a case that needs a state in between is listed again with fewer keys.
    for (console::KeyCode k : tc.keys) f.backend.pushKey(k);
    f.run();
    ASSERT_EQ(articleLength(f), tc.length) << tc.name;
    const reader::MarkRange& range = f.reader.viewer.mark;
    EXPECT_EQ(f.reader.viewer.topLine, tc.topLine) << tc.name;
    EXPECT_EQ(range.first, tc.first) << tc.name;
    EXPECT_EQ(range.last, tc.last) << tc.name;
    // Active and a start other than 0 must go together, because lines count from 1.
    EXPECT_EQ(range.active, tc.first != 0) << tc.name;
    if (!tc.status.empty()) {
      EXPECT_EQ(statusText(f), tc.status) << tc.name;
    }
    // Every key redraws: row 3 shows line topLine, and the marked lines are coloured.
    int top = tc.topLine;
    EXPECT_EQ(f.row(3), top <= tc.length ? "line " + std::to_string(top) : "") << tc.name;
    for (int row = 3; row <= 23; ++row) {
      int n = top + row - 3;
      // The range is compared as it stands and not put in order. For 20 to 9 no n fulfils both
      // conditions, so all rows are expected in plain cyan.
      bool marked = range.active && range.first <= n && n <= range.last;
      // The blank tail is drawn like article lines, so rows past the end of the article must have
      // 03 too.
      EXPECT_EQ(f.attrAt(row, 1), marked ? 0x13 : 0x03) << tc.name << ", row " << row;
    }
  }
}

TEST(ViewerKeys, StatusLineCellByCell) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [Ann Author]", numberedLines(60)));
  f.keys({kDown, kDown, kDown, kDown});
  f.then([&] {
    std::string bottom(80, '\xC4');
    // " by Ann Author " has 15 characters with its blanks. The name alone has 10, so the text
    // begins on column 37 - 5 = 32, index 31.
    bottom.replace(31, 15, " by Ann Author ");  // from column 37 - 10 div 2 = 32
    // 14 characters from column 62 end on 75, which is where the run of colour 05 must stop. " End
    // of Article " has 16 and ends on 77, so after End the run grows by two.
    bottom.replace(61, 14, " Line 5 of 60 ");
    EXPECT_EQ(f.row(25), bottom);
    EXPECT_EQ(f.runs(25), "1-61:01 62-75:05 76-80:01");
  });
  f.keys({kEnd});
  f.run();
  EXPECT_EQ(statusText(f), " End of Article ");
  EXPECT_EQ(f.runs(25), "1-61:01 62-77:05 78-80:01");
}

TEST(ViewerKeys, StatusStaysOnBlackBelowAMarkedLastRow) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", numberedLines(60)));
  f.keys({ch('m')});
  for (int k = 0; k < 21; ++k) f.keys({kDown});
  f.keys({ch('m'), kHome});
  f.run();
  ASSERT_EQ(f.attrAt(23, 80), 0x13) << "row 23 ends in a marked cell";
  // The status must set its own background. If it took over the blue of the last marked cell drawn
  // before it, these attributes would begin with 1 instead of 0.
  EXPECT_EQ(f.runs(25), "1-61:01 62-75:05 76-80:01");
}

TEST(ViewerFrame, TitleAuthorAndRules) {
  Flow f;
  openFirstArticle(f, issueWith("=--[Twenty characters] [Ann Author]", {"x"}));
  f.run();
  std::string top(80, '\xC4');
  // The blanks around the title belong to the coloured part, so 17 characters make a run of 19
  // cells, columns 31 to 49.
  top.replace(30, 19, " Twenty characters ");  // 17 characters: from column 39 - 8 = 31
  EXPECT_EQ(f.row(1), top);
  EXPECT_EQ(f.runs(1), "1-30:01 31-49:09 50-80:01");
  EXPECT_EQ(f.row(2), "");
  EXPECT_EQ(f.row(24), "");
}

TEST(ViewerFrame, LongTitlesAndAuthorsStartAtColumnOneAndAreCut) {
  // Half of 90 is more than 39 and half of 76 is more than 37, so both computed start columns fall
  // below 1 and have to be raised to it. The blank before the title takes column 1, which leaves
  // room for 79 of its characters.
  const std::string title(90, 'T');
  const std::string author(76, 'U');
  Flow f;
  openFirstArticle(f, issueWith("=--[" + title + "] [" + author + "]", {"x"}));
  f.run();
  EXPECT_EQ(f.row(1), " " + title.substr(0, 79));
  // The by-line with 76 characters fills the whole row, but the status is drawn over it from
  // column 62, so only 61 columns of it can be compared.
  EXPECT_EQ(f.row(25).substr(0, 61), (" by " + author).substr(0, 61));
  EXPECT_EQ(statusText(f), " End of Article ");
  EXPECT_EQ(f.reader.console.row(), 25) << "nothing wrapped onto another row";
}

TEST(ViewerFrame, SectionsAndTheIntroductionHaveNoByLine) {
  Flow f;
  openFirstArticle(f, "T Issue    1997\n=-[A Section]\nbody one\nbody two\nbody three\n");
  f.run();
  // The index gives a section "-" in place of an author. The frame has to take this as no author,
  // or the row would read " by - ". The ASSERT makes sure that the test really has such an entry
  // before it looks for the missing by-line.
  ASSERT_EQ(f.reader.articles.entries[1].author, "-");
  EXPECT_EQ(f.row(25).find(" by "), std::string::npos);
  EXPECT_EQ(f.row(25).substr(0, 61), std::string(61, '\xC4'));
}

TEST(ViewerFrame, AnEmptyArticleShowsBlankRows) {
  Flow f;
  openFirstArticle(f, "T Issue    1997\n=--[A] [B]\n=--[C]\nc\n");
  f.run();
  // Rows 2 and 24 are the blank rows next to the text. With the 21 text rows between them, nothing
  // of an earlier screen may be left.
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(f.row(row), "") << "row " << row;
  EXPECT_EQ(statusText(f), " End of Article ");
}

// ---- every redraw shows what a fresh render of the state gives

// An issue of four articles that share their line numbers, each differing in one thing from the
// one before: the second in its rating column, the third in its kind (1), the fourth in its text.
// Their lines mix the colour marks, ratings at both columns, headings and the terms ABCD and WXYZ.
std::string issueOfLookalikes() {
  auto body = [](const std::string& word, int rateAt) {
    std::string text = std::string(static_cast<std::size_t>(rateAt), ' ') + "Rate\n";
    for (int k = 2; k <= 40; ++k) {
      const std::string n = word + " " + std::to_string(k);
      switch (k % 5) {
        case 0: text += n + " ~tilde~ `back` ^hat^ abcd\n"; break;
        // Holds a rating for either column: 18 characters, then " ***+ " from column 19 to 24, 14
        // blanks up to 38, and " ****" from column 39. Only one of the two may be coloured,
        // depending on the article, so a row kept with the wrong rating column is noticed.
        case 1: text += padded(n).substr(0, 18) + " ***+ " + padded("").substr(0, 14) + " ****  wxyz\n"; break;
        case 2: text += n + " _____Heading abcd wxyz\n"; break;
        case 3: text += n + " plain wxyz then abcd\n"; break;
        default: text += n + "\n"; break;
      }
    }
    return text;
  };
  // The blank line between a body and the next heading is needed, because a body ends two lines
  // before that heading. The [End] entry gives the fourth article such a heading as well. Without
  // it the bound would count from the end of the file and cut off lines.
  return "Pelliwax Issue 87    1997\n=--[First] [Ann]\n" + body("line", 39) + "\n=--[Second] [Bob]\n" +
         body("line", 19) + "\n==-[Third] [Cy]\n" + body("line", 19) + "\n=--[Fourth] [Di]\n" + body("LINE", 39) +
         "\n=--[End] [Nobody]\nend\n";
}

std::vector<console::KeyCode> typed(std::string_view text, std::vector<console::KeyCode> keys) {
  // `keys` holds what opens the prompt, such as F or T, and comes before the text. The Enter at
  // the end closes the input.
  for (char c : text) keys.push_back(ch(c));
  keys.push_back(kEnter);
  return keys;
}

// After each step (a key, or the keys of a prompt or of a way out and back, that end in the
// viewer) every text row must hold the cells renderArticleLine gives for its line and the state,
// whatever the viewer kept from the keys before.
TEST(ViewerRedraw, EveryTextRowIsAFreshRenderOfTheState) {
  using Steps = std::vector<std::vector<console::KeyCode>>;
  // Each inner list is one step and is checked once, after its last key. Keys that leave the
  // viewer for a prompt or a list must therefore be in one step with those that lead back to it.
  const console::KeyCode m = ch('m');
  const console::KeyCode r = ch('r');
  const struct {
    const char* name;
    Steps steps;
  } cases[] = {
      {"scrolling by lines and pages into the tail",
       {{kDown}, {kDown}, {kPgDn}, {kUp}, {kEnd}, {kPgUp}, {kHome}, {kPgDn}, {kPgDn}, {kPgDn}}},
      {"a range that grows, shrinks, is fixed, cleared and made empty",
       {{kDown},
        {m},
        {kDown},
        {kDown},
        {kDown},
        {kUp},
        {m},
        {kDown},
        {ch('u')},
        {kPgDn},
        {m},
        {kEnd},
        {kPgUp},
        {kHome}}},
      {"finds: another term and a shorter one on the same line, repeats, no match, Esc at the prompt, a save",
       {typed("abcd", {ch('f')}),
        typed("wxyz", {ch('f')}),
        typed("wxy", {ch('f')}),
        {r},
        {r},
        {kDown},
        typed("nothing", {ch('f')}),
        typed("abcd", {ch('f')}),
        {ch('f'), kEsc},
        typed("saved.txt", {ch('w')}),
        {r}}},
      {"a find inside a marked range",
       {{m}, {kDown}, {kDown}, {kDown}, typed("wxyz", {ch('f')}), {kDown}, {r}, {m}, {ch('u')}}},
      {"the next articles and back to the first",
       {{kDown},
        {kEsc, kDown, kEnter},
        {kDown},
        {kEsc, kDown, kEnter},
        {kEsc, kDown, kEnter},
        {kEsc, kUp, kUp, kUp, kEnter},
        {kDown}}},
      {"the Introduction over the article and back",
       {{kDown, m, kDown}, {ch('?')}, {kDown}, {kEsc}, {kDown}, typed("abcd", {ch('f')}), {ch('?'), kEsc}}},
      {"text search results opened as find matches, and back",
       {{kDown},
        typed("abcd", {ch('t')}) + std::vector{kEnter},
        {r},
        {kEsc, kDown, kDown, kEnter},
        {kPgDn},
        {kEsc, kEnd, kEnter},
        {kEsc, kEsc}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Flow f;
    openFirstArticle(f, issueOfLookalikes());
    int checked = 0;
    auto check = [&](std::size_t step) {
      // Counted before the ASSERT, which leaves only this lambda and not the test. A failed step
      // still counts as reached, so the total after run() tells only whether the script got
      // through all its steps.
      ++checked;
      const reader::Reader& rd = f.reader;
      // The status on row 25 tells that the viewer is on the screen. Its text changes when the
      // last line reaches row 3: in an article of 40 lines the view on 39 shows " Line " and the
      // view on 40 " End of Article ".
      ASSERT_NE(f.row(25).find(articleLength(f) > rd.viewer.topLine ? " Line " : " End of Article "), std::string::npos)
          << "step " << step << " did not end in the viewer\n"
          << support::dump(f.screen());
      // Taken anew from the Reader at every step, so the expected cells depend on the present
      // state alone and not on what was drawn before.
      const viewer::LineView view = viewer::lineViewOf(rd);
      // Starts as a copy of the screen, and then each text row is replaced by its fresh render.
      // Text and runs are compared row by row, so a failure names the step and the line.
      console::Page expected = f.screen();
      for (int row = 3; row <= 23; ++row) {
        const int n = rd.viewer.topLine + row - 3;
        if (n > rd.buffer.lineCount) continue;
        const viewer::LineCells cells = viewer::renderArticleLine(rd.buffer.lines[n], n, view);
        for (int column = 1; column <= console::kColumns; ++column)
          expected.at(row, column) = cells[static_cast<std::size_t>(column - 1)];
        EXPECT_EQ(f.row(row), support::trimmedRow(expected, row)) << "step " << step << ", line " << n;
        EXPECT_EQ(f.runs(row), support::attributeRuns(expected, row)) << "step " << step << ", line " << n;
      }
    };
    f.then([&] { check(0); });
    for (std::size_t step = 0; step < tc.steps.size(); ++step) {
      for (console::KeyCode key : tc.steps[step]) f.backend.pushKey(key);
      // `step` is captured by value because the callback runs inside f.run(), when this loop is
      // over and its variable is gone. The other captures are references to objects that live
      // until the end of the case.
      f.then([&, step] { check(step + 1); });
    }
    f.run();
    // One more than the steps, for the check after opening. Without this a script that stopped
    // early would pass with its remaining steps never looked at.
    EXPECT_EQ(checked, static_cast<int>(tc.steps.size()) + 1) << "the script ended before its last step";
  }
}

// ---- the animations and leaving

TEST(ViewerAnimation, ScrollInRisesOneRowAStep) {
  Flow f;
  // The whole way from the issue list: the article rises over the list it was chosen from.
  support::openFirstArticleByKeys(f, issueWith("=--[A] [B]", numberedLines(40)));
  std::vector<console::Page> frames;
  // Each pause stores a copy of the page, so the frames can be compared after the animation has
  // gone on and drawn over them.
  f.backend.onPause = [&] { frames.push_back(f.console.page(0)); };
  f.run();
  // Step s pauses s times, and 21 steps give 1 + 2 + ... + 21 = 231. The ASSERT protects the
  // indexing below.
  ASSERT_EQ(frames.size(), 231u);
  EXPECT_EQ(f.backend.pausedCounts, 231 * 1000);
  // The first pause of step s + 1 shows the state after step s: rows 24 - s to 23 hold lines 1 to s.
  for (int s : {1, 2, 10, 20}) {
    // The steps 1 to s take s(s + 1)/2 pauses, which is also the index, from 0, of the first pause
    // of the next step. For s = 2 it is 3. There is no pause after step 21, so 20 is the highest s
    // that can be looked up this way.
    const console::Page& frame = frames[static_cast<std::size_t>(s * (s + 1) / 2)];
    for (int row = 3; row <= 23; ++row) {
      int n = row - (23 - s);
      EXPECT_EQ(support::trimmedRow(frame, row), n >= 1 ? "line " + std::to_string(n) : "") << "step " << s;
    }
  }
  // After the last step and the redraw, lines 1 to 21.
  for (int row = 3; row <= 23; ++row) EXPECT_EQ(f.row(row), "line " + std::to_string(row - 2));
  EXPECT_EQ(statusText(f), " Line 1 of 40 ");
}

TEST(ViewerAnimation, ScrollOutSlidesDownThenTheArticleListComesBack) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", numberedLines(60)));
  f.keys({kPgDn});
  std::vector<console::Page> frames;
  f.then([&] {
    // Counting starts only here, after the scroll-in and the PgDn, so the counts and the frames
    // belong to the scroll-out alone.
    f.backend.pausedCounts = 0;
    f.backend.onPause = [&] { frames.push_back(f.console.page(0)); };
  });
  f.keys({kEsc});
  f.run();
  // The same total as on the way in but in the opposite order: step 1 pauses 21 times and step 21
  // once. Each pause has twice the counts.
  ASSERT_EQ(frames.size(), 231u);
  EXPECT_EQ(f.backend.pausedCounts, 231 * 2000);
  // At the first pause of step s, rows 2 to s + 1 are empty and the rows below still show what
  // step s - 1 drew: line 22 (topLine) on row s + 1 and the lines after it below, cut off by the
  // new empty row.
  std::size_t pauseIndex = 0;
  for (int s = 1; s <= 21; ++s) {
    const console::Page& frame = frames[pauseIndex];
    for (int row = 2; row <= 23; ++row) {
      int n = s == 1 ? 22 + row - 3 : 22 + row - s - 1;
      std::string expected = row <= s + 1 ? "" : "line " + std::to_string(n);
      EXPECT_EQ(support::trimmedRow(frame, row), expected) << "step " << s << ", row " << row;
    }
    // Moves on to the first pause of the next step: 0, 21, 41 and so on.
    pauseIndex += static_cast<std::size_t>(22 - s);
  }
  EXPECT_EQ(support::trimmedRow(frames.back(), 23), "line 23") << "the last line still to come is line 22";
  EXPECT_EQ(f.reader.cursor, 1) << "the article list, with the bar on the article just read";
  EXPECT_EQ(f.row(3), "   A                                                  B");
  // The bar covers columns 1 to 53 of the row. The rest of the row is left out of the comparison.
  EXPECT_EQ(f.runs(3).substr(0, 8), "1-53:17 ");
}

// A key typed while an animation plays ends it at once: no further pause, the rest of the
// animation drawn straight through, and then the key is handled as it would be after a whole
// animation, to the same screen.
TEST(ViewerAnimation, AKeyArrivingDuringAnAnimationEndsItAndIsThenHandled) {
  const std::string issue = issueWith("=--[A] [B]", numberedLines(60)) + "=--[Second] [C]\nx\n";
  const struct {
    const char* name;
    bool duringScrollIn;  // else during the scroll-out, after the scroll-in played whole
    std::vector<console::KeyCode> typed;
    // Pauses up to the arrival are counted and none after it, so seven pauses make 7 * 1000 in the
    // scroll-in and 7 * 2000 in the scroll-out. With Esc alone the key is used up when the viewer
    // is left, and the scroll-out plays its 231 pauses. With Esc and Down the Down is still
    // waiting, so the scroll-out does not pause at all.
    long countsAfterScrollIn;  // the counts of the scroll-out, or of the cut scroll-in
    // 0 takes the bar of the slow run as the expected value, for the case that stays in the
    // viewer.
    int cursor;                // the bar on the article list afterwards
    int topLine;               // the viewer's view afterwards, 0 when it was left
  } cases[] = {
      {"Down during the scroll-in moves the view", true, {kDown}, 7 * 1000, 0, 2},
      {"Esc during the scroll-in, then the whole scroll-out", true, {kEsc}, 7 * 1000 + 231 * 2000, 1, 0},
      {"Esc and Down during the scroll-in go straight back to the list and move the bar",
       true,
       {kEsc, kDown},
       7 * 1000,
       2,
       0},
      {"Down during the scroll-out moves the bar", false, {kDown}, 7 * 2000, 2, 0},
  };
  for (const auto& tc : cases) {
    // The same keys typed only once the screen waits for them, after whole animations.
    Flow slow;
    openFirstArticle(slow, issue);
    // The case of the scroll-out needs this Esc in both runs, as it is what starts that animation.
    if (!tc.duringScrollIn) slow.keys({kEsc});
    for (console::KeyCode key : tc.typed) slow.backend.pushKey(key);
    slow.run();

    Flow f;
    openFirstArticle(f, issue);
    if (!tc.duringScrollIn) f.keys({kEsc});
    // The keys arrive at the seventh pause of the animation.
    const int arrival = tc.duringScrollIn ? 7 : 231 + 7;
    bool typed = false;
    f.backend.onPause = [&] {
      // The keys are put in once, at that pause. The flag also shows afterwards that the moment
      // was reached.
      if (typed || f.backend.pauses != arrival) return;
      typed = true;
      // These keys are there before the program asks for one, unlike those of pushKey, which wait
      // in the script for their turn.
      for (console::KeyCode key : tc.typed) f.backend.typeAhead(key);
    };
    f.run();
    // If the pause was never reached, the keys did not arrive during an animation and the
    // comparisons below would say nothing about one.
    ASSERT_TRUE(typed) << tc.name;
    EXPECT_EQ(f.backend.pausedCounts - (tc.duringScrollIn ? 0 : 231 * 1000), tc.countsAfterScrollIn) << tc.name;
    EXPECT_EQ(f.reader.cursor, tc.cursor == 0 ? slow.reader.cursor : tc.cursor) << tc.name;
    if (tc.topLine > 0) {
      EXPECT_EQ(f.reader.viewer.topLine, tc.topLine) << tc.name;
    }
    EXPECT_TRUE(f.screen() == slow.screen()) << tc.name << "\n"
                                             << support::dump(f.screen()) << "\nafter whole animations:\n"
                                             << support::dump(slow.screen());
  }
}

TEST(ViewerKeys, ShellAndMusicKeysComeBackToTheSameView) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", numberedLines(40)));
  f.keys({kDown, kDown, ch('m'), kDown});
  console::Page before;
  f.then([&] { before = f.screen(); });
  // Each command run through the host spoils the screen, so the comparison with `before` holds
  // only if the view is drawn again after the last one.
  f.host.onShell = [&](const std::string&) {
    f.console.print("what the shell wrote");  // drawn over by the restore
  };
  f.keys({ch('d'), kF2});
  f.then([&] {
    EXPECT_TRUE(f.screen() == before) << support::dump(f.screen());
    EXPECT_EQ(f.host.commands, (std::vector<std::string>{"COMMAND", "cmodtsr> nul", "cmodtsr '' > nul"}));
  });
  f.keys({kDown});
  f.run();
  EXPECT_EQ(f.reader.viewer.topLine, 3) << "the view was not moved by the shell, and the next key is the viewer's";
  // The Down after the shell moved the end from 4 to 5, so the range was still being extended and
  // was neither fixed nor lost.
  EXPECT_EQ(f.reader.viewer.mark.last, 5);
}

TEST(ViewerKeys, SearchKeyLeavesWithoutTheScrollOut) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", numberedLines(40)));
  // No count can be -1, so the comparison fails if the callback that stores the real value was
  // never run.
  long countsAtS = -1;
  // Stored after the scroll-in and before S, so any pause made on the way out raises the total
  // above it.
  f.then([&] { countsAtS = f.backend.pausedCounts; });
  f.keys({ch('s')});
  f.type("no such words");
  f.keys({kEnter});
  f.run();
  EXPECT_EQ(f.backend.pausedCounts, countsAtS) << "no scroll-out";
  EXPECT_EQ(f.row(5), " No article or title match found.");
  EXPECT_FALSE(f.host.inputOpen());
}

// ---- the Introduction

// Opens the Introduction from the issue list of a collection with one issue, with `config` as
// PXREAD.CFG and the song files `songs` present.
void openIntroduction(Flow& f, const std::string& config, const std::vector<std::string>& songs = {}) {
  f.dir.write("PELLIWAX.087", issueWith("=--[A] [B]", {"x"}));
  f.dir.write("PXREAD.CFG", config);
  for (const std::string& song : songs) f.dir.write(song, "song");
  // Entry 1 of the issue list is the Introduction, so it opens at once and the keys queued by the
  // caller go to the viewer. The files have to be written first.
  f.startAtIssue(1);
}

TEST(Introduction, SongLinesForConfiguredMissingAndEmptySlots) {
  const std::string longDescription(80, 'd');
  const struct {
    const char* name;
    std::string config;
    std::vector<std::string> songs;
    // Each slot has two lines, the key with the description and the file: slot n has 51 + 2n and
    // 52 + 2n, so F3 is on 57 and 58. A slot without a file keeps both lines as they are built in.
    // File names are shown in small letters.
    std::vector<std::string> lines53to60;
  } cases[] = {
      {"no songs: the built-in lines", "", {}, {"^F1^-", "", "^F2^-", "", "^F3^-", "", "^F4^-", ""}},
      {"a song and its description",
       "MUSIC1=SONG.MOD Best tune\n",
       {"SONG.MOD"},
       {"^F1^- Best tune", "       (~song.mod~)", "^F2^-", "", "^F3^-", "", "^F4^-", ""}},
      {"a missing song is framed in backquotes",
       "MUSIC3=GONE.S3M Lost one\n",
       {},
       {"^F1^-", "", "^F2^-", "", "^F3^- Lost one", "       (`File not found`)", "^F4^-", ""}},
      {"an empty slot keeps its lines",
       "MUSIC2=\nMUSIC4=b.xm\n",
       {"b.xm"},
       {"^F1^-", "", "^F2^-", "", "^F3^-", "", "^F4^-", "       (~b.xm~)"}},
      {"a long description is cut at column 80",
       "MUSIC1=GONE.MOD " + longDescription + "\n",
       {},
       {"^F1^- " + longDescription.substr(0, 74), "       (`File not found`)", "^F2^-", "", "^F3^-", "", "^F4^-", ""}},
  };
  for (const auto& tc : cases) {
    Flow f;
    openIntroduction(f, tc.config, tc.songs);
    f.run();
    ASSERT_EQ(f.reader.buffer.lineCount, 80) << tc.name << ": 60 lines and the tail";
    // The cut of the long description leaves 74 characters, since "^F1^- " takes the first 6 of
    // the 80 columns.
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(f.reader.buffer.lines[53 + k], padded(tc.lines53to60[static_cast<std::size_t>(k)]))
          << tc.name << ", line " << 53 + k;
    // Lines that were put together from a song must have the full width like the others, neither
    // shorter nor longer.
    for (int n = 1; n <= 60; ++n) EXPECT_EQ(f.reader.buffer.lines[n].size(), 80u) << tc.name;
  }
}

TEST(Introduction, ALongFileNameIsCutAtColumn80) {
  // The text before the name takes 9 columns. With 69 characters the closing "~)" just fits and
  // ends on column 80, with 71 the name ends there and the mark is lost, and with 75 the name
  // itself is cut.
  for (std::size_t length : {69u, 71u, 75u}) {
    Flow f;
    openIntroduction(f, "");
    const std::string name(length, 'n');
    f.reader.songs[2].file = name;  // no configuration line changes it
    f.run();
    EXPECT_EQ(f.reader.buffer.lines[56], ("       (~" + name + "~)").substr(0, 80)) << length;
  }
}

TEST(Introduction, OpensWithItsTitleAndLeavesForTheIssueList) {
  Flow f;
  openIntroduction(f, "MUSIC1=SONG.MOD Best tune\nMUSIC2=GONE.MOD\n", {"SONG.MOD"});
  f.then([&] {
    std::string top(80, '\xC4');
    top.replace(25, 28, " How To Use Pelliwax Reader ");  // 26 characters: from column 39 - 13 = 26
    EXPECT_EQ(f.row(1), top);
    EXPECT_EQ(f.row(25).find(" by "), std::string::npos) << "no author";
    EXPECT_EQ(f.row(3), std::string(32, ' ') + "Introduction") << "the heading mark of line 1 is not shown";
    EXPECT_EQ(f.runs(3), "1-80:0e");
    EXPECT_EQ(f.reader.currentArticle, 0);
  });
  f.keys({kEnd});
  f.then([&] {
    // Line 60 is on row 3; the song lines above it are out of view, so look from line 48 on.
    EXPECT_EQ(f.reader.viewer.topLine, 60);
  });
  for (int k = 0; k < 12; ++k) f.backend.pushKey(kUp);
  f.then([&] {
    EXPECT_EQ(f.row(3), "Music") << "line 48, the heading";
    EXPECT_EQ(f.runs(3), "1-80:0e");
    EXPECT_EQ(f.row(8), " F1 - Best tune") << "line 53: the ^ pair in white";
    EXPECT_EQ(f.runs(8), "1-4:0f 5-80:03");
    EXPECT_EQ(f.row(9), "       ( song.mod )") << "line 54: the ~ pair in green";
    // The pair covers the marks too: "~song.mod~" has 10 characters and fills columns 9 to 18. The
    // brackets outside it stay cyan.
    EXPECT_EQ(f.runs(9), "1-8:03 9-18:0a 19-80:03");
    EXPECT_EQ(f.row(11), "       ( File not found )") << "line 56: backquotes, red";
    EXPECT_EQ(f.runs(11), "1-8:03 9-24:0c 25-80:03");
  });
  f.keys({kEsc});
  f.run();
  // Shows that the script was used up to its last key, so the screen below is the one after Esc.
  EXPECT_TRUE(f.scriptEnded);
  EXPECT_EQ(f.row(1).find(" Pelliwax Reader v1.40 "), 28u) << "the issue list";
  EXPECT_EQ(f.reader.cursor, 1) << "the bar on the Introduction";
  EXPECT_FALSE(f.host.inputOpen());
}

}  // namespace
