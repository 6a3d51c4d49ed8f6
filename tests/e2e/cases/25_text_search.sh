#!/usr/bin/env bash
# The text search on the sample collection: T on the issue list, the results with the phrase
# highlighted, a result opened at its line and R going on there, Esc back to the results and to
# the issue list; a phrase that stands nowhere.
# Usage: 25_text_search.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  if start_reader "$coll"; then
    keys t; sleep 0.2; keys modem Enter
    if wait_for ' Text: modem ' 50 && wait_for 'matches in [0-9]+ articles of [0-9]+ issues' 50; then
      out=$(screen)
      echo "$out" | sed -n 3p | grep -qE '^ 0?88 ' && pass "results: row 3 names issue 88" || fail "results: row 3: $out"
      # The phrase in the find highlight: light green on blue.
      tm capture-pane -p -e | sed -n 3p | grep -qE $'\e\\[92m\e\\[44m[mM]odem|\e\\[44m\e\\[92m[mM]odem|\e\\[(92;44|44;92)m[mM]odem' \
        && pass "results: phrase highlighted" || fail "results: no highlight on row 3: $(tm capture-pane -p -e | sed -n 3p | cat -v)"
      wait_bar 3 && pass "results: bar on row 3" || fail "results: no bar on row 3"
      keys Down Down Enter
      if wait_for 'Modem Tuning for the Impatient' 50; then
        pass "open: the article of the third match"
        keys r; sleep 0.3
        keys Escape
        if wait_for ' Text: modem ' 50 && wait_bar 5; then
          pass "back: the results with the bar where it was"
        else
          fail "back: results or bar: $(screen)"
        fi
        keys Escape
        wait_for 'Pelliwax Reader v1.40' 50 && wait_bar 3 && pass "back: the issue list, bar on the Introduction" \
          || fail "back: issue list: $(screen)"
      else
        fail "open: article not shown: $(screen)"
      fi
    else
      fail "results not shown: $(screen)"
    fi
    keys t; sleep 0.2; keys qqxzqq Enter
    wait_for 'No text match found\.' 50 && pass "no match: row 24 says so" || fail "no match: $(screen)"
    keys x
    wait_for 'Pelliwax Reader v1.40' 50 && ! screen | grep -q 'No text match' && pass "no match: a key, the issue list" \
      || fail "no match: after a key: $(screen)"
    keys Escape
    wait_for '^status=0' 50 && pass "exit: status 0" || fail "exit: $(screen)"
  else
    fail "issue list not shown: $(screen)"
  fi
fi

finish
