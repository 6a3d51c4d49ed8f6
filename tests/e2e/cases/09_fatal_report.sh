#!/usr/bin/env bash
# A fatal error stays readable on the terminal's normal screen and the status is not 0.
# Usage: 09_fatal_report.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

bad="$work/bad"
mkdir -p "$bad"
printf 'MUSIC1=Q:\\SONGS\\TUNE.MOD\r\n' > "$bad/PXREAD.CFG"
start_shell "$bad"
keys "$pxread; echo status=\$?" Enter
if wait_for '^Hit any key to return to system' 30; then
  screen | grep -qE '^Error 68 occurred in module PXREAD at address [0-9A-F]{4}:[0-9A-F]{4}$' \
    && pass "fatal: report printed" || fail "fatal: report text: $(screen)"
  screen | grep -A1 '^Error 68' | grep -q '^pxread: Device unavailable (find first: Q:.SONGS.)' \
    && pass "fatal: the reason is shown with the report, before the key" || fail "fatal: no reason: $(screen)"
  keys x
  wait_for '^status=[1-9]' 30 && pass "fatal: non-zero status after a key" || fail "fatal: status: $(screen)"
else
  fail "fatal: no report: $(screen)"
fi

finish
