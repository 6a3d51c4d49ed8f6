// The music player's commands and the DOS shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "external/external.h"
#include "host/posix_host.h"
#include "support/harness.h"
#include "support/headless.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using support::Flow;

// Checks what is sent to the music player and the DOS shell, and what becomes of the screen
// meanwhile. Most tests use support::Flow, whose onShell hook runs in place of each command and
// can look at or draw on the console at that moment. The song-name test instead starts a real
// script through PosixHost, so that quoting and redirection are tried for real.
TEST(Music, PlaySongDrawsOnTheHiddenPageWhileItsCommandsRun) {
  Flow f;
  f.console.clear();
  f.console.print("user screen");
  std::vector<int> activeDuring, visibleDuring;
  f.host.onShell = [&](const std::string&) {
    activeDuring.push_back(f.console.activePage());
    visibleDuring.push_back(f.console.visiblePage());
    f.console.print("player output");
  };
  external::playSong(f.reader, "tune.s3m");
  EXPECT_EQ(f.host.commands, (std::vector<std::string>{"cmodtsr> nul", "cmodtsr 'tune.s3m' > nul"}));
  EXPECT_EQ(f.host.silentCommands, f.host.commands);
  EXPECT_EQ(activeDuring, (std::vector<int>{1, 1}));
  EXPECT_EQ(visibleDuring, (std::vector<int>{0, 0}));
  // The hook's output went to hidden page 1, so the text on page 0 is untouched.
  EXPECT_EQ(support::trimmedRow(f.console.page(0), 1), "user screen");
  EXPECT_EQ(f.console.activePage(), 0);
  EXPECT_EQ(f.console.visiblePage(), 0);
}

// F1 to F5 are the extended codes 59 to 63, so 58 and 64 test both edges. A semicolon has the same
// number 59 but is a character.
TEST(Music, OnlyFunctionKeysOneToFiveAreMusicKeys) {
  Flow f;
  f.reader.songs[4].file = "four.xm";
  f.reader.songs[5].file = "x";
  EXPECT_TRUE(external::handleMusicKey(f.reader, support::key::kF4));
  EXPECT_TRUE(external::handleMusicKey(f.reader, support::key::kF5));
  EXPECT_FALSE(external::handleMusicKey(f.reader, console::KeyCode::extended(64)));  // F6
  EXPECT_FALSE(external::handleMusicKey(f.reader, console::KeyCode::extended(58)));
  EXPECT_FALSE(external::handleMusicKey(f.reader, support::key::ch(';')));  // 59 as a character
  // Each accepted key sends a stop and then a play; the three refused keys add nothing.
  EXPECT_EQ(f.host.commands,
            (std::vector<std::string>{"cmodtsr> nul", "cmodtsr 'four.xm' > nul", "cmodtsr> nul", "cmodtsr 'x' > nul"}));
}

// The play command through the real /bin/sh, to a `cmodtsr` on PATH that writes down the
// arguments it was given: whatever the name holds, it arrives as one argument, unchanged, and
// the command's "> nul" still goes to /dev/null.
TEST(Music, TheSongNameReachesThePlayerAsOneWord) {
  support::TempDir dir;
  dir.mkdir("bin");
  // Writes the argument count and then the arguments, with printf because echo could swallow -n or
  // alter backslashes. The final echo is output that must vanish.
  dir.write("bin/cmodtsr", "#!/bin/sh\necho \"$#\" > " + dir.file("args") + "\nprintf '%s\\n' \"$@\" >> " +
                               dir.file("args") + "\necho noise\n");
  chmod(dir.file("bin/cmodtsr").c_str(), 0755);
  const char* path = std::getenv("PATH");
  support::ScopedEnv withPlayer("PATH", dir.file("bin") + ":" + (path != nullptr ? path : ""));
  support::HeadlessBackend backend;
  console::Console console{backend};
  host::PosixHost host{console, dir.path()};
  const char* names[] = {"R&B.MOD",
                         "DON'T.MOD",
                         "music\\intro.mod",
                         "",
                         "File not found",
                         "a > nul",
                         "$(exit 1)",
                         "`x`",
                         "*",
                         "'",
                         "it's 'so'",
                         "x;y|z",
                         "\\'",
                         "-n",
                         "tab\there",
                         "nul"};
  for (const char* name : names) {
    // Without this, a player that did not run could pass on the previous name's file.
    dir.remove("args");
    host.shell(external::playCommand(name));
    // The empty name must still count as one argument, giving "1" and an empty line.
    EXPECT_EQ(dir.read("args"), std::string("1\n") + name + "\n") << "name: " << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("nul"))) << "the output went to /dev/null";
}

TEST(DosShell, ScreenComesBackExactlyAndColoursAreReset) {
  Flow f;
  f.console.clear();
  for (int r = 1; r <= 25; ++r) {
    f.console.locate(r, 1);
    f.console.colour(r % 32, r % 8);
    // Row 25 stops at 79 characters to keep the last cell free; its character code, 225, still
    // fits in a byte.
    f.console.print(std::string(r == 25 ? 79 : 80, static_cast<char>(r * 9)));
  }
  console::Page before = f.console.page(0);
  int handOversBefore = f.backend.handOvers;
  f.host.onShell = [&](const std::string& line) {
    EXPECT_EQ(line, "COMMAND");
    // Overwrites part of the screen, so the comparison below fails unless dosShell restores it.
    f.console.locate(10, 10);
    f.console.print("the user's own work");
  };
  external::dosShell(f.reader);
  EXPECT_EQ(f.console.page(0), before);
  EXPECT_EQ(f.console.attribute(), 0x07);
  EXPECT_EQ(f.host.commands, std::vector<std::string>{"COMMAND"});
  // Compared with the earlier count, so hand-overs before the call do not matter.
  EXPECT_EQ(f.backend.handOvers, handOversBefore + 1) << "the terminal is handed over once, as the real host does";
  EXPECT_EQ(f.backend.takeBacks, f.backend.handOvers);
}

}  // namespace
