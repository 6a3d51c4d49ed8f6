#!/usr/bin/env bash
# Handing the terminal to a child program: type-ahead is discarded, a resize or a left
# alternate screen is noticed when the reader takes the terminal back, and SIGTERM while the
# shell runs ends both cleanly.
# Usage: 18_hand_over.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  if start_reader "$coll" && wait_for 'PELLIWAX\.087' 50 && wait_bar 3; then
    keys d "echo typed-ahead" Enter
    if wait_for '^Type EXIT to return to Pelliwax Reader\.' 30; then
      sleep 0.5
      keys "echo after-\$((1+1))" Enter
      wait_for '^after-2' 30 || fail "type-ahead: the shell did not answer: $(screen)"
      screen | grep -q 'typed-ahead' && fail "type-ahead: keys typed before the shell reached it: $(screen)" \
        || pass "type-ahead: keys typed before the hand-over are discarded"
      # A resize while the shell runs, and a shell that leaves the alternate screen.
      tm resize-window -x 79 -y 25
      keys "printf '\\033[?1049l'; exit" Enter
      wait_for 'Please enlarge the terminal to 80 x 25' 30 && pass "resize in the shell: noticed on the return" \
        || fail "resize in the shell: no request: $(screen)"
      [ "$(tm display-message -p '#{alternate_on}')" = "1" ] && pass "return: the reader's own screen again" \
        || fail "return: still on the normal screen"
      tm resize-window -x 80 -y 25
      wait_for 'PELLIWAX\.087' 30 && wait_bar 3 && pass "resize in the shell: repainted when large again" \
        || fail "resize in the shell: not repainted: $(screen)"
    else
      fail "type-ahead: no shell: $(screen)"
    fi
    sleep 0.1; keys Escape
    wait_for '^status=0' 30 || fail "return: the reader did not end: $(screen)"
    tm capture-pane -p -S -200 | grep -q 'PELLIWAX\.087' \
      && fail "return: the reader's rows reached the normal screen's scroll-back" \
      || pass "return: nothing of the reader in the scroll-back"
  else
    fail "child programs: issue list not shown"
  fi

  # The reader dies by the signal: the private files of the shell stay, in the scratch directory.
  start_shell "$coll" "" "TMPDIR=$work"
  keys "clear; stty -g > $work/stty.before; $pxread; echo status=\$?; stty -g > $work/stty.after" Enter
  if wait_for 'PELLIWAX\.087' 50 && wait_bar 3; then
    keys d
    if wait_for '^Type EXIT to return to Pelliwax Reader\.' 30; then
      shellpid=$(tm display-message -p '#{pane_pid}')
      readerpid=$(pgrep -P "$shellpid" | head -n 1)
      childpid=$(pgrep -P "$readerpid" | head -n 1)
      kill -TERM "$readerpid"
      if wait_for '^status=143' 30; then
        pass "SIGTERM in the shell: the reader died by the signal"
        # Ended: gone, or a zombie waiting for whoever inherited it.
        ended() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = "Z" ]; }
        for _ in $(seq 1 30); do ended "$childpid" && break; sleep 0.1; done
        [ -n "$childpid" ] && ended "$childpid" && pass "SIGTERM in the shell: the child shell ended too" \
          || fail "SIGTERM in the shell: child $childpid still there: $(cat /proc/$childpid/stat 2>&1)"
        cmp -s "$work/stty.before" "$work/stty.after" && pass "SIGTERM in the shell: terminal modes as before the start" \
          || fail "SIGTERM in the shell: modes differ: $(cat "$work/stty.before") / $(cat "$work/stty.after" 2>&1)"
      else
        fail "SIGTERM in the shell: $(screen)"
        [ -n "$childpid" ] && kill -9 "$childpid" 2>/dev/null
      fi
    else
      fail "SIGTERM in the shell: no shell: $(screen)"
    fi
  else
    fail "SIGTERM in the shell: issue list not shown"
  fi
fi

finish
