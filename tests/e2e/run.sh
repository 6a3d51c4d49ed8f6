#!/usr/bin/env bash
# End-to-end tests of the real pxread in a detached tmux server of 80 x 25: what the headless
# tests cannot see (the terminal backend, keys, colours, child programs, the exit).
# Usage: run.sh PXREAD SAMPLES_DIR
set -u
pxread=$(realpath "$1")
samples=$(realpath "$2")
work=$(mktemp -d)
sessions=0
sock=""
failures=0

# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

# Text that does harm if it is read as typed keys: D starts the DOS shell, Esc ends the reader.
harmful_paste=$(printf 'd\rexit\r\033')

# 1. No issue in the directory: the message at the shell's cursor, the shell usable afterwards.
empty="$work/empty"
mkdir -p "$empty"
start_shell "$empty"
keys "echo before-run" Enter
wait_for '^before-run' || fail "shell did not start"
keys "$pxread; echo status=\$?" Enter
if wait_for '^status=' 50; then
  out=$(screen)
  echo "$out" | grep -qx 'No Pelliwax issues found in the specified path(s).' \
    && pass "no issues: message printed" || fail "no issues: message missing: $out"
  before=$(echo "$out" | grep -n '^before-run' | cut -d: -f1)
  msg=$(echo "$out" | grep -n '^No Pelliwax' | cut -d: -f1)
  [ -n "$before" ] && [ -n "$msg" ] && [ "$msg" -eq $((before + 2)) ] \
    && pass "no issues: message below the command line, screen not cleared" \
    || fail "no issues: message not at the shell's cursor: $out"
  echo "$out" | grep -q '^status=1' && pass "no issues: status 1" || fail "no issues: status: $out"
  keys "echo after-run" Enter
  wait_for '^after-run' && pass "no issues: shell usable afterwards" || fail "shell not usable after the run"
else
  fail "no issues: pxread did not end: $(screen)"
fi

# 2. The sample collection: listed, bar moved, Esc leaves the title line and status 0.
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll="$work/collection"
  mkdir -p "$coll"
  cp "$samples"/PELLIWAX.* "$coll"/
  start_shell "$coll"
  keys "clear; $pxread; echo status=\$?" Enter
  if wait_for 'Pelliwax Reader v1.40' 50 && wait_for 'PELLIWAX\.' 50; then
    out=$(screen)
    echo "$out" | sed -n 3p | grep -q 'Introduction' && pass "collection: Introduction on row 3" \
      || fail "collection: row 3: $out"
    echo "$out" | sed -n 5p | grep -q 'PELLIWAX\.' && pass "collection: first issue on row 5" \
      || fail "collection: row 5: $out"
    # The bar (background blue) starts on the Introduction and moves with Down.
    wait_bar 3 && pass "collection: bar on row 3" || fail "collection: no bar on row 3"
    keys Down
    wait_bar 5 && ! bar_on 3 && pass "collection: Down moved the bar to row 5" || fail "collection: bar did not move"
    keys Escape
    if wait_for '^status=' 50; then
      out=$(screen)
      echo "$out" | grep -q 'Pelliwax Reader v1.40' && pass "exit: title line left on the screen" \
        || fail "exit: title line missing: $out"
      echo "$out" | grep -q '^status=0' && pass "exit: status 0" || fail "exit: status: $out"
    else
      fail "exit: pxread did not end after Esc: $(screen)"
    fi
  else
    fail "collection: issue list not shown: $(screen)"
  fi
fi

# 2b. The command line: --version and --help print and end with status 0, also without a
# terminal; an unknown option and a missing directory are refused on standard error with status
# 2; a directory named on the line is read as if the reader had been started there.
out=$("$pxread" --version 2> "$work/version.err"); status=$?
[ "$out" = "Pelliwax Reader v1.40" ] && [ "$status" -eq 0 ] && [ ! -s "$work/version.err" ] \
  && pass "--version: the title, status 0" || fail "--version: '$out', status $status"
