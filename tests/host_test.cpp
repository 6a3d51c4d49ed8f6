// The POSIX host services: DOS names, directory search, the text channels, printers and commands.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "host/dos_names.h"
#include "host/host_error.h"
#include "host/posix_host.h"
#include "support/headless.h"
#include "support/pty.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using host::NameKind;
using support::ScopedEnv;
using support::TempDir;

// The error number `action` fails with, or 0 when it does not throw.
template <typename Action>
int errorOf(Action&& action) {
  try {
    action();
  } catch (const host::HostError& e) {
    return e.number();
  }
  return 0;
}

// A host over a fresh temporary directory, with a headless console.
struct HostFixture {
  TempDir dir;
  support::HeadlessBackend backend;
  console::Console console{backend};
  host::PosixHost host{console, dir.path()};

  std::vector<std::string> readAll(const std::string& name) {
    host.openInput(name);
    std::vector<std::string> lines;
    std::string line;
    while (host.readLine(line)) lines.push_back(line);
    host.closeInput();
    return lines;
  }

  std::vector<std::string> findAll(const std::string& pattern) {
    std::vector<std::string> names;
    for (std::string name = host.findFirst(pattern); !name.empty(); name = host.findNext()) names.push_back(name);
    return names;
  }

  void writeScript(const std::string& name, const std::string& body) {
    dir.write(name, "#!/bin/sh\n" + body);
    chmod(dir.file(name).c_str(), 0755);
  }
};

// Whether `program` is installed here, as a file that can be run.
bool runnableHere(const char* program) { return access(program, X_OK) == 0; }

// ---- DOS names ----

TEST(HostDosNames, WildcardsMatchNameAndExtensionSeparatelyOverEightThreeNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"PELLIWAX.*", "PELLIWAX.087", true},
      {"PELLIWAX.*", "pelliwax.087", true},
      {"pelliwax.*", "PELLIWAX.T9T", true},
      {"PELLIWAX.*", "PELLIWAX", true},  // "*" also matches a missing extension
      {"PELLIWAX.*", "PELLIWA.087", false},
      {"PELLIWAX.*", "PELLIWAXX.087", false},  // not 8.3
      {"PELLIWAX.*", "PELLIWAX.0877", false},  // not 8.3
      {"PELLIWAX.0?7", "PELLIWAX.087", true},
      {"PELLIWAX.0?7", "PELLIWAX.088", false},
      {"AB?.TXT", "AB.TXT", true},  // "?" matches the end of the part
      {"?.TXT", "AB.TXT", false},
      {"P*X.087", "PZZ.087", true},  // what follows "*" in its part is not looked at
      {"*", "README", true},
      {"*", "README.TXT", false},  // no dot in the pattern: only names without extension
      {"*.*", "README", true},
      {"*.*", "a.b.c", false},
      {"*.*", "a b.txt", false},
      {"*.*", "FOO.", false},
      {"*.*", ".profile", false},
      {"PXREAD.CFG", "pxread.cfg", true},
      {"PXREAD.CFG", "PXREAD.CF", false},
      {"PELLIWAXES.*", "PELLIWAX.087", true},  // a name part longer than 8 is cut, as DOS does
      {"", "ANY.TXT", true},                   // an empty pattern matches every file ...
      {"", "LONGFILENAME", false},             // ... that is a DOS name
      {"", "x+y.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
  }
}

TEST(HostDosNames, DeviceNamesAreRecognised) {
  struct Case {
    const char* name;
    NameKind kind;
    bool raw;
  };
  const Case cases[] = {
      {"LPT1:", NameKind::kPrinter, false},
      {"lpt9:bin", NameKind::kPrinter, true},
      {"PRN:", NameKind::kPrinter, false},
      {"prn:Bin", NameKind::kPrinter, true},
      {"LPT0:", NameKind::kUnavailableDevice, false},
      {"LPT10:", NameKind::kUnavailableDevice, false},
      {"COM1:", NameKind::kUnavailableDevice, false},
      {"CON:BIN", NameKind::kUnavailableDevice, false},
      {"LPT1:X", NameKind::kFile, false},
      {"C:\\X", NameKind::kFile, false},
      {"C:", NameKind::kFile, false},
      {"X:", NameKind::kFile, false},
      {"LPT1", NameKind::kFile, false},
      {"SAVED.TXT", NameKind::kFile, false},
  };
  for (const Case& c : cases) {
    const host::DeviceName device = host::classifyName(c.name);
    EXPECT_EQ(device.kind, c.kind) << c.name;
    EXPECT_EQ(device.raw, c.raw) << c.name;
  }
}

