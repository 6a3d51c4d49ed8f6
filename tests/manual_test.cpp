// The manual (doc/PXREAD.DOC), the manual page (doc/pxread.1) and the README against the program:
// the key tables of each screen name exactly the keys that screen acts on, and the error numbers
// and the two error examples read as the program shows them.
//
// Which keys a screen acts on is found by trying them: a whole reader is brought to the screen in
// a state where every key it knows can do something (the bar in the middle of a middle page, a
// search to continue, a find to repeat, a marked range that is extending, a file list with an
// address on the top row), one key is typed, and the screen, the commands run and the reader's
// state before and after are compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/host_error.h"
#include "support/harness.h"

namespace {

using console::KeyCode;
using support::Flow;

// ---- the documents

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::vector<std::string>& manual() {
  static const std::vector<std::string> lines = readLines(std::string(PXREAD_DOC_DIR) + "/PXREAD.DOC");
  return lines;
}

// The lines of section `number` of PXREAD.DOC: after its heading ("3. The issue list" in column 1,
// a rule of "-" below it) up to the next heading.
std::vector<std::string> manualSection(int number) {
  const std::vector<std::string>& doc = manual();
  const std::string heading = std::to_string(number) + ". ";
  auto isHeading = [&](std::size_t i) { return i + 1 < doc.size() && doc[i + 1].starts_with("---"); };
  std::vector<std::string> lines;
  bool inside = false;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (isHeading(i)) {
      if (inside) break;
      inside = doc[i].starts_with(heading);
      ++i;  // the rule
      continue;
    }
    if (inside) lines.push_back(doc[i]);
  }
  if (lines.empty()) ADD_FAILURE() << "PXREAD.DOC has no section " << number;
  return lines;
}

// ---- key names

// The keys a name of the documents stands for: "Up", "PgDn", "Enter", "F3", a letter.
std::optional<KeyCode> keyNamed(const std::string& name) {
  static const std::map<std::string, KeyCode> kNamed = {
      {"Up", KeyCode::extended(console::scan::kUp)},
      {"Down", KeyCode::extended(console::scan::kDown)},
      {"PgUp", KeyCode::extended(console::scan::kPgUp)},
      {"PgDn", KeyCode::extended(console::scan::kPgDn)},
      {"Home", KeyCode::extended(console::scan::kHome)},
      {"End", KeyCode::extended(console::scan::kEnd)},
      {"Enter", KeyCode::character(console::kEnter)},
      {"Esc", KeyCode::character(console::kEsc)},
      {"Space", KeyCode::character(' ')},
      {"?", KeyCode::character('?')},
      {"/", KeyCode::character('/')},
  };
  if (auto it = kNamed.find(name); it != kNamed.end()) return it->second;
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
    return KeyCode::character(static_cast<std::uint8_t>(name[0]));
  int n = 0;
  if (std::sscanf(name.c_str(), "F%d", &n) == 1 && n >= 1 && n <= 10 && name == "F" + std::to_string(n))
    return KeyCode::extended(static_cast<std::uint8_t>(console::scan::kF1 + n - 1));
  return std::nullopt;
}

using KeySet = std::set<std::pair<bool, int>>;  // (extended, scan or character)

std::pair<bool, int> id(KeyCode key) { return {key.isExtended(), key.isExtended() ? key.scan : key.ch}; }

std::string nameOf(std::pair<bool, int> key) {
  static const std::map<int, std::string> kScans = {{71, "Home"},  {72, "Up"},  {73, "PgUp"}, {75, "Left"},
                                                    {77, "Right"}, {79, "End"}, {80, "Down"}, {81, "PgDn"},
                                                    {82, "Ins"},   {83, "Del"}};
  if (key.first) {
    if (key.second >= 59 && key.second <= 68) return "F" + std::to_string(key.second - 58);
    auto it = kScans.find(key.second);
    return it != kScans.end() ? it->second : "scan " + std::to_string(key.second);
  }
  switch (key.second) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 12: return "Ctrl-L";
    case 13: return "Enter";
    case 27: return "Esc";
    case 32: return "Space";
    default: return std::string(1, static_cast<char>(key.second));
  }
}

