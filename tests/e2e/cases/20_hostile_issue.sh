#!/usr/bin/env bash
# No byte of an issue reaches the terminal as a control: an article full of escape sequences
# (clear the screen, set the window title, set the clipboard, colours) is shown as glyphs.
# Usage: 20_hostile_issue.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

hostile="$work/hostile"
mkdir -p "$hostile"
{
  printf 'Pelliwax Issue 99    1999\r\n=--[Escapes \033]2;pwned-title\007] [\033[41mRed]\r\n'
  printf 'clear \033[2J\033[H now\r\n'
  printf 'title \033]2;pwned-title\007 and \033]0;pwned-icon\033\\ done\r\n'
  printf 'clipboard \033]52;c;cHduZWQ=\007 end\r\n'
  printf 'colour \033[41;1mRED\033[0m bell \007 cr \r mid-line\r\n'
  printf 'keypad \033=\033[?1049l\033[?25h\033c reset\r\n'
  printf '\r\n=--[Next] [Someone]\r\nx\r\n'
} > "$hostile/PELLIWAX.099"
start_shell "$hostile"
tm set-option -g set-clipboard on >/dev/null 2>&1
: > "$work/hostile.out"
tm pipe-pane -o "cat >> $work/hostile.out"
title_before=$(tm display-message -p '#{pane_title}')
keys "clear; $pxread; echo status=\$?" Enter
if wait_for 'PELLIWAX\.099' 50; then
  slow_keys Down Enter
  wait_for 'Pelliwax Issue 99' 30 && slow_keys Enter
  if wait_for 'End of Article|Line 1 of' 30; then
    sleep 0.3
    out=$(screen)
    echo "$out" | grep -q 'clear ←\[2J←\[H now' && pass "hostile: escape bytes shown as glyphs" \
      || fail "hostile: the clear line: $(echo "$out" | sed -n 3,8p)"
    [ "$(tm display-message -p '#{pane_title}')" = "$title_before" ] && pass "hostile: window title unchanged" \
      || fail "hostile: the title became $(tm display-message -p '#{pane_title}')"
    [ -z "$(tm list-buffers 2>/dev/null)" ] && pass "hostile: clipboard untouched" || fail "hostile: a buffer was set"
    [ "$(tm display-message -p '#{alternate_on}')" = "1" ] && pass "hostile: still on the reader's screen" \
      || fail "hostile: the alternate screen was left"
    grep -aq $'\e]' "$work/hostile.out" && fail "hostile: an OSC sequence reached the terminal" \
      || pass "hostile: no OSC sequence in the bytes written"
    # The reader never uses a red background; the file's own colour codes must not get through.
    # Only a colour sequence counts: 41 is also a count or a row in the reader's own moves.
    grep -aEq $'\e\\[([0-9]*;)*41(;[0-9]*)*m' "$work/hostile.out" && fail "hostile: the file's red background reached the terminal" \
      || pass "hostile: the file's colour codes did not get through"
    grep -aq $'\a' "$work/hostile.out" && fail "hostile: a bell reached the terminal" \
      || pass "hostile: no bell in the bytes written"
    sleep 0.1; keys Escape; sleep 0.6; keys Escape; sleep 0.3; keys Escape
    wait_for '^status=0' 30 || fail "hostile: reader did not end: $(screen)"
  else
    fail "hostile: article not opened: $(screen)"
  fi
else
  fail "hostile: not listed: $(screen)"
fi
tm pipe-pane

finish
