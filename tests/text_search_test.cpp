// The text search: which lines a phrase finds (the matching that the viewer's find does, over every
// article of every issue), the fast scan against the loader's own lines, the results screen's
// cells, opening a result and coming back, and a search stopped or cut short while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/cli.h"
#include "driver/command_line.h"
#include "host/host_error.h"
#include "issue/issue.h"
#include "issue/text_match.h"
#include "issue/text_runner.h"
#include "support/harness.h"
#include "support/text_hits.h"
#include "viewer/viewer.h"

namespace {

using namespace support::key;
using console::KeyCode;
using reader::Next;
using reader::Reader;
using support::barRow;
using support::Flow;

// The collection, entries 3 to 6 of the issue list:
//   087  1 Modem Night: the ~green~ modem, ZEPHYR ending at column 80, QUARTZ cut at column 80, a
//        tab before TABWORD, the heading " _____Dial Tones"; 2 Tracker Tips: a modem
//   088  1 Letters: two lines with a modem
//   089  a modem too, but the file cannot be read once the reader has started
//   090  "Modem Club" only in a heading
const std::string kEndHeading = "\n=--[End] [Nobody]\nend\n";
void writeCollection(const support::TempDir& dir) {
  dir.write("PELLIWAX.087",
            "Pelliwax Issue 87    1997\n"
            "=--[Modem Night] [Marit Quillon]\n"
            "the ~green~ modem glows\n" +
                std::string(74, '.') + "ZEPHYR\n" + std::string(75, '.') +
                "QUARTZ\n"
                "\tTABWORD\n"
                " _____Dial Tones\n"
                "\n"
                "=--[Tracker Tips] [Pip Castellane]\n"
                "a tracker and a modem\n" +
                kEndHeading);
  dir.write("PELLIWAX.088",
            "Pelliwax Issue 88    1997\n=--[Letters] [Readers]\nmy modem is slow\nthe Modem again\n" + kEndHeading);
  dir.write("PELLIWAX.089", "Pelliwax Issue 89    1997\n=--[Lost] [Someone]\na modem\n" + kEndHeading);
  dir.write("PELLIWAX.090", "Pelliwax Issue 90    1997\n=--[Modem Club] [Bram]\nno match here\n" + kEndHeading);
}

// Issue 089 cannot be read after the start-up (which found it).
void makeUnreadable(Flow& f, const std::string& name = "PELLIWAX.089") {
  f.host.onOpenInput = [name](const std::string& path) {
    if (path.ends_with(name)) throw host::HostError(host::error::kDeviceIo, "read input", path);
  };
}

std::vector<KeyCode> textSearch(std::string_view phrase) {
  std::vector<KeyCode> keys{ch('t')};
  for (char c : phrase) keys.push_back(ch(c));
  keys.push_back(kEnter);
  return keys;
}

void press(Flow& f, const std::vector<KeyCode>& keys) {
  for (KeyCode k : keys) f.backend.pushKey(k);
}

// The matches as "087:1:2" (issue number, article, line), in order.
std::string matchList(const Reader& r) {
  std::string out;
  for (const reader::TextMatch& m : r.text.matches) {
    const std::string& path = r.catalogue.entries[m.issue].path;
    out += (out.empty() ? "" : " ") + path.substr(path.size() - 3) + ":" + std::to_string(m.article) + ":" +
           std::to_string(m.line);
  }
  return out;
}

// The results of a search from the issue list, run to its end.
struct Searched {
  std::string matches;
  std::string bottom;
  std::string promptRow;
};
Searched searchFor(std::string_view phrase) {
  Flow f;
  writeCollection(f.dir);
  f.startAt([&f](Reader&) {
    makeUnreadable(f);
    return Next::IssueSelect;
  });
  press(f, textSearch(phrase));
  f.run();
  return {matchList(f.reader), f.row(25), f.row(24)};
}

TEST(TextSearch, PhrasesAgainstACollection) {
  struct Case {
    std::string phrase;
    std::string matches;  // empty: "No text match found."
    std::string why;
  };
  const Case cases[] = {
      {"modem", "087:1:1 087:2:1 088:1:1 088:1:2", "in two issues, in any case, the unreadable one passed over"},
      {"the green modem", "", "across a markup sign, as the screen shows it: not found"},
      {"~green~ modem", "087:1:1", "with the markup sign, as the line holds it"},
      {"zephyr", "087:1:2", "ending at column 80"},
      {"quartz", "", "running past column 80, where the stored line is cut"},
      {"  tabword", "087:1:4", "blanks that a tab became"},
      {"dial tones", "087:1:5", "a heading in an article"},
      {"modem club", "", "an article's title only: the heading line is no line of the article"},
      {"doc files", "", "the Introduction is not searched"},
  };
  for (const Case& c : cases) {
    Searched s = searchFor(c.phrase);
    EXPECT_EQ(s.matches, c.matches) << c.phrase << ": " << c.why;
    if (c.matches.empty()) {
      EXPECT_EQ(s.promptRow, " No text match found.") << c.phrase;
    }
  }
  const std::string bottom = searchFor("modem").bottom;
  EXPECT_NE(bottom.find(" 4 matches in 3 articles of 2 issues, 1 unreadable "), std::string::npos) << bottom;
}

// ---- the scan against the loader

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using support::Hits;
using support::loaderHits;
using support::scanHits;

TEST(TextSearch, TheScanFindsWhatTheLoadersLinesHold) {
  Flow f;
  writeCollection(f.dir);
  std::vector<std::string> files;
  for (const char* name :
       {"PELLIWAX.050", "PELLIWAX.087", "PELLIWAX.088", "PELLIWAX.092", "PELLIWAX.101", "PELLIWAX.150"}) {
    f.dir.write(std::string("SAMPLE.") + std::string(name).substr(9), support::readSample(name));
    files.push_back(std::string("SAMPLE.") + std::string(name).substr(9));
  }
  for (const char* name :
       {"box_at_end", "box_cut_short", "empty", "every_byte", "nul_in_lines", "three_hundred_headings"}) {
    f.dir.write(name, fileBytes(std::string(PXREAD_HOSTILE_FIXTURES) + "/" + name));
    files.push_back(name);
  }
  for (const char* name : {"PELLIWAX.087", "PELLIWAX.088", "PELLIWAX.090"}) files.push_back(name);
  // Line ends the host's text input reads its own way: a CR inside a line, CR LF, a last line
  // without LF that ends in CR, and a Ctrl-Z that ends the text; and a tab between two words.
  f.dir.write("ENDS.1", "Pelliwax Issue 1\n=--[A] [B]\nthe\rthe\r\nthe E\na tab\tstop\n\n=--[C] [D]\nthe\n\nthe\r");
  f.dir.write("ENDS.2", "Pelliwax Issue 2\n=--[A] [B]\nthe\nthe\n\x1athe hidden\nthe\n\n=--[C] [D]\n\n");
  files.insert(files.end(), {"ENDS.1", "ENDS.2"});
  const std::vector<std::string> phrases = {"E",
                                            "THE",
                                            "MODEM",
                                            " ",
                                            "   ",
                                            "~",
                                            "_____",
                                            "=-",
                                            "IS A",
                                            "A  ",
                                            "\xC4\xC4",
                                            "ZEPHYR",
                                            " TABWORD",
                                            "NO MATCH HERE",
                                            "TAB        STOP"};
  int compared = 0;
  f.startAt([&](Reader& r) {
    for (std::size_t k = 0; k < files.size(); ++k) r.catalogue.entries[3 + static_cast<int>(k)] = {files[k], "t"};
    r.catalogue.entryCount = 2 + static_cast<int>(files.size());
    for (int entry = 3; entry <= r.catalogue.entryCount; ++entry)
      for (const std::string& phrase : phrases) {
        Hits expected = loaderHits(r, entry, phrase);
        compared += static_cast<int>(expected.size());
        EXPECT_EQ(scanHits(r, entry, phrase), expected)
            << r.catalogue.entries[entry].path << ", phrase \"" << phrase << "\"";
      }
    return Next::End;
  });
  f.run();
  EXPECT_GT(compared, 1000) << "the comparison found next to nothing to compare";
}

// Issue files made of lines picked at random from pieces that the index, the body's end and the
// matching treat each their own way, so that headings, line ends and phrases fall at every offset
// of the scan's 16- and 64-byte steps: headings of every form (a box, a section without body, a
// marker heading that begins with "-"), lines beginning with "=" or "-" that are no heading,
// CR LF and LF, empty lines, lines past 80 columns, tabs, and bytes that differ from a letter
// only in the case bit ("@", "[", "`", "{", 0xC1, 0xE1) or are 8-bit letters ("\x84", "\x8E").
std::string generatedIssue(std::uint32_t seed) {
  static const std::vector<std::string> kPieces = {
      "=--[Section] [Ann]",
      "==[Plain section",
      "=-----------------------------------------------------------------------------=",
      "  \"Boxed Title\"",
      "By Someone",
      "--=[Marker] (x)",
      "-==[Kind one]",
      "=_-(Kind two)",
      "=--",
      "-- a signature",
      "==> continued",
      "- a list item with a modem",
      "",
      "",
      "a modem line",
      "A MODEM LINE",
      "mOdEm @ [ ` { \xC1\xE1 \x84\x8E",
      "the modem\tand\ttabs modem",
      "\tmodem",
      std::string(70, 'x') + " modem",
      std::string(77, 'y') + "modem",
      "prose without the word",
      "is a  modem, is A modem",
      " _____Heading modem",
  };
  std::uint32_t state = seed;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  std::string text = "Pelliwax Issue " + std::to_string(seed) + "\r\n";
  for (int n = 0; n < 400; ++n) {
    text += kPieces[next() % kPieces.size()];
    // A few lines of random length shift everything after them.
    if (next() % 8 == 0) text += std::string(next() % 17, 'z');
    text += next() % 3 == 0 ? "\n" : "\r\n";
  }
  // The last line has no line end; or, in half of them, a short line with a tab (which the phrase
  // "A        B" finds as 8 blanks) and two empty lines, which no body takes, end the text.
  return text + (seed % 2 == 0 ? "a\tb\n\n\n" : "modem at the end");
}

using support::indexText;

TEST(TextSearch, TheScanAndItsIndexAgreeWithTheLoaderOnGeneratedIssues) {
  // With the processor's widest vectors where it has them, and with the 16-byte ones alone.
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "widest vectors" : "16-byte vectors");
    issue::allowWideScan(wide);
    Flow f;
    // The reader starts only on a collection with issues.
    writeCollection(f.dir);
    std::vector<std::string> files;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      files.push_back("GEN." + std::to_string(seed));
      f.dir.write(files.back(), generatedIssue(seed));
    }
    // Thousands of empty lines before the articles: many line ends in every lane of the count.
    for (const std::string& end : {std::string("\n"), std::string("\r\n")}) {
      std::string many;
      for (int k = 0; k < 3000; ++k) many += end;
      files.push_back("BLANKS." + std::to_string(files.size()));
      f.dir.write(files.back(), "Pelliwax Issue 9" + end + many + "=--[After] [A]" + end + "x" + end + "a modem" + end +
                                    end + "=--[End] [B]" + end + "x" + end);
    }
    // Hundreds of thousands of lines that begin with "=" or "-", across the index's slices of
    // the text, with headings among and after them.
    for (const std::string& end : {std::string("\n"), std::string("\r\n")}) {
      std::string marks;
      for (int k = 0; k < 120000; ++k) marks += (k % 3 == 0 ? "=" : k % 3 == 1 ? "-" : "=-=") + end;
      files.push_back("MARKS." + std::to_string(files.size()));
      f.dir.write(files.back(), "Pelliwax Issue 9" + end + "=--[First] [A]" + end + "a modem" + end + marks +
                                    "=--[Last] [B]" + end + "x" + end + "a modem" + end + end + marks + "==[Sec]" +
                                    end + "a modem" + end + end);
    }
    // A boxed heading and a section without body at places around the end of the index's first
    // slice of the text (256 KiB).
    {
      std::string filler = "Pelliwax Issue 9\r\n=--[Before] [A]\r\n";
      for (int k = 0; filler.size() < 256 * 1024; ++k) filler += "prose line " + std::to_string(k % 10) + "\r\n";
      const std::string rule = "=" + std::string(77, '-') + "=";
      const std::string headings = rule + "\r\nignored\r\n\"Boxed\", quoted\r\n by Him\r\na modem\r\n" + rule +
                                   "\r\n=-[Section]\r\nx\r\n=--=\r\n=--[After] [B]\r\na modem\r\n\r\n\r\n";
      for (std::size_t before : {0, 1, 2, 20, 40, 60, 80, 100, 120, 140, 160}) {
        files.push_back("SLICE." + std::to_string(files.size()));
        f.dir.write(files.back(), filler.substr(0, 256 * 1024 - before) + "\r\n" + headings);
      }
    }
    const std::vector<std::string> phrases = {"MODEM",     "A MODEM", "IS A  MODEM", "@", "[",      "`",
                                              "\xC1",      "\x8E",    "  ",          "=", "XXXX X", "MODEM AT THE END",
                                              "A        B"};
    int compared = 0;
    f.startAt([&](Reader& r) {
      for (std::size_t k = 0; k < files.size(); ++k) r.catalogue.entries[3 + static_cast<int>(k)] = {files[k], "t"};
      r.catalogue.entryCount = 2 + static_cast<int>(files.size());
      for (int entry = 3; entry <= r.catalogue.entryCount; ++entry) {
        const std::string& path = r.catalogue.entries[entry].path;
        issue::IssueText text;
        std::string bytes = f.dir.read(path);
        text.take(bytes);
        issue::indexIssue(r, entry);
        r.host.closeInput();
        EXPECT_EQ(indexText(text.index()), indexText(r.articles)) << path;
        for (const std::string& phrase : phrases) {
          Hits expected = loaderHits(r, entry, phrase);
          compared += static_cast<int>(expected.size());
          EXPECT_EQ(scanHits(r, entry, phrase), expected) << path << ", phrase \"" << phrase << "\"";
        }
      }
      return Next::End;
    });
    f.run();
    EXPECT_GT(compared, 5000) << "the comparison found next to nothing to compare";
  }
  issue::allowWideScan(true);
}