std::string names(const KeySet& keys) {
  std::string out;
  for (const auto& key : keys) out += (out.empty() ? "" : " ") + nameOf(key);
  return out;
}

void trim(std::string& text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// Adds the keys of a key column ("Up, Down", "S / A", "F1 to F4, F5") to `keys`; a name the test
// does not know is a failure, so that no row of a table goes unchecked.
void addKeyColumn(std::string column, KeySet& keys, const std::string& where) {
  for (std::string sep : {" / ", ", "})
    for (std::size_t at; (at = column.find(sep)) != std::string::npos;) column.replace(at, sep.size(), ",");
  std::size_t start = 0;
  while (start <= column.size()) {
    std::size_t comma = column.find(',', start);
    std::string part = column.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    trim(part);
    start = comma == std::string::npos ? column.size() + 1 : comma + 1;
    // Ctrl-L repaints the terminal below every screen and is never a screen's key; the terminal
    // tests check it, and a headless screen cannot see it act.
    if (part == "Ctrl-L") continue;
    std::size_t to = part.find(" to ");
    std::optional<KeyCode> first = keyNamed(to == std::string::npos ? part : part.substr(0, to));
    std::optional<KeyCode> last = to == std::string::npos ? first : keyNamed(part.substr(to + 4));
    if (!first || !last || first->isExtended() != last->isExtended()) {
      ADD_FAILURE() << where << ": no key is named \"" << part << "\"";
      continue;
    }
    int from = id(*first).second, upto = id(*last).second;
    for (int k = from; k <= upto; ++k) keys.insert({first->isExtended(), k});
  }
}

// ---- the screens, tried

enum class Screen { kIssueList, kArticleList, kViewer };
const Screen kScreens[] = {Screen::kIssueList, Screen::kArticleList, Screen::kViewer};
const char* screenName(Screen s) {
  switch (s) {
    case Screen::kIssueList: return "the issue list";
    case Screen::kArticleList: return "the article list";
    case Screen::kViewer: return "the viewer";
  }
  return "";
}

std::string numbered(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", n);
  return text;
}

// Issues 100 to 149 (entries 3 to 52: three pages). Issue 100 has 45 articles; its first is a
// file list of 60 lines with an address on every line and "findme" from line 30 on.
void writeCollection(Flow& f) {
  f.dir.write("PXREAD.CFG", "FTPCMD=fetch %file%\nMAILCMD=mail %address%\n");
  std::string first = "Pelliwax Issue 100    1997\n=--[Issue 100 article 001] [Writer]\nLocation /pelliwax/\n";
  for (int n = 2; n <= 60; ++n)
    first += "file" + numbered(n) + ".zip   writer@example.org" + (n >= 30 ? " findme" : "") + "\n";
  for (int a = 2; a <= 45; ++a) first += "\n=--[Issue 100 article " + numbered(a) + "] [Writer]\nbody\n";
  f.dir.write("PELLIWAX.100", first);
  for (int n = 101; n <= 149; ++n)
    f.dir.write("PELLIWAX." + numbered(n),
                "Pelliwax Issue " + numbered(n) + "    1997\n=--[Issue " + numbered(n) + " story] [Writer]\nbody\n");
}

void search(Flow& f, std::string_view term) {
  f.keys({support::key::ch('S')});
  f.type(term);
  f.keys({support::key::kEnter});
}

// Brings the flow to `screen` in its prepared state; `ready` tells whether it got there.
void prepare(Flow& f, Screen screen) {
  using namespace support::key;
  switch (screen) {
    case Screen::kIssueList:  // the bar on entry 30, page 2 of 3, a search to continue
      search(f, "issue 127 story");
      f.keys({kEsc});
      break;
    case Screen::kArticleList:  // the bar on article 30, page 2 of 3, a search to continue
      search(f, "issue 100 article 030");
      break;
    case Screen::kViewer:  // line 20 on top, a find to repeat, lines 20 to 21 marked and extending
      search(f, "issue 100 article 001");
      f.keys({kEnter, ch('F')});
      f.type("findme");
      f.keys({kEnter, ch('M'), kDown});
      break;
  }
}

bool ready(const Flow& f, Screen screen) {
  const reader::Reader& r = f.reader;
  switch (screen) {
    case Screen::kIssueList: return f.row(1).find("Pelliwax Reader") != std::string::npos && r.cursor == 30;
    case Screen::kArticleList: return f.row(1).find("Pelliwax Issue 100") != std::string::npos && r.cursor == 30;
    case Screen::kViewer:
      return r.viewer.topLine == 20 && r.viewer.mark.extending && r.viewer.mark.last == 21 && r.viewer.find.matched;
  }
  return false;
}

// What a key can change: the screen (characters and colours), the commands run, the state.
std::string fingerprint(const Flow& f) {
  std::string s = support::dump(f.screen());
  for (int row = 1; row <= console::kRows; ++row) s += f.runs(row) + "\n";
  for (const std::string& command : f.host.commands) s += command + "\n";
  const reader::Reader& r = f.reader;
  const reader::ViewerState& v = r.viewer;
  for (int n : {r.cursor, r.currentIssue, r.currentArticle, r.issuePage, r.articlePage, v.topLine, int(v.mark.active),
                int(v.mark.extending), v.mark.first, v.mark.last, int(v.find.matched), v.find.matchLine,
                r.search.searchIssue, r.search.nextArticle})
    s += std::to_string(n) + " ";
  return s;
}

// Whether `key`, typed on `screen` in its prepared state, does anything.
bool keyActs(Screen screen, KeyCode key) {
  Flow f;
  writeCollection(f);
  prepare(f, screen);
  std::string before, after;
  bool answered = false;
  f.then([&] {
    EXPECT_TRUE(ready(f, screen)) << "the flow did not reach " << screenName(screen) << " as prepared:\n"
                                  << support::dump(f.screen());
    before = fingerprint(f);
  });
  f.keys({key});
  f.then([&] {
    after = fingerprint(f);
    answered = true;
  });
  f.run();
  // A key after which the program asks for no further key has ended it.
  return !answered || before != after;
}

// Every key a user could try on a screen.
std::vector<KeyCode> candidateKeys() {
  std::vector<KeyCode> keys;
  for (char c = 'A'; c <= 'Z'; ++c) keys.push_back(KeyCode::character(static_cast<std::uint8_t>(c)));
  for (char c : std::string("0?,/ ")) keys.push_back(KeyCode::character(static_cast<std::uint8_t>(c)));
  for (int c : {8, 9, 12, 13, 27}) keys.push_back(KeyCode::character(static_cast<std::uint8_t>(c)));
  for (int scan = 59; scan <= 68; ++scan) keys.push_back(KeyCode::extended(static_cast<std::uint8_t>(scan)));
  for (int scan : {71, 72, 73, 75, 77, 79, 80, 81, 82, 83})
    keys.push_back(KeyCode::extended(static_cast<std::uint8_t>(scan)));
  return keys;
}

// The keys each screen acts on, found once for all the tests. A letter acts only when it acts in
// both cases; one that acts in one case only is a failure of its own.
const std::map<Screen, KeySet>& actingKeys() {
  static const std::map<Screen, KeySet> acting = [] {
    std::map<Screen, KeySet> found;
    for (Screen screen : kScreens) {
      for (KeyCode key : candidateKeys()) {
        bool acts = keyActs(screen, key);
        if (!key.isExtended() && key.ch >= 'A' && key.ch <= 'Z') {
          bool lower = keyActs(screen, KeyCode::character(static_cast<std::uint8_t>(key.ch + 32)));
          EXPECT_EQ(acts, lower) << nameOf(id(key)) << " on " << screenName(screen) << " acts in one case only";
          acts = acts && lower;
        }
        if (acts) found[screen].insert(id(key));
      }
    }
    return found;
  }();
  return acting;
}

void expectSameKeys(const std::map<Screen, KeySet>& listed, const std::string& document) {
  for (Screen screen : kScreens) {
    const KeySet& acts = actingKeys().at(screen);
    const KeySet& named = listed.count(screen) ? listed.at(screen) : KeySet{};
    KeySet unlisted, idle;
    for (const auto& key : acts)
      if (!named.count(key)) unlisted.insert(key);
    for (const auto& key : named)
      if (!acts.count(key)) idle.insert(key);
    EXPECT_TRUE(unlisted.empty()) << document << " does not list, for " << screenName(screen)
                                  << ", the keys: " << names(unlisted);
    EXPECT_TRUE(idle.empty()) << document << " lists, for " << screenName(screen)
                              << ", keys that do nothing there: " << names(idle);
  }
}

// ---- the key tables

// PXREAD.DOC, sections 3 to 5: rows "  KEYS          what they do", continued by deeper lines.
TEST(KeyTables, TheManualListsTheKeysOfEachScreen) {
  const std::pair<int, Screen> sections[] = {{3, Screen::kIssueList}, {4, Screen::kArticleList}, {5, Screen::kViewer}};
  std::map<Screen, KeySet> listed;
  for (const auto& [number, screen] : sections) {
    for (const std::string& line : manualSection(number)) {
      if (!line.starts_with("  ") || line.size() < 3 || line[2] == ' ') continue;
      std::size_t gap = line.find("  ", 2);
      if (gap == std::string::npos) continue;
      addKeyColumn(line.substr(2, gap - 2), listed[screen], "PXREAD.DOC section " + std::to_string(number));
    }
  }
  expectSameKeys(listed, "PXREAD.DOC");
}

// The arguments of a man macro line (".BR Up \", \" Down"), joined: "Up, Down".
std::string macroText(const std::string& line) {
  std::string out;
  bool quoted = false;
  std::size_t start = line.find(' ');
  for (std::size_t i = start == std::string::npos ? line.size() : start + 1; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] != ' ' || quoted) {
      out += line[i];
    }
  }
  return out;
}

