/*
 * Matching a phrase against an issue in memory, in few passes over the bytes and none per line.
 *
 * Taking an issue: one pass counts the line ends and finds the lines that begin with "=" or "-",
 * the only ones the index tests (with the few after a heading that it reads whatever they hold,
 * found from there); the index is built from those alone.
 *
 * Matching: the text is scanned for the phrase without its leading and trailing blanks, with a to
 * z in either case, by testing two or three of its bytes at every place, 16 places at a time,
 * and the whole of it only where those agree. Only the lines that hold it are numbered (counting
 * line ends from the nearest line the index saw), stored as the loader stores them and tested as
 * the find tests them. Storing a line cuts it after 80 characters, turns tabs into blanks and
 * adds blanks: in a line without tabs, a stored line that holds the phrase holds that middle part
 * in the file's line as well, so the scan finds every line the test would; a phrase with blanks
 * is tested on every line with a tab too. A phrase of blanks only is tested on every line of
 * every article.
 */
#include "issue/text_match.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <iterator>

#include "issue/body.h"
#include "issue/format.h"
#include "issue/marked_lines.h"
#include "reader/text.h"

// On x86-64 the widest scans use 32-byte vectors where the processor has them (asked at run
// time); elsewhere, and on processors without them, the 16-byte vectors below serve alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PXREAD_WIDE_SCAN 1
// The C library asks the processor what it has while the program loads; its answers cost nothing
// to read. The compiler's own test runs a constructor at every start instead, a dozen cpuid
// instructions that a virtual machine traps one by one (about 0.1 ms of every start).
#if __has_include(<sys/platform/x86.h>)
// The header is written for C, whose _Bool is C++'s bool; strict C++ modes leave it undefined.
#ifndef _Bool
#define _Bool bool
#define PXREAD_BOOL_FOR_LIBC 1
#endif
#include <sys/platform/x86.h>
#ifdef PXREAD_BOOL_FOR_LIBC
#undef _Bool
#endif
// Older C libraries ship the header without the test for what the system lets a program use.
#ifdef CPU_FEATURE_ACTIVE
#define PXREAD_LIBC_KNOWS_PROCESSOR 1
#endif
#endif
#endif

namespace issue {

namespace {

using Place = IssueText::Place;

// 16 bytes, compared and combined a lane at a time; the compiler keeps them in vector registers
// where the machine has them.
using Bytes = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Bytes);
// Four vectors are tested together before the lanes are looked at one by one.
constexpr std::size_t kBlock = 4 * kLanes;

Bytes load(const unsigned char* p) {
  Bytes v;
  std::memcpy(&v, p, kLanes);
  return v;
}
Bytes splat(unsigned char c) { return Bytes{} + c; }
bool any(Bytes v) {
  std::uint64_t w[2];
  std::memcpy(w, &v, sizeof w);
  return (w[0] | w[1]) != 0;
}
std::size_t laneSum(Bytes v) {
  std::size_t sum = 0;
  for (std::size_t k = 0; k < kLanes; ++k) sum += v[k];
  return sum;
}

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// "=" and "-" differ in one bit only: a byte with that bit set is "=" for both.
constexpr unsigned char kDashBit = '=' ^ '-';
bool beginsMarked(unsigned char c) { return (c | kDashBit) == '='; }

// The line ends in `n` bytes from `p`.
std::size_t countLineEnds(const unsigned char* p, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
  const Bytes lf = splat('\n');
  while (i + kLanes <= n) {
    // A lane counts at most 255 before the sum is taken.
    Bytes counts{};
    for (int k = 0; k < 255 && i + kLanes <= n; ++k, i += kLanes) counts -= static_cast<Bytes>(load(p + i) == lf);
    count += laneSum(counts);
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

std::atomic<bool> wideAllowed{true};

#if PXREAD_WIDE_SCAN
#define PXREAD_WIDE __attribute__((target("avx2,popcnt,bmi")))

bool processorHasWideScan() {
#if PXREAD_LIBC_KNOWS_PROCESSOR
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(BMI1);
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
#endif
}

bool wideScan() {
  static const bool wide = processorHasWideScan();
  return wide && wideAllowed.load(std::memory_order_relaxed);
}

// Bit k set where byte k of the 64 from `p` equals `c` (in `masked`, after `mask` is set in it).
PXREAD_WIDE std::uint64_t bitsOf(const unsigned char* p, __m256i mask, __m256i c) {
  const __m256i low = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), mask);
  const __m256i high = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), mask);
  const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, c)));
  const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, c)));
  return lowBits | static_cast<std::uint64_t>(highBits) << 32;
}

