#!/usr/bin/env bash
# The music player cmodtsr with a fake player on PATH: an "xmp" that records its arguments, prints
# on both outputs, and sleeps with a helper process of its own, as long as it is let. cmodtsr runs
# with a PATH that holds only what the fake player uses (and, where a case says so, the fake
# player), so a player installed on this machine never takes part.
# Usage: cmodtsr_test.sh CMODTSR
set -u
cmodtsr=$(realpath "$1")
work=$(mktemp -d)
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

log=$work/log
run_dir=$work/run
songs=$work/songs
tools=$work/tools
players=$work/players
mkdir -p "$log" "$run_dir" "$songs/Music" "$tools" "$players"

ln -s "$(command -v sleep)" "$tools/sleep"

# A fake xmp. Asked for its help it lists the sound drivers $1 (of which those in $2 find no
# device when probed, and those in $3 answer a probe only once the file $LOG/release is there);
# asked to play it records its arguments, a moment after it started, and plays until it is
# stopped.
fake_xmp() {
  cat <<PLAYER
#!/bin/sh
case " \$* " in
  *" --help "*)
    printf 'Usage: xmp [options] [modules]\\n\\nAvailable drivers:\\n'
    for driver in $1; do printf '    %s (a fake driver)\\n' "\$driver"; done
    printf '\\nPlayer control options:\\n   -d --driver name       Force output\\n'
    exit 0 ;;
  *" --probe-only "*)
    for driver in ${3-}; do
      case " \$* " in
        *" \$driver "*)
          waited=0
          until [ -f "\$LOG/release" ] || [ "\$waited" -gt 200 ]; do sleep 0.05; waited=\$((waited + 1)); done ;;
      esac
    done
    for driver in $2; do
      case " \$* " in *" \$driver "*) exit 1 ;; esac
    done
    exit 0 ;;
esac
sleep 0.2  # a player takes a moment to start; a stop may come meanwhile
printf '%s\\n' "\$@" > "\$LOG/args.\$\$"
echo "\$\$" >> "\$LOG/started"
echo "player noise on stdout"
echo "player noise on stderr" >&2
sleep 60 &
echo "\$!" > "\$LOG/helper.\$\$"
echo "\$\$ /xmp " >> "\$LOG.all"
echo "\$! sleep 60" >> "\$LOG.all"
wait
PLAYER
}
fake_xmp "deadaudio fakeout wav null" "deadaudio" > "$players/xmp"
chmod +x "$players/xmp"
# One whose only drivers write files or nothing, as on a machine without sound.
players_without_device=$work/players-without-device
mkdir -p "$players_without_device"
fake_xmp "wav aiff file null" "" > "$players_without_device/xmp"
chmod +x "$players_without_device/xmp"
# One whose device answers a probe only when the test lets it.
players_slow_probe=$work/players-slow-probe
mkdir -p "$players_slow_probe"
fake_xmp "slowcard null" "" "slowcard" > "$players_slow_probe/xmp"
chmod +x "$players_slow_probe/xmp"

# A directory of 1000 songs, among them two names that differ only in case.
mkdir -p "$songs/Many"
for n in $(seq 1000 1997); do : > "$songs/Many/T$n.MOD"; done
for name in Music/INTRO.MOD 'R&B.MOD' "DON'T.MOD" lantern_waltz.mod Many/TWIN.MOD Many/Twin.Mod; do
  printf 'M.K.' > "$songs/$name"
done

# Whether process $1 runs (a zombie waiting for its reaper does not) with a command line that
# holds $2: a process id written down earlier may have been given to another process since.
running() {
  kill -0 "$1" 2>/dev/null && [ "$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null)" != Z ] \
    && { tr '\0' ' ' < "/proc/$1/cmdline"; } 2>/dev/null | grep -qF -- "$2"
}
# The fake players that run now, one process id a line.
live_players() {
  [ -f "$log/started" ] || return 0
  while read -r pid; do running "$pid" "/xmp " && echo "$pid"; done < "$log/started"
}
# Fake players or their helpers that still run.
live_processes() {
  live_players
  for file in "$log"/helper.*; do
    [ -f "$file" ] && running "$(cat "$file")" "sleep 60" && cat "$file"
  done
}
# The fake players that run, once one has had time to start (cmodtsr returns when the player's
# process is on record, which can be a moment before it has become the player).
started_players() {
  for _ in $(seq 1 30); do
    [ -n "$(live_players)" ] && break
    sleep 0.1
  done
  live_players
}
# Waits up to 3 s until no fake player or helper runs.
all_gone() {
  for _ in $(seq 1 30); do
    [ -z "$(live_processes)" ] && return 0
    sleep 0.1
  done
  return 1
}

# Runs cmodtsr with arguments "${@:2}" in the song directory, PATH $1; its output in out and err.
cmod() {
  local path=$1
  shift
  (cd "$songs" && env -i PATH="$path" XDG_RUNTIME_DIR="$run_dir" LOG="$log" "$cmodtsr" "$@" \
    > "$work/out" 2> "$work/err")
}
with_player="$players:$tools"

