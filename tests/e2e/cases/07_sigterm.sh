#!/usr/bin/env bash
# SIGTERM while full screen: the terminal is given back sane.
# Usage: 07_sigterm.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  if start_reader "$coll"; then
    shellpid=$(tm display-message -p '#{pane_pid}')
    readerpid=$(pgrep -P "$shellpid" | head -n 1)
    kill -TERM "$readerpid"
    if wait_for 'status=143' 30; then
      pass "SIGTERM: reader ended with status 143"
      keys "stty -a | tr ' ' '\n' | grep -x -e icanon -e echo | tr '\n' ' '; echo :modes" Enter
      wait_for 'icanon echo :modes' 30 && pass "SIGTERM: terminal back in canonical mode with echo" \
        || fail "SIGTERM: terminal modes not restored: $(screen)"
      screen | grep -q 'PELLIWAX\.' && fail "SIGTERM: the alternate screen was not left" \
        || pass "SIGTERM: normal screen back"
    else
      fail "SIGTERM: no status 143: $(screen)"
    fi
  else
    fail "SIGTERM: issue list not shown"
  fi
fi

finish
