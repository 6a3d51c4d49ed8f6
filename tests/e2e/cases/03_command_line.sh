#!/usr/bin/env bash
# The command line: --version and --help print and end with status 0, also without a
# terminal; an unknown option, a stray word and a missing directory are refused on standard error
# with status 2; a directory named on the line is read as if the reader had been started there.
# Usage: 03_command_line.sh PXREAD SAMPLES_DIR
# shellcheck source=../case.sh
. "$(dirname "$0")/../case.sh"

out=$("$pxread" --version 2> "$work/version.err"); status=$?
[ "$out" = "Pelliwax Reader v1.40" ] && [ "$status" -eq 0 ] && [ ! -s "$work/version.err" ] \
  && pass "--version: the title, status 0" || fail "--version: '$out', status $status"
out=$("$pxread" --help 2> "$work/help.err"); status=$?
echo "$out" | head -n 1 | grep -q '^Usage: pxread \[DIRECTORY\]$' && [ "$status" -eq 0 ] && [ ! -s "$work/help.err" ] \
  && pass "--help: the usage on standard output, status 0" || fail "--help: '$out', status $status"
# A usage error is told in one line, with a second that points to --help.
for refused in "--bogus|unknown option --bogus" "--version extra|--version takes no other arguments" \
  "one two|only one directory can be named"; do
  words=${refused%%|*}
  # shellcheck disable=SC2086 # the words are split on purpose
  "$pxread" $words > "$work/refused.out" 2> "$work/refused.err"; status=$?
  expected=$(printf 'pxread: %s\nTry '"'"'pxread --help'"'"' for more information.' "${refused#*|}")
  [ "$status" -eq 2 ] && [ ! -s "$work/refused.out" ] && [ "$(cat "$work/refused.err")" = "$expected" ] \
    && pass "pxread $words: refused in two lines on standard error, status 2" \
    || fail "pxread $words: status $status, out '$(cat "$work/refused.out")', err '$(cat "$work/refused.err")'"
done
"$pxread" "$work/no such dir" > "$work/nodir.out" 2> "$work/nodir.err"; status=$?
[ "$status" -eq 2 ] && [ ! -s "$work/nodir.out" ] && [ "$(wc -l < "$work/nodir.err")" -eq 1 ] \
  && grep -q "no such dir" "$work/nodir.err" && pass "missing directory: one line on standard error, status 2" \
  || fail "missing directory: status $status, err '$(cat "$work/nodir.err")'"
if ls "$samples"/PELLIWAX.* >/dev/null 2>&1; then
  coll=$(sample_collection collection)
  empty="$work/empty"
  mkdir -p "$empty"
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

finish