TEST(HostDosNames, RedirectionsToNulGoToDevNull) {
  const std::pair<const char*, const char*> cases[] = {
      {"cmodtsr song.mod > nul", "cmodtsr song.mod > /dev/null"},
      {"cmodtsr> nul", "cmodtsr> /dev/null"},
      {"a >nul", "a >/dev/null"},
      {"a >> NUL", "a >> /dev/null"},
      {"a 2>nul", "a 2>/dev/null"},
      {"a > Nul 2>&1", "a > /dev/null 2>&1"},
      {"a >nul|b <nul", "a >/dev/null|b </dev/null"},
      {"a > nullfile", "a > nullfile"},
      {"a > nul.txt", "a > nul.txt"},
      {"echo nul > x", "echo nul > x"},
      {"a >", "a >"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(host::rewriteNulRedirections(line), expected) << line;
}

// The lines the host starts without /bin/sh, and the words it passes; every other line is the
// shell's to run.
TEST(HostDosNames, SimpleCommandsAreSplitAsTheShellSplitsThem) {
  using Words = std::vector<std::string>;
  struct Case {
    std::string line;
    std::optional<Words> words;  // nothing: the shell runs the line
    bool toNul = false;
  };
  const Case cases[] = {
      {"cmodtsr", Words{"cmodtsr"}},
      {"cmodtsr> nul", Words{"cmodtsr"}, true},
      {"cmodtsr x>nul", Words{"cmodtsr", "x"}, true},
      {"cmodtsr 'x'> nul", std::nullopt},
      {"cmodtsr 1> nul", std::nullopt},
      {"cmodtsr " + host::shellWord("intro.mod") + " > nul", Words{"cmodtsr", "intro.mod"}, true},
      {"cmodtsr " + host::shellWord("DON'T.MOD") + " >>NUL", Words{"cmodtsr", "DON'T.MOD"}, true},
      {"cmodtsr " + host::shellWord("R&B $x `y` ;|*.MOD"), Words{"cmodtsr", "R&B $x `y` ;|*.MOD"}},
      {"  curl -s -O ftp://ftp.example.org'/pub/a b.zip'\t",
       Words{"curl", "-s", "-O", "ftp://ftp.example.org/pub/a b.zip"}},
      {"mail -s Pelliwax '' x=y a\\b", Words{"mail", "-s", "Pelliwax", "", "x=y", "ab"}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"> nul", std::nullopt},
      {"a > nul b", std::nullopt},
      {"a 2>nul", std::nullopt},
      {"a > out.txt", std::nullopt},
      {"a < nul", std::nullopt},
      {"a | b", std::nullopt},
      {"a; b", std::nullopt},
      {"a && b", std::nullopt},
      {"a $HOME", std::nullopt},
      {"a \"b\"", std::nullopt},
      {"a *.mod", std::nullopt},
      {"a ~/x", std::nullopt},
      {"a #remark", std::nullopt},
      {"a 'open", std::nullopt},
      {"a b\\", std::nullopt},
      {"a\nb", std::nullopt},
      {"X=1 a", std::nullopt},
      {"'a' b", std::nullopt},
      {"cd /tmp", std::nullopt},
      {"exit 7", std::nullopt},
      {"echo hello", std::nullopt},
      {"read -r _", std::nullopt},
      {"if", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<host::SimpleCommand> command = host::simpleCommand(c.line);
    ASSERT_EQ(command.has_value(), c.words.has_value()) << c.line;
    if (!command) continue;
    EXPECT_EQ(command->words, *c.words) << c.line;
    EXPECT_EQ(command->outputToNul, c.toNul) << c.line;
  }
}

TEST(HostDosNames, PathsMapToPosixAndOnlyDriveCExists) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {".\\PELLIWAX.087", "./PELLIWAX.087"},
      {"ISSUES\\OLD\\", "ISSUES/OLD/"},
      {"C:\\ISSUES\\", "/ISSUES/"},
      {"c:\\", "/"},
      {"C:", "/"},
      {"C:ISSUES", "/ISSUES"},
      {"D:\\ISSUES", std::nullopt},
      {"a:", std::nullopt},
  };
  for (const auto& [dos, posix] : cases) EXPECT_EQ(host::toPosixPath(dos), posix) << dos;
}

TEST(HostDosNames, PatternsSplitAfterTheLastSeparator) {
  const struct {
    const char* pattern;
    const char* directory;
    const char* name;
  } cases[] = {
      {"C:\\X\\PELLIWAX.*", "C:\\X\\", "PELLIWAX.*"},
      {".\\PELLIWAX.*", ".\\", "PELLIWAX.*"},
      {"PXREAD.CFG", "", "PXREAD.CFG"},
      {"two\\", "two\\", ""},
      {"C:PELLIWAX.*", "C:", "PELLIWAX.*"},
  };
  for (const auto& c : cases) {
    const host::PatternParts parts = host::splitPattern(c.pattern);
    EXPECT_EQ(parts.directory, c.directory) << c.pattern;
    EXPECT_EQ(parts.name, c.name) << c.pattern;
  }
}

// ---- Directory search ----

TEST(HostFindFiles, OrdinaryEightThreeFilesInFoldedNameOrder) {
  HostFixture f;
  for (const char* name : {"PELLIWAX.150", "pelliwax.087", "PELLIWAX.TXT", "PELLIWAX", "OTHER.087", "PELLIWAX.LONG"}) {
    f.dir.write(name, "x");
  }
  f.dir.mkdir("PELLIWAX.DIR");
  f.dir.write(".PELLIWAX", "hidden");
  EXPECT_EQ(f.findAll("PELLIWAX.*"),
            (std::vector<std::string>{"PELLIWAX", "pelliwax.087", "PELLIWAX.150", "PELLIWAX.TXT"}));
  EXPECT_EQ(f.host.findNext(), "") << "stays empty after the last match";
  EXPECT_EQ(f.findAll(""),
            (std::vector<std::string>{"OTHER.087", "PELLIWAX", "pelliwax.087", "PELLIWAX.150", "PELLIWAX.TXT"}));
  EXPECT_EQ(f.findAll("pxread.cfg"), std::vector<std::string>{});
}

TEST(HostFindFiles, DirectoriesAreFoundCaseInsensitivelyAndMissingOnesGiveNothing) {
  HostFixture f;
  f.dir.mkdir("Issues");
  f.dir.write("Issues/PELLIWAX.087", "x");
  EXPECT_EQ(f.findAll("ISSUES\\PELLIWAX.*"), std::vector<std::string>{"PELLIWAX.087"});
  EXPECT_EQ(f.findAll(".\\issues\\"), std::vector<std::string>{"PELLIWAX.087"});
  EXPECT_EQ(f.findAll("nowhere\\PELLIWAX.*"), std::vector<std::string>{});

  std::string absolute = "C:" + f.dir.path() + "/issues/pelliwax.*";
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  EXPECT_EQ(f.findAll(absolute), std::vector<std::string>{"PELLIWAX.087"});

  EXPECT_EQ(errorOf([&] { f.host.findFirst("D:\\PELLIWAX.*"); }), host::error::kDeviceUnavailable);
  EXPECT_EQ(errorOf([&] { f.host.findFirst("Q:PELLIWAX.*"); }), host::error::kDeviceUnavailable);
}

TEST(HostFindFiles, APlainNameFindsAnyFileOfThatNameWildcardsOnlyEightThreeNames) {
  HostFixture f;
  f.dir.mkdir("Music");
  f.dir.mkdir("adir.mod");
  for (const char* name : {"lantern_waltz.mod", "Long Name.Song.xm", "INTRO.MOD", "Music/Theme.S3M", ".Hidden.mod"}) {
    f.dir.write(name, "x");
  }
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"LANTERN_WALTZ.MOD", {"lantern_waltz.mod"}},
      {"long name.song.xm", {"Long Name.Song.xm"}},
      {"intro.mod", {"INTRO.MOD"}},
      {"music\\theme.s3m", {"Theme.S3M"}},
      {".hidden.mod", {".Hidden.mod"}},
      {"adir.mod", {}},  // a directory is no file
      {"lantern_waltz.mo", {}},
      {"*.mod", {"INTRO.MOD"}},
      {"lantern_*.mod", {}},
      {"LANTERN?WALTZ.MOD", {}},
      {"*.xm", {}},
  };
  for (const auto& [pattern, names] : cases) EXPECT_EQ(f.findAll(pattern), names) << pattern;
}

// ---- Input channel ----

