// The article index of an issue file and the open-issue step.
#include <gtest/gtest.h>

#include "host/posix_host.h"
#include "issue/issue.h"
#include "issue/marked_lines.h"
#include "support/harness.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

using namespace support::key;
using reader::ArticleEntry;
using reader::ArticleTable;
using support::Flow;

// The rule is 1 + 77 + 1 = 79 characters long. One of the cases below appends "extra" to it and
// still expects a box, so a longer line counts as a rule when its first 79 characters match.
const std::string kRule = "=" + std::string(77, '-') + "=";

// What one table entry must hold. The entry's number is left out because it follows from the
// position: element i of a list is compared with entry i + 1, as entry 0 does not belong to the
// issue.
struct Expected {
  std::string title;
  // "-" marks a section; an article without a usable author has an empty string here.
  std::string author;
  // The 1-based number of the heading's last line, which for a boxed heading is the by-line three
  // lines below its rule. It is 0 for a section without a body.
  int startLine;
  // For marker headings this follows the marker's second character: '-' gives 0, '=' gives 1 and
  // '_' gives 2. Sections and boxed headings have 0.
  int kind;
};

// Writes the table out as text, one entry to a line. It serves as a failure message and also as a
// way to compare two whole tables with a single string comparison.
std::string describe(const ArticleTable& t) {
  std::string out;
  // Runs one past the last article so that the end sentinel is part of the text, and with it of
  // every comparison made through this function.
  for (int k = 1; k <= t.articleCount + 1; ++k) {
    const ArticleEntry& e = t.entries[k];
    out += std::to_string(k) + ": [" + e.title + "] [" + e.author + "] " + std::to_string(e.startLine) + " " +
           std::to_string(e.kind) + "\n";
  }
  return out;
}

// Indexes lines held in memory, with no host or file involved. The table must be read only after
// finish(), since the tests look for the end sentinel there. The host-driven test below takes this
// result as its reference.
ArticleTable indexLines(const std::vector<std::string>& lines) {
  ArticleTable table;
  issue::Indexer indexer(table);
  for (const std::string& line : lines) indexer.addLine(line);
  indexer.finish();
  return table;
}

// Compares the articles one by one and then the sentinel behind them. The count is asserted first:
// on a mismatch ASSERT_EQ leaves this helper, so entries are never compared out of step. It leaves
// only the helper, though, and the calling test carries on.
void expectEntries(const ArticleTable& t, const std::vector<Expected>& expected, int sentinel) {
  ASSERT_EQ(t.articleCount, static_cast<int>(expected.size())) << describe(t);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ArticleEntry& e = t.entries[static_cast<int>(i) + 1];
    EXPECT_EQ(e.title, expected[i].title) << "entry " << i + 1;
    EXPECT_EQ(e.author, expected[i].author) << "entry " << i + 1;
    EXPECT_EQ(e.startLine, expected[i].startLine) << "entry " << i + 1;
    EXPECT_EQ(e.kind, expected[i].kind) << "entry " << i + 1;
  }
  EXPECT_EQ(t.entries[t.articleCount + 1].startLine, sentinel) << "end sentinel";
  EXPECT_EQ(t.entries[t.articleCount + 1].title, "");
}

struct IndexCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<Expected> entries;
  int sentinel;
};

