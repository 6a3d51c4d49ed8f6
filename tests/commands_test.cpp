// The viewer's commands: find and repeat find, writing and printing the marked lines, FTP
// retrieval and e-mail through the configured command templates.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "host/dos_names.h"
#include "reader/reader.h"
#include "support/articles.h"
#include "support/harness.h"

namespace {

using namespace support::key;
using support::Flow;

using support::issueWith;
using support::numberedLines;
using support::openFirstArticle;
using support::padded;

// ---- find

struct FindCase {
  const char* name;
  std::vector<std::string> body;
  // A step may also begin with P, which the loop below turns into PgDn, so P is not the print
  // command in this table. A step must not be empty, since its first character picks the key.
  std::vector<std::string> typed;  // each: "F" and the term, or "R"
  // All expected values are the viewer's state after the last step; what it held between steps is
  // not checked.
  int topLine;
  int matchLine;
  // Column in the text as shown, so it can be 0 or negative while matched is true. In the cases
  // with five underscores the column found is lowered by 6: "text" at column 15 of " _____Heading
  // text" gives 9, at column 6 of "some text _____" gives 0, and "_" at column 2 gives -4. Do not
  // test this field to learn whether there is a match.
  int matchColumn;
  bool matched;
};

// Takes a line number counted from 1, which must lie within 1 to n: nothing checks the index, and
// 0 would wrap to a huge one.
std::vector<std::string> withLineAt(int n, int at, const std::string& text) {
  std::vector<std::string> lines = numberedLines(n);
  lines[static_cast<std::size_t>(at - 1)] = text;
  return lines;
}

TEST(Find, FindAndRepeat) {
  const FindCase cases[] = {
      {"found whatever its case", withLineAt(30, 5, "The Quick Brown Fox"), {"Fquick"}, 1, 5, 5, true},
      {"lines 1 to 10 keep the first page", withLineAt(60, 10, "needle"), {"Fneedle"}, 1, 10, 1, true},
      {"line 11 is shown on row 13", withLineAt(60, 11, "needle"), {"Fneedle"}, 1, 11, 1, true},
      {"line 50 gives topLine 40", withLineAt(60, 50, "a needle"), {"Fneedle"}, 40, 50, 3, true},
      {"not found: the page stays", numberedLines(60), {"Fzebra"}, 1, 0, 0, false},
      {"R after a failed F does nothing", numberedLines(60), {"Fzebra", "R"}, 1, 0, 0, false},
      {"R finds the next line: line 2, 20, 21", numberedLines(60), {"Fline 2", "R", "R"}, 11, 21, 1, true},
      {"R after the last match removes the highlight, keeps the page",
       withLineAt(60, 30, "needle"),
       {"Fneedle", "R"},
       20,
       30,
       0,
       false},
      {"a term twice in a line: R goes on with the next line",
       withLineAt(60, 3, "ab ab"),
       {"Fab", "R"},
       1,
       3,
       0,
       false},
      {"an empty term is found at column 1 of every line", numberedLines(60), {"F", "R", "R"}, 1, 3, 1, true},
      {"a heading line moves the highlight with its text", {" _____Heading text"}, {"Ftext"}, 1, 1, 9, true},
      {"underscores anywhere correct the column", {"some text _____"}, {"Ftext"}, 1, 1, 0, true},
      {"a corrected column below 1 keeps the match for R", {" _____Head", " _____Two"}, {"F_", "R"}, 1, 2, -4, true},
      {"F starts from line 1 whatever page is shown", withLineAt(60, 2, "needle"), {"P", "Fneedle"}, 1, 2, 1, true},
      {"a term not found leaves the page shown", numberedLines(60), {"P", "Fzebra"}, 22, 0, 0, false},
      // Without lines of its own an article is its 20 blank tail lines, which an empty term all
      // finds: a match past line 10 keeps line 1 on row 3, as the moving keys do.
      {"an empty article keeps topLine 1", {}, {"F", "R", "R", "R", "R", "R", "R", "R", "R", "R", "R"}, 1, 11, 1, true},
      {"a short article keeps topLine at its length",
       numberedLines(3),
       {"F", "R", "R", "R", "R", "R", "R", "R", "R", "R", "R", "R", "R", "R"},
       3,
       14,
       1,
       true},
  };
  for (const FindCase& tc : cases) {
    // A new flow for each case, so no find state or page position carries over from the case
    // before.
    Flow f;
    openFirstArticle(f, issueWith("=--[A] [B]", tc.body));
    for (const std::string& step : tc.typed) {
      // F and R are sent as they stand in upper case; P becomes a page move, which lets a case
      // start a find from another page than the first.
      f.keys({step[0] == 'P' ? kPgDn : ch(step[0])});
      // Only F opens a prompt and needs an entry with Enter; R acts at once. A bare "F" types
      // nothing before Enter, which makes the empty term.
      if (step[0] == 'F') {
        f.type(step.substr(1));
        f.keys({kEnter});
      }
    }
    f.run();
    const reader::FindState& find = f.reader.viewer.find;
    EXPECT_EQ(f.reader.viewer.topLine, tc.topLine) << tc.name;
    EXPECT_EQ(find.matchLine, tc.matchLine) << tc.name;
    EXPECT_EQ(find.matchColumn, tc.matchColumn) << tc.name;
    EXPECT_EQ(find.matched, tc.matched) << tc.name;
    EXPECT_EQ(f.row(24), "") << tc.name << ": the prompt row is empty again";
  }
}

TEST(Find, PromptAndHighlightCellByCell) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", withLineAt(60, 50, "a needle here")));
  f.keys({ch('f')});
  f.type("NeEd");
  f.then([&] {
    EXPECT_EQ(f.row(24), " Find: NeEd");
    // The label " Find: " fills columns 1 to 7 in the normal attribute, and the four letters typed
    // stand in columns 8 to 11 in the entry's own.
    EXPECT_EQ(f.runs(24), "1-7:07 8-11:0a 12-80:07");
  });
  f.keys({kEnter});
  f.run();
  // The term is kept in upper case whatever was typed, and this is how "NeEd" comes to match
  // "needle" in the article.
  EXPECT_EQ(f.reader.viewer.find.findTerm, "NEED");
  EXPECT_EQ(f.row(13), "a needle here");
  // The highlight covers just the four letters of the term, columns 3 to 6, and not the whole word
  // "needle".
  EXPECT_EQ(f.runs(13), "1-2:03 3-6:1a 7-80:03");
}