TEST(HostInputChannel, LinesAreCutAtLineFeeds) {
  const std::string chunk(64 * 1024 - 1, 'a');  // the input is read in chunks of 64 KiB
  std::string everyByte;
  for (int b = 0; b < 256; ++b) {
    if (b != '\n' && b != 26) everyByte += static_cast<char>(b);
  }
  const struct {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"LF ends", "a\nb\n", {"a", "b"}},
      {"CR LF ends", "a\r\nb\r\n", {"a", "b"}},
      {"only one CR is dropped", "a\r\r\n", {"a\r"}},
      {"lone CR kept", "a\rb\n", {"a\rb"}},
      {"last line without LF", "a\nlast", {"a", "last"}},
      {"last line with a CR and no LF", "a\r", {"a\r"}},
      {"empty lines", "\n\n", {"", ""}},
      {"Ctrl-Z ends the file", std::string("a\nb\x1a") + "c\n", {"a", "b"}},
      {"Ctrl-Z first", std::string("\x1a") + "x\n", {}},
      {"Ctrl-Z after the last line", "a\r\n\x1a", {"a"}},
      {"nothing after Ctrl-Z is read", std::string("a\n\x1a") + std::string(100000, 'x') + "\n", {"a"}},
      {"CR and LF in different chunks", chunk + "\r\nb", {chunk, "b"}},
      {"LF ends the first chunk", chunk + "\n", {chunk}},
      {"line longer than a chunk", std::string(150000, 'x') + "\ny", {std::string(150000, 'x'), "y"}},
      {"every byte but LF and Ctrl-Z", everyByte + "\n" + everyByte, {everyByte, everyByte}},
  };
  for (const auto& c : cases) {
    HostFixture f;
    f.dir.write("IN.TXT", c.bytes);
    f.host.openInput("IN.TXT");
    EXPECT_EQ(f.host.endOfInput(), c.lines.empty()) << c.label;
    std::vector<std::string> lines;
    std::string line = "stale";
    while (f.host.readLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.label;
    EXPECT_TRUE(f.host.endOfInput()) << c.label;
    EXPECT_FALSE(f.host.readLine(line)) << c.label;
    EXPECT_EQ(line, "") << c.label;
    f.host.closeInput();
    EXPECT_FALSE(f.host.inputOpen()) << c.label;
    // Lines viewed in the buffer are the lines read.
    f.host.openInput("IN.TXT");
    std::vector<std::string> viewed;
    for (std::string_view view; f.host.viewLine(view);) viewed.emplace_back(view);
    EXPECT_EQ(viewed, c.lines) << c.label;
    f.host.closeInput();
    // Lines viewed in runs, split as readLine splits them (a line at a time where the host shows
    // no run), are the lines read, and each run ends where a line ends.
    f.host.openInput("IN.TXT");
    std::vector<std::string> inRuns;
    for (;;) {
      std::string_view run;
      if (f.host.viewLines(run)) {
        EXPECT_TRUE(run.back() == '\n' || f.host.inputOffset() + run.size() == c.bytes.find('\x1a') ||
                    f.host.inputOffset() + run.size() == c.bytes.size())
            << c.label;
        f.host.passInput(run.size());
        while (!run.empty()) {
          const std::size_t end = run.find('\n');
          std::string_view piece = run.substr(0, end);
          if (end != std::string_view::npos && piece.ends_with('\r')) piece.remove_suffix(1);
          inRuns.emplace_back(piece);
          run.remove_prefix(end == std::string_view::npos ? run.size() : end + 1);
        }
        continue;
      }
      std::string_view view;
      if (!f.host.viewLine(view)) break;
      inRuns.emplace_back(view);
    }
    EXPECT_EQ(inRuns, c.lines) << c.label;
    f.host.closeInput();
    // Passing over the first k lines leaves the lines after them, as reading them would.
    for (std::size_t k = 0; k <= c.lines.size() + 1; ++k) {
      f.host.openInput("IN.TXT");
      EXPECT_EQ(f.host.skipLines(static_cast<int>(k)), k <= c.lines.size()) << c.label << ", " << k;
      std::vector<std::string> rest;
      while (f.host.readLine(line)) rest.push_back(line);
      const std::size_t from = std::min(k, c.lines.size());
      EXPECT_EQ(rest, std::vector<std::string>(c.lines.begin() + static_cast<std::ptrdiff_t>(from), c.lines.end()))
          << c.label << ", " << k;
      f.host.closeInput();
    }
    // The place of each line, noted before it is viewed or read, brings the channel back to it:
    // reopened and set there, it reads the lines from that one on.
    std::vector<std::uint64_t> places;
    f.host.openInput("IN.TXT");
    for (std::string_view view;;) {
      places.push_back(f.host.inputOffset());
      if (!f.host.viewLine(view)) break;
    }
    f.host.closeInput();
    ASSERT_EQ(places.size(), c.lines.size() + 1) << c.label;
    f.host.openInput("IN.TXT");
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
      EXPECT_EQ(f.host.inputOffset(), places[k]) << c.label << ", line " << k + 1 << " read";
      f.host.readLine(line);
    }
    f.host.closeInput();
    for (std::size_t k = 0; k < places.size(); ++k) {
      f.host.openInput("IN.TXT");
      f.host.skipLines(1);  // the buffer holds something to drop
      f.host.seekInput(places[k]);
      std::vector<std::string> rest;
      while (f.host.readLine(line)) rest.push_back(line);
      EXPECT_EQ(rest, std::vector<std::string>(c.lines.begin() + static_cast<std::ptrdiff_t>(k), c.lines.end()))
          << c.label << ", from the place of line " << k + 1;
      f.host.closeInput();
    }
    // The text read whole is the file up to its Ctrl-Z, whatever the string held before; after a
    // line, it is the rest.
    const std::string text = c.bytes.substr(0, c.bytes.find('\x1a'));
    for (const std::string& stale : {std::string(), std::string(200000, '#')}) {
      f.host.openInput("IN.TXT");
      std::string whole = stale;
      EXPECT_EQ(f.host.readText(whole), !text.empty()) << c.label;
      EXPECT_EQ(whole, text) << c.label << ", " << stale.size() << " bytes held before";
      EXPECT_TRUE(f.host.endOfInput()) << c.label;
      f.host.closeInput();
    }
    // Read whole without the channel, and through it as a host without threads reads: the same.
    for (const std::string& stale : {std::string(), std::string(200000, '#'), std::string(8, '#')}) {
      std::string whole = stale;
      f.host.readWholeText("IN.TXT", whole);
      EXPECT_EQ(whole, text) << c.label << ", whole, " << stale.size() << " bytes held before";
      whole = stale;
      f.host.Host::readWholeText("IN.TXT", whole);
      EXPECT_EQ(whole, text) << c.label << ", whole through the channel, " << stale.size() << " bytes held before";
      EXPECT_FALSE(f.host.inputOpen()) << c.label;
    }
    f.host.openInput("IN.TXT");
    f.host.readLine(line);
    std::string rest = "stale";
    f.host.readText(rest);
    const std::size_t lineEnd = text.find('\n');
    EXPECT_EQ(rest, lineEnd == std::string::npos ? "" : text.substr(lineEnd + 1)) << c.label;
    f.host.closeInput();
  }
}

