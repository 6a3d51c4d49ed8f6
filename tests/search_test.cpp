// The search across issues: the prompt, the walk over the issues, continuing with "A" from each
// screen, the end of a search, and an issue file that vanished while a search ran.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"

namespace {

using namespace support::key;
using console::KeyCode;
using support::barRow;
using support::Flow;

const std::string kListTitle = "Pelliwax Reader v1.40";
const std::string kNoMatch = "No article or title match found.";
const std::string kPressAKey = "Press any key to return to the issue select screen.";

// Issue 91: thirty articles "Item k" by "Writer k", except that 2, 22, 23 and 25 are "Pager k".
std::string longIssue() {
  std::string text = "Pelliwax Issue 91    1997\n";
  for (int k = 1; k <= 30; ++k) {
    std::string n = std::to_string(k);
    bool pager = k == 2 || k == 22 || k == 23 || k == 25;
    text += "=--[" + std::string(pager ? "Pager " : "Item ") + n + "] [Writer " + n + "]\nbody " + n + "\n\n";
  }
  return text;
}

// The collection, entries 3 to 7 of the issue list:
//   087  1 section Letters (with body), 2 Modem Night by Marit Quillon, 3 Tracker Tips by Pip
//        Castellane, 4 section Reviews without body, 5 Disk Mag by Bram Ollendorf
//   088  no headings at all
//   089  1 an entry without title or author, 2 Baud Rates by Ysolde Marr, 3 Last Word by Marit
//        Quillon
//   090  1 section News, 2 Club Modem by Bram Ollendorf
//   091  see longIssue
void writeCollection(const support::TempDir& dir) {
  dir.write("PELLIWAX.087",
            "Pelliwax Issue 87    1997\n"
            "=-[Letters]\nletters body\nletters body\n\n"
            "=--[Modem Night] [Marit Quillon]\nmodem body\n\n"
            "=--[Tracker Tips] [Pip Castellane]\ntracker body\n\n"
            "=-[Reviews]\n\n=--\n"
            "=--[Disk Mag] [Bram Ollendorf]\ndisk body\n\n");
  dir.write("PELLIWAX.088", "Pelliwax Issue 88    1997\nonly prose, modem and tracker and bram\n- and a dash\n");
  dir.write("PELLIWAX.089",
            "Pelliwax Issue 89    1997\n"
            "=--[] []\nnothing\n\n"
            "=--[Baud Rates] [Ysolde Marr]\nbaud body\n\n"
            "=--[Last Word] [Marit Quillon]\nlast body\n\n");
  dir.write("PELLIWAX.090",
            "Pelliwax Issue 90    1997\n"
            "=-[News]\nnews body\nnews body\n\n"
            "=--[Club Modem] [Bram Ollendorf]\nclub body\n\n");
  dir.write("PELLIWAX.091", longIssue());
}

// "S" (or `key`), the term typed, Enter.
std::vector<KeyCode> search(std::string_view term, char key = 'S') {
  std::vector<KeyCode> keys{ch(key)};
  for (char c : term) keys.push_back(ch(c));
  keys.push_back(kEnter);
  return keys;
}

// The attribute runs of columns `first` to `last` of a row, in the form of Flow::runs.
std::string runsWithin(const console::Page& page, int row, int first, int last) {
  std::string out;
  int start = first;
  for (int c = first + 1; c <= last + 1; ++c) {
    if (c <= last && page.at(row, c).attr == page.at(row, start).attr) continue;
    out += (out.empty() ? "" : " ") + std::to_string(start) + "-" + std::to_string(c - 1) + ":";
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", page.at(row, start).attr);
    out += hex;
    start = c;
  }
  return out;
}

// Records the issue files a search reads, in order, by the name row 3 shows while each is read
// (the extension of each name).
class SearchedFiles {
 public:
  explicit SearchedFiles(Flow& f) {
    f.host.onReadLine = [this, &f] {
      std::string row = f.row(3);
      if (row.rfind(" Now searching ", 0) != 0) return;
      std::string name = row.substr(row.size() - 3);
      if (names_.empty() || names_.back() != name) names_.push_back(name);
    };
  }
  // The files recorded since the last call.
  std::vector<std::string> take() { return std::exchange(names_, {}); }