// ---- the runner on worker threads

// The POSIX host over a directory, counting its whole reads; with `oneThread`, it reads through
// the input channel on the calling thread, as a host without threads does.
class CountingHost : public host::PosixHost {
 public:
  CountingHost(console::Console& console, const std::string& directory, bool oneThread)
      : PosixHost(console, directory), oneThread_(oneThread) {}
  void readWholeText(const std::string& name, std::string& text) override {
    ++reads;
    if (oneThread_)
      Host::readWholeText(name, text);
    else
      PosixHost::readWholeText(name, text);
  }
  int wholeTextReaders() const override { return oneThread_ ? 1 : PosixHost::wholeTextReaders(); }
  std::atomic<int> reads{0};

 private:
  bool oneThread_;
};

struct RunnerFixture {
  support::TempDir dir;
  support::HeadlessBackend backend;
  console::Console console{backend};
  reader::IssueCatalogue catalogue;
  void add(const std::string& name) { catalogue.entries[++catalogue.entryCount] = {name, "t"}; }
};

// What a runner took, one line per issue: entry, readable or the failure, the hits, what the
// issue work made.
std::string takeAll(issue::TextSearchRunner& runner, int most = 1 << 30) {
  std::string out;
  for (int k = 0; k < most; ++k) {
    const issue::IssueHits* found = runner.next();
    if (found == nullptr) break;
    out += std::to_string(found->entry) + (found->readable ? "" : " unreadable: " + found->failure) + ":";
    for (const issue::TextHit& h : found->hits)
      out += " " + std::to_string(h.article) + "." + std::to_string(h.line) + "." + std::to_string(h.column);
    out += " [" + found->made + "]\n";
  }
  return out;
}