// findMarkedLines over 64 bytes at a time from `i`, as long as byte 64 after them is in the
// text; `i` is left where it stopped, and the line ends before it are returned.
PXREAD_WIDE std::size_t findMarkedLinesWide(const unsigned char* p, std::size_t n, std::size_t& i,
                                            std::vector<Place>& marked) {
  const __m256i none = _mm256_setzero_si256();
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i dash = _mm256_set1_epi8(static_cast<char>(kDashBit));
  const __m256i equals = _mm256_set1_epi8('=');
  std::size_t lines = 0;
  for (; i + 64 + 1 <= n; i += 64) {
    const std::uint64_t ends = bitsOf(p + i, none, lf);
    std::uint64_t marks = ends & bitsOf(p + i + 1, dash, equals);
    for (; marks != 0; marks &= marks - 1) {
      const auto bit = static_cast<unsigned>(__builtin_ctzll(marks));
      // The line ends up to and including this one: the marked line is the one after the last.
      const auto before = static_cast<std::size_t>(__builtin_popcountll(ends & (~std::uint64_t{0} >> (63 - bit))));
      marked.push_back({static_cast<int>(lines + before) + 1, static_cast<std::uint32_t>(i + bit + 1)});
    }
    lines += static_cast<std::size_t>(__builtin_popcountll(ends));
  }
  return lines;
}
#endif

}  // namespace

std::size_t findMarkedLines(std::string_view text, std::vector<LinePlace>& marked) {
  const unsigned char* p = bytesOf(text);
  const std::size_t n = text.size();
  marked.clear();
  if (n > 0 && beginsMarked(p[0])) marked.push_back({1, 0});
  std::size_t lines = 0;  // line ends before byte i
  std::size_t i = 0;
#if PXREAD_WIDE_SCAN
  if (wideScan()) lines = findMarkedLinesWide(p, n, i, marked);
#endif
  // The scalar walk over a block, and over the end of the text: byte k + 1 is looked at too.
  auto walk = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (p[k] != '\n') continue;
      ++lines;
      if (k + 1 < n && beginsMarked(p[k + 1]))
        marked.push_back({static_cast<int>(lines) + 1, static_cast<std::uint32_t>(k + 1)});
    }
  };
  const Bytes lf = splat('\n');
  const Bytes dash = splat(kDashBit);
  const Bytes equals = splat('=');
  Bytes counts{};
  int inCounts = 0;
  auto flush = [&] {
    lines += laneSum(counts);
    counts = Bytes{};
    inCounts = 0;
  };
  for (; i + kBlock + 1 <= n; i += kBlock) {
    // Kept in registers, not in arrays, which the compiler would store and load again.
    const Bytes e0 = static_cast<Bytes>(load(p + i) == lf);
    const Bytes e1 = static_cast<Bytes>(load(p + i + kLanes) == lf);
    const Bytes e2 = static_cast<Bytes>(load(p + i + 2 * kLanes) == lf);
    const Bytes e3 = static_cast<Bytes>(load(p + i + 3 * kLanes) == lf);
    auto marksAfter = [&](Bytes ends, std::size_t at) {
      return ends & static_cast<Bytes>((load(p + at + 1) | dash) == equals);
    };
    const Bytes m0 = marksAfter(e0, i);
    const Bytes m1 = marksAfter(e1, i + kLanes);
    const Bytes m2 = marksAfter(e2, i + 2 * kLanes);
    const Bytes m3 = marksAfter(e3, i + 3 * kLanes);
    // A vector with a marked line is walked byte by byte, after the counts so far are summed.
    if (any(m0 | m1 | m2 | m3)) {
      const Bytes ends[4] = {e0, e1, e2, e3};
      const Bytes marks[4] = {m0, m1, m2, m3};
      for (std::size_t v = 0; v < 4; ++v) {
        if (!any(marks[v])) {
          counts -= ends[v];
          continue;
        }
        flush();
        walk(i + v * kLanes, i + (v + 1) * kLanes);
      }
      flush();
      continue;
    }
    counts -= e0 + e1 + e2 + e3;
    // At most 4 a block in a lane: 63 blocks stay below 256.
    if (++inCounts == 63) flush();
  }
  lines += laneSum(counts);
  walk(i, n);
  return lines;
}

