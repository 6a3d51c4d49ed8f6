/*
 * DOS names on a POSIX host: pure functions that map DOS paths, match DOS wildcards over 8.3 names,
 * recognise device names and rewrite redirections to the NUL device. Nothing here touches the file
 * system; PosixHost calls these and then the operating system.
 *
 * Conventions: letters compare case-insensitively (A to Z only, as DOS folds names); "\" and "/"
 * both separate directories; the only drive is C:, which is the POSIX root.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The POSIX path of a DOS path: "\" becomes "/", a leading "C:" (any case) becomes the root.
// Nothing when the path names another drive, which does not exist here.
std::optional<std::string> toPosixPath(std::string_view dosPath);

// Whether `name` is a DOS file name: 1 to 8 characters, optionally a dot and 1 to 3 characters,
// none of them a blank, a control character or one DOS forbids in names.
bool fitsEightThree(std::string_view name);

// Whether the bare file `name` matches the DOS wildcard `pattern` (no directory part in either).
// Name and extension are matched separately: "*" matches the rest of its part, "?" one character
// or the end of the part. An empty pattern matches every file. Names that are not 8.3 never match.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// A DOS pattern cut after its last separator (or drive colon): "C:\X\PELLIWAX.*" gives the
// directory "C:\X\" and the name "PELLIWAX.*".
struct PatternParts {
  std::string directory;
  std::string name;
};
PatternParts splitPattern(std::string_view pattern);

// What a name given to the output channel stands for.
enum class NameKind {
  kFile,
  kPrinter,            // LPT1: to LPT9:, PRN:
  kUnavailableDevice,  // any other device (COM1:, CON:, LPT0: ...)
};
struct DeviceName {
  NameKind kind = NameKind::kFile;
  bool raw = false;  // "BIN" after the colon: the bytes reach the printer unchanged
};
DeviceName classifyName(std::string_view name);

// The command line with every redirection to the DOS device NUL ("> nul", ">>NUL", "2>nul",
// "< nul") pointed at /dev/null instead. NUL must be the whole word: "> nullfile" stays.
std::string rewriteNulRedirections(std::string_view commandLine);

// A command line that /bin/sh would run as one simple command with nothing left for the shell to
// do but split it into words and remove their quotes: words of letters, digits and "_./:%+,=@-",
// single-quoted parts and backslash escapes, and at its end at most one redirection of the
// standard output to NUL ("> nul", ">>NUL"). The first word is no shell keyword, no built-in
// command and no assignment. Anything else (a pipe, a variable, a wildcard, another redirection,
// a quote left open) gives nothing, and the line is the shell's to run.
struct SimpleCommand {
  std::vector<std::string> words;
  bool outputToNul = false;
};
std::optional<SimpleCommand> simpleCommand(std::string_view commandLine);

// `text` as one word for /bin/sh, whatever it holds: single-quoted, each "'" written as '\''.
// Single-quoted words are left alone by rewriteNulRedirections.
std::string shellWord(std::string_view text);

// Upper-cases the letters a to z only, as DOS folds names.
char upperAscii(char ch);
// Case-insensitive equality of two names (letters a to z folded).
bool equalFolded(std::string_view a, std::string_view b);
// Case-insensitive ordering of two names (letters a to z folded), ties broken by the bytes.
bool lessFolded(std::string_view a, std::string_view b);

}  // namespace host
