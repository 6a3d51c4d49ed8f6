/*
 * FTP retrieval and e-mail: the file or address on the current row (the line on row 3) goes into
 * the command template of the configuration, and the command runs through the shell on a screen
 * of its own; the viewer's screen is kept on page 1 meanwhile and brought back afterwards.
 *
 * The placeholder ("%file%", "%address%") is found in any case; only its first occurrence is
 * replaced. What replaces it comes from an issue file, so it goes in as one single-quoted shell
 * word: whatever it holds reaches the command as data. An address that begins with "-" is not
 * handed over, since a mail program would take it for an option. A file text without the local
 * name's form uses the text after its last "/" as the local name; an address
 * with no blank after it ends at column 80; command lines have no length limit.
 */
#include "host/dos_names.h"
#include "reader/frame.h"
#include "reader/text.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

using reader::Reader;

constexpr std::string_view kFileListMark = "Location";
constexpr std::string_view kFilePlaceholder = "%file%";
constexpr std::string_view kAddressPlaceholder = "%address%";
constexpr std::size_t kNameColumns = 33;
constexpr std::size_t kDirectoryColumn = 10;

std::string_view withoutTrailingBlanks(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

const std::string& currentRow(const Reader& r) { return r.buffer.lines[r.viewer.topLine]; }

// The template with its first placeholder replaced by `value` as one shell word; a template
// without the placeholder runs as written.
std::string commandLine(const std::string& command, std::string_view placeholder, std::string_view value) {
  std::size_t at = reader::instr(reader::lowerCase(command), placeholder);
  if (at == 0) return command;
  return command.substr(0, at - 1) + host::shellWord(value) + command.substr(at - 1 + placeholder.size());
}

// The name the fetched file gets here: after the "/" before the first "." among the last 14
// characters; without that form, after the last "/".
std::string localName(std::string_view file) {
  std::size_t n = file.size();
  std::size_t dot = n >= 14 ? reader::instr(file, ".", n - 13) : 0;
  std::size_t slash = dot > 1 ? file.rfind('/', dot - 2) : std::string_view::npos;
  if (dot == 0 || slash == std::string_view::npos) slash = file.rfind('/');
  return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

bool fileArrived(Reader& r, const std::string& name) { return !name.empty() && !r.host.findFirst(name).empty(); }

// The page the command runs on: the viewer's screen saved, a heading line in light grey with its
// subject in white, and an empty line.
void commandScreen(Reader& r, std::string_view label, std::string_view subject) {
  console::Console& c = r.console;
  c.copyPage(0, 1);
  c.colour(7, 0);
  c.clear();
  c.print(label);
  c.colour(15);
  c.printLine(subject);
  c.colour(7);
  c.printLine();
}

// The address around the first "@" of the row: back to the blank before it, on to the blank after.
std::string addressOn(std::string_view row) {
  std::size_t at = row.find('@');
  std::size_t blank = row.rfind(' ', at);
  std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
  std::size_t end = row.find(' ', at);
  return std::string(row.substr(start, (end == std::string_view::npos ? row.size() : end) - start));
}

}  // namespace

bool fileListArticle(const Reader& r) {
  return r.buffer.lineCount >= 1 && r.buffer.lines[1].starts_with(kFileListMark);
}

void retrieveFile(Reader& r) {
  std::string directory = "/pub" + std::string(withoutTrailingBlanks(r.buffer.lines[1].substr(
                                       kDirectoryColumn - 1, kNameColumns - kDirectoryColumn + 1)));
  std::string file(withoutTrailingBlanks(currentRow(r).substr(0, kNameColumns)));
  commandScreen(r, "Retrieving: ", directory + file);
  std::string command = commandLine(r.settings.ftpCommand, kFilePlaceholder, directory + file);
  std::string local = localName(file);
  console::Console& c = r.console;
  for (int attempt = 1; attempt <= r.settings.ftpTries; ++attempt) {
    c.print("Login attempt #");
    c.printNumber(attempt);
    c.printLine();
    r.host.shell(command);
    if (fileArrived(r, local)) break;
  }
  c.copyPage(1, 0);
}

bool addressOnRow(const Reader& r) { return currentRow(r).find('@') != std::string::npos; }

void sendMail(Reader& r) {
  std::string address = addressOn(currentRow(r));
  if (address.starts_with('-')) {
    reader::showPromptRowMessage(r.console, "Not handed to the mail command: the address begins with \"-\"");
    return;
  }
  commandScreen(r, "Composing Email to: ", address);
  r.host.shell(commandLine(r.settings.mailCommand, kAddressPlaceholder, address));
  r.console.copyPage(1, 0);
}

}  // namespace viewer
