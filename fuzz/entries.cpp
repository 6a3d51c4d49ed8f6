/*
 * The fuzz entries. Each builds a fresh world per input (a temporary directory, a headless
 * console, a host on that directory), so an input gives the same run whatever ran before it.
 * Properties are checked where the code promises them, and a broken one throws InvariantBroken
 * with a message that says which property and where.
 *
 * The whole-reader entry records shell command lines instead of running them (the fake host of
 * the tests); printing goes through the real host to `lp`, which is a stand-in on PATH that reads
 * what it is given and exits 0, so "P" spools nowhere.
 */
#include "entries.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/terminal_map.h"
#include "driver/driver.h"
#include "host/host_error.h"
#include "host/posix_host.h"
#include "issue/issue.h"
#include "issue/marked_lines.h"
#include "issue/text_match.h"
#include "reader/frame.h"
#include "reader/reader.h"
#include "reader/text.h"
#include "support/fake_host.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "support/text_hits.h"
#include "viewer/viewer.h"

namespace fuzz {

namespace {

using console::KeyCode;
using reader::Next;
using reader::Reader;

constexpr char kCtrlZ = 26;
constexpr std::string_view kRule = "=-----------------------------------------------------------------------------=";
// Between the files of a discovery input.
constexpr std::string_view kFileSeparator = "\n%%%%\n";
constexpr std::size_t kMaxDiscoveryFiles = 8;
// The longest phrase the text search entry takes: a prompt's whole row.
constexpr std::size_t kMaxPhrase = 80;
// Articles of one issue that the article entry gives the viewer's keys.
constexpr int kScriptedArticles = 12;

[[noreturn]] void broken(const std::string& what) { throw InvariantBroken(what); }

std::string_view bytesOf(Input input) { return {reinterpret_cast<const char*>(input.data()), input.size()}; }

// The lines of a text file as the host's input channel gives them: a line ends at LF, a CR just
// before the LF is dropped, a Ctrl-Z ends the file, and a last line without LF is still a line.
std::vector<std::string_view> hostLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kCtrlZ));
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(bytes);
      break;
    }
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// Every piece between LFs, the last one too.
std::vector<std::string_view> splitAtLineFeeds(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (;;) {
    std::size_t end = bytes.find('\n');
    lines.push_back(bytes.substr(0, end));
    if (end == std::string_view::npos) return lines;
    bytes.remove_prefix(end + 1);
  }
}

// A world for one input: a temporary directory, a headless console and a Reader whose host (the
// real POSIX host, or the recording fake) serves that directory.
//
// The state files the reader writes (the last places read) stay out of the user's own, in one
// directory for the whole run that each world empties first, so that no input finds the places
// another left. XDG_STATE_HOME is set once: glibc keeps every value setenv is given, so a value
// set anew for each input would look like a leak to libFuzzer, which then checks for leaks after
// every run.
struct FreshStateHome {
  FreshStateHome() {
    static const support::TempDir home;
    static const bool set = setenv("XDG_STATE_HOME", home.path().c_str(), 1) == 0;
    if (!set) broken("cannot set XDG_STATE_HOME");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(home.path(), ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }
};

template <typename HostType>
struct World {
  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  support::TempDir dir;
  FreshStateHome stateHome;
  support::HeadlessBackend backend;
  console::Console console{backend};
  HostType host{console, dir.path()};
  Reader reader{console, host};

  const console::Page& screen() const { return console.page(console.visiblePage()); }
};

void checkCursor(const console::Console& c, const char* where) {
  if (!(c.row() >= 1 && c.row() <= console::kRows && c.column() >= 1 && c.column() <= console::kColumns))
    broken(std::string(where) + ": the console cursor left the screen (row " + std::to_string(c.row()) + ", column " +
           std::to_string(c.column()) + ")");
}

// The POSIX directory a temporary directory really is, as /proc shows the files opened in it.
std::string realDirectory(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result(real);
  std::free(real);
  return result;
}

// How many of the process's descriptors are open on files inside `directory`.
int filesOpenIn(const std::string& directory) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return 0;
  const std::string prefix = directory + "/";
  int count = 0;
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    std::array<char, PATH_MAX> target{};
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length > 0 && std::string_view(target.data(), static_cast<std::size_t>(length)).starts_with(prefix)) ++count;
  }
  closedir(fds);
  return count;
}

// ---- Configuration ----

std::string describeSettings(const Reader& r) {
  std::string text = "ftp '" + r.settings.ftpCommand + "' x" + std::to_string(r.settings.ftpTries) + " mail '" +
                     r.settings.mailCommand + "'";
  for (int n = 1; n <= reader::kSongSlots; ++n)
    text += " song" + std::to_string(n) + " '" + r.songs[n].file + "'/'" + r.songs[n].description + "'";
  for (int n = 1; n <= reader::kMaxSearchPaths; ++n)
    text += " path" + std::to_string(n) + " '" + r.searchPaths[n] + "'";
  return text;
}

