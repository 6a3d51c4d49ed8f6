#!/usr/bin/env bash
# Terminal modes that another program leaves set (insert mode, origin mode) do not garble the
# reader's screen: neither after the shell key D hands the terminal back, nor after Ctrl-L once
# something else wrote them to the terminal. The viewer is scrolled afterwards, since a scroll
# sets a region, which origin mode turns into the frame of every cursor address.
# Usage: 27_child_modes.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

# Opens the first article of issue 087 and scrolls it six lines down; true once the bottom rule
# says so.
scroll_six() {
  open_article 087 "From the Editor" || return 1
  sleep 0.1
  for _ in 1 2 3 4 5 6; do
    keys Down
    sleep 0.1
  done
  wait_for 'Line 7 of' 30
}

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  if start_reader "$samples" "" SHELL=/bin/sh && wait_bar 3 && scroll_six; then
    expected=$(screen)
  else
    fail "reference: the viewer did not scroll: $(screen)"
  fi
  for mode in '\033[4h:insert mode' '\033[?6h:origin mode' '\033[4h\033[?6h\033[5;10r:both, in a region'; do
    bytes=${mode%%:*} name=${mode#*:}
    # Left by the shell of D.
    if start_reader "$samples" "" SHELL=/bin/sh && wait_bar 3; then
      keys d
      if wait_for '^Type EXIT to return to Pelliwax Reader\.' 30; then
        keys "printf '$bytes'; exit" Enter
        sleep 0.3
        if wait_bar 3 && scroll_six; then
          [ "$(screen)" = "$expected" ] && pass "$name left by the shell: the viewer scrolls cleanly" \
            || fail "$name left by the shell: $(screen | sed -n '1,6p;22,25p')"
        else
          fail "$name left by the shell: the viewer did not scroll: $(screen)"
        fi
      else
        fail "$name: no shell: $(screen)"
      fi
    else
      fail "$name: issue list not shown"
    fi
    # Written over the reader's screen by something else, then Ctrl-L.
    if start_reader "$samples" "" SHELL=/bin/sh && wait_bar 3; then
      pane_tty=$(tm display-message -p '#{pane_tty}')
      printf "$bytes" > "$pane_tty"
      keys C-l
      sleep 0.2
      if scroll_six; then
        [ "$(screen)" = "$expected" ] && pass "$name, then Ctrl-L: the viewer scrolls cleanly" \
          || fail "$name, then Ctrl-L: $(screen | sed -n '1,6p;22,25p')"
      else
        fail "$name, then Ctrl-L: the viewer did not scroll: $(screen)"
      fi
    else
      fail "$name, Ctrl-L: issue list not shown"
    fi
  done
fi

finish
