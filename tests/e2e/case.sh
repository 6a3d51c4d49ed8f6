# The start of every end-to-end case in cases/: the real pxread in a detached tmux server of
# 80 x 25, for what the headless tests cannot see (the terminal backend, keys, colours, child
# programs, the exit). Each case is a script of its own and a CTest test of its own, with its own
# scratch directory and tmux server, so the cases run side by side. A case sources this file with
# its arguments PXREAD SAMPLES_DIR and ends with `finish`.
# shellcheck shell=bash
set -u
pxread=$(realpath "$1")
samples=$(realpath "$2")
work=$(mktemp -d)
sessions=0
sock=""
failures=0

# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Ends the case: status 0 when no check failed.
finish() {
  [ "$failures" -eq 0 ] && echo "all checks of $(basename "$0" .sh) passed"
  exit $((failures > 0))
}
