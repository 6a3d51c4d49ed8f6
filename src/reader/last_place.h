/*
 * The last place read in each collection: the issue, the article and the line on the viewer's
 * top text row when the viewer was last left. The places of up to 32 collections are kept in one
 * state file of the host, newest first; a collection's place replaces its older one, and the
 * oldest collection goes when a 33rd comes.
 *
 * The file is text, one header line and then one place a line, its five fields separated by
 * tabs: collection, issue path, article number, top line, article title. In the three texts a
 * control byte (the tab and the line end among them) and "%" are written as "%" and two hex
 * digits, so that "%09" is a tab; other bytes, the DOS path's "\" too, stand as they are.
 * Reading forgives anything: a file without the header holds no place, and a line that is not a
 * place in this form (wrong field count, a number out of range or not a number, a broken escape)
 * is passed over. What the reader does with a place that no longer fits its collection (the
 * issue gone, the article changed) is the issue list's "L".
 */
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

struct Reader;

inline constexpr int kMaxPlaces = 32;
inline constexpr std::string_view kPlacesFile = "places";
inline constexpr std::string_view kPlacesHeader = "Pelliwax Reader places 1";

struct Place {
  std::string collection;  // the canonical path of the collection's directory
  std::string issue;       // the issue's path as the catalogue holds it (".\PELLIWAX.087")
  int article = 0;         // its number in the issue's article table, 1 on
  std::string title;       // its title, to tell that the number still means the same article
  int topLine = 0;         // the line on the first text row, 1 on
  bool operator==(const Place&) const = default;
};

// The places of a state file's bytes, newest first, at most kMaxPlaces, one per collection.
std::vector<Place> parsePlaces(std::string_view bytes);
// The bytes of a state file that holds `places` in their order.
std::string formatPlaces(std::span<const Place> places);
// `places` with `place` first: an older place of its collection goes, and the oldest places
// beyond kMaxPlaces.
std::vector<Place> withPlace(std::span<const Place> places, const Place& place);

// The place last stored for the reader's collection, read from the state file now.
std::optional<Place> storedPlace(Reader& r);
// Stores `place` for the reader's collection, keeping the other collections' places; the state
// file is replaced only when `place` differs from the one this reader stored last.
void storePlace(Reader& r, Place place);

}  // namespace reader
