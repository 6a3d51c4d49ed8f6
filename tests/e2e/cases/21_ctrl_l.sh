#!/usr/bin/env bash
# Ctrl-L: what another program wrote over the reader's screen goes, on a list and at a
# prompt, and the entry typed so far stays. A refused entry keeps the frame and is read again.
# Usage: 21_ctrl_l.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if start_reader "$samples"; then
  before=$(tm capture-pane -p -e)
  before_text=$(screen)
  pane_tty=$(tm display-message -p '#{pane_tty}')
  printf '\033[2J\033[5;1Hscribbled over' > "$pane_tty"
  if wait_for 'scribbled over' 20; then
    keys C-l
    shows "$before" 20 && pass "ctrl-l: the issue list is drawn again" || fail "ctrl-l: list: $(screen)"
  else
    fail "ctrl-l: the scribble did not show"
  fi
  slow_keys s a , b Enter
  if wait_for '^ Search: Redo from start' 20; then
    out=$(screen)
    [ "$(echo "$out" | sed 24d)" = "$(echo "$before_text" | sed 24d)" ] \
      && [ "$(echo "$out" | sed -n 24p)" = " Search: Redo from start" ] \
      && pass "redo: the message stands on row 24, the rest of the screen as it was" \
      || fail "redo: $(echo "$out" | sed -n '1,3p;23,25p')"
  else
    fail "redo: no message on row 24: $(screen | sed -n 22,25p)"
  fi
  slow_keys z z
  prompt=$(tm capture-pane -p -e)
  printf '\033[2J\033[24;1Hscribbled over' > "$pane_tty"
  wait_for 'scribbled over' 20
  keys C-l
  shows "$prompt" 20 && pass "ctrl-l: the prompt and its entry are drawn again" || fail "ctrl-l: prompt: $(screen)"
  slow_keys z Enter
  wait_for 'No article or title match found' 50 && pass "redo: the entry typed after the message is searched for" \
    || fail "redo: search not run: $(screen)"
  slow_keys x Escape
  wait_for '^status=0' 30 || fail "ctrl-l: reader did not end: $(screen)"
else
  fail "ctrl-l: issue list not shown"
fi

finish
