#!/usr/bin/env bash
# The viewer's commands: find, a search across the samples, a save; what an FTP command
# prints stays on the screen while the next attempt runs, and the viewer comes back exactly.
# Usage: 15_viewer_commands.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  cmds=$(sample_collection commands)
  cat > "$cmds/fetch.sh" <<'FETCH'
#!/bin/sh
n=$(cat count 2>/dev/null || echo 0); n=$((n + 1)); echo "$n" > count
echo "fetch-output-$n for $1"
[ "$n" -ge 2 ] && sleep 1.5
exit 1
FETCH
  chmod +x "$cmds/fetch.sh"
  printf 'PATH=.\\\r\nFTPCMD=./fetch.sh %%file%%\r\nFTPTRIES=2\r\n' > "$cmds/PXREAD.CFG"
  if start_reader "$cmds" && wait_for 'PELLIWAX\.092' 50; then
    # The search: an author of issue 92, typed in lower case.
    keys s; sleep 0.1; keys "tamsin" Enter
    if wait_for 'Pelliwax Issue 92' 50 && wait_bar 4; then
      pass "search: the match's issue opens with the bar on it"
    else
      fail "search: $(screen)"
    fi
    # Find in the article under the bar.
    keys Enter
    if wait_for 'Chip Corner' 30 && wait_for 'Line 1 of' 30; then
      sleep 0.1; keys f; sleep 0.1; keys "sid" Enter; sleep 0.5
      row=$(screen | grep -n -i 'sid' | head -n 1 | cut -d: -f1)
      [ -n "$row" ] && tm capture-pane -p -e | sed -n "${row}p" | grep -q $'\e\\[[0-9;]*44m' \
        && pass "find: the match is highlighted" || fail "find: no highlight: $(screen)"
      # Save the article (nothing marked: the article and 20 blank lines).
      keys w; sleep 0.1; keys "SAVED.TXT" Enter; sleep 0.5
      if [ -f "$cmds/SAVED.TXT" ]; then
        lines=$(wc -l < "$cmds/SAVED.TXT")
        odd=$(awk 'length != 80' "$cmds/SAVED.TXT" | wc -l)
        [ "$lines" -eq 42 ] && [ "$odd" -eq 0 ] && pass "save: 22 article lines and the tail, 80 columns each" \
          || fail "save: $lines lines, $odd not of 80 columns"
      else
        fail "save: no file written: $(screen)"
      fi
      sleep 0.1; keys Escape; wait_for 'Pelliwax Issue 92' 30
      sleep 0.1; keys Escape; wait_bar 3 || wait_for 'PELLIWAX\.092' 30
    else
      fail "find: article not opened: $(screen)"
    fi
    # FTP: the file list article of issue 88 begins with "Location".
    sleep 0.1
    for _ in 1 2 3 4; do bar_on 6 && break; keys Up; sleep 0.1; done
    keys Enter
    if wait_for 'Pelliwax Issue 88' 30; then
      enter_on 'Files Arriving This Month'
      if wait_for 'Files Arriving This Month' 30 && wait_for 'Line 1 of' 30; then
        before=$(tm capture-pane -p -e)
        sleep 0.1; keys g
        if wait_for 'fetch-output-2' 30; then
          out=$(screen)
          echo "$out" | grep -q '^Retrieving: /pub' && echo "$out" | grep -q '^Login attempt # 1' \
            && echo "$out" | grep -q 'fetch-output-1' && echo "$out" | grep -q 'Login attempt # 2' \
            && pass "ftp: the first attempt's output stays above the second" \
            || fail "ftp: screen during attempt 2: $(echo "$out" | head -8)"
          sleep 2
          after=$(tm capture-pane -p -e)
          [ "$before" = "$after" ] && pass "ftp: the viewer comes back exactly" || fail "ftp: viewer differs: $(screen)"
        else
          fail "ftp: no second attempt: $(screen)"
        fi
        sleep 0.1; keys Escape; wait_for 'Pelliwax Issue 88' 30
        sleep 0.1; keys Escape
      else
        fail "ftp: article not opened: $(screen)"
      fi
    else
      fail "ftp: issue 88 not opened: $(screen)"
    fi
    wait_for 'PELLIWAX\.092' 30; sleep 0.1; keys Escape
    wait_for '^status=0' 30 || fail "commands: reader did not end: $(screen)"
  else
    fail "commands: issue list not shown"
  fi
fi

finish
