#!/usr/bin/env bash
# A terminal smaller than 80 x 25 shows the request to enlarge it; growing it back repaints the
# screen from the model, and keys typed meanwhile are not taken.
# Usage: 06_small_terminal.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  if start_reader "$coll"; then
    tm resize-window -x 70 -y 20
    wait_for 'Please enlarge the terminal to 80 x 25' 30 && pass "resize: request shown when too small" \
      || fail "resize: no request: $(screen)"
    keys Down
    sleep 0.3  # time for the reader to take the key, and drop it
    tm resize-window -x 80 -y 25
    if wait_for 'Pelliwax Reader v1.40' 30 && wait_for 'PELLIWAX\.087' 30; then
      pass "resize: list repainted"
      wait_bar 3 && ! bar_on 5 && pass "resize: bar still on row 3" \
        || fail "resize: bar moved by a key typed while too small"
    else
      fail "resize: not repainted: $(screen)"
    fi
    keys Escape
    wait_for '^status=0' 30 || fail "resize: reader did not end"
  else
    fail "resize: issue list not shown"
  fi
fi

finish