TEST(HostInputChannel, APlacePastTheEndOfAFileThatShrankEndsTheInput) {
  HostFixture f;
  f.dir.write("IN.TXT", "one\ntwo\nthree\n");
  f.host.openInput("IN.TXT");
  std::string line;
  f.host.readLine(line);
  f.host.readLine(line);
  const std::uint64_t third = f.host.inputOffset();
  EXPECT_EQ(third, 8u);
  f.host.closeInput();
  f.dir.write("IN.TXT", "one\n");
  f.host.openInput("IN.TXT");
  f.host.seekInput(third);
  EXPECT_TRUE(f.host.endOfInput());
  EXPECT_FALSE(f.host.readLine(line));
  f.host.closeInput();
}

TEST(HostInputChannel, CountsTheBytesReadAndReopens) {
  HostFixture f;
  f.dir.write("A.TXT", "one\ntwo\n");
  f.dir.write("B.TXT", "three\n");
  EXPECT_EQ(f.readAll("A.TXT"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(f.readAll("b.txt"), std::vector<std::string>{"three"});
  EXPECT_EQ(f.host.bytesRead(), 14u);
  f.host.closeInput();  // closing a closed channel does nothing
  EXPECT_FALSE(f.host.inputOpen());
}

TEST(HostInputChannel, NamesAreOpenedCaseInsensitively) {
  HostFixture f;
  f.dir.mkdir("Sub");
  f.dir.write("Sub/MiXed.Txt", "found\n");
  EXPECT_EQ(f.readAll("sub\\MIXED.TXT"), std::vector<std::string>{"found"});
  EXPECT_EQ(f.readAll(".\\SUB\\mixed.txt"), std::vector<std::string>{"found"});
}

TEST(HostInputChannel, FailingOpensGiveTheirErrorNumbers) {
  namespace error = host::error;
  const std::pair<const char*, int> cases[] = {
      {"MISSING.TXT", error::kFileNotFound},
      {"nowhere\\X.TXT", error::kPathNotFound},
      {"FILE.TXT\\X.TXT", error::kPathNotFound},
      {"", error::kBadFileName},
      {"*.TXT", error::kBadFileName},
      {"SUBDIR", error::kPathFileAccess},
      {"D:\\X.TXT", error::kDeviceUnavailable},
      {"COM1:", error::kDeviceUnavailable},
  };
  for (const auto& [name, number] : cases) {
    HostFixture f;
    f.dir.mkdir("SUBDIR");
    f.dir.write("FILE.TXT", "x");
    EXPECT_EQ(errorOf([&] { f.host.openInput(name); }), number) << name;
    EXPECT_FALSE(f.host.inputOpen()) << name;
    std::string text = "stale";
    EXPECT_EQ(errorOf([&] { f.host.readWholeText(name, text); }), number) << name << ", whole";
    EXPECT_EQ(errorOf([&] { f.host.Host::readWholeText(name, text); }), number) << name << ", through the channel";
    EXPECT_FALSE(f.host.inputOpen()) << name;
  }
}

TEST(HostInputChannel, AWholeReadLeavesTheChannelAsItWas) {
  HostFixture f;
  f.dir.write("A.TXT", "one\ntwo\n");
  f.dir.write("B.TXT", "bee\r\n");
  f.host.openInput("A.TXT");
  std::string line;
  ASSERT_TRUE(f.host.readLine(line));
  std::string whole;
  f.host.readWholeText("b.txt", whole);
  EXPECT_EQ(whole, "bee\r\n");
  EXPECT_TRUE(f.host.inputOpen());
  ASSERT_TRUE(f.host.readLine(line));
  EXPECT_EQ(line, "two");
}

TEST(HostInputChannel, WholeFilesAreReadFromManyThreadsAtOnce) {
  HostFixture f;
  ASSERT_GT(f.host.wholeTextReaders(), 1);
  constexpr int kFiles = 12;
  constexpr int kThreads = 6;
  std::vector<std::string> expected;
  for (int n = 0; n < kFiles; ++n) {
    std::string bytes(static_cast<std::size_t>(n) * 37'000 + 5, static_cast<char>('a' + n));
    if (n % 4 == 3) bytes[bytes.size() / 2] = '\x1a';
    f.dir.write("F" + std::to_string(n) + ".TXT", bytes);
    expected.push_back(bytes.substr(0, bytes.find('\x1a')));
  }
  // Each thread reads every file several times, starting at a file of its own, into one string.
  std::vector<std::vector<std::string>> read(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::string text;
      for (int k = 0; k < 4 * kFiles; ++k) {
        const int n = (t + k) % kFiles;
        f.host.readWholeText("f" + std::to_string(n) + ".txt", text);
        read[static_cast<std::size_t>(t)].push_back(text == expected[static_cast<std::size_t>(n)] ? "same" : text);
      }
    });
  for (std::thread& t : threads) t.join();
  for (const std::vector<std::string>& texts : read) EXPECT_EQ(texts, std::vector<std::string>(4 * kFiles, "same"));
}

TEST(HostInputChannel, OpeningASecondFileIsRefused) {
  HostFixture f;
  f.dir.write("A.TXT", "a\n");
  f.host.openInput("A.TXT");
  EXPECT_EQ(errorOf([&] { f.host.openInput("A.TXT"); }), host::error::kFileAlreadyOpen);
  EXPECT_TRUE(f.host.inputOpen());
}

TEST(HostInputChannel, UnreadableFileIsAnAccessError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  HostFixture f;
  f.dir.write("LOCKED.TXT", "x");
  chmod(f.dir.file("LOCKED.TXT").c_str(), 0);
  EXPECT_EQ(errorOf([&] { f.host.openInput("LOCKED.TXT"); }), host::error::kPathFileAccess);
}

// ---- Output channel ----

TEST(HostOutputChannel, FilesGetLineFeedsAndAreEmptiedFirst) {
  HostFixture f;
  f.dir.write("SAVED.TXT", std::string(1000, 'o'));
  f.host.openOutput("saved.txt");  // the existing file, whatever its case
  for (const char* line : {"one", "", "three\r"}) f.host.writeLine(line);
  f.host.closeOutput();
  EXPECT_EQ(f.dir.read("SAVED.TXT"), "one\n\nthree\r\n");
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("saved.txt")));

  // Beyond the output chunk, every byte arrives in order.
  std::string expected;
  f.host.openOutput("BIG.TXT");
  for (int i = 0; i < 3000; ++i) {
    const std::string line = std::to_string(i) + std::string(40, static_cast<char>('a' + i % 26));
    f.host.writeLine(line);
    expected += line + "\n";
  }
  f.host.closeOutput();
  EXPECT_EQ(f.dir.read("BIG.TXT"), expected);
}

