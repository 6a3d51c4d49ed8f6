/*
 * The command line. A directory named on it stands for the current directory of a reader
 * started there: its PXREAD.CFG, its issues, the files saved and fetched. The modes take their
 * operands first, so the directory is always the last word.
 */
#include "driver/command_line.h"

#include <optional>
#include <utility>

#include "reader/reader.h"

namespace driver {

namespace {

using Action = CommandLine::Action;

// The initialiser goes by position, so it must keep the member order of CommandLine: action,
// directory, error, operands, colour, mouse. Whatever was parsed before the error is dropped; the
// empty braces for the colour give kAuto, the first enumerator.
CommandLine usageError(std::string message) { return {Action::kUsageError, "", std::move(message), {}, {}, false}; }

// A mode's option, the names of its operands (for the message when one is missing) and how many.
struct ModeOption {
  // The string views point at literals, so table entries own nothing and stay valid for the whole
  // run.
  std::string_view option;
  Action action;
  // Two slots are the ceiling for operandCount; a mode with three operands needs a larger array
  // here, because finish indexes it by the number of words found.
  std::string_view operandNames[2];
  std::size_t operandCount;
};
constexpr ModeOption kModes[] = {
    {"--list", Action::kList, {}, 0},
    {"--toc", Action::kToc, {"ISSUE"}, 1},
    {"--cat", Action::kCat, {"ISSUE", "ARTICLE"}, 2},
    {"--grep", Action::kGrep, {"PHRASE"}, 1},
};

// The match is exact, so "--list=x" is no mode and ends as an unknown option. The null result lets
// parseCommandLine go on to its next test.
const ModeOption* modeOption(std::string_view argument) {
  for (const ModeOption& mode : kModes)
    if (argument == mode.option) return &mode;
  return nullptr;
}

// The reverse lookup, by action. An action without a table row, kRun above all, gets a row with no
// operands, so callers need no special case for a plain run.
const ModeOption& modeOf(Action action) {
  for (const ModeOption& mode : kModes)
    if (mode.action == action) return mode;
  // Static because a reference to it is returned and must outlive the call.
  static constexpr ModeOption kRunMode{"", Action::kRun, {}, 0};
  return kRunMode;
}

// "--color" alone never takes the next argument as its value: in "--color always", the second word
// counts as an operand or the directory. Other values, an empty one after "=" included, give
// nothing and so end as an unknown option.
std::optional<ColourChoice> colourOption(std::string_view argument) {
  if (argument == "--color" || argument == "--color=auto") return ColourChoice::kAuto;
  if (argument == "--color=always") return ColourChoice::kAlways;
  if (argument == "--color=never") return ColourChoice::kNever;
  return std::nullopt;
}

// Splits the words that are not options into the mode's operands and the directory.
CommandLine finish(CommandLine result, std::vector<std::string> words, bool colourGiven) {
  const ModeOption& mode = modeOf(result.action);
  // The count of words found is also the index of the first missing one: "--cat 87" leaves one
  // word, so the message is "--cat needs ARTICLE". This check comes first because the loop below
  // reads words[k] for every operand.
  if (words.size() < mode.operandCount)
    return usageError(std::string(mode.option) + " needs " + std::string(mode.operandNames[words.size()]));
  if (colourGiven && !isPrintingMode(result.action))
    return usageError("--color is for --list, --toc, --cat and --grep");
  for (std::size_t k = 0; k < mode.operandCount; ++k)
    if (words[k].empty()) return usageError(std::string(mode.operandNames[k]) + " is empty");
  if (words.size() > mode.operandCount) {
    // An empty directory in the result means that none was named, so an explicit "" is refused
    // instead of quietly reading the current directory.
    if (words.back().empty()) return usageError("the directory name is empty");
    // The word is moved out before pop_back destroys it; what remains is exactly the mode's
    // operands.
    result.directory = std::move(words.back());
    words.pop_back();
  }
  result.operands = std::move(words);
  return result;
}

}  // namespace

// A new printing mode must be added here as well as to kModes, or finish refuses --color for it.
bool isPrintingMode(Action action) {
  return action == Action::kList || action == Action::kToc || action == Action::kCat || action == Action::kGrep;
}

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine result;
  std::vector<std::string> words;
  bool optionsEnded = false;
  // Kept apart from the colour itself, since "--color=auto" stores the same value as the default.
  bool colourGiven = false;
  bool versionAsked = false;
  for (std::string_view argument : arguments) {
    // An empty argument is a word, while a lone "-" counts as an option and is rejected as
    // unknown. After "--", even a second "--" is a word.
    const bool option = !optionsEnded && argument.starts_with('-');
    if (option && argument == "--") {
      optionsEnded = true;
    } else if (option && (argument == "--help" || argument == "-h")) {
      return {Action::kHelp, "", "", {}, {}, false};
    } else if (option && argument == "--version") {
      // Only noted here, so that a later --help still wins and a later unknown option is still
      // reported.
      versionAsked = true;
    } else if (const ModeOption* mode = option ? modeOption(argument) : nullptr) {
      // kRun doubles as "no mode yet", so giving the same mode twice is an error too.
      if (result.action != Action::kRun) return usageError("only one of --list, --toc, --cat and --grep can be given");
      result.action = mode->action;
    } else if (const std::optional<ColourChoice> colour = option ? colourOption(argument) : std::nullopt) {
      // When --color is repeated, the last one counts.
      result.colour = *colour;
      colourGiven = true;
    } else if (option && argument == "--mouse") {
      result.mouse = true;
    } else if (option) {
      // Reached only after every known option has been tried, so a new option needs its branch
      // above this one.
      return usageError("unknown option " + std::string(argument));
    } else if (words.size() > modeOf(result.action).operandCount) {
      // Tested before the word is added, against the mode read so far: --cat takes two operands
      // and a directory, and the fourth word fails.
      return usageError("only one directory can be named");
    } else {
      words.emplace_back(argument);
    }
  }
  if (versionAsked) {
    if (arguments.size() > 1) return usageError("--version takes no other arguments");
    return {Action::kVersion, "", "", {}, {}, false};
  }
  return finish(std::move(result), std::move(words), colourGiven);
}