// Issue work that needs the issue's text: each hit's article title and stored line.
void titlesAndLines(int, const issue::IssueText& text, const std::vector<issue::TextHit>& hits, std::string& made) {
  for (const issue::TextHit& h : hits)
    made += text.index().entries[h.article].title + "|" + text.storedLine(h.article, h.line) + "|";
}

// The index keeps the places of the lines an article's body can reach only: an issue of a
// million lines that begin with "-" or "=" keeps a few, and its hits are still found.
TEST(TextSearch, AnIssueOfManyMarkedLinesKeepsFewPlaces) {
  std::string bytes = "Pelliwax Issue 9\n=--[First] [A]\nthe modem\n";
  for (int k = 0; k < 1'000'000; ++k) bytes += k % 2 == 0 ? "-\n" : "=\n";
  bytes += "=--[Last] [B]\nx\nthe modem\nmore\n\n\n";
  issue::IssueText text;
  text.take(bytes);
  EXPECT_EQ(text.lineCount(), 1'000'009);
  ASSERT_EQ(text.index().articleCount, 2);
  EXPECT_EQ(text.index().entries[2].startLine, 1'000'004);
  EXPECT_LT(text.seen().size(), 2u * (issue::kMaxArticleLines + 10));
  EXPECT_EQ(support::hitsText(support::scanHits(text, "MODEM")), " 1:1:5 2:2:5");
}

