#!/usr/bin/env bash
# Opening a large issue: " Initializing..." reaches the terminal while the file is indexed,
# before the article list replaces it.
# Usage: 14_large_issue.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

big="$work/big"
mkdir -p "$big"
{
  printf 'Pelliwax Issue 150    1998\n=--[Big] [Writer]\n'
  yes 'A line of an issue long enough to take a moment to index, with nothing special in it.' | head -n 600000
} > "$big/PELLIWAX.150"
start_shell "$big"
tm pipe-pane -o "cat >> $work/big.out"
keys "clear; $pxread; echo status=\$?" Enter
if wait_for 'PELLIWAX\.150' 50; then
  sleep 0.1; keys Down; sleep 0.1; keys Enter
  if wait_for 'Pelliwax Issue 150' 100; then
    grep -q 'Initializing\.\.\.' "$work/big.out" && pass "large issue: Initializing... written while indexing" \
      || fail "large issue: the notice never reached the terminal"
  else
    fail "large issue: article list not shown: $(screen)"
  fi
  sleep 0.1; keys Escape; sleep 0.1; keys Escape
  wait_for '^status=0' 100 || fail "large issue: reader did not end: $(screen)"
else
  fail "large issue: not listed: $(screen)"
fi
tm pipe-pane

finish