TEST(IndexIssue, HeadingFormsAndEdgeCases) {
  const IndexCase cases[] = {
      {"worked examples",
       {"a",
        "b",
        "c",
        "d",
        "e",
        "f",
        "g",
        "h",
        "i",
        "=-[Reviews]",
        "x",
        "=--=--=--=--",
        "m",
        "n",
        "o",
        "p",
        "q",
        "r",
        "s",
        kRule,
        "anything",
        "\"Sample Title\", enclosed in double quotes",
        " by Sample Author",
        "y",
        kRule,
        "z",
        "z",
        "z",
        "z",
        "=--[Sample Title] [Sample Author]",
        "==-[Sample Title]",
        "=_-(Sample Title)",
        "==[Sample Title]"},
       {{"Reviews", "-", 0, 0},
        {"Sample Title", "Sample Author", 23, 0},
        {"Sample Title", "Sample Author", 30, 0},
        {"Sample Title", "", 31, 1},
        {"Sample Title", "", 32, 2},
        {"Sample Title", "-", 33, 0}},
       33},
      {"no heading at all", {"just", "text", "=--=-- no bracket"}, {}, 3},
      {"empty file", {}, {}, 0},
      {"marker kinds by column 2",
       {"=--[a]", "--=[b]", "-==[c]", "==-[d]", "=-=[e]", "-=_[f]", "=_-[g]", "=-_[not a piece]", "_=-[nor this]"},
       {{"a", "", 1, 0},
        {"b", "", 2, 0},
        {"c", "", 3, 1},
        {"d", "", 4, 1},
        {"e", "", 5, 0},
        {"f", "", 6, 1},
        {"g", "", 7, 2}},
       9},
      {"section heading: ==[A] [B] has author -, ==-[A] [B] is bracketed",
       {"==[A] [B]", "==-[A] [B]"},
       {{"A", "-", 1, 0}, {"A", "B", 2, 1}},
       2},
      {"parentheses give no author, even with a second pair",
       {"=--(Title) (Other)", "-==(x [y]"},
       {{"Title", "", 1, 0}, {"y", "", 2, 1}},
       2},
      {"blanks stay in titles and authors", {"=--[ A  B ] [ C ]"}, {{" A  B ", " C ", 1, 0}}, 1},
      {"a rule two lines after a section left without body opens a box",
       {"=-[Sec]", "", kRule, "", "\"Boxed\"", "by  Bo"},
       {{"Sec", "-", 0, 0}, {"Boxed", "Bo", 6, 0}},
       6},
      {"section whose second following line is itself a heading",
       {"=-[Sec]", "", "=--[Next] [Who]", "body"},
       {{"Sec", "-", 0, 0}, {"Next", "Who", 3, 0}},
       4},
      {"the no-body mark only counts two lines after a section",
       {"=-[Sec]", "=--", "", "=--"},
       {{"Sec", "-", 1, 0}},
       4},
      {"the no-body mark is not looked for after an article",
       {"=--[Art] [Me]", "", "=-- nothing"},
       {{"Art", "Me", 1, 0}},
       3},
      {"a rule two lines after the latest start line opens no box, one line after does",
       {"=--[A] [B]", "x", kRule, kRule, "t", "\"Box\"", "by  Ann"},
       {{"A", "B", 1, 0}, {"Box", "Ann", 7, 0}},
       7},
      {"a rule on line 2 of a file without headings is no box", {"x", kRule, "a", "b", "c"}, {}, 5},
      {"a rule on line 3 of a file without headings is a box",
       {"x", "y", kRule, "a", "\"T\"", "    Z"},
       {{"T", "Z", 6, 0}},
       6},
      {"box lines are never headings; only 79 characters are compared",
       {kRule + "extra", "=--[not] [this]", "=-[no title quotes]", "=--[nor] [this]", "after"},
       {{"=-[no title quotes]", "nor] [this]", 4, 0}},
       5},
      {"one double quote gives the rest; a short by-line gives no author",
       {kRule, "", "x \"Half quoted", "by", kRule, "", "no quotes at all", "1234"},
       {{"Half quoted", "", 4, 0}, {"no quotes at all", "", 8, 0}},
       8},
      {"a rule line followed by fewer than three lines takes them as empty",
       {"text", "more", "and", kRule, "\"cut short\""},
       {{"", "", 7, 0}},
       7},
      {"a heading without its closing bracket takes the rest of the line",
       {"=-[Open section", "=--[Title] [Open author", "=--(open paren"},
       {{"Open section", "-", 1, 0}, {"Title", "Open author", 2, 0}, {"open paren", "", 3, 0}},
       3},
      {"lines shorter than three characters are never headings", {"=-", "-=", "==", "=-["}, {{"", "-", 4, 0}}, 4},
  };
  for (const IndexCase& tc : cases) {
    // The checks fail inside expectEntries, on lines shared by all cases, so the case's name has
    // to be attached to the message here.
    SCOPED_TRACE(tc.name);
    expectEntries(indexLines(tc.lines), tc.entries, tc.sentinel);
  }
}