out=$("$pxread" --help 2> "$work/help.err"); status=$?
echo "$out" | head -n 1 | grep -q '^Usage: pxread \[DIRECTORY\]$' && [ "$status" -eq 0 ] && [ ! -s "$work/help.err" ] \
  && pass "--help: the usage on standard output, status 0" || fail "--help: '$out', status $status"
"$pxread" --bogus > "$work/bogus.out" 2> "$work/bogus.err"; status=$?
[ "$status" -eq 2 ] && [ ! -s "$work/bogus.out" ] && [ "$(head -n 1 "$work/bogus.err")" = "pxread: unknown option --bogus" ] \
  && grep -q '^Usage: pxread' "$work/bogus.err" && pass "unknown option: refused on standard error, status 2" \
  || fail "unknown option: status $status, out '$(cat "$work/bogus.out")', err '$(cat "$work/bogus.err")'"
"$pxread" "$work/no such dir" > "$work/nodir.out" 2> "$work/nodir.err"; status=$?
[ "$status" -eq 2 ] && [ ! -s "$work/nodir.out" ] && [ "$(wc -l < "$work/nodir.err")" -eq 1 ] \
  && grep -q "no such dir" "$work/nodir.err" && pass "missing directory: one line on standard error, status 2" \
  || fail "missing directory: status $status, err '$(cat "$work/nodir.err")'"
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  start_shell "$empty"
  keys "clear; $pxread $coll; echo status=\$?; pwd" Enter
  if wait_for 'PELLIWAX\.087' 50; then
    pass "pxread DIR: DIR's issues listed"
    keys Escape
    wait_for '^status=0' 30 && screen | grep -qx "$empty" && pass "pxread DIR: status 0, the shell's directory unchanged" \
      || fail "pxread DIR: after Esc: $(screen)"
  else
    fail "pxread DIR: issues not listed: $(screen)"
  fi
fi

# 2c. Music: the player's start-up and exit commands print nothing on the terminal, whether the
# player is there or not, and the player is found beside the reader when PATH has none. The
# reader is copied so that the directory beside it holds only what each case puts there.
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

# 3. The DOS shell: the reader's screen stays as the backdrop, the shell runs below the hint, and
# EXIT brings the list back exactly.
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  if start_reader "$coll"; then
    keys Down
    wait_bar 5 || fail "shell: bar did not move before the shell"
    before=$(tm capture-pane -p -e)
    keys d
    if wait_for '^Type EXIT to return to Pelliwax Reader\.' 30; then
      pass "shell: hint on row 1"
      keys "echo inside-\$((6*7))" Enter
      wait_for '^inside-42' 30 && pass "shell: commands run, with echo" || fail "shell: command output missing: $(screen)"
      keys "EXIT" Enter  # the word the hint names; /bin/sh knows only "exit" of its own
      if wait_for 'Pelliwax Reader v1.40' 30 && wait_bar 5; then
        after=$(tm capture-pane -p -e)
        [ "$before" = "$after" ] && pass "shell: screen restored exactly (characters and colours)" \
          || fail "shell: screen differs after EXIT: $(screen)"
        keys Down
        wait_bar 6 && pass "shell: keys work after the return" || fail "shell: bar did not move after the return"
      else
        fail "shell: the reader did not come back: $(screen)"
      fi
    else
      fail "shell: no hint: $(screen)"
    fi
    keys Escape
    wait_for '^status=0' 30 || fail "shell: reader did not end"
  else
    fail "shell: issue list not shown: $(screen)"
  fi

  # A terminal smaller than 80 x 25 shows the request to enlarge it; growing it back repaints the
  # screen from the model, and keys typed meanwhile are not taken.
  if start_reader "$coll"; then
    tm resize-window -x 70 -y 20
    wait_for 'Please enlarge the terminal to 80 x 25' 30 && pass "resize: request shown when too small" \
      || fail "resize: no request: $(screen)"
    keys Down
    sleep 0.3  # time for the reader to take the key, and drop it
    tm resize-window -x 80 -y 25
    if wait_for 'Pelliwax Reader v1.40' 30 && wait_for 'PELLIWAX\.087' 30; then
      pass "resize: list repainted"
      wait_bar 3 && ! bar_on 5 && pass "resize: bar still on row 3" \
        || fail "resize: bar moved by a key typed while too small"
    else
      fail "resize: not repainted: $(screen)"
    fi
    keys Escape
    wait_for '^status=0' 30 || fail "resize: reader did not end"
  else
    fail "resize: issue list not shown"
  fi

  # 4. SIGTERM while full screen: the terminal is given back sane.
  if start_reader "$coll"; then
    shellpid=$(tm display-message -p '#{pane_pid}')
    readerpid=$(pgrep -P "$shellpid" | head -n 1)
    kill -TERM "$readerpid"
    if wait_for 'status=143' 30; then
      pass "SIGTERM: reader ended with status 143"
      keys "stty -a | tr ' ' '\n' | grep -x -e icanon -e echo | tr '\n' ' '; echo :modes" Enter
      wait_for 'icanon echo :modes' 30 && pass "SIGTERM: terminal back in canonical mode with echo" \
        || fail "SIGTERM: terminal modes not restored: $(screen)"
      screen | grep -q 'PELLIWAX\.' && fail "SIGTERM: the alternate screen was not left" \
        || pass "SIGTERM: normal screen back"
    else
      fail "SIGTERM: no status 143: $(screen)"
    fi
  else
    fail "SIGTERM: issue list not shown"
  fi