// ---- save and print

// The lines a save or print sends: `count` buffer lines of 80 characters each and a line end.
std::string linesOf(const std::vector<std::string>& lines, std::string_view end) {
  std::string out;
  for (const std::string& line : lines) out += padded(line) + std::string(end);
  return out;
}

// The article's buffer ends with 20 blank lines after its text, and a save or print without a mark
// sends them too. The parameter is a copy, so the caller's list stays as it was and can still
// serve as the article's body.
std::vector<std::string> withTail(std::vector<std::string> lines) {
  lines.insert(lines.end(), 20, "");
  return lines;
}

// Queues the keys and no more: the file is there once f.run() has played them, or in a then() step
// queued after this call.
void save(Flow& f, std::string_view name) {
  f.keys({ch('w')});
  f.type(name);
  f.keys({kEnter});
}

// Three saves of different ranges: the whole article when nothing is marked, a marked range both
// while it grows and once fixed, and a range whose end has moved above its start.
TEST(Save, FileContentsByteForByte) {
  const std::vector<std::string> five = {"one", "two", "three", "four", "five"};
  {
    Flow f;
    openFirstArticle(f, issueWith("=--[A] [B]", five));
    save(f, "OUT.TXT");
    f.run();
    // 25 lines of 80 characters and a line feed make 2025 bytes; the line end here is a bare LF,
    // whereas a printout uses CR LF.
    EXPECT_EQ(f.dir.read("OUT.TXT"), linesOf(withTail(five), "\n")) << "5 lines and the 20 of the tail";
    EXPECT_EQ(f.row(24), "");
  }
  {
    Flow f;
    std::vector<std::string> body = numberedLines(30);
    openFirstArticle(f, issueWith("=--[A] [B]", body));
    std::vector<console::KeyCode> keys(9, kDown);
    for (console::KeyCode k : keys) f.backend.pushKey(k);
    f.keys({ch('m'), kDown, kDown, kDown, kDown});
    save(f, "MARKED.TXT");  // still extending
    // This M ends the extending, so the second save takes the same five lines from a fixed range.
    // Without it the two files would test the same state twice.
    f.keys({ch('m')});
    save(f, "FIXED.TXT");
    f.run();
    std::string expected = linesOf({"line 10", "line 11", "line 12", "line 13", "line 14"}, "\n");
    EXPECT_EQ(f.dir.read("MARKED.TXT"), expected);
    EXPECT_EQ(f.dir.read("FIXED.TXT"), expected);
    EXPECT_TRUE(f.reader.viewer.mark.active) << "the range stays";
    EXPECT_FALSE(f.reader.viewer.mark.extending) << "M after the save fixed the range as usual";
  }
  {
    Flow f;
    openFirstArticle(f, issueWith("=--[A] [B]", numberedLines(40)));
    for (int k = 0; k < 19; ++k) f.backend.pushKey(kDown);
    f.keys({ch('m')});
    for (int k = 0; k < 10; ++k) f.backend.pushKey(kDown);
    f.keys({kPgUp});
    save(f, "EMPTY.TXT");
    f.run();
    EXPECT_EQ(f.reader.viewer.mark.last, 9);
    EXPECT_EQ(f.dir.read("EMPTY.TXT"), "") << "a range ending before its start writes no line";
  }
}

