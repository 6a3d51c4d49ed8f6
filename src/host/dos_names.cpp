/*
 * DOS names on a POSIX host. Wildcards are matched the way DOS matches them: both the pattern and
 * the name are expanded into the fixed 11-character form of a directory entry (8 for the name, 3
 * for the extension, padded with blanks), "*" fills the rest of its field with "?", and then the
 * two are compared position by position, "?" matching anything including the padding.
 */
#include "host/dos_names.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

constexpr std::size_t kNameWidth = 8;
constexpr std::size_t kExtensionWidth = 3;
constexpr std::size_t kEntryWidth = kNameWidth + kExtensionWidth;
constexpr std::string_view kForbiddenInNames = "\"*+,./:;<=>?[\\]|";
constexpr std::string_view kDevNull = "/dev/null";

using Entry = std::array<char, kEntryWidth>;

bool isSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool isLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool isNameCharacter(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte <= 32 || byte == 127) return false;
  return kForbiddenInNames.find(ch) == std::string_view::npos;
}

bool isNamePart(std::string_view part, std::size_t maxWidth) {
  return !part.empty() && part.size() <= maxWidth && std::all_of(part.begin(), part.end(), isNameCharacter);
}

// Writes `part` into `width` positions of `entry` from `offset`, upper-cased and padded with
// blanks; a "*" (only when `wildcards`) turns itself and the rest of the field into "?".
void fillField(Entry& entry, std::size_t offset, std::size_t width, std::string_view part, bool wildcards) {
  std::size_t i = 0;
  for (; i < width && i < part.size(); ++i) {
    if (wildcards && part[i] == '*') break;
    entry[offset + i] = upperAscii(part[i]);
  }
  const bool star = wildcards && i < width && i < part.size();
  for (; i < width; ++i) entry[offset + i] = star ? '?' : ' ';
}

// The 11-character entry form of a name or pattern: name before the first dot, extension after it.
Entry entryForm(std::string_view text, bool wildcards) {
  Entry entry{};
  const std::size_t dot = text.find('.');
  const std::string_view name = text.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  fillField(entry, 0, kNameWidth, name, wildcards);
  fillField(entry, kNameWidth, kExtensionWidth, extension, wildcards);
  return entry;
}

bool isPrinterWord(std::string_view word) {
  if (equalFolded(word, "PRN")) return true;
  return word.size() == 4 && equalFolded(word.substr(0, 3), "LPT") && word[3] >= '1' && word[3] <= '9';
}

bool isDeviceWord(std::string_view word) {
  return word.size() > 1 && std::all_of(word.begin(), word.end(), [](char ch) { return isLetter(ch) || isDigit(ch); });
}

// Whether a redirection target word ends at `i`: the end of the line, a blank or a shell operator.
bool endsWord(std::string_view line, std::size_t i) {
  return i >= line.size() || std::string_view(" \t|&;<>()").find(line[i]) != std::string_view::npos;
}

// Length of a redirection to NUL starting with the operator at `i` ("> nul", ">>NUL", "<nul"),
// up to and including the word NUL; 0 when there is none.
std::size_t nulRedirectionLength(std::string_view line, std::size_t i) {
  std::size_t j = i + 1;
  if (line[i] == '>' && j < line.size() && line[j] == '>') ++j;
  while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
  if (line.size() - j < 3 || !equalFolded(line.substr(j, 3), "NUL") || !endsWord(line, j + 3)) return 0;
  return j + 3 - i;
}

}  // namespace

char upperAscii(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

bool equalFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upperAscii(x) == upperAscii(y); });
}