// The table's limit: entry 0, a hundred articles and the sentinel take up indices 0 to 101. A
// hundred and first heading must not push the sentinel out of entry 101.
TEST(IndexIssue, ExactlyAHundredHeadingsAndOneMore) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) lines.push_back("=--[T" + std::to_string(i) + "]");
  ArticleTable hundred = indexLines(lines);
  EXPECT_EQ(hundred.articleCount, 100);
  EXPECT_EQ(hundred.entries[100].title, "T100");
  EXPECT_EQ(hundred.entries[101].startLine, 100) << "the sentinel is in entry 101";

  lines.push_back("=--[T101]");
  lines.push_back(kRule);
  lines.push_back("x");
  ArticleTable more = indexLines(lines);
  EXPECT_EQ(more.articleCount, 100) << "headings after the hundredth are body text of the hundredth";
  EXPECT_EQ(more.entries[100].title, "T100");
  EXPECT_EQ(more.entries[100].startLine, 100);
  // The three added lines gain no entry but are still counted, 100 + 3 = 103, so the hundredth
  // article reaches to the end of the file.
  EXPECT_EQ(more.entries[101].startLine, 103);
  EXPECT_EQ(more.entries[101].title, "");
}

// A million lines is far beyond what a 16-bit line number can hold. The heading is the last line,
// so the article and the sentinel share the number 1,000,001.
TEST(IndexIssue, LineNumbersDoNotOverflow) {
  ArticleTable table;
  issue::Indexer indexer(table);
  for (int i = 0; i < 1'000'000; ++i) indexer.addLine("body text");
  indexer.addLine("=--[Late] [Author]");
  indexer.finish();
  ASSERT_EQ(table.articleCount, 1);
  EXPECT_EQ(table.entries[1].startLine, 1'000'001);
  EXPECT_EQ(table.entries[2].startLine, 1'000'001);
}

// The index taken from the host's runs of lines (the heading lines found by a scan, the rest
// passed over) is the index of the same lines given one by one, wherever the host's reads cut the
// file: each heading form is placed at every offset around the end of the host's first read (4
// KiB) and of its second (64 KiB after it), and behind a line longer than a read. Every line the
// index looked at is noted with its place, which brings the channel back to that line.
TEST(IndexIssue, RunsOfLinesIndexAsLinesGivenOneByOne) {
  const std::string rule(kRule);
  const struct {
    const char* name;
    std::string bytes;
  } fragments[] = {
      {"boxed heading", rule + "\r\nignored\r\n\"Boxed Title\", quoted\r\n by Box Author\r\nbody\r\n" + rule + "\r\n"},
      {"section without body", "=-[Section]\r\nline\r\n=--=--\r\nafter\r\n"},
      {"marker headings", "=--[Title] [Author]\r\n==-[Second]\r\n-=_(Third)\r\n--=[Fourth] [Him]\r\n"},
      {"heading on the last line without a line end", "text\n=--[Last] [At the End]"},
      {"Ctrl-Z after a heading", "=--[Before] [Z]\r\nbody\r\n\x1a=--[After] [Z]\r\n"},
      {"LF only, empty lines", "\n\n=--[Bare] [LF]\n\n==[Next]\n"},
  };
  constexpr std::size_t kFirstRead = 4 * 1024;
  constexpr std::size_t kRead = 64 * 1024;
  support::TempDir dir;
  support::HeadlessBackend backend;
  console::Console console{backend};
  host::PosixHost host{console, dir.path()};
  std::string filler;
  // The filler must be longer than the furthest boundary, 4096 + 65536 bytes, because it is cut to
  // length below; the lines are numbered so that a wrong seek shows up as a different line.
  for (int k = 0; filler.size() < kFirstRead + kRead + 200; ++k) filler += "prose line " + std::to_string(k) + "\r\n";
  const std::string longLine(kRead + 100, 'x');
  for (const auto& f : fragments) {
    std::vector<std::string> files;
    // The added "\n" puts the fragment at offset boundary - before + 1. With before = 0 it starts
    // one byte past the boundary, with 1 exactly on it, and with size + 2 the boundary falls
    // between the CR and LF that follow the fragment.
    for (std::size_t boundary : {kFirstRead, kFirstRead + kRead})
      for (std::size_t before = 0; before <= f.bytes.size() + 2; ++before)
        files.push_back(filler.substr(0, boundary - before) + "\n" + f.bytes + "\r\nclosing\r\n");
    // Nothing is appended after the fragment here, so a heading without a line end really is the
    // end of the file.
    files.push_back(longLine + "\r\n" + f.bytes);
    files.push_back(f.bytes + longLine + "\n" + f.bytes);
    for (const std::string& bytes : files) {
      const std::string at = std::string(f.name) + ", " + std::to_string(bytes.size()) + " bytes, heading at " +
                             std::to_string(bytes.find(f.bytes));
      dir.write("IN.TXT", bytes);
      std::vector<std::string> lines;
      host.openInput("IN.TXT");
      // The reference pass: the same host splits the file into lines, so both indexes rest on the
      // same idea of what a line is and where the input ends.
      for (std::string line; host.readLine(line);) lines.push_back(line);
      host.closeInput();
      const ArticleTable expected = indexLines(lines);

      ArticleTable table;
      // For each line the index looked at, the number of lines before it and its byte offset. The
      // first number is therefore also that line's index in `lines`.
      std::vector<std::pair<int, std::uint64_t>> seen;
      host.openInput("IN.TXT");
      {
        issue::Indexer indexer(table);
        issue::indexInput(host, indexer, [&](int before, std::uint64_t offset) { seen.emplace_back(before, offset); });
        indexer.finish();
      }
      EXPECT_TRUE(host.endOfInput()) << at;
      host.closeInput();
      EXPECT_EQ(describe(table), describe(expected)) << at;

      // Strictly rising numbers mean the places come in file order and no line is noted twice.
      for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_LT(seen[k - 1].first, seen[k].first) << at;
      for (int e = 1; e <= expected.articleCount; ++e) {
        // A box cut short by the end of the file starts after its last line.
        const int heading = expected.entries[e].startLine;
        // A start line of 0 belongs to a section without a body and no longer tells where its
        // heading stood, so there is nothing to look up.
        if (heading == 0 || heading > static_cast<int>(lines.size())) continue;
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const auto& p) { return p.first == heading - 1; }))
            << at << ": the heading of entry " << e << " was not noted";
      }
      for (const auto& [before, offset] : seen) {
        // Guards the index into `lines` below; a place past the last line would otherwise read
        // outside the vector.
        ASSERT_LT(before, static_cast<int>(lines.size())) << at;
        // The file is opened anew for each place, so every seek is tried on a fresh channel and
        // does not depend on where the previous read stopped.
        host.openInput("IN.TXT");
        host.seekInput(offset);
        std::string line;
        EXPECT_TRUE(host.readLine(line)) << at;
        EXPECT_EQ(line, lines[static_cast<std::size_t>(before)]) << at << ", the place noted for line " << before + 1;
        host.closeInput();
      }
    }
  }
}