namespace {

// Where the line that holds byte `offset` begins, when it begins at `from` or later.
std::size_t lineStartBefore(const unsigned char* p, std::size_t from, std::size_t offset) {
  const void* end = memrchr(p + from, '\n', offset - from);
  return end == nullptr ? from : static_cast<std::size_t>(static_cast<const unsigned char*>(end) - p) + 1;
}

// Numbers the lines at offsets given in increasing order, counting line ends from the last
// line found or from the nearest line the index saw, whichever is later.
class LineFinder {
 public:
  explicit LineFinder(const IssueText& issue) : issue_(issue), p_(bytesOf(issue.text())) {}

  Place at(std::size_t offset) {
    const std::vector<Place>& seen = issue_.seen();
    auto it =
        std::upper_bound(seen.begin(), seen.end(), offset, [](std::size_t o, const Place& s) { return o < s.offset; });
    if (it != seen.begin() && std::prev(it)->offset > last_.offset) last_ = *std::prev(it);
    std::size_t ends = countLineEnds(p_ + last_.offset, offset - last_.offset);
    if (ends > 0)
      last_ = {last_.line + static_cast<int>(ends),
               static_cast<std::uint32_t>(lineStartBefore(p_, last_.offset, offset))};
    return last_;
  }

 private:
  const IssueText& issue_;
  const unsigned char* p_;
  Place last_{1, 0};
};

// How rare a byte (upper-cased) is in prose, to pick the bytes the scan tests first: letters in
// the order of their frequency in English, blanks the commonest, other bytes rare.
int rarity(char c) {
  static constexpr std::string_view kLetters = "ETAOINSHRDLCUMWFGYPBVKJXQZ";
  if (c == ' ') return 0;
  std::size_t letter = kLetters.find(c);
  if (letter != std::string_view::npos) return 2 + static_cast<int>(letter);
  if (c == '.' || c == ',' || c == '-' || c == '\'' || (c >= '0' && c <= '9')) return 12;
  return 40;
}

// A phrase's byte as the scan compares it: a byte of the text matches when, with `fold` set in
// it, it is `value`. Setting the case bit turns "A" to "Z" into "a" to "z" and no other byte
// into one of them, so an upper-case letter of the phrase takes both cases and any other byte
// only itself.
struct Folded {
  unsigned char fold = 0;
  unsigned char value = 0;
};
Folded folded(char upper) {
  const auto c = static_cast<unsigned char>(upper);
  const unsigned char fold = c >= 'A' && c <= 'Z' ? 0x20 : 0;
  return {fold, static_cast<unsigned char>(c | fold)};
}

// The places of `core` (upper-cased, not empty) in a text, with a to z in either case, and with
// `tabs` the places of the tabs as well.
class FoldedScan {
 public:
  FoldedScan(std::string_view core, bool tabs) : tabs_(tabs) {
    for (char c : core) bytes_.push_back(folded(c));
    // The first, the last and the rarest byte between them (a short core has none between).
    std::size_t middle = core.size() / 2;
    for (std::size_t k = 1; k + 1 < core.size(); ++k)
      if (rarity(core[k]) > rarity(core[middle])) middle = k;
    tested_ = {0, middle, core.size() - 1};
  }

