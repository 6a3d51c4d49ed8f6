#!/usr/bin/env bash
# pxread's printing modes (--list, --toc, --cat, --grep) as a script runs them: a table of invocations in
# the sample collection, each with its exit status, its standard output (a file of
# tests/fixtures/cli, or nothing) and the first line of its standard error; then a terminal as
# standard output, a pipe closed early, a collection read through PXREAD.CFG and one that cannot
# be read.
# Usage: print_modes_test.sh PXREAD SAMPLES FIXTURES
pxread=$1 samples=$2 fixtures=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect NAME STATUS OUTPUT ERROR -- COMMAND...: OUTPUT is a fixture file name, or "-" for none;
# ERROR the first line of standard error ("" for none).
expect() {
  local name=$1 status=$2 output=$3 error=$4
  shift 5
  "$@" > "$scratch/out" 2> "$scratch/err"
  local got=$?
  local problems=()
  [ "$got" = "$status" ] || problems+=("status $got, expected $status")
  if [ "$output" = - ]; then
    [ -s "$scratch/out" ] && problems+=("printed $(wc -c < "$scratch/out") bytes, expected nothing")
  elif ! cmp -s "$scratch/out" "$fixtures/$output"; then
    problems+=("output differs from $output: $(diff "$fixtures/$output" "$scratch/out" | head -5)")
  fi
  local first
  first=$(head -n 1 "$scratch/err")
  [ "$first" = "$error" ] || problems+=("standard error '$first', expected '$error'")
  if [ ${#problems[@]} -eq 0 ]; then pass "$name"; else fail "$name: ${problems[*]}"; fi
}

cd "$samples" || exit 1
unset NO_COLOR
x=$pxread
# name                     status output                error                                                      command
expect list                  0 list.out              ""                                                     -- $x --list
expect list_colour           0 list.colour.out       ""                                                     -- $x --list --color=always
expect toc_number            0 toc_88.out            ""                                                     -- $x --toc 88
expect toc_zero_padded       0 toc_88.out            ""                                                     -- $x --toc 088
expect toc_file_name         0 toc_88.out            ""                                                     -- $x --toc pelliwax.088
expect toc_path              0 toc_88.out            ""                                                     -- $x --toc ./PELLIWAX.088
expect toc_colour            0 toc_88.colour.out     ""                                                     -- $x --color=always --toc 88
expect cat_number            0 cat_88_3.out          ""                                                     -- $x --cat 88 3
expect cat_title_phrase      0 cat_88_3.out          ""                                                     -- $x --cat 88 "FIVE trackers"
expect cat_marks_plain       0 cat_88_1.out          ""                                                     -- $x --cat 88 1 --color=never
expect cat_marks_colour      0 cat_88_1.colour.out   ""                                                     -- $x --cat 88 1 --color=always
expect cat_no_color_env      0 cat_88_1.out          ""                                                     -- env NO_COLOR=1 $x --cat 88 1
expect cat_always_over_env   0 cat_88_1.colour.out   ""                                                     -- env NO_COLOR=1 $x --cat 88 1 --color=always
expect cat_ratings_colour    0 cat_88_4.colour.out   ""                                                     -- $x --cat 88 4 --color=always
expect cat_headings_colour   0 cat_87_2.colour.out   ""                                                     -- $x --cat 87 2 --color=always
expect cat_cp437_glyphs      0 cat_101_2.out         ""                                                     -- $x --cat 101 2
expect cat_without_body      0 -                     ""                                                     -- $x --cat 88 2
expect grep_two_issues       0 grep_sysop.out        ""                                                     -- $x --grep sysop
expect grep_any_case         0 grep_sysop.out        ""                                                     -- $x --grep SySoP
expect grep_marks_colour     0 grep_sysop.colour.out ""                                                     -- $x --grep sysop --color=always
expect grep_heading_colour   0 grep_mix.colour.out   ""                                                     -- $x --color=always --grep mix
expect grep_rating_colour    0 grep_nearly.colour.out ""                                                    -- $x --grep nearly --color=always
expect grep_no_color_env     0 grep_sysop.out        ""                                                     -- env NO_COLOR=1 $x --grep sysop
expect grep_nothing          1 -                     ""                                                     -- $x --grep "no such phrase"
expect grep_across_mark      1 -                     ""                                                     -- $x --grep "one  portamento"
expect grep_with_mark        0 grep_portamento.out   ""                                                     -- $x --grep 'one `portamento'
expect grep_line_art         0 grep_box.out          ""                                                     -- $x --grep "│ owl station"
expect grep_no_such_glyph    1 -                     ""                                                     -- $x --grep "owl€"
expect grep_tab              1 -                     ""                                                     -- $x --grep $'channels\tmix'
expect grep_missing          2 -                     "pxread: --grep needs PHRASE"                          -- $x --grep
expect grep_empty            2 -                     "pxread: PHRASE is empty"                              -- $x --grep ""
expect no_issue              1 -                     "pxread: no issue 99 in the collection"                -- $x --toc 99
expect no_issue_name         1 -                     "pxread: no issue PELLIWAX.050 in the collection"      -- $x --cat PELLIWAX.050 1
expect no_article_number     1 -                     "pxread: issue 88 has no article 8"                    -- $x --cat 88 8
expect no_article_zero       1 -                     "pxread: issue 88 has no article 0"                    -- $x --cat 88 0
expect no_article_phrase     1 -                     "pxread: issue 88 has no article whose title holds \"zzz\"" -- $x --cat 88 zzz
expect missing_article       2 -                     "pxread: --cat needs ARTICLE"                          -- $x --cat 88
expect missing_issue         2 -                     "pxread: --toc needs ISSUE"                            -- $x --toc
expect two_modes             2 -                     "pxread: only one of --list, --toc, --cat and --grep can be given" -- $x --list --toc 88
expect bad_colour            2 -                     "pxread: unknown option --color=sometimes"             -- $x --list --color=sometimes
expect colour_without_mode   2 -                     "pxread: --color is for --list, --toc, --cat and --grep" -- $x --color=never
expect extra_word            2 -                     "pxread: only one directory can be named"              -- $x --toc 88 . extra
expect no_directory          2 -                     "pxread: cannot enter $scratch/none: No such file or directory" -- $x --list "$scratch/none"
[ -w /dev/full ] && expect output_fails 2 - "pxread: cannot write the output: No space left on device" -- sh -c "exec $x --list > /dev/full"
for answer in help version; do
  [ -w /dev/full ] && expect ${answer}_output_fails 2 - "pxread: cannot write the output: No space left on device" -- sh -c "exec $x --$answer > /dev/full"
done
mkdir "$scratch/empty"
expect empty_collection      1 -                     "pxread: No Pelliwax issues found in the specified path(s)." -- $x --list "$scratch/empty"
expect grep_empty_collection 1 -                     "pxread: No Pelliwax issues found in the specified path(s)." -- $x --grep x "$scratch/empty"
expect toc_empty_collection  1 -                     "pxread: No Pelliwax issues found in the specified path(s)." -- $x --toc 88 "$scratch/empty"
expect cat_empty_collection  1 -                     "pxread: No Pelliwax issues found in the specified path(s)." -- $x --cat 88 1 "$scratch/empty"
(cd / && expect grep_directory_named 0 grep_sysop.out "" -- $x --grep sysop "$samples")

# Each line --grep prints is the line --cat prints at that article and line number.
mismatches=0 checked=0
while IFS= read -r found; do
  file=${found%%:*} rest=${found#*:}
  article=${rest%%:*} rest=${rest#*:}
  number=${rest%%:*} text=${rest#*:}
  shown=$scratch/cat_${file}_$article
  [ -f "$shown" ] || "$x" --cat "$file" "$article" > "$shown"
  [ "$(sed -n "${number}p" "$shown")" = "$text" ] || { mismatches=$((mismatches + 1)); echo "  differs: $found"; }
  checked=$((checked + 1))
done < <("$x" --grep " e")
[ "$checked" -gt 50 ] && [ "$mismatches" = 0 ] && pass "each of $checked lines of --grep is --cat's line at its number" \
  || fail "--grep against --cat: $mismatches of $checked lines differ"
(cd / && expect directory_named 0 cat_88_3.out "" -- $x --cat 88 3 "$samples")

# Standard output a terminal: colours unless --color=never or NO_COLOR (the pseudo-terminal
# turns each line end into CR LF).
if command -v script >/dev/null 2>&1; then
  on_terminal() { script -qec "$1" /dev/null | tr -d '\r'; }
  expect terminal_colour     0 cat_88_1.colour.out   "" -- on_terminal "$x --cat 88 1"
  expect terminal_never      0 cat_88_1.out          "" -- on_terminal "$x --cat 88 1 --color=never"
  expect terminal_no_color   0 cat_88_1.out          "" -- on_terminal "NO_COLOR=1 $x --cat 88 1"
  expect terminal_grep       0 grep_sysop.colour.out "" -- on_terminal "$x --grep sysop"
else
  echo "no script (util-linux): the terminal cases are not run"
fi

# A pipe whose reader has gone: the mode ends by SIGPIPE as cat does (status 141 in the shell),
# with nothing on standard error, also when the parent left SIGPIPE ignored.
for ignored in no yes; do
  (
    [ $ignored = yes ] && trap '' PIPE
    sleep 0.3
    exec "$x" --cat 101 2 2> "$scratch/pipe.err"
  ) | :
  status=${PIPESTATUS[0]}
  if [ "$status" = 141 ] && [ ! -s "$scratch/pipe.err" ]; then
    pass "closed pipe (SIGPIPE ignored: $ignored): status 141, quiet"
  else
    fail "closed pipe (SIGPIPE ignored: $ignored): status $status, standard error '$(cat "$scratch/pipe.err")'"
  fi
done
first=$("$x" --cat 101 2 | head -n 1)
[ "$first" = "$(head -n 1 "$fixtures/cat_101_2.out")" ] && pass "head -1 takes the first line" || fail "head -1: '$first'"
# --grep stops at the first line it cannot write, as grep does.
(
  sleep 0.3
  exec "$x" --grep " " 2> "$scratch/grep_pipe.err"
) | :
status=${PIPESTATUS[0]}
[ "$status" = 141 ] && [ ! -s "$scratch/grep_pipe.err" ] && pass "--grep into a closed pipe: status 141, quiet" \
  || fail "--grep into a closed pipe: status $status, standard error '$(cat "$scratch/grep_pipe.err")'"
first=$("$x" --grep sysop 2> "$scratch/grep_head.err" | head -1)
[ "$first" = "$(head -n 1 "$fixtures/grep_sysop.out")" ] && [ ! -s "$scratch/grep_head.err" ] \
  && pass "--grep | head -1 takes the first match, quietly" || fail "--grep | head -1: '$first' $(cat "$scratch/grep_head.err")"

# A collection through PXREAD.CFG: two search paths, the second of which accepts any PELLIWAX name.
# The songs play no part: one missing, one on a drive that is not there (which the full screen
# would report).
collection=$scratch/collection
mkdir -p "$collection/new" "$collection/old"
cp "$samples/PELLIWAX.092" "$collection/new/"
cp "$samples/PELLIWAX.050" "$samples/PELLIWAX.087" "$collection/old/"
cp "$samples/PELLIWAX.088" "$collection/"
printf 'PATH=new\\ old\\\r\nMUSIC1=nothing.mod\r\nMUSIC2=Q:\\gone.mod A song on no drive\r\n' > "$collection/PXREAD.CFG"
printf '92\tPELLIWAX.092\tPelliwax Issue 92\n50\tPELLIWAX.050\tPelliwax Issue 50\n87\tPELLIWAX.087\tPelliwax Issue 87\n' \
  > "$scratch/configured.out"
fixtures=$scratch expect configured_list 0 configured.out "" -- $x --list "$collection"
fixtures=$scratch expect configured_not_listed 1 - "pxread: no issue 88 in the collection" -- $x --toc 88 "$collection"
"$x" --cat 50 1 "$collection" > "$scratch/configured.cat"
(cd "$collection/old" && "$x" --cat 50 1 --color=never) > "$scratch/direct.cat" 2>&1
# PELLIWAX.050 is no issue of search path 1: in its own directory it is not found.
grep -q "no issue 50" "$scratch/direct.cat" && [ -s "$scratch/configured.cat" ] \
  && pass "an issue found only through PXREAD.CFG's second path prints" || fail "issue 50: $(cat "$scratch/configured.cat" "$scratch/direct.cat")"

# --grep through PXREAD.CFG: the issues of both search paths in the catalogue's order (issue 50
# only through the second), and not PELLIWAX.088, which no search path lists.
expect configured_grep 0 grep_configured.out "" -- $x --grep "the editor" "$collection"

# A collection that cannot be read: status 2 and the error. The file protection is ignored for
# root, so the case runs as nobody there.
unreadable=$scratch/unreadable
mkdir "$unreadable"
echo 'PATH=.\' > "$unreadable/PXREAD.CFG"
chmod 0 "$unreadable/PXREAD.CFG"
chmod 755 "$scratch" "$unreadable"
as=()
[ "$(id -u)" = 0 ] && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if [ "$(id -u)" != 0 ] || command -v setpriv >/dev/null 2>&1; then
  expect unreadable_configuration 2 - "pxread: cannot read the collection: Path/File access error (open input: PXREAD.CFG)" \
    -- "${as[@]}" $x --list "$unreadable"
  # An issue file that cannot be read is passed over by discovery, as the reader passes over it:
  # it is no issue of the collection, for --grep as for --list, and nothing is said about it.
  closed=$scratch/closed
  mkdir "$closed"
  cp "$samples/PELLIWAX.088" "$samples/PELLIWAX.101" "$closed/"
  chmod 0 "$closed/PELLIWAX.101"
  chmod 755 "$closed"
  head -n 1 "$fixtures/grep_sysop.out" > "$scratch/closed.out"
  fixtures=$scratch expect grep_unreadable_issue 0 closed.out "" -- "${as[@]}" $x --grep sysop "$closed"
else
  echo "root without setpriv: the unreadable collection is not tried"
fi
exit $((failures > 0))
