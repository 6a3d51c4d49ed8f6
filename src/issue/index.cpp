/*
 * The article index. Every line not consumed by a boxed heading goes through four tests in order;
 * the first that applies decides, except that the first (a section heading left without body)
 * never ends the examination. Almost every line of an issue fails all tests at its first
 * character, since every heading form begins with "=" or "-"; only the test for a section without
 * body looks inside a line, and only at one line number.
 *
 * Input outside the format: a heading without its closing bracket takes the rest
 * of the line; a rule line followed by fewer than three lines takes the missing lines as empty;
 * headings after the hundredth are body text of the hundredth.
 */
#include <algorithm>
#include <array>
#include <cstdint>

#include "host/host_error.h"
#include "issue/format.h"
#include "issue/issue.h"
#include "issue/marked_lines.h"

namespace issue {

namespace {

// The first three characters of a line as one number, so that a heading prefix is one compare.
constexpr std::uint32_t prefixCode(std::string_view line) {
  return static_cast<std::uint8_t>(line[0]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(line[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(line[2])) << 16;
}

template <std::size_t N>
constexpr std::array<std::uint32_t, N> prefixCodes(const std::string_view (&prefixes)[N]) {
  std::array<std::uint32_t, N> codes{};
  for (std::size_t i = 0; i < N; ++i) codes[i] = prefixCode(prefixes[i]);
  return codes;
}

constexpr auto kSectionCodes = prefixCodes(kSectionPrefixes);
constexpr std::uint32_t kRuleCode = prefixCode(kRule);
constexpr auto kMarkerCodes = prefixCodes(kMarkerPieces);

template <std::size_t N>
bool isOneOf(std::uint32_t code, const std::array<std::uint32_t, N>& codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool contains(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

// The text after `open` at `from` up to the first `close` after it (the rest when there is none).
std::string_view enclosed(std::string_view line, std::size_t from, char close) {
  std::string_view rest = line.substr(std::min(from, line.size()));
  return rest.substr(0, rest.find(close));
}

std::string_view quotedTitle(std::string_view line) {
  std::size_t quote = line.find('"');
  if (quote == std::string_view::npos) return line;
  return enclosed(line, quote + 1, '"');
}

int kindOf(std::string_view line) {
  if (line[1] == '=') return 1;
  if (line[1] == '_') return 2;
  return 0;
}

void setEntry(reader::ArticleEntry& e, std::string_view title, std::string_view author, int startLine, int kind) {
  e.title.assign(title);
  e.author.assign(author);
  e.startLine = startLine;
  e.kind = kind;
}

}  // namespace

Indexer::Indexer(reader::ArticleTable& table) : table_(table) {
  table_.articleCount = 0;
  // Cleared in place, so the texts keep their storage from one issue to the next.
  for (int k = 1; k <= reader::ArticleTable::kLastEntry; ++k) setEntry(table_.entries[k], {}, {}, 0, 0);
}

reader::ArticleEntry* Indexer::newEntry() {
  if (table_.articleCount >= reader::kMaxArticles) return nullptr;
  ++table_.articleCount;
  return &latest();
}

// The three lines after a boxed heading's rule: a line that is ignored, the title line, the
// by-line. None of them is examined by the tests.
void Indexer::takeBoxLine(std::string_view line) {
  --boxLinesLeft_;
  if (boxLinesLeft_ == 1) latest().title.assign(quotedTitle(line));
  if (boxLinesLeft_ == 0) latest().author.assign(line.size() > 4 ? line.substr(4) : std::string_view{});
}

void Indexer::examine(std::string_view line) {
  runTests(line);
  twoAfterLatest_ = latest().startLine + 2;
}

void Indexer::runTests(std::string_view line) {
  reader::ArticleEntry& last = latest();
  if (isTwoAfter(lineNumber_, last.startLine) && last.author == kSectionAuthor && contains(line, kNoBodyMark))
    last.startLine = 0;
  if (!mayBeHeading(line)) return;
  std::uint32_t prefix = prefixCode(line);

  if (isOneOf(prefix, kSectionCodes)) {
    if (reader::ArticleEntry* e = newEntry()) setEntry(*e, enclosed(line, 3, ']'), kSectionAuthor, lineNumber_, 0);
    return;
  }
  // A rule two lines after the latest start line (the closing rule of a box) opens no box; the
  // start line is read after the test above, which may have just set it to 0.
  if (prefix == kRuleCode && startsWithRule(line) && !isTwoAfter(lineNumber_, last.startLine)) {
    if (reader::ArticleEntry* e = newEntry()) {
      setEntry(*e, {}, {}, lineNumber_ + 3, 0);
      boxLinesLeft_ = 3;
      return;
    }
  }
  if (isOneOf(prefix, kMarkerCodes) && (contains(line, "[") || contains(line, "("))) {
    reader::ArticleEntry* e = newEntry();
    if (!e) return;
    std::size_t open = line.find('[');
    if (open == std::string_view::npos) {
      setEntry(*e, enclosed(line, line.find('(') + 1, ')'), {}, lineNumber_, kindOf(line));
      return;
    }
    std::size_t second = line.find('[', open + 1);
    std::string_view author = second == std::string_view::npos ? std::string_view{} : enclosed(line, second + 1, ']');
    setEntry(*e, enclosed(line, open + 1, ']'), author, lineNumber_, kindOf(line));
  }
}

void Indexer::finish() {
  // A box cut short by the end of the file takes its missing lines as empty.
  while (boxLinesLeft_ > 0) addLine({});
  table_.entries[table_.articleCount + 1].startLine = lineNumber_;
}

void indexIssue(reader::Reader& r, int entry) {
  r.host.openInput(r.catalogue.entries[entry].path);
  console::Console& c = r.console;
  c.colour(21);
  c.locate(console::kRows, 63);
  c.print(" Initializing...");
  // Reading a large issue takes a moment: the terminal shows the notice while it happens.
  c.present();
  Indexer indexer(r.articles);
  indexInput(r.host, indexer);
  indexer.finish();
}

void indexInput(host::Host& host, Indexer& indexer, const std::function<void(int, std::uint64_t)>& seen) {
  std::vector<LinePlace> marked;
  int lines = 0;  // the lines given or passed over so far
  for (;;) {
    const std::uint64_t offset = host.inputOffset();
    std::string_view run;
    if (host.viewLines(run)) {
      const int count = feedRun(indexer, run, lines, marked, [&](LinePlace place) {
        if (seen) seen(lines + place.line - 1, offset + place.offset);
      });
      host.passInput(run.size());
      lines += count;
      continue;
    }
    // No run of lines at hand: a line longer than the host reads ahead, or the end of the file.
    std::string_view line;
    if (!host.viewLine(line)) return;
    indexer.addLine(line);
    if (seen) seen(lines, offset);
    ++lines;
  }
}

}  // namespace issue
