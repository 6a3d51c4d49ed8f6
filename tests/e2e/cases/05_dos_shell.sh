#!/usr/bin/env bash
# The DOS shell: the reader's screen stays as the backdrop, the shell runs below the hint, and
# EXIT brings the list back exactly.
# Usage: 05_dos_shell.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  if start_reader "$coll"; then
    keys Down
    wait_bar 5 || fail "shell: bar did not move before the shell"
    before=$(tm capture-pane -p -e)
    keys d
    if wait_for '^Type EXIT to return to Pelliwax Reader\.' 30; then
      pass "shell: hint on row 1"
      keys "echo inside-\$((6*7))" Enter
      wait_for '^inside-42' 30 && pass "shell: commands run, with echo" || fail "shell: command output missing: $(screen)"
      keys "EXIT" Enter  # the word the hint names; /bin/sh knows only "exit" of its own
      if wait_for 'Pelliwax Reader v1.40' 30 && wait_bar 5; then
        after=$(tm capture-pane -p -e)
        [ "$before" = "$after" ] && pass "shell: screen restored exactly (characters and colours)" \
          || fail "shell: screen differs after EXIT: $(screen)"
        keys Down
        wait_bar 6 && pass "shell: keys work after the return" || fail "shell: bar did not move after the return"
      else
        fail "shell: the reader did not come back: $(screen)"
      fi
    else
      fail "shell: no hint: $(screen)"
    fi
    keys Escape
    wait_for '^status=0' 30 || fail "shell: reader did not end"
  else
    fail "shell: issue list not shown: $(screen)"
  fi
fi

finish
