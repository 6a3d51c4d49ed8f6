// The last place read: the places file's form, where it lives, when the viewer stores a place,
// and "L" on the issue list going back to it, also when the file or the issue has changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/state_file.h"
#include "reader/last_place.h"
#include "support/articles.h"
#include "support/harness.h"
#include "support/scoped_env.h"

namespace {

using namespace support::key;
using reader::Place;
using support::Flow;

const std::string kIssue = "PELLIWAX.087";
const std::string kIssuePath = ".\\PELLIWAX.087";

// Three articles; the second, "Second", is 60 lines long ("line 1" to "line 60").
std::string threeArticles(const std::string& secondTitle = "Second", int secondLines = 60) {
  return "Pelliwax Issue 87    1997\n=--[First] [Ann]\nfirst body\n\n=--[" + secondTitle + "] [Bob]\n" +
         support::joinedLines(support::numberedLines(secondLines)) + "\n=--[Third] [Cy]\nthird body\n";
}

std::string placesFile(const Flow& f) { return f.stateHome.path() + "/pxread/places"; }
std::string readPlaces(const Flow& f) { return host::readStateFile(placesFile(f)); }
void writePlaces(const Flow& f, const std::string& bytes) {
  std::filesystem::create_directories(f.stateHome.path() + "/pxread");
  std::ofstream(placesFile(f), std::ios::binary) << bytes;
}

std::string collectionOf(const Flow& f) { return host::canonicalDirectory(f.dir.path()); }

// The status text on row 25 from column 62, up to the rule that follows it.
std::string statusText(const Flow& f) {
  std::string row = console::rowText(f.screen(), 25).substr(61);
  return row.substr(0, row.find('\xC4'));
}

// ---- the file's form

TEST(PlacesFile, PlacesComeBackByteForByte) {
  const std::vector<Place> places = {
      {"/home/reader/zines", ".\\PELLIWAX.087", 2, "Second", 40},
      {"/a\tpath\nwith\\controls\x01\x7f\r", "..\\OLD\\PELLIWAX.1\t2", 100, "Tab\there, %41 literally, 100%", 630},
      {"/caf\xc3\xa9/\xff\x80", ".\\P", 1, "", 1},
      {"/trailing%", ".\\Q\\", 7, "ends in %%", 3},
  };
  const std::string bytes = reader::formatPlaces(places);
  EXPECT_EQ(reader::parsePlaces(bytes), places);
  // One header line and one line a place: no field can break a line.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 5);
}

TEST(PlacesFile, NewestFirstOnePerCollectionAtMost32) {
  std::vector<Place> places;
  for (int n = 1; n <= reader::kMaxPlaces; ++n)
    places = reader::withPlace(places, Place{"/c" + std::to_string(n), kIssuePath, 1, "T", n});
  ASSERT_EQ(places.size(), 32u);
  EXPECT_EQ(places.front().collection, "/c32");
  EXPECT_EQ(places.back().collection, "/c1");

  // A known collection moves to the front with its new place; nothing is dropped.
  places = reader::withPlace(places, Place{"/c5", kIssuePath, 2, "U", 9});
  ASSERT_EQ(places.size(), 32u);
  EXPECT_EQ(places.front(), (Place{"/c5", kIssuePath, 2, "U", 9}));
  EXPECT_EQ(std::count_if(places.begin(), places.end(), [](const Place& p) { return p.collection == "/c5"; }), 1);

  // A 33rd collection pushes out the oldest.
  places = reader::withPlace(places, Place{"/c33", kIssuePath, 1, "T", 1});
  ASSERT_EQ(places.size(), 32u);
  EXPECT_EQ(places.front().collection, "/c33");
  EXPECT_EQ(places.back().collection, "/c2");

  // A file written by hand with more lines, or the same collection twice, reads the same way.
  std::string bytes = std::string(reader::kPlacesHeader) + "\n";
  for (int n = 1; n <= 40; ++n) bytes += "/c" + std::to_string(n % 35) + "\t.\\P\t1\t" + std::to_string(n) + "\tT\n";
  const std::vector<Place> read = reader::parsePlaces(bytes);
  ASSERT_EQ(read.size(), 32u);
  EXPECT_EQ(read[0].collection, "/c1");
  EXPECT_EQ(read[0].topLine, 1);  // the first line of /c1 wins over the later one (line 36)
}

TEST(PlacesFile, DamagedLinesArePassedOverAndADamagedFileHoldsNothing) {
  const std::string header = std::string(reader::kPlacesHeader) + "\n";
  const std::string good = "/good\t.\\PELLIWAX.087\t2\t40\tSecond\n";
  const struct {
    const char* name;
    std::string bytes;
    std::size_t places;
  } cases[] = {
      {"empty", "", 0},
      {"no header", good, 0},
      {"another header", "Pelliwax Reader places 2\n" + good, 0},
      {"the header without its line end", std::string(reader::kPlacesHeader), 0},
      {"random bytes", std::string("\x00\xff\x13\n\t\t\t\t\n%x", 11), 0},
      {"a good line", header + good, 1},
      {"too few fields", header + "/c\t.\\P\t2\t40\n" + good, 1},
      {"too many fields", header + "/c\t.\\P\t2\t40\tT\textra\n" + good, 1},
      {"article 0", header + "/c\t.\\P\t0\t40\tT\n" + good, 1},
      {"article past the table", header + "/c\t.\\P\t101\t40\tT\n" + good, 1},
      {"negative top line", header + "/c\t.\\P\t2\t-4\tT\n" + good, 1},
      {"top line past the buffer", header + "/c\t.\\P\t2\t631\tT\n" + good, 1},
      {"a huge number", header + "/c\t.\\P\t2\t99999999999999999999\tT\n" + good, 1},
      {"a number with a sign", header + "/c\t.\\P\t+2\t4\tT\n" + good, 1},
      {"a number with blanks", header + "/c\t.\\P\t2 \t4\tT\n" + good, 1},
      {"a broken escape", header + "/c%q1\t.\\P\t2\t4\tT\n" + good, 1},
      {"a cut escape", header + "/c\t.\\P\t2\t4\tT%4\n" + good, 1},
      {"an escape at the end", header + "/c\t.\\P\t2\t4\tT%\n" + good, 1},
      {"no collection", header + "\t.\\P\t2\t4\tT\n" + good, 1},
      {"no issue", header + "/c\t\t2\t4\tT\n" + good, 1},
      {"a CR line end", header + "/c\t.\\P\t2\t4\tT\r\n" + good, 2},
      {"the last line cut short", header + good + "/c\t.\\P\t2\t4", 1},
  };
  for (const auto& tc : cases) {
    const std::vector<Place> places = reader::parsePlaces(tc.bytes);
    EXPECT_EQ(places.size(), tc.places) << tc.name;
    bool goodRead = false;
    for (const Place& p : places) goodRead = goodRead || p == Place{"/good", kIssuePath, 2, "Second", 40};
    EXPECT_EQ(goodRead, tc.places > 0) << tc.name;
  }
}

// ---- where it lives

TEST(PlacesFile, LivesUnderTheStateHomeOrElseTheHomesLocalState) {
  const struct {
    const char* name;
    const char* stateHome;
    const char* home;
    std::string path;
  } cases[] = {
      {"XDG_STATE_HOME", "/x/state", "/home/u", "/x/state/pxread/places"},
      {"XDG_STATE_HOME empty", "", "/home/u", "/home/u/.local/state/pxread/places"},
      {"XDG_STATE_HOME relative, which the XDG rules ignore", "state", "/home/u", "/home/u/.local/state/pxread/places"},
      {"neither usable", "state", "home", ""},
  };
  for (const auto& tc : cases) {
    support::ScopedEnv stateHome("XDG_STATE_HOME", tc.stateHome);
    support::ScopedEnv home("HOME", tc.home);
    EXPECT_EQ(host::stateFilePath("places"), tc.path) << tc.name;
  }
}

TEST(PlacesFile, TheCollectionIsNamedByItsCanonicalPath) {
  support::TempDir dir;
  dir.mkdir("sub");
  ASSERT_EQ(symlink(dir.path().c_str(), dir.file("link").c_str()), 0);
  const std::string canonical = host::canonicalDirectory(dir.path());
  EXPECT_FALSE(canonical.empty());
  EXPECT_EQ(host::canonicalDirectory(dir.file("link")), canonical);
  EXPECT_EQ(host::canonicalDirectory(dir.path() + "/sub/../"), canonical);
  EXPECT_EQ(host::canonicalDirectory(dir.file("missing")), "");
}

// ---- going back

// Opens article 2, pages to line 43 on top, leaves the viewer and the article list.
void readToLine43(Flow& f) {
  f.startAtArticle(3, 2);
  f.keys({kPgDn, kPgDn, kEsc, kEsc});
}

TEST(LastPlace, LComesBackToTheSameLineOfTheSameArticle) {
  for (char key : {'L', 'l'}) {
    Flow f;
    f.dir.write(kIssue, threeArticles());
    readToLine43(f);
    f.keys({kHome, ch(key)});
    f.then([&] {
      EXPECT_EQ(f.reader.currentIssue, 3) << key;
      EXPECT_EQ(f.reader.currentArticle, 2) << key;
      EXPECT_EQ(f.reader.viewer.topLine, 43) << key;
      EXPECT_NE(f.row(1).find(" Second "), std::string::npos) << key;
      EXPECT_EQ(f.row(3), "line 43") << key;
      EXPECT_EQ(statusText(f), " Line 43 of 60 ") << key;
    });
    // Esc from there goes back through the article list, with the bar on the article.
    f.keys({kEsc});
    f.then([&] { EXPECT_EQ(support::barRow(f), 4) << key; });
    f.run();
    EXPECT_TRUE(f.scriptEnded);
  }
}

TEST(LastPlace, ANewRunGoesBackThroughAnyPathToTheSameCollection) {
  Flow first;
  first.dir.write(kIssue, threeArticles());
  readToLine43(first);
  first.run();
  ASSERT_TRUE(first.scriptEnded);

  // A new reader with the same state home, started through a symbolic link to the collection.
  Flow second;
  support::ScopedEnv sameState("XDG_STATE_HOME", first.stateHome.path());
  std::filesystem::remove_all(second.dir.path());
  ASSERT_EQ(symlink(first.dir.path().c_str(), second.dir.path().c_str()), 0);
  // Start-up is as always: the issue list with the bar on the Introduction.
  second.then([&] {
    EXPECT_NE(second.row(1).find("Pelliwax Reader v1.40"), std::string::npos);
    EXPECT_EQ(support::barRow(second), 3);
  });
  second.keys({ch('L')});
  second.then([&] {
    EXPECT_EQ(second.row(3), "line 43");
    EXPECT_EQ(second.reader.viewer.topLine, 43);
  });
  second.run();
  EXPECT_TRUE(second.scriptEnded);
}

TEST(LastPlace, TheArticleRisesIntoPlaceFromItsLine) {
  Flow f;
  f.dir.write(kIssue, threeArticles());
  readToLine43(f);
  bool opening = false;
  std::vector<std::string> shown;
  f.backend.onPause = [&] {
    for (int row = 3; opening && row <= 23; ++row)
      if (!f.row(row).empty()) shown.push_back(f.row(row));
  };
  f.then([&] { opening = true; });
  f.keys({ch('L')});
  f.then([&] { opening = false; });
  f.run();
  ASSERT_FALSE(shown.empty());
  for (const std::string& row : shown) {
    ASSERT_TRUE(row.starts_with("line ")) << row;
    EXPECT_GE(std::stoi(row.substr(5)), 43) << "the scroll-in showed " << row;
  }
}

// ---- when the collection has changed

TEST(LastPlace, AnArticleNoLongerThereOpensTheArticleListOnTheFirstArticle) {
  const struct {
    const char* name;
    std::string issue;
    int topLine;  // the viewer's top line afterwards, 0 for the article list
    int bar;      // the article list's bar entry
  } cases[] = {
      {"unchanged", threeArticles(), 43, 0},
      {"the same article, shorter: its last line on top", threeArticles("Second", 30), 30, 0},
      {"another title under its number", threeArticles("Another"), 0, 1},
      {"fewer articles", "Pelliwax Issue 87    1997\n=--[First] [Ann]\nfirst body\n", 0, 1},
      {"its title now a section without text",
       "Pelliwax Issue 87    1997\n=--[First] [Ann]\nfirst body\n\n=-[Second]\n\n=--\n=--[Third] [Cy]\nbody\n", 0, 1},
      {"a first entry without text: the bar on the second",
       "Pelliwax Issue 87    1997\n=-[Front]\n\n=--\n=--[Other] [Ann]\nbody\n", 0, 2},
  };
  for (const auto& tc : cases) {
    Flow f;
    f.dir.write(kIssue, threeArticles());
    readToLine43(f);
    f.then([&] { f.dir.write(kIssue, tc.issue); });
    f.keys({ch('L')});
    f.then([&] {
      EXPECT_EQ(f.reader.currentIssue, 3) << tc.name;
      if (tc.topLine != 0) {
        EXPECT_EQ(f.reader.currentArticle, 2) << tc.name;
        EXPECT_EQ(f.row(3), "line " + std::to_string(tc.topLine)) << tc.name;
        return;
      }
      EXPECT_NE(f.row(1).find(" Pelliwax Issue 87 "), std::string::npos) << tc.name << "\n"
                                                                         << support::dump(f.screen());
      EXPECT_EQ(f.reader.cursor, tc.bar) << tc.name;
      EXPECT_EQ(support::barRow(f, 0x17), 2 + tc.bar) << tc.name << "\n" << support::dump(f.screen());
    });
    // An article opened from the list afterwards starts at its first line.
    f.keys({kEnter});
    f.then([&] { EXPECT_EQ(f.reader.viewer.topLine, tc.topLine == 0 ? 1 : tc.topLine) << tc.name; });
    f.run();
    EXPECT_TRUE(f.scriptEnded) << tc.name;
  }
}

const std::string kGoneNote = "The issue last read is gone: .\\PELLIWAX.087 (press a key)";

// The issue list as it stands, with the bar on `barRow`, then L: the note stands on row 24 in
// light red and the rest stays; a key clears the note, and the bar and the current entry are as
// they were.
void expectNoteOnL(Flow& f, const std::string& note, int barRow) {
  struct Before {
    std::string screen;
    int current = -1;
  };
  auto before = std::make_shared<Before>();
  f.then([&f, before, barRow] {
    before->screen = support::dump(f.screen());
    before->current = f.reader.currentIssue;
    EXPECT_EQ(support::barRow(f), barRow);
  });
  f.keys({ch('L')});
  f.then([&f, before, note] {
    EXPECT_EQ(f.row(24), " " + note);
    EXPECT_EQ(f.attrAt(24, 2), 0x0c);
    std::string now = support::dump(f.screen());
    const std::size_t row24 = now.find(" " + note);
    ASSERT_NE(row24, std::string::npos);
    now.erase(row24, note.size() + 1);
    EXPECT_EQ(now, before->screen);
  });
  f.keys({ch('x')});
  f.then([&f, before, barRow] {
    EXPECT_EQ(f.row(24), "");
    EXPECT_EQ(support::barRow(f), barRow);
    EXPECT_EQ(f.reader.currentIssue, before->current);
  });
}

TEST(LastPlace, AnIssueGoneLeavesTheListAsItWasWithANote) {
  const std::string otherIssue = "Pelliwax Issue 88    1997\n=--[Other] [Dee]\nbody\n";
  {
    // Removed while the reader runs: the list still shows it. The bar was moved to issue 88.
    Flow f;
    f.dir.write(kIssue, threeArticles());
    f.dir.write("PELLIWAX.088", otherIssue);
    readToLine43(f);
    f.keys({kDown});
    f.then([&] { f.dir.remove(kIssue); });
    expectNoteOnL(f, kGoneNote, 6);
    f.run();
    EXPECT_TRUE(f.scriptEnded);
  }
  {
    // Removed between two runs: the new run's list does not hold it.
    Flow first;
    first.dir.write(kIssue, threeArticles());
    first.dir.write("PELLIWAX.088", otherIssue);
    readToLine43(first);
    first.run();
    first.dir.remove(kIssue);
    Flow second;
    support::ScopedEnv sameState("XDG_STATE_HOME", first.stateHome.path());
    std::filesystem::remove_all(second.dir.path());
    ASSERT_EQ(symlink(first.dir.path().c_str(), second.dir.path().c_str()), 0);
    expectNoteOnL(second, kGoneNote, 3);
    second.run();
    EXPECT_TRUE(second.scriptEnded);
  }
}

// ---- a places file that holds nothing for this collection

const std::string kNoPlaceNote = "No last place to go back to in this collection (press a key)";

TEST(LastPlace, AMissingForeignOrDamagedFileHasNoPlaceAndIsReplacedWhole) {
  const std::string foreign = "/another/collection\t.\\PELLIWAX.099\t3\t7\tTheirs\n";
  const struct {
    const char* name;
    std::function<void(Flow&)> setUp;
    std::string othersKept;  // the places of other collections in the file written afterwards
  } cases[] = {
      {"missing", [](Flow&) {}, ""},
      {"empty", [](Flow& f) { writePlaces(f, ""); }, ""},
      {"random bytes", [](Flow& f) { writePlaces(f, std::string("\x00\x01\xff\n\t\\x\t\n\n", 10)); }, ""},
      {"another collection's only",
       [&](Flow& f) { writePlaces(f, std::string(reader::kPlacesHeader) + "\n" + foreign); }, foreign},
      {"this collection's, damaged",
       [&](Flow& f) {
         writePlaces(f, std::string(reader::kPlacesHeader) + "\n" + collectionOf(f) +
                            "\t.\\PELLIWAX.087\t2\tforty\tSecond\n" + foreign);
       },
       foreign},
      {"this collection's, in a file grown too large",
       [&](Flow& f) {
         writePlaces(f, std::string(reader::kPlacesHeader) + "\n" + collectionOf(f) +
                            "\t.\\PELLIWAX.087\t2\t40\tSecond\n" + std::string(host::kMaxStateFileBytes, '#') + "\n");
       },
       ""},
      {"a named pipe nobody writes",
       [](Flow& f) {
         std::filesystem::create_directories(f.stateHome.path() + "/pxread");
         ASSERT_EQ(mkfifo(placesFile(f).c_str(), 0600), 0);
       },
       ""},
  };
  for (const auto& tc : cases) {
    Flow f;
    f.dir.write(kIssue, threeArticles());
    tc.setUp(f);
    expectNoteOnL(f, kNoPlaceNote, 3);
    f.run();
    EXPECT_TRUE(f.scriptEnded) << tc.name;

    Flow again;
    support::ScopedEnv sameState("XDG_STATE_HOME", f.stateHome.path());
    std::filesystem::remove_all(again.dir.path());
    ASSERT_EQ(symlink(f.dir.path().c_str(), again.dir.path().c_str()), 0);
    readToLine43(again);
    again.run();
    EXPECT_EQ(readPlaces(f), std::string(reader::kPlacesHeader) + "\n" + collectionOf(f) +
                                 "\t.\\PELLIWAX.087\t2\t43\tSecond\n" + tc.othersKept)
        << tc.name;
  }
}

TEST(LastPlace, AFileThatCannotBeReadOrWrittenIsPassedOverInSilence) {
  const struct {
    const char* name;
    std::function<void(Flow&)> setUp;
  } cases[] = {
      {"a directory in the file's place",
       [](Flow& f) { std::filesystem::create_directories(f.stateHome.path() + "/pxread/places"); }},
      {"the state home a file",
       [](Flow& f) {
         f.stateHome.write("file", "");
         setenv("XDG_STATE_HOME", f.stateHome.file("file").c_str(), 1);
       }},
      {"the state directory not writable",
       [](Flow& f) {
         std::filesystem::create_directories(f.stateHome.path() + "/pxread");
         chmod((f.stateHome.path() + "/pxread").c_str(), 0500);
       }},
  };
  for (const auto& tc : cases) {
    Flow f;
    f.dir.write(kIssue, threeArticles());
    tc.setUp(f);
    readToLine43(f);
    // The article list and the issue list came back as always, with nothing on row 24.
    f.then([&] {
      EXPECT_NE(f.row(1).find("Pelliwax Reader v1.40"), std::string::npos) << tc.name;
      EXPECT_EQ(f.row(24), "") << tc.name;
    });
    const bool root = geteuid() == 0;
    if (!root || std::string(tc.name) != "the state directory not writable") expectNoteOnL(f, kNoPlaceNote, 5);
    f.run();
    EXPECT_TRUE(f.scriptEnded) << tc.name;
    chmod((f.stateHome.path() + "/pxread").c_str(), 0700);
  }
}

// ---- when the place is written

TEST(LastPlace, StoredWhenTheViewerIsLeftAndBeforeAProgramGetsTheTerminal) {
  Flow f;
  f.dir.write(kIssue, threeArticles());
  struct stat first {};
  // The Introduction is no place of the collection.
  f.keys({kEnter, kDown, kEsc});
  f.then([&] { EXPECT_FALSE(std::filesystem::exists(placesFile(f))); });
  // Moving in the viewer writes nothing; D writes the place shown before the shell starts.
  f.keys({kDown, kDown, kEnter, kDown, kEnter, kDown, kDown});
  f.then([&] { EXPECT_FALSE(std::filesystem::exists(placesFile(f))); });
  std::string whileInShell;
  f.host.onShell = [&](const std::string&) { whileInShell = readPlaces(f); };
  f.keys({ch('D'), kDown});
  // Leaving writes the place as it is then; a file written beside is left nowhere.
  f.keys({kEsc});
  f.then([&] {
    EXPECT_EQ(whileInShell,
              std::string(reader::kPlacesHeader) + "\n" + collectionOf(f) + "\t.\\PELLIWAX.087\t2\t3\tSecond\n");
    EXPECT_EQ(readPlaces(f),
              std::string(reader::kPlacesHeader) + "\n" + collectionOf(f) + "\t.\\PELLIWAX.087\t2\t4\tSecond\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.stateHome.path() + "/pxread"),
                            std::filesystem::directory_iterator()),
              1);
    ASSERT_EQ(stat(placesFile(f).c_str(), &first), 0);
  });
  // Back at the same place and out again: nothing changed, nothing is written.
  f.keys({kEsc, ch('L'), kEsc});
  f.then([&] {
    struct stat now {};
    ASSERT_EQ(stat(placesFile(f).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, first.st_ino);
  });
  f.run();
  EXPECT_TRUE(f.scriptEnded);
}

// The collection's name (its canonical path) is asked of the host once in a run, however often
// a place is stored or read.
TEST(LastPlace, TheCollectionIsNamedOnceARun) {
  Flow f;
  f.dir.write(kIssue, threeArticles());
  readToLine43(f);
  // Another place stored (the first article), read back through L, then D and out.
  f.keys({kEnter, kEnter, kEsc, kEsc, ch('L'), ch('D'), kEsc, kEsc});
  f.then([&] {
    EXPECT_EQ(readPlaces(f),
              std::string(reader::kPlacesHeader) + "\n" + collectionOf(f) + "\t.\\PELLIWAX.087\t1\t1\tFirst\n");
    EXPECT_EQ(f.host.collectionKeyCalls, 1);
  });
  f.run();
  EXPECT_TRUE(f.scriptEnded);
}

TEST(LastPlace, AChangedPlaceReplacesTheFileAndKeepsTheOtherCollections) {
  Flow f;
  f.dir.write(kIssue, threeArticles());
  const std::string others = "/x/one\t.\\PELLIWAX.100\t1\t1\tOne\n/x/two\t.\\PELLIWAX.101\t4\t20\tTwo\n";
  writePlaces(f, std::string(reader::kPlacesHeader) + "\n" + others);
  struct stat before {};
  ASSERT_EQ(stat(placesFile(f).c_str(), &before), 0);
  readToLine43(f);
  f.then([&] {
    EXPECT_EQ(readPlaces(f), std::string(reader::kPlacesHeader) + "\n" + collectionOf(f) +
                                 "\t.\\PELLIWAX.087\t2\t43\tSecond\n" + others);
    struct stat now {};
    ASSERT_EQ(stat(placesFile(f).c_str(), &now), 0);
    EXPECT_NE(now.st_ino, before.st_ino) << "written into the old file instead of replacing it";
  });
  // Another article: still one line for this collection, first.
  f.keys({kEnter, kDown, kDown, kEnter, kEsc});
  f.then([&] {
    EXPECT_EQ(readPlaces(f), std::string(reader::kPlacesHeader) + "\n" + collectionOf(f) +
                                 "\t.\\PELLIWAX.087\t3\t1\tThird\n" + others);
  });
  f.run();
  EXPECT_TRUE(f.scriptEnded);
}

}  // namespace
