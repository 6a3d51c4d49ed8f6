/*
 * Key tables. Each screen lists its key tests as one ordered table of rules (key, condition,
 * action), in the order the screen makes them; the first rule whose key matches decides. A rule
 * whose condition fails ends the tests with nothing done. An action either keeps the screen
 * (no move) or names the move that leaves it.
 */
#pragma once

#include <optional>
#include <span>

#include "console/console.h"
#include "reader/reader.h"

namespace reader {

using Outcome = std::optional<Next>;

struct KeyRule {
  console::KeyCode key;  // a letter (upper case) or an extended key
  bool (*condition)(const Reader&);
  Outcome (*action)(Reader&);
};

inline bool always(const Reader&) { return true; }

// Letters are compared after upper-casing; an extended key matches by its scan code.
bool sameKey(console::KeyCode rule, console::KeyCode typed);

Outcome applyKeyRules(Reader& r, console::KeyCode key, std::span<const KeyRule> rules);

}  // namespace reader
