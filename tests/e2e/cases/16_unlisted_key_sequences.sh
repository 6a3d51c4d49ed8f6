#!/usr/bin/env bash
# Keys whose sequences the terminfo entry does not list, under two terminal types: each is one
# key or nothing, and none ends the reader or is typed into the shell after it.
# Usage: 16_unlisted_key_sequences.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

# Text that does harm if it is read as typed keys: D starts the DOS shell, Esc ends the reader.
harmful_paste=$(printf 'd\rexit\r\033')

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  for term in screen-256color xterm-256color; do
    if ! start_reader "$coll" "$term" || ! wait_bar 3; then
      fail "$term: issue list not shown: $(screen)"
      continue
    fi
    # Keypad Enter on the Introduction opens it and Esc leaves it; keypad 2 is Down.
    slow_keys KPEnter
    wait_for ' How To Use Pelliwax Reader ' 30 && pass "$term: keypad Enter opens the Introduction" \
      || fail "$term: keypad Enter: $(screen)"
    sleep 0.3
    slow_keys Escape
    wait_for 'PELLIWAX\.087' 30 || fail "$term: Esc did not leave the Introduction: $(screen)"
    slow_keys KP2
    wait_bar 5 && pass "$term: keypad 2 (Down)" || fail "$term: keypad 2 did not move the bar"
    # Keypad 5, keypad 9 (PgUp, nothing on the first page), Ctrl-Up and Alt+x do nothing: the
    # Down after them goes from row 5 to row 6.
    slow_keys KP5 KP9 C-Up M-x Down
    wait_bar 6 && pass "$term: keypad 5 and 9, Ctrl-Up, Alt+x ignored" \
      || fail "$term: keys after keypad 2 did not leave the bar on row 5: $(screen)"
    slow_keys End
    wait_bar 9 && pass "$term: End" || fail "$term: End did not move the bar to the last entry"
    slow_keys Home
    wait_bar 3 && pass "$term: Home" || fail "$term: Home did not move the bar to the first entry"
    paste "$harmful_paste"
    slow_keys Down
    wait_bar 5 && pass "$term: a bracketed paste with Enter and Esc ignored" \
      || fail "$term: the paste was read as keys: $(screen)"
    tm send-keys -H 1b 5b 39 39 7e
    sleep 0.1
    tm send-keys -H 1b 5b 42
    wait_bar 6 && pass "$term: Esc [ 9 9 ~ ignored, Esc [ B is Down" || fail "$term: raw sequences: $(screen)"
    out=$(screen)
    if echo "$out" | sed -n 1p | grep -q 'Pelliwax Reader v1.40' && ! echo "$out" | grep -q 'status='; then
      pass "$term: still on the issue list"
    else
      fail "$term: not on the issue list any more: $out"
    fi
    slow_keys Down
    wait_bar 7 && pass "$term: a later Down moves the bar" || fail "$term: Down after the sequences"
    keys Escape
    wait_for '^status=0' 30 && pass "$term: Esc ends with status 0" || fail "$term: Esc: $(screen)"
  done

  # Ctrl-Z gives the shell a terminal without paste markers; fg brings the reader back with
  # bracketed paste on again. (sh goes on with the rest of the command line when a job stops.)
  if start_reader "$coll"; then
    keys C-z
    if wait_for 'Stopped' 30; then
      paste 'echo pasted-$((6*7))'
      keys Enter
      wait_for '^pasted-42' 30 && pass "Ctrl-Z: a paste reaches the shell without markers" \
        || fail "Ctrl-Z: the shell got paste markers: $(screen)"
      keys "clear; fg; echo fg=\$?" Enter
      if wait_for 'Pelliwax Reader v1.40' 30 && wait_bar 3; then
        paste "$harmful_paste"
        slow_keys Down
        wait_bar 5 && pass "Ctrl-Z: after fg a paste is ignored again" || fail "Ctrl-Z: paste after fg: $(screen)"
        keys Escape
        wait_for '^fg=0' 30 || fail "Ctrl-Z: the reader did not end after fg: $(screen)"
      else
        fail "Ctrl-Z: fg did not bring the reader back: $(screen)"
      fi
    else
      fail "Ctrl-Z: the reader did not stop: $(screen)"
    fi
  else
    fail "Ctrl-Z: issue list not shown"
  fi
fi

finish