// pxread.1, section KEYS: under each ".SS" a ".TP" item whose first line names its keys;
// "Everywhere" counts for every screen.
TEST(KeyTables, TheManualPageListsTheKeysOfEachScreen) {
  const std::map<std::string, std::vector<Screen>> subsections = {
      {"Everywhere", {Screen::kIssueList, Screen::kArticleList, Screen::kViewer}},
      {"The issue list", {Screen::kIssueList}},
      {"An issue's article list", {Screen::kArticleList}},
      {"The article viewer", {Screen::kViewer}},
  };
  const std::vector<std::string> page = readLines(std::string(PXREAD_DOC_DIR) + "/pxread.1");
  std::map<Screen, KeySet> listed;
  std::vector<Screen> current;
  bool inKeys = false;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const std::string& line = page[i];
    if (line.starts_with(".SH")) inKeys = line == ".SH KEYS";
    if (!inKeys) continue;
    if (line.starts_with(".SS ")) {
      auto it = subsections.find(line.substr(4));
      if (it == subsections.end()) ADD_FAILURE() << "pxread.1: unknown key list " << line;
      current = it == subsections.end() ? std::vector<Screen>{} : it->second;
    } else if (line == ".TP" && i + 1 < page.size()) {
      for (Screen screen : current) addKeyColumn(macroText(page[i + 1]), listed[screen], "pxread.1: " + page[i + 1]);
    }
  }
  expectSameKeys(listed, "pxread.1");
}