TEST(TextSearchRunner, TakesIssuesInOrderAsOneThreadFindsThem) {
  RunnerFixture f;
  f.catalogue.entryCount = 2;
  for (const char* name :
       {"PELLIWAX.050", "PELLIWAX.087", "PELLIWAX.088", "PELLIWAX.092", "PELLIWAX.101", "PELLIWAX.150"}) {
    f.dir.write(name, support::readSample(name));
    f.add(name);
  }
  for (const char* name :
       {"box_at_end", "box_cut_short", "empty", "every_byte", "nul_in_lines", "three_hundred_headings"}) {
    f.dir.write(name, fileBytes(std::string(PXREAD_HOSTILE_FIXTURES) + "/" + name));
    f.add(name);
  }
  // Entries that cannot be read among the others: a file that is gone and a directory.
  f.add("GONE.1");
  f.dir.mkdir("ADIR.2");
  f.add("ADIR.2");
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    f.dir.write("GEN." + std::to_string(seed), generatedIssue(seed));
    f.add("GEN." + std::to_string(seed));
  }
  CountingHost threads(f.console, f.dir.path(), false);
  CountingHost one(f.console, f.dir.path(), true);
  for (const std::string phrase : {"MODEM", "THE", "E", "  ", "=", "\xC1", "NO SUCH PHRASE", ""}) {
    SCOPED_TRACE("phrase \"" + phrase + "\"");
    issue::TextSearchRunner oneThread(one, f.catalogue, 3, f.catalogue.entryCount, phrase, titlesAndLines);
    EXPECT_EQ(oneThread.workers(), 0);
    const std::string expected = takeAll(oneThread);
    issue::TextSearchRunner parallel(threads, f.catalogue, 3, f.catalogue.entryCount, phrase, titlesAndLines);
    if (std::thread::hardware_concurrency() > 1) {
      EXPECT_GT(parallel.workers(), 1);
    }
    EXPECT_EQ(takeAll(parallel), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 54);
    EXPECT_NE(expected.find("15 unreadable: File not found (open input: GONE.1):"), std::string::npos) << expected;
    EXPECT_NE(expected.find("16 unreadable: Path/File access error (open input: ADIR.2):"), std::string::npos);
    if (phrase.empty()) {
      std::size_t empty = 0;
      for (std::size_t at = expected.find(": []\n"); at != std::string::npos; at = expected.find(": []\n", at + 1))
        ++empty;
      EXPECT_EQ(empty, 54u) << "an empty phrase finds nothing";
    }
  }
}

// Fifty issues of a hundred matching lines each, entries 3 to 52.
void writeManyIssues(RunnerFixture& f) {
  f.catalogue.entryCount = 2;
  for (int k = 0; k < 50; ++k) {
    std::string text = "Pelliwax Issue " + std::to_string(k) + "    1999\n=--[Notes] [Someone]\n";
    for (int n = 1; n <= 100; ++n) text += "a needle in line " + std::to_string(n) + "\n";
    f.dir.write("MANY." + std::to_string(k), text + kEndHeading);
    f.add("MANY." + std::to_string(k));
  }
}

TEST(TextSearchRunner, WorkersStayAWindowAheadOfWhatIsTaken) {
  RunnerFixture f;
  writeManyIssues(f);
  CountingHost host(f.console, f.dir.path(), false);
  issue::TextSearchRunner runner(host, f.catalogue, 3, 52, "NEEDLE");
  const int window = runner.window();
  EXPECT_LT(window, 50) << "the window holds every issue";
  for (int taken = 1; taken <= 3; ++taken) {
    ASSERT_NE(runner.next(), nullptr);
    // However long the taker dawdles, the workers read no further than the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(host.reads.load(), taken - 1 + window) << "after taking " << taken;
  }
  EXPECT_GE(host.reads.load(), 3);
}