void checkConfiguration(const Reader& r) {
  if (!(r.songs[reader::kSongSlots].file == reader::kSilenceSong && r.songs[reader::kSongSlots].description.empty()))
    broken("configuration: slot 5 holds the silence and no line of PXREAD.CFG reaches it");
  for (int n = 1; n < reader::kSongSlots; ++n) {
    const std::string& file = r.songs[n].file;
    if (!(file == "File not found" || file.find(' ') == std::string::npos))
      broken("configuration: song file " + std::to_string(n) + " holds a blank: '" + file + "'");
  }
  for (int n = 1; n <= reader::kMaxSearchPaths; ++n)
    if (r.searchPaths[n].find(' ') != std::string::npos)
      broken("configuration: search path " + std::to_string(n) + " holds a blank: '" + r.searchPaths[n] + "'");
}

// ---- Discovery ----

std::vector<std::string_view> cutFiles(std::string_view bytes) {
  std::vector<std::string_view> files;
  while (files.size() + 1 < kMaxDiscoveryFiles) {
    std::size_t cut = bytes.find(kFileSeparator);
    if (cut == std::string_view::npos) break;
    files.push_back(bytes.substr(0, cut));
    bytes.remove_prefix(cut + kFileSeparator.size());
  }
  files.push_back(bytes);
  return files;
}

std::string discoveryName(std::size_t n) { return "PELLIWAX.1" + std::to_string(10 + n); }

// ---- Viewer ----

int articleLength(const Reader& r) { return r.buffer.lineCount - viewer::kTailLines; }

// What the viewer keeps while it is shown: the view between line 1 and the article's length (1
// for an empty article), a marked range inside it.
void checkViewerState(const Reader& r, const char* where) {
  const int top = r.viewer.topLine;
  const int highest = std::max(1, articleLength(r));
  if (!(top >= 1 && top <= highest))
    broken(std::string(where) + ": viewer topLine " + std::to_string(top) + " outside 1.." + std::to_string(highest) +
           " (lineCount " + std::to_string(r.buffer.lineCount) + ")");
  const reader::MarkRange& m = r.viewer.mark;
  if (m.active && !(m.first >= 1 && m.first <= highest && m.last >= 0 && m.last <= highest))
    broken(std::string(where) + ": marked range " + std::to_string(m.first) + ".." + std::to_string(m.last) +
           " outside the article (length " + std::to_string(articleLength(r)) + ")");
}

void checkBuffer(const reader::LineBuffer& buffer, int most, const char* where) {
  if (!(buffer.lineCount >= 0 && buffer.lineCount <= most))
    broken(std::string(where) + ": " + std::to_string(buffer.lineCount) + " lines in the buffer");
  for (int n = 1; n <= buffer.lineCount; ++n) {
    const std::string& line = buffer.lines[n];
    if (!(line.size() == viewer::kLineWidth && line.find('\t') == std::string::npos))
      broken(std::string(where) + ": buffer line " + std::to_string(n) + " is not 80 characters without tabs");
  }
}

// The frame the viewer drew when it opened: rows 1 and 25 up to the status text.
struct ViewerFrame {
  std::string title;
  std::string bottom;
};

constexpr std::size_t kStatusColumn = 62;

ViewerFrame frameOf(const console::Console& c) {
  const console::Page& page = c.page(c.visiblePage());
  return {console::rowText(page, 1), console::rowText(page, console::kRows).substr(0, kStatusColumn - 1)};
}

// After a redraw: only the text rows and the status text have changed; rows 2 and 24 stay empty,
// and nothing has scrolled the page.
void checkViewerScreen(const console::Console& c, const ViewerFrame& frame, const char* where) {
  if (frameOf(c).title != frame.title || frameOf(c).bottom != frame.bottom)
    broken(std::string(where) + ": the redraw changed the frame on row 1 or 25");
  const console::Page& page = c.page(c.visiblePage());
  const std::string blank(console::kColumns, ' ');
  if (console::rowText(page, 2) != blank) broken(std::string(where) + ": row 2 is not empty");
  if (console::rowText(page, reader::kPromptRow) != blank) broken(std::string(where) + ": row 24 is not empty");
  checkCursor(c, where);
}

// A term to find, from the characters of a body line that type as themselves into a prompt.
std::string findTermFrom(const std::string& line) {
  std::string term;
  for (char ch : line.substr(8, 4)) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte == 0 || byte == console::kBackspace || byte == console::kEnter || byte == console::kEsc || ch == ',' ||
        ch == '"')
      continue;
    term += ch;
  }
  return term;
}