  // Calls `found(offset)` for each place in `text`, in order; it returns the offset to go on
  // from, past `offset`.
  template <typename Found>
  void run(std::string_view text, Found found) const {
    const std::size_t length = bytes_.size();
    const unsigned char* p = bytesOf(text);
    const std::size_t places = length > text.size() ? 0 : text.size() - length + 1;
    // No tab is looked for where it would not count.
    const Bytes tab = splat(tabs_ ? '\t' : '\n');
    const Bytes lookForTabs = splat(tabs_ ? 0xFF : 0);
    std::array<Bytes, 3> fold{};
    std::array<Bytes, 3> value{};
    for (std::size_t t = 0; t < 3; ++t) {
      fold[t] = splat(bytes_[tested_[t]].fold);
      value[t] = splat(bytes_[tested_[t]].value);
    }
    std::size_t i = 0;
#if PXREAD_WIDE_SCAN
    if (wideScan()) runWide(p, places, i, found);
#endif
    auto scalar = [&](std::size_t to) {
      while (i < to) i = holdsAt(p + i) || (tabs_ && p[i] == '\t') ? found(i) : i + 1;
    };
    while (i + kBlock <= places) {
      auto agreeAt = [&](const unsigned char* q) {
        const Bytes agree = static_cast<Bytes>((load(q + tested_[0]) | fold[0]) == value[0]) &
                            static_cast<Bytes>((load(q + tested_[1]) | fold[1]) == value[1]) &
                            static_cast<Bytes>((load(q + tested_[2]) | fold[2]) == value[2]);
        return agree | (static_cast<Bytes>(load(q) == tab) & lookForTabs);
      };
      // Kept in registers, not in an array, which the compiler would store and load again.
      const Bytes a0 = agreeAt(p + i);
      const Bytes a1 = agreeAt(p + i + kLanes);
      const Bytes a2 = agreeAt(p + i + 2 * kLanes);
      const Bytes a3 = agreeAt(p + i + 3 * kLanes);
      if (!any(a0 | a1 | a2 | a3)) {
        i += kBlock;
        continue;
      }
      const Bytes agree[4] = {a0, a1, a2, a3};
      const std::size_t block = i;
      for (std::size_t v = 0; v < 4 && i < block + kBlock; ++v) {
        const std::size_t end = block + (v + 1) * kLanes;
        if (i >= end) continue;
        if (any(agree[v]))
          scalar(end);
        else
          i = end;
      }
    }
    scalar(places);
    // The last bytes, too short for the core, may still hold a tab.
    while (tabs_ && i < text.size()) {
      const void* at = std::memchr(p + i, '\t', text.size() - i);
      if (at == nullptr) break;
      i = found(static_cast<std::size_t>(static_cast<const unsigned char*>(at) - p));
    }
  }

 private:
#if PXREAD_WIDE_SCAN
  // run over 64 places at a time from `i`, as long as all 64 are places; `i` is left where it
  // stopped.
  template <typename Found>
  PXREAD_WIDE void runWide(const unsigned char* p, std::size_t places, std::size_t& i, Found& found) const {
    __m256i fold[3];
    __m256i value[3];
    for (std::size_t t = 0; t < 3; ++t) {
      fold[t] = _mm256_set1_epi8(static_cast<char>(bytes_[tested_[t]].fold));
      value[t] = _mm256_set1_epi8(static_cast<char>(bytes_[tested_[t]].value));
    }
    const __m256i none = _mm256_setzero_si256();
    const __m256i tab = _mm256_set1_epi8('\t');
    while (i + 64 <= places) {
      const std::size_t block = i;
      const std::size_t end = block + 64;
      std::uint64_t agree = bitsOf(p + block + tested_[0], fold[0], value[0]) &
                            bitsOf(p + block + tested_[1], fold[1], value[1]) &
                            bitsOf(p + block + tested_[2], fold[2], value[2]);
      if (tabs_) agree |= bitsOf(p + block, none, tab);
      for (; agree != 0 && i < end; agree &= agree - 1) {
        const std::size_t at = block + static_cast<std::size_t>(__builtin_ctzll(agree));
        if (at >= i && (holdsAt(p + at) || (tabs_ && p[at] == '\t'))) i = found(at);
      }
      i = std::max(i, end);
    }
  }
#endif

