// Issue discovery and the issue select screen.
#include <gtest/gtest.h>

#include <cstdio>

#include "catalogue/catalogue.h"
#include "host/host_error.h"
#include "reader/frame.h"
#include "support/harness.h"

namespace {

using namespace support::key;
using support::barRow;
using support::Flow;

// The issue list's bar: colour 7 on 1.
constexpr int kBar = 0x17;

std::string issueName(int number) {
  char name[24];
  std::snprintf(name, sizeof name, "PELLIWAX.%03d", number);
  return name;
}

// `count` issues PELLIWAX.101 onwards, titled "Pelliwax Issue n".
void writeIssues(Flow& f, int count) {
  for (int i = 0; i < count; ++i) {
    int n = 101 + i;
    f.dir.write(issueName(n), "Pelliwax Issue " + std::to_string(n) + "    1 May 1997\r\ntext\r\n");
  }
}

TEST(IssueNames, AcceptanceBySearchPath) {
  const struct {
    const char* name;
    bool inPath1;
  } cases[] = {
      {"PELLIWAX.086", false}, {"PELLIWAX.087", true},  {"PELLIWAX.089", true},  {"PELLIWAX.090", true},
      {"PELLIWAX.099", true},  {"PELLIWAX.100", true},  {"PELLIWAX.150", true},  {"PELLIWAX.199", true},
      {"PELLIWAX.200", false}, {"PELLIWAX.250", false}, {"PELLIWAX.286", false}, {"PELLIWAX.287", true},
      {"PELLIWAX.295", true},  {"PELLIWAX.000", false}, {"PELLIWAX.TXT", false}, {"PELLIWAX", false},
      {"PELLIWAX.T9T", true},  {"PELLIWAX.08A", true},  {"PELLIWAX.08", true},   {"PELLIWAX.8", false},
      {"PELLIWAX.1", true},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(catalogue::acceptIssueName(tc.name, 1), tc.inPath1) << tc.name << " in path 1";
    EXPECT_EQ(catalogue::acceptIssueName(tc.name, 3), tc.inPath1) << tc.name << " in path 3";
    EXPECT_TRUE(catalogue::acceptIssueName(tc.name, 2)) << tc.name << " in path 2";
  }
}

TEST(IssueTitles, Cut) {
  const struct {
    const char* line;
    std::optional<std::string> title;
  } cases[] = {
      {"Pelliwax Issue 87    12 March 1997", "Pelliwax Issue 87"},
      {"\t\t  Pelliwax Issue 87     date", "Pelliwax Issue 87"},
      {" \tPelliwax Issue 87    date", "\tPelliwax Issue 87"},  // tabs go before blanks only
      {"Pelliwax\tIssue 87\tdate", std::nullopt},
      {"Pelliwax Issue 87   date", std::nullopt},
      {"Issue 1: a\ttab    x", "Issue 1: a\ttab"},
  };
  for (const auto& tc : cases) EXPECT_EQ(catalogue::cutTitle(tc.line), tc.title) << tc.line;
}

TEST(Discovery, SearchPathOneFiltersByNameSearchPathTwoTakesAll) {
  Flow f;
  f.dir.mkdir("two");
  for (const char* name : {"PELLIWAX.086", "PELLIWAX.087", "PELLIWAX.150", "PELLIWAX.250"}) {
    std::string text = std::string("Pelliwax Issue ") + (name + 9) + "    date\n";
    f.dir.write(name, text);
    f.dir.write(std::string("two/") + name, text);
  }
  f.dir.write("PXREAD.CFG", "PATH=.\\ two");
  f.run();
  const auto& cat = f.reader.catalogue;
  ASSERT_EQ(cat.entryCount, 8);
  const char* expected[] = {".\\PELLIWAX.087",   ".\\PELLIWAX.150",   "two\\PELLIWAX.086",
                            "two\\PELLIWAX.087", "two\\PELLIWAX.150", "two\\PELLIWAX.250"};
  for (int k = 3; k <= 8; ++k) EXPECT_EQ(cat.entries[k].path, expected[k - 3]);
  EXPECT_EQ(cat.entries[3].title, "Pelliwax Issue 087");
  EXPECT_EQ(f.reader.searchPaths[2], "two\\") << "the separator is appended to the path itself";
  EXPECT_EQ(f.backend.transcript, "......");
}

TEST(Discovery, OnlyTheFirstLineWithIssueCountsAndUntitledFilesAreDropped) {
  Flow f;
  f.dir.write("PELLIWAX.087", "ISSUE 87    no\nPelliwax Issues of 1997    yes\nIssue 2    later\n");
  f.dir.write("PELLIWAX.088", "Pelliwax Issue 88  short\nPelliwax Issue 88    later\n");
  f.dir.write("PELLIWAX.089", "no title line at all\n");
  f.dir.write("PELLIWAX.090", "Pelliwax Issue 90    ok\n");
  f.dir.write("PXREAD.CFG", "PATH=.\\ nowhere .");  // a missing directory is passed over
  f.run();
  const auto& cat = f.reader.catalogue;
  ASSERT_EQ(cat.entryCount, 6);
  EXPECT_EQ(cat.entries[3].title, "Pelliwax Issues of 1997");
  EXPECT_EQ(cat.entries[4].path, ".\\PELLIWAX.090") << "a dropped file's entry goes to the next";
  EXPECT_EQ(cat.entries[5].path, ".\\PELLIWAX.087") << "the same directory again, as path 3";
  EXPECT_EQ(f.backend.transcript, "....");
}

TEST(Discovery, IssuesBeyondTheCatalogueArePassedOver) {
  Flow f;
  writeIssues(f, 99);
  f.run();
  EXPECT_EQ(f.reader.catalogue.entryCount, 100);
  EXPECT_EQ(f.reader.catalogue.entries[100].path, ".\\PELLIWAX.198");
  EXPECT_EQ(f.backend.transcript, std::string(98, '.'));
}

TEST(IssueSelect, OneIssueLayoutCellByCell) {
  Flow f;
  f.dir.write("PELLIWAX.087", "Pelliwax Issue 87    1997\n");
  f.run();
  std::string rule(80, '\xC4');
  std::string top = rule;
  top.replace(28, 23, " Pelliwax Reader v1.40 ");
  EXPECT_EQ(f.row(1), top);
  EXPECT_EQ(f.runs(1), "1-28:01 29-51:09 52-80:01");
  EXPECT_EQ(f.row(2), "");
  EXPECT_EQ(f.row(3), "         Introduction        How To Use Pelliwax Reader");
  EXPECT_EQ(f.runs(3), "1-8:07 9-22:17 23-29:07 30-55:03 56-80:07");
  EXPECT_EQ(f.row(4), "");
  EXPECT_EQ(f.row(5), "         PELLIWAX.087        Pelliwax Issue 87");
  EXPECT_EQ(f.runs(5), "1-29:07 30-46:03 47-80:07");
  for (int r = 6; r <= 24; ++r) EXPECT_EQ(f.row(r), "") << r;
  std::string bottom = rule;
  bottom.replace(24, 29, " by Kavrel[Zibbet] (Ostimar) ");
  EXPECT_EQ(f.row(25), bottom);
  EXPECT_EQ(f.runs(25), "1-80:01") << "no page arrows with one page";
  EXPECT_TRUE(f.console.cursorHidden());
  EXPECT_EQ(f.reader.currentArticle, 0);
}

TEST(IssueSelect, LongTitleIsCutAtColumn80) {
  Flow f;
  f.dir.write("PELLIWAX.087", std::string(70, 'T') + "    x Issue\n");
  f.run();
  EXPECT_EQ(f.row(5).size(), 80u);
  EXPECT_EQ(f.row(6), "") << "the title did not wrap";
}

TEST(IssueSelect, SecondPageLayoutAndArrows) {
  Flow f;
  writeIssues(f, 20);  // 22 entries
  f.keys({kPgDn});
  f.run();
  EXPECT_EQ(f.reader.issuePage, 1);
  EXPECT_EQ(f.row(3), "         PELLIWAX.120        Pelliwax Issue 120");
  for (int r = 4; r <= 23; ++r) EXPECT_EQ(f.row(r), "") << r;
  EXPECT_EQ(f.charAt(25, 77), 24);
  EXPECT_EQ(f.attrAt(25, 77), 0x85);
  EXPECT_EQ(f.charAt(25, 79), 196) << "no later page";
  EXPECT_EQ(barRow(f, kBar), 3);
  EXPECT_EQ(f.reader.currentIssue, 22);
}

TEST(IssueSelect, FirstPageShowsTheDownArrow) {
  Flow f;
  writeIssues(f, 20);
  f.run();
  EXPECT_EQ(f.charAt(25, 77), 196);
  EXPECT_EQ(f.charAt(25, 79), 25);
  EXPECT_EQ(f.attrAt(25, 79), 0x85);
  EXPECT_EQ(barRow(f, kBar), 3) << "the bar starts on the Introduction";
}

// Each case: the keys pressed on a list of `issues` issues, then the entry under the bar and the
// entry made current.
struct PagingCase {
  const char* name;
  int issues;
  std::vector<console::KeyCode> keys;
  int cursor;
  int currentIssue;
};

TEST(IssueSelect, PagingEdgeCases) {
  auto downs = [](int n) { return std::vector<console::KeyCode>(static_cast<std::size_t>(n), kDown); };
  auto with = [](std::vector<console::KeyCode> a, std::initializer_list<console::KeyCode> b) {
    a.insert(a.end(), b);
    return a;
  };
  const PagingCase cases[] = {
      {"Down on the Introduction skips the blank row", 3, {kDown}, 3, 3},
      {"Up on entry 3 goes to the Introduction", 3, {kDown, kUp}, 1, 1},
      {"Up on the Introduction does nothing", 3, {kUp}, 1, 0},
      {"Down on the last entry does nothing", 2, {kDown, kDown, kDown}, 4, 4},
      {"PgUp from entry 23 lands on the Introduction", 40, with(downs(21), {kPgUp}), 1, 1},
      {"PgUp from entry 24 lands on entry 3", 40, with(downs(22), {kPgUp}), 3, 3},
      {"PgUp from entry 22 lands on the Introduction", 40, with(downs(20), {kPgUp}), 1, 1},
      {"PgDn keeps the row", 40, {kDown, kDown, kPgDn}, 25, 25},
      {"PgDn onto a shorter page takes the last entry", 25, {kEnd, kPgDn}, 27, 27},
      {"PgUp on page 0 does nothing", 40, {kDown, kPgUp}, 3, 3},
      {"PgDn on the last page does nothing", 25, {kPgDn, kPgDn}, 22, 22},
      {"Down from row 23 shows the next page", 40, downs(20), 22, 22},
      {"Up from row 3 of page 1 shows page 0 on row 23", 40, with(downs(20), {kUp}), 21, 21},
      {"Home and End move without making current", 40, {kDown, kEnd}, 21, 3},
      {"Home on page 1", 40, {kPgDn, kDown, kHome}, 22, 23},
      {"End on a short last page", 25, {kPgDn, kEnd}, 27, 22},
  };
  for (const PagingCase& tc : cases) {
    Flow f;
    writeIssues(f, tc.issues);
    for (console::KeyCode k : tc.keys) f.backend.pushKey(k);
    f.run();
    EXPECT_EQ(f.reader.cursor, tc.cursor) << tc.name;
    EXPECT_EQ(f.reader.currentIssue, tc.currentIssue) << tc.name;
    EXPECT_EQ(barRow(f, kBar), reader::listRow(tc.cursor, f.reader.issuePage)) << tc.name;
    EXPECT_EQ(f.reader.issuePage, reader::pageOfEntry(tc.cursor)) << tc.name;
  }
}

TEST(IssueSelect, BarMovesWithinThePageWithoutRedrawingTheList) {
  Flow f;
  writeIssues(f, 5);
  f.keys({kDown, kDown});
  f.run();
  EXPECT_EQ(barRow(f, kBar), 6);
  EXPECT_EQ(f.runs(3), "1-29:07 30-55:03 56-80:07") << "the old bar row has its list colours back";
  EXPECT_EQ(f.runs(6), "1-8:07 9-22:17 23-29:07 30-47:03 48-80:07");
}

TEST(IssueSelect, MusicKeysAndShellLeaveBarAndListAsTheyWere) {
  Flow f;
  f.dir.write("PXREAD.CFG", "MUSIC1=one.mod First\nMUSIC3=gone.mod\n");
  f.dir.write("one.mod", "x");
  writeIssues(f, 5);
  console::Page before;
  f.keys({kDown, kDown});
  f.then([&] {
    before = f.screen();
    ASSERT_EQ(f.host.commands, std::vector<std::string>{"cmodtsr 'one.mod' > nul"});
    // Everything the commands print goes to the hidden page; the shell prints over the screen.
    f.host.onShell = [&](const std::string&) { f.console.print("NOISE NOISE NOISE"); };
  });
  f.keys({kF1, kF2, kF3, kF4, kF5, ch('d'), ch('D')});
  f.run();
  EXPECT_EQ(f.host.commands, (std::vector<std::string>{
                                 "cmodtsr 'one.mod' > nul", "cmodtsr> nul", "cmodtsr 'one.mod' > nul", "cmodtsr> nul",
                                 "cmodtsr '' > nul", "cmodtsr> nul", "cmodtsr 'File not found' > nul", "cmodtsr> nul",
                                 "cmodtsr '' > nul", "cmodtsr> nul", "cmodtsr 'x' > nul", "COMMAND", "COMMAND"}));
  EXPECT_EQ(f.screen(), before) << support::dump(f.screen());
  EXPECT_EQ(f.reader.cursor, 4);
  EXPECT_EQ(f.console.activePage(), 0);
  EXPECT_EQ(f.console.visiblePage(), 0);
}

TEST(IssueSelect, ShellShowsHowToReturn) {
  Flow f;
  writeIssues(f, 1);
  console::Page during;
  f.host.onShell = [&](const std::string&) { during = f.console.page(0); };
  f.keys({ch('D')});
  f.run();
  EXPECT_EQ(support::trimmedRow(during, 1), "Type EXIT to return to Pelliwax Reader.");
  EXPECT_EQ(support::attributeRuns(during, 1), "1-4:07 5-9:0f 10-80:07");
  EXPECT_EQ(support::trimmedRow(during, 3), "");
}

TEST(IssueSelect, EnterOpensTheEntryUnderTheBar) {
  Flow f;
  writeIssues(f, 3);
  f.keys({kDown, kEnd, kEnter});
  f.run();
  EXPECT_EQ(f.reader.currentIssue, 5) << "Enter makes the bar's entry current";
  EXPECT_NE(f.row(1).find(" Pelliwax Issue 103 "), std::string::npos) << "its article list is shown";
  EXPECT_TRUE(f.host.inputOpen());
}

TEST(IssueSelect, AWithoutASearchDoesNothing) {
  Flow f;
  writeIssues(f, 3);
  f.keys({kDown, ch('a')});
  f.run();
  EXPECT_EQ(f.reader.search.searchIssue, 0);
  EXPECT_EQ(f.reader.search.nextArticle, 0);
  EXPECT_EQ(barRow(f, kBar), 5);
}

TEST(IssueSelect, AContinuesTheSearchFromTheCurrentEntry) {
  Flow f;
  writeIssues(f, 3);
  f.reader.search.nextArticle = 7;  // a search was found and can go on
  f.keys({kDown, kDown, kHome});
  int searchIssue = -1;
  int nextArticle = -1;
  f.then([&] {
    f.host.onReadLine = [&] {
      if (searchIssue >= 0) return;
      searchIssue = f.reader.search.searchIssue;
      nextArticle = f.reader.search.nextArticle;
    };
  });
  f.keys({ch('A')});
  f.run();
  EXPECT_EQ(searchIssue, 4) << "Home moved the bar but did not make entry 1 current";
  EXPECT_EQ(nextArticle, 1) << "the screen set currentArticle to 0";
}

TEST(Discovery, FilesThatCannotBeReadAndPathsOnOtherDrivesArePassedOver) {
  Flow f;
  writeIssues(f, 3);  // 101, 102, 103
  f.dir.write("PXREAD.CFG", "PATH=.\\ D:\\PELLIWAX Q:\\\r\n");
  f.host.onOpenInput = [](const std::string& name) {
    // Unreadable, as a mode-000 file is for an ordinary user.
    if (name.ends_with("PELLIWAX.102")) throw host::HostError(host::error::kPathFileAccess, "open input", name);
  };
  f.run();
  ASSERT_EQ(f.reader.catalogue.entryCount, 4) << support::dump(f.screen());
  EXPECT_EQ(f.reader.catalogue.entries[3].path, ".\\PELLIWAX.101");
  EXPECT_EQ(f.reader.catalogue.entries[4].path, ".\\PELLIWAX.103");
  EXPECT_EQ(f.backend.transcript, "..") << "one dot per issue taken";
  EXPECT_FALSE(f.host.inputOpen());
  EXPECT_TRUE(f.scriptEnded) << "the issue list is shown, no fatal report";
}

}  // namespace