// The keys the article entry gives the viewer: finds (one with an empty term, repeated past the
// end), marks, every move; nothing that leaves the viewer or starts a command.
void scriptViewer(World<support::FakeHost>& w) {
  const Reader& r = w.reader;
  const std::string term = r.buffer.lineCount > 0 ? findTermFrom(r.buffer.lines[(r.buffer.lineCount + 1) / 2]) : "";
  std::vector<KeyCode> keys;
  const auto add = [&keys](std::initializer_list<KeyCode> more) { keys.insert(keys.end(), more); };
  const auto ch = [](char c) { return KeyCode::character(static_cast<std::uint8_t>(c)); };
  const auto ext = KeyCode::extended;
  using namespace console::scan;
  keys.push_back(ch('f'));
  for (char c : term) keys.push_back(ch(c));
  add({ch('\r'), ch('r'), ch('m'), ext(kPgDn), ext(kDown), ext(kDown), ch('m'), ext(kEnd), ext(kUp), ext(kPgUp),
       ext(kHome), ch('f'), ch('\r')});
  for (int k = 0; k < 12; ++k) keys.push_back(ch('r'));
  add({ch('m'), ext(kEnd), ch('m'), ext(kUp), ch('u'), ch('m'), ext(kPgDn), ext(kPgDn), ext(kDown), ext(kPgUp),
       ext(kPgUp), ext(kUp)});
  for (KeyCode key : keys) {
    w.backend.pushAction([&w] {
      checkViewerState(w.reader, "article viewer");
      checkCursor(w.console, "article viewer");
    });
    w.backend.pushKey(key);
  }
  w.backend.pushAction([&w] { checkViewerState(w.reader, "article viewer"); });
}

// ---- The whole reader ----

// The keys of the reader's screens and prompts, then the characters typed into prompts. No "\",
// "/" or ":" is ever typed, so a name given to "W" or "P" stays inside the collection's directory.
const KeyCode kReaderKeys[] = {
    KeyCode::extended(console::scan::kUp),
    KeyCode::extended(console::scan::kDown),
    KeyCode::extended(console::scan::kPgUp),
    KeyCode::extended(console::scan::kPgDn),
    KeyCode::extended(console::scan::kHome),
    KeyCode::extended(console::scan::kEnd),
    KeyCode::character(console::kEnter),
    KeyCode::character(console::kEsc),
    KeyCode::extended(59),  // F1 to F5
    KeyCode::extended(60),
    KeyCode::extended(61),
    KeyCode::extended(62),
    KeyCode::extended(63),
    KeyCode::character(console::kBackspace),
};
constexpr std::string_view kCommandLetters = "adefgmprsuwx";
constexpr std::string_view kTypedText = "0123456789abcdefghijklmnopqrstuvwxyz ABEFLNPTX.,\"-=[]()_*+@~`^'%#!?;<>|&$";

KeyCode readerKey(std::uint8_t byte) {
  const std::size_t fixed = std::size(kReaderKeys);
  const std::size_t total = fixed + kCommandLetters.size() + kTypedText.size();
  std::size_t n = byte % total;
  if (n < fixed) return kReaderKeys[n];
  n -= fixed;
  if (n < kCommandLetters.size()) return KeyCode::character(static_cast<std::uint8_t>(kCommandLetters[n]));
  return KeyCode::character(static_cast<std::uint8_t>(kTypedText[n - kCommandLetters.size()]));
}

