/*
 * The ordered key tables of the screens.
 */
#include "reader/key_rules.h"

namespace reader {

bool sameKey(console::KeyCode rule, console::KeyCode typed) {
  return rule.isExtended() ? typed.isScan(rule.scan) : (!typed.isExtended() && typed.upper() == rule.ch);
}

Outcome applyKeyRules(Reader& r, console::KeyCode key, std::span<const KeyRule> rules) {
  for (const KeyRule& rule : rules) {
    if (!sameKey(rule.key, key)) continue;
    if (!rule.condition(r)) return std::nullopt;
    return rule.action(r);
  }
  return std::nullopt;
}

}  // namespace reader