std::string usageErrorText(std::string_view error) {
  return "pxread: " + std::string(error) + "\nTry 'pxread --help' for more information.\n";
}

// Written by hand and not built from kModes, so a change to the options must be repeated here.
std::string usageText() {
  return "Usage: pxread [DIRECTORY]\n"
         "       pxread --list [--color=WHEN] [DIRECTORY]\n"
         "       pxread --toc ISSUE [--color=WHEN] [DIRECTORY]\n"
         "       pxread --cat ISSUE ARTICLE [--color=WHEN] [DIRECTORY]\n"
         "       pxread --grep PHRASE [--color=WHEN] [DIRECTORY]\n"
         "       pxread --help | --version\n"
         "\n"
         "Reads the Pelliwax issues of DIRECTORY (default: the current directory), or of\n"
         "the paths its PXREAD.CFG names, on a full screen of 80 x 25, centred on a\n"
         "larger terminal; without colours when NO_COLOR is set or the terminal has\n"
         "fewer than 8.\n"
         "\n"
         "  DIRECTORY     run as if started in DIRECTORY\n"
         "  --list        print the issues: number, file, title (one line each, tabs\n"
         "                between the fields)\n"
         "  --toc ISSUE   print the articles of ISSUE (its number, 87 or 087, or its\n"
         "                file name): number, title, author; \"-\" is a section's author\n"
         "  --cat ISSUE ARTICLE\n"
         "                print ARTICLE (its number on --toc's list, or a phrase of its\n"
         "                title) as the viewer shows it, as UTF-8 text\n"
         "  --grep PHRASE print every line of every article that holds PHRASE, in any\n"
         "                case, as FILE:ARTICLE:LINE:text (the numbers as --toc and the\n"
         "                viewer count); lines are compared as T compares them\n"
         "  --color=WHEN  colours for --list, --toc, --cat and --grep: auto (the default:\n"
         "                on a terminal, unless NO_COLOR is set), always or never\n"
         "  --mouse       the wheel scrolls, a click moves the bar or opens, the arrows\n"
         "                of the bottom rule page (also MOUSE=ON in PXREAD.CFG); it takes\n"
         "                the terminal's own text selection (Shift often gives it back)\n"
         "  -h, --help    show this text and end\n"
         "  --version     show the program's name and version and end\n"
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
         "--list, --toc and --cat: 0 when printed, 1 when the issue or article named does\n"
         "not exist (or no issue was found), 2 after a usage error or when the collection\n"
         "cannot be read.\n"
         "--grep: 0 when a line matched, 1 when none did, 2 after a usage error, when the\n"
         "collection cannot be read, or when an issue could not be read (it is passed\n"
         "over with a line on standard error).\n"
         "The manual is PXREAD.DOC, or man pxread.\n";
}

std::string versionText() { return std::string(reader::kProgramTitle) + "\n"; }

}  // namespace driver