# Every fake player and helper that ever started is ended, also when cmodtsr left some behind.
cleanup() {
  cmod "$with_player"
  if [ -f "$log.all" ]; then
    while read -r pid command; do
      running "$pid" "$command" && kill -KILL "$pid" 2>/dev/null
    done < "$log.all"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# 1. A song starts with the name resolved, in a session of its own, silently, and cmodtsr returns
# while it plays.
resolved_cases=(
  'music\intro.mod|Music/INTRO.MOD'
  'MUSIC/Intro.Mod|Music/INTRO.MOD'
  "r&b.mod|R&B.MOD"
  "don't.mod|DON'T.MOD"
  'lantern_waltz.mod|lantern_waltz.mod'
  "C:${songs//\//\\}\\music\\intro.mod|$songs/Music/INTRO.MOD"
  'many\t1500.mod|Many/T1500.MOD'
  'many\twin.mod|Many/TWIN.MOD'
)
for case in "${resolved_cases[@]}"; do
  name=${case%%|*}
  want=${case#*|}
  rm -f "$log"/*
  began=$(date +%s%N)
  cmod "$with_player" "$name"
  status=$?
  took_ms=$((($(date +%s%N) - began) / 1000000))
  pid=$(started_players)
  if [ "$(echo "$pid" | wc -w)" -ne 1 ]; then
    fail "'$name': $(echo "$pid" | wc -w) players run, not one"
    continue
  fi
  [ "$(tail -n 1 "$log/args.$pid")" = "$want" ] && pass "'$name' plays $want" \
    || fail "'$name': the player got $(tr '\n' ' ' < "$log/args.$pid")"
  grep -qx -- --loop "$log/args.$pid" || fail "'$name': the song does not loop: $(tr '\n' ' ' < "$log/args.$pid")"
  tr '\n' ' ' < "$log/args.$pid" | grep -q -- "--driver fakeout " \
    || fail "'$name': not played on the first driver with a device: $(tr '\n' ' ' < "$log/args.$pid")"
  [ "$status" -eq 0 ] || fail "'$name': status $status"
  [ "$took_ms" -lt 2000 ] || fail "'$name': cmodtsr took $took_ms ms while the song plays"
  [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "'$name': printed: $(cat "$work/out" "$work/err")"
done

# The last song still plays: its session and process group are its own.
pid=$(live_players)
if [ -n "$pid" ]; then
  read -r pgid sid < <(ps -o pgid=,sid= -p "$pid")
  [ "$pgid" = "$pid" ] && [ "$sid" = "$pid" ] && [ "$sid" != "$(ps -o sid= -p $$ | tr -d ' ')" ] \
    && pass "the player leads a session and process group of its own" \
    || fail "the player $pid is in group $pgid, session $sid"
  tty=$(ps -o tty= -p "$pid" | tr -d ' ')
  [ "$tty" = "?" ] && pass "the player has no controlling terminal" || fail "the player's terminal: $tty"
  for fd in 0 1 2; do
    [ "/proc/$pid/fd/$fd" -ef /dev/null ] || fail "the player's descriptor $fd is not /dev/null"
  done
fi

# 2. Stop: without a file, with an empty one, or with a name that is no song file, the player and
# its helper end and nothing new starts.
for stopper in '' 'x' 'File not found' 'nothing\here.mod' '-'; do
  label="'$stopper'"
  cmod "$with_player" 'r&b.mod'
  before=$(started_players | wc -l)
  [ "$before" -eq 1 ] || fail "$label: $before songs played before it, not one"
  started=$(wc -l < "$log/started")
  cmod "$with_player" "$stopper"
  all_gone && pass "$label stops the music" || fail "$label: still running: $(live_processes)"
  [ "$(wc -l < "$log/started")" -eq "$started" ] || fail "$label started a player"
  [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "$label printed: $(cat "$work/out" "$work/err")"
done
cmod "$with_player" 'r&b.mod'
cmod "$with_player"
all_gone && pass "no argument stops the music" || fail "no argument: still running: $(live_processes)"
# The words cmodtsr starts its own player process with, typed by a user: they name no song.
cmod "$with_player" 'r&b.mod'
started=$(wc -l < "$log/started")
(cd "$songs" && timeout 10 env -i PATH="$with_player" XDG_RUNTIME_DIR="$run_dir" LOG="$log" "$cmodtsr" \
  --player-process 'r&b.mod' > /dev/null 2>&1)
status=$?
sleep 0.3
all_gone && [ "$status" -eq 0 ] && [ "$(wc -l < "$log/started")" -eq "$started" ] \
  && pass "the player process's own words, typed, only stop the music" \
  || fail "the player process's words typed: status $status, running: $(live_processes)"

# 3. Two starts in quick succession: one player afterwards, and it plays the song of one of the
# two; also when the drivers are still being probed for the first as the second comes (the probes
# answer only after both starts have returned).
for variant in "two quick starts|$players:$tools" "two starts while probing|$players_slow_probe:$tools"; do
  label=${variant%%|*}
  path=${variant#*|}
  worst=1
  for _ in 1 2 3 4 5; do
    rm -f "$log/release"
    cmod "$path" 'r&b.mod' &
    cmod "$path" "don't.mod" &
    wait
    touch "$log/release"
    started_players > /dev/null
    sleep 0.3  # a second player started late would show up by now
    count=$(live_players | wc -l)
    [ "$count" -gt "$worst" ] && worst=$count
    [ "$count" -eq 0 ] && worst=0 && break
  done
  [ "$worst" -eq 1 ] && pass "$label: one player afterwards" || fail "$label: $worst players afterwards"
  pid=$(live_players | head -n 1)
  [ -n "$pid" ] && grep -qxE "R&B.MOD|DON'T.MOD" "$log/args.$pid" || fail "$label: the player plays neither song"
  cmod "$path"
  all_gone || fail "$label: the stop left $(live_processes)"
done

# 4. Without a player on PATH, or with an xmp that has no sound device (it would write the song
# into a file instead), nothing plays, nothing is printed, and the status is 0.
for variant in "no player|$tools" "no sound device|$players_without_device:$tools"; do
  label=${variant%%|*}
  rm -f "$log"/*
  cmod "${variant#*|}" 'music\intro.mod'
  status=$?
  sleep 0.3
  [ "$status" -eq 0 ] && [ ! -f "$log/started" ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ] \
    && pass "$label: nothing plays, silent, status 0" \
    || fail "$label: status $status, started: $(cat "$log/started" 2>/dev/null), printed: $(cat "$work/out" "$work/err")"
done

# 5. xmp's drivers are probed after cmodtsr has returned: the start returns while the probe has
# no answer, the song plays on the driver once it answers, and a stop that comes before the answer
# ends the start, so that no song plays afterwards.
rm -f "$log"/* "$work/returned"
(cmod "$players_slow_probe:$tools" 'r&b.mod'; touch "$work/returned") &
for _ in $(seq 1 30); do
  [ -f "$work/returned" ] && break
  sleep 0.1
done
[ -f "$work/returned" ] && [ ! -f "$log/started" ] && pass "the start returns while the drivers are probed" \
  || fail "the start waited for the probe (returned: $([ -f "$work/returned" ] && echo yes || echo no))"
touch "$log/release"
wait
pid=$(started_players)
[ "$(echo "$pid" | wc -w)" -eq 1 ] && tr '\n' ' ' < "$log/args.$pid" | grep -q -- "--driver slowcard .*R&B.MOD" \
  && pass "the song plays on the probed driver once it answers" \
  || fail "after the probe answered: players '$pid', $(cat "$log"/args.* 2>/dev/null | tr '\n' ' ')"
rm -f "$log/release"
cmod "$players_slow_probe:$tools" "don't.mod"
cmod "$players_slow_probe:$tools"
started=$(wc -l < "$log/started")
touch "$log/release"
sleep 0.5
all_gone && [ "$(wc -l < "$log/started")" -eq "$started" ] && pass "a stop during the probe leaves no song playing" \
  || fail "a stop during the probe: still running: $(live_processes); started: $(cat "$log/started")"

# 6. The record names a process that is no player of ours: it is left alone, whether the record
# holds a start time that is not the process's (its id was given to it after the player ended) or,
# as an earlier cmodtsr wrote it, the id alone of a process without our state in its environment.
# Such a process with our state in its environment is an earlier cmodtsr's player and is stopped.
record=$run_dir/cmodtsr-$(id -u)/player
for variant in "other start time|other|1" "id alone|other|" "id alone, our state|ours|"; do
  label=${variant%%|*}
  rest=${variant#*|}
  whose=${rest%%|*}
  if [ "$whose" = ours ]; then
    CMODTSR_STATE=$record sleep 30 &
  else
    sleep 30 &
  fi
  stranger=$!
  echo "$stranger sleep 30" >> "$log.all"
  if [ -n "${rest#*|}" ]; then
    echo "$stranger 1" > "$record"
  else
    echo "$stranger" > "$record"
  fi
  cmod "$with_player"
  sleep 0.1
  if [ "$whose" = ours ]; then
    running "$stranger" "sleep 30" && fail "$label: the earlier player was not stopped" || pass "$label: stopped"
  else
    running "$stranger" "sleep 30" && pass "$label: left alone" || fail "$label: process $stranger was stopped"
  fi
  kill "$stranger" 2>/dev/null
  wait "$stranger" 2>/dev/null
done

# 7. The player holds no descriptor that its caller left open.
cmod "$with_player" 'r&b.mod' 7> "$work/caller-file"
pid=$(started_players)
held=
for fd in /proc/"$pid"/fd/*; do
  [ "$fd" -ef "$work/caller-file" ] && held="$held ${fd##*/}"
done
[ -n "$pid" ] && [ -z "$held" ] && pass "the player holds none of its caller's descriptors" \
  || fail "player '$pid' holds its caller's file on descriptor(s)$held"
cmod "$with_player"

[ "$failures" -eq 0 ] && echo "all cmodtsr tests passed"
exit $((failures > 0))
