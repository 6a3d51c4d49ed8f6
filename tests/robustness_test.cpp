// Odd input never crashes the reader: random bytes in issue files and PXREAD.CFG, and random key
// scripts over the list screens, with the invariants the screens keep checked after each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "driver/driver.h"
#include "issue/issue.h"
#include "support/harness.h"

namespace {

using support::Flow;

// Lines made mostly of the characters the heading tests look at, with any byte 0 to 255 mixed in.
class LineMaker {
 public:
  // The seed is fixed in each test, so one build draws the same sequence on every run and a
  // failing round can be repeated. Each draw moves the shared generator on: an added or removed
  // pick changes all the input after it.
  explicit LineMaker(std::uint32_t seed) : random_(seed) {}

  std::string line() {
    static const std::string kPieces[] = {
        "=-[", "==[", "=--", "--=", "-==", "==-", "=-=",  "-=_", "=_-",   "=" + std::string(77, '-') + "=",
        "[",   "]",   "(",   ")",   "\"",  " ",   "    ", "\t",  "Issue", "x"};
    std::string text;
    // Zero parts is a wanted case: it gives an empty line.
    int parts = pick(0, 6);
    for (int i = 0; i < parts; ++i) {
      // About one part in five is a raw byte. That byte may itself be a line feed or carriage
      // return, so one generated line can read as two once it is in a file.
      if (pick(0, 4) == 0)
        text += static_cast<char>(pick(0, 255));
      else
        text += kPieces[static_cast<std::size_t>(pick(0, std::size(kPieces) - 1))];
    }
    return text;
  }

  std::string file(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += line() + (pick(0, 3) == 0 ? "\r\n" : "\n");
    return text;
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // Takes bounds such as std::size(keys) - 1, which are std::size_t. The cast to int makes the
  // inner call choose the other overload, so this one does not call itself.
  int pick(int low, std::size_t high) { return pick(low, static_cast<int>(high)); }

 private:
  std::mt19937 random_;
};

TEST(Robustness, IndexingRandomLinesKeepsTheTableWithinBounds) {
  LineMaker maker(87);
  for (int round = 0; round < 300; ++round) {
    // A fresh table and indexer for each round keep one round's entries out of the next, while the
    // generator runs on.
    reader::ArticleTable table;
    issue::Indexer indexer(table);
    int lines = maker.pick(0, 400);
    for (int i = 0; i < lines; ++i) indexer.addLine(maker.line());
    indexer.finish();
    ASSERT_GE(table.articleCount, 0);
    // ASSERT, not EXPECT, because the count is used as an index right below: a count out of range
    // must end the test first.
    ASSERT_LE(table.articleCount, 100);
    int sentinel = table.entries[table.articleCount + 1].startLine;
    EXPECT_GE(sentinel, lines);
    EXPECT_LE(sentinel, lines + 3) << "a box cut short counts its missing lines";
    for (int k = 1; k <= table.articleCount; ++k) {
      EXPECT_GE(table.entries[k].startLine, 0);
      EXPECT_LE(table.entries[k].startLine, sentinel);
      EXPECT_TRUE(table.entries[k].kind >= 0 && table.entries[k].kind <= 2);
    }
  }
}

TEST(Robustness, RandomConfigurationAndIssuesAndKeys) {
  LineMaker maker(150);
  const console::KeyCode keys[] = {
      support::key::kUp,     support::key::kDown,   support::key::kPgUp,   support::key::kPgDn,   support::key::kHome,
      support::key::kEnd,    support::key::kEnter,  support::key::kEsc,    support::key::kF1,     support::key::ch('a'),
      support::key::ch('x'), support::key::ch('S'), support::key::ch('m'), support::key::ch('f'), support::key::ch('R'),
      support::key::ch('g'), support::key::ch('e')};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Flow f;
    f.dir.write("PXREAD.CFG", maker.file(maker.pick(0, 20)));
    int issues = maker.pick(0, 30);
    for (int i = 0; i < issues; ++i) {
      std::string text = maker.file(maker.pick(0, 150));
      if (maker.pick(0, 3) != 0) text.insert(0, "Pelliwax Issue    x\n");
      // Adding 10 keeps the suffix at two digits, so 30 issues run from PELLIWAX.110 to
      // PELLIWAX.139.
      f.dir.write("PELLIWAX.1" + std::to_string(10 + i), text);
    }
    // Each step picks the next key when the program asks for one: Esc only while an issue is open,
    // so the program does not end early on the issue list.
    int left = 80;
    // The step queues one key and then itself, so the next key is picked only after the program
    // has dealt with this one. It refers to itself by reference and must outlive the run. After 80
    // keys it queues nothing, and the script runs out.
    std::function<void()> step = [&] {
      if (left-- <= 0) return;
      console::KeyCode key = keys[maker.pick(0, std::size(keys) - 1)];
      if (key == support::key::kEsc && !f.host.inputOpen()) key = support::key::kDown;
      f.backend.pushKey(key);
      f.then(step);
    };
    f.then(step);
    f.run();
    const reader::Reader& r = f.reader;
    EXPECT_LE(r.catalogue.entryCount, 100);
    // The program may end by itself only when the list holds no issue: issues start at entry 3,
    // after the Introduction and the blank row.
    EXPECT_TRUE(f.scriptEnded || r.catalogue.entryCount == 2);
    // The screen is recognised by its text, and an empty row 24 rules out an open prompt or error
    // message, during which the checks below need not hold.
    const bool onIssueList = f.row(1).find(" Pelliwax Reader v1.40 ") != std::string::npos &&
                             f.row(3).find("Introduction") != std::string::npos && f.row(24).empty();
    if (r.catalogue.entryCount > 2 && onIssueList) {
      EXPECT_FALSE(f.host.inputOpen()) << "no issue file stays open on the issue list";
      EXPECT_GE(r.cursor, 1);
      EXPECT_LE(r.cursor, r.catalogue.entryCount);
      EXPECT_NE(r.cursor, 2) << "the bar never rests on the blank row";
    }
    EXPECT_TRUE(r.search.searchIssue == 0 || r.search.searchIssue == r.currentIssue);
    EXPECT_GE(r.viewer.topLine, 0);
    // A text of 150 lines allows a top line up to 130; one of 5 lines gives -15, so the limit is
    // 1.
    EXPECT_LE(r.viewer.topLine, std::max(1, r.buffer.lineCount - 20));
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(r.searchPaths[n].find('\n'), std::string::npos);
  }
}

}  // namespace
