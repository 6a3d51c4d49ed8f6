#!/usr/bin/env bash
# The pager keys through the real terminal: j and k move the bar, ? opens the Introduction, Space
# and b page it, q there brings the issue list back as it was, / asks what F asks, q leaves each
# screen as Esc does.
# Usage: 23_pager_keys.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if start_reader "$samples"; then
  slow_keys j j
  wait_bar 6 && pass "j: the bar one entry down, over the blank row" || fail "j: $(screen | sed -n 3,7p)"
  keys k
  wait_bar 5 && pass "k: the bar one entry up" || fail "k: $(screen | sed -n 3,7p)"
  before=$(tm capture-pane -p -e)
  keys '?'
  wait_for 'How To Use Pelliwax Reader ─' 30 && pass "?: the Introduction" || fail "?: $(screen | sed -n 1,3p)"
  keys Space
  wait_for 'Line 22 of 60' 20 && pass "space: a page on" || fail "space: $(screen | sed -n 25p)"
  keys b
  wait_for 'Line 1 of 60' 20 && pass "b: a page back" || fail "b: $(screen | sed -n 25p)"
  keys q
  shows "$before" 30 && pass "q in the Introduction: the issue list as it was" || fail "q: $(screen | sed -n 1,6p)"
  keys Enter
  if wait_for 'Pelliwax Issue 87 ─' 30 && wait_bar 3; then
    keys Enter
    wait_for 'Line 1 of' 30 || fail "the first article did not open: $(screen | sed -n 1p)"
    keys /
    wait_for '^ Find:$' 20 && pass "/: the find prompt" || fail "/: $(screen | sed -n 24p)"
    slow_keys Enter q
    wait_for 'Pelliwax Issue 87 ─' 30 && wait_bar 3 && pass "q in the viewer: back to the article list" \
      || fail "q in the viewer: $(screen | sed -n 1,4p)"
    keys q
    wait_bar 5 && pass "q on the article list: back to the issue list" || fail "q on the article list: $(screen | sed -n 1,6p)"
  else
    fail "issue 87 did not open: $(screen | sed -n 1,4p)"
  fi
  keys q
  wait_for '^status=0' 30 && pass "q on the issue list: the reader ends, status 0" || fail "q: $(screen)"
else
  fail "pager keys: issue list not shown"
fi

finish