std::string padTo(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

// Lines of an issue file, with the line end given.
std::string fileOf(const std::vector<std::string>& lines, std::string_view lineEnd) {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(lineEnd);
  return text;
}

// An issue with every heading form: sections with and without body, a bracketed article with a
// Rate column, a boxed article, a closing "==[" section, and an article left without lines by the
// heading right after it. CR LF line ends.
std::string firstIssue() {
  std::vector<std::string> lines = {
      " PELLIWAX  home computing, trackers, modems",
      "Pelliwax Issue 110    1 May 1997",
      "",
      "=-[Editorial]=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=",
      "",
      "Welcome back. ~Green words~, `red words` and ^white words^ in one line.",
      "\tA line that starts with a tab\tand holds another.",
      " _____A heading inside the editorial",
      "Write to: bench@pelliwax.example with your letters.",
      "-dash@start.example begins with a dash.",
  };
  for (int k = 1; k <= 24; ++k) lines.push_back("Editorial line " + std::to_string(k) + " of the long one.");
  lines.insert(lines.end(), {
                                "=-[Reviews]=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-",
                                "",
                                "=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=--=",
                                "-==[Tracker Scorecard][Odo Ferrand]",
                                padTo("Tracker", 57) + "Rate",
                                "",
                            });
  const char* ratings[] = {" *****", " ****+", " ****", " ***+", " ***", " **", " *+", " * ", " + ", " [n/a]"};
  int k = 0;
  for (const char* rating : ratings) lines.push_back(padTo("Tracker " + std::to_string(++k), 56) + rating);
  lines.insert(lines.end(), {"", std::string(kRule), "   ~ FEATURE ~", "   \"Sixteen Channels on a Budget\"",
                             " by Kestrel Vane", "    kestrel.vane@channels.example", std::string(kRule)});
  for (int n = 1; n <= 26; ++n) lines.push_back("Box body line " + std::to_string(n) + " with `a mark`.");
  lines.insert(lines.end(),
               {"==[Closing Notes]==", "Short closing words.", "=--[Adjacent One] [Nobody]", "--=(Right After)",
                "The article before this one has no lines of its own.", "", "end of Pelliwax", ""});
  return fileOf(lines, "\r\n");
}

// A file list article ("Location" on its first line), kinds 1 and 2, mail addresses. LF ends.
std::string secondIssue() {
  std::vector<std::string> lines = {
      "Pelliwax Issue 111        2 June 1997",
      "",
      "=-=[Files Arriving This Month]",
      "Location /pelliwax/incoming/",
      "",
      padTo("File", 34) + "Size  Description",
      padTo("trackers/bellrope302.zip", 34) + "120K  A tracker",
      padTo("songs/frostbite.zip", 34) + " 44K  A test tune",
      padTo("utils/nodelist-dec94.zip", 34) + "300K  The node list",
      padTo("docs/pelliwax-index.zip", 34) + " 12K  The index",
      "",
      "-=_[Pattern Notation Primer]",
      "In kind 2 ~marks~ are `shown` ^as typed^.",
      " _____shown as typed",
      "",
      "=_-(Overheard on the Node) (the mailer)",
      "reply@node.example wrote at 3 am.",
      "Mail sysop@node.example or <fenwick.holt@moorside.example> now.",
      "",
      "==-[Chip Corner][Tamsin Roke]",
      " _____A kind 1 heading",
      "~No marks~ in kind 1.",
      "",
      "end of Pelliwax",
      "",
  };
  return fileOf(lines, "\n");
}

// A long article, then a boxed heading cut short by the end of the file.
std::string thirdIssue() {
  std::vector<std::string> lines = {"\t\t  Pelliwax Issue 112     3 July 1997", "", "=--[Long One] [Marit Quillon]"};
  for (int n = 1; n <= 45; ++n) lines.push_back("Long line " + std::to_string(n) + " ^of^ the article.");
  lines.insert(lines.end(), {"", std::string(kRule), "   LAST", "   \"Boxed At The End\""});
  return fileOf(lines, "\r\n");
}

void writeCollection(const support::TempDir& dir) {
  dir.write("PXREAD.CFG",
            "PATH=.\\\r\nMUSIC1=intro.mod Signature tune\r\nMUSIC2=missing.mod Not here\r\n"
            "FTPCMD=ftp-get %file%\r\nFTPTRIES=2\r\nMAILCMD=mail-to %address%\r\n");
  dir.write("intro.mod", "not a real module\n");
  dir.write("PELLIWAX.110", firstIssue());
  dir.write("PELLIWAX.111", secondIssue());
  dir.write("PELLIWAX.112", thirdIssue());
}

// A stand-in for the CUPS client on PATH for the rest of the process: it reads its input and
// succeeds.
void installFakeSpooler() {
  static const bool installed = [] {
    static support::TempDir bin;
    bin.write("lp", "#!/bin/sh\nexec cat > /dev/null\n");
    chmod(bin.file("lp").c_str(), 0755);
    const char* path = std::getenv("PATH");
    const std::string value = bin.path() + ":" + (path != nullptr && *path != '\0' ? path : "/usr/bin:/bin");
    setenv("PATH", value.c_str(), 1);
    return true;
  }();
  (void)installed;
}

bool issueListShown(const console::Page& page) {
  return console::rowText(page, 1).find(" Pelliwax Reader v1.40 ") != std::string::npos &&
         console::rowText(page, 3).find("Introduction") != std::string::npos;
}

// The viewer's status text stands on row 25 from column 62 while an article is shown.
bool viewerShown(const console::Page& page) {
  const std::string status = console::rowText(page, console::kRows).substr(61);
  return status.starts_with(" Line ") || status.starts_with(" End of Article ");
}

// What every screen keeps whenever the reader waits for a key.
void checkReaderStep(const World<support::FakeHost>& w, const Reader& r, const std::string& directory) {
  checkCursor(w.console, "reader");
  if (!(r.search.searchIssue == 0 || r.search.searchIssue == r.currentIssue))
    broken("reader: searchIssue " + std::to_string(r.search.searchIssue) + " while currentIssue is " +
           std::to_string(r.currentIssue));
  const int open = filesOpenIn(directory);
  if (open > 1) broken("reader: " + std::to_string(open) + " files of the collection are open at once");
  const console::Page& page = w.screen();
  if (issueListShown(page)) {
    if (r.cursor == 2) broken("reader: the issue list's bar rests on the blank entry 2");
    if (!(r.cursor >= 1 && r.cursor <= r.catalogue.entryCount))
      broken("reader: the issue list's bar is on entry " + std::to_string(r.cursor));
    if (w.host.inputOpen()) broken("reader: an issue file stays open on the issue list");
  }
  if (viewerShown(page)) {
    checkViewerState(r, "reader");
    checkBuffer(r.buffer, reader::kMaxBufferLines, "reader");
  }
}

}  // namespace