fi

# 4b. Standard output or input not a terminal: one line on standard error, status 2, nothing else.
start_shell "$coll"
keys "clear; $pxread > $work/redirected.out; echo status=\$?" Enter
if wait_for '^status=' 50; then
  screen | grep -q '^pxread: standard input and output must be a terminal$' \
    && pass "redirected output: the reason on standard error" || fail "redirected output: $(screen)"
  screen | grep -q '^status=2' && pass "redirected output: status 2" || fail "redirected output: status: $(screen)"
  [ ! -s "$work/redirected.out" ] && pass "redirected output: nothing written to the file" \
    || fail "redirected output: the file holds $(wc -c < "$work/redirected.out") bytes"
else
  fail "redirected output: pxread did not end: $(screen)"
fi
keys "clear; $pxread < /dev/null; echo status=\$?" Enter
wait_for '^status=2' 50 && pass "input from /dev/null: status 2" || fail "input from /dev/null: $(screen)"

# 5. A fatal error stays readable on the terminal's normal screen and the status is not 0.
bad="$work/bad"
mkdir -p "$bad"
printf 'MUSIC1=Q:\\SONGS\\TUNE.MOD\r\n' > "$bad/PXREAD.CFG"
start_shell "$bad"
keys "$pxread; echo status=\$?" Enter
if wait_for '^Hit any key to return to system' 30; then
  screen | grep -qE '^Error 68 occurred in module PXREAD at address [0-9A-F]{4}:[0-9A-F]{4}$' \
    && pass "fatal: report printed" || fail "fatal: report text: $(screen)"
  screen | grep -A1 '^Error 68' | grep -q '^pxread: Device unavailable (find first: Q:.SONGS.)' \
    && pass "fatal: the reason is shown with the report, before the key" || fail "fatal: no reason: $(screen)"
  keys x
  wait_for '^status=[1-9]' 30 && pass "fatal: non-zero status after a key" || fail "fatal: status: $(screen)"
else
  fail "fatal: no report: $(screen)"
fi

# 5b. A fatal report after song 1 was started (a SHELL for "D" that cannot be started): the
# player, which here records its commands, is stopped after the report's key.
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
start_shell "$withsong"
: > "$withsong/player.log"
keys "clear; env PATH=$withsong/bin:\$PATH SHELL=$withsong/bin/badshell $pxread; echo status=\$?" Enter
if wait_for 'PELLIWAX\.087' 50; then
  keys d
  if wait_for '^Hit any key to return to system' 30; then
    keys x
    wait_for '^status=2' 30 || fail "fatal after the song: status: $(screen)"
    log=$(tr '\n' ' ' < "$withsong/player.log")
    [ "$log" = "tune.mod (none) " ] && pass "fatal after the song: the player was stopped" \
      || fail "fatal after the song: the player got '$log'"
  else
    fail "fatal after the song: no report: $(screen)"
  fi
