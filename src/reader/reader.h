/*
 * The Reader: every piece of state the screens share, as plain members with fixed capacities, plus
 * the console and host they draw and read through. Tables are 1-based like the lists they hold:
 * element 0 is either unused or has a meaning of its own (the Introduction's article entry).
 *
 * A screen is an entry point that draws itself from the Reader and returns the next move; the
 * driver's trampoline maps each move to its screen, so no screen ever calls another.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "host/host.h"
#include "reader/last_place.h"

namespace reader {

inline constexpr int kMaxIssueEntries = 100;
inline constexpr int kMaxSearchPaths = 10;
inline constexpr int kMaxArticles = 100;
inline constexpr int kMaxBufferLines = 630;
inline constexpr int kSongSlots = 5;
// Rows 3 to 23 between the rules: one page of a list, or of an article in the viewer.
inline constexpr int kListRows = 21;
inline constexpr std::string_view kProgramTitle = "Pelliwax Reader v1.40";
inline constexpr std::string_view kIntroductionPath = "Introduction";
inline constexpr std::string_view kIntroductionTitle = "How To Use Pelliwax Reader";
inline constexpr std::string_view kSilenceSong = "x";
inline constexpr std::string_view kNoIssuesMessage = "No Pelliwax issues found in the specified path(s).";

// A fixed table numbered from 1 to N; element 0 exists for tables that give it a meaning.
template <typename T, int N>
struct Table {
  std::array<T, N + 1> items{};
  T& operator[](int n) { return items[static_cast<std::size_t>(n)]; }
  const T& operator[](int n) const { return items[static_cast<std::size_t>(n)]; }
  static constexpr int capacity() { return N; }
};

// The file of a song slot whose file the configuration names but the host does not hold.
inline constexpr std::string_view kSongNotFound = "File not found";

struct SongSlot {
  std::string file;
  std::string description;
};

struct Settings {
  std::string ftpCommand;
  int ftpTries = 0;  // 0 until start-up turns an absent or zero setting into 1
  std::string mailCommand;
  bool mouse = false;        // the wheel and clicks are keys: MOUSE=ON in PXREAD.CFG, or --mouse
  bool mouseOption = false;  // --mouse: the mouse is on whatever PXREAD.CFG says
  bool songsUnused = false;  // the printing modes play nothing, so the songs' files are not looked for
};

using SearchPathList = Table<std::string, kMaxSearchPaths>;

struct IssueEntry {
  std::string path;
  std::string title;
};

// Entry 1 of the catalogue is the Introduction and entry 2 the blank line after it; the issues
// found start at entry 3.
inline constexpr int kFirstIssueEntry = 3;
// The issue list and the search show the last 12 characters of an issue's path.
inline constexpr std::size_t kShownPathChars = 12;

struct IssueCatalogue {
  Table<IssueEntry, kMaxIssueEntries> entries;
  int entryCount = 0;
};

struct ArticleEntry {
  std::string title;
  std::string author;
  int startLine = 0;
  int kind = 0;
};

// Entries 1 to articleCount are the headings of the open issue; the entry after the last is the
// end sentinel (entry 101 when all 100 are used). Entry 0 is the Introduction.
struct ArticleTable {
  static constexpr int kLastEntry = kMaxArticles + 1;
  Table<ArticleEntry, kLastEntry> entries;
  int articleCount = 0;
};

// Written by the search alone, through its transitions (issue/search.h).
struct SearchState {
  std::string searchTerm;
  int searchIssue = 0;
  int nextArticle = 0;
};

struct LineBuffer {
  Table<std::string, kMaxBufferLines> lines;
  int lineCount = 0;
};

struct MarkRange {
  bool active = false;
  bool extending = false;
  int first = 0;
  int last = 0;
};

struct FindState {
  std::string findTerm;
  int matchLine = 0;
  int matchColumn = 0;   // screen column where the highlight starts; below 1 on a heading's mark
  bool matched = false;  // a match to show and to repeat
};

// No match to show or to repeat; the term stays for the next find.
inline void clearMatch(FindState& find) {
  find.matchLine = 0;
  find.matchColumn = 0;
  find.matched = false;
}

struct ViewerState {
  int topLine = 0;
  int openAtLine = 0;  // the top line the next opening shows instead of line 1 (the last place), or 0
  int rateColumn = 0;  // the column ratings are compared at; below 1 when line 1 names none
  MarkRange mark;
  FindState find;
};

// The moves between screens.
enum class Next {
  End,             // the program ends (after the exit, or when no issue was found)
  IssueSelect,     // drawIssueSelectScreen
  OpenIssueEntry,  // openIssueEntry
  ArticleSelect,   // drawArticleSelectScreen
  LoadArticle,     // loadArticle, then the viewer
  Introduction,    // openIntroduction: buildIntroduction, then the viewer
  ArticleViewer,   // openArticleViewer: the article in the line buffer is shown
  OpenLastPlace,   // openLastPlace: the issue of `placeToOpen` is opened, then its article
  Exit,            // the exit sequence
  Help,            // buildIntroduction over the screen "?" was pressed on
  BackFromHelp,    // Esc in that Introduction: the screen "?" was pressed on, as it was
  TextResults,     // drawTextResults: the text search's results, the search going on while it runs
  ViewerReturn,    // resumeArticleViewer: the article still in the line buffer, shown as it was left
};

// What "?" keeps of the screen it opens the Introduction over, for Esc there to return to it as
// it was. `screen` is Next::End while the Introduction shown was opened from its entry instead.
struct HelpReturn {
  Next screen = Next::End;
  int cursor = 0;
  int currentIssue = 0;
  int currentArticle = 0;
  LineBuffer buffer;  // the article read last, its place, marks and find
  ViewerState viewer;
  bool viewerShowsResult = false;  // the article is a result of the text search: Esc goes back there
  int pendingBar = 0;              // the entry the bar goes back to when the list screen is next entered
};

// One place the text search found: issue entry, article number, and the article's line as the
// viewer numbers it (1 is the line after the heading). Each fits in 16 bits (at most 100 entries,
// 101 articles, a line buffer of 630 lines), which halves the list at its cap.
struct TextMatch {
  std::uint16_t issue = 0;
  std::uint16_t article = 0;
  std::uint16_t line = 0;
};
static_assert(kMaxIssueEntries <= 0xFFFF && kMaxArticles + 1 <= 0xFFFF && kMaxBufferLines <= 0xFFFF);

// At most this many matches are kept (6 bytes each); the search stops when they are reached.
inline constexpr std::size_t kMaxTextMatches = 100000;

// A result row of the page shown: read again from the issue file when the page is drawn.
struct TextResultRow {
  std::string number;  // the issue's number, the extension of its file name
  std::string title;
  std::string line;  // the line as the viewer stores it
  int column = 0;    // where the phrase stands in it, or 0
};

// The screen the text search was asked for on, and that screen's state then, to go back to it.
struct TextOrigin {
  Next screen = Next::IssueSelect;
  int currentIssue = 0;
  int currentArticle = 0;
  int cursor = 0;
  ViewerState viewer;
};

// Written by the text search (issue/text_search.h) and its results screen.
struct TextSearchState {
  std::string typed;   // the phrase as typed, for the title
  std::string phrase;  // upper-cased, as it is compared
  std::vector<TextMatch> matches;
  int nextIssue = 0;  // the issue entry searched next while the search runs; 0 once it has ended
  int unreadable = 0;
  int articlesFound = 0;  // articles and issues that hold at least one match
  int issuesFound = 0;
  bool stopped = false;  // Esc or T ended it early
  bool capped = false;   // kMaxTextMatches ended it
  bool shown = false;    // the first page has been drawn
  TextOrigin origin;
  bool replaced = false;                  // an opened result's issue fills the article table and the line buffer
  bool viewerShowsResult = false;         // the viewer shows a result: Esc goes back to the results
  int openLine = 0;                       // the line the next article opening places as a find match
  std::optional<ViewerState> viewerBack;  // the view the next article opening restores
  // The page whose rows are in `rows`, or -1.
  int rowsPage = -1;
  std::array<TextResultRow, kListRows> rows;
  int rowsFilled = 0;  // rows[0] to rows[rowsFilled - 1] hold the page's first entries
};

struct Reader {
  Reader(console::Console& c, host::Host& h) : console(c), host(h) {}

  console::Console& console;
  host::Host& host;

  int currentIssue = 0;
  int cursor = 0;
  int issuePage = 0;
  int currentArticle = 0;
  int articlePage = 0;

  Settings settings;
  Table<SongSlot, kSongSlots> songs;
  SearchPathList searchPaths;
  IssueCatalogue catalogue;
  ArticleTable articles;
  SearchState search;
  LineBuffer buffer;
  ViewerState viewer;
  HelpReturn help;

  Place placeStored;  // the last place this reader stored, so that an unchanged one is not written again
  // The collection's name as the host gives it, asked for once: the directory stays the same
  // through a run.
  std::optional<std::string> collectionKey;
  Place placeToOpen;  // the place "L" goes back to

  TextSearchState text;
  int currentResult = 0;  // the text search result the bar stands on
  int resultPage = 0;

  int exitStatus = 0;
  bool firstSongStarted = false;  // song 1 was started at start-up and not stopped since
};

// Reads PXREAD.CFG, when there is one, into the settings, song slots and search paths.
void readConfiguration(Reader& r);

// One PXREAD.CFG line applied to the Reader: what readConfiguration does with each line it reads.
void applyConfigurationLine(Reader& r, std::string_view line);

}  // namespace reader