TEST(TextSearchRunner, AStopInTheMiddleKeepsWhatWasTakenAndEndsTheWorkers) {
  RunnerFixture f;
  writeManyIssues(f);
  CountingHost one(f.console, f.dir.path(), true);
  issue::TextSearchRunner all(one, f.catalogue, 3, 52, "NEEDLE", titlesAndLines);
  const std::string expected = takeAll(all);
  for (int stopAfter : {0, 1, 7, 49}) {
    CountingHost host(f.console, f.dir.path(), false);
    std::string taken;
    {
      issue::TextSearchRunner runner(host, f.catalogue, 3, 52, "NEEDLE", titlesAndLines);
      taken = takeAll(runner, stopAfter);
      if (stopAfter % 2 == 0) {
        runner.stop();
        EXPECT_EQ(runner.next(), nullptr);
        EXPECT_TRUE(runner.nextReady());
        EXPECT_EQ(runner.workers(), 0);
      }
      // Otherwise the runner is left in the middle, its workers reading ahead.
    }
    const int reads = host.reads.load();
    EXPECT_EQ(taken, expected.substr(0, taken.size())) << "stopped after " << stopAfter;
    EXPECT_EQ(std::count(taken.begin(), taken.end(), '\n'), stopAfter);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(host.reads.load(), reads) << "nothing is read once the runner has ended";
  }
}

TEST(TextSearchRunner, AFailureOfTheIssueWorkComesOutOfNext) {
  RunnerFixture f;
  writeManyIssues(f);
  for (bool oneThread : {true, false}) {
    CountingHost host(f.console, f.dir.path(), oneThread);
    issue::TextSearchRunner runner(
        host, f.catalogue, 3, 52, "NEEDLE",
        [](int entry, const issue::IssueText&, const std::vector<issue::TextHit>&, std::string&) {
          if (entry == 7) throw std::length_error("entry 7");
        });
    for (int entry = 3; entry < 7; ++entry) {
      const issue::IssueHits* found = runner.next();
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->entry, entry);
    }
    EXPECT_THROW(runner.next(), std::length_error) << (oneThread ? "one thread" : "workers");
    // The issues after it are still there.
    const issue::IssueHits* after = runner.next();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->entry, 8);
  }
}

// ---- the results screen

