/*
 * The ordered key tables of the screens.
 */
#include "reader/key_rules.h"

namespace reader {

// Decides what a key does by walking ordered tables. A key goes through resolveAlias first, with
// the tables that may bind it, and the result then goes to applyKeyRules. Rules and aliases are
// both matched by sameKey, so the two kinds of table agree on what counts as the same key.
// keepForHelp copies the state that a return from the Introduction needs.
bool sameKey(console::KeyCode rule, console::KeyCode typed) {
  // A glyph typed (☺, ♪) is not the control key that shares its byte (Ctrl-A, Enter).
  return rule.isExtended() ? typed.isScan(rule.scan)
                           : (!typed.isExtended() && typed.glyph == rule.glyph && typed.upper() == rule.ch);
}

Outcome applyKeyRules(Reader& r, console::KeyCode key, std::span<const KeyRule> rules) {
  for (const KeyRule& rule : rules) {
    if (!sameKey(rule.key, key)) continue;
    if (!rule.condition(r)) return std::nullopt;
    return rule.action(r);
  }
  // An empty outcome also stands for a failed condition and for an action that stays, so callers
  // cannot tell these apart.
  return std::nullopt;
}

bool bindsKey(std::span<const KeyRule> rules, console::KeyCode key) {
  for (const KeyRule& rule : rules)
    if (sameKey(rule.key, key)) return true;
  return false;
}

namespace {

using console::KeyCode;

const KeyAlias kPagerKeys[] = {
    {KeyCode::character(' '), KeyCode::extended(console::scan::kPgDn)},
    {KeyCode::character('B'), KeyCode::extended(console::scan::kPgUp)},
    {KeyCode::character('J'), KeyCode::extended(console::scan::kDown)},
    {KeyCode::character('K'), KeyCode::extended(console::scan::kUp)},
    {KeyCode::character('Q'), KeyCode::character(console::kEsc)},
    // The viewer's alone.
    {KeyCode::character('/'), KeyCode::character('F')},
    {KeyCode::character('N'), KeyCode::character('R')},
};
// listPagerKeys takes this many from the front, so a new alias for the lists goes before the
// viewer's two and raises this count.
constexpr std::size_t kListPagerKeys = 5;

}  // namespace

std::span<const KeyAlias> listPagerKeys() { return std::span<const KeyAlias>(kPagerKeys).first(kListPagerKeys); }

std::span<const KeyAlias> viewerPagerKeys() { return kPagerKeys; }

KeyCode resolveAlias(KeyCode key, std::span<const KeyAlias> aliases,
                     std::initializer_list<std::span<const KeyRule>> bound) {
  for (std::span<const KeyRule> rules : bound)
    if (bindsKey(rules, key)) return key;
  // One step only: the key returned is not looked up among the aliases again.
  for (const KeyAlias& alias : aliases)
    if (sameKey(alias.key, key)) return alias.standsFor;
  return key;
}

void keepForHelp(Reader& r, Next back) {
  HelpReturn& h = r.help;
  h.screen = back;
  h.cursor = r.cursor;
  h.currentIssue = r.currentIssue;
  h.currentArticle = r.currentArticle;
  h.buffer = r.buffer;
  h.viewer = r.viewer;
  // pendingBar is not set here; enterListScreen uses it up.
  h.viewerShowsResult = r.text.viewerShowsResult;
}

}  // namespace reader