// The cells of a Markdown table row, trimmed.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::size_t start = 1;
  for (std::size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1) {
    std::string cell = row.substr(start, bar - start);
    trim(cell);
    out.push_back(cell);
  }
  return out;
}

// README.md: the table of the issue list and the article list ("-" where a key is not there) and
// the table of the viewer.
TEST(KeyTables, TheReadmeListsTheKeysOfEachScreen) {
  const std::vector<std::string> readme = readLines(PXREAD_README);
  std::map<Screen, KeySet> listed;
  std::vector<Screen> columns;
  bool foundLists = false, foundViewer = false;
  for (const std::string& line : readme) {
    if (!line.starts_with("|")) {
      columns.clear();
      continue;
    }
    std::vector<std::string> row = cells(line);
    if (row.empty() || row[0].starts_with("---")) continue;
    if (row[0] == "key") {
      columns.clear();
      static const std::map<std::string, Screen> kHeads = {{"on the issue list", Screen::kIssueList},
                                                           {"on an issue's article list", Screen::kArticleList},
                                                           {"in the viewer", Screen::kViewer}};
      for (std::size_t c = 1; c < row.size(); ++c)
        if (auto it = kHeads.find(row[c]); it != kHeads.end()) columns.push_back(it->second);
      if (columns.size() != row.size() - 1) columns.clear();  // another table (the settings)
      for (Screen screen : columns) (screen == Screen::kViewer ? foundViewer : foundLists) = true;
      continue;
    }
    for (std::size_t c = 0; c < columns.size() && c + 1 < row.size(); ++c)
      if (row[c + 1] != "-") addKeyColumn(row[0], listed[columns[c]], "README.md: " + line);
  }
  EXPECT_TRUE(foundLists && foundViewer) << "README.md has lost a key table";
  expectSameKeys(listed, "README.md");
}