testing::AssertionResult startsWith(const std::string& row, const std::string& prefix) {
  if (row.starts_with(prefix)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << row << "\" does not begin \"" << prefix << "\"";
}

// The attribute runs of columns `first` to `last` of a row, "6-16:03 17-26:07".
std::string runsWithin(const Flow& f, int row, int first, int last) {
  std::string out;
  int start = first;
  for (int c = first + 1; c <= last + 1; ++c) {
    if (c <= last && f.attrAt(row, c) == f.attrAt(row, start)) continue;
    char run[24];
    std::snprintf(run, sizeof run, "%s%d-%d:%02x", out.empty() ? "" : " ", start, c - 1, f.attrAt(row, start));
    out += run;
    start = c;
  }
  return out;
}

TEST(TextResults, RowsRulesAndBar) {
  Flow f;
  writeCollection(f.dir);
  press(f, textSearch("modem"));
  f.run();
  EXPECT_NE(f.row(1).find(" Text: modem "), std::string::npos) << f.row(1);
  // Number at column 2, title at 6, the line at 27 with the phrase in the find highlight.
  EXPECT_EQ(f.row(4), " 087 Tracker Tips         a tracker and a modem");
  EXPECT_EQ(runsWithin(f, 4, 2, 48), "2-5:07 6-17:03 18-42:07 43-47:1a 48-48:07");
  EXPECT_EQ(f.row(6), " 088 Letters              the Modem again");
  EXPECT_EQ(f.row(7), " 089 Lost                 a modem");
  EXPECT_TRUE(startsWith(f.row(25), "\xC4\xC4 5 matches in 4 articles of 3 issues \xC4\xC4"));
  // The bar covers the number and the title, columns 1 to 25.
  EXPECT_EQ(barRow(f), 3);
  EXPECT_EQ(runsWithin(f, 3, 1, 26), "1-25:17 26-26:07");
}

TEST(TextResults, ARowTheBarLeavesHasItsColoursBack) {
  Flow f;
  writeCollection(f.dir);
  press(f, textSearch("modem"));
  std::string before;
  f.then([&] { before = runsWithin(f, 4, 1, 80); });
  f.keys({kDown, kDown});
  f.then([&] { EXPECT_EQ(runsWithin(f, 4, 1, 80), before) << "the bar passed over row 4"; });
  f.keys({kUp, kUp});
  f.run();
  EXPECT_EQ(runsWithin(f, 4, 1, 80), before) << "the bar left row 4 upwards";
}

TEST(TextResults, ALineIsShiftedSoThatThePhraseShows) {
  Flow f;
  writeCollection(f.dir);
  press(f, textSearch("zephyr"));
  f.run();
  // The stored line's columns 28 to 80, ZEPHYR at 75 to 80 on screen columns 74 to 79.
  EXPECT_EQ(f.row(3), " 087 Modem Night          " + std::string(47, '.') + "ZEPHYR");
  EXPECT_EQ(runsWithin(f, 3, 73, 80), "73-73:07 74-79:1a 80-80:07");
}

// ---- opening a result and coming back

// The results of "modem" from the article list of issue 87, its bar moved to article 2.
TEST(TextResults, OpenRepeatAndComeBackToTheArticleList) {
  Flow f;
  writeCollection(f.dir);
  f.startAtIssue(3);
  f.keys({kDown});
  press(f, textSearch("modem"));
  f.keys({kDown, kDown, kEnter});  // the third match: 088, Letters, line 1
  f.then([&] {
    EXPECT_NE(f.row(1).find(" Letters "), std::string::npos) << support::dump(f.screen());
    EXPECT_EQ(runsWithin(f, 3, 1, 20), "1-3:03 4-8:1a 9-20:03") << "line 1 highlighted as F highlights it";
  });
  f.keys({ch('r')});
  f.then([&] { EXPECT_EQ(runsWithin(f, 4, 1, 20), "1-4:03 5-9:1a 10-20:03") << "R went on to line 2"; });
  f.keys({kEsc});
  f.then([&] {
    EXPECT_NE(f.row(1).find(" Text: modem "), std::string::npos);
    EXPECT_EQ(barRow(f), 5) << "the bar on the match opened";
  });
  f.keys({kEsc});
  f.run();
  EXPECT_NE(f.row(1).find(" Pelliwax Issue 87 "), std::string::npos) << support::dump(f.screen());
  EXPECT_EQ(f.row(4), "   Tracker Tips" + std::string(39, ' ') + "Pip Castellane");
  EXPECT_EQ(barRow(f), 4) << "the article list's bar where it was";
}

TEST(TextResults, BackToTheViewerAsItWas) {
  for (bool openOne : {true, false}) {
    Flow f;
    writeCollection(f.dir);
    f.startAtArticle(3, 1);
    f.keys({kDown, kDown, ch('m')});
    press(f, textSearch("modem"));
    if (openOne) f.keys({kDown, kDown, kEnter, kEsc});
    f.keys({kEsc});
    f.run();
    SCOPED_TRACE(openOne ? "after a result was opened" : "without one opened");
    EXPECT_NE(f.row(1).find(" Modem Night "), std::string::npos) << support::dump(f.screen());
    EXPECT_EQ(f.reader.viewer.topLine, 3);
    EXPECT_TRUE(f.reader.viewer.mark.extending);
    EXPECT_EQ(f.reader.viewer.mark.first, 3);
    EXPECT_NE(f.row(25).find("Line 3 of 5"), std::string::npos) << f.row(25);
    EXPECT_EQ(f.row(3), std::string(75, '.') + "QUART");
  }
}

TEST(TextResults, BackToTheIssueListWithItsBarAndAnEmptyEntrySearchesNothing) {
  Flow f;
  writeCollection(f.dir);
  f.keys({kEnd, ch('t'), kEnter});
  f.then([&] {
    EXPECT_EQ(f.row(1).find("Text:"), std::string::npos) << "an empty entry started a search";
    EXPECT_EQ(barRow(f), 8);
  });
  press(f, textSearch("modem"));
  f.keys({kDown, kEnter, kEsc, kEsc});
  f.run();
  EXPECT_NE(f.row(1).find("Pelliwax Reader v1.40"), std::string::npos) << support::dump(f.screen());
  EXPECT_EQ(barRow(f), 8) << "the bar on the last entry of the page, where End put it";
  EXPECT_FALSE(f.reader.host.inputOpen()) << "the opened result's issue file stays open on the issue list";
}

// An opened result's issue file is closed when the results go back to a screen that holds none.
TEST(TextResults, BackToTheIntroductionAfterAResultClosesItsFile) {
  Flow f;
  writeCollection(f.dir);
  f.keys({kEnter});
  press(f, textSearch("modem"));
  f.keys({kEnter, kEsc, kEsc});
  f.then([&] {
    EXPECT_NE(f.row(1).find("How To Use Pelliwax Reader"), std::string::npos) << support::dump(f.screen());
    EXPECT_FALSE(f.reader.host.inputOpen()) << "an issue file stays open on the Introduction";
  });
  f.keys({kEsc});
  f.run();
  EXPECT_NE(f.row(1).find("Pelliwax Reader v1.40"), std::string::npos) << support::dump(f.screen());
  EXPECT_FALSE(f.reader.host.inputOpen()) << "an issue file stays open on the issue list";
}

TEST(TextResults, EscOnAViewerOpenedOtherwiseStillGoesToTheArticleList) {
  // After the results were left, an article opened from the article list is an ordinary one.
  Flow f;
  writeCollection(f.dir);
  f.startAtIssue(3);
  press(f, textSearch("modem"));
  f.keys({kEnter, kEsc, kEsc, kEnter, kEsc});
  f.run();
  EXPECT_NE(f.row(1).find(" Pelliwax Issue 87 "), std::string::npos) << support::dump(f.screen());
}

// ---- the mouse on the results

// The screen and the bar after the search for "modem" (five matches, rows 3 to 7) and `keys`.
std::string afterResults(bool mouse, const std::vector<KeyCode>& keys) {
  Flow f;
  writeCollection(f.dir);
  if (mouse) f.dir.write("PXREAD.CFG", "MOUSE=ON\n");
  press(f, textSearch("modem"));
  for (KeyCode key : keys) f.keys({key});
  f.run();
  return support::dump(f.screen()) + "bar " + std::to_string(barRow(f)) + " cursor " + std::to_string(f.reader.cursor);
}

TEST(TextResults, TheWheelAndClicksWorkAsOnTheOtherLists) {
  const KeyCode wheelDown = KeyCode::mouse(console::scan::kWheelDown, 10, 40);
  const KeyCode wheelUp = KeyCode::mouse(console::scan::kWheelUp, 10, 40);
  auto click = [](int row) { return KeyCode::mouse(console::scan::kClick, row, 30); };
  const struct {
    bool mouse;
    std::vector<KeyCode> typed, sameAs;
  } cases[] = {
      {true, {wheelDown}, {kDown}},
      {true, {kDown, kDown, wheelUp}, {kDown, kDown, kUp}},
      {true, {click(5)}, {kDown, kDown}},
      {true, {click(5), click(5)}, {kDown, kDown, kEnter}},
      {true, {click(3)}, {kEnter}},
      {true, {click(9)}, {}},  // below the last match
      {true, {click(24)}, {}},
      {false, {wheelDown, click(5), click(5)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mouse " << (c.mouse ? "on" : "off") << ", case " << (&c - cases));
    EXPECT_EQ(afterResults(c.mouse, c.typed), afterResults(c.mouse, c.sameAs));
  }
}

// ---- long searches

// Thirty issues of ten matching lines each.
void writeLongCollection(const support::TempDir& dir) {
  for (int k = 100; k < 130; ++k) {
    std::string text =
        "Pelliwax Issue " + std::to_string(k) + "    1999\n=--[Notes " + std::to_string(k) + "] [Someone]\n";
    for (int n = 1; n <= 10; ++n) text += "a needle in line " + std::to_string(n) + "\n";
    dir.write("PELLIWAX." + std::to_string(k), text + kEndHeading);
  }
}

// Types `key` when the search opens PELLIWAX.<`issue`>, and keeps what the screen showed then.
struct DuringSearch {
  std::string bottom;
  std::string row3;
};
void typeWhenOpened(Flow& f, int issue, KeyCode key, DuringSearch& seen) {
  f.startAt([&f, issue, key, &seen](Reader&) {
    f.host.onOpenInput = [&f, issue, key, &seen, typed = false](const std::string& path) mutable {
      if (typed || !path.ends_with("PELLIWAX." + std::to_string(issue))) return;
      typed = true;
      seen = {f.row(25), f.row(3)};
      f.backend.typeAhead(key);
    };
    return Next::IssueSelect;
  });
}

TEST(TextSearchWhileItRuns, EscOrTStopsItKeepingWhatItFound) {
  for (char stopKey : {'\x1b', 't'}) {
    Flow f;
    writeLongCollection(f.dir);
    DuringSearch seen;
    typeWhenOpened(f, 104, ch(stopKey), seen);
    press(f, textSearch("needle"));
    f.run();
    SCOPED_TRACE(stopKey == 't' ? "T" : "Esc");
    EXPECT_TRUE(startsWith(seen.bottom, "\xC4\xC4 Searching issue 5 of 30 ")) << "progress while it runs";
    EXPECT_TRUE(startsWith(seen.row3, " 100 Notes 100  ")) << "the first page drawn once it was full";
    EXPECT_EQ(f.reader.text.matches.size(), 50u) << "searched up to the issue the key came in";
    EXPECT_TRUE(startsWith(f.row(25), "\xC4\xC4 Stopped: 50 matches in 5 articles of 5 issues \xC4"));
    EXPECT_TRUE(startsWith(f.row(23), " 102 Note")) << "the results stay on the screen";
  }
}

TEST(TextSearchWhileItRuns, TheBarMovesWhileTheSearchGoesOn) {
  Flow f;
  writeLongCollection(f.dir);
  DuringSearch seen;
  typeWhenOpened(f, 103, kDown, seen);
  press(f, textSearch("needle"));
  f.run();
  EXPECT_EQ(f.reader.text.matches.size(), 300u);
  EXPECT_EQ(barRow(f), 4);
  EXPECT_TRUE(
      startsWith(f.row(25), "\xC4\xC4 300 matches in 30 articles of 30 issues \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"));
}

TEST(TextSearchWhileItRuns, RowsFoundLaterFillThePageShown) {
  // PgDn after issue 103: page 2 shows matches 22 to 40; 41 and 42 come with issue 104.
  Flow f;
  writeLongCollection(f.dir);
  DuringSearch seen;
  typeWhenOpened(f, 103, kPgDn, seen);
  press(f, textSearch("needle"));
  f.run();
  EXPECT_TRUE(startsWith(f.row(3), " 102 Notes 102            a needle in line 2")) << support::dump(f.screen());
  EXPECT_TRUE(startsWith(f.row(23), " 104 Notes 104            a needle in line 2")) << support::dump(f.screen());
}

TEST(TextSearchWhileItRuns, MatchesPastTheLimitStopTheSearch) {
  // Two issues of 100 articles of about 600 lines "x": 119998 lines that hold "x"; searched on
  // the calling thread and on workers.
  for (bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "workers" : "one thread");
    Flow f;
    f.host.wholeTextThreads = threads;
    for (int k = 100; k < 102; ++k) {
      std::string text = "Pelliwax Issue " + std::to_string(k) + "    1999\n";
      for (int a = 1; a <= 100; ++a) {
        text += "=--[Part " + std::to_string(a) + "] [B]\n";
        for (int n = 0; n < 600; ++n) text += "x\n";
        text += "\n";
      }
      f.dir.write("PELLIWAX." + std::to_string(k), text);
    }
    press(f, textSearch("x"));
    f.run();
    EXPECT_EQ(f.reader.text.matches.size(), reader::kMaxTextMatches);
    EXPECT_TRUE(f.reader.text.capped);
    EXPECT_TRUE(
        startsWith(f.row(25), "\xC4\xC4 Stopped at the limit: 100000 matches in 167 articles of 2 issues \xC4"));
  }
}

// A search run to its end (the issue PELLIWAX.089 a directory once the reader has started), on
// the calling thread or on workers.
Searched searchThrough(void (*write)(const support::TempDir&), std::string_view phrase, bool threads,
                       const std::vector<KeyCode>& after = {}) {
  Flow f;
  write(f.dir);
  f.host.wholeTextThreads = threads;
  f.startAt([&f](Reader&) {
    if (std::filesystem::exists(f.dir.file("PELLIWAX.089"))) {
      f.dir.remove("PELLIWAX.089");
      f.dir.mkdir("PELLIWAX.089");
    }
    return Next::IssueSelect;
  });
  press(f, textSearch(phrase));
  press(f, after);
  f.run();
  return {matchList(f.reader), f.row(25), f.row(24)};
}

TEST(TextSearchOnWorkers, FindsWhatOneThreadFinds) {
  const struct {
    void (*write)(const support::TempDir&);
    const char* phrase;
  } cases[] = {
      {writeCollection, "modem"},
      {writeCollection, "e"},
      {writeCollection, "no such"},
      {writeLongCollection, "needle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phrase);
    const Searched one = searchThrough(c.write, c.phrase, false);
    const Searched workers = searchThrough(c.write, c.phrase, true);
    EXPECT_EQ(workers.matches, one.matches);
    EXPECT_EQ(workers.bottom, one.bottom);
    EXPECT_EQ(workers.promptRow, one.promptRow);
  }
  EXPECT_NE(
      searchThrough(writeCollection, "modem", true).bottom.find(" matches in 3 articles of 2 issues, 1 unreadable "),
      std::string::npos);
}

// Generated issues as discovery takes them: named PELLIWAX.101 onwards, with a title line.
void writeGeneratedCollection(const support::TempDir& dir) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    std::string text = generatedIssue(seed);
    text.replace(0, text.find('\n'), "Pelliwax Issue " + std::to_string(seed) + "    1997");
    dir.write("PELLIWAX." + std::to_string(100 + seed), text);
  }
}

// What `pxread --grep phrase` prints, as matchList shows the matches: "101:1:2" for each line.
std::string grepList(void (*write)(const support::TempDir&), const std::string& phrase, bool threads) {
  struct Lines : cli::Output {
    bool write(std::string_view text) override {
      taken += text;
      return true;
    }
    std::string taken;
  } out;
  Flow f;
  write(f.dir);
  f.host.wholeTextThreads = threads;
  driver::CommandLine line;
  line.action = driver::CommandLine::Action::kGrep;
  line.operands = {phrase};
  std::string message;
  const int status = cli::runMode(f.reader, line, false, out, message);
  EXPECT_EQ(status, out.taken.empty() ? cli::kNotFound : cli::kPrinted) << message;
  std::string list;
  for (std::string_view rest = out.taken; !rest.empty();) {
    const std::string_view printed = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), printed.size() + 1));
    // "PELLIWAX.101:1:2:text": the file's extension, the article and the line.
    const std::size_t article = printed.find(':') + 1;
    const std::size_t text = printed.find(':', printed.find(':', article) + 1);
    list += (list.empty() ? "" : " ") + std::string(printed.substr(article - 4, text - article + 4));
  }
  return list;
}