TEST(HostOutputChannel, FailuresGiveTheirErrorNumbers) {
  namespace error = host::error;
  const std::pair<const char*, int> cases[] = {
      {"nowhere\\X.TXT", error::kPathNotFound},
      {"SUBDIR", error::kPathFileAccess},
      {"", error::kBadFileName},
      {"D:\\X.TXT", error::kDeviceUnavailable},
      {"COM1:", error::kDeviceUnavailable},
      {"LPT0:", error::kDeviceUnavailable},
  };
  for (const auto& [name, number] : cases) {
    HostFixture f;
    f.dir.mkdir("SUBDIR");
    EXPECT_EQ(errorOf([&] { f.host.openOutput(name); }), number) << name;
  }

  HostFixture f;
  f.host.openOutput("ONE.TXT");
  EXPECT_EQ(errorOf([&] { f.host.openOutput("TWO.TXT"); }), error::kFileAlreadyOpen);
  f.host.closeOutput();

  f.host.openOutput("C:\\dev\\full");  // a device that is always full
  f.host.writeLine("x");
  EXPECT_EQ(errorOf([&] { f.host.closeOutput(); }), error::kDiskFull);

  // A named pipe that nobody reads is unavailable at once; one that is read gets the lines.
  ASSERT_EQ(mkfifo(f.dir.file("PIPE").c_str(), 0644), 0);
  EXPECT_EQ(errorOf([&] { f.host.openOutput("PIPE"); }), error::kDeviceUnavailable);
  const int reader = open(f.dir.file("PIPE").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  f.host.openOutput("PIPE");
  f.host.writeLine("through");
  f.host.closeOutput();
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 8);
  EXPECT_STREQ(got, "through\n");
  close(reader);
}

// ---- Output channel: whose file a save may replace, and how ----

struct User {
  uid_t uid;
  gid_t gid;
};

// The user the protection checks act as: "nobody" when the tests run as root, whom no protection
// stops, else the user running them.
std::optional<User> unprivilegedUser() {
  if (geteuid() != 0) return User{geteuid(), getegid()};
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return User{entry->pw_uid, entry->pw_gid};
}

// Runs `body` in a child process that is `user` (root becomes it first; anyone else is it
// already). `body` returns what went wrong, "" when nothing did; that text comes back through a
// pipe. The child leaves with _exit, so that nothing of the parent's (its temporary directories)
// is cleaned up twice.
std::string runAs(const User& user, const std::function<std::string()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    std::string report;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)) {
      report = "cannot become the unprivileged user";
    } else {
      try {
        report = body();
      } catch (const std::exception& e) {
        report = e.what();
      }
    }
    [[maybe_unused]] const ssize_t written = write(ends[1], report.data(), report.size());
    _exit(0);
  }
  close(ends[1]);
  std::string report;
  char buffer[256];
  for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(count));
  }
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) report += " (the child died)";
  return report;
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) ADD_FAILURE() << "no " << path;
  return info;
}

// Saves "new" as `name`; the error number, 0 when the save worked.
int saveNew(host::PosixHost& h, const std::string& name) {
  return errorOf([&] {
    h.openOutput(name);
    h.writeLine("new");
    h.closeOutput();
  });
}

// A directory the unprivileged user owns (as root: given to them), where root can still make
// files of other owners.
struct ProtectionFixture : HostFixture {
  explicit ProtectionFixture(const User& u) : user(u) {
    chmod(dir.path().c_str(), 0755);
    own(dir.path(), user.uid, user.gid, 0755);
  }
  ~ProtectionFixture() {
    // A directory the user may not write keeps its files from being removed by that user.
    for (const std::string& locked : lockedDirectories) chmod(locked.c_str(), 0755);
  }
  ProtectionFixture(const ProtectionFixture&) = delete;
  ProtectionFixture& operator=(const ProtectionFixture&) = delete;

  // A file holding "old", of `uid`:`gid` with `mode`.
  void file(const std::string& name, uid_t uid, gid_t gid, mode_t mode) {
    dir.write(name, "old\n");
    own(dir.file(name), uid, gid, mode);
  }
  void lockedDirectory(const std::string& name) {
    dir.mkdir(name);
    own(dir.file(name), user.uid, user.gid, 0755);
    lockedDirectories.push_back(dir.file(name));
  }
  void lock() {
    for (const std::string& locked : lockedDirectories) chmod(locked.c_str(), 0555);
  }
  static void own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    if (geteuid() == 0 && chown(path.c_str(), uid, gid) != 0) ADD_FAILURE() << "cannot chown " << path;
    chmod(path.c_str(), mode);
  }

  User user;
  std::vector<std::string> lockedDirectories;
  const bool root = geteuid() == 0;  // only root can make files of another user
};

TEST(HostOutputChannel, AFileTheUserMayNotWriteIsRefusedAndKeptAsItWas) {
  const std::optional<User> user = unprivilegedUser();
  if (!user) GTEST_SKIP() << "no unprivileged user to run as";
  ProtectionFixture f(*user);
  f.file("RO.TXT", user->uid, user->gid, 0444);
  std::vector<std::string> names{"RO.TXT", "LOCKED\\NEW.TXT"};
  if (f.root) {
    f.file("THEIRS.TXT", 0, 0, 0644);  // another user's, in the user's own directory
    names.emplace_back("THEIRS.TXT");
  }
  f.lockedDirectory("LOCKED");
  f.lock();
  const std::string report = runAs(*user, [&] {
    std::string wrong;
    for (const std::string& name : names) {
      const int number = saveNew(f.host, name);
      if (number != host::error::kPathFileAccess) wrong += name + " gave " + std::to_string(number) + "; ";
    }
    return wrong;
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(f.dir.read("RO.TXT"), "old\n");
  EXPECT_EQ(statOf(f.dir.file("RO.TXT")).st_mode & 07777, 0444u);
  if (f.root) {
    EXPECT_EQ(f.dir.read("THEIRS.TXT"), "old\n");
    EXPECT_EQ(statOf(f.dir.file("THEIRS.TXT")).st_uid, 0u) << "the file still belongs to its owner";
  }
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("LOCKED/NEW.TXT")));
  for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("pxread"), std::string::npos) << entry.path();
}

