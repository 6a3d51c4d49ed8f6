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
    } else if (option && argument == "--mouse") {
      result.mouse = true;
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
         "the paths its PXREAD.CFG names, on a full screen of 80 x 25, centred on a\n"
         "larger terminal; without colours when NO_COLOR is set or the terminal has\n"
         "fewer than 8.\n"
         "\n"
         "  DIRECTORY   run as if started in DIRECTORY\n"
         "  --mouse     the wheel scrolls, a click moves the bar or opens, the arrows of\n"
         "              the bottom rule page (also MOUSE=ON in PXREAD.CFG); it takes the\n"
         "              terminal's own text selection (Shift often gives it back)\n"
         "  -h, --help  show this text and end\n"
         "  --version   show the program's name and version and end\n"
         "\n"
         "Keys: those the Introduction shows; besides them, Ctrl-L draws the screen again,\n"
         "and the pager keys: Space and b page on and back, j and k move one line or\n"
         "entry, q is Esc, / finds in the article (F) and n finds again (R), ? opens the\n"
         "Introduction and Esc there returns to where ? was pressed.\n"
         "At a prompt: Left, Right, Home/Ctrl-A, End/Ctrl-E, Backspace, Delete, Ctrl-K\n"
         "(to the end), Ctrl-U (from the start), Ctrl-W (a word) edit the entry; Esc\n"
         "cancels it, and nothing is found, searched, saved or printed.\n"
         "L on the issue list goes back to the article and line last read in this\n"
         "collection (kept in $XDG_STATE_HOME/pxread/places, default ~/.local/state).\n"
         "T on the lists and in the viewer searches the text of every article.\n"
         "\n"
         "Exit status: 0 after Esc on the issue list, 1 when no issue was found, 2 after\n"
         "a usage error, without a terminal it can drive (TERM), or after a fatal error.\n"
         "The manual is PXREAD.DOC, or man pxread.\n";
}

std::string versionText() { return std::string(reader::kProgramTitle) + "\n"; }

}  // namespace driver
