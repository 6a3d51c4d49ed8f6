#!/usr/bin/env bash
# A terminal type that cannot be driven (no cursor addressing, unknown, TERM unset) is refused
# on standard error before anything else: no issue looked for, no dot, no music started (the
# collection whose PXREAD.CFG names song 1 for its recording player).
# Usage: 12_undrivable_terminal.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

withsong=$(collection_with_song)
for setting in TERM=dumb TERM=foo "-u TERM"; do
  start_shell "$withsong"
  : > "$withsong/player.log"
  keys "clear; env $setting PATH=$withsong/bin:\$PATH $pxread 2> $withsong/err; echo status=\$?" Enter
  if wait_for '^status=' 30; then
    [ "$(screen | grep -v '^$' | sed -n 1p)" = "status=2" ] && pass "$setting: status 2, nothing printed before it" \
      || fail "$setting: screen: $(screen)"
    grep -q '^pxread: cannot drive this terminal: ' "$withsong/err" && pass "$setting: refused on standard error" \
      || fail "$setting: standard error: $(cat "$withsong/err")"
    [ -s "$withsong/player.log" ] && fail "$setting: the player got: $(cat "$withsong/player.log")" \
      || pass "$setting: no music started"
  else
    fail "$setting: did not end: $(screen)"
    keys x
  fi
done

finish
