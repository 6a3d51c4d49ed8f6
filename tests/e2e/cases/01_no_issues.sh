#!/usr/bin/env bash
# No issue in the directory: the message at the shell's cursor, the shell usable afterwards.
# Usage: 01_no_issues.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

empty="$work/empty"
mkdir -p "$empty"
start_shell "$empty"
keys "echo before-run" Enter
wait_for '^before-run' || fail "shell did not start"
keys "$pxread; echo status=\$?" Enter
if wait_for '^status=' 50; then
  out=$(screen)
  echo "$out" | grep -qx 'No Pelliwax issues found in the specified path(s).' \
    && pass "no issues: message printed" || fail "no issues: message missing: $out"
  before=$(echo "$out" | grep -n '^before-run' | cut -d: -f1)
  msg=$(echo "$out" | grep -n '^No Pelliwax' | cut -d: -f1)
  [ -n "$before" ] && [ -n "$msg" ] && [ "$msg" -eq $((before + 2)) ] \
    && pass "no issues: message below the command line, screen not cleared" \
    || fail "no issues: message not at the shell's cursor: $out"
  echo "$out" | grep -q '^status=1' && pass "no issues: status 1" || fail "no issues: status: $out"
  keys "echo after-run" Enter
  wait_for '^after-run' && pass "no issues: shell usable afterwards" || fail "shell not usable after the run"
else
  fail "no issues: pxread did not end: $(screen)"
fi

finish
