#!/usr/bin/env bash
# The sample collection: listed, bar moved, Esc leaves the title line and status 0.
# Usage: 02_issue_list_and_exit.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  start_shell "$coll"
  keys "clear; $pxread; echo status=\$?" Enter
  if wait_for 'Pelliwax Reader v1.40' 50 && wait_for 'PELLIWAX\.' 50; then
    out=$(screen)
    echo "$out" | sed -n 3p | grep -q 'Introduction' && pass "collection: Introduction on row 3" \
      || fail "collection: row 3: $out"
    echo "$out" | sed -n 5p | grep -q 'PELLIWAX\.' && pass "collection: first issue on row 5" \
      || fail "collection: row 5: $out"
    # The bar (background blue) starts on the Introduction and moves with Down.
    wait_bar 3 && pass "collection: bar on row 3" || fail "collection: no bar on row 3"
    keys Down
    wait_bar 5 && ! bar_on 3 && pass "collection: Down moved the bar to row 5" || fail "collection: bar did not move"
    keys Escape
    if wait_for '^status=' 50; then
      out=$(screen)
      echo "$out" | grep -q 'Pelliwax Reader v1.40' && pass "exit: title line left on the screen" \
        || fail "exit: title line missing: $out"
      echo "$out" | grep -q '^status=0' && pass "exit: status 0" || fail "exit: status: $out"
    else
      fail "exit: pxread did not end after Esc: $(screen)"
    fi
  else
    fail "collection: issue list not shown: $(screen)"
  fi
fi

finish
