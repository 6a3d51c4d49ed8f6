# Helpers shared by the end-to-end scripts: a detached tmux server of 80 x 25 per session, keys
# sent to it, and its screen read back. The caller sets `work` (a scratch directory) and starts
# with `sock=""`, `sessions=0` and `failures=0`.
# shellcheck shell=bash

tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { [ -n "$sock" ] && tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Starts a plain shell in a fresh 80x25 session on a server of its own, in directory $1, with
# TERM $2 (tmux-256color if not given or empty) and a clean environment; further arguments are
# NAME=value settings added to it (HOME, for one, may be set again).
start_shell() {
  [ -n "$sock" ] && tm kill-server >/dev/null 2>&1
  sessions=$((sessions + 1))
  sock="pxe2e-$$-$sessions"
  local dir=$1 term=${2:-tmux-256color}
  shift 2 2>/dev/null || shift $#
  local extra="" setting
  for setting in "$@"; do extra+=" $(printf '%q' "$setting")"; done
  tm new-session -d -x 80 -y 25 -c "$dir" \
    "env -i PATH=$PATH HOME=$work TERM=$term LANG=C.UTF-8 PS1='$ '$extra sh"
  sleep 0.3
}
# Starts the reader ($pxread) in directory $1 from such a shell, the remaining arguments as for
# start_shell, and waits until it lists issues; the shell prints "status=N" when it ends.
start_reader() {
  start_shell "$@"
  keys "clear; $pxread; echo status=\$?" Enter
  wait_for 'PELLIWAX\.[0-9]' 50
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
# Whether row $1 shows the bar (a blue background).
bar_on() { tm capture-pane -p -e | sed -n "${1}p" | grep -q $'\e\\[[0-9;]*44m'; }
# The background colour (ANSI 40 to 47, 49 default) in effect at the start of each row, one line
# a row: capture-pane -e emits colours only where they change, also across rows.
row_backgrounds() {
  tm capture-pane -p -e | python3 -c '
import re, sys
bg = "49"
for line in sys.stdin.read().split("\n"):
    start = None
    for m in re.finditer(r"\x1b\[([0-9;]*)m|[^\x1b]", line):
        if m.group(0)[0] != "\x1b":
            break
        for code in (m.group(1) or "0").split(";"):
            if code == "0" or code == "49": bg = "49"
            elif len(code) == 2 and code[0] == "4": bg = code
    print(bg)
'
}
# Waits until the bar stands on row $1, at most 3 seconds.
wait_bar() {
  for _ in $(seq 1 30); do
    bar_on "$1" && return 0
    sleep 0.1
  done
  return 1
}
# Sends keys one by one, 0.1 s apart: a key within the escape delay after an Esc would be read
# as Alt with that key, on purpose.
slow_keys() {
  for k in "$@"; do
    keys "$k"
    sleep 0.1
  done
}
# Pastes $1 as a bracketed paste (markers only if the reader asked for them).
paste() {
  tm set-buffer -b pxe2e "$1"
  tm paste-buffer -p -d -b pxe2e
  sleep 0.1
}
# Moves the bar down to the first row matching $1 (a grep -E pattern) and presses Enter; that
# row's number is left in entered_row (the bar is back on it when the entry is left).
enter_on() {
  entered_row=$(screen | grep -n -m 1 -E -- "$1" | cut -d: -f1)
  [ -n "$entered_row" ] || return 1
  for _ in $(seq 1 12); do
    bar_on "$entered_row" && break
    keys Down
    sleep 0.1
  done
  bar_on "$entered_row" || return 1
  keys Enter
}
# Waits until the pane shows exactly $1 (characters and colours, as capture-pane -e gives them),
# at most $2 tenths of a second; further arguments are capture-pane options (-E 22: rows 1-23).
shows() {
  local expected=$1 tenths=$2
  shift 2
  for _ in $(seq 1 "$tenths"); do
    [ "$(tm capture-pane -p -e "$@")" = "$expected" ] && return 0
    sleep 0.1
  done
  return 1
}

# From the issue list, opens issue $1 (three digits) and then its article titled $2; true once the
# viewer shows the article's first line.
open_article() {
  enter_on "PELLIWAX\\.$1 " && wait_for "Pelliwax Issue $((10#$1))" 30 && wait_bar 3 || return 1
  sleep 0.1
  enter_on "$2" && wait_for "Line 1 of" 30
}
# Scrolls the viewer until the top line of the article (row 3) matches $1, at most 60 lines.
scroll_to() {
  for _ in $(seq 1 60); do
    screen | sed -n 3p | grep -qE -- "$1" && return 0
    keys Down
    sleep 0.05
  done
  return 1
}

# A copy of the sample collection's issues in the new directory $work/$1; prints its path.
sample_collection() {
  mkdir -p "$work/$1"
  cp "$samples"/PELLIWAX.* "$work/$1"/
  echo "$work/$1"
}

# A copy of the sample issues in $work/withsong whose PXREAD.CFG names song 1 (TUNE.MOD); its bin/
# holds cmodtsr, a player that records the first argument of each call in player.log, and
# badshell, a shell that cannot be started. Prints the directory's path.
collection_with_song() {
  local withsong
  withsong="$work/withsong"
  mkdir -p "$withsong/bin"
  cp "$samples"/PELLIWAX.* "$withsong/"
  printf 'MUSIC1=TUNE.MOD Tune\r\n' > "$withsong/PXREAD.CFG"
  printf 'M.K.' > "$withsong/tune.mod"
  cat > "$withsong/bin/cmodtsr" <<PLAYER
#!/bin/sh
echo "\${1-(none)}" >> "$withsong/player.log"
PLAYER
  printf '#!/nonexistent/interpreter\n' > "$withsong/bin/badshell"
  chmod +x "$withsong/bin/cmodtsr" "$withsong/bin/badshell"
  echo "$withsong"
}
