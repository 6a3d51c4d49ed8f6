#!/usr/bin/env bash
# End-to-end tests of the real pxread in a detached tmux server of 80 x 25: what the headless
# tests cannot see (the terminal backend, keys, colours, child programs, the exit).
# Usage: run.sh PXREAD SAMPLES_DIR
set -u
pxread=$(realpath "$1")
samples=$(realpath "$2")
work=$(mktemp -d)
sessions=0
sock=""
failures=0

tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { [ -n "$sock" ] && tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Starts a plain shell in a fresh 80x25 session on a server of its own, in directory $1.
start_shell() {
  [ -n "$sock" ] && tm kill-server >/dev/null 2>&1
  sessions=$((sessions + 1))
  sock="pxe2e-$$-$sessions"
  tm new-session -d -x 80 -y 25 -c "$1" "env -i PATH=$PATH HOME=$work TERM=tmux-256color LANG=C.UTF-8 PS1='$ ' sh"
  sleep 0.3
}
screen() { tm capture-pane -p; }
# Waits until the pane shows text matching $1 (a grep -E pattern), at most $2 tenths of a second.
wait_for() {
  for _ in $(seq 1 "${2:-50}"); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
keys() { tm send-keys "$@"; }

# 1. No issue in the directory: the message at the shell's cursor, the shell usable afterwards.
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

# 2. The sample collection: listed, bar moved, Esc leaves the title line and status 0.
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll="$work/collection"
  mkdir -p "$coll"
  cp "$samples"/PELLIWAX.* "$coll"/
  start_shell "$coll"
  keys "clear; $pxread; echo status=\$?" Enter
  if wait_for 'Pelliwax Reader v1.40' 50 && wait_for 'PELLIWAX\.' 50; then
    out=$(screen)
    echo "$out" | sed -n 3p | grep -q 'Introduction' && pass "collection: Introduction on row 3" \
      || fail "collection: row 3: $out"
    echo "$out" | sed -n 5p | grep -q 'PELLIWAX\.' && pass "collection: first issue on row 5" \
      || fail "collection: row 5: $out"
    # The bar (background blue) starts on the Introduction and moves with Down.
    esc=$(tm capture-pane -p -e | sed -n 3p)
    echo "$esc" | grep -q $'\e\\[[0-9;]*44m' && pass "collection: bar on row 3" || fail "collection: no bar on row 3"
    keys Down
    sleep 0.3
    esc5=$(tm capture-pane -p -e | sed -n 5p)
    esc3=$(tm capture-pane -p -e | sed -n 3p)
    echo "$esc5" | grep -q $'\e\\[[0-9;]*44m' && ! echo "$esc3" | grep -q $'\e\\[[0-9;]*44m' \
      && pass "collection: Down moved the bar to row 5" || fail "collection: bar did not move"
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

[ "$failures" -eq 0 ] && echo "all end-to-end tests passed"
exit $((failures > 0))