// Writing beside the file and renaming would make a new file: of the user, in the user's group,
// alone. Where that changes who owns the file or cuts a hard link, or cannot be done, the file is
// written in place: its inode, owner, group, mode and links stay.
TEST(HostOutputChannel, WhereARenameWouldChangeTheFileItIsWrittenInPlace) {
  const std::optional<User> user = unprivilegedUser();
  if (!user) GTEST_SKIP() << "no unprivileged user to run as";
  ProtectionFixture f(*user);
  struct Case {
    std::string name;  // as saved
    std::string path;  // in the directory
    std::string why;
  };
  std::vector<Case> cases;
  f.file("HARD1.TXT", user->uid, user->gid, 0644);
  link(f.dir.file("HARD1.TXT").c_str(), f.dir.file("HARD2.TXT").c_str());
  cases.push_back({"HARD1.TXT", "HARD1.TXT", "a hard link"});
  f.lockedDirectory("LOCKED");
  f.file("LOCKED/MINE.TXT", user->uid, user->gid, 0644);
  cases.push_back({"LOCKED\\MINE.TXT", "LOCKED/MINE.TXT", "in a directory the user may not write"});
  if (f.root) {
    f.file("SHARED.TXT", 0, 0, 0666);
    cases.push_back({"SHARED.TXT", "SHARED.TXT", "another user's file that the user may write"});
    f.file("GROUP.TXT", user->uid, 0, 0664);
    cases.push_back({"GROUP.TXT", "GROUP.TXT", "the user's file in a group the user is not in"});
  }
  std::vector<struct stat> before;
  for (const Case& c : cases) before.push_back(statOf(f.dir.file(c.path)));
  f.lock();
  const std::string report = runAs(*user, [&] {
    std::string wrong;
    for (const Case& c : cases) {
      if (const int number = saveNew(f.host, c.name)) wrong += c.why + ": error " + std::to_string(number) + "; ";
    }
    return wrong;
  });
  EXPECT_EQ(report, "");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const struct stat after = statOf(f.dir.file(c.path));
    EXPECT_EQ(f.dir.read(c.path), "new\n") << c.why;
    EXPECT_EQ(after.st_ino, before[i].st_ino) << c.why;
    EXPECT_EQ(after.st_uid, before[i].st_uid) << c.why;
    EXPECT_EQ(after.st_gid, before[i].st_gid) << c.why;
    EXPECT_EQ(after.st_mode, before[i].st_mode) << c.why;
    EXPECT_EQ(after.st_nlink, before[i].st_nlink) << c.why;
  }
  EXPECT_EQ(f.dir.read("HARD2.TXT"), "new\n") << "the twin of a hard link shows the new text";
}

// The user's own file, alone, in the user's directory and group, is still replaced whole, with
// its mode.
TEST(HostOutputChannel, TheUsersOwnFileIsReplacedWithItsMode) {
  HostFixture f;
  f.dir.write("OWN.TXT", "old\n");
  chmod(f.dir.file("OWN.TXT").c_str(), 0640);
  const ino_t inode = statOf(f.dir.file("OWN.TXT")).st_ino;
  EXPECT_EQ(saveNew(f.host, "OWN.TXT"), 0);
  EXPECT_EQ(f.dir.read("OWN.TXT"), "new\n");
  const struct stat after = statOf(f.dir.file("OWN.TXT"));
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, inode) << "written beside and renamed over it";
}

// A printer is fed through `lp`, found on PATH; the tests put their own `lp` there.
struct PrinterFixture : HostFixture {
  PrinterFixture() { dir.mkdir("bin"); }
  void fakeLp(const std::string& body) { writeScript("bin/lp", body); }
  ScopedEnv path{"PATH", dir.file("bin")};
};

TEST(HostPrinter, LinesGoToLpWithCarriageReturns) {
  PrinterFixture f;
  f.fakeLp("echo \"$*\" > " + f.dir.file("args") + "\n/bin/cat > " + f.dir.file("printed") + "\n");
  f.host.openOutput("LPT1:");
  f.host.writeLine("first");
  f.host.writeLine("second");
  f.host.closeOutput();
  EXPECT_EQ(f.dir.read("printed"), "first\r\nsecond\r\n");
  EXPECT_EQ(f.dir.read("args"), "\n");

  f.host.openOutput("prn:bin");
  f.host.writeLine("raw");
  f.host.closeOutput();
  EXPECT_EQ(f.dir.read("printed"), "raw\r\n");
  EXPECT_EQ(f.dir.read("args"), "-o raw\n");
}

TEST(HostPrinter, WithoutLpThePrinterIsUnavailable) {
  PrinterFixture f;  // PATH holds only an empty directory
  EXPECT_EQ(errorOf([&] { f.host.openOutput("LPT1:"); }), host::error::kDeviceUnavailable);
  f.host.openOutput("NEXT.TXT");  // the channel is free again
  f.host.closeOutput();
}

TEST(HostPrinter, AFailingLpIsADeviceError) {
  PrinterFixture f;
  f.fakeLp("/bin/cat > /dev/null\nexit 3\n");
  f.host.openOutput("LPT2:");
  f.host.writeLine("x");
  EXPECT_EQ(errorOf([&] { f.host.closeOutput(); }), host::error::kDeviceIo);

  // An lp that goes away without reading breaks the pipe: an error number, not SIGPIPE.
  f.fakeLp("exit 0\n");
  f.host.openOutput("LPT2:");
  EXPECT_EQ(errorOf([&] {
              for (int i = 0; i < 20000; ++i) f.host.writeLine(std::string(100, 'x'));
              f.host.closeOutput();
            }),
            host::error::kDeviceIo);
  f.host.openOutput("AFTER.TXT");
  f.host.closeOutput();
}

// ---- Commands ----

TEST(HostShell, RunsTheWholeLineInTheBaseDirectoryWithNulRedirected) {
  HostFixture f;
  const std::string word(200, 'w');  // longer than a DOS command line
  f.host.shell("echo " + word + " > out.txt");
  EXPECT_EQ(f.dir.read("out.txt"), word + "\n");
  f.host.shell("echo quiet > NUL");
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("NUL")));
  f.host.shell("exit 7");  // a command that fails is not noticed
}

TEST(HostShell, TheTerminalIsHandedOverOnlyForCommandsOnTheVisiblePage) {
  HostFixture f;
  f.host.shell("true");
  EXPECT_EQ(f.backend.handOvers, 0) << "line mode: nothing to hand over";
  f.console.clear();
  f.host.shell("true");
  EXPECT_EQ(f.backend.handOvers, 1);
  EXPECT_EQ(f.backend.takeBacks, 1);

  f.console.pages(1, 0);  // drawing on the hidden page: the command must not show anything
  // The shell itself tests its standard descriptors (through fd 3, so that they stay as given).
  f.host.shell("exec 3> fds.txt; for n in 0 1 2; do [ /proc/self/fd/$n -ef /dev/null ] && echo $n >&3; done");
  EXPECT_EQ(f.dir.read("fds.txt"), "0\n1\n2\n");
  EXPECT_EQ(f.backend.handOvers, 1);
}

TEST(HostShell, SilentCommandsKeepTheTerminalAndWriteNowhere) {
  HostFixture f;
  const std::string probe =
      "exec 3> fds.txt; for n in 0 1 2; do [ /proc/self/fd/$n -ef /dev/null ] && echo $n >&3; done";
  f.host.shellSilently(probe);  // line mode, before the first full-screen drawing
  EXPECT_EQ(f.dir.read("fds.txt"), "0\n1\n2\n");
  f.console.clear();  // full screen, on the visible page
  f.dir.remove("fds.txt");
  f.host.shellSilently(probe);
  EXPECT_EQ(f.dir.read("fds.txt"), "0\n1\n2\n");
  EXPECT_EQ(f.backend.handOvers, 0) << "the terminal stays with the reader";
}