else
  fail "fatal after the song: issues not listed: $(screen)"
fi

# 6. Bytes of a file never reach the terminal as controls, even in the fatal report's detail.
printf 'MUSIC1=Q:\\\033]2;pwned\007\033[41mX\r\n' > "$bad/PXREAD.CFG"
start_shell "$bad"
keys "$pxread; echo status=\$?" Enter
if wait_for '^Hit any key to return to system' 30; then
  keys x
  wait_for '^status=2' 30 || fail "escape in a name: status: $(screen)"
  title=$(tm display-message -p '#{pane_title}')
  [ "$title" != "pwned" ] && pass "escape in a name: pane title untouched" || fail "escape in a name: the title was set"
  tm capture-pane -p -e | grep -q $'\e\\[[0-9;]*41m' && fail "escape in a name: red background set" \
    || pass "escape in a name: no colour set"
else
  fail "escape in a name: no report: $(screen)"
fi

# 7. A terminal type that cannot be driven (no cursor addressing, unknown, TERM unset) is refused
# on standard error before anything else: no issue looked for, no dot, no music started (the
# collection of 5b, whose PXREAD.CFG names song 1 for its recording player).
for setting in TERM=dumb TERM=foo "-u TERM"; do
  start_shell "$withsong"
  : > "$withsong/player.log"
  keys "clear; env $setting PATH=$withsong/bin:\$PATH $pxread 2> $withsong/err; echo status=\$?" Enter
  if wait_for '^status=' 30; then
    [ "$(screen | grep -v '^$' | sed -n 1p)" = "status=2" ] && pass "$setting: status 2, nothing printed before it" \
      || fail "$setting: screen: $(screen)"
    grep -q '^pxread: cannot drive this terminal: ' "$withsong/err" && pass "$setting: refused on standard error" \
      || fail "$setting: standard error: $(cat "$withsong/err")"
    [ -s "$withsong/player.log" ] && fail "$setting: the player got: $(cat "$withsong/player.log")" \
      || pass "$setting: no music started"
  else
    fail "$setting: did not end: $(screen)"
    keys x
  fi
done

# 8. The viewer: a sample article opened, paged, marked and left with Esc; the Introduction
# opened and left. Keys are spaced out: a key within the escape delay after Esc is an Alt key.
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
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

# 9. Opening a large issue: " Initializing..." reaches the terminal while the file is indexed,
# before the article list replaces it.
big="$work/big"
mkdir -p "$big"
{
  printf 'Pelliwax Issue 150    1998\n=--[Big] [Writer]\n'
  yes 'A line of an issue long enough to take a moment to index, with nothing special in it.' | head -n 600000
} > "$big/PELLIWAX.150"
start_shell "$big"
tm pipe-pane -o "cat >> $work/big.out"
keys "clear; $pxread; echo status=\$?" Enter
if wait_for 'PELLIWAX\.150' 50; then
  sleep 0.1; keys Down; sleep 0.1; keys Enter
  if wait_for 'Pelliwax Issue 150' 100; then
    grep -q 'Initializing\.\.\.' "$work/big.out" && pass "large issue: Initializing... written while indexing" \
      || fail "large issue: the notice never reached the terminal"
  else
    fail "large issue: article list not shown: $(screen)"
  fi
  sleep 0.1; keys Escape; sleep 0.1; keys Escape
  wait_for '^status=0' 100 || fail "large issue: reader did not end: $(screen)"
else
  fail "large issue: not listed: $(screen)"
fi
tm pipe-pane

# 10. The viewer's commands: find, a search across the samples, a save; what an FTP command
# prints stays on the screen while the next attempt runs, and the viewer comes back exactly.
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  cmds="$work/commands"
  mkdir -p "$cmds"
  cp "$samples"/PELLIWAX.* "$cmds"/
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

