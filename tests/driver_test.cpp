// Start-up, the exit, and the configuration file's line rules.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "host/host_error.h"
#include "reader/reader.h"
#include "support/harness.h"

namespace {

using support::Flow;

// Drives the program through support::Flow, which puts a directory, scripted keys and a recording
// host and terminal around one Reader. A test first writes PXREAD.CFG, songs and issues, then
// queues its keys, and only then runs the whole program, the start-up step or the configuration
// reader alone, because the files are looked up during that call. Afterwards it compares the
// Reader's state, the screen pages, the terminal transcript and the commands sent out. The
// command-line tests need none of this: they hand argument lists to parseCommandLine and compare
// the fields it returns.
constexpr const char* kIssue87 = "\t  Pelliwax Issue 87    1 March\r\nbody\r\n";

// No keys are queued, and none are needed: the run returns before it asks for one. Had it asked,
// scriptEnded would be true.
TEST(StartUp, NoConfigurationAndNoIssueLeavesTheMessageOnTheScreenAsItWas) {
  Flow f;
  f.run();
  EXPECT_FALSE(f.scriptEnded);
  EXPECT_EQ(f.backend.transcript, "No Pelliwax issues found in the specified path(s).\n");
  EXPECT_EQ(f.backend.fullScreenEntries, 0) << "no screen is drawn";
  EXPECT_FALSE(f.backend.leftFullScreen);
  EXPECT_TRUE(f.host.commands.empty()) << "no music command";
  EXPECT_EQ(f.console.page(0).at(1, 1).ch, 'N') << "the message stands at the cursor";
  // The message is 50 characters long, so it fits on row 1 and its line feed alone takes the
  // cursor to row 2.
  EXPECT_EQ(f.console.row(), 2);
  EXPECT_NE(f.status, 0);
}

// The run finds no issue and ends early, yet the defaults are in place, so they must be set before
// the search gives up.
TEST(StartUp, DefaultsHoldWithoutAConfigurationFile) {
  Flow f;
  f.run();
  const reader::Reader& r = f.reader;
  EXPECT_EQ(r.searchPaths[1], ".\\") << "path 1 defaults to the current directory, with its separator";
  EXPECT_EQ(r.settings.ftpTries, 1);
  // Slot 5 is filled by the program and not by the file: readConfiguration alone leaves it empty,
  // as the MUSIC5 case below shows.
  EXPECT_EQ(r.songs[5].file, "x");
  EXPECT_EQ(r.songs[1].file, "");
  EXPECT_EQ(r.catalogue.entries[1].path, "Introduction");
  EXPECT_EQ(r.catalogue.entries[1].title, "How To Use Pelliwax Reader");
  EXPECT_EQ(r.articles.entries[0].title, "How To Use Pelliwax Reader");
}

TEST(StartUp, DotsStandWhereTheCursorWasThenTheHomeScreen) {
  Flow f;
  // This issue's title line is indented and its lines end in CR LF; the next one has neither, and
  // both must be found.
  f.dir.write("PELLIWAX.087", kIssue87);
  f.dir.write("PELLIWAX.088", "Pelliwax Issue 88    2 April\n");
  f.run();
  EXPECT_TRUE(f.scriptEnded) << "the home screen waits for a key";
  // Each issue file found prints one dot, so two files give two dots, all in line mode before the
  // single switch to full screen.
  EXPECT_EQ(f.backend.transcript, "..");
  EXPECT_EQ(f.reader.catalogue.entryCount, 4);
  EXPECT_EQ(f.backend.fullScreenEntries, 1);
}

TEST(StartUp, SongOneStartsAloneAndTheExitStopsIt) {
  Flow f;
  f.dir.write("PXREAD.CFG", "MUSIC1=SONG.MOD Best tune\r\n");
  f.dir.write("song.mod", "M.K.");
  f.dir.write("PELLIWAX.087", kIssue87);
  f.keys({support::key::kEsc});
  f.run();
  EXPECT_FALSE(f.scriptEnded);
  EXPECT_EQ(f.status, 0);
  // The player gets the name in lower case and cut at the first blank, without the description.
  // Start-up sends the play command by itself, whereas playSong puts a stop command before it.
  EXPECT_EQ(f.host.commands, (std::vector<std::string>{"cmodtsr 'song.mod' > nul", "cmodtsr> nul"}));
  EXPECT_EQ(f.host.silentCommands, f.host.commands)
      << "nothing of the player reaches the terminal in line mode or at the exit";
  EXPECT_EQ(f.console.activePage(), 0) << "start-up does not switch pages";
}

TEST(StartUp, ExitScreenLeavesOnlyTheTitleRule) {
  Flow f;
  // Neither song file exists, so both slots hold the text "File not found" in place of a name. F2
  // plays slot 2 all the same, which is how that text becomes the player's argument.
  f.dir.write("PXREAD.CFG", "MUSIC2=two.mod\r\nMUSIC3=three.mod\r\n");
  f.dir.write("PELLIWAX.087", kIssue87);
  f.keys({support::key::kF2, support::key::kEsc});
  f.run();
  EXPECT_EQ(f.host.commands, (std::vector<std::string>{"cmodtsr> nul", "cmodtsr 'File not found' > nul"}))
      << "with slot 1 empty nothing starts and the exit sends no stop, even after F2";
  std::string rule(80, '\xC4');
  // The title with its two blanks is 23 characters long. Centred in 80 columns it leaves 57, of
  // which 28 go to the left, so it starts at offset 28.
  rule.replace(28, 23, " Pelliwax Reader v1.40 ");
  EXPECT_EQ(f.row(1), rule);
  // Runs are written as first-last:attribute with columns counted from 1: offset 28 is column 29,
  // and the title ends at column 28 + 23 = 51.
  EXPECT_EQ(f.runs(1), "1-28:01 29-51:09 52-80:01");
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(f.row(r), "") << "row " << r;
  EXPECT_EQ(f.console.row(), 2);
  EXPECT_EQ(f.console.column(), 1);
  EXPECT_EQ(f.console.attribute(), 0x07);
  EXPECT_TRUE(f.backend.leftFullScreen);
  // The dot comes from the one issue found before full screen was entered; the rule is added to
  // the normal screen at the exit.
  EXPECT_EQ(f.backend.transcript, "." + rule + "\n") << "the title rule stays on the normal screen";
}

// Each case: configuration lines, files present, and a check of the Reader afterwards.
struct ConfigCase {
  // Written to the file exactly as given, with no line feed after the last line, which must be
  // read all the same.
  const char* lines;
  // Created before the configuration is read, because a MUSIC line looks for its file at that
  // moment.
  std::vector<std::string> files;
  // Sees the values as readConfiguration leaves them, before start-up puts its defaults in place
  // of empty or zero ones.
  std::function<void(const reader::Reader&)> check;
};

// A run that ends on the fatal report stops song 1 after the report's key when the start-up had
// started it, and sends no player command when the failure came first: a song on a drive that
// is not there fails while the configuration is read; an interpreter that cannot be started
// fails the "D" key on the issue list.
TEST(FatalReport, StopsTheSongTheStartUpStarted) {
  struct Case {
    const char* name;
    const char* configuration;
    int error;
    // Includes a command that fails to start, since the host records the line even when its hook
    // throws.
    std::vector<std::string> commands;
    std::vector<int> keyWaitsAtCommands;  // how many report keys had been waited for at each
  };
  // In the first case the play command and COMMAND both run before any report key, giving 0 and 0;
  // the stop comes after the one key wait, giving 1. In the second the drive fails before a
  // command is sent, so both lists stay empty.
  const Case cases[] = {
      {"song 1 started",
       "MUSIC1=SONG.MOD\r\n",
       host::error::kFileNotFound,
       {"cmodtsr 'song.mod' > nul", "COMMAND", "cmodtsr> nul"},
       {0, 0, 1}},
      {"song 1 not started", "MUSIC1=Q:\\SONGS\\TUNE.MOD\r\n", host::error::kDeviceUnavailable, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flow f;
    f.dir.write("PXREAD.CFG", c.configuration);
    f.dir.write("song.mod", "M.K.");
    f.dir.write("PELLIWAX.087", kIssue87);
    std::vector<int> keyWaitsAtCommands;
    f.host.onShell = [&](const std::string& line) {
      // Noted before the throw, so that the failing command has a count too and this list stays in
      // step with the command list.
      keyWaitsAtCommands.push_back(f.backend.lineModeKeyWaits);
      if (line == "COMMAND") throw host::HostError(host::error::kFileNotFound, "shell", "/bin/sh");
    };
    // Only the first case gets as far as the issue list, where D asks for the shell.
    f.keys({console::KeyCode::character('D')});
    // Used in place of f.run because it turns the HostError into a printed report, a key wait and
    // kFatalStatus, where the exception would otherwise end the test.
    int status = driver::runWithFatalReport(f.reader);
    EXPECT_EQ(status, driver::kFatalStatus);
    EXPECT_NE(f.backend.transcript.find("Error " + std::to_string(c.error) + " occurred"), std::string::npos)
        << f.backend.transcript;
    EXPECT_EQ(f.backend.lineModeKeyWaits, 1);
    EXPECT_EQ(f.host.commands, c.commands);
    EXPECT_EQ(keyWaitsAtCommands, c.keyWaitsAtCommands);
  }
}

// Calls readConfiguration directly, so PATH= leaves path 1 empty and FTPTRIES=0 leaves 0. Keys
// match in any case and may have blanks before the =, but not in front of the key itself.
TEST(Configuration, ExampleLines) {
  using R = const reader::Reader&;
  // The FTPTRIES results follow from character codes: a single character counts as its code minus
  // 48, and a longer value as ten times that of its first character plus that of its last. So
  // "123" gives 10 + 3 = 13, and "5 " gives 50 + (32 - 48) = 34. Without an = the whole line is
  // the value: "FTPTRIES 3" starts with F, code 70, and gives 220 + 3 = 223.
  const ConfigCase cases[] = {
      {"path=C:\\ISSUES", {}, [](R r) { EXPECT_EQ(r.searchPaths[1], "C:\\ISSUES"); }},
      {"Path=C:\\ISSUES", {}, [](R r) { EXPECT_EQ(r.searchPaths[1], "C:\\ISSUES"); }},
      {"PATHS=C:\\ISSUES", {}, [](R r) { EXPECT_EQ(r.searchPaths[1], "C:\\ISSUES"); }},
      {"PATH=X Y Z\nPXPATH=W",
       {},
       [](R r) {
         // A later path line overwrites only the slots it has parts for: W replaces X, while Y and
         // Z stay from the line before.
         EXPECT_EQ(r.searchPaths[1], "W");
         EXPECT_EQ(r.searchPaths[2], "Y");
         EXPECT_EQ(r.searchPaths[3], "Z");
       }},
      {"PATH=X  Y",
       {},
       [](R r) {
         // Two blanks separate like one; otherwise Y would land in slot 3 behind an empty slot 2.
         EXPECT_EQ(r.searchPaths[1], "X");
         EXPECT_EQ(r.searchPaths[2], "Y");
         EXPECT_EQ(r.searchPaths[3], "");
       }},
      {"PATH=X Y ",
       {},
       [](R r) {
         EXPECT_EQ(r.searchPaths[2], "Y");
         EXPECT_EQ(r.searchPaths[3], "");
       }},
      {"PATH=", {}, [](R r) { EXPECT_EQ(r.searchPaths[1], ""); }},
      {"PATH=1 2 3 4 5 6 7 8 9 10 11 12",
       {},
       [](R r) { EXPECT_EQ(r.searchPaths[10], "10") << "parts after the tenth are ignored"; }},
      {"MUSIC1=song.mod",
       {"song.mod"},
       [](R r) {
         EXPECT_EQ(r.songs[1].file, "song.mod");
         EXPECT_EQ(r.songs[1].description, "");
       }},
      {"MUSIC1=SONG.MOD Best tune",
       {"song.mod"},
       [](R r) {
         // The stored name is the configured one in lower case, not the name on disk, as the
         // LANTERN_WALTZ.MOD case below shows.
         EXPECT_EQ(r.songs[1].file, "song.mod");
         EXPECT_EQ(r.songs[1].description, "Best tune");
       }},
      {"MUSIC1=SONG.MOD Best tune",
       {},
       [](R r) {
         // A missing file replaces only the name, so the description from the line is still kept.
         EXPECT_EQ(r.songs[1].file, "File not found");
         EXPECT_EQ(r.songs[1].description, "Best tune");
       }},
      {"MUSIC1=Lantern_Waltz.mod",
       {"LANTERN_WALTZ.MOD"},
       [](R r) { EXPECT_EQ(r.songs[1].file, "lantern_waltz.mod") << "a name that is no DOS name is found too"; }},
      {"MUSIC1=", {}, [](R r) { EXPECT_EQ(r.songs[1].file, ""); }},
      {"MUSIC5=x\nMUSIC0=x\nMUSICX=x\nMUSIC 1=x\nMUSIC",
       {"x"},
       [](R r) {
         // None of these lines names a slot from 1 to 4 directly after MUSIC, so nothing is
         // stored, not even "File not found".
         for (int n = 1; n <= 4; ++n) EXPECT_EQ(r.songs[n].file, "") << n;
         EXPECT_EQ(r.songs[5].file, "") << "slot 5 is not settable";
       }},
      {"music2 = a.mod  Slow  one",
       {"A.MOD"},
       [](R r) {
         // The value is cut at its first blank: the second of the two blanks after a.mod therefore
         // begins the description.
         EXPECT_EQ(r.songs[2].file, "a.mod");
         EXPECT_EQ(r.songs[2].description, " Slow  one") << "blanks after the first stay";
       }},
      {"MUSIC3=a.mod First\nMUSIC3=b.mod",
       {"a.mod", "b.mod"},
       [](R r) {
         EXPECT_EQ(r.songs[3].file, "b.mod");
         // The second line has no description and leaves the earlier one standing, so b.mod now
         // carries the text given for a.mod.
         EXPECT_EQ(r.songs[3].description, "First");
       }},
      {"FTPTRIES=3", {}, [](R r) { EXPECT_EQ(r.settings.ftpTries, 3); }},
      {"FTPTRIES=12", {}, [](R r) { EXPECT_EQ(r.settings.ftpTries, 12); }},
      {"FTPTRIES=123", {}, [](R r) { EXPECT_EQ(r.settings.ftpTries, 13); }},
      {"FTPTRIES=0", {}, [](R r) { EXPECT_EQ(r.settings.ftpTries, 0) << "start-up makes it 1"; }},
      {"FTPTRIES=5 ", {}, [](R r) { EXPECT_EQ(r.settings.ftpTries, 34); }},
      {"FTPTRIES 3", {}, [](R r) { EXPECT_EQ(r.settings.ftpTries, 223); }},
      {"FTPTRIES=7\nFTPTRIES=", {}, [](R r) { EXPECT_EQ(r.settings.ftpTries, 7) << "an empty value is ignored"; }},
      {"FTPCMD=  ftp get %file% \nMAILCMD=mail\t%address%",
       {},
       [](R r) {
         // Blanks after the = are dropped, while those at the end, and the tab inside the mail
         // command, are part of the value.
         EXPECT_EQ(r.settings.ftpCommand, "ftp get %file% ") << "trailing blanks stay";
         EXPECT_EQ(r.settings.mailCommand, "mail\t%address%");
       }},
      {"FTPCMD", {}, [](R r) { EXPECT_EQ(r.settings.ftpCommand, "FTPCMD") << "no = gives the whole line"; }},
      {"MOUSE=ON", {}, [](R r) { EXPECT_TRUE(r.settings.mouse); }},
      {"mouse = on  \t", {}, [](R r) { EXPECT_TRUE(r.settings.mouse) << "any case, blanks around ON"; }},
      {"MOUSE=ON\nMOUSE=OFF", {}, [](R r) { EXPECT_FALSE(r.settings.mouse) << "the later line wins"; }},
      {"MOUSE=ONE\nMOUSE ON", {}, [](R r) { EXPECT_FALSE(r.settings.mouse) << "ON is the whole value"; }},
      {"MOUSE=ON\nMUSIC1=a.mod Tune\nMAILCMD=mail",
       {"a.mod"},
       [](R r) {
         EXPECT_TRUE(r.settings.mouse);
         EXPECT_EQ(r.songs[1].file, "a.mod") << "the other keys are read as before";
         EXPECT_EQ(r.settings.mailCommand, "mail");
       }},
      {"  PATH=skipped\n; remark\n\nMAILCMD=a=b",
       {},
       [](R r) {
         EXPECT_EQ(r.searchPaths[1], "") << "a key with leading blanks is no key";
         EXPECT_EQ(r.settings.mailCommand, "a=b") << "the value follows the first =";
       }},
  };
  for (const ConfigCase& tc : cases) {
    SCOPED_TRACE(tc.lines);
    Flow f;
    f.dir.write("PXREAD.CFG", tc.lines);
    for (const std::string& file : tc.files) f.dir.write(file, "data");
    // Only the reading step runs, so no issue files or keys are needed.
    reader::readConfiguration(f.reader);
    tc.check(f.reader);
    EXPECT_FALSE(f.host.inputOpen()) << "the file is closed";
  }
}

TEST(Configuration, StartUpDefaultsApplyAfterTheFile) {
  Flow f;
  // An empty path and a count of 0 are both replaced, so these two values cannot be set to nothing
  // from the file.
  f.dir.write("PXREAD.CFG", "PATH=\r\nFTPTRIES=0\r\n");
  f.run();
  EXPECT_EQ(f.reader.searchPaths[1], ".\\");
  EXPECT_EQ(f.reader.settings.ftpTries, 1);
}

TEST(Configuration, FileNameIsFoundWhateverItsCase) {
  Flow f;
  f.dir.write("pxread.cfg", "FTPCMD=get");
  reader::readConfiguration(f.reader);
  EXPECT_EQ(f.reader.settings.ftpCommand, "get");
}

// The leftmost --help or unknown option decides: --bogus before --help is an error, while
// --version before --help still gives the help. The complaint that --version stands alone must
// wait until the later arguments are seen, as "--version --bogus" reports the unknown option
// instead. After "--", even --help and --mouse are directory names.
TEST(CommandLine, ArgumentsAreReadFromLeftToRight) {
  using Action = driver::CommandLine::Action;
  const struct {
    std::vector<std::string_view> arguments;
    Action action;
    // Stays empty for help, version and errors, even when a directory was given before them.
    std::string directory;
    std::string error;
    // Defaults to false, so only the rows that expect the mouse need a fifth value.
    bool mouse = false;
  } cases[] = {
      {{}, Action::kRun, "", ""},
      {{"issues"}, Action::kRun, "issues", ""},
      {{"/var/lib/pelliwax/"}, Action::kRun, "/var/lib/pelliwax/", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"-h"}, Action::kHelp, "", ""},
      {{"--version"}, Action::kVersion, "", ""},
      {{"issues", "--help"}, Action::kHelp, "", ""},
      {{"--version", "--bogus"}, Action::kUsageError, "", "unknown option --bogus"},
      {{"--version", "extra"}, Action::kUsageError, "", "--version takes no other arguments"},
      {{"issues", "--version"}, Action::kUsageError, "", "--version takes no other arguments"},
      {{"--version", "--mouse"}, Action::kUsageError, "", "--version takes no other arguments"},
      {{"--version", "--help"}, Action::kHelp, "", ""},
      {{"--bogus", "--help"}, Action::kUsageError, "", "unknown option --bogus"},
      {{"-x"}, Action::kUsageError, "", "unknown option -x"},
      {{"-"}, Action::kUsageError, "", "unknown option -"},
      {{"--version=2"}, Action::kUsageError, "", "unknown option --version=2"},
      {{"--", "-issues"}, Action::kRun, "-issues", ""},
      {{"--", "--help"}, Action::kRun, "--help", ""},
      {{"one", "two"}, Action::kUsageError, "", "only one directory can be named"},
      {{""}, Action::kUsageError, "", "the directory name is empty"},
      {{"--mouse"}, Action::kRun, "", "", true},
      {{"issues", "--mouse"}, Action::kRun, "issues", "", true},
      {{"--", "--mouse"}, Action::kRun, "--mouse", ""},
      {{"--mouse=on"}, Action::kUsageError, "", "unknown option --mouse=on"},
  };
  for (const auto& c : cases) {
    std::string label;
    // Brackets keep the arguments apart in a failure message and make an empty one visible as [].
    for (std::string_view argument : c.arguments) label += "[" + std::string(argument) + "]";
    const driver::CommandLine line = driver::parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << label;
    EXPECT_EQ(line.directory, c.directory) << label;
    EXPECT_EQ(line.error, c.error) << label;
    EXPECT_EQ(line.mouse, c.mouse) << label;
  }
  EXPECT_EQ(driver::versionText(), "Pelliwax Reader v1.40\n");
}

// The start-up asks the terminal for mouse reporting when the option or the configuration turns
// the mouse on, and only after issues were found: a run that finds none never leaves line mode.
TEST(StartUp, MouseReportingIsAskedForWhenTheMouseIsOn) {
  const struct {
    const char* configuration;
    // Stands for --mouse. It can only turn the mouse on: it wins over MOUSE=OFF, and leaving it
    // out does not cancel MOUSE=ON.
    bool option;
    bool issue;
    bool asked;
  } cases[] = {
      {"", false, true, false},        {"MOUSE=ON", false, true, true},   {"", true, true, true},
      {"MOUSE=OFF", true, true, true}, {"MOUSE=ON", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.configuration) + (c.option ? " --mouse" : "") + (c.issue ? "" : ", no issue"));
    Flow f;
    f.dir.write("PXREAD.CFG", c.configuration);
    if (c.issue) f.dir.write("PELLIWAX.087", "Pelliwax Issue 87    1997\n");
    // Set straight on the Reader, as startUp takes no command line; it must be there before the
    // call.
    f.reader.settings.mouseOption = c.option;
    driver::startUp(f.reader);
    EXPECT_EQ(f.backend.mouse, c.asked);
    // Without an issue the setting is not compared, because MOUSE=ON in the file can set it
    // although the terminal is never asked.
    if (c.issue) {
      EXPECT_EQ(f.reader.settings.mouse, c.asked) << "the screens take mouse events";
    }
  }
}

