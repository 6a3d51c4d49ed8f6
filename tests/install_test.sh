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
for file in share/doc/pxread/PXREAD.DOC share/man/man1/pxread.1 share/bash-completion/completions/pxread; do
  [ -s "$prefix/$file" ] && echo "ok: $file" || fail "$file missing"
done

# The installed reader is stripped, unless the build was configured to keep its symbols for a
# packager (PXREAD_INSTALL_STRIP=OFF); an install run that asks to strip is obeyed either way.
has_symbols() { readelf -S -W "$1" | grep -qE ' \.(symtab|debug_[a-z_]+) '; }
if command -v readelf >/dev/null 2>&1; then
  keep=$(sed -n 's/^PXREAD_INSTALL_STRIP:BOOL=//p' "$build/CMakeCache.txt")
  if [ "$keep" = OFF ]; then
    has_symbols "$prefix/bin/pxread" && echo "ok: bin/pxread keeps its symbols (PXREAD_INSTALL_STRIP=OFF)" \
      || fail "bin/pxread was stripped although PXREAD_INSTALL_STRIP is OFF"
  else
    has_symbols "$prefix/bin/pxread" && fail "bin/pxread is installed with symbols or debugging information:" \
      "$(readelf -S -W "$prefix/bin/pxread" | grep -oE '\.(symtab|debug_[a-z_]+)' | tr '\n' ' ')" \
      || echo "ok: bin/pxread is stripped ($(wc -c < "$prefix/bin/pxread") bytes)"
  fi
  # make install/strip and cmake --install --strip run the script with CMAKE_INSTALL_DO_STRIP=1;
  # a run with 0 keeps everything.
  for choice in 0 1; do
    again=$(mktemp -d)
    cmake -DCMAKE_INSTALL_PREFIX="$again" -DCMAKE_INSTALL_DO_STRIP=$choice -P "$build/cmake_install.cmake" >/dev/null 2>&1
    if has_symbols "$again/bin/pxread"; then got=0; else got=1; fi
    [ "$got" = "$choice" ] && echo "ok: an install with CMAKE_INSTALL_DO_STRIP=$choice is obeyed" \
      || fail "an install with CMAKE_INSTALL_DO_STRIP=$choice: $(readelf -S -W "$again/bin/pxread" 2>&1 | grep -cE '\.(symtab|debug_)') symbol or debugging sections"
    rm -rf "$again"
  done
else
  echo "no readelf: whether bin/pxread is stripped is not checked"
fi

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