// ---- The entries ----

void configuration(Input input) {
  const std::string_view bytes = bytesOf(input);
  World<host::PosixHost> w;
  w.dir.write("PXREAD.CFG", bytes);
  Reader& fromFile = w.reader;
  Reader byLine{w.console, w.host};
  fromFile.songs[reader::kSongSlots].file = byLine.songs[reader::kSongSlots].file = std::string(reader::kSilenceSong);

  // A song file on a drive that does not exist ends the program with the fatal report; both
  // readings must stop at the same line with the same error.
  std::optional<int> fileError;
  std::optional<int> lineError;
  try {
    reader::readConfiguration(fromFile);
    if (w.host.inputOpen()) broken("configuration: PXREAD.CFG stays open after it was read");
  } catch (const host::HostError& e) {
    fileError = e.number();
  }
  w.host.closeInput();
  try {
    for (std::string_view line : hostLines(bytes)) reader::applyConfigurationLine(byLine, line);
  } catch (const host::HostError& e) {
    lineError = e.number();
  }
  if (fileError != lineError) broken("configuration: reading the file and applying its lines fail differently");
  const std::string read = describeSettings(fromFile);
  const std::string applied = describeSettings(byLine);
  if (read != applied)
    broken("configuration: the file read gives\n  " + read + "\nthe lines applied give\n  " + applied);
  checkConfiguration(fromFile);
}

void discovery(Input input) {
  const std::vector<std::string_view> files = cutFiles(bytesOf(input));
  World<host::PosixHost> w;
  for (std::size_t n = 0; n < files.size(); ++n) w.dir.write(discoveryName(n), files[n]);
  Reader& r = w.reader;
  r.catalogue.entryCount = 2;
  r.searchPaths[1] = ".\\";
  catalogue::discoverIssues(r);

  const int count = r.catalogue.entryCount;
  if (!(count >= 2 && count <= 2 + static_cast<int>(files.size())))
    broken("discovery: " + std::to_string(count) + " catalogue entries from " + std::to_string(files.size()) +
           " files");
  if (!(w.backend.transcript == std::string(static_cast<std::size_t>(count - 2), '.')))
    broken("discovery: the dots printed are not one per issue listed: '" + w.backend.transcript + "'");
  if (w.host.inputOpen()) broken("discovery: an issue file stays open");
  std::size_t next = 0;  // files are listed in name order, each once
  for (int e = 3; e <= count; ++e) {
    const reader::IssueEntry& entry = r.catalogue.entries[e];
    std::size_t n = next;
    while (n < files.size() && entry.path != ".\\" + discoveryName(n)) ++n;
    if (n >= files.size())
      broken("discovery: entry " + std::to_string(e) + " is '" + entry.path +
             "', not a later file than the entry before it");
    const std::string_view content = files[n].substr(0, files[n].find(kCtrlZ));
    if (content.find("Issue") == std::string_view::npos)
      broken("discovery: " + entry.path + " is listed but holds no \"Issue\" before its end");
    if (entry.title.find("    ") != std::string::npos)
      broken("discovery: the title of " + entry.path + " holds four blanks");
    if (content.find(entry.title) == std::string_view::npos)
      broken("discovery: the title of " + entry.path + " is not text of the file");
    next = n + 1;
  }
}