// Plain arguments first fill the mode's operands, none for --list, one for --toc and --grep, two
// for --cat, and the next one is the directory. Options in between do not count: "--cat
// --color=always 88 3" still gives issue 88 and article 3. After "--" a word such as -dashed is an
// operand.
TEST(CommandLine, PrintingModesTakeTheirOperandsThenOneDirectory) {
  using Action = driver::CommandLine::Action;
  using Colour = driver::ColourChoice;
  const struct {
    std::vector<std::string_view> arguments;
    Action action;
    std::vector<std::string> operands;
    std::string directory;
    // The last colour option wins, and a bare --color means kAuto, so --color=never followed by
    // --color ends at kAuto.
    Colour colour;
    // Names the first operand that is absent: --cat alone lacks ISSUE, and "--cat 88" lacks
    // ARTICLE. An empty operand has a message of its own.
    std::string error;
  } cases[] = {
      {{"--list"}, Action::kList, {}, "", Colour::kAuto, ""},
      {{"--list", "issues"}, Action::kList, {}, "issues", Colour::kAuto, ""},
      {{"issues", "--list"}, Action::kList, {}, "issues", Colour::kAuto, ""},
      {{"--toc", "88"}, Action::kToc, {"88"}, "", Colour::kAuto, ""},
      {{"--toc", "88", "issues"}, Action::kToc, {"88"}, "issues", Colour::kAuto, ""},
      {{"--cat", "88", "3"}, Action::kCat, {"88", "3"}, "", Colour::kAuto, ""},
      {{"--cat", "88", "five trackers", "/srv/px"},
       Action::kCat,
       {"88", "five trackers"},
       "/srv/px",
       Colour::kAuto,
       ""},
      {{"--cat", "--color=always", "88", "3"}, Action::kCat, {"88", "3"}, "", Colour::kAlways, ""},
      {{"--list", "--color=never", "--color"}, Action::kList, {}, "", Colour::kAuto, ""},
      {{"--list", "--color=never"}, Action::kList, {}, "", Colour::kNever, ""},
      {{"--cat", "88", "--", "-dashed"}, Action::kCat, {"88", "-dashed"}, "", Colour::kAuto, ""},
      {{"--grep", "sysop mail", "--color=never", "issues"},
       Action::kGrep,
       {"sysop mail"},
       "issues",
       Colour::kNever,
       ""},
      {{"--grep", "--", "-x"}, Action::kGrep, {"-x"}, "", Colour::kAuto, ""},
      {{"--grep"}, Action::kUsageError, {}, "", Colour::kAuto, "--grep needs PHRASE"},
      {{"--grep", ""}, Action::kUsageError, {}, "", Colour::kAuto, "PHRASE is empty"},
      {{"--grep", "x", "--cat"},
       Action::kUsageError,
       {},
       "",
       Colour::kAuto,
       "only one of --list, --toc, --cat and --grep can be given"},
      {{"--cat", "88"}, Action::kUsageError, {}, "", Colour::kAuto, "--cat needs ARTICLE"},
      {{"--cat"}, Action::kUsageError, {}, "", Colour::kAuto, "--cat needs ISSUE"},
      {{"--toc", ""}, Action::kUsageError, {}, "", Colour::kAuto, "ISSUE is empty"},
      {{"--toc", "88", ""}, Action::kUsageError, {}, "", Colour::kAuto, "the directory name is empty"},
      {{"--toc", "88", "a", "b"}, Action::kUsageError, {}, "", Colour::kAuto, "only one directory can be named"},
      {{"--list", "a", "b"}, Action::kUsageError, {}, "", Colour::kAuto, "only one directory can be named"},
      {{"--list", "--list"},
       Action::kUsageError,
       {},
       "",
       Colour::kAuto,
       "only one of --list, --toc, --cat and --grep can be given"},
      {{"--color=always"},
       Action::kUsageError,
       {},
       "",
       Colour::kAuto,
       "--color is for --list, --toc, --cat and --grep"},
      {{"--list", "--color=yes"}, Action::kUsageError, {}, "", Colour::kAuto, "unknown option --color=yes"},
      {{"--list", "--help"}, Action::kHelp, {}, "", Colour::kAuto, ""},
  };
  for (const auto& c : cases) {
    std::string label;
    for (std::string_view argument : c.arguments) label += "[" + std::string(argument) + "]";
    const driver::CommandLine line = driver::parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << label;
    // On a usage error the operands are empty even if some were read: "--cat 88" does not return
    // the 88.
    EXPECT_EQ(line.operands, c.operands) << label;
    EXPECT_EQ(line.directory, c.directory) << label;
    EXPECT_EQ(line.colour, c.colour) << label;
    EXPECT_EQ(line.error, c.error) << label;
  }
}

}  // namespace
