#!/usr/bin/env bash
# A resize while the reader is stopped with Ctrl-Z is noticed when fg brings it back.
# Usage: 19_resize_while_stopped.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  if start_reader "$coll" && wait_for 'PELLIWAX\.087' 50 && wait_bar 3; then
    keys C-z
    if wait_for 'Stopped' 30; then
      tm resize-window -x 79 -y 25
      keys "clear; fg" Enter
      wait_for 'Please enlarge the terminal to 80 x 25' 30 && pass "Ctrl-Z: a resize while stopped is noticed after fg" \
        || fail "Ctrl-Z: no request after fg in a smaller window: $(screen)"
      tm resize-window -x 80 -y 25
      wait_for 'PELLIWAX\.087' 30 && wait_bar 3 && pass "Ctrl-Z: repainted when large again" \
        || fail "Ctrl-Z: not repainted: $(screen)"
      sleep 0.1; keys Escape
      wait_for 'Pelliwax Reader v1.40' 30 || fail "Ctrl-Z: the reader did not end: $(screen)"
    else
      fail "Ctrl-Z resize: the reader did not stop: $(screen)"
    fi
  fi
fi

finish
