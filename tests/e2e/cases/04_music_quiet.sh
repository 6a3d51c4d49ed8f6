#!/usr/bin/env bash
# Music: the player's start-up and exit commands print nothing on the terminal, whether the
# player is there or not, and the player is found beside the reader when PATH has none. The
# reader is copied so that the directory beside it holds only what each case puts there.
# Usage: 04_music_quiet.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

music="$work/music"
mkdir -p "$music" "$work/beside" "$work/alone"
printf 'Pelliwax Issue 87    5 November 1994\r\n=--[A Tune] [Someone]\r\nx\r\n' > "$music/PELLIWAX.087"
printf 'MUSIC1=R&B.MOD Rhythm\r\n' > "$music/PXREAD.CFG"
printf 'M.K.' > "$music/R&B.MOD"
cp "$pxread" "$work/beside/pxread"
cp "$pxread" "$work/alone/pxread"
cat > "$work/beside/cmodtsr" <<PLAYER
#!/bin/sh
echo "\${1-(none)}" >> "$work/music.log"
echo player-noise-out
echo player-noise-err >&2
PLAYER
chmod +x "$work/beside/cmodtsr"
for where in beside alone; do
  start_shell "$music"
  : > "$work/music.bytes"
  : > "$work/music.log"
  tm pipe-pane -o "cat >> $work/music.bytes"
  keys "clear; $work/$where/pxread; echo status=\$?" Enter
  if wait_for 'PELLIWAX\.087' 50; then
    sleep 0.1; keys F5; sleep 0.3; keys Escape
    if wait_for '^status=0' 30; then
      sleep 0.3
      grep -aqE 'player-noise|not found|cmodtsr' "$work/music.bytes" \
        && fail "music ($where): the player's or the shell's words reached the terminal: $(screen)" \
        || pass "music ($where): nothing of the player on the terminal, start-up to exit"
      # Start-up, F5 (stop, then the silence song "x"), the exit's stop.
      if [ "$where" = beside ]; then
        log=$(tr '\n' ' ' < "$work/music.log")
        [ "$log" = "r&b.mod (none) x (none) " ] && pass "music: the player beside the reader got every command" \
          || fail "music: the player beside the reader got: '$log'"
      fi
    else
      fail "music ($where): the reader did not end: $(screen)"
    fi
  else
    fail "music ($where): issues not listed: $(screen)"
  fi
  tm pipe-pane
done

finish
