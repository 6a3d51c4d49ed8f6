#!/usr/bin/env bash
# The viewer: a sample article opened, paged, marked and left with Esc; the Introduction
# opened and left. Keys are spaced out: a key within the escape delay after Esc is an Alt key.
# Usage: 13_viewer.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  if start_reader "$coll" && wait_for 'PELLIWAX\.087' 50; then
    keys Down; sleep 0.1; keys Enter
    if wait_for 'Pelliwax Issue 87' 30; then
      enter_on 'The Quernstone 386 Kit'
      if wait_for 'Line 1 of 25' 30; then
        screen | sed -n 1p | grep -q ' The Quernstone 386 Kit ' && pass "viewer: title on row 1" \
          || fail "viewer: title row: $(screen | sed -n 1p)"
        screen | sed -n 25p | grep -q ' by Pip Castellane ' && pass "viewer: author on row 25" \
          || fail "viewer: author row: $(screen | sed -n 25p)"
        keys PgDn
        wait_for 'Line 22 of 25' 30 && pass "viewer: PgDn pages" || fail "viewer: PgDn: $(screen | sed -n 25p)"
        keys m; sleep 0.1; keys Down; sleep 0.1; keys Down
        wait_for 'End of Article' 30 || true
        marked=$(row_backgrounds | sed -n 3,6p | tr '\n' ' ')
        [ "$marked" = "44 44 44 40 " ] && pass "viewer: M and Down mark rows 3 to 5" \
          || fail "viewer: marked rows' backgrounds: $marked"
        sleep 0.1
        keys Escape
        if wait_for 'Pelliwax Issue 87' 30 && wait_bar "$entered_row"; then
          pass "viewer: Esc back to the article list, bar on the article"
        else
          fail "viewer: Esc: $(screen)"
        fi
      else
        fail "viewer: article not opened: $(screen)"
      fi
      sleep 0.1; keys Escape
      wait_bar 5 || fail "viewer: article list Esc did not bring the issue list back"
      sleep 0.1; keys Up; sleep 0.1; keys Enter
      if wait_for ' How To Use Pelliwax Reader ' 30 && wait_for 'Line 1 of 60' 30; then
        pass "Introduction: opened"
        screen | grep -q 'Exit to article select/issue select/DOS' && pass "Introduction: the keyboard diagram is shown" \
          || fail "Introduction: no diagram: $(screen)"
        sleep 0.1; keys Escape
        wait_for 'PELLIWAX\.087' 30 && wait_bar 3 && pass "Introduction: Esc back to the issue list" \
          || fail "Introduction: Esc: $(screen)"
        # Too small and large enough again while the scroll-out runs, when no key is awaited:
        # the request to enlarge goes once the size fits, and keys count again.
        sleep 0.1; keys Enter
        if wait_for 'Line 1 of 60' 30; then
          sleep 0.1; keys Escape
          sleep 0.1; tm resize-window -x 60 -y 20
          sleep 0.3; tm resize-window -x 80 -y 25
          if wait_for 'PELLIWAX\.087' 30 && wait_bar 3 && ! screen | grep -q 'Please enlarge'; then
            pass "resize in the scroll-out: the issue list is back"
            keys Down
            wait_bar 5 && pass "resize in the scroll-out: keys count again" \
              || fail "resize in the scroll-out: Down not taken: $(screen)"
            sleep 0.1; keys Up
            wait_bar 3 || fail "resize in the scroll-out: Up not taken"
          else
            fail "resize in the scroll-out: $(screen)"
          fi
        else
          fail "resize in the scroll-out: Introduction not opened again: $(screen)"
        fi
      else
        fail "Introduction: not opened: $(screen)"
      fi
    else
      fail "viewer: issue not opened: $(screen)"
    fi
    sleep 0.1; keys Escape
    wait_for '^status=0' 30 || fail "viewer: reader did not end: $(screen)"
  fi
fi

finish
