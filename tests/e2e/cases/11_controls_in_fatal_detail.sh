#!/usr/bin/env bash
# Bytes of a file never reach the terminal as controls, even in the fatal report's detail.
# Usage: 11_controls_in_fatal_detail.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

bad="$work/bad"
mkdir -p "$bad"
printf 'MUSIC1=Q:\\\033]2;pwned\007\033[41mX\r\n' > "$bad/PXREAD.CFG"
start_shell "$bad"
keys "$pxread; echo status=\$?" Enter
if wait_for '^Hit any key to return to system' 30; then
  keys x
  wait_for '^status=2' 30 || fail "escape in a name: status: $(screen)"
  title=$(tm display-message -p '#{pane_title}')
  [ "$title" != "pwned" ] && pass "escape in a name: pane title untouched" || fail "escape in a name: the title was set"
  tm capture-pane -p -e | grep -q $'\e\\[[0-9;]*41m' && fail "escape in a name: red background set" \
    || pass "escape in a name: no colour set"
else
  fail "escape in a name: no report: $(screen)"
fi

finish