constexpr const char* kIssueLine = "Pelliwax Issue 87    1997\r\n";

TEST(OpenIssue, IndexingShowsInitializingAndLeavesTheFileOpen) {
  Flow f;
  f.dir.write("PELLIWAX.087", std::string(kIssueLine) + "=--[First] [Ann]\r\nbody\r\n==-[Second]\r\n");
  f.keys({kDown, kEnter});
  f.run();
  const auto& t = f.reader.articles;
  ASSERT_EQ(t.articleCount, 2) << describe(t);
  EXPECT_EQ(t.entries[1].startLine, 2);
  // Two articles make entry 3 the sentinel. The file has four lines and the second heading is the
  // last of them, so its start line is 4.
  EXPECT_EQ(t.entries[3].startLine, 4);
  EXPECT_EQ(t.entries[0].title, "How To Use Pelliwax Reader") << "entry 0 is never touched";
  EXPECT_TRUE(f.host.inputOpen());
  EXPECT_EQ(f.reader.currentIssue, 3);
}

TEST(OpenIssue, InitializingTextOnRow25) {
  Flow f;
  f.dir.write("PELLIWAX.087", std::string(kIssueLine));
  f.run();
  f.reader.currentIssue = 3;
  // Sets a different colour first, so the attributes checked below must come from the indexing
  // step and not from what was left on the console.
  f.console.colour(7, 0);
  issue::indexIssue(f.reader, 3);
  // The text is 16 characters long with its leading blank and fills columns 63 to 78, whose two
  // ends are checked for colour below.
  EXPECT_EQ(support::trimmedRow(f.console.page(0), 25).substr(62, 16), " Initializing...");
  EXPECT_EQ(f.attrAt(25, 63), 0x85);
  EXPECT_EQ(f.attrAt(25, 78), 0x85);
  // Indexing leaves the issue open for the reader, so a direct caller has to close it.
  f.host.closeInput();
}

