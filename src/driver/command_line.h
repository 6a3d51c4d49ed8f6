/*
 * The program's command line: `pxread [--mouse] [DIRECTORY]`, `pxread --help`, `pxread --version`. Reading
 * it is a pure function of the arguments; main acts on the result.
 */
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace driver {

struct CommandLine {
  enum class Action {
    kRun,         // run the reader (in `directory` when it is not empty)
    kHelp,        // print the usage on standard output, status 0
    kVersion,     // print the program title on standard output, status 0
    kUsageError,  // print `error` and the usage on standard error, status 2
  };
  Action action = Action::kRun;
  std::string directory;
  std::string error;
  bool mouse = false;  // --mouse: the wheel and clicks work on the screens
};

// The arguments after the program's name. They are read from left to right: --help (or -h) and
// --version answer at once; "--" ends the options; --mouse may stand anywhere before it; any other word beginning with
// "-" is an unknown option; one word is the directory, a second one is an error.
CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// The usage and a line on each option, ending with a line end.
std::string usageText();
// The program title, "Pelliwax Reader v1.40", with a line end.
std::string versionText();

inline constexpr int kUsageStatus = 2;

}  // namespace driver
