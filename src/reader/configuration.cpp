/*
 * PXREAD.CFG: optional, read once at start-up. A line is a setting when its first characters,
 * upper-cased, equal one of the keys; only the key's own length is compared, so "PATHS=" is a
 * PATH line. The value is the text after the first "=" without its leading blanks, or the whole
 * line when it holds no "=". Keys are tried in a fixed order and the first match decides.
 */
#include <optional>

#include "reader/reader.h"
#include "reader/text.h"

namespace reader {

namespace {

constexpr std::string_view kConfigurationFile = "PXREAD.CFG";

bool startsWithKey(std::string_view line, std::string_view key) {
  return line.size() >= key.size() && upperCase(line.substr(0, key.size())) == key;
}

std::string_view valueOf(std::string_view line) {
  std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? line : trimLeadingBlanks(line.substr(eq + 1));
}

// MUSICn=file [description]. A line without a slot character, or with one other than 1 to 4, is
// ignored. The existence test keeps the description and replaces a missing file by the text the
// Introduction shows for it.
void applyMusic(Reader& r, std::string_view line, std::string_view value) {
  if (line.size() < 6) return;
  int slot = static_cast<std::uint8_t>(line[5]) - '0';
  if (slot < 1 || slot > 4) return;
  SongSlot& song = r.songs[slot];
  std::string file(value);
  std::size_t blank = file.find(' ');
  if (blank != std::string::npos) {
    song.description = file.substr(blank + 1);
    file.resize(blank);
  }
  if (!file.empty() && !r.settings.songsUnused)
    file = r.host.findFirst(file).empty() ? std::string(kSongNotFound) : lowerCase(file);
  song.file = file;
}

// Fills the search paths from path 1 on, one blank-separated part each; parts after the tenth are
// ignored.
void applyPaths(Reader& r, std::string_view value) {
  std::string_view rest = value;
  for (int n = 1; n <= kMaxSearchPaths; ++n) {
    std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) {
      r.searchPaths[n] = std::string(rest);
      return;
    }
    r.searchPaths[n] = std::string(rest.substr(0, blank));
    rest = trimLeadingBlanks(rest.substr(blank + 1));
  }
}

// One or two digits; with more characters only the first and the last are used. An empty value
// has no digit to take and is ignored.
void applyFtpTries(Reader& r, std::string_view value) {
  if (value.empty()) return;
  int first = static_cast<std::uint8_t>(value.front()) - '0';
  if (value.size() == 1) {
    r.settings.ftpTries = first;
    return;
  }
  r.settings.ftpTries = first * 10 + (static_cast<std::uint8_t>(value.back()) - '0');
}

// MOUSE=ON turns the mouse on, any other value off; the case and trailing blanks do not count.
// Readers of the file that know no MOUSE key take the line for a remark.
void applyMouse(Reader& r, std::string_view value) {
  std::size_t end = value.find_last_not_of(" \t");
  r.settings.mouse = upperCase(value.substr(0, end == std::string_view::npos ? 0 : end + 1)) == "ON";
}

}  // namespace

void applyConfigurationLine(Reader& r, std::string_view line) {
  std::string_view value = valueOf(line);
  if (startsWithKey(line, "MUSIC"))
    applyMusic(r, line, value);
  else if (startsWithKey(line, "PATH") || startsWithKey(line, "PXPATH"))
    applyPaths(r, value);
  else if (startsWithKey(line, "FTPCMD"))
    r.settings.ftpCommand = std::string(value);
  else if (startsWithKey(line, "FTPTRIES"))
    applyFtpTries(r, value);
  else if (startsWithKey(line, "MAILCMD"))
    r.settings.mailCommand = std::string(value);
  else if (startsWithKey(line, "MOUSE"))
    applyMouse(r, value);
}

void readConfiguration(Reader& r) {
  if (r.host.findFirst(std::string(kConfigurationFile)).empty()) return;
  r.host.openInput(std::string(kConfigurationFile));
  std::string line;
  while (r.host.readLine(line)) applyConfigurationLine(r, line);
  r.host.closeInput();
}

}  // namespace reader
