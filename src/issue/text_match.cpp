/*
 * Matching a phrase against an issue in memory. The whole text is upper-cased once and scanned
 * for the phrase without its leading and trailing blanks; only the lines that hold it are stored
 * as the loader stores them and tested as the find tests them. Storing a line cuts it after 80
 * characters, turns tabs into blanks and adds blanks: in a line without tabs, a stored line that
 * holds the phrase holds that middle part in the file's line as well, so the scan finds every line
 * the test would; a phrase with blanks is tested on every line with a tab too. A phrase of blanks
 * only is tested on every line of every article.
 */
#include "issue/text_match.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "issue/body.h"
#include "issue/format.h"
#include "reader/text.h"

namespace issue {

namespace {

// Upper-cases a to z, eight bytes at a time: in each byte below 128 that lies from "a" to "z"
// the case bit (32) is cleared; every other byte stays as it is.
void upperCaseInto(std::string_view text, std::string& out) {
  out.resize(text.size());
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x80 * kOnes;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, text.data() + i, 8);
    const std::uint64_t low = x & ~kHigh;
    const std::uint64_t fromA = low + (0x80 - 'a') * kOnes;      // high bit: at least "a"
    const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;  // high bit: past "z"
    const std::uint64_t letter = (fromA ^ pastZ) & ~x & kHigh;
    x ^= letter >> 2;
    std::memcpy(out.data() + i, &x, 8);
  }
  for (; i < text.size(); ++i) {
    char ch = text[i];
    out[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
}

// The file lines that may hold `phrase` in `upper` (the issue's text upper-cased), in order, once
// each: those that hold the phrase without its leading and trailing blanks as the file has it,
// and, for a phrase with blanks, those with a tab, which storing turns into blanks. A phrase of
// blanks only may stand in any line.
std::vector<int> linesToTest(std::string_view phrase, std::string_view upper, const IssueText& issue) {
  std::vector<int> lines;
  std::size_t first = phrase.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    for (int n = 1; n <= issue.lineCount(); ++n) lines.push_back(n);
    return lines;
  }
  std::string_view core = phrase.substr(first, phrase.find_last_not_of(' ') - first + 1);
  const char* base = upper.data();
  for (std::size_t from = 0; from < upper.size();) {
    const void* hit = memmem(base + from, upper.size() - from, core.data(), core.size());
    if (hit == nullptr) break;
    int n = issue.lineAt(static_cast<std::size_t>(static_cast<const char*>(hit) - base));
    lines.push_back(n);
    // The rest of this line cannot add another.
    std::string_view line = issue.line(n);
    from = static_cast<std::size_t>(line.data() - issue.text().data()) + line.size() + 1;
  }
  if (phrase.find(' ') == std::string_view::npos) return lines;
  std::vector<int> tabbed;
  for (std::size_t at = upper.find('\t'); at != std::string_view::npos; at = upper.find('\t', at + 1)) {
    int n = issue.lineAt(at);
    if (tabbed.empty() || tabbed.back() != n) tabbed.push_back(n);
  }
  std::vector<int> both;
  std::set_union(lines.begin(), lines.end(), tabbed.begin(), tabbed.end(), std::back_inserter(both));
  return both;
}

}  // namespace

void IssueText::take(std::string& text) {
  text_.swap(text);
  starts_.clear();
  Indexer indexer(index_);
  const std::string_view all = text_;
  for (std::size_t at = 0; at < all.size();) {
    starts_.push_back(static_cast<std::uint32_t>(at));
    std::size_t end = all.find('\n', at);
    std::size_t next = end == std::string_view::npos ? all.size() : end + 1;
    indexer.addLine(line(all.substr(at, next - at)));
    at = next;
  }
  indexer.finish();
}

std::string_view IssueText::line(int n) const {
  std::size_t start = starts_[static_cast<std::size_t>(n - 1)];
  std::size_t next = static_cast<std::size_t>(n) < starts_.size() ? starts_[static_cast<std::size_t>(n)] : text_.size();
  return line(std::string_view(text_).substr(start, next - start));
}

std::string_view IssueText::line(std::string_view withEnd) {
  // A line that ends with its LF loses it, and a CR before it; a last line without one keeps all.
  if (withEnd.ends_with('\n')) {
    withEnd.remove_suffix(1);
    if (withEnd.ends_with('\r')) withEnd.remove_suffix(1);
  }
  return withEnd;
}

int IssueText::lineAt(std::size_t offset) const {
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
}

std::pair<int, int> IssueText::body(int article) const {
  int heading = index_.entries[article].startLine;
  if (heading <= 0 || heading >= lineCount()) return {1, 0};
  int last = lastLoadedLine(index_, article);
  int n = heading + 1;
  for (; n <= last && n <= lineCount(); ++n)
    if (endsBody(line(n), n, heading)) break;
  return {heading + 1, n - 1};
}

std::string IssueText::storedLine(int article, int n) const {
  std::string stored;
  int fileLine = index_.entries[article].startLine + n;
  storeArticleLine(stored, fileLine >= 1 && fileLine <= lineCount() ? line(fileLine) : std::string_view{});
  return stored;
}

int textColumn(std::string_view phrase, std::string_view storedLine) {
  return static_cast<int>(reader::instr(reader::upperCase(storedLine), phrase));
}

void findTextHits(std::string_view phrase, const IssueText& issue, std::vector<TextHit>& hits, std::string& scratch) {
  upperCaseInto(issue.text(), scratch);
  const std::vector<int> candidates = linesToTest(phrase, scratch, issue);
  if (candidates.empty()) return;
  std::string stored;
  const reader::ArticleTable& index = issue.index();
  for (int a = 1; a <= index.articleCount; ++a) {
    // The body's end is looked for only where a line in the article's bound holds the phrase.
    int heading = index.entries[a].startLine;
    auto it = std::lower_bound(candidates.begin(), candidates.end(), heading + 1);
    if (heading <= 0 || it == candidates.end() || *it > lastBodyLine(index, a)) continue;
    int last = issue.body(a).second;
    for (; it != candidates.end() && *it <= last; ++it) {
      storeArticleLine(stored, issue.line(*it));
      if (int column = textColumn(phrase, stored)) hits.push_back({a, *it - index.entries[a].startLine, column});
    }
  }
}

}  // namespace issue