void issueIndex(Input input) {
  const std::vector<std::string_view> lines = splitAtLineFeeds(bytesOf(input));
  const std::string_view all = bytesOf(input);
  reader::ArticleTable fresh;
  {
    issue::Indexer indexer(fresh);
    for (std::string_view line : lines) indexer.addLine(line);
    indexer.finish();
  }
  const int count = fresh.articleCount;
  if (!(count >= 0 && count <= reader::kMaxArticles)) broken("index: articleCount " + std::to_string(count));
  const int lineCount = static_cast<int>(lines.size());
  const int sentinel = fresh.entries[count + 1].startLine;
  if (!(sentinel >= lineCount && sentinel <= lineCount + 3))
    broken("index: the end sentinel " + std::to_string(sentinel) + " after " + std::to_string(lineCount) + " lines");
  int previous = 0;
  for (int k = 1; k <= count; ++k) {
    const reader::ArticleEntry& e = fresh.entries[k];
    const std::string at = "index: entry " + std::to_string(k);
    if (!(e.kind >= 0 && e.kind <= 2)) broken(at + " has kind " + std::to_string(e.kind));
    if (!(e.startLine >= 0 && e.startLine <= sentinel)) broken(at + " starts at line " + std::to_string(e.startLine));
    if (e.startLine != 0) {
      if (e.startLine <= previous)
        broken(at + " starts at line " + std::to_string(e.startLine) + ", not after the entry before it (" +
               std::to_string(previous) + ")");
      previous = e.startLine;
    }
    if (all.find(e.title) == std::string_view::npos) broken(at + ": its title is not text of the issue");
  }

  // The reader indexes one issue after another into the same table: what an earlier issue left
  // there never shows through.
  reader::ArticleTable reused;
  {
    issue::Indexer first(reused);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) first.addLine(*line);
    first.finish();
  }
  {
    issue::Indexer second(reused);
    for (std::string_view line : lines) second.addLine(line);
    second.finish();
  }
  if (reused.articleCount != count) broken("index: a reused table counts differently");
  for (int k = 1; k <= reader::ArticleTable::kLastEntry; ++k) {
    const reader::ArticleEntry& a = fresh.entries[k];
    const reader::ArticleEntry& b = reused.entries[k];
    if (!(a.title == b.title && a.author == b.author && a.startLine == b.startLine && a.kind == b.kind))
      broken("index: entry " + std::to_string(k) + " of a reused table differs from a fresh one");
  }

  // Through the real host, which gives the index runs of lines and finds their heading lines by a
  // scan, the same text behind a line that puts its middle at the end of the host's first read
  // (4 KiB) indexes as its lines given one by one.
  constexpr std::size_t kFirstRead = 4 * 1024;
  const std::size_t fill = all.size() / 2 + 1 < kFirstRead ? kFirstRead - all.size() / 2 - 1 : 0;
  const std::string padded = std::string(fill, 'x') + "\n" + std::string(all);
  reader::ArticleTable byLine;
  {
    issue::Indexer indexer(byLine);
    for (std::string_view line : hostLines(padded)) indexer.addLine(line);
    indexer.finish();
  }
  World<host::PosixHost> w;
  w.dir.write("PELLIWAX.110", padded);
  reader::ArticleTable inRuns;
  w.host.openInput("PELLIWAX.110");
  {
    issue::Indexer indexer(inRuns);
    issue::indexInput(w.host, indexer);
    indexer.finish();
  }
  w.host.closeInput();
  for (int k = 1; k <= reader::ArticleTable::kLastEntry; ++k) {
    const reader::ArticleEntry& a = byLine.entries[k];
    const reader::ArticleEntry& b = inRuns.entries[k];
    if (!(a.title == b.title && a.author == b.author && a.startLine == b.startLine && a.kind == b.kind))
      broken("index: entry " + std::to_string(k) + " from the host's runs of lines differs from the lines one by one");
  }
  if (byLine.articleCount != inRuns.articleCount) broken("index: the host's runs of lines count differently");
}

void articles(Input input) {
  World<support::FakeHost> w;
  Reader& r = w.reader;
  w.dir.write("PELLIWAX.110", bytesOf(input));
  r.catalogue.entries[3] = reader::IssueEntry{".\\PELLIWAX.110", "A fuzzed issue"};
  r.catalogue.entryCount = 3;
  r.currentIssue = 3;
  issue::indexIssue(r, 3);
  if (!(r.articles.articleCount >= 0 && r.articles.articleCount <= reader::kMaxArticles))
    broken("articles: articleCount " + std::to_string(r.articles.articleCount));
  // The keys cost most of a run: the first articles with a body get them all, later ones open
  // and are redrawn only, so that an issue of a hundred headings is still quick to run.
  int scripted = 0;
  for (int k = 1; k <= r.articles.articleCount; ++k) {
    if (r.articles.entries[k].startLine == 0) continue;
    r.currentArticle = k;
    if (viewer::loadArticle(r) != Next::ArticleViewer)
      broken("articles: article " + std::to_string(k) + " did not load");
    checkBuffer(r.buffer, viewer::kMaxArticleLines, "articles: loaded");
    const int body = r.buffer.lineCount;

    if (++scripted <= kScriptedArticles) scriptViewer(w);
    try {
      viewer::openArticleViewer(r);
      broken("articles: the viewer was left without a key that leaves it");
    } catch (const support::ScriptEnded&) {
    }
    if (r.buffer.lineCount != body + viewer::kTailLines) broken("articles: the blank tail is not 20 lines");
    checkBuffer(r.buffer, reader::kMaxBufferLines, "articles: shown");

    const ViewerFrame frame = frameOf(w.console);
    const int length = articleLength(r);
    r.viewer.mark = reader::MarkRange{};
    for (int top : {1, 2, length / 2, length - 1, length}) {
      if (top < 1 || top > std::max(1, length)) continue;
      r.viewer.topLine = top;
      viewer::redrawArticleViewer(r);
      checkViewerScreen(w.console, frame, "articles: redraw");
    }
    // A marked range over the whole article and a highlight that runs past the row's end.
    r.viewer.mark = reader::MarkRange{true, false, 1, std::max(1, length)};
    r.viewer.find = reader::FindState{"ABCDEFGH", 1, 76, true};
    r.viewer.topLine = 1;
    viewer::redrawArticleViewer(r);
    checkViewerScreen(w.console, frame, "articles: marked redraw");
    r.viewer.mark = reader::MarkRange{};
    r.viewer.find = reader::FindState{"ABCDEFGH", 1, -3, true};
    viewer::redrawArticleViewer(r);
    checkViewerScreen(w.console, frame, "articles: highlight redraw");
    r.viewer = reader::ViewerState{};
  }
}