bool lessFolded(std::string_view a, std::string_view b) {
  const auto folded = [](char x, char y) {
    return static_cast<unsigned char>(upperAscii(x)) < static_cast<unsigned char>(upperAscii(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
  return a < b;
}

std::optional<std::string> toPosixPath(std::string_view dosPath) {
  std::string path;
  if (dosPath.size() >= 2 && dosPath[1] == ':' && isLetter(dosPath[0])) {
    if (upperAscii(dosPath[0]) != 'C') return std::nullopt;
    dosPath.remove_prefix(2);
    while (!dosPath.empty() && isSeparator(dosPath.front())) dosPath.remove_prefix(1);
    path = "/";
  }
  path += dosPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool fitsEightThree(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return isNamePart(name, kNameWidth);
  return isNamePart(name.substr(0, dot), kNameWidth) && isNamePart(name.substr(dot + 1), kExtensionWidth);
}

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  if (!fitsEightThree(name)) return false;
  if (pattern.empty()) return true;
  const Entry want = entryForm(pattern, true);
  const Entry have = entryForm(name, false);
  for (std::size_t i = 0; i < kEntryWidth; ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

PatternParts splitPattern(std::string_view pattern) {
  const std::size_t cut = pattern.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {std::string(), std::string(pattern)};
  return {std::string(pattern.substr(0, cut + 1)), std::string(pattern.substr(cut + 1))};
}

DeviceName classifyName(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view word = name.substr(0, colon);
  const std::string_view after = name.substr(colon + 1);
  if (!isDeviceWord(word) || !(after.empty() || equalFolded(after, "BIN"))) return {};
  if (!isPrinterWord(word)) return {NameKind::kUnavailableDevice, false};
  return {NameKind::kPrinter, !after.empty()};
}

std::string rewriteNulRedirections(std::string_view commandLine) {
  std::string out;
  out.reserve(commandLine.size() + 16);
  std::size_t i = 0;
  while (i < commandLine.size()) {
    const char ch = commandLine[i];
    if (ch == '\'') {
      // A single-quoted word is data (a name taken from an issue file): copied as it stands.
      const std::size_t close = commandLine.find('\'', i + 1);
      const std::size_t end = close == std::string_view::npos ? commandLine.size() : close + 1;
      out += commandLine.substr(i, end - i);
      i = end;
      continue;
    }
    if (ch == '\\' && i + 1 < commandLine.size()) {
      // An escaped character outside quotes (the "'" of '\'') is copied with its backslash.
      out += commandLine.substr(i, 2);
      i += 2;
      continue;
    }
    const std::size_t length = (ch == '>' || ch == '<') ? nulRedirectionLength(commandLine, i) : 0;
    if (length == 0) {
      out += ch;
      ++i;
      continue;
    }
    out += commandLine.substr(i, length - 3);  // the operator and the blanks after it
    out += kDevNull;
    i += length;
  }
  return out;
}

namespace {

// Characters that mean nothing to /bin/sh inside an unquoted word.
bool plainInWord(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         std::string_view("_./:%+,=@-").find(ch) != std::string_view::npos;
}

// Words that /bin/sh (or bash, or dash) would take as a keyword or run as a built-in command
// rather than look up as a program.
bool shellOwnWord(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "!",        "{",        "}",      "[[",      "]]",       ".",       ":",     "[",     "alias",  "bg",
      "break",    "case",     "cd",     "command", "continue", "do",      "done",  "echo",  "elif",   "else",
      "esac",     "eval",     "exec",   "exit",    "export",   "false",   "fc",    "fg",    "fi",     "for",
      "function", "getopts",  "hash",   "if",      "in",       "jobs",    "kill",  "local", "printf", "pwd",
      "read",     "readonly", "return", "select",  "set",      "shift",   "test",  "then",  "time",   "times",
      "trap",     "true",     "type",   "ulimit",  "umask",    "unalias", "unset", "until", "wait",   "while"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// Whether only blanks follow position `i`.
bool onlyBlanksFrom(std::string_view line, std::size_t i) {
  return line.find_first_not_of(" \t", i) == std::string_view::npos;
}

}  // namespace

namespace {

// One word of a simple command from `i` on, its quotes removed; nothing when the line is no
// simple command. `plain` tells whether the word had no quote or escape. The word ends at a blank,
// at the end, or at a ">" that follows letters (the digits of "2>" would name a descriptor).
std::optional<std::string> commandWord(std::string_view line, std::size_t& i, bool& plain) {
  std::string word;
  plain = true;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
    const char ch = line[i];
    if (ch == '\'') {
      const std::size_t close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word.append(line.substr(i + 1, close - i - 1));
      i = close + 1;
      plain = false;
    } else if (ch == '\\') {
      if (i + 1 >= line.size() || line[i + 1] == '\n') return std::nullopt;
      word += line[i + 1];
      i += 2;
      plain = false;
    } else if (plainInWord(ch)) {
      word += ch;
      ++i;
    } else if (ch == '>' && plain && word.find_first_not_of("0123456789") != std::string::npos) {
      break;  // "cmodtsr> nul": the operator ends the word
    } else {
      return std::nullopt;
    }
  }
  return word;
}

// Whether `word`, with nothing quoted in it, can name the program: no keyword, built-in command
// or assignment.
bool namesProgram(const std::string& word, bool plain) {
  return plain && !word.empty() && word.find('=') == std::string::npos && !shellOwnWord(word);
}

}  // namespace

std::optional<SimpleCommand> simpleCommand(std::string_view line) {
  SimpleCommand command;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    if (line[i] == '>') {
      const std::size_t length = nulRedirectionLength(line, i);
      if (length == 0 || !onlyBlanksFrom(line, i + length)) return std::nullopt;
      command.outputToNul = true;
      break;
    }
    bool plain = true;
    std::optional<std::string> word = commandWord(line, i, plain);
    if (!word || (command.words.empty() && !namesProgram(*word, plain))) return std::nullopt;
    command.words.push_back(std::move(*word));
  }
  if (command.words.empty()) return std::nullopt;
  return command;
}

std::string shellWord(std::string_view text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'')
      out += "'\\''";
    else
      out += ch;
  }
  out += '\'';
  return out;
}

}  // namespace host
