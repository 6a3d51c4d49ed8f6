#!/usr/bin/env bash
# The real pxread under valgrind in tmux, driven through a session over the sample collection:
# the issue list, an issue, an article paged, marked, found in, saved; the Introduction; a search;
# the exit. Passes when valgrind reports no invalid access and no memory lost.
# Usage: valgrind.sh PXREAD SAMPLES_DIR
set -u
pxread=$(realpath "$1")
samples=$(realpath "$2")
if ! command -v valgrind >/dev/null; then
  echo "valgrind not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
sessions=0
failures=0
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
sock="pxvg-$$"
cp "$samples"/PELLIWAX.* "$samples"/PXREAD.CFG "$work"/
log="$work/valgrind.log"
tm new-session -d -x 80 -y 25 -c "$work" \
  "env -i PATH=$PATH HOME=$work TERM=tmux-256color LANG=C.UTF-8 valgrind --quiet --leak-check=full \
   --errors-for-leak-kinds=definite,indirect --error-exitcode=99 --log-file=$log $pxread; echo status=\$?; sleep 60"
# Waits for $1 as wait_for does, 30 s unless $2 tenths are given (valgrind is slow), and shows
# the screen when it does not come.
waits() {
  wait_for "$1" "${2:-300}" && return 0
  echo "timed out waiting for $1:"
  screen
  return 1
}
step() { tm send-keys "$@"; sleep 0.5; }

waits 'PELLIWAX\.087' || exit 1
step Down; step Enter; waits 'Pelliwax Issue 87' || exit 1
step Down; step Enter; waits 'Line 1 of' || exit 1
step PgDn; step m; step Down; step Down; step m
step f; step "channel" Enter
step w; step "SAVED.TXT" Enter
step Escape; waits 'Pelliwax Issue 87' || exit 1
step Escape; waits 'PELLIWAX\.087' || exit 1
step Up; step Enter; waits 'Line 1 of 60' || exit 1
step End; step Escape; waits 'PELLIWAX\.087' || exit 1
step s; step "ollendorf" Enter; waits 'Pelliwax Issue (88|92)' || exit 1
step a; sleep 1
step Escape; sleep 0.5
step Escape
waits '^status=' 600 || exit 1
status=$(screen | grep -o 'status=[0-9]*' | head -n 1)
echo "pxread under valgrind ended with $status"
cat "$log"
[ "$status" = "status=0" ] || { echo "valgrind reported errors or lost memory"; exit 1; }
echo "valgrind: no invalid access, no memory lost"