// The four saves run one after another in one viewer, so the refused name and the empty one must
// also leave it ready for the next W without an extra key.
TEST(Save, NamesOfTwelveCharactersAtMostAndNoEmptyName) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", {"x"}));
  save(f, "ABCDEFGH.TXT");
  save(f, "ABCDEFGHI.TXT");
  save(f, "");
  // The entry is 11 characters as typed, quotes and blanks included, so it stays under the limit
  // of twelve however that is counted, and the case is about the quotes alone.
  save(f, "  \"Q.TXT\"  ");
  f.run();
  EXPECT_TRUE(std::filesystem::exists(f.dir.file("ABCDEFGH.TXT")));
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("ABCDEFGHI.TXT"))) << "13 characters: nothing written";
  EXPECT_TRUE(std::filesystem::exists(f.dir.file("Q.TXT"))) << "the entry is read as one quoted item";
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(f.dir.path())) ++files;
  // Counting the whole directory also catches files under names the test does not know, such as a
  // leftover of the refused save.
  EXPECT_EQ(files, 3u) << "the issue and two saves, no temporary file left";
}

TEST(Save, AFailedSaveKeepsTheEarlierFileAndTheViewerGoesOn) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", numberedLines(30)));
  f.dir.write("OLD.TXT", "the earlier file\n");
  // Files may grow to 1000 bytes only while the save runs: the 50 lines of the article do not fit.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct sigaction ignore {};
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error instead, which is the failure the viewer has to report.
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGXFSZ, &ignore, &previous);
  f.keys({kDown});
  // The limit is lowered in a queued step right before the save, so that everything up to then,
  // the opening of the issue included, runs with the usual limit.
  f.then([&] {
    rlimit small = saved;
    // Only the soft limit changes. The hard limit keeps its value, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
  });
  save(f, "OLD.TXT");
  f.then([&] {
    // Restored before the checks, so that what they or later steps write is not cut off at 1000
    // bytes. The 50 lines of 81 bytes, 4050 in all, have failed by then.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(f.row(24), " Error 57: Device I/O error: OLD.TXT (press a key)");
    EXPECT_EQ(f.attrAt(24, 2), 0x0c);
  });
  // The first key only clears the message. The Down before the save and this one bring topLine
  // from 1 to 3, so a lost key or one taken twice would show in the check below.
  f.keys({ch('x'), kDown});
  f.run();
  // Set once more in case the queued step that restores it was not reached; the limit and the
  // signal action belong to the whole process and would reach into later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(f.dir.read("OLD.TXT"), "the earlier file\n");
  EXPECT_EQ(f.row(24), "");
  EXPECT_EQ(f.reader.viewer.topLine, 3) << "the viewer took the next key";
  EXPECT_FALSE(std::filesystem::exists(f.dir.file(".OLD.TXT"))) << "nothing written beside it remains";
  for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("pxread"), std::string::npos) << entry.path();
}

TEST(Save, AnUnwritableNameIsReportedOnRow24) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", {"x"}));
  // The backslash is the DOS separator, so this names a file in a directory NODIR that does not
  // exist, and the error is about the path and not the file.
  save(f, "NODIR\\X.TXT");
  f.then([&] { EXPECT_EQ(f.row(24), " Error 76: Path not found: NODIR\\X.TXT (press a key)"); });
  f.keys({ch('x')});
  f.run();
  EXPECT_EQ(f.row(24), "");
  EXPECT_EQ(f.row(3), "x");
}

