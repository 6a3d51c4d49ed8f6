#!/usr/bin/env bash
# A fatal report after song 1 was started (a SHELL for "D" that cannot be started): the
# player, which here records its commands, is stopped after the report's key.
# Usage: 10_fatal_report_stops_song.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

withsong=$(collection_with_song)
start_shell "$withsong"
: > "$withsong/player.log"
keys "clear; env PATH=$withsong/bin:\$PATH SHELL=$withsong/bin/badshell $pxread; echo status=\$?" Enter
if wait_for 'PELLIWAX\.087' 50; then
  keys d
  if wait_for '^Hit any key to return to system' 30; then
    keys x
    wait_for '^status=2' 30 || fail "fatal after the song: status: $(screen)"
    log=$(tr '\n' ' ' < "$withsong/player.log")
    [ "$log" = "tune.mod (none) " ] && pass "fatal after the song: the player was stopped" \
      || fail "fatal after the song: the player got '$log'"
  else
    fail "fatal after the song: no report: $(screen)"
  fi
else
  fail "fatal after the song: issues not listed: $(screen)"
fi

finish
