/*
 * The fixed rating table.
 */
#include "reader/reader.h"

namespace reader {

// Copies a fixed list into the rating table, shifting from 0-based to 1-based; the table's
// capacity must not exceed the ten rows.
void fillRatingTable(RatingTable& ratings) {
  static const RatingEntry kRatings[] = {
      {" *****", 31}, {" ****+", 15}, {" ****", 14}, {" ***+", 10}, {" ***", 11},
      {" *+", 9},     {" * ", 1},     {" + ", 8},    {" [n/a]", 7}, {"", 0},
  };
  for (int k = 1; k <= RatingTable::capacity(); ++k) ratings[k] = kRatings[k - 1];
}

}  // namespace reader
