#!/bin/sh
# The sample songs: the committed files are what tools/make_songs.py writes, they are modules a
# player loads (checked with xmp where it is installed), and every song the sample PXREAD.CFG
# names is one of them.
# Usage: songs_test.sh SOURCE_DIR
source_dir=$1
failures=0
# The keys are read in any case, the value after the "=" and its leading blanks; the song is its
# first word. The player finds the file in any case, so the name is matched so too.
named=0
for song in $(tr -d '\r' < "$source_dir/samples/PXREAD.CFG" | sed -n 's/^[Mm][Uu][Ss][Ii][Cc][1-4]= *\([^ ]*\).*/\1/p'); do
  named=$((named + 1))
  if ls "$source_dir/samples" | grep -qixF -- "$song"; then
    echo "ok: samples/PXREAD.CFG names $song, which samples/ holds"
  else
    echo "FAIL: samples/PXREAD.CFG names $song, which samples/ lacks"
    failures=$((failures + 1))
  fi
done
[ "$named" -gt 0 ] || { echo "FAIL: samples/PXREAD.CFG names no song"; failures=$((failures + 1)); }

command -v python3 >/dev/null 2>&1 || { echo "skipped: no python3"; exit $((failures > 0 ? 1 : 77)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$source_dir/tools/make_songs.py" "$work" || exit 1
for song in intro.mod LANTERN.MOD frostbit.mod; do
  if cmp -s "$work/$song" "$source_dir/samples/$song"; then
    echo "ok: $song is what the generator writes"
  else
    echo "FAIL: samples/$song differs from the generator's output (run tools/make_songs.py)"
    failures=$((failures + 1))
  fi
  signature=$(dd if="$work/$song" bs=1 skip=1080 count=4 2>/dev/null)
  [ "$signature" = "M.K." ] || { echo "FAIL: $song: signature '$signature'"; failures=$((failures + 1)); }
  if command -v xmp >/dev/null 2>&1; then
    # xmp ends with status 0 also when it cannot read a file; what it says tells.
    if xmp --load-only "$work/$song" 2>&1 | grep -q '^Module type *: Protracker M\.K\.'; then
      echo "ok: xmp loads $song as a 4-channel module"
    else
      echo "FAIL: xmp does not load $song"
      failures=$((failures + 1))
    fi
  fi
done
exit $((failures > 0))