// ---- the errors

// PXREAD.DOC, section 13: the table of numbers and texts is the program's, and holds every number
// the program has a text for.
TEST(ErrorTable, EveryNumberWithTheProgramsText) {
  std::map<int, std::string> listed;
  for (const std::string& line : manualSection(13)) {
    int number = 0, consumed = 0;
    if (std::sscanf(line.c_str(), "  %d  %n", &number, &consumed) == 1 && consumed > 0 && line.starts_with("  ") &&
        line[2] != ' ')
      listed[number] = line.substr(static_cast<std::size_t>(consumed));
  }
  for (const auto& [number, text] : listed) EXPECT_EQ(text, host::errorText(number)) << "error " << number;
  const std::string unknown = host::errorText(0);
  for (int number = 1; number <= 255; ++number) {
    if (host::errorText(number) == unknown) continue;
    EXPECT_TRUE(listed.count(number)) << "PXREAD.DOC does not list error " << number << ", " << host::errorText(number);
  }
}

// The example lines of section 13, without their indent: the row-24 message ("Error 53: ..."),
// then the three lines of the fatal report ("Error 68 occurred ...", "pxread: ...", "Hit ...").
std::vector<std::string> errorExamples() {
  std::vector<std::string> examples;
  for (const std::string& line : manualSection(13))
    for (const char* start : {"  Error ", "  pxread: ", "  Hit any key"})
      if (line.starts_with(start)) examples.push_back(line.substr(2));
  return examples;
}

TEST(ErrorTable, TheRowTwentyFourExampleIsWhatAVanishedIssueShows) {
  const std::vector<std::string> examples = errorExamples();
  ASSERT_GE(examples.size(), 1u);
  Flow f;
  f.dir.write("PELLIWAX.087", "Pelliwax Issue 87    1997\n=--[Story] [Writer]\nbody\n");
  f.then([&] { f.dir.remove("PELLIWAX.087"); });
  f.keys({support::key::kDown, support::key::kEnter});
  std::string shown;
  f.then([&] { shown = f.row(24); });
  f.run();
  trim(shown);
  EXPECT_EQ(shown, examples[0]);
}

TEST(ErrorTable, TheFatalExampleIsWhatASongOnAnotherDriveReports) {
  const std::vector<std::string> examples = errorExamples();
  ASSERT_EQ(examples.size(), 4u) << "the row-24 example and three lines of the fatal report";
  Flow f;
  f.dir.write("PELLIWAX.087", "Pelliwax Issue 87    1997\n");
  f.dir.write("PXREAD.CFG", "MUSIC1=Q:\\SONGS\\INTRO.MOD The tune\n");
  try {
    driver::run(f.reader);
    ADD_FAILURE() << "a song on drive Q: did not end the reader";
  } catch (const host::HostError& e) {
    // As main reports a failure that reaches it.
    f.console.fatalReport(e.number(), e.location(), std::string("pxread: ") + e.what());
  }
  EXPECT_EQ(f.backend.transcript, examples[1] + "\n" + examples[2] + "\n" + examples[3] + "\n");
}

}  // namespace
