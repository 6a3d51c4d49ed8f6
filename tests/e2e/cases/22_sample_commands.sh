#!/usr/bin/env bash
# The sample collection's own FTPCMD and MAILCMD (its PXREAD.CFG without the songs, so that
# nothing plays): "E" and "G" show what they would do and keep it on the screen until Enter, "G"
# for each of FTPTRIES attempts; then the viewer comes back exactly.
# Usage: 22_sample_commands.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

if [ -f "$samples/PXREAD.CFG" ]; then
  shipped="$work/shipped"
  mkdir -p "$shipped"
  cp "$samples"/PELLIWAX.* "$shipped"/
  grep -v '^MUSIC' "$samples/PXREAD.CFG" > "$shipped/PXREAD.CFG"
  # Back from the viewer to the issue list.
  to_issue_list() {
    sleep 0.1; keys Escape; wait_for 'Pelliwax Issue' 30
    sleep 0.3; keys Escape; wait_for 'PELLIWAX\.087' 30
    sleep 0.3
  }
  # Whether the command's text ($1, a pattern) is still shown after a second, with "Press Enter".
  stays() { wait_for "$1" 30 && sleep 1 && screen | grep -qE -- "$1" && screen | grep -q '^Press Enter'; }
  if ! start_reader "$shipped"; then
    fail "sample commands: the issues are not listed: $(screen)"
  else
    if open_article 087 "From the Editor's Bench"; then
      scroll_to 'marit\.quillon@bench\.example' || fail "sample MAILCMD: the address line not reached: $(screen)"
      before=$(tm capture-pane -p -e)
      keys e
      if stays '^Sample MAILCMD, would write to marit\.quillon@bench\.example$'; then
        pass "sample MAILCMD: the address is shown until Enter"
        keys Enter
        shows "$before" 30 && pass "sample MAILCMD: after Enter the viewer comes back exactly" \
          || fail "sample MAILCMD: the viewer did not come back: $(screen)"
      else
        fail "sample MAILCMD: what it would do is not kept on the screen: $(screen | head -6)"
      fi
      to_issue_list
    else
      fail "sample MAILCMD: the article not opened: $(screen)"
    fi
    if open_article 088 'Files Arriving This Month'; then
      scroll_to '^trackers/bellrope302\.zip ' || fail "sample FTPCMD: the file's line not reached: $(screen)"
      before=$(tm capture-pane -p -e)
      keys g
      if stays '^Sample FTPCMD, would fetch /pub/pelliwax/incoming/trackers/bellrope302\.zip$'; then
        keys Enter
        if wait_for '^Login attempt # 2' 30 && sleep 1 && [ "$(screen | grep -c '^Press Enter')" -eq 2 ]; then
          pass "sample FTPCMD: each of the two attempts shows the file and waits for Enter"
          keys Enter
          shows "$before" 30 && pass "sample FTPCMD: after the second Enter the viewer comes back exactly" \
            || fail "sample FTPCMD: the viewer did not come back: $(screen)"
        else
          fail "sample FTPCMD: the second attempt: $(screen)"
        fi
      else
        fail "sample FTPCMD: what it would do is not kept on the screen: $(screen | head -8)"
      fi
      to_issue_list
    else
      fail "sample FTPCMD: the file list article not opened: $(screen)"
    fi
    keys Escape
    wait_for '^status=0' 30 || fail "sample commands: the reader did not end: $(screen)"
  fi
fi

finish