// A fake CUPS client on PATH: records its arguments and what it reads.
class FakeSpooler {
 public:
  // Puts a script named lp first on PATH, so the reader starts it in place of the system's. The
  // rest of PATH stays behind it because the script itself needs cat. The script appends, so
  // several printouts in one test add up. The directory must outlive this object, hence tests
  // declare the Flow first.
  explicit FakeSpooler(const support::TempDir& dir) : dir_(dir) {
    dir_.mkdir("bin");
    dir_.write("bin/lp",
               "#!/bin/sh\necho \"$@\" >> '" + dir_.file("lp.args") + "'\ncat >> '" + dir_.file("lp.data") + "'\n");
    // The script is written as a plain file, and without the execute permission the search along
    // PATH would pass over it.
    std::filesystem::permissions(dir_.file("bin/lp"), std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    // Copied into a string before setenv, since the pointer getenv returns may no longer be valid
    // once the variable is changed.
    saved_ = path ? path : "";
    setenv("PATH", (dir_.file("bin") + ":" + saved_).c_str(), 1);
  }
  ~FakeSpooler() { setenv("PATH", saved_.c_str(), 1); }
  // A copy would put PATH back when it is destroyed, while the first object still counts on its
  // own directory being there.
  FakeSpooler(const FakeSpooler&) = delete;
  FakeSpooler& operator=(const FakeSpooler&) = delete;

  std::string args() const { return read("lp.args"); }
  std::string data() const { return read("lp.data"); }

 private:
  // A missing record reads as empty, which is how the tests see that lp never ran. A run without
  // arguments differs from that: echo still writes a line end, so args() is "\n", as for PRN.
  std::string read(std::string_view name) const {
    return std::filesystem::exists(dir_.file(name)) ? dir_.read(name) : std::string();
  }
  const support::TempDir& dir_;
  std::string saved_;
};

void print(Flow& f, std::string_view device) {
  f.keys({ch('p')});
  f.type(device);
  f.keys({kEnter});
}

TEST(Print, DeviceNamesAndWhatReachesTheSpooler) {
  const std::vector<std::string> five = {"one", "two", "three", "four", "five"};
  // A printout is the 25 lines with CR LF and then a form feed with a CR LF of its own: 25 * 82 +
  // 3 = 2053 bytes.
  const std::string page = linesOf(withTail(five), "\r\n") + "\f\r\n";
  const struct {
    const char* entry;
    std::string args;  // empty: nothing printed
  } cases[] = {
      {"", "-o raw\n"},
      {"LPT1", "-o raw\n"},
      {"\"LPT1:\"", "-o raw\n"},
      {"lpt1", "-o raw\n"},
      {"lpt2", "-o raw\n"},
      {"PRN", "\n"},
      {"N", ""},
      {"n", ""},
      {"NUL", ""},
  };
  for (const auto& tc : cases) {
    Flow f;
    // Made after the flow, whose directory it uses, and so destroyed before it.
    FakeSpooler spooler(f.dir);
    openFirstArticle(f, issueWith("=--[A] [B]", five));
    print(f, tc.entry);
    f.run();
    EXPECT_EQ(spooler.args(), tc.args) << "entry \"" << tc.entry << "\"";
    // Output is compared for the cancelling entries too: they must send nothing at all, not even
    // the form feed.
    EXPECT_EQ(spooler.data(), tc.args.empty() ? "" : page) << "entry \"" << tc.entry << "\"";
    EXPECT_EQ(f.row(24), "") << tc.entry;
  }
}

TEST(Print, PromptTextAndAnUnavailableDevice) {
  Flow f;
  FakeSpooler spooler(f.dir);
  openFirstArticle(f, issueWith("=--[A] [B]", {"x"}));
  f.keys({ch('p')});
  // The label ends with a blank that the row's text does not show here; the table of the refused
  // entries below has it because more text follows it there.
  f.then([&] { EXPECT_EQ(f.row(24), " Print to device (default is 'LPT1:', 'N' to cancel):"); });
  f.type("COM1");
  f.keys({kEnter});
  // The name reported is the completed one: COM1 was typed and COM1: is the device that was tried.
  f.then([&] { EXPECT_EQ(f.row(24), " Error 68: Device unavailable: COM1: (press a key)"); });
  f.keys({ch('x')});
  f.run();
  EXPECT_EQ(spooler.data(), "");
  EXPECT_EQ(f.row(3), "x");
}

// ---- refused entries at the prompts

// An entry with a comma outside quotes is refused at every prompt of the viewer: "Redo from start"
// stands after the label while the rest of the screen, the frame included, stays as it was, and
// the entry typed next is the one the command takes.
TEST(Prompts, RefusedEntryKeepsTheScreenAndIsReadAgain) {
  struct Case {
    char key;
    const char* label;
    const char* entry;
    // Called after the run, when the viewer's state, the files and the spooler's record are final.
    // Each check looks for what the second entry alone would cause.
    std::function<void(Flow&, const FakeSpooler&)> check;
  };
  const Case cases[] = {
      {'F', "Find: ", "needle", [](Flow& f, const FakeSpooler&) { EXPECT_EQ(f.reader.viewer.find.matchLine, 5); }},
      {'W', "Save to file: ", "OUT.TXT",
       [](Flow& f, const FakeSpooler&) { EXPECT_TRUE(std::filesystem::exists(f.dir.file("OUT.TXT"))); }},
      {'S', "Search: ", "someone",
       [](Flow& f, const FakeSpooler&) {
         EXPECT_EQ(f.reader.search.searchTerm, "SOMEONE");
         EXPECT_EQ(f.reader.currentArticle, 2);
       }},
      {'P', "Print to device (default is 'LPT1:', 'N' to cancel): ", "lpt1",
       [](Flow&, const FakeSpooler& spooler) { EXPECT_EQ(spooler.args(), "-o raw\n"); }},
  };
  for (const Case& tc : cases) {
    Flow f;
    FakeSpooler spooler(f.dir);
    openFirstArticle(f, issueWith("=--[A] [B]", withLineAt(30, 5, "a needle")));
    console::Page before{};
    // Taken just before the command key, so the comparison below shows what the prompt and its
    // refusal changed.
    f.then([&] { before = f.screen(); });
    f.keys({ch(tc.key)});
    f.type("a,b");
    f.keys({kEnter});
    f.then([&] {
      EXPECT_EQ(f.row(24), std::string(" ") + tc.label + "Redo from start") << tc.key;
      for (int r = 1; r <= 25; ++r) {
        // Row 24 holds the prompt and is checked above; the other rows must match in text and in
        // colour.
        if (r == 24) continue;
        EXPECT_EQ(support::trimmedRow(f.screen(), r), support::trimmedRow(before, r)) << tc.key << ", row " << r;
        EXPECT_EQ(f.runs(r), support::attributeRuns(before, r)) << tc.key << ", row " << r;
      }
    });
    // The command key is not pressed again: the refused prompt is still open and takes this entry.
    // Had it closed, these letters would act as commands.
    f.type(tc.entry);
    f.keys({kEnter});
    f.run();
    tc.check(f, spooler);
  }
}

// Esc at any prompt of the viewer, after typing and editing, leaves the screen exactly as it was
// before the key, the find highlight included, and does nothing: no file, no printout, no search.
TEST(Prompts, EscLeavesTheViewerAsItWasAndDoesNothing) {
  const KeyCode left = KeyCode::extended(console::scan::kLeft);
  for (char key : {'F', 'W', 'S', 'P'}) {
    Flow f;
    FakeSpooler spooler(f.dir);
    openFirstArticle(f, issueWith("=--[A] [B]", withLineAt(30, 5, "a needle")));
    f.keys({ch('f')});
    f.type("needle");
    // Leaves a find highlight and a growing mark on the screen, so that Esc has something to
    // disturb if it redraws the page wrongly.
    f.keys({kEnter, kDown, ch('m')});
    console::Page before{};
    reader::FindState find;
    std::vector<std::string> files;
    f.then([&] {
      before = f.screen();
      // Copied here because the run goes on and may change the viewer's own state before the
      // checks at the end.
      find = f.reader.viewer.find;
      for (const auto& file : std::filesystem::directory_iterator(f.dir.path())) files.push_back(file.path());
    });
    f.keys({ch(key)});
    f.type("x.t");
    // Left and x turn "x.t" into "x.xt", so Esc is tried on an entry that was edited in the middle
    // and not just typed.
    f.keys({left, ch('x'), kEsc});
    f.then([&] {
      EXPECT_TRUE(f.screen() == before) << key << "\n" << support::dump(f.screen());
      // The page comparison above already covers the colours; this one names the row and its
      // attributes when it fails.
      for (int r = 1; r <= 25; ++r) EXPECT_EQ(f.runs(r), support::attributeRuns(before, r)) << key << ", row " << r;
    });
    f.run();
    // Makes sure the copy was taken with a match in place. Without it the comparisons below could
    // hold between two empty states.
    EXPECT_EQ(find.matchLine, 5) << key;
    const reader::FindState& now = f.reader.viewer.find;
    EXPECT_EQ(now.findTerm, "NEEDLE") << key;
    EXPECT_EQ(now.matchLine, find.matchLine) << key;
    EXPECT_EQ(now.matchColumn, find.matchColumn) << key;
    EXPECT_TRUE(now.matched) << key << ": R can go on";
    std::vector<std::string> after;
    for (const auto& file : std::filesystem::directory_iterator(f.dir.path())) after.push_back(file.path());
    EXPECT_EQ(after.size(), files.size()) << key << ": no file made";
    EXPECT_EQ(spooler.args(), "") << key << ": nothing printed";
    EXPECT_TRUE(f.host.commands.empty()) << key;
    EXPECT_EQ(f.reader.search.searchTerm, "") << key << ": nothing searched";
    EXPECT_EQ(f.reader.currentIssue, 3) << key;
  }
}

// Only printer devices print: an entry that names none is an unavailable device, whatever it
// looks like once completed, and P never makes a file.
TEST(Print, AnEntryThatNamesNoPrinterIsUnavailableAndMakesNoFile) {
  // Each entry stands beside the device name the message reports. A name that begins with LPT in
  // either case is completed with ":BIN" and another with ":", even where the entry already has an
  // ending: LPT1:BIN becomes LPT1:BIN:BIN, and foo becomes foo:.
  const std::pair<const char*, const char*> cases[] = {
      {"my.prn", "my.prn:"},   {"lpt1.txt", "lpt1.txt:BIN"}, {"LPT1:BIN", "LPT1:BIN:BIN"},
      {"./foo", "./foo:"},     {"../prn2", "../prn2:"},      {"foo", "foo:"},
      {"x:\\PRN", "x:\\PRN:"}, {"LPT0", "LPT0:BIN"},
  };
  for (const auto& [entry, device] : cases) {
    Flow f;
    FakeSpooler spooler(f.dir);
    openFirstArticle(f, issueWith("=--[A] [B]", {"x"}));
    // The entry "../prn2" points out of the test's directory, so a file made for it would be
    // missed by the listings below.
    const std::filesystem::path parent = std::filesystem::path(f.dir.path()).parent_path();
    std::vector<std::string> before;
    f.then([&] {
      for (const auto& file : std::filesystem::directory_iterator(f.dir.path())) before.push_back(file.path());
      // The order of a directory listing is unspecified, so both lists are sorted before they are
      // compared.
      std::sort(before.begin(), before.end());
    });
    print(f, entry);
    f.then([&] {
      EXPECT_EQ(f.row(24), std::string(" Error 68: Device unavailable: ") + device + " (press a key)") << entry;
    });
    f.keys({ch('x')});
    f.run();
    std::vector<std::string> after;
    for (const auto& file : std::filesystem::directory_iterator(f.dir.path())) after.push_back(file.path());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << entry << ": no file made";
    // remove returns true only if there was a file, so this one call both detects it and clears it
    // away for the next run.
    if (std::filesystem::remove(parent / "prn2:")) ADD_FAILURE() << entry << ": made a file in the parent";
    EXPECT_EQ(spooler.args(), "") << entry << ": nothing printed";
    EXPECT_EQ(f.row(3), "x") << entry;
  }
}

// ---- FTP and e-mail

const std::string kLocationLine = "Location /dir/";

struct CommandCase {
  const char* name;
  std::vector<std::string> body;  // line 1 first
  int downs;                      // Down keys before the command key
  char key;
  std::string ftpCommand;
  std::string mailCommand;
  // Nothing in this test makes the file arrive, so G runs its command this many times, and not
  // once for 0.
  int tries;
  std::vector<std::string> commands;
};

// Placeholders are found in either case, and the value put in is one quoted shell word; a quote
// inside it is written as '\''. An address runs from the blank before the @ to the blank after it,
// so punctuation touching it is taken along.
TEST(Transfer, CommandLines) {
  const CommandCase cases[] = {
      {"the worked example",
       {kLocationLine, "subdir/name.zip"},
       1,
       'g',
       "xfer -get %FILE% -quiet",
       "",
       1,
       {"xfer -get '/pub/dir/subdir/name.zip' -quiet"}},
      {"no placeholder: the template runs unchanged",
       {kLocationLine, "a.zip"},
       1,
       'g',
       "fetch everything",
       "",
       2,
       {"fetch everything", "fetch everything"}},
      {"every try runs while the file does not arrive",
       {kLocationLine, "x/y.zip"},
       1,
       'g',
       "get %file%",
       "",
       3,
       {"get '/pub/dir/x/y.zip'", "get '/pub/dir/x/y.zip'", "get '/pub/dir/x/y.zip'"}},
      {"no try below 1", {kLocationLine, "x/y.zip"}, 1, 'g', "get %file%", "", 0, {}},
      {"only Location in that case counts", {"LOCATION /dir/", "x/y.zip"}, 1, 'g', "get %file%", "", 1, {}},
      {"leading blanks of the file stay, trailing go",
       {kLocationLine, "  a b.zip   "},
       1,
       'g',
       "get %file%",
       "",
       1,
       {"get '/pub/dir/  a b.zip'"}},
      {"the directory is columns 10 to 33 of line 1",
       {"Location  /a/b/" + std::string(30, 'c'), "f"},
       1,
       'g',
       "%file%",
       "",
       1,
       {"'/pub /a/b/" + std::string(18, 'c') + "f'"}},
      {"quotes, semicolons, $() and backquotes stay data",
       {kLocationLine, "it's;$(rm -rf x)`id`"},
       1,
       'g',
       "get %file% now",
       "",
       1,
       {"get '/pub/dir/it'\\''s;$(rm -rf x)`id`' now"}},
      {"mail: the address around the @",
       {"Write to <pip@castellane.example>. Thanks"},
       0,
       'e',
       "",
       "mail %Address% -s hi",
       1,
       {"mail '<pip@castellane.example>.' -s hi"}},
      {"mail: an address from column 1", {"a@b.example is mine"}, 0, 'e', "", "m %address%", 1, {"m 'a@b.example'"}},
      {"mail: an address to column 80",
       {std::string(69, 'x') + " y@zzzzz.ab"},
       0,
       'e',
       "",
       "m %address%",
       1,
       {"m 'y@zzzzz.ab'"}},
      {"mail: no @ on the current row", {"a@b", "no address here"}, 1, 'e', "", "m %address%", 1, {}},
      {"mail: no placeholder", {"a@b"}, 0, 'e', "", "compose", 1, {"compose"}},
      {"mail: an address that starts with - is not handed over", {"-oQ/tmp/x@evil"}, 0, 'e', "", "m %address%", 1, {}},
  };
  for (const CommandCase& tc : cases) {
    Flow f;
    openFirstArticle(f, issueWith("=--[A] [B]", tc.body));
    // Set once the article is open and before the command key, so the case's values are the ones
    // the command reads.
    f.then([&] {
      f.reader.settings.ftpCommand = tc.ftpCommand;
      f.reader.settings.mailCommand = tc.mailCommand;
      f.reader.settings.ftpTries = tc.tries;
    });
    for (int k = 0; k < tc.downs; ++k) f.backend.pushKey(kDown);
    f.keys({ch(tc.key)});
    // The refusal is the one case that leaves a message waiting for a key. It is recognised by the
    // words of its name, so a change of that name must be made here too.
    if (std::string(tc.name).find("starts with -") != std::string::npos) {
      f.then([&] {
        EXPECT_EQ(f.row(24), " Not handed to the mail command: the address begins with \"-\" (press a key)");
      });
      f.keys({ch('x')});
    }
    f.run();
    EXPECT_EQ(f.host.commands, tc.commands) << tc.name;
    EXPECT_EQ(f.row(24), "") << tc.name;
  }
}

TEST(Transfer, TheAttemptsStopWhenTheFileHasArrived) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", {kLocationLine, "subdir/name.zip"}));
  f.then([&] {
    f.reader.settings.ftpCommand = "xfer %file%";
    f.reader.settings.ftpTries = 3;
  });
  std::vector<std::string> screens;
  f.host.onShell = [&](const std::string&) {
    screens.push_back(support::dump(f.console.page(0)));
    // The command is already recorded when this is called, so the size is 2 during the second
    // attempt. The file appears in capitals and without "subdir/", and must still count as
    // name.zip having arrived, or a third command would run.
    if (f.host.commands.size() == 2) f.dir.write("NAME.ZIP", "fetched");
  };
  f.keys({kDown});
  console::Page before;
  f.then([&] { before = f.screen(); });
  f.keys({ch('G')});
  f.then([&] { EXPECT_TRUE(f.screen() == before) << "the viewer's page comes back as it was"; });
  f.run();
  // An assertion that ends the test, because the next line reads the second screen.
  ASSERT_EQ(f.host.commands.size(), 2u) << "the second attempt brought the file";
  // The dump is cut at the first run of blank rows, which leaves the text at the top. Both
  // attempts stand below one heading, so the screen is not cleared between them.
  EXPECT_EQ(screens[1].substr(0, screens[1].find("\n\n\n\n")),
            "Retrieving: /pub/dir/subdir/name.zip\n\nLogin attempt # 1\nLogin attempt # 2");
}

