/*
 * Key tables. Each screen lists its key tests as one ordered table of rules (key, condition,
 * action), in the order the screen makes them; the first rule whose key matches decides. A rule
 * whose condition fails ends the tests with nothing done. An action either keeps the screen
 * (no move) or names the move that leaves it.
 *
 * The pager keys are aliases, not rules: before a screen's table is consulted, a pager key the
 * table does not bind itself becomes the key it stands for (Space is PgDn, "J" is Down), so it
 * does exactly what that key does, at exactly its cost.
 */
#pragma once

#include <initializer_list>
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

// Letters are compared after upper-casing; an extended key matches by its scan code. A glyph that
// shares its byte with a control key matches no rule of that control key.
bool sameKey(console::KeyCode rule, console::KeyCode typed);

Outcome applyKeyRules(Reader& r, console::KeyCode key, std::span<const KeyRule> rules);

bool bindsKey(std::span<const KeyRule> rules, console::KeyCode key);

struct KeyAlias {
  console::KeyCode key;  // compared as a rule's key is
  console::KeyCode standsFor;
};

// The pager keys of the list screens: Space and "B" page on and back, "J" and "K" move one entry
// down and up, "Q" is Esc.
std::span<const KeyAlias> listPagerKeys();
// Those of the viewer: the list's, and "/" for F (find) and "N" for R (find again).
std::span<const KeyAlias> viewerPagerKeys();

// The key `key` stands for: an alias's key unless one of `bound` binds `key` itself.
console::KeyCode resolveAlias(console::KeyCode key, std::span<const KeyAlias> aliases,
                              std::initializer_list<std::span<const KeyRule>> bound);

// Mouse events are keys only while the mouse is on.
inline bool mouseOn(const Reader& r) { return r.settings.mouse; }

// "?": keeps the screen `back` as it is and opens the Introduction over it.
void keepForHelp(Reader& r, Next back);
template <Next back>
Outcome help(Reader& r) {
  keepForHelp(r, back);
  return Next::Help;
}

}  // namespace reader
