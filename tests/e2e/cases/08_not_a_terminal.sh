#!/usr/bin/env bash
# Standard output or input not a terminal: one line on standard error, status 2, nothing else.
# Usage: 08_not_a_terminal.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

coll=$(sample_collection collection)
start_shell "$coll"
keys "clear; $pxread > $work/redirected.out; echo status=\$?" Enter
if wait_for '^status=' 50; then
  screen | grep -q '^pxread: standard input and output must be a terminal$' \
    && pass "redirected output: the reason on standard error" || fail "redirected output: $(screen)"
  screen | grep -q '^status=2' && pass "redirected output: status 2" || fail "redirected output: status: $(screen)"
  [ ! -s "$work/redirected.out" ] && pass "redirected output: nothing written to the file" \
    || fail "redirected output: the file holds $(wc -c < "$work/redirected.out") bytes"
else
  fail "redirected output: pxread did not end: $(screen)"
fi
keys "clear; $pxread < /dev/null; echo status=\$?" Enter
wait_for '^status=2' 50 && pass "input from /dev/null: status 2" || fail "input from /dev/null: $(screen)"

finish