void lineInput(Input input) {
  if (input.size() < 3) return;
  support::HeadlessBackend backend;
  console::Console c(backend);
  c.colour(input[0] & 15, (input[0] >> 4) & 7);
  c.clear();
  c.locate(input[0] % console::kRows + 1, input[1] % console::kColumns + 1);
  // A label before the entry, as a prompt has; a long one wraps, and on row 25 scrolls.
  c.print(std::string(input[2] % 100, '>'));

  // Until Enter is typed, keys change only the row the entry is typed on, and the cursor stays on
  // that row.
  int entryRow = 0;
  console::Page before{};
  const auto watch = [&c, &entryRow, &before](bool lineEnded) {
    checkCursor(c, "line input");
    if (lineEnded) {
      entryRow = c.row();
      before = c.page(c.activePage());
      return;
    }
    if (c.row() != entryRow) broken("line input: the cursor left the entry's row without an Enter");
    const console::Page& now = c.page(c.activePage());
    for (int row = 1; row <= console::kRows; ++row) {
      if (row == entryRow) continue;
      for (int column = 1; column <= console::kColumns; ++column)
        if (now.at(row, column) != before.at(row, column))
          broken("line input: row " + std::to_string(row) + " changed while typing on row " + std::to_string(entryRow));
    }
  };
  bool lineEnded = true;
  for (std::size_t i = 3; i < input.size(); ++i) {
    KeyCode key = KeyCode::character(input[i]);
    if (input[i] == 0 && i + 1 < input.size()) key = KeyCode::extended(input[++i]);
    backend.pushAction([&watch, lineEnded] { watch(lineEnded); });
    backend.pushKey(key);
    lineEnded = key == KeyCode::character(console::kEnter);
  }
  backend.pushAction([&watch, lineEnded] { watch(lineEnded); });
  try {
    for (;;) {
      const std::string item = c.lineInput().value_or("");
      if (item.size() > static_cast<std::size_t>(console::kColumns))
        broken("line input: an entry of " + std::to_string(item.size()) + " characters");
    }
  } catch (const support::ScriptEnded&) {
  }
}

void textSearch(Input input) {
  const std::string_view bytes = bytesOf(input);
  const std::size_t phraseEnd = bytes.find('\n');
  if (phraseEnd == std::string_view::npos) return;
  const std::string phrase = reader::upperCase(bytes.substr(0, std::min(phraseEnd, kMaxPhrase)));
  // Neither the index nor the loader writes a state file, so the world has no state directory:
  // setting XDG_STATE_HOME anew for every input would leave the environment's copy of each value
  // allocated, and libFuzzer would look for a leak after every run.
  support::TempDir dir;
  support::HeadlessBackend backend;
  console::Console console{backend};
  support::FakeHost host{console, dir.path()};
  Reader r{console, host};
  dir.write("PELLIWAX.110", bytes.substr(phraseEnd + 1));
  r.catalogue.entries[3] = reader::IssueEntry{".\\PELLIWAX.110", "A fuzzed issue"};
  r.catalogue.entryCount = 3;

  issue::IssueText text;
  support::takeEntry(r, 3, text);
  issue::indexIssue(r, 3);
  r.host.closeInput();
  const std::string taken = support::indexText(text.index());
  const std::string loaded = support::indexText(r.articles);
  if (taken != loaded) broken("text search: the index taken from the text is\n" + taken + "the loader's is\n" + loaded);
  if (phrase.empty()) return;

  const support::Hits expected = support::loaderHits(r, 3, phrase);
  struct WideScanBack {
    ~WideScanBack() { issue::allowWideScan(true); }
  } wideScanBack;
  issue::allowWideScan(true);
  const support::Hits wide = support::scanHits(text, phrase);
  issue::allowWideScan(false);
  const support::Hits narrow = support::scanHits(text, phrase);
  if (wide != narrow)
    broken("text search: the 32-byte scans find" + support::hitsText(wide) + ", the 16-byte ones" +
           support::hitsText(narrow));
  if (narrow != expected)
    broken("text search: the scan finds" + support::hitsText(narrow) + ", the loader's lines hold the phrase at" +
           support::hitsText(expected));
}