TEST(Transfer, WhatTheCommandsPrintStaysAndTheReadersLinesFollowIt) {
  Flow f;
  openFirstArticle(f, issueWith("=--[A] [B]", {kLocationLine, "subdir/name.zip"}));
  f.then([&] {
    f.reader.settings.ftpCommand = "xfer %file%";
    f.reader.settings.ftpTries = 3;
  });
  std::vector<int> presentsAtShell;
  // Records how often the screen had been painted when each command began; equal numbers later
  // prove that no repaint came between the attempts.
  f.host.onShell = [&](const std::string&) { presentsAtShell.push_back(f.backend.presents); };
  f.keys({kDown});
  console::Page viewer;
  f.then([&] { viewer = f.screen(); });
  f.keys({ch('g')});
  // Looks at what was last sent to the terminal and not at the page in memory, since a correct
  // page that was never painted would leave the commands' output in view.
  f.then([&] { EXPECT_TRUE(f.backend.lastPresented == viewer) << "the copy back repaints the viewer exactly"; });
  f.run();
  ASSERT_EQ(presentsAtShell.size(), 3u);
  EXPECT_EQ(presentsAtShell[1], presentsAtShell[0]) << "nothing repaints over the first attempt's output";
  EXPECT_EQ(presentsAtShell[2], presentsAtShell[0]);
  // The first attempt's line is not in here; the lines of attempts 2 and 3 are, because by then a
  // command has had the terminal and they must follow whatever it printed.
  EXPECT_EQ(f.backend.belowChildOutput, "Login attempt # 2 \nLogin attempt # 3 \n");
}