  bool holdsAt(const unsigned char* q) const {
    for (std::size_t k = 0; k < bytes_.size(); ++k)
      if ((q[k] | bytes_[k].fold) != bytes_[k].value) return false;
    return true;
  }

  bool tabs_ = false;
  std::vector<Folded> bytes_;
  std::array<std::size_t, 3> tested_{};
};

// A line that may hold the phrase.
struct Candidate {
  int line = 0;
  std::uint32_t offset = 0;
  bool operator<(const Candidate& other) const { return line < other.line; }
};

// The lines that hold `core` as the file has them, and with `tabs` the lines with a tab as well,
// once each, in order.
std::vector<Candidate> linesHolding(std::string_view core, bool tabs, const IssueText& issue) {
  std::vector<Candidate> lines;
  const std::string_view text = issue.text();
  const unsigned char* p = bytesOf(text);
  LineFinder finder(issue);
  FoldedScan(core, tabs).run(text, [&](std::size_t offset) {
    Place place = finder.at(offset);
    lines.push_back({place.line, place.offset});
    // The rest of this line cannot add another.
    const void* end = std::memchr(p + offset, '\n', text.size() - offset);
    return end == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const unsigned char*>(end) - p) + 1;
  });
  return lines;
}

// Every line of the text.
std::vector<Candidate> everyLine(const IssueText& issue) {
  std::vector<Candidate> lines;
  const std::string_view text = issue.text();
  for (std::size_t at = 0; at < text.size();) {
    lines.push_back({static_cast<int>(lines.size()) + 1, static_cast<std::uint32_t>(at)});
    std::size_t end = text.find('\n', at);
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  return lines;
}

// The file lines that may hold `phrase` (upper-cased): those that hold it without its leading and
// trailing blanks as the file has it, and, for a phrase with blanks, those with a tab, which
// storing turns into blanks. A phrase of blanks only may stand in any line.
std::vector<Candidate> linesToTest(std::string_view phrase, const IssueText& issue) {
  std::size_t first = phrase.find_first_not_of(' ');
  if (first == std::string_view::npos) return everyLine(issue);
  const std::string_view core = phrase.substr(first, phrase.find_last_not_of(' ') - first + 1);
  return linesHolding(core, phrase.find(' ') != std::string_view::npos, issue);
}

}  // namespace

void IssueText::take(std::string& text) {
  text_.swap(text);
  buildIndex();
}

