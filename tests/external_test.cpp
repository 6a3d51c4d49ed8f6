// The music player's commands and the DOS shell.
#include <gtest/gtest.h>

#include "external/external.h"
#include "support/harness.h"

namespace {

using support::Flow;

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
  EXPECT_EQ(f.host.commands, (std::vector<std::string>{"cmodtsr> nul", "cmodtsr tune.s3m > nul"}));
  EXPECT_EQ(activeDuring, (std::vector<int>{1, 1}));
  EXPECT_EQ(visibleDuring, (std::vector<int>{0, 0}));
  EXPECT_EQ(support::trimmedRow(f.console.page(0), 1), "user screen");
  EXPECT_EQ(f.console.activePage(), 0);
  EXPECT_EQ(f.console.visiblePage(), 0);
}

TEST(Music, OnlyFunctionKeysOneToFiveAreMusicKeys) {
  Flow f;
  f.reader.songs[4].file = "four.xm";
  f.reader.songs[5].file = "x";
  EXPECT_TRUE(external::handleMusicKey(f.reader, support::key::kF4));
  EXPECT_TRUE(external::handleMusicKey(f.reader, support::key::kF5));
  EXPECT_FALSE(external::handleMusicKey(f.reader, console::KeyCode::extended(64)));  // F6
  EXPECT_FALSE(external::handleMusicKey(f.reader, console::KeyCode::extended(58)));
  EXPECT_FALSE(external::handleMusicKey(f.reader, support::key::ch(';')));  // 59 as a character
  EXPECT_EQ(f.host.commands,
            (std::vector<std::string>{"cmodtsr> nul", "cmodtsr four.xm > nul", "cmodtsr> nul", "cmodtsr x > nul"}));
}

TEST(DosShell, ScreenComesBackExactlyAndColoursAreReset) {
  Flow f;
  f.console.clear();
  for (int r = 1; r <= 25; ++r) {
    f.console.locate(r, 1);
    f.console.colour(r % 32, r % 8);
    f.console.print(std::string(r == 25 ? 79 : 80, static_cast<char>(r * 9)));
  }
  console::Page before = f.console.page(0);
  int handOversBefore = f.backend.handOvers;
  f.host.onShell = [&](const std::string& line) {
    EXPECT_EQ(line, "COMMAND");
    f.console.locate(10, 10);
    f.console.print("the user's own work");
  };
  external::dosShell(f.reader);
  EXPECT_EQ(f.console.page(0), before);
  EXPECT_EQ(f.console.attribute(), 0x07);
  EXPECT_EQ(f.host.commands, std::vector<std::string>{"COMMAND"});
  EXPECT_EQ(f.backend.handOvers, handOversBefore + 1) << "the terminal is handed over once, as the real host does";
  EXPECT_EQ(f.backend.takeBacks, f.backend.handOvers);
}

}  // namespace