# 11. Keys whose sequences the terminfo entry does not list, under two terminal types: each is one
# key or nothing, and none ends the reader or is typed into the shell after it.
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  for term in screen-256color xterm-256color; do
    if ! start_reader "$coll" "$term" || ! wait_bar 3; then
      fail "$term: issue list not shown: $(screen)"
      continue
    fi
    # Keypad Enter on the Introduction opens it and Esc leaves it; keypad 2 is Down.
    slow_keys KPEnter
    wait_for ' How To Use Pelliwax Reader ' 30 && pass "$term: keypad Enter opens the Introduction" \
      || fail "$term: keypad Enter: $(screen)"
    sleep 0.3
    slow_keys Escape
    wait_for 'PELLIWAX\.087' 30 || fail "$term: Esc did not leave the Introduction: $(screen)"
    slow_keys KP2
    wait_bar 5 && pass "$term: keypad 2 (Down)" || fail "$term: keypad 2 did not move the bar"
    # Keypad 5, keypad 9 (PgUp, nothing on the first page), Ctrl-Up and Alt+x do nothing: the
    # Down after them goes from row 5 to row 6.
    slow_keys KP5 KP9 C-Up M-x Down
    wait_bar 6 && pass "$term: keypad 5 and 9, Ctrl-Up, Alt+x ignored" \
      || fail "$term: keys after keypad 2 did not leave the bar on row 5: $(screen)"
    slow_keys End
    wait_bar 9 && pass "$term: End" || fail "$term: End did not move the bar to the last entry"
    slow_keys Home
    wait_bar 3 && pass "$term: Home" || fail "$term: Home did not move the bar to the first entry"
    paste "$harmful_paste"
    slow_keys Down
    wait_bar 5 && pass "$term: a bracketed paste with Enter and Esc ignored" \
      || fail "$term: the paste was read as keys: $(screen)"
    tm send-keys -H 1b 5b 39 39 7e
    sleep 0.1
    tm send-keys -H 1b 5b 42
    wait_bar 6 && pass "$term: Esc [ 9 9 ~ ignored, Esc [ B is Down" || fail "$term: raw sequences: $(screen)"
    out=$(screen)
    if echo "$out" | sed -n 1p | grep -q 'Pelliwax Reader v1.40' && ! echo "$out" | grep -q 'status='; then
      pass "$term: still on the issue list"
    else
      fail "$term: not on the issue list any more: $out"
    fi
    slow_keys Down
    wait_bar 7 && pass "$term: a later Down moves the bar" || fail "$term: Down after the sequences"
    keys Escape
    wait_for '^status=0' 30 && pass "$term: Esc ends with status 0" || fail "$term: Esc: $(screen)"
  done

  # Ctrl-Z gives the shell a terminal without paste markers; fg brings the reader back with
  # bracketed paste on again. (sh goes on with the rest of the command line when a job stops.)
  if start_reader "$coll"; then
    keys C-z
    if wait_for 'Stopped' 30; then
      paste 'echo pasted-$((6*7))'
      keys Enter
      wait_for '^pasted-42' 30 && pass "Ctrl-Z: a paste reaches the shell without markers" \
        || fail "Ctrl-Z: the shell got paste markers: $(screen)"
      keys "clear; fg; echo fg=\$?" Enter
      if wait_for 'Pelliwax Reader v1.40' 30 && wait_bar 3; then
        paste "$harmful_paste"
        slow_keys Down
        wait_bar 5 && pass "Ctrl-Z: after fg a paste is ignored again" || fail "Ctrl-Z: paste after fg: $(screen)"
        keys Escape
        wait_for '^fg=0' 30 || fail "Ctrl-Z: the reader did not end after fg: $(screen)"
      else
        fail "Ctrl-Z: fg did not bring the reader back: $(screen)"
      fi
    else
      fail "Ctrl-Z: the reader did not stop: $(screen)"
    fi
  else
    fail "Ctrl-Z: issue list not shown"
  fi
fi