TEST(OpenIssue, TheTerminalShowsInitializingWhileTheFileIsRead) {
  Flow f;
  f.dir.write("PELLIWAX.087", std::string(kIssueLine) + "=--[First] [Ann]\r\nbody\r\nbody\r\n");
  f.keys({kDown});
  std::vector<std::string> shownWhileReading;
  f.then([&] {
    // The hook is set after the list is up and just before Enter, so reads made while the
    // catalogue was built are not recorded. It looks at what was last presented, not at the
    // console's page, which could hold text not yet shown.
    f.host.onReadLine = [&] { shownWhileReading.push_back(support::trimmedRow(f.backend.lastPresented, 25)); };
  });
  f.keys({kEnter});
  f.run();
  // Without this, a run that never called the hook would pass, as the loop below would have
  // nothing to check.
  ASSERT_FALSE(shownWhileReading.empty());
  for (const std::string& row : shownWhileReading)
    EXPECT_EQ(row.substr(62, 16), " Initializing...") << "what the terminal shows during the read";
}

TEST(OpenIssue, EntriesAreResetBetweenTwoIssues) {
  Flow f;
  std::string many = kIssueLine;
  // Thirty articles of kind 1 fill entries that the second issue, with one article of kind 0, must
  // not inherit.
  for (int i = 1; i <= 30; ++i) many += "==-[Many " + std::to_string(i) + "] [A]\n";
  f.dir.write("PELLIWAX.087", many);
  f.dir.write("PELLIWAX.088", "Pelliwax Issue 88    x\n=--[Only]\nbody\n");
  f.keys({kDown, kEnter, kEsc, kDown, kEnter});
  f.run();
  const auto& t = f.reader.articles;
  EXPECT_EQ(f.reader.currentIssue, 4);
  ASSERT_EQ(t.articleCount, 1);
  EXPECT_EQ(t.entries[1].kind, 0) << "no kind carried over from the earlier issue";
  EXPECT_EQ(t.entries[1].author, "");
  EXPECT_EQ(t.entries[2].startLine, 3);
  for (int k = 2; k <= 101; ++k) EXPECT_EQ(t.entries[k].title, "") << k;
  // Starts at 3 because entry 2 is the sentinel and holds the second issue's line count, 3.
  for (int k = 3; k <= 101; ++k) EXPECT_EQ(t.entries[k].startLine, 0) << k;
}

TEST(OpenIssue, AFileThatVanishedIsReportedAndTheListStaysUsable) {
  Flow f;
  f.dir.write("PELLIWAX.087", kIssueLine);
  f.dir.write("PELLIWAX.088", "Pelliwax Issue 88    x\n=--[Here]\n");
  std::string row24;
  f.keys({kDown});
  // Removed once the list shows it and before Enter, so the failure happens on opening and not
  // while the catalogue is built.
  f.then([&] { f.dir.remove("PELLIWAX.087"); });
  f.keys({kEnter});
  f.then([&] { row24 = f.row(24); });
  // The 'x' answers the prompt, and Down then moves to PELLIWAX.088, which the last Enter opens as
  // issue 4.
  f.keys({ch('x'), kDown});
  f.then([&] {
    EXPECT_EQ(f.row(24), "") << "a key cleared the error";
    EXPECT_EQ(f.row(5), "         PELLIWAX.087        Pelliwax Issue 87");
  });
  f.keys({kEnter});
  f.run();
  EXPECT_EQ(row24, " Error 53: File not found: .\\PELLIWAX.087 (press a key)");
  EXPECT_EQ(f.reader.articles.articleCount, 1) << "the next issue opened";
  EXPECT_EQ(f.reader.articles.entries[1].title, "Here");
  EXPECT_EQ(f.reader.currentIssue, 4);
}

