#!/usr/bin/env bash
# In a terminal larger than 80 x 25 the page is drawn centred with blank around it, and it stays
# centred through resizes: 80 x 25, then 200 x 60, 80 x 25 and 200 x 60 again, with a key between.
# Usage: 24_centred_resize.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

# The 80 x 25 cells from row $1 + 1 and column $2 + 1 of the pane, trailing blanks dropped.
page_at() {
  screen | python3 -c '
import sys
top, left = int(sys.argv[1]), int(sys.argv[2])
rows = sys.stdin.read().split("\n")[top:top + 25]
print("\n".join(row[left:left + 80].rstrip() for row in rows))' "$1" "$2"
}
# Whether the pane shows nothing but the page at offset ($1, $2).
blank_around() {
  screen | python3 -c '
import sys
top, left = int(sys.argv[1]), int(sys.argv[2])
for n, row in enumerate(sys.stdin.read().split("\n")):
    outside = row if not top <= n < top + 25 else row[:left] + row[left + 80:]
    if outside.strip():
        sys.exit(1)' "$1" "$2"
}
# Waits until the page at offset ($1, $2) is $3, at most 5 seconds.
wait_page() {
  for _ in $(seq 1 50); do
    [ "$(page_at "$1" "$2")" = "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  if start_reader "$coll"; then
    list=$(page_at 0 0)
    tm resize-window -x 200 -y 60
    if wait_page 17 60 "$list"; then
      pass "200 x 60: the issue list centred"
      blank_around 17 60 && pass "200 x 60: blank around the page" || fail "200 x 60: not blank around: $(screen)"
    else
      fail "200 x 60: not centred: $(screen)"
    fi
    keys Down
    sleep 0.3
    bar_on $((17 + 5)) && pass "200 x 60: the bar moved to the centred row 5" || fail "200 x 60: bar not on row 22"
    moved=$(page_at 17 60)
    tm resize-window -x 80 -y 25
    wait_page 0 0 "$moved" && pass "80 x 25: the page at the top left" || fail "80 x 25: not repainted: $(screen)"
    bar_on 5 && pass "80 x 25: the bar on row 5" || fail "80 x 25: bar not on row 5"
    tm resize-window -x 200 -y 60
    if wait_page 17 60 "$moved"; then
      pass "200 x 60 again: centred"
      blank_around 17 60 && pass "200 x 60 again: blank around" || fail "200 x 60 again: not blank around: $(screen)"
    else
      fail "200 x 60 again: not centred: $(screen)"
    fi
    keys Escape
    wait_for '^status=0' 30 || fail "resize: reader did not end"
  else
    fail "issue list not shown"
  fi
fi

finish