# 11b. Two Escs typed together (as while the scroll-out runs) are two Esc keys: the article's
# scroll-out, then its article list, leaves for the issue list.
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  if start_reader "$coll" && wait_for 'PELLIWAX\.087' 50 && wait_bar 3; then
    slow_keys Down Enter
    wait_for 'Pelliwax Issue 87' 30 && slow_keys Down Enter
    if wait_for 'Line 1 of' 30; then
      keys Escape Escape
      wait_for 'PELLIWAX\.087' 30 && wait_bar 5 && pass "Esc Esc typed together: back on the issue list" \
        || fail "Esc Esc typed together: $(screen)"
    else
      fail "Esc Esc: article not opened: $(screen)"
    fi
    sleep 0.1; keys Escape
    wait_for '^status=0' 30 || fail "Esc Esc: reader did not end: $(screen)"
  fi
fi

# 12. Handing the terminal to a child program: type-ahead is discarded, a resize or a left
# alternate screen is noticed when the reader takes the terminal back, and SIGTERM while the
# shell runs ends both cleanly.
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  if start_reader "$coll" && wait_for 'PELLIWAX\.087' 50 && wait_bar 3; then
    keys d "echo typed-ahead" Enter
    if wait_for '^Type EXIT to return to Pelliwax Reader\.' 30; then
      sleep 0.5
      keys "echo after-\$((1+1))" Enter
      wait_for '^after-2' 30 || fail "type-ahead: the shell did not answer: $(screen)"
      screen | grep -q 'typed-ahead' && fail "type-ahead: keys typed before the shell reached it: $(screen)" \
        || pass "type-ahead: keys typed before the hand-over are discarded"
      # A resize while the shell runs, and a shell that leaves the alternate screen.
      tm resize-window -x 79 -y 25
      keys "printf '\\033[?1049l'; exit" Enter
      wait_for 'Please enlarge the terminal to 80 x 25' 30 && pass "resize in the shell: noticed on the return" \
        || fail "resize in the shell: no request: $(screen)"
      [ "$(tm display-message -p '#{alternate_on}')" = "1" ] && pass "return: the reader's own screen again" \
        || fail "return: still on the normal screen"
      tm resize-window -x 80 -y 25
      wait_for 'PELLIWAX\.087' 30 && wait_bar 3 && pass "resize in the shell: repainted when large again" \
        || fail "resize in the shell: not repainted: $(screen)"
    else
      fail "type-ahead: no shell: $(screen)"
    fi
    sleep 0.1; keys Escape
    wait_for '^status=0' 30 || fail "return: the reader did not end: $(screen)"
    tm capture-pane -p -S -200 | grep -q 'PELLIWAX\.087' \
      && fail "return: the reader's rows reached the normal screen's scroll-back" \
      || pass "return: nothing of the reader in the scroll-back"
  else
    fail "child programs: issue list not shown"
  fi

  # The reader dies by the signal: the private files of the shell stay, in the scratch directory.
  start_shell "$coll" "" "TMPDIR=$work"
  keys "clear; stty -g > $work/stty.before; $pxread; echo status=\$?; stty -g > $work/stty.after" Enter
  if wait_for 'PELLIWAX\.087' 50 && wait_bar 3; then
    keys d
    if wait_for '^Type EXIT to return to Pelliwax Reader\.' 30; then
      shellpid=$(tm display-message -p '#{pane_pid}')
      readerpid=$(pgrep -P "$shellpid" | head -n 1)
      childpid=$(pgrep -P "$readerpid" | head -n 1)
      kill -TERM "$readerpid"
      if wait_for '^status=143' 30; then
        pass "SIGTERM in the shell: the reader died by the signal"
        # Ended: gone, or a zombie waiting for whoever inherited it.
        ended() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = "Z" ]; }
        for _ in $(seq 1 30); do ended "$childpid" && break; sleep 0.1; done
        [ -n "$childpid" ] && ended "$childpid" && pass "SIGTERM in the shell: the child shell ended too" \
          || fail "SIGTERM in the shell: child $childpid still there: $(cat /proc/$childpid/stat 2>&1)"
        cmp -s "$work/stty.before" "$work/stty.after" && pass "SIGTERM in the shell: terminal modes as before the start" \
          || fail "SIGTERM in the shell: modes differ: $(cat "$work/stty.before") / $(cat "$work/stty.after" 2>&1)"
      else
        fail "SIGTERM in the shell: $(screen)"
        [ -n "$childpid" ] && kill -9 "$childpid" 2>/dev/null
      fi
    else
      fail "SIGTERM in the shell: no shell: $(screen)"
    fi
  else
    fail "SIGTERM in the shell: issue list not shown"
  fi