// A long path on the error row is shortened in its middle, so that the error's words, the file's
// name and "(press a key)" stay on the row.
TEST(OpenIssue, ALongPathOnTheErrorRowKeepsItsEndsAndThePrompt) {
  // The fixed words take 27 columns, "\PELLIWAX.087" 13 and the prompt 14, which leaves 80 - 54 =
  // 26 for the directory. One character more and the 39 columns of the path become its first 18
  // characters, "..." and its last 18, of which 5 belong to the directory.
  const std::string fits(26, 'd');  // the row is full to column 80
  const struct {
    std::string directory;
    std::string row24;
  } cases[] = {
      {fits, " Error 53: File not found: " + fits + "\\PELLIWAX.087 (press a key)"},
      {fits + "e", " Error 53: File not found: " + std::string(18, 'd') + "...dddde\\PELLIWAX.087 (press a key)"},
      {"abc" + std::string(120, 'x') + "yz",
       " Error 53: File not found: abc" + std::string(15, 'x') + "...xxxyz\\PELLIWAX.087 (press a key)"},
  };
  for (const auto& c : cases) {
    // A new Flow for each directory, so that no configuration or file from the previous case
    // remains.
    Flow f;
    f.dir.mkdir(c.directory);
    f.dir.write(c.directory + "/PELLIWAX.087", kIssueLine);
    f.dir.write("PXREAD.CFG", "PATH=" + c.directory);
    std::string row24;
    f.keys({kDown});
    f.then([&] { f.dir.remove(c.directory + "/PELLIWAX.087"); });
    f.keys({kEnter});
    f.then([&] { row24 = f.row(24); });
    f.run();
    EXPECT_EQ(row24, c.row24) << c.directory.size();
    EXPECT_LE(row24.size(), 80u);
  }
}

}  // namespace

namespace {

// The shipped sample collection, indexed through the whole reader: each issue's catalogue title
// and its article table as samples/CONTENTS.md lists them.
struct SampleIssue {
  const char* file;
  const char* title;
  std::vector<Expected> entries;
  int sentinel;
};

TEST(SampleCollection, IndexesAsDocumented) {
  const SampleIssue issues[] = {
      {"PELLIWAX.087",
       "Pelliwax Issue 87",
       {{"From the Editor's Bench", "-", 9, 0},
        {"Sixteen Channels on a Budget", "Kestrel Vane", 32, 0},
        {"Reviews", "-", 0, 0},
        {"The Quernstone 386 Kit", "Pip Castellane", 81, 0},
        {"Short Takes", "", 108, 0},
        {"Closing Notes", "-", 120, 0}},
       128},
      {"PELLIWAX.088",
       "Pelliwax Issue 88",
       {{"News from the Wires", "-", 8, 0},
        {"Reviews", "-", 0, 0},
        {"Five Trackers, One Weekend", "Odo Ferrand", 26, 0},
        {"Tracker Scorecard", "Odo Ferrand", 58, 1},
        {"Files Arriving This Month", "", 79, 0},
        {"Letters to the Bench", "", 99, 0},
        {"Overheard on the Node", "", 127, 2}},
       147},
      {"PELLIWAX.092",
       "Pelliwax Issue 92",
       {{"Modem Tuning for the Impatient", "Bram Ollendorf", 11, 0},
        {"Chip Corner", "Tamsin Roke", 47, 1},
        {"Pattern Notation Primer", "", 71, 1},
        {"Club Notices", "-", 0, 0},
        {"Meeting Dates", "Marit Quillon", 96, 0}},
       109},
      {"PELLIWAX.101",
       "Pelliwax Issue 101",
       {{"Editorial", "-", 8, 0},
        {"The Great Board List, Autumn Edition", "Tamsin Roke", 20, 0},
        {"Swap Shop", "", 380, 0}},
       392},
      {"PELLIWAX.150",
       "Pelliwax Issue 150",
       {{"Looking Back", "Marit Quillon", 10, 0},
        {"Twenty Questions for a Sysop", "Pip Castellane", 31, 0},
        {"Raw Mailer Log", "the sysop on duty", 52, 2}},
       65},
  };
  Flow f;
  for (const SampleIssue& s : issues) f.dir.write(s.file, support::readSample(s.file));
  f.dir.write("PELLIWAX.050", support::readSample("PELLIWAX.050"));
  f.run();
  // Asserted because the loop below reads entries up to 7. The five samples expected in the list
  // take entries 3 to 7.
  ASSERT_EQ(f.reader.catalogue.entryCount, 7) << "PELLIWAX.050 is passed over in search path 1";
  for (int k = 3; k <= 7; ++k) {
    const SampleIssue& s = issues[k - 3];
    SCOPED_TRACE(s.file);
    EXPECT_EQ(f.reader.catalogue.entries[k].path, std::string(".\\") + s.file);
    EXPECT_EQ(f.reader.catalogue.entries[k].title, s.title);
    // All issues are indexed into the same reader one after another, so an entry left over from a
    // longer table would show up in the next comparison.
    issue::indexIssue(f.reader, k);
    f.host.closeInput();
    expectEntries(f.reader.articles, s.entries, s.sentinel);
  }
}

}  // namespace
