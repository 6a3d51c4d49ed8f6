#!/bin/sh
# cmake --install into a fresh prefix: the reader, its music player, the manual and the manual
# page land where users look for them, the installed reader runs, and the page renders without
# a warning.
# Usage: install_test.sh BUILD_DIR
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"
for file in bin/pxread bin/cmodtsr; do
  [ -f "$prefix/$file" ] && [ -x "$prefix/$file" ] && echo "ok: $file, executable" || fail "$file missing or not executable"
done
for file in share/doc/pxread/PXREAD.DOC share/man/man1/pxread.1; do
  [ -s "$prefix/$file" ] && echo "ok: $file" || fail "$file missing"
done

version=$("$prefix/bin/pxread" --version)
[ "$version" = "Pelliwax Reader v1.40" ] && echo "ok: the installed pxread runs" || fail "installed pxread --version: '$version'"

# The manual is plain text of 80 columns at most.
long=$(awk 'length > 80' "$prefix/share/doc/pxread/PXREAD.DOC" | wc -l)
[ "$long" -eq 0 ] && echo "ok: PXREAD.DOC fits in 80 columns" || fail "PXREAD.DOC has $long lines wider than 80 columns"

page=$prefix/share/man/man1/pxread.1
if command -v man >/dev/null 2>&1; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
elif command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  rendered=$(groff -man -Tutf8 "$page" 2>/dev/null)
else
  echo "no man or groff: the page is not rendered"
  exit $((failures > 0))
fi
[ -z "$warnings" ] && echo "ok: pxread.1 renders without warnings" || fail "pxread.1: $warnings"
echo "$rendered" | grep -q 'EXIT STATUS' && echo "ok: pxread.1 renders its sections" || fail "pxread.1 rendered as: $rendered"
exit $((failures > 0))
