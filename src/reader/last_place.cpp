/*
 * The places file: parsing, formatting, and reading and replacing it through the host.
 */
#include "reader/last_place.h"

#include <charconv>

#include "reader/reader.h"

namespace reader {

namespace {

// Turns the state file's bytes into places and back, and keeps the current collection's place in
// that file. parsePlaces and formatPlaces are the two directions, with unescaped undoing escaped,
// so a tab inside a text cannot split a field. storePlace reads the file, puts the new place first
// through withPlace and has the host replace the file as a whole. It and storedPlace take the
// collection's name from collectionKey and do nothing when that is empty.
constexpr char kSeparator = '\t';
constexpr char kEscape = '%';
constexpr int kFields = 5;
// Numbers beyond these cannot be an article or a line of this reader's tables.
constexpr int kMaxArticleNumber = kMaxArticles;
constexpr int kMaxTopLine = kMaxBufferLines;

std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, bytes from 128 up are negative and would pass for control bytes below
    // 32.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127 || ch == kEscape) {
      // "%" itself is byte 37: 37 >> 4 is 2 and 37 & 15 is 5, so it is written "%25".
      out += kEscape;
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kEscape) {
      out += text[i];
      continue;
    }
    // A "%" with fewer than two characters after it counts as a broken escape, which refuses the
    // whole text.
    const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// A decimal number from 1 to `max`, digits only.
std::optional<int> number(std::string_view text, int max) {
  int value = 0;
  // Nine digits at most, so the value fits a 32-bit int.
  if (text.empty() || text.size() > 9) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses "12x"; a minus sign is parsed, and "-5" then fails the lower bound.
  if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > max) return std::nullopt;
  return value;
}

std::optional<Place> parseLine(std::string_view line) {
  std::string_view fields[kFields];
  for (int f = 0; f < kFields; ++f) {
    const std::size_t tab = line.find(kSeparator);
    // The tab must be missing at the last field and nowhere else: a line with three tabs fails at
    // the fourth field, one with five at the fifth.
    if ((tab == std::string_view::npos) != (f == kFields - 1)) return std::nullopt;
    fields[f] = line.substr(0, tab);
    line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
  }
  std::optional<std::string> collection = unescaped(fields[0]);
  std::optional<std::string> issue = unescaped(fields[1]);
  std::optional<int> article = number(fields[2], kMaxArticleNumber);
  std::optional<int> topLine = number(fields[3], kMaxTopLine);
  std::optional<std::string> title = unescaped(fields[4]);
  // The title alone may be empty.
  if (!collection || collection->empty() || !issue || issue->empty() || !article || !topLine || !title)
    return std::nullopt;
  return Place{*collection, *issue, *article, *title, *topLine};
}

}  // namespace

std::vector<Place> parsePlaces(std::string_view bytes) {
  std::vector<Place> places;
  const std::size_t headerEnd = bytes.find('\n');
  // The match is exact, so even a carriage return before the line end leaves the file without
  // places.
  if (headerEnd == std::string_view::npos || bytes.substr(0, headerEnd) != kPlacesHeader) return places;
  bytes.remove_prefix(headerEnd + 1);
  while (!bytes.empty() && places.size() < static_cast<std::size_t>(kMaxPlaces)) {
    const std::size_t end = bytes.find('\n');
    // A last line without its line end was cut short by something other than this reader.
    if (end == std::string_view::npos) break;
    std::optional<Place> place = parseLine(bytes.substr(0, end));
    // Dropped before the place is tested, so that passing over a bad line still moves the loop on.
    bytes.remove_prefix(end + 1);
    if (!place) continue;
    bool known = false;
    for (const Place& p : places) known = known || p.collection == place->collection;
    // Lines stand newest first, so the first place of a collection wins and later ones are
    // ignored.
    if (!known) places.push_back(std::move(*place));
  }
  return places;
}

std::string formatPlaces(std::span<const Place> places) {
  std::string out = std::string(kPlacesHeader) + "\n";
  for (const Place& p : places) {
    out += escaped(p.collection) + kSeparator + escaped(p.issue) + kSeparator + std::to_string(p.article) + kSeparator +
           std::to_string(p.topLine) + kSeparator + escaped(p.title) + "\n";
  }
  return out;
}

std::vector<Place> withPlace(std::span<const Place> places, const Place& place) {
  // The new place takes one of the 32 slots; at most 31 others follow in their order, and what
  // falls off the end is oldest.
  std::vector<Place> out{place};
  for (const Place& p : places)
    if (p.collection != place.collection && out.size() < static_cast<std::size_t>(kMaxPlaces)) out.push_back(p);
  return out;
}

namespace {

// The collection's name, asked of the host the first time only.
const std::string& collectionKey(Reader& r) {
  // An empty name is kept too, so the host is not asked again after one.
  if (!r.collectionKey) r.collectionKey = r.host.collectionKey();
  return *r.collectionKey;
}

}  // namespace

std::optional<Place> storedPlace(Reader& r) {
  const std::string& collection = collectionKey(r);
  if (collection.empty()) return std::nullopt;
  for (Place& p : parsePlaces(r.host.readStateFile(kPlacesFile)))
    if (p.collection == collection) return std::move(p);
  return std::nullopt;
}

void storePlace(Reader& r, Place place) {
  // Set before the comparison below, which covers the collection along with the other fields.
  place.collection = collectionKey(r);
  if (place.collection.empty() || place == r.placeStored) return;
  // Read anew at each store, so that places written to the file since the last one are carried
  // over.
  const std::vector<Place> places = parsePlaces(r.host.readStateFile(kPlacesFile));
  r.host.replaceStateFile(kPlacesFile, formatPlaces(withPlace(places, place)));
  r.placeStored = std::move(place);
}

}  // namespace reader
