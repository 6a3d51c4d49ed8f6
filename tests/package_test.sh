#!/bin/sh
# cpack -G DEB from the build: the package holds the reader, its music player, the manual, the
# manual page and the bash completion, declares ncurses and recommends xmp and cups-client; unpacked
# into a scratch root (dpkg -x), its pxread runs. Skipped (77) without the dpkg tools.
# Usage: package_test.sh BUILD_DIR
build=$1
for tool in cpack dpkg-deb; do
  command -v $tool >/dev/null 2>&1 || { echo "no $tool: the package is not built (install dpkg-dev)"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$scratch/out") > "$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
set -- "$scratch"/out/pxread_*.deb
[ -f "$1" ] || { cat "$scratch/cpack.log"; echo "FAIL: no pxread_*.deb made"; exit 1; }
deb=$1
echo "ok: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "$depends" | grep -q 'libncursesw6' && echo "ok: Depends: $depends" || fail "Depends names no ncurses: '$depends'"
[ "$recommends" = "xmp, cups-client" ] && echo "ok: Recommends: $recommends" || fail "Recommends: '$recommends'"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/pxread usr/bin/cmodtsr; do
  [ -x "$root/$file" ] && echo "ok: $file" || fail "$file missing or not executable"
done
for file in usr/share/doc/pxread/PXREAD.DOC usr/share/man/man1/pxread.1 usr/share/bash-completion/completions/pxread; do
  [ -s "$root/$file" ] && echo "ok: $file" || fail "$file missing"
done
version=$("$root/usr/bin/pxread" --version)
[ "$version" = "Pelliwax Reader v1.40" ] && echo "ok: the packaged pxread runs" || fail "packaged pxread --version: '$version'"
exit $((failures > 0))
