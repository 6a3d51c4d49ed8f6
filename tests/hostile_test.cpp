// Hostile issue files: every byte, NUL bytes inside lines, lines of 5 MB, a file of a million
// lines, 300 headings, boxed headings at the end of a file, an empty file, names of issues that
// are a directory or a dangling link, a file that shrinks between its index and the loading of an
// article. Each is opened, indexed, searched, loaded and rendered: through the fuzz entries with
// the properties they check, and through the reader's own screens with what those show. Run under
// the sanitize preset, none of it may give a sanitizer report. The small files are kept in
// tests/fixtures/hostile; the big ones are made here.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <vector>

#include "entries.h"
#include "support/harness.h"

namespace {

using namespace support::key;
using support::Flow;

const std::string kRule = "=-----------------------------------------------------------------------------=";
constexpr std::size_t kFiveMegabytes = 5u << 20;

std::string fixture(std::string_view name) {
  const std::string path = std::string(PXREAD_HOSTILE_FIXTURES) + "/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read fixture " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- the big files, made here rather than kept

std::string fiveMegabyteBodyLine() {
  return "Pelliwax Issue 210    a long body line\n=--[Long line] [Someone]\n" + std::string(kFiveMegabytes, 'x') +
         "\nafter the long line\n\nend\n";
}

std::string fiveMegabyteHeading() {
  return "Pelliwax Issue 211    a long heading\n=-[" + std::string(kFiveMegabytes, 'h') + "END]\nits body\n\nend\n";
}

std::string fiveMegabyteTitleLine() {
  return "Pelliwax Issue " + std::string(kFiveMegabytes, 'y') +
         "    1 May 1997\n=--[Only] [Someone]\nits body\n\nend\n";
}

constexpr int kMillion = 1000000;

// A title, a first article that runs on for almost a million lines, and a last one near the end.
std::string millionLines() {
  std::string text = "Pelliwax Issue 212    a million lines\n=--[First] [Someone]\n";
  text.reserve(static_cast<std::size_t>(kMillion) * 14);
  for (int n = 3; n <= kMillion - 3; ++n) text += "line " + std::to_string(n) + "\n";
  text += "=--[The last one] [Someone else]\nthe last body line\n\nend\n";
  return text;
}

struct HostileFile {
  std::string name;
  std::string bytes;
};

const std::vector<HostileFile>& hostileFiles() {
  static const std::vector<HostileFile> kFiles = [] {
    std::vector<HostileFile> files;
    for (const char* name :
         {"every_byte", "nul_in_lines", "three_hundred_headings", "box_at_end", "box_cut_short", "empty"})
      files.push_back({name, fixture(name)});
    files.push_back({"five_megabyte_body_line", fiveMegabyteBodyLine()});
    files.push_back({"five_megabyte_heading", fiveMegabyteHeading()});
    files.push_back({"five_megabyte_title_line", fiveMegabyteTitleLine()});
    files.push_back({"million_lines", millionLines()});
    return files;
  }();
  return kFiles;
}

std::string issueName(int n) { return "PELLIWAX.1" + std::to_string(10 + n); }

// Types `term` at the search prompt of the screen shown.
void search(Flow& f, std::string_view term) {
  f.keys({ch('s')});
  f.type(term);
  f.keys({kEnter});
}

const reader::ArticleEntry& article(const Flow& f, int n) { return f.reader.articles.entries[n]; }

int articleLength(const Flow& f) { return f.reader.buffer.lineCount - 20; }

std::string statusText(const Flow& f) {
  std::string row = console::rowText(f.screen(), 25).substr(61);
  return row.substr(0, row.find('\xC4'));
}

// ---- through the fuzz entries

TEST(HostileIssues, EveryFileThroughTheFuzzEntries) {
  for (const HostileFile& file : hostileFiles()) {
    const fuzz::Input input(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size());
    for (const char* entry : {"discovery", "index", "articles"}) {
      try {
        fuzz::findEntry(entry)->run(input);
      } catch (const std::exception& e) {
        ADD_FAILURE() << file.name << " through " << entry << ": " << e.what();
      }
    }
  }
}

// ---- through the reader's screens

TEST(HostileIssues, ASearchReadsTheWholeHostileCollection) {
  Flow f;
  const std::vector<HostileFile>& files = hostileFiles();
  for (std::size_t n = 0; n < files.size(); ++n) f.dir.write(issueName(static_cast<int>(n)), files[n].bytes);
  f.dir.mkdir("PELLIWAX.130");
  std::filesystem::create_symlink(f.dir.file("nowhere"), f.dir.file("PELLIWAX.131"));
  search(f, "no such words");
  f.then([&] {
    EXPECT_EQ(f.row(5), " No article or title match found.");
    EXPECT_FALSE(f.host.inputOpen());
  });
  f.keys({kEnter});
  search(f, "the last one");
  f.run();

  // Every file but the empty one has a title; the directory and the dangling link are no files.
  std::vector<std::string> listed;
  for (int e = 3; e <= f.reader.catalogue.entryCount; ++e) listed.push_back(f.reader.catalogue.entries[e].path);
  std::vector<std::string> expected;
  for (std::size_t n = 0; n < files.size(); ++n)
    if (files[n].name != "empty") expected.push_back(".\\" + issueName(static_cast<int>(n)));
  EXPECT_EQ(listed, expected);
  // The second search stops at the million-line issue's last article.
  EXPECT_EQ(f.reader.catalogue.entries[f.reader.currentIssue].title, "Pelliwax Issue 212");
  EXPECT_EQ(f.reader.currentArticle, 2);
  EXPECT_EQ(f.reader.search.searchIssue, 0);
  EXPECT_TRUE(f.scriptEnded);
}

TEST(HostileIssues, EveryByteIsShownAsItsCell) {
  Flow f;
  f.dir.write("PELLIWAX.110", fixture("every_byte"));
  f.startAtIssue(3);
  f.then([&] {
    EXPECT_EQ(f.reader.articles.articleCount, 2) << "the heading after the Ctrl-Z is never read";
    EXPECT_EQ(article(f, 1).title, "Every byte \x80\xfe\xff");
    EXPECT_EQ(article(f, 1).author, std::string("Author \x01\x1b"));
    EXPECT_EQ(f.row(3).substr(0, 17), "   Every byte \x80\xfe\xff");
    EXPECT_EQ(f.row(3).substr(54), std::string("Author \x01\x1b"));
  });
  f.keys({kEnter});
  f.then([&] {
    // Line k holds the bytes 16k to 16k + 15 without LF and Ctrl-Z; the tab becomes 8 blanks.
    for (int k = 0; k < 16; ++k) {
      std::string expected;
      for (int b = 16 * k; b < 16 * k + 16; ++b) {
        if (b == '\n' || b == 26) continue;
        expected += b == '\t' ? std::string(8, ' ') : std::string(1, static_cast<char>(b));
      }
      expected.resize(80, ' ');
      EXPECT_EQ(console::rowText(f.screen(), 3 + k), expected) << "line " << k;
    }
    EXPECT_EQ(articleLength(f), 16);
  });
  f.keys({kEsc, kDown, kEnter});
  f.then([&] {
    EXPECT_EQ(articleLength(f), 2) << "the text after the Ctrl-Z is not part of the last article";
    EXPECT_EQ(f.row(3), "text");
    EXPECT_EQ(f.row(4), "");
  });
  f.keys({kEsc, kEsc});
  search(f, "byte \x80\xfe");
  f.run();
  EXPECT_EQ(f.reader.currentArticle, 1);
  EXPECT_EQ(f.row(1).find(" Pelliwax Issue 200 "), 29u);
}

TEST(HostileIssues, NulBytesStayInsideTheirLines) {
  using namespace std::string_literals;
  Flow f;
  f.dir.write("PELLIWAX.110", fixture("nul_in_lines"));
  f.startAtIssue(3);
  f.then([&] {
    EXPECT_EQ(f.reader.catalogue.entries[3].title, "Pelliwax\0 Issue 201"s);
    EXPECT_EQ(article(f, 1).title, "Sec\0tion with a NUL"s);
    EXPECT_EQ(article(f, 2).title, "Art\0icle"s);
    EXPECT_EQ(article(f, 2).author, "Au\0thor"s);
    EXPECT_EQ(f.charAt(3, 5), 0) << "the section's NUL is a cell of its own";
  });
  f.keys({kEnter});
  f.then([&] {
    EXPECT_EQ(f.row(3), "body line \0 with NULs\0\0 three"s);
    EXPECT_EQ(f.charAt(3, 11), 0);
  });
  f.keys({kEsc, kEsc});
  // A term found after a NUL: the comparison does not stop at the NUL.
  search(f, "tion with");
  f.run();
  EXPECT_EQ(f.reader.currentArticle, 1);
}

// The peak resident memory (ru_maxrss, KiB) of a child process that runs `work`.
long peakKilobytesOf(const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// The issue list, then the issue's article list, in a child process.
long peakKilobytesShowing(const std::string& issue) {
  return peakKilobytesOf([&issue] {
    Flow f;
    f.dir.write("PELLIWAX.110", issue);
    f.keys({kDown, kEnter});
    f.run();
  });
}

TEST(HostileIssues, FiveMegabyteLines) {
  {
    Flow f;
    f.dir.write("PELLIWAX.110", fiveMegabyteBodyLine());
    f.keys({kDown, kEnter, kEnter});
    f.run();
    EXPECT_EQ(articleLength(f), 2);
    EXPECT_EQ(f.row(3), std::string(80, 'x')) << "stored as its first 80 characters";
    EXPECT_EQ(f.row(4), "after the long line");
  }
  {
    Flow f;
    f.dir.write("PELLIWAX.110", fiveMegabyteHeading());
    f.keys({kDown, kEnter});
    f.then([&] {
      EXPECT_EQ(article(f, 1).title.size(), kFiveMegabytes + 3);
      EXPECT_EQ(f.row(3), " " + std::string(50, 'h')) << "the article list shows 50 characters of a title";
    });
    f.keys({kEnter});
    f.then([&] {
      EXPECT_EQ(f.row(1), " " + std::string(79, 'h')) << "the viewer's title starts at column 1 and is cut";
      EXPECT_EQ(f.row(3), "its body");
    });
    f.keys({kEsc, kEsc});
    // The term stands 5 MB into the title.
    search(f, "hend");
    f.run();
    EXPECT_EQ(f.reader.currentArticle, 1);
  }
  {
    Flow f;
    const std::string issue = fiveMegabyteTitleLine();
    f.dir.write("PELLIWAX.110", issue);
    f.then([&] {
      EXPECT_EQ(f.reader.catalogue.entries[3].title.size(), kFiveMegabytes + 15);
      EXPECT_EQ(f.row(5), "         PELLIWAX.110        Pelliwax Issue " + std::string(36, 'y'))
          << "the issue list cuts the title at column 80";
    });
    f.keys({kDown, kEnter});
    f.run();
    EXPECT_EQ(f.row(1), " Pelliwax Issue " + std::string(64, 'y')) << "so does the article list";
    EXPECT_EQ(f.row(3), "   Only                                               Someone");

    const long shortTitle = peakKilobytesShowing("Pelliwax Issue 1    1 May 1997\n=--[Only] [Someone]\nits body\n");
    const long longTitle = peakKilobytesShowing(issue);
    ASSERT_GT(shortTitle, 0) << "the child with a short title line did not run to its end";
    ASSERT_GT(longTitle, 0) << "the child with the 5 MB title line did not run to its end";
    RecordProperty("peak_kib_short_title_line", std::to_string(shortTitle));
    RecordProperty("peak_kib_5mb_title_line", std::to_string(longTitle));
    std::cout << "peak memory over the issue list and the article list: " << longTitle
              << " KiB with a 5 MB title line, " << shortTitle << " KiB with a short one (" << longTitle - shortTitle
              << " KiB more)\n";
  }
}

TEST(HostileIssues, AMillionLines) {
  Flow f;
  f.dir.write("PELLIWAX.110", millionLines());
  f.startAtIssue(3);
  f.then([&] {
    EXPECT_EQ(f.reader.articles.articleCount, 2);
    EXPECT_EQ(article(f, 2).startLine, kMillion - 2);
    EXPECT_EQ(f.reader.articles.entries[3].startLine, kMillion + 1) << "the end sentinel";
  });
  f.keys({kEnter});
  f.then([&] {
    EXPECT_EQ(articleLength(f), 610) << "a body keeps its first 610 lines";
    EXPECT_EQ(f.row(3), "line 3");
  });
  f.keys({kEnd});
  f.then([&] { EXPECT_EQ(f.row(3), "line 612"); });
  f.keys({kEsc, kDown, kEnter});
  f.run();
  EXPECT_EQ(articleLength(f), 1);
  EXPECT_EQ(f.row(3), "the last body line");
}

TEST(HostileIssues, ThreeHundredHeadingsKeepTheFirstHundred) {
  Flow f;
  const std::string issue = fixture("three_hundred_headings");
  f.dir.write("PELLIWAX.110", issue);
  f.startAtIssue(3);
  f.then([&] {
    const reader::ArticleTable& table = f.reader.articles;
    EXPECT_EQ(table.articleCount, 100);
    EXPECT_EQ(article(f, 1).title, "Heading 001");
    EXPECT_EQ(article(f, 3).title, "Heading 003");
    EXPECT_EQ(article(f, 3).author, "Author 003");
    EXPECT_EQ(article(f, 100).title, "Heading 100");
    EXPECT_EQ(table.entries[101].startLine, static_cast<int>(std::count(issue.begin(), issue.end(), '\n')));
  });
  f.keys({kEsc});
  search(f, "heading 150");
  f.then([&] { EXPECT_EQ(f.row(5), " No article or title match found."); });
  f.keys({kEnter});
  search(f, "heading 100");
  f.then([&] {
    EXPECT_EQ(f.reader.currentArticle, 100);
    EXPECT_EQ(f.reader.articlePage, 4);
  });
  f.keys({kEnter});
  f.run();
  // The headings after the hundredth are text of the hundredth, up to the first box rule.
  EXPECT_EQ(articleLength(f), 8);
  EXPECT_EQ(f.row(3), "Body of heading 100");
  EXPECT_EQ(f.row(5), "=-[Heading 101]");
  EXPECT_EQ(f.row(10), "");
}

TEST(HostileIssues, BoxedHeadingsAtTheEndOfAFile) {
  const struct {
    const char* file;
    std::string title;
  } cases[] = {{"box_at_end", ""}, {"box_cut_short", "Boxed at the end"}};
  for (const auto& tc : cases) {
    Flow f;
    f.dir.write("PELLIWAX.110", fixture(tc.file));
    f.keys({kDown, kEnter});
    f.then([&] {
      const reader::ArticleTable& table = f.reader.articles;
      ASSERT_EQ(table.articleCount, 2) << tc.file;
      EXPECT_EQ(article(f, 2).title, tc.title) << tc.file;
      EXPECT_EQ(article(f, 2).author, "") << tc.file;
      EXPECT_EQ(article(f, 2).startLine, table.entries[3].startLine) << tc.file << ": the box starts at the end";
    });
    f.keys({kEnter});
    f.then([&] {
      EXPECT_EQ(articleLength(f), 2) << tc.file << ": the article before the box ends at its rule";
      EXPECT_EQ(f.row(3), "text") << tc.file;
    });
    f.keys({kEsc, kDown, kEnter});
    f.run();
    EXPECT_EQ(articleLength(f), 0) << tc.file;
    EXPECT_EQ(f.reader.viewer.topLine, 1) << tc.file;
    EXPECT_EQ(statusText(f), " End of Article ") << tc.file;
    EXPECT_EQ(f.row(24), "") << tc.file << ": no error";
  }
}

TEST(HostileIssues, AnEmptyFileIsNoIssueAndIndexesToNothing) {
  Flow f;
  f.dir.write("PELLIWAX.110", "");
  f.dir.write("PELLIWAX.111", "Pelliwax Issue 111    x\n=--[A] [B]\nbody\n");
  f.run();
  ASSERT_EQ(f.reader.catalogue.entryCount, 3);
  EXPECT_EQ(f.reader.catalogue.entries[3].path, ".\\PELLIWAX.111");

  // Should it come to be opened after all (it emptied since discovery), the table is empty and
  // the article list offers nothing to open.
  Flow g;
  g.dir.write("PELLIWAX.110", "Pelliwax Issue 110    x\n=--[A] [B]\nbody\n");
  g.keys({kDown});
  g.then([&] { g.dir.write("PELLIWAX.110", ""); });
  g.keys({kEnter, kDown, kUp, kPgDn, kEnter});
  g.then([&] {
    EXPECT_EQ(g.reader.articles.articleCount, 0);
    EXPECT_EQ(g.reader.articles.entries[1].startLine, 0);
    EXPECT_EQ(g.reader.buffer.lineCount, 0) << "Enter opened nothing";
    EXPECT_EQ(g.row(24), "");
  });
  g.keys({kEsc});
  g.run();
  EXPECT_FALSE(g.host.inputOpen());
  EXPECT_EQ(g.row(1), std::string(28, '\xC4') + " Pelliwax Reader v1.40 " + std::string(29, '\xC4'));
}

TEST(HostileIssues, IssueNamesThatAreNoFiles) {
  Flow f;
  f.dir.mkdir("PELLIWAX.120");
  std::filesystem::create_symlink(f.dir.file("nowhere"), f.dir.file("PELLIWAX.121"));
  f.dir.write("PELLIWAX.110", "Pelliwax Issue 110    x\n=--[A] [B]\nbody\n");
  f.dir.write("PELLIWAX.111", "Pelliwax Issue 111    x\n=--[A] [B]\nbody\n");
  f.then([&] {
    EXPECT_EQ(f.reader.catalogue.entryCount, 4) << "neither the directory nor the dangling link is listed";
    // After discovery one issue becomes a directory and the other a dangling link.
    f.dir.remove("PELLIWAX.110");
    f.dir.mkdir("PELLIWAX.110");
    f.dir.remove("PELLIWAX.111");
    std::filesystem::create_symlink(f.dir.file("gone"), f.dir.file("PELLIWAX.111"));
  });
  f.keys({kDown, kEnter});
  f.then([&] {
    EXPECT_EQ(f.row(24), " Error 75: Path/File access error: .\\PELLIWAX.110 (press a key)");
    EXPECT_FALSE(f.host.inputOpen());
  });
  f.keys({kEnter, kDown, kEnter});
  f.then([&] { EXPECT_EQ(f.row(24), " Error 53: File not found: .\\PELLIWAX.111 (press a key)"); });
  f.keys({kEnter});
  f.run();
  EXPECT_EQ(f.row(24), "");
  EXPECT_EQ(f.row(3), "         Introduction        How To Use Pelliwax Reader");
  EXPECT_EQ(f.reader.cursor, 4);
  EXPECT_FALSE(f.host.inputOpen());
}

TEST(HostileIssues, AFileThatShrinksBetweenItsIndexAndTheLoading) {
  std::string issue = "Pelliwax Issue 110    x\n";
  for (const char* heading : {"=--[One] [A]", "=--[Two] [B]", "=--[Three] [C]"}) {
    issue += std::string(heading) + "\n";
    for (int n = 1; n <= 30; ++n) issue += std::string(heading).substr(4, 3) + " line " + std::to_string(n) + "\n";
    issue += "\n";
  }
  Flow f;
  f.dir.write("PELLIWAX.110", issue);
  f.keys({kDown, kEnter});
  // Cut in the middle of the second article's body, without a line end.
  f.then([&] { f.dir.write("PELLIWAX.110", issue.substr(0, issue.find("Two line 11") + 5)); });
  f.keys({kDown, kEnter});
  f.then([&] {
    EXPECT_EQ(articleLength(f), 11);
    EXPECT_EQ(f.row(12), "Two line 10");
    EXPECT_EQ(f.row(13), "Two l") << "the last line without its line end";
    EXPECT_EQ(f.row(24), "");
  });
  f.keys({kEsc, kDown, kEnter});
  f.run();
  EXPECT_EQ(f.reader.currentArticle, 3);
  EXPECT_EQ(articleLength(f), 0) << "an article wholly past the new end is empty";
  EXPECT_EQ(statusText(f), " End of Article ");
  EXPECT_EQ(f.row(24), "");
}

}  // namespace
