// The printing modes in the process: when colours are printed and how, the names an issue and an
// article are found by, and what a mode does when the output or an issue file fails.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/styled_text.h"
#include "host/host_error.h"
#include "issue/issue.h"
#include "support/harness.h"
#include "viewer/article_line.h"
#include "viewer/viewer.h"

namespace {

using driver::ColourChoice;

TEST(PrintingModes, ColoursOnATerminalUnlessRefused) {
  const struct {
    ColourChoice choice;
    bool terminal;
    bool noColour;
    bool colour;
  } cases[] = {
      {ColourChoice::kAuto, true, false, true},   {ColourChoice::kAuto, false, false, false},
      {ColourChoice::kAuto, true, true, false},   {ColourChoice::kAlways, false, true, true},
      {ColourChoice::kNever, true, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cli::wantColour(c.choice, c.terminal, c.noColour), c.colour)
        << static_cast<int>(c.choice) << " terminal " << c.terminal << " NO_COLOR " << c.noColour;
}

TEST(PrintingModes, PcAttributesBecomeSgrOfTheSixteenColours) {
  const struct {
    std::uint8_t attribute;
    std::string_view sequence;
  } cases[] = {
      {0x07, "\x1b[m"},         // the PC's default: the terminal's own colours
      {0x01, "\x1b[0;34m"},     // PC blue is ANSI 4
      {0x03, "\x1b[0;36m"},     // cyan
      {0x04, "\x1b[0;31m"},     // PC red is ANSI 1
      {0x06, "\x1b[0;33m"},     // brown
      {0x08, "\x1b[0;90m"},     // dark grey: bright black
      {0x0e, "\x1b[0;93m"},     // yellow
      {0x13, "\x1b[0;36;44m"},  // a marked line: cyan on blue
      {0x47, "\x1b[0;37;41m"},  // light grey on red is not the plain attribute
      {0x8f, "\x1b[0;97;5m"},   // blinking white
  };
  for (const auto& c : cases) EXPECT_EQ(cli::sgr(c.attribute), c.sequence) << int(c.attribute);
}

viewer::LineCells cellsOf(std::string_view text, std::uint8_t attribute) {
  viewer::LineCells cells;
  cells.fill(console::Cell{' ', 0x03});
  for (std::size_t k = 0; k < text.size(); ++k) cells[k] = {static_cast<std::uint8_t>(text[k]), attribute};
  return cells;
}

TEST(PrintingModes, CellsPrintAsGlyphsWithoutTheRowsBlankEnd) {
  // Code page 437 bytes as their glyphs; an escape byte of a file is its arrow, never a control.
  EXPECT_EQ(cli::cellsLine(cellsOf("\x1b[2J \xc9\xcd\x01", 0x03), false), "\u2190[2J \u2554\u2550\u263a\n");
  EXPECT_EQ(cli::cellsLine(cellsOf("", 0x03), true), "\n");
  // The colours are reset before the line end, so each line stands alone.
  EXPECT_EQ(cli::cellsLine(cellsOf("ab", 0x0e), true), "\x1b[0;93mab\x1b[m\n");
  // Blanks on a background that shows stay.
  EXPECT_EQ(cli::cellsLine(cellsOf("a  ", 0x13), true), "\x1b[0;36;44ma  \x1b[m\n");
  cli::StyledLine line(true);
  line.addRaw("7");
  line.addRaw("\t");
  line.add("x", 0x03);
  line.add("y", 0x03);
  EXPECT_EQ(line.finish(), "7\t\x1b[0;36mxy\x1b[m\n");
}

struct Lookup : support::Flow {
  Lookup() {
    auto& cat = reader.catalogue;
    cat.entries[3] = {".\\PELLIWAX.087", "Pelliwax Issue 87"};
    cat.entries[4] = {"ISSUES\\PELLIWAX.101", "Pelliwax Issue 101"};
    cat.entries[5] = {"OLD\\PELLIWAX.BAK", "Pelliwax Issue 9"};
    cat.entries[6] = {"MORE\\PELLIWAX.087", "Another 87"};
    cat.entryCount = 6;
    auto& articles = reader.articles;
    articles.entries[1] = {"News", "-", 8, 0};
    articles.entries[2] = {"Five Trackers, One Weekend", "Odo", 26, 0};
    articles.entries[3] = {"Tracker Scorecard", "Odo", 58, 1};
    articles.articleCount = 3;
  }
};

TEST(PrintingModes, AnIssueIsNamedByNumberOrFileName) {
  Lookup f;
  const struct {
    std::string_view word;
    int entry;
  } cases[] = {
      {"87", 3},  // the first of two with that number
      {"087", 3},
      {"0087", 3},
      {"101", 4},
      {"pelliwax.101", 4},
      {"PELLIWAX.BAK", 5},
      {"issues/pelliwax.101", 4},
      {"./PELLIWAX.087", 3},
      {"more\\PELLIWAX.087", 6},
      {"old/PELLIWAX.101", 0},
      {"9", 0},  // a title's number is not the file's
      {"88", 0},
      {"PELLIWAX", 0},
      {"Introduction", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::findIssue(f.reader, c.word), c.entry) << c.word;
}

TEST(PrintingModes, AnArticleIsNamedByNumberOrAPhraseOfItsTitle) {
  Lookup f;
  const struct {
    std::string_view word;
    int article;
  } cases[] = {
      {"1", 1}, {"03", 3}, {"0", 0}, {"4", 0}, {"tracker", 2}, {"SCORECARD", 3}, {"one weekend", 2}, {"weekend!", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::findArticle(f.reader, c.word), c.article) << c.word;
}

// An output that takes `room` writes and then refuses, as a pipe whose reader has gone.
struct ShortOutput : cli::Output {
  explicit ShortOutput(int writes) : room(writes) {}
  bool write(std::string_view text) override {
    ++calls;
    if (calls > room) return false;
    taken += text;
    return true;
  }
  int room;
  int calls = 0;
  std::string taken;
};

struct SampleCollection : support::Flow {
  SampleCollection() {
    dir.write("PELLIWAX.088", support::readSample("PELLIWAX.088"));
    dir.write("song.mod", "x");
    dir.write("PXREAD.CFG", "MUSIC1=song.mod The tune\r\n");
  }
  int run(std::vector<std::string> words, cli::Output& out) {
    driver::CommandLine line;
    line.action = words[0] == "--list"   ? driver::CommandLine::Action::kList
                  : words[0] == "--toc"  ? driver::CommandLine::Action::kToc
                  : words[0] == "--grep" ? driver::CommandLine::Action::kGrep
                                         : driver::CommandLine::Action::kCat;
    line.operands.assign(words.begin() + 1, words.end());
    return cli::runMode(reader, line, false, out, message);
  }
  std::string message;
};

TEST(PrintingModes, OutputThatCanTakeNoMoreEndsTheModeAtOnce) {
  SampleCollection f;
  ShortOutput out(2);
  EXPECT_EQ(f.run({"--cat", "88", "3"}, out), cli::kUnreadable);
  EXPECT_EQ(out.calls, 3);  // two lines taken, the third refused, nothing tried after it
  EXPECT_EQ(f.message, "");
  // No song was started, nor any other command.
  EXPECT_TRUE(f.host.commands.empty());
}

TEST(PrintingModes, AGrepPhraseIsTheCp437TextAnIssueHoldsForIt) {
  const struct {
    std::string_view typed;
    std::optional<std::string> phrase;
  } cases[] = {
      {"sysop mail", "SYSOP MAIL"},
      {"caf\u00e9 \u00c9t\u00e9", "CAF\x82 \x90T\x82"},  // accented letters keep their case, as in T
      {"\u2502 owl", "\xb3 OWL"},                        // line art
      {"\u2302", "\x7f"},                                // the house is byte 127
      {"\x82", "\x82"},                                  // a byte that begins no UTF-8 character
      {"\xc3", "\xc3"},                                  // a character cut short
      {"\xc0\xa0", "\xc0\xa0"},                          // an overlong blank is no blank
      {"owl\u20ac", std::nullopt},                       // no PC glyph
      {"a\tb", std::nullopt},                            // a tab is a control; stored lines hold none
  };
  for (const auto& c : cases) EXPECT_EQ(cli::searchPhrase(c.typed), c.phrase) << c.typed;
}

TEST(PrintingModes, GrepPassesOverAFileItCannotReadAsDiscoveryDoes) {
  SampleCollection f;
  f.dir.write("PELLIWAX.101", support::readSample("PELLIWAX.101"));
  int opens = 0;
  f.host.onOpenInput = [&](const std::string& name) {
    if (name.find("PELLIWAX.088") != std::string::npos) {
      ++opens;
      throw host::HostError(host::error::kPathFileAccess, "open input", name);
    }
  };
  ShortOutput out(100);
  EXPECT_EQ(f.run({"--grep", "sysop"}, out), cli::kPrinted);
  EXPECT_EQ(opens, 1);  // each file is read once, by the search
  EXPECT_EQ(out.taken,
            "PELLIWAX.101:2:11:the fastest speed it answered at, its sysop and what it is known for.\n"
            "PELLIWAX.101:2:23:the sysop at night unless the house is on fire. Upload before you take.\n");
  EXPECT_EQ(f.message, "");
  EXPECT_FALSE(f.host.inputOpen());
}

// --grep tells the issues from the text it searches; it must search exactly the files --list
// shows, in its order: names discovery does not take, files without a title line or whose title
// line has no end, and issues past the catalogue's last entry are left out.
TEST(PrintingModes, GrepSearchesTheIssuesListShowsInItsOrder) {
  auto fill = [](SampleCollection& f) {
    const std::string articles = "\r\n=-[Owls]=-=-=-\r\n\r\nan owl\r\n\r\n=-[End]=-=-=-\r\n\r\nfin\r\n\r\n";
    auto issue = [&](const std::string& title) { return "x\r\n" + title + "\r\n" + articles; };
    // 090 to 199: more than the catalogue holds.
    for (int n = 90; n < 200; ++n) {
      const std::string number = (n < 100 ? "0" : "") + std::to_string(n);
      f.dir.write("PELLIWAX." + number, issue("Issue " + number + "    1997"));
    }
    f.dir.write("PELLIWAX.105", issue("No title here"));
    f.dir.write("PELLIWAX.106", issue("Issue 106 without its end"));
    f.dir.write("PELLIWAX.107", issue("\x1aIssue 107    1997"));  // the text ends before its title
    f.dir.write("PELLIWAX.108", articles + "Issue 108    1997");  // the title last, without line end
    f.dir.write("PELLIWAX.TXT", issue("Issue TXT    1997"));
    f.dir.write("PELLIWAX.080", issue("Issue 80    1997"));  // a name search path 1 does not take
  };
  // The file field of each line.
  auto files = [](std::string_view text, char end) {
    std::vector<std::string> names;
    for (std::string_view rest = text; !rest.empty();) {
      const std::string_view line = rest.substr(0, rest.find('\n'));
      rest.remove_prefix(std::min(rest.size(), line.size() + 1));
      const std::size_t from = end == ':' ? 0 : line.find('\t') + 1;
      names.emplace_back(line.substr(from, line.find(end, from) - from));
    }
    return names;
  };
  SampleCollection listing;
  fill(listing);
  ShortOutput listed(1000);
  ASSERT_EQ(listing.run({"--list"}, listed), cli::kPrinted);
  std::vector<std::string> expected = files(listed.taken, '\t');
  // Issue 88 of the samples holds no owl.
  std::erase(expected, "PELLIWAX.088");
  ASSERT_EQ(expected.size(), 97u);  // the catalogue is full
  SampleCollection searching;
  fill(searching);
  ShortOutput found(1000);
  ASSERT_EQ(searching.run({"--grep", "owl"}, found), cli::kPrinted);
  EXPECT_EQ(files(found.taken, ':'), expected);
}

TEST(PrintingModes, GrepEndsAtTheFirstLineTheOutputRefuses) {
  SampleCollection f;
  f.dir.write("PELLIWAX.101", support::readSample("PELLIWAX.101"));
  std::vector<std::string> opened;
  f.host.onOpenInput = [&](const std::string& name) { opened.push_back(name); };
  ShortOutput out(1);
  EXPECT_EQ(f.run({"--grep", "e"}, out), cli::kUnreadable);
  EXPECT_EQ(out.calls, 2);  // nothing tried after the refused line
  // Issue 101 was never read: the search ended in issue 88.
  EXPECT_EQ(opened, (std::vector<std::string>{"PXREAD.CFG", ".\\PELLIWAX.088"}));
}

// A long issue whose headings stand around every 256th line and elsewhere, in every form: an
// article heading, a section with a body and one without, a boxed heading (its title two lines
// after the rule), CR LF and LF line ends, a body longer than the viewer keeps, and a last article
// whose last line has no line end.
std::string longIssue() {
  std::string text = "Pelliwax Issue 88    1997\r\n";
  int line = 1;
  auto add = [&](const std::string& t, bool crlf = true) {
    text += t + (crlf ? "\r\n" : "\n");
    ++line;
  };
  const std::string rule = "=" + std::string(77, '-') + "=";
  int article = 0;
  auto heading = [&](int form) {
    const std::string n = std::to_string(++article);
    switch (form % 4) {
      case 0: add("=--[Article " + n + "] [Someone]"); break;
      case 1: add("==[Section " + n + "]", false); break;
      case 2:
        add("=-[Empty section " + n + "]");
        add("");
        add("=--");
        break;
      case 3:
        add(rule);
        add("");
        add("  \"Boxed " + n + "\"");
        add("By Another");
        add(rule);
        break;
    }
  };
  for (const int at : {100, 254, 255, 256, 257, 258, 510, 511, 512, 513, 766, 767, 768, 1024, 1300, 2100}) {
    while (line + 1 < at)
      add("prose of line " + std::to_string(line + 1) + (line % 7 == 0 ? "\t~tab~" : ""), line % 3 != 0);
    heading(article);
  }
  for (int k = 0; k < 40; ++k) add("the last article's line " + std::to_string(k));
  text += "its last line, without a line end";
  return text;
}

TEST(PrintingModes, CatPrintsEveryArticleOfALongIssueAsTheViewersLoaderReadsIt) {
  support::Flow f;
  f.dir.write("PELLIWAX.088", longIssue());
  int articles = 0;
  int compared = 0;
  f.startAt([&](reader::Reader& r) {
    r.currentIssue = 3;
    issue::indexIssue(r, r.currentIssue);
    r.host.closeInput();
    articles = r.articles.articleCount;
    for (int a = 1; a <= articles; ++a) {
      r.currentArticle = a;
      r.buffer.lineCount = 0;
      std::string expected;
      if (r.articles.entries[a].startLine != 0) {
        viewer::readArticleBody(r);
        r.host.closeInput();
        const viewer::LineView view{.kind = r.articles.entries[a].kind, .rateColumn = viewer::rateColumnOf(r.buffer)};
        for (int n = 1; n <= r.buffer.lineCount; ++n)
          expected += cli::cellsLine(viewer::renderArticleLine(r.buffer.lines[n], n, view), false);
      }
      compared += r.buffer.lineCount;
      reader::Reader fresh(r.console, r.host);
      driver::CommandLine line;
      line.action = driver::CommandLine::Action::kCat;
      line.operands = {"88", std::to_string(a)};
      ShortOutput out(100000);
      std::string message;
      EXPECT_EQ(cli::runMode(fresh, line, false, out, message), cli::kPrinted) << "article " << a << ": " << message;
      EXPECT_EQ(out.taken, expected) << "article " << a;
    }
    return reader::Next::End;
  });
  f.run();
  EXPECT_GT(articles, 10) << "the long issue lost its headings";
  EXPECT_GT(compared, 1000) << "the articles held next to no lines";
}

// The places --toc and --cat note while they index an issue stay few however many of its lines
// the index looks at: here three million lines that begin with "-" (6 MB, lists or rules of a
// long table) before the last heading. A place for each of them took about 16 bytes (over 50 MB
// of the process's memory); the article after them still prints from its own heading.
TEST(PrintingModes, AnIssueOfManyDashedLinesIndexesInLittleMemory) {
  SampleCollection f;
  std::string text = "Pelliwax Issue 88    1997\r\n=--[Dashes] [Someone]\r\n";
  for (int k = 0; k < 3'000'000; ++k) text += "-\n";
  text += "=--[After] [Someone Else]\r\nthe body after them\r\n\r\n=--[Last] [Me]\r\nend\r\n\r\n";
  f.dir.write("PELLIWAX.088", text);
  text = {};
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  ShortOutput toc(100);
  EXPECT_EQ(f.run({"--toc", "88"}, toc), cli::kPrinted) << f.message;
  EXPECT_EQ(toc.taken, "1\tDashes\tSomeone\n2\tAfter\tSomeone Else\n3\tLast\tMe\n");
  ShortOutput cat(100);
  EXPECT_EQ(f.run({"--cat", "88", "2"}, cat), cli::kPrinted) << f.message;
  EXPECT_EQ(cat.taken, "the body after them\n");
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is in KiB; the process's high-water mark rises only past its earlier peak.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024);
}

TEST(PrintingModes, AnIssueThatCannotBeReadAfterDiscoveryIsAnUnreadableCollection) {
  SampleCollection f;
  int opens = 0;
  f.host.onOpenInput = [&](const std::string& name) {
    if (name.find("PELLIWAX") != std::string::npos && ++opens == 2)
      throw host::HostError(host::error::kFileNotFound, "open input", name);
  };
  ShortOutput out(100);
  EXPECT_EQ(f.run({"--toc", "88"}, out), cli::kUnreadable);
  EXPECT_EQ(f.message, "cannot read the collection: File not found (open input: .\\PELLIWAX.088)");
  EXPECT_EQ(out.taken, "");
  EXPECT_FALSE(f.host.inputOpen());
}

}  // namespace
