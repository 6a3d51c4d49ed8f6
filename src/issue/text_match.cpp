/*
 * Matching a phrase against an issue in memory. The whole text is upper-cased once and scanned
 * for the phrase's longest run without blanks; only the lines that hold the run are stored as the
 * loader stores them and tested as the find tests them. Storing a line only cuts it, turns tabs
 * into blanks and adds blanks, so a stored line that holds the phrase holds that run, unbroken,
 * in the file's line as well: the scan finds every line the test would. A phrase of blanks only
 * has no run, and every line of an article is tested.
 */
#include "issue/text_match.h"

#include <algorithm>
#include <functional>

#include "issue/format.h"
#include "reader/text.h"
#include "viewer/viewer.h"

namespace issue {

namespace {

// The longest run of `phrase` without blanks (empty when it is all blanks).
std::string_view scanKey(std::string_view phrase) {
  std::string_view best;
  for (std::size_t at = 0; at < phrase.size();) {
    std::size_t end = phrase.find(' ', at);
    if (end == std::string_view::npos) end = phrase.size();
    if (end - at > best.size()) best = phrase.substr(at, end - at);
    at = end + 1;
  }
  return best;
}

void upperCaseInto(std::string_view text, std::string& out) {
  out.resize(text.size());
  std::transform(text.begin(), text.end(), out.begin(),
                 [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; });
}

// The file lines that hold `key` in `upper` (the issue's text upper-cased), in order, once each.
std::vector<int> linesHolding(std::string_view key, std::string_view upper, const IssueText& issue) {
  std::vector<int> lines;
  if (key.empty()) {
    for (int n = 1; n <= issue.lineCount(); ++n) lines.push_back(n);
    return lines;
  }
  const std::boyer_moore_horspool_searcher searcher(key.begin(), key.end());
  std::string_view text = issue.text();
  auto from = upper.begin();
  int n = 0;
  while (true) {
    auto hit = std::search(from, upper.end(), searcher);
    if (hit == upper.end()) break;
    auto offset = static_cast<std::size_t>(hit - upper.begin());
    // The line of the hit: past every line that starts at or before it.
    while (n < issue.lineCount() && issue.line(n + 1).data() - text.data() <= static_cast<std::ptrdiff_t>(offset)) ++n;
    lines.push_back(n);
    // The rest of this line cannot add another.
    std::string_view rest = issue.line(n);
    from = upper.begin() + (rest.data() - text.data()) + static_cast<std::ptrdiff_t>(rest.size());
  }
  return lines;
}

}  // namespace

void IssueText::begin() {
  text_.clear();
  starts_.clear();
  indexer_.emplace(index_);
}

void IssueText::addLine(std::string_view line) {
  starts_.push_back(static_cast<std::uint32_t>(text_.size()));
  text_.append(line);
  text_.push_back('\n');
  indexer_->addLine(line);
}

void IssueText::finish() {
  indexer_->finish();
  indexer_.reset();
}

std::string_view IssueText::line(int n) const {
  auto start = starts_[static_cast<std::size_t>(n - 1)];
  auto end = static_cast<std::size_t>(n) < starts_.size() ? starts_[static_cast<std::size_t>(n)] : text_.size();
  return std::string_view(text_).substr(start, end - start - 1);
}

std::pair<int, int> IssueText::body(int article) const {
  int heading = index_.entries[article].startLine;
  if (heading <= 0 || heading >= lineCount()) return {1, 0};
  int last = viewer::lastBodyLine(index_, article);
  int n = heading + 1;
  for (; n <= last && n - heading <= viewer::kMaxArticleLines && n <= lineCount(); ++n)
    if (endsBody(line(n), n, heading)) break;
  return {heading + 1, n - 1};
}

std::string IssueText::storedLine(int article, int n) const {
  std::string stored;
  int fileLine = index_.entries[article].startLine + n;
  viewer::storeArticleLine(stored, fileLine >= 1 && fileLine <= lineCount() ? line(fileLine) : std::string_view{});
  return stored;
}

int textColumn(std::string_view phrase, std::string_view storedLine) {
  return static_cast<int>(reader::instr(reader::upperCase(storedLine), phrase));
}

void findTextHits(std::string_view phrase, const IssueText& issue, std::vector<TextHit>& hits, std::string& scratch) {
  upperCaseInto(issue.text(), scratch);
  const std::vector<int> candidates = linesHolding(scanKey(phrase), scratch, issue);
  if (candidates.empty()) return;
  std::string stored;
  const reader::ArticleTable& index = issue.index();
  for (int a = 1; a <= index.articleCount; ++a) {
    // The body's end is looked for only where a line in the article's bound holds the key.
    int heading = index.entries[a].startLine;
    auto it = std::lower_bound(candidates.begin(), candidates.end(), heading + 1);
    if (heading <= 0 || it == candidates.end() || *it > viewer::lastBodyLine(index, a)) continue;
    int last = issue.body(a).second;
    for (; it != candidates.end() && *it <= last; ++it) {
      viewer::storeArticleLine(stored, issue.line(*it));
      if (int column = textColumn(phrase, stored)) hits.push_back({a, *it - index.entries[a].startLine, column});
    }
  }
}

}  // namespace issue