 private:
  std::vector<std::string> names_;
};

// What a step leaves behind when the reader next waits for a key.
struct Seen {
  int currentIssue;
  int currentArticle;
  int searchIssue;
  int nextArticle;
  int cursor;
  std::string title;                  // what row 1 shows between its rules
  int barRow;                         // 0 on a screen without a bar
  std::vector<std::string> searched;  // the issue files the step read while searching
  bool endOfSearch = false;           // the message that no match was found is on the screen
};

struct Step {
  std::vector<KeyCode> keys;
  Seen seen;
};

struct FlowCase {
  const char* name;
  std::vector<Step> steps;
};

void expectSeen(Flow& f, const Seen& want, const std::vector<std::string>& searched, const std::string& where) {
  const reader::Reader& r = f.reader;
  EXPECT_EQ(r.currentIssue, want.currentIssue) << where;
  EXPECT_EQ(r.currentArticle, want.currentArticle) << where;
  EXPECT_EQ(r.search.searchIssue, want.searchIssue) << where;
  EXPECT_EQ(r.search.nextArticle, want.nextArticle) << where;
  EXPECT_EQ(r.cursor, want.cursor) << where;
  EXPECT_NE(f.row(1).find(" " + want.title + " "), std::string::npos) << where << "\n" << support::dump(f.screen());
  EXPECT_EQ(barRow(f), want.barRow) << where << "\n" << support::dump(f.screen());
  EXPECT_EQ(searched, want.searched) << where;
  EXPECT_EQ(f.row(5) == " " + kNoMatch, want.endOfSearch) << where << "\n" << support::dump(f.screen());
  EXPECT_EQ(f.row(24), "") << where << ": the prompt row is empty again";
}

void runCase(const FlowCase& tc) {
  Flow f;
  writeCollection(f.dir);
  SearchedFiles searched(f);
  std::size_t checked = 0;
  for (std::size_t k = 0; k < tc.steps.size(); ++k) {
    const Step& step = tc.steps[k];
    for (KeyCode key : step.keys) f.backend.pushKey(key);
    f.then([&, k] {
      expectSeen(f, tc.steps[k].seen, searched.take(), std::string(tc.name) + ", step " + std::to_string(k + 1));
      ++checked;
    });
  }
  f.run();
  EXPECT_TRUE(f.scriptEnded) << tc.name;
  EXPECT_EQ(checked, tc.steps.size()) << tc.name << ": the flow ended before every step was seen";
}

const std::string k87 = "Pelliwax Issue 87";
const std::string k89 = "Pelliwax Issue 89";
const std::string k90 = "Pelliwax Issue 90";
const std::string k91 = "Pelliwax Issue 91";

TEST(Search, KeySequences) {
  const std::vector<std::string> all = {"087", "088", "089", "090", "091"};
  const Seen issueListOnIntroduction{1, 0, 0, 0, 1, kListTitle, 3, {}};
  const FlowCase cases[] = {
      {"a title match opens the issue's article list with the bar on it; Enter opens the article",
       {{search("tracker"), {3, 3, 0, 1, 3, k87, 5, {"087"}}}, {{kEnter}, {3, 3, 0, 1, 3, "Tracker Tips", 0, {}}}}},
      {"an author match in another case, past an issue without headings",
       {{search("ySoLdE", 's'), {5, 2, 0, 1, 2, k89, 4, {"087", "088", "089"}}}}},
      {"A on the article list goes on after the match, into the next issue; S there starts afresh",
       {{search("marit"), {3, 2, 0, 1, 2, k87, 4, {"087"}}},
        {{ch('a')}, {5, 3, 0, 1, 3, k89, 5, {"087", "088", "089"}}},
        {search("disk"), {3, 5, 0, 1, 5, k87, 7, {"087"}}}}},
      {"a match in an issue's last entry: A goes on in the next issues, then to the end of the search",
       {{search("bram"), {3, 5, 0, 1, 5, k87, 7, {"087"}}},
        {{ch('A')}, {6, 2, 0, 1, 2, k90, 4, {"087", "088", "089", "090"}}},
        {{ch('a')}, {8, 2, 8, 1, 2, k90, 0, {"090", "091"}, true}},
        {{ch('x')}, issueListOnIntroduction},
        {{ch('a')}, issueListOnIntroduction}}},
      {"A on the issue list searches the current entry from its first article",
       {{search("modem"), {3, 2, 0, 1, 2, k87, 4, {"087"}}},
        {{kEsc}, {3, 0, 0, 1, 3, kListTitle, 5, {}}},
        {{ch('a')}, {3, 2, 0, 1, 2, k87, 4, {"087"}}},
        {{kEsc, kDown, ch('A')}, {6, 2, 0, 1, 2, k90, 4, {"088", "089", "090"}}}}},
      {"A with the Introduction current goes on from entry 3, article 1",
       {{search("baud"), {5, 2, 0, 1, 2, k89, 4, {"087", "088", "089"}}},
        {{kEsc, kUp, kUp, kUp}, {1, 0, 0, 1, 1, kListTitle, 3, {}}},
        {{ch('a')}, {5, 2, 0, 1, 2, k89, 4, {"087", "088", "089"}}}}},
      {"A in the viewer goes on after the article shown, not after the match",
       {{search("modem"), {3, 2, 0, 1, 2, k87, 4, {"087"}}},
        {{kUp, kEnter}, {3, 1, 0, 1, 1, "Letters", 0, {}}},
        {{ch('a')}, {3, 2, 0, 2, 2, k87, 4, {"087"}}},
        {{kEnter, ch('A')}, {6, 2, 0, 1, 2, k90, 4, {"087", "088", "089", "090"}}}}},
      {"A on the article list goes on after the article last opened, not after the bar",
       {{search("modem"), {3, 2, 0, 1, 2, k87, 4, {"087"}}},
        {{kDown, kEnter, kEsc, kUp, kUp}, {3, 3, 0, 1, 1, k87, 3, {}}},
        {{ch('a')}, {6, 2, 0, 1, 2, k90, 4, {"087", "088", "089", "090"}}}}},
      {"after a page change A goes on after the bar's entry of that change; a match shows its page",
       {{search("pager"), {7, 2, 0, 1, 2, k91, 4, all}},
        {{kPgDn, kUp}, {7, 23, 0, 1, 22, k91, 3, {}}},
        {{ch('a')}, {7, 25, 0, 24, 25, k91, 6, {"091"}}}}},
      {"the term - matches every section heading, one without body too",
       {{search("-"), {3, 1, 0, 1, 1, k87, 3, {"087"}}},
        {{ch('a')}, {3, 4, 0, 2, 4, k87, 6, {"087"}}},
        {{ch('a')}, {6, 1, 0, 1, 1, k90, 3, {"087", "088", "089", "090"}}},
        {{ch('a')}, {8, 1, 8, 1, 1, k90, 0, {"090", "091"}, true}}}},
      {"an empty term matches the first entry with a title or an author",
       {{search(""), {3, 1, 0, 1, 1, k87, 3, {"087"}}},
        {{kEsc, kDown, kDown, ch('a')}, {5, 2, 0, 1, 2, k89, 4, {"089"}}}}},
      {"S in the viewer; no match anywhere ends on the issue list with the bar on the Introduction",
       {{{kDown, kDown, kDown, kDown, kDown, kEnter, kEnter}, {7, 1, 0, 0, 1, "Item 1", 0, {}}},
        {search("zzz"), {8, 1, 8, 1, 1, "Item 1", 0, all, true}},
        {{ch('x')}, issueListOnIntroduction},
        {{ch('A')}, issueListOnIntroduction}}},
  };
  for (const FlowCase& tc : cases) runCase(tc);
}

TEST(Search, PromptNowSearchingAndTheEndCellByCell) {
  Flow f;
  writeCollection(f.dir);
  // From the first page of issue 91's article list: every text row is full, and row 25 shows the
  // down arrow at column 79.
  f.keys({kDown, kDown, kDown, kDown, kDown, kEnter, ch('S')});
  f.type("zzz");
  f.then([&] {
    EXPECT_EQ(f.row(24), " Search: zzz");
    EXPECT_EQ(runsWithin(f.screen(), 24, 2, 12), "2-9:07 10-12:0a") << "the label light grey, the entry light green";
  });
  std::optional<console::Page> during;
  f.host.onReadLine = [&] {
    if (!during && f.row(3).ends_with("088")) during = f.screen();
  };
  f.keys({kEnter});
  f.then([&] {
    EXPECT_FALSE(f.host.inputOpen());
    EXPECT_EQ(f.row(3), " Now searching PELLIWAX.091") << "the last issue read stays named";
    EXPECT_EQ(runsWithin(f.screen(), 3, 2, 27), "2-15:07 16-27:0f");
    EXPECT_EQ(f.row(4), "");
    EXPECT_EQ(f.row(5), " " + kNoMatch);
    EXPECT_EQ(runsWithin(f.screen(), 5, 2, 33), "2-33:07");
    EXPECT_EQ(f.row(6), " " + kPressAKey);
    EXPECT_EQ(runsWithin(f.screen(), 6, 2, 52), "2-52:07");
    for (int row = 7; row <= 24; ++row) EXPECT_EQ(f.row(row), "") << "row " << row;
    EXPECT_EQ(f.row(25).substr(59), std::string(19, '\xC4') + "\x19\xC4") << "the indexing notice is ruled over";
    EXPECT_EQ(runsWithin(f.screen(), 25, 60, 80), "60-78:01 79-79:85 80-80:01") << "the arrow stays";
  });
  f.keys({ch('x')});
  f.run();
  ASSERT_TRUE(during.has_value()) << "issue 88 was read during the search";
  EXPECT_NE(support::trimmedRow(*during, 1).find(" " + k91 + " "), std::string::npos) << "row 1 is left as it was";
  EXPECT_EQ(support::trimmedRow(*during, 3), " Now searching PELLIWAX.088");
  EXPECT_EQ(runsWithin(*during, 3, 2, 27), "2-15:07 16-27:0f");
  for (int row = 4; row <= 24; ++row)
    EXPECT_EQ(support::trimmedRow(*during, row), "") << "row " << row << "\n" << support::dump(*during);
  EXPECT_EQ(support::trimmedRow(*during, 25).substr(62, 16), " Initializing...");
  EXPECT_EQ(runsWithin(*during, 25, 63, 78), "63-78:85");
  EXPECT_EQ(barRow(f), 3) << "the issue list, with the bar on the Introduction";
  EXPECT_EQ(f.reader.currentIssue, 1);
}

TEST(Search, OpeningThePromptClearsTheFindHighlightButKeepsTheTerm) {
  Flow f;
  writeCollection(f.dir);
  f.keys({kDown, kEnter, kDown, kEnter});  // issue 87, Modem Night
  f.then([&] { f.reader.viewer.find = reader::FindState{"BODY", 1, 7, true}; });
  f.keys({ch('s')});
  f.then([&] {
    EXPECT_EQ(f.row(24), " Search:");
    const reader::FindState& find = f.reader.viewer.find;
    EXPECT_EQ(find.matchLine, 0);
    EXPECT_EQ(find.matchColumn, 0);
    EXPECT_FALSE(find.matched);
    EXPECT_EQ(find.findTerm, "BODY");
  });
  f.type("quillon");
  f.keys({kEnter});
  f.run();
  EXPECT_EQ(f.reader.currentArticle, 2);
  EXPECT_EQ(f.reader.search.searchTerm, "QUILLON");
  EXPECT_EQ(f.reader.viewer.find.findTerm, "BODY");
}

// Esc at the search prompt on a list leaves the list as it was before S, its bar where it stood
// (on the article list a bar that moved without becoming current too), and the list goes on.
TEST(Search, EscAtThePromptLeavesTheListAsItWas) {
  const struct {
    const char* name;
    std::vector<KeyCode> toList;
    int barBefore;
    int barAfterDown;
  } cases[] = {
      {"issue list", {kDown, kDown, kDown}, 7, 8},
      {"article list", {kDown, kEnter, kDown, kDown}, 5, 7},  // Down passes over the section without body
  };
  for (const auto& tc : cases) {
    Flow f;
    writeCollection(f.dir);
    for (KeyCode key : tc.toList) f.keys({key});
    console::Page before{};
    f.then([&] {
      before = f.screen();
      EXPECT_EQ(barRow(f), tc.barBefore) << tc.name;
    });
    f.keys({ch('s')});
    f.type("modem");
    f.then([&] { EXPECT_EQ(f.row(24), " Search: modem") << tc.name; });
    f.keys({kEsc});
    f.then([&] { EXPECT_TRUE(f.screen() == before) << tc.name << "\n" << support::dump(f.screen()); });
    f.keys({kDown});
    f.then([&] { EXPECT_EQ(barRow(f), tc.barAfterDown) << tc.name; });
    f.run();
    EXPECT_EQ(f.reader.search.searchTerm, "") << tc.name;
    EXPECT_EQ(f.reader.search.nextArticle, 0) << tc.name << ": no search started";
  }
}

TEST(Search, AnIssueFileThatVanishedIsPassedOverAndEverySearchGoesOn) {
  Flow f;
  writeCollection(f.dir);
  SearchedFiles searched(f);
  f.keys({ch('S')});
  f.type("ysolde");
  f.then([&] { f.dir.remove("PELLIWAX.088"); });
  f.keys({kEnter});
  f.then([&] {
    EXPECT_EQ(f.row(24), "") << "no error: the search went on";
    EXPECT_EQ(f.reader.currentIssue, 5);
    EXPECT_EQ(f.reader.currentArticle, 2);
    EXPECT_EQ(barRow(f), 4) << "the bar on Baud Rates of issue 89";
    EXPECT_EQ(f.reader.search.searchIssue, 0);
    EXPECT_EQ(f.reader.search.nextArticle, 1);
    EXPECT_EQ(searched.take(), (std::vector<std::string>{"087", "089"}));
  });
  // A new search from the article list passes over the same file again and reaches issue 90.
  for (KeyCode k : search("club")) f.backend.pushKey(k);
  f.then([&] {
    EXPECT_EQ(f.row(24), "");
    EXPECT_EQ(f.reader.currentIssue, 6);
    EXPECT_EQ(f.reader.currentArticle, 2);
    EXPECT_EQ(searched.take(), (std::vector<std::string>{"087", "089", "090"}));
  });
  f.run();
}

TEST(Search, VanishedFilesAtTheEndStillEndTheSearchWithItsMessage) {
  Flow f;
  writeCollection(f.dir);
  SearchedFiles searched(f);
  f.keys({ch('S')});
  f.type("nobody at all");
  f.then([&] {
    f.dir.remove("PELLIWAX.090");
    f.dir.remove("PELLIWAX.091");
  });
  f.keys({kEnter});
  f.then([&] {
    EXPECT_EQ(f.row(5), " " + kNoMatch);
    EXPECT_EQ(f.row(6), " " + kPressAKey);
    EXPECT_EQ(f.row(24), "");
    EXPECT_FALSE(f.host.inputOpen());
    EXPECT_EQ(searched.take(), (std::vector<std::string>{"087", "088", "089"}));
  });
  f.keys({ch('x')});
  f.then([&] {
    EXPECT_EQ(barRow(f), 3) << "the bar on the Introduction";
    EXPECT_EQ(f.reader.search.searchIssue, 0);
    EXPECT_EQ(f.reader.search.nextArticle, 0);
  });
  f.run();
}

TEST(Search, AnIssueThatVanishedStillGivesItsErrorWhenOpenedFromTheList) {
  Flow f;
  writeCollection(f.dir);
  f.then([&] { f.dir.remove("PELLIWAX.088"); });
  f.keys({kDown, kDown, kEnter});
  f.then([&] {
    EXPECT_EQ(f.row(24), " Error 53: File not found: .\\PELLIWAX.088 (press a key)");
    EXPECT_EQ(f.attrAt(24, 2), 0x0c);
  });
  f.keys({ch('x')});
  f.then([&] {
    EXPECT_EQ(f.row(24), "");
    EXPECT_EQ(barRow(f), 6) << "the bar on the entry that vanished";
  });
  f.run();
}

}  // namespace