TEST(Transfer, QuotedTextReachesARealCommandAsData) {
  // The recorded command line is run by /bin/sh as the host would run it; the fake command writes
  // each argument it got on a line of its own.
  const struct {
    char key;
    std::vector<std::string> body;
    std::string argument;
  } cases[] = {
      {'e',
       {"Mail a'b;touch${IFS}X;$(touch${IFS}X)`touch${IFS}X`\"q\\>nul@x.e now"},
       "a'b;touch${IFS}X;$(touch${IFS}X)`touch${IFS}X`\"q\\>nul@x.e"},
      {'g', {kLocationLine, "it's; touch X $(touch X)"}, "/pub/dir/it's; touch X $(touch X)"},
      {'g', {kLocationLine, "a > nul `touch X` \\"}, "/pub/dir/a > nul `touch X` \\"},
  };
  for (const auto& tc : cases) {
    Flow f;
    f.dir.write("args.sh",
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + f.dir.file("got") + "'\n");
    std::filesystem::permissions(f.dir.file("args.sh"), std::filesystem::perms::owner_all);
    openFirstArticle(f, issueWith("=--[A] [B]", tc.body));
    f.then([&] {
      // The word "end" after the placeholder shows where the quoted value stops: if quoting broke,
      // the text would be split into more arguments or "end" would be drawn into it.
      const std::string command =
          "'" + f.dir.file("args.sh") + "' " + (tc.key == 'e' ? "%address%" : "%file%") + " end";
      f.reader.settings.mailCommand = command;
      f.reader.settings.ftpCommand = command;
    });
    if (tc.key == 'g') f.keys({kDown});
    f.keys({ch(tc.key)});
    f.run();
    // Ends this test when no command was recorded, before the first one is read.
    ASSERT_EQ(f.host.commands.size(), 1u) << tc.argument;
    const std::string line = f.host.commands[0];
    // The host runs command lines with its NUL redirections rewritten; the quoted word keeps its "> nul".
    ASSERT_EQ(std::system(("cd '" + f.dir.path() + "' && " + host::rewriteNulRedirections(line)).c_str()), 0) << line;
    // Exactly two arguments arrived: the text of the article unchanged, with its blanks, quotes
    // and "> nul", and then the closing word.
    EXPECT_EQ(f.dir.read("got"), tc.argument + "\nend\n") << line;
    // The command ran inside this directory, so a touch X taken from the article's text and
    // executed by the shell would have left its file here.
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("X"))) << line;
  }
}

}  // namespace
