/*
 * The command line. A directory named on it stands for the current directory of a reader
 * started there: its PXREAD.CFG, its issues, the files saved and fetched.
 */
#include "driver/command_line.h"

#include <utility>

#include "reader/reader.h"

namespace driver {

namespace {

CommandLine usageError(std::string message) { return {CommandLine::Action::kUsageError, "", std::move(message)}; }

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine result;
  bool optionsEnded = false;
  bool haveDirectory = false;
  for (std::string_view argument : arguments) {
    const bool option = !optionsEnded && argument.starts_with('-');
    if (option && argument == "--") {
      optionsEnded = true;
    } else if (option && (argument == "--help" || argument == "-h")) {
      return {CommandLine::Action::kHelp, "", ""};
    } else if (option && argument == "--version") {
      return {CommandLine::Action::kVersion, "", ""};
    } else if (option) {
      return usageError("unknown option " + std::string(argument));
    } else if (haveDirectory) {
      return usageError("only one directory can be named");
    } else if (argument.empty()) {
      return usageError("the directory name is empty");
    } else {
      result.directory = std::string(argument);
      haveDirectory = true;
    }
  }
  return result;
}

std::string usageText() {
  return "Usage: pxread [DIRECTORY]\n"
         "       pxread --help | --version\n"
         "\n"
         "Reads the Pelliwax issues of DIRECTORY (default: the current directory), or of\n"
         "the paths its PXREAD.CFG names, on a full screen of 80 x 25.\n"
         "\n"
         "  DIRECTORY   run as if started in DIRECTORY\n"
         "  -h, --help  show this text and end\n"
         "  --version   show the program's name and version and end\n"
         "\n"
         "Keys: those the Introduction shows; besides them, Ctrl-L draws the screen again,\n"
         "and T on the lists and in the viewer searches the text of every article.\n"
         "\n"
         "Exit status: 0 after Esc on the issue list, 1 when no issue was found, 2 after\n"
         "a usage error, without a terminal it can drive (TERM), or after a fatal error.\n"
         "The manual is PXREAD.DOC, or man pxread.\n";
}

std::string versionText() { return std::string(reader::kProgramTitle) + "\n"; }

}  // namespace driver