// Child commands find programs in the reader's own directory when their PATH has none.
TEST(HostShell, TheCommandDirectoryComesLastInTheChildsPath) {
  HostFixture f;
  f.dir.mkdir("first");
  f.dir.mkdir("beside");
  f.writeScript("beside/tool", "echo beside > " + f.dir.file("ran") + "\n");
  f.writeScript("beside/other", "echo beside > " + f.dir.file("ran") + "\n");
  f.writeScript("first/other", "echo first > " + f.dir.file("ran") + "\n");
  f.host.addCommandDirectory(f.dir.file("beside"));
  {
    ScopedEnv path("PATH", f.dir.file("first") + ":/usr/bin:/bin");
    f.host.shell("tool");
    EXPECT_EQ(f.dir.read("ran"), "beside\n");
    f.host.shell("other");
    EXPECT_EQ(f.dir.read("ran"), "first\n") << "the user's PATH is searched first";
    f.host.shell("echo \"$PATH\" > path.txt");
    EXPECT_EQ(f.dir.read("path.txt"), f.dir.file("first") + ":/usr/bin:/bin:" + f.dir.file("beside") + "\n");
    ScopedEnv already("PATH", f.dir.file("beside") + ":/bin");
    f.host.shell("echo \"$PATH\" > path.txt");
    EXPECT_EQ(f.dir.read("path.txt"), f.dir.file("beside") + ":/bin\n") << "a directory already there is not added";
  }
  {
    ScopedEnv restored("PATH", "");
    unsetenv("PATH");  // the reader has no PATH: the child gets the system's, then the directory
    f.dir.remove("ran");
    f.host.shell("tool; echo \"$PATH\" > path.txt");
  }
  EXPECT_EQ(f.dir.read("ran"), "beside\n");
  const std::string path = f.dir.read("path.txt");
  EXPECT_NE(path.find("/bin:"), std::string::npos) << path;
  EXPECT_TRUE(path.ends_with(":" + f.dir.file("beside") + "\n")) << path;
}

// A silent program started directly (the music player) is left to finish on its own, but the next
// command, and the end of the host, wait for it: commands still run one after the other.
TEST(HostShell, ASilentProgramFinishesBeforeTheNextCommandStarts) {
  HostFixture f;
  f.dir.mkdir("bin");
  f.writeScript("bin/slow", "sleep 0.3; echo \"$1\" >> " + f.dir.file("order.txt") + "\n");
  ScopedEnv path("PATH", f.dir.file("bin") + ":/usr/bin:/bin");
  f.host.shellSilently("slow first > nul");
  f.host.shellSilently("slow second > nul");
  f.host.shell("echo third >> order.txt");
  EXPECT_EQ(f.dir.read("order.txt"), "first\nsecond\nthird\n");
  {
    host::PosixHost ending(f.console, f.dir.path());
    ending.shellSilently("slow last > nul");
  }
  EXPECT_EQ(f.dir.read("order.txt"), "first\nsecond\nthird\nlast\n") << "the host's end waits for it";
}