// Feeds the indexer the marked lines, and the lines it asks to see between them, passing over
// the rest, a slice of whole lines at a time, so that the marked lines waiting to be given stay
// few whatever the text holds. A line the index was given is noted in seen_ when an article's
// body can reach it: a body ends within kMaxArticleLines of its heading, so a line past that
// bound of every heading before it ends no body, and an issue of millions of lines that begin
// with "=" or "-" keeps a few thousand places, not one for each.
void IssueText::buildIndex() {
  constexpr std::size_t kSlice = 256 * 1024;
  seen_.clear();
  Indexer indexer(index_);
  std::vector<Place> marked;
  int entries = 0;
  int reach = 0;  // the last line a body of the entries so far can reach
  int lines = 0;  // the lines of the slices before
  std::size_t base = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  while (base < text_.size()) {
    // Up to the last line end in the slice's bytes; a longer line whole.
    std::size_t end = text_.size();
    if (end - base > kSlice) {
      const void* lineEnd = memrchr(p + base, '\n', kSlice);
      if (lineEnd == nullptr) lineEnd = std::memchr(p + base + kSlice, '\n', end - base - kSlice);
      if (lineEnd != nullptr) end = static_cast<std::size_t>(static_cast<const unsigned char*>(lineEnd) - p) + 1;
    }
    const std::string_view slice = std::string_view(text_).substr(base, end - base);
    const int count = feedRun(indexer, slice, lines, marked, [&](Place place) {
      const Place at{lines + place.line, static_cast<std::uint32_t>(base + place.offset)};
      if (index_.articleCount != entries) {
        entries = index_.articleCount;
        // A boxed heading's entry starts after its three lines, which the index is given next.
        reach = std::max(reach, std::max(index_.entries[entries].startLine, at.line + 3) + kMaxArticleLines);
      }
      if (at.line <= reach) seen_.push_back(at);
    });
    lines += count;
    base = end;
  }
  lineCount_ = lines;
  indexer.finish();
}

std::string_view IssueText::lineFrom(std::size_t offset) const { return lineAt(text_, offset); }

std::string_view IssueText::line(int n) const {
  auto it = std::upper_bound(seen_.begin(), seen_.end(), n, [](int line, const Place& s) { return line < s.line; });
  Place from = it == seen_.begin() ? Place{1, 0} : *std::prev(it);
  std::size_t offset = from.offset;
  for (int k = from.line; k < n; ++k) offset = text_.find('\n', offset) + 1;
  return lineFrom(offset);
}

std::pair<int, int> IssueText::body(int article) const {
  int heading = index_.entries[article].startLine;
  if (heading <= 0 || heading >= lineCount()) return {1, 0};
  int last = std::min(lastLoadedLine(index_, article), lineCount());
  // Only a line that begins with "=" can end a body, and the index saw every such line.
  auto it =
      std::upper_bound(seen_.begin(), seen_.end(), heading, [](int line, const Place& s) { return line < s.line; });
  for (; it != seen_.end() && it->line <= last; ++it)
    if (endsBody(lineFrom(it->offset), it->line, heading)) return {heading + 1, it->line - 1};
  return {heading + 1, last};
}

std::string IssueText::storedLine(int article, int n) const {
  std::string stored;
  int fileLine = index_.entries[article].startLine + n;
  storeArticleLine(stored, fileLine >= 1 && fileLine <= lineCount() ? line(fileLine) : std::string_view{});
  return stored;
}

void allowWideScan(bool allowed) { wideAllowed.store(allowed, std::memory_order_relaxed); }

int textColumn(std::string_view phrase, std::string_view storedLine) {
  return static_cast<int>(reader::instr(reader::upperCase(storedLine), phrase));
}

static_assert(reader::kMaxArticles + 1 <= 0xFFFF && kMaxArticleLines <= 0xFFFF, "a hit's numbers fit in 16 bits");

void findTextHits(std::string_view phrase, const IssueText& issue, std::vector<TextHit>& hits, std::string& scratch) {
  const std::vector<Candidate> candidates = linesToTest(phrase, issue);
  if (candidates.empty()) return;
  std::string& stored = scratch;
  const reader::ArticleTable& index = issue.index();
  for (int a = 1; a <= index.articleCount; ++a) {
    // The body's end is looked for only where a line in the article's bound holds the phrase.
    int heading = index.entries[a].startLine;
    auto it = std::lower_bound(candidates.begin(), candidates.end(), Candidate{heading + 1, 0});
    if (heading <= 0 || it == candidates.end() || it->line > lastBodyLine(index, a)) continue;
    int last = issue.body(a).second;
    for (; it != candidates.end() && it->line <= last; ++it) {
      storeArticleLine(stored, issue.lineFrom(it->offset));
      if (int column = textColumn(phrase, stored))
        hits.push_back({static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(it->line - heading),
                        static_cast<std::uint16_t>(column)});
    }
  }
}

}  // namespace issue