void wholeReader(Input input) {
  installFakeSpooler();
  World<support::FakeHost> w;
  writeCollection(w.dir);
  const std::string directory = realDirectory(w.dir.path());
  std::optional<Reader> session;
  const auto step = [&w, &session, &directory] { checkReaderStep(w, *session, directory); };
  for (std::uint8_t byte : input) {
    w.backend.pushAction(step);
    w.backend.pushKey(readerKey(byte));
  }
  w.backend.pushAction(step);
  // Esc on the issue list ends the program; the keys left start it again on the same directory
  // (and whatever the keys saved there), so that no part of an input goes unused.
  try {
    do {
      session.emplace(w.console, w.host);
      const int status = driver::run(*session);
      if (status != 0) broken("reader: the exit status is " + std::to_string(status));
      if (w.console.fullScreen()) broken("reader: the program ended in full-screen mode");
      if (w.host.inputOpen()) broken("reader: the program ended with an issue file open");
    } while (w.backend.keysLeft() > 0);
  } catch (const support::ScriptEnded&) {
  }
}

// The first byte chooses UTF-8 (odd) or one byte a character; the rest is cut into reads at
// each 0xFF byte, and an empty read is a quiet spell as long as the decoder's patience. However
// the bytes come, a paste's markers alternate and only the characters between them are pasted,
// a mouse event has its cell and nothing else has one, only a character below 32 is a glyph key,
// every key stands for input (no key is
// made from nothing but a quiet spell, except a paste's end), and quiet spells at the end leave
// nothing held.
void terminalKeys(Input input) {
  if (input.empty()) return;
  const std::string_view bytes = bytesOf(input);
  console::KeyDecoder decoder((input[0] & 1) != 0);
  bool inPaste = false;
  std::size_t keys = 0;
  std::size_t quiet = 0;
  auto take = [&] {
    while (std::optional<console::TerminalKey> got = decoder.next()) {
      ++keys;
      const console::KeyCode key = got->key;
      if (key.isScan(console::scan::kPasteBegin)) {
        if (inPaste) broken("keys: a paste began inside a paste");
        inPaste = true;
      } else if (key.isScan(console::scan::kPasteEnd)) {
        if (!inPaste) broken("keys: a paste ended outside a paste");
        inPaste = false;
      } else if (got->pasted != inPaste) {
        broken("keys: a key inside a paste is not pasted, or one outside is");
      } else if (inPaste && key.isExtended()) {
        broken("keys: an extended key inside a paste");
      }
      if (!key.isExtended() && key.ch == 0) broken("keys: a character key of NUL");
      if (key.glyph && (key.isExtended() || key.ch >= 32)) broken("keys: a glyph key that shares no control's byte");
      if (key.isMouse() != (got->row > 0 && got->column > 0)) broken("keys: a cell without a mouse event");
      if (!key.isMouse() && (got->row != 0 || got->column != 0)) broken("keys: a cell on a key");
    }
  };
  std::size_t start = 1;
  while (start <= bytes.size()) {
    std::size_t end = std::min(bytes.find('\xff', start), bytes.size());
    const std::string_view read = bytes.substr(start, end - start);
    if (read.empty()) {
      ++quiet;
      if (decoder.partial()) decoder.timedOut();
    } else {
      decoder.feed(read);
    }
    take();
    start = end + 1;
  }
  for (int spell = 0; spell < 4 && decoder.partial(); ++spell) {
    ++quiet;
    decoder.timedOut();
    take();
  }
  if (decoder.holding()) broken("keys: input is still held after the quiet spells");
  if (inPaste) broken("keys: a paste never ended");
  if (keys > bytes.size() + quiet) broken("keys: more keys than input");
}

std::span<const Entry> entries() {
  static const Entry kEntries[] = {
      {"configuration", configuration}, {"discovery", discovery}, {"index", issueIndex},  {"articles", articles},
      {"line_input", lineInput},        {"reader", wholeReader},  {"keys", terminalKeys}, {"text_search", textSearch},
  };
  return kEntries;
}

const Entry* findEntry(std::string_view name) {
  for (const Entry& entry : entries())
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace fuzz