// The state letter of process `pid` from /proc ('Z' for a zombie), or 0 when there is no such
// process.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');  // the name in brackets may hold blanks
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// A music player that has ended is reaped while the reader goes on, with no further command run:
// it must not stay a zombie until the next music key.
TEST(HostShell, AFinishedSilentProgramLeavesNoZombie) {
  HostFixture f;
  f.dir.mkdir("bin");
  f.writeScript("bin/quick", "echo $$ > " + f.dir.file("pid.txt") + ".new; mv " + f.dir.file("pid.txt") + ".new " +
                                 f.dir.file("pid.txt") + "\n");
  ScopedEnv path("PATH", f.dir.file("bin") + ":/usr/bin:/bin");
  f.host.shellSilently("quick > nul");
  pid_t pid = 0;
  char state = 0;
  for (int tries = 0; tries < 300; ++tries) {  // up to 3 s
    if (pid == 0 && std::filesystem::exists(f.dir.file("pid.txt"))) pid = std::stoi(f.dir.read("pid.txt"));
    if (pid != 0) {
      state = processState(pid);
      if (state == 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(pid, 0) << "the program did not run";
  EXPECT_EQ(state, 0) << "process " << pid << " is still there in state " << state;
}

// A simple command is started without the shell and gets what the shell would have given it: its
// words, the output to NUL, the program found in the PATH; a file the system cannot start (a
// script without "#!") and a program that is not there are still the shell's.
TEST(HostShell, SimpleCommandsRunAsTheShellWouldRunThem) {
  HostFixture f;
  f.dir.mkdir("bin");
  f.writeScript("bin/rec", "for a in \"$@\"; do printf '%s|' \"$a\"; done > " + f.dir.file("args.txt") +
                               "\n[ /proc/self/fd/1 -ef /dev/null ] && echo nul > " + f.dir.file("out.txt") +
                               "\necho printed\n");
  f.dir.write("bin/noshebang", "echo ran > " + f.dir.file("noshebang.txt") + "\n");
  chmod(f.dir.file("bin/noshebang").c_str(), 0755);
  ScopedEnv path("PATH", f.dir.file("bin") + ":/usr/bin:/bin");

  f.host.shell("rec " + host::shellWord("DON'T $x.MOD") + " plain '' > nul");
  EXPECT_EQ(f.dir.read("args.txt"), "DON'T $x.MOD|plain||");
  EXPECT_EQ(f.dir.read("out.txt"), "nul\n");

  f.host.shell("rec a > seen.txt");  // not simple: the shell's redirection
  EXPECT_EQ(f.dir.read("args.txt"), "a|");
  EXPECT_EQ(f.dir.read("seen.txt"), "printed\n");

  f.host.shell("noshebang");
  EXPECT_EQ(f.dir.read("noshebang.txt"), "ran\n");
  f.host.shell("no-such-program 'x' > nul");  // the shell says so and the reader goes on
}

TEST(HostShell, ComspecNamesTheInterpreter) {
  HostFixture f;
  f.writeScript("interp", "for a in \"$@\"; do printf '%s|' \"$a\"; done > " + f.dir.file("args.txt") + "\n");
  ScopedEnv comspec("COMSPEC", f.dir.file("interp"));
  f.host.shell("player song.mod > nul");
  EXPECT_EQ(f.dir.read("args.txt"), "-c|player song.mod > /dev/null|");
  for (const char* interactive : {"", "command", " COMMAND "}) {
    f.dir.write("args.txt", "not run");
    f.host.shell(interactive);
    EXPECT_EQ(f.dir.read("args.txt"), "") << "interactive: no arguments for '" << interactive << "'";
  }
}

TEST(HostShell, AnInterpreterThatCannotRunHereIsPassedOverForTheNext) {
  HostFixture f;
  f.console.clear();
  f.dir.mkdir("adir");
  f.dir.write("plain", "not a program");
  for (std::string comspec : {f.dir.file("no-such-shell"), std::string("C:\\COMMAND.COM"), f.dir.file("adir"),
                              f.dir.file("plain"), std::string("no-such-program-on-path")}) {
    ScopedEnv variable("COMSPEC", comspec);
    f.dir.remove("out.txt");
    f.host.shell("echo ran > out.txt");
    EXPECT_EQ(f.dir.read("out.txt"), "ran\n") << "COMSPEC=" << comspec << ": /bin/sh ran the line";
  }
  EXPECT_EQ(f.backend.handOvers, f.backend.takeBacks);
}

// An interactive shell that host.shell("") starts on a pseudo-terminal of its own: the child
// process that calls it makes the terminal its controlling one, as the reader's terminal is, and
// gets `environment` (a value of nullopt unsets the name).
class ShellOnPty {
 public:
  using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

  ShellOnPty(host::PosixHost& h, const Environment& environment) : pty_(false) {
    const std::string slave = pty_.slaveName();
    pid_ = fork();
    if (pid_ != 0) {
      pty_.startCollecting();
      return;
    }
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);  // the session's controlling terminal
    if (fd < 0) _exit(3);
    for (int n = 0; n < 3; ++n) dup2(fd, n);
    for (const auto& [name, value] : environment) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    try {
      h.shell("");
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  ~ShellOnPty() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ShellOnPty(const ShellOnPty&) = delete;
  ShellOnPty& operator=(const ShellOnPty&) = delete;

  // Whether what the shell wrote shows `text` within about `seconds`.
  bool shows(std::string_view text, int seconds = 10) { return pty_.shows(text, seconds); }
  void type(std::string_view text) { pty_.type(text); }
  // Whether host.shell returned, with the shell ended, within about `seconds`.
  bool returns(int seconds = 5) {
    for (int step = 0; pid_ > 0 && step < seconds * 50; ++step) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      usleep(20 * 1000);
    }
    return false;
  }
  // Everything the shell wrote.
  std::string output() { return pty_.collected(); }

 private:
  support::Pty pty_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

// The hint above the shell of D says "Type EXIT": EXIT ends the common shells as exit does, and
// the user's own start-up files are still read (a ~/.bashrc or ~/.zshrc, the file $ENV names),
// with ENV and ZDOTDIR as the user had them. The reader's private files are gone afterwards.
TEST(HostShell, ExitAsTheHintSaysEndsTheInteractiveShell) {
  HostFixture f;
  f.dir.mkdir("home");
  f.dir.mkdir("tmp");
  f.dir.write("home/.bashrc", "PS1='READY$ '; RC=bashrc\n");
  f.dir.write("home/.zshenv", "ZSHENV=read\n");
  f.dir.write("home/.zshrc", "PS1='READY$ '; RC=$ZSHENV-zshrc\n");
  f.dir.write("userenv.sh", "RC=envfile\n");
  f.dir.write("home/.shrc", "RC=shrc\n");
  f.dir.mkdir("zdot");
  f.dir.write("zdot/.zshenv", "ZSHENV=zdot\n");
  f.dir.write("zdot/.zshrc", "PS1='READY$ '; RC=$ZSHENV-zshrc\n");
  const std::string userEnv = f.dir.file("userenv.sh");
  const std::string zdot = f.dir.file("zdot");
  struct Case {
    const char* shell;
    std::optional<std::string> env;      // the user's ENV
    std::optional<std::string> zdotdir;  // the user's ZDOTDIR
    std::string shown;                   // what the probe line prints
  };
  const Case cases[] = {
      {"/bin/bash", userEnv, std::nullopt, "rc=bashrc env=" + userEnv + " zdotdir=unset"},
      {"/bin/dash", userEnv, std::nullopt, "rc=envfile env=" + userEnv + " zdotdir=unset"},
      {"/bin/dash", std::nullopt, std::nullopt, "rc=none env=unset zdotdir=unset"},
      {"/bin/dash", "$HOME/.shrc", std::nullopt, "rc=shrc env=$HOME/.shrc zdotdir=unset"},
      {"/bin/sh", userEnv, std::nullopt, "rc=envfile env=" + userEnv + " zdotdir=unset"},
      {"/bin/zsh", std::nullopt, std::nullopt, "rc=read-zshrc env=unset zdotdir=unset"},
      {"/bin/zsh", userEnv, zdot, "rc=zdot-zshrc env=" + userEnv + " zdotdir=" + zdot},
  };
  for (const Case& c : cases) {
    if (!runnableHere(c.shell)) {
      std::cout << c.shell << " is not installed: not tried\n";
      continue;
    }
    for (const char* word : {"EXIT", "exit"}) {
      const ShellOnPty::Environment environment{
          {"SHELL", c.shell}, {"COMSPEC", std::nullopt}, {"HOME", f.dir.file("home")},  {"ENV", c.env},
          {"PS1", "READY$ "}, {"ZDOTDIR", c.zdotdir},    {"TMPDIR", f.dir.file("tmp")}, {"TERM", "dumb"},
          {"RC", "none"}};
      ShellOnPty pty(f.host, environment);
      const std::string label = std::string(c.shell) + " " + word + " ENV=" + c.env.value_or("(unset)");
      ASSERT_TRUE(pty.shows("READY$ ")) << label << ": no prompt: " << pty.output();
      pty.type("echo rc=$RC env=${ENV-unset} zdotdir=${ZDOTDIR-unset}\n");
      EXPECT_TRUE(pty.shows(c.shown)) << label << ": " << pty.output();
      pty.type(std::string(word) + "\n");
      EXPECT_TRUE(pty.returns()) << label << ": the shell did not end: " << pty.output();
      EXPECT_TRUE(std::filesystem::is_empty(f.dir.file("tmp"))) << label << ": private files left";
    }
  }

  // A command line is no interactive shell: it gets none of this.
  ScopedEnv env("ENV", userEnv);
  f.host.shell("echo \"${ENV-unset} $(env | grep -c EXIT)\" > env.txt");
  EXPECT_EQ(f.dir.read("env.txt"), userEnv + " 0\n");
}

TEST(HostShell, InterruptsDuringACommandDoNotReachTheReader) {
  HostFixture f;
  f.host.shell("kill -INT $PPID; kill -QUIT $PPID; echo alive > alive.txt");
  EXPECT_EQ(f.dir.read("alive.txt"), "alive\n");
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "the handler is restored afterwards";
}

}  // namespace
