#!/usr/bin/env bash
# Two Escs typed together (as while the scroll-out runs) are two Esc keys: the article's
# scroll-out, then its article list, leaves for the issue list.
# Usage: 17_two_escs.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  if start_reader "$coll" && wait_for 'PELLIWAX\.087' 50 && wait_bar 3; then
    slow_keys Down Enter
    wait_for 'Pelliwax Issue 87' 30 && slow_keys Down Enter
    if wait_for 'Line 1 of' 30; then
      keys Escape Escape
      wait_for 'PELLIWAX\.087' 30 && wait_bar 5 && pass "Esc Esc typed together: back on the issue list" \
        || fail "Esc Esc typed together: $(screen)"
    else
      fail "Esc Esc: article not opened: $(screen)"
    fi
    sleep 0.1; keys Escape
    wait_for '^status=0' 30 || fail "Esc Esc: reader did not end: $(screen)"
  fi
fi

finish
