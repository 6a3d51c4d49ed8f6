/*
 * The program's command line: `pxread [--mouse] [DIRECTORY]`, the modes that print the collection on
 * standard output (`--list`, `--toc ISSUE`, `--cat ISSUE ARTICLE`, `--grep PHRASE`, each with an
 * optional DIRECTORY and `--color=WHEN`), `pxread --help`, `pxread --version`. Reading it is a pure
 * function of the arguments; main acts on the result.
 */
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

// When the modes print colours: --color=auto (the default; also a bare --color), always, never.
enum class ColourChoice { kAuto, kAlways, kNever };

struct CommandLine {
  enum class Action {
    kRun,         // run the reader (in `directory` when it is not empty)
    kList,        // print the catalogue
    kToc,         // print the article list of issue operands[0]
    kCat,         // print article operands[1] of issue operands[0]
    kGrep,        // print every line of every article that holds the phrase operands[0]
    kHelp,        // print the usage on standard output, status 0
    kVersion,     // print the program title on standard output, status 0
    kUsageError,  // print `error` and a pointer to --help on standard error, status 2
  };
  Action action = Action::kRun;
  std::string directory;
  std::string error;
  std::vector<std::string> operands;  // a mode's own words, before the directory
  ColourChoice colour = ColourChoice::kAuto;
  bool mouse = false;  // --mouse: the wheel and clicks work on the screens
};

// Whether `action` is one of the modes that print the collection instead of running the screens.
bool isPrintingMode(CommandLine::Action action);

// The arguments after the program's name. They are read from left to right: --help (or -h)
// answers at once; --version is answered when it is the only argument; "--" ends the options; any
// other word beginning with "-" that is no option is unknown; --mouse may stand anywhere before
// "--". Words that are not options are the mode's operands, then one directory; a word beyond
// those is an error, and so is a mode left without its operands.
CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// The usage and a line on each option, ending with a line end.
std::string usageText();
// What a usage error prints: the error on one line, and a line that points to --help.
std::string usageErrorText(std::string_view error);
// The program title, "Pelliwax Reader v1.40", with a line end.
std::string versionText();

inline constexpr int kUsageStatus = 2;

}  // namespace driver
