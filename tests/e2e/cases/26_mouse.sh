#!/usr/bin/env bash
# The mouse through the real terminal. With --mouse the reader asks tmux for mouse reports (press
# and release, in decimal), and the reports tmux would pass on from a terminal are written to the
# pane byte for byte: the wheel moves the bar on the issue list, a click on an entry moves the bar
# and a second one opens it, a click on the arrows of row 25 turns the page, and the wheel scrolls
# the viewer three lines. The same in a 120 x 40 pane, where the page is centred and a click in
# the margin is nothing. Without --mouse the terminal is not asked and reports do nothing;
# MOUSE=ON in PXREAD.CFG asks as --mouse does, and the reader's exit gives the shell a terminal
# without mouse reporting.
# Usage: 26_mouse.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

# An SGR mouse report at page cell (row $2, column $3) of a page drawn from terminal row $top + 1
# and column $left + 1: button $1 (0 the left one, 64 and 65 the wheel), pressed ("M", the default)
# or released ("m") as $4.
report() {
  local sequence
  sequence=$(printf '\e[<%d;%d;%d%s' "$1" $(($3 + left)) $(($2 + top)) "${4:-M}")
  # shellcheck disable=SC2046
  tm send-keys -H $(printf '%s' "$sequence" | od -An -tx1)
}
# A left click at page cell ($1, $2): the press and the release, as a terminal sends them.
click() {
  report 0 "$1" "$2"
  report 0 "$1" "$2" m
  sleep 0.1
}
wheel_down() { report 65 12 40; }
wheel_up() { report 64 12 40; }
# The mouse modes the program in the pane asked tmux for: "11" for press-and-release reports in
# the SGR encoding, "00" for none.
mouse_modes() { tm display -p '#{mouse_standard_flag}#{mouse_sgr_flag}'; }
wait_modes() {
  for _ in $(seq 1 30); do
    [ "$(mouse_modes)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# Page row $1 as it shows on the pane.
page_row() {
  screen | sed -n "$(($1 + top))p" | python3 -c 'import sys; print(sys.stdin.read().rstrip("\n")[int(sys.argv[1]):][:80])' "$left"
}
wait_row() {
  for _ in $(seq 1 "${3:-30}"); do
    page_row "$1" | grep -qE -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
page_bar() { wait_bar $(($1 + top)); }

# The sample issues and 20 more (PELLIWAX.110 to .129, "Pelliwax Issue 110" and on): 27 entries,
# so the issue list has a second page, which starts with PELLIWAX.125.
coll=$(sample_collection collection)
for n in $(seq 110 129); do
  LC_ALL=C sed "s/Pelliwax Issue 87 /Pelliwax Issue $n /" "$coll/PELLIWAX.087" > "$coll/PELLIWAX.$n"
done

# Starts the reader with arguments $3... in directory $1 in a pane of size $2 (WxH), and waits for
# the issue list; sets top and left to the centred page's origin.
start_sized() {
  local dir=$1 size=$2
  shift 2
  start_shell "$dir"
  tm resize-window -x "${size%x*}" -y "${size#*x}"
  top=$(((${size#*x} - 25) / 2))
  left=$(((${size%x*} - 80) / 2))
  keys "clear; $pxread $*; echo status=\$?" Enter
  wait_for 'PELLIWAX\.[0-9]' 50
}

# The whole walk at one pane size.
walk() {
  local size=$1 at="$1:"
  if ! start_sized "$coll" "$size" --mouse; then
    fail "$at issue list not shown: $(screen)"
    return
  fi
  wait_modes 11 && pass "$at --mouse asks for press and release reports, SGR encoded" \
    || fail "$at mouse modes asked for: $(mouse_modes)"
  page_bar 3 || fail "$at the bar is not on the Introduction at the start"

  wheel_down
  page_bar 5 && pass "$at wheel down: the bar down one entry, over the blank row" \
    || fail "$at wheel down: $(screen | sed -n "$((top + 3)),$((top + 6))p")"
  wheel_down
  page_bar 6 && pass "$at wheel down again: the next entry" || fail "$at second wheel down"
  wheel_up
  page_bar 5 && pass "$at wheel up: back one entry" || fail "$at wheel up"

  click 8 30
  page_bar 8 && pass "$at click on PELLIWAX.101: the bar moves there" || fail "$at click: bar not on row 8"
  page_row 1 | grep -q 'Pelliwax Reader v1.40' && pass "$at the first click opens nothing" \
    || fail "$at the first click left the issue list: $(page_row 1)"
  click 4 30
  page_bar 8 && pass "$at click on the blank row: the bar stays" || fail "$at click on the blank row moved the bar"

  click 25 79
  if wait_row 3 'PELLIWAX\.125'; then
    pass "$at click on the arrow down: the next page"
    page_row 25 | grep -q '↑' && pass "$at the second page shows the arrow up" || fail "$at no arrow up: $(page_row 25)"
  else
    fail "$at arrow down: $(page_row 3)"
  fi
  click 25 77
  wait_row 8 'PELLIWAX\.101' && pass "$at click on the arrow up: the first page again" \
    || fail "$at arrow up: $(page_row 8)"
  page_bar 8 || fail "$at after the pages the bar is not back on PELLIWAX.101"

  if [ "$left" -gt 0 ]; then
    before=$(tm capture-pane -p -e)
    # Left of row 8, right of it, above the page and below it: twice each, as a double click.
    for cell in "8 -5" "8 95" "-3 30" "28 30"; do
      # shellcheck disable=SC2086
      click $cell
      # shellcheck disable=SC2086
      click $cell
    done
    wheel_down # a key that does show, after the clicks
    if page_bar 9; then
      pass "$at clicks in the margin: nothing"
      [ "$(tm capture-pane -p -e | sed -n "$((top + 1)),$((top + 7))p")" = \
        "$(echo "$before" | sed -n "$((top + 1)),$((top + 7))p")" ] || fail "$at the margin clicks changed the page"
    else
      fail "$at after clicks in the margin: $(screen)"
    fi
    wheel_up
    page_bar 8 || fail "$at wheel up after the margin"
  fi

  click 8 30
  if wait_row 1 'Pelliwax Issue 101 ─'; then
    pass "$at a second click on the bar's entry opens it"
  else
    fail "$at second click: $(page_row 1)"
    return
  fi
  page_bar 3 || fail "$at the article list's bar is not on its first entry"
  local entry
  entry=$(screen | sed -n "$((top + 1)),$((top + 23))p" | grep -n -m 1 'The Great Board List' | cut -d: -f1)
  click "$entry" 20
  page_bar "$entry" && pass "$at article list: a click moves the bar" || fail "$at article list: bar not on row $entry"
  click "$entry" 20
  if wait_for 'Line 1 of' 30; then
    pass "$at article list: a second click opens the article"
    local fourth
    fourth=$(page_row 6)
    wheel_down
    if wait_row 25 'Line 4 of'; then
      pass "$at viewer: wheel down scrolls three lines"
      [ "$(page_row 3)" = "$fourth" ] && pass "$at viewer: line 4 on the top row" \
        || fail "$at viewer: top row '$(page_row 3)', not '$fourth'"
    else
      fail "$at viewer wheel down: $(page_row 25)"
    fi
    wheel_down
    wait_row 25 'Line 7 of' || fail "$at viewer: second wheel down: $(page_row 25)"
    wheel_up
    wait_row 25 'Line 4 of' && pass "$at viewer: wheel up scrolls back three lines" \
      || fail "$at viewer wheel up: $(page_row 25)"
    click 10 20
    click 25 79
    sleep 0.3
    page_row 25 | grep -q 'Line 4 of' && page_row 1 | grep -q 'The Great Board List' \
      && pass "$at viewer: clicks do nothing" || fail "$at viewer after clicks: $(screen)"
  else
    fail "$at article did not open: $(screen)"
  fi
  slow_keys Escape Escape Escape
  wait_for '^status=0' 30 && pass "$at the reader ends, status 0" || fail "$at exit: $(screen)"
  wait_modes 00 && pass "$at the shell gets a terminal without mouse reporting" \
    || fail "$at mouse modes left on: $(mouse_modes)"
}

walk 80x25
walk 120x40

# Without --mouse: nothing asked, and reports of each kind neither act nor arrive as keys.
if start_sized "$coll" 80x25; then
  sleep 0.3
  [ "$(mouse_modes)" = 00 ] && pass "without --mouse: no mouse reporting asked for" \
    || fail "without --mouse: mouse modes $(mouse_modes)"
  before=$(tm capture-pane -p -e)
  wheel_down
  click 8 30
  click 8 30
  click 25 79
  sleep 0.5
  [ "$(tm capture-pane -p -e)" = "$before" ] && pass "without --mouse: wheel and clicks change nothing" \
    || fail "without --mouse: the screen changed: $(screen)"
  keys Down
  page_bar 5 && pass "without --mouse: the next key is read as usual" || fail "without --mouse: Down after the reports"
  keys Escape
  wait_for '^status=0' 30 || fail "without --mouse: exit: $(screen)"
else
  fail "without --mouse: issue list not shown"
fi

# MOUSE=ON in PXREAD.CFG, without --mouse.
printf 'MOUSE=ON\r\n' > "$coll/PXREAD.CFG"
if start_sized "$coll" 80x25; then
  wait_modes 11 && pass "MOUSE=ON: mouse reporting asked for" || fail "MOUSE=ON: mouse modes $(mouse_modes)"
  wheel_down
  page_bar 5 && pass "MOUSE=ON: the wheel moves the bar" || fail "MOUSE=ON: wheel down"
  keys Escape
  wait_for '^status=0' 30 || fail "MOUSE=ON: exit: $(screen)"
else
  fail "MOUSE=ON: issue list not shown"
fi

finish