fi

# 12b. A resize while the reader is stopped with Ctrl-Z is noticed when fg brings it back.
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  if start_reader "$coll" && wait_for 'PELLIWAX\.087' 50 && wait_bar 3; then
    keys C-z
    if wait_for 'Stopped' 30; then
      tm resize-window -x 79 -y 25
      keys "clear; fg" Enter
      wait_for 'Please enlarge the terminal to 80 x 25' 30 && pass "Ctrl-Z: a resize while stopped is noticed after fg" \
        || fail "Ctrl-Z: no request after fg in a smaller window: $(screen)"
      tm resize-window -x 80 -y 25
      wait_for 'PELLIWAX\.087' 30 && wait_bar 3 && pass "Ctrl-Z: repainted when large again" \
        || fail "Ctrl-Z: not repainted: $(screen)"
      sleep 0.1; keys Escape
      wait_for 'Pelliwax Reader v1.40' 30 || fail "Ctrl-Z: the reader did not end: $(screen)"
    else
      fail "Ctrl-Z resize: the reader did not stop: $(screen)"
    fi
  fi
fi

# 13. No byte of an issue reaches the terminal as a control: an article full of escape sequences
# (clear the screen, set the window title, set the clipboard, colours) is shown as glyphs.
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
    grep -aq $'\e\\[41' "$work/hostile.out" && fail "hostile: the file's red background reached the terminal" \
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

# 14. Ctrl-L: what another program wrote over the reader's screen goes, on a list and at a
# prompt, and the entry typed so far stays. A refused entry keeps the frame and is read again.
if start_reader "$samples"; then
  before=$(tm capture-pane -p -e)
  before_text=$(screen)
  pane_tty=$(tm display-message -p '#{pane_tty}')
  printf '\033[2J\033[5;1Hscribbled over' > "$pane_tty"
  if wait_for 'scribbled over' 20; then
    keys C-l
    shows "$before" 20 && pass "ctrl-l: the issue list is drawn again" || fail "ctrl-l: list: $(screen)"
  else
    fail "ctrl-l: the scribble did not show"
  fi
  slow_keys s a , b Enter
  if wait_for '^ Search: Redo from start' 20; then
    out=$(screen)
    [ "$(echo "$out" | sed 24d)" = "$(echo "$before_text" | sed 24d)" ] \
      && [ "$(echo "$out" | sed -n 24p)" = " Search: Redo from start" ] \
      && pass "redo: the message stands on row 24, the rest of the screen as it was" \
      || fail "redo: $(echo "$out" | sed -n '1,3p;23,25p')"
  else
    fail "redo: no message on row 24: $(screen | sed -n 22,25p)"
  fi
  slow_keys z z
  prompt=$(tm capture-pane -p -e)
  printf '\033[2J\033[24;1Hscribbled over' > "$pane_tty"
  wait_for 'scribbled over' 20
  keys C-l
  shows "$prompt" 20 && pass "ctrl-l: the prompt and its entry are drawn again" || fail "ctrl-l: prompt: $(screen)"
  slow_keys z Enter
  wait_for 'No article or title match found' 50 && pass "redo: the entry typed after the message is searched for" \
    || fail "redo: search not run: $(screen)"
  slow_keys x Escape
  wait_for '^status=0' 30 || fail "ctrl-l: reader did not end: $(screen)"
else
  fail "ctrl-l: issue list not shown"
fi

# 15. The sample collection's own FTPCMD and MAILCMD (its PXREAD.CFG without the songs, so that
# nothing plays): "E" and "G" show what they would do and keep it on the screen until Enter, "G"
# for each of FTPTRIES attempts; then the viewer comes back exactly.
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

[ "$failures" -eq 0 ] && echo "all end-to-end tests passed"
exit $((failures > 0))