TEST(TextSearchFromTheCommandLine, GrepPrintsTheLinesTFinds) {
  std::size_t compared = 0;
  for (const char* phrase : {"modem", "a modem", "is a  modem", "@", "[", "=", "modem at the end", "a        b"}) {
    // The matches of T, its search run to the end.
    Flow f;
    writeGeneratedCollection(f.dir);
    press(f, textSearch(phrase));
    f.run();
    const std::string found = matchList(f.reader);
    compared += found.size();
    for (const bool threads : {false, true}) {
      SCOPED_TRACE(std::string(phrase) + (threads ? " on workers" : " on one thread"));
      EXPECT_EQ(grepList(writeGeneratedCollection, phrase, threads), found);
    }
  }
  EXPECT_GT(compared, 10000u) << "T found next to nothing to compare";
}

TEST(TextSearchOnWorkers, EscStopsItKeepingWhatItFound) {
  // Esc comes when the first page's rows are read: after the slice that filled the page.
  Flow f;
  writeLongCollection(f.dir);
  f.host.wholeTextThreads = true;
  DuringSearch seen;
  typeWhenOpened(f, 100, kEsc, seen);
  press(f, textSearch("needle"));
  f.run();
  // The first 30 of the matches a whole search finds.
  const std::string all = searchThrough(writeLongCollection, "needle", false).matches;
  std::size_t end = 0;
  for (int k = 0; k < 30; ++k) end = all.find(' ', end + 1);
  EXPECT_EQ(matchList(f.reader), all.substr(0, end));
  EXPECT_TRUE(startsWith(f.row(25), "\xC4\xC4 Stopped: 30 matches in 3 articles of 3 issues \xC4")) << f.row(25);
  EXPECT_TRUE(startsWith(f.row(3), " 100 Notes 100  ")) << "the results stay on the screen";
}

}  // namespace
