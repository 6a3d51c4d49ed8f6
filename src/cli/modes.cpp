/*
 * The printing modes, one row each in a table. Each reads the collection first, then what it
 * prints; a failure of the host (PXREAD.CFG or an issue file that cannot be read) ends a mode
 * with the error's text and status 2, except for --grep's issue files, which it passes over as
 * discovery does (a file that cannot be read is no issue). Output that can take no more ends a
 * mode at once.
 */
#include <algorithm>
#include <iterator>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/cli.h"
#include "cli/styled_text.h"
#include "console/cp437.h"
#include "driver/driver.h"
#include "host/host_error.h"
#include "issue/issue.h"
#include "issue/text_match.h"
#include "issue/text_runner.h"
#include "reader/frame.h"
#include "reader/text.h"
#include "viewer/article_line.h"
#include "viewer/viewer.h"

namespace cli {

namespace {

using Action = driver::CommandLine::Action;
using reader::Reader;

struct Run {
  Reader& r;
  const driver::CommandLine& line;
  bool colour;
  Output& out;
  std::string& message;
  bool outputGone = false;
  // Where the lines that opened an article begin in the named issue, in order.
  std::vector<viewer::LinePlace> places{};

  void print(std::string_view text) {
    if (!outputGone && !out.write(text)) outputGone = true;
  }
  int status() const { return outputGone ? kUnreadable : kPrinted; }
  int notFound(std::string text) {
    message = std::move(text);
    return kNotFound;
  }
};

bool allDigits(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// A number of at most nine digits, or -1.
int numberOf(std::string_view word) {
  if (!allDigits(word) || word.size() > 9) return -1;
  int n = 0;
  for (char ch : word) n = n * 10 + (ch - '0');
  return n;
}

std::string_view bareName(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The issue number of a file: its extension as a number, or -1.
int issueNumber(std::string_view path) {
  const std::string_view name = bareName(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? -1 : numberOf(name.substr(dot + 1));
}

// A path compared as DOS compares it: either separator, any case, without leading ".\".
std::string comparable(std::string_view path) {
  std::string text = reader::upperCase(path);
  std::replace(text.begin(), text.end(), '/', '\\');
  while (text.starts_with(".\\")) text.erase(0, 2);
  return text;
}

bool namesIssue(std::string_view word, std::string_view path) {
  if (word.find_first_of("\\/") == std::string_view::npos) return comparable(word) == comparable(bareName(path));
  return comparable(word) == comparable(path);
}

int listIssues(Run& run) {
  const reader::IssueCatalogue& catalogue = run.r.catalogue;
  if (catalogue.entryCount < reader::kFirstIssueEntry) return run.notFound(std::string(reader::kNoIssuesMessage));
  for (int e = reader::kFirstIssueEntry; e <= catalogue.entryCount; ++e) {
    const reader::IssueEntry& issue = catalogue.entries[e];
    const int number = issueNumber(issue.path);
    StyledLine line(run.colour);
    line.addRaw(number < 0 ? "-" : std::to_string(number));
    line.addRaw("\t");
    line.add(bareName(issue.path), reader::kIssuePathColour);
    line.addRaw("\t");
    line.add(issue.title, reader::kIssueTitleColour);
    run.print(line.finish());
  }
  return run.status();
}

// Indexes the issue of the mode's first operand as indexIssue does (without the notice of the full
// screen, which nobody sees here), noting line places on the way, so that an article's body is
// read from its heading and not from the file's first line again; false (with the message) when
// there is none. A collection without issues says so, as --list and --grep do.
bool openNamedIssue(Run& run) {
  Reader& r = run.r;
  if (r.catalogue.entryCount < reader::kFirstIssueEntry) {
    run.notFound(std::string(reader::kNoIssuesMessage));
    return false;
  }
  const std::string& word = run.line.operands[0];
  r.currentIssue = findIssue(r, word);
  if (r.currentIssue == 0) {
    run.notFound("no issue " + word + " in the collection");
    return false;
  }
  r.host.openInput(r.catalogue.entries[r.currentIssue].path);
  issue::Indexer indexer(r.articles);
  // Only a line that opened an article is noted (a boxed heading's body is read from its rule):
  // the index looks at every line that begins with "=" or "-", and an issue may hold millions.
  int articles = 0;
  issue::indexInput(r.host, indexer, [&run, &articles](int linesBefore, std::uint64_t offset) {
    if (run.r.articles.articleCount == articles) return;
    articles = run.r.articles.articleCount;
    run.places.push_back({linesBefore, offset});
  });
  indexer.finish();
  r.host.closeInput();
  return true;
}

// The latest place noted at or before the line after `heading`.
viewer::LinePlace placeBefore(const std::vector<viewer::LinePlace>& places, int heading) {
  auto after = std::upper_bound(places.begin(), places.end(), heading,
                                [](int line, const viewer::LinePlace& p) { return line < p.linesBefore; });
  return after == places.begin() ? viewer::LinePlace{} : *std::prev(after);
}

int listArticles(Run& run) {
  if (!openNamedIssue(run)) return kNotFound;
  const reader::ArticleTable& articles = run.r.articles;
  for (int a = 1; a <= articles.articleCount; ++a) {
    const reader::ArticleEntry& article = articles.entries[a];
    const bool section = article.author == issue::kSectionAuthor;
    StyledLine line(run.colour);
    line.addRaw(std::to_string(a));
    line.addRaw("\t");
    line.add(article.title, section ? reader::kSectionColour : reader::kArticleTitleColour);
    line.addRaw("\t");
    line.add(article.author, reader::kAuthorColour);
    run.print(line.finish());
  }
  return run.status();
}

int printArticle(Run& run) {
  if (!openNamedIssue(run)) return kNotFound;
  Reader& r = run.r;
  const std::string& word = run.line.operands[1];
  r.currentArticle = findArticle(r, word);
  if (r.currentArticle == 0) {
    const std::string what = allDigits(word) ? word : "whose title holds \"" + word + "\"";
    return run.notFound("issue " + run.line.operands[0] + " has no article " + what);
  }
  const reader::ArticleEntry& article = r.articles.entries[r.currentArticle];
  // A heading without a body (a section followed at once by the next heading) has no lines.
  if (article.startLine == 0) return kPrinted;
  r.buffer.lineCount = 0;
  viewer::readArticleBodyFrom(r, placeBefore(run.places, article.startLine));
  r.host.closeInput();
  const viewer::LineView view{.kind = article.kind, .rateColumn = viewer::rateColumnOf(r.buffer)};
  for (int n = 1; n <= r.buffer.lineCount && !run.outputGone; ++n)
    run.print(cellsLine(viewer::renderArticleLine(r.buffer.lines[n], n, view), run.colour));
  return run.status();
}

// ---- --grep

// The code point of the UTF-8 character at the start of `text` and its length in bytes; none
// when the first byte begins no well-formed character.
std::optional<std::pair<char32_t, std::size_t>> utf8Character(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return std::pair{char32_t{lead}, std::size_t{1}};
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  if (length == 0 || text.size() < length) return std::nullopt;
  char32_t ch = lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xc0) != 0x80) return std::nullopt;
    ch = ch << 6 | (byte(k) & 0x3f);
  }
  // Overlong forms and surrogates are no characters.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kSmallest[length] || (ch >= 0xd800 && ch <= 0xdfff) || ch > 0x10ffff) return std::nullopt;
  return std::pair{ch, length};
}

// The lines --grep prints for one issue's hits: each line as --cat prints it, the phrase lit as
// the viewer's find lights it, after `file` (the issue's name and ":"). Runs on the runner's
// workers: it reads only its arguments.
void printHits(const std::string& file, bool colour, const std::string& phrase, const issue::IssueText& text,
               const std::vector<issue::TextHit>& hits, std::string& lines) {
  const reader::ArticleTable& index = text.index();
  viewer::LineView view{.found = colour, .findLength = static_cast<int>(phrase.size())};
  int article = 0;
  for (const issue::TextHit& hit : hits) {
    if (hit.article != article) {
      article = hit.article;
      view.kind = index.entries[article].kind;
      view.rateColumn = viewer::rateColumnOf(text.storedLine(article, 1));
    }
    const std::string stored = text.storedLine(article, hit.line);
    view.findLine = hit.line;
    view.findColumn = viewer::highlightColumn(stored, hit.column);
    lines += file;
    lines += std::to_string(article);
    lines += ':';
    lines += std::to_string(hit.line);
    lines += ':';
    lines += cellsLine(viewer::renderArticleLine(stored, hit.line, view), colour);
  }
}

// Every issue of the collection in the catalogue's order, searched as the text search searches
// (on the runner's workers, which also make the lines to print). Discovery's choice of the files
// is made from the text the workers read anyway: each file whose name discovery takes is read
// once, and counts as an issue, up to the catalogue's last entry, when its text has a title; one
// that cannot be read or has none is passed over, as discovery passes it over.
int grepCollection(Run& run) {
  const std::vector<std::string> paths = catalogue::issueCandidates(run.r);
  const std::optional<std::string> phrase = searchPhrase(run.line.operands[0]);
  // A phrase that no line can hold (and the empty one, which the command line refuses) finds
  // nothing, but every file is still read, to tell whether there are issues.
  const std::string searched = phrase.value_or(std::string());
  std::vector<std::string> files(paths.size());
  for (std::size_t k = 0; k < paths.size(); ++k) files[k] = console::cp437ToUtf8(bareName(paths[k])) + ":";
  // Whether file k is an issue: written by the worker that read it, read once next() gives it.
  std::vector<char> isIssue(paths.size(), 0);
  const bool colour = run.colour;
  issue::TextSearchRunner runner(
      run.r.host, paths, searched,
      [&files, &isIssue, colour, &searched](int entry, const issue::IssueText& text,
                                            const std::vector<issue::TextHit>& hits, std::string& lines) {
        if (!catalogue::titleOf(text.text())) return;
        isIssue[static_cast<std::size_t>(entry)] = 1;
        printHits(files[static_cast<std::size_t>(entry)], colour, searched, text, hits, lines);
      });
  constexpr int kMostIssues = reader::kMaxIssueEntries - reader::kFirstIssueEntry + 1;
  int issues = 0;
  bool matched = false;
  while (issues < kMostIssues) {
    const issue::IssueHits* found = runner.next();
    if (found == nullptr) break;
    if (!found->readable || isIssue[static_cast<std::size_t>(found->entry)] == 0) continue;
    ++issues;
    // A line at a time, so that nothing is tried after a line the output refused.
    for (std::string_view lines = found->made; !lines.empty() && !run.outputGone;) {
      const std::size_t end = std::min(lines.find('\n'), lines.size() - 1) + 1;
      run.print(lines.substr(0, end));
      lines.remove_prefix(end);
    }
    if (run.outputGone) return kUnreadable;
    matched = matched || !found->hits.empty();
  }
  if (issues == 0) return run.notFound(std::string(reader::kNoIssuesMessage));
  return matched ? kPrinted : kNotFound;
}

struct Mode {
  Action action;
  int (*run)(Run&);
};
constexpr Mode kModes[] = {
    {Action::kList, listIssues},
    {Action::kToc, listArticles},
    {Action::kCat, printArticle},
    {Action::kGrep, grepCollection},
};

}  // namespace

bool wantColour(driver::ColourChoice choice, bool outputIsTerminal, bool noColourSet) {
  switch (choice) {
    case driver::ColourChoice::kAlways: return true;
    case driver::ColourChoice::kNever: return false;
    case driver::ColourChoice::kAuto: break;
  }
  return outputIsTerminal && !noColourSet;
}

int findIssue(const Reader& r, std::string_view word) {
  const int number = numberOf(word);
  for (int e = reader::kFirstIssueEntry; e <= r.catalogue.entryCount; ++e) {
    const std::string& path = r.catalogue.entries[e].path;
    if (number >= 0 ? issueNumber(path) == number : namesIssue(word, path)) return e;
  }
  return 0;
}

int findArticle(const Reader& r, std::string_view word) {
  const reader::ArticleTable& articles = r.articles;
  if (allDigits(word)) {
    const int number = numberOf(word);
    return number >= 1 && number <= articles.articleCount ? number : 0;
  }
  const std::string phrase = reader::upperCase(word);
  for (int a = 1; a <= articles.articleCount; ++a)
    if (reader::upperCase(articles.entries[a].title).find(phrase) != std::string::npos) return a;
  return 0;
}

std::optional<std::string> searchPhrase(std::string_view utf8) {
  std::string phrase;
  while (!utf8.empty()) {
    const auto character = utf8Character(utf8);
    if (!character) {
      phrase.push_back(utf8.front());
      utf8.remove_prefix(1);
      continue;
    }
    const std::optional<std::uint8_t> byte = console::unicodeToCp437(character->first);
    if (!byte) return std::nullopt;
    phrase.push_back(static_cast<char>(*byte));
    utf8.remove_prefix(character->second);
  }
  return reader::upperCase(phrase);
}

int runMode(Reader& r, const driver::CommandLine& line, bool colour, Output& out, std::string& message) {
  Run run{r, line, colour, out, message};
  try {
    r.settings.songsUnused = true;
    // --grep makes discovery's choice from the text it searches.
    if (line.action == Action::kGrep)
      driver::readCollectionSettings(r);
    else
      driver::readCollection(r);
    for (const Mode& mode : kModes)
      if (mode.action == line.action) return mode.run(run);
  } catch (const host::HostError& e) {
    r.host.closeInput();
    message = std::string("cannot read the collection: ") + e.what();
    return kUnreadable;
  }
  message = "not a printing mode";
  return kUnreadable;
}

}  // namespace cli
