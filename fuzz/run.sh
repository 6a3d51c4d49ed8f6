#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer program for a bounded time, one after another.
# Usage: fuzz/run.sh [seconds-per-target [target ...]]   (default 60 s, every target)
#
# Each target keeps its corpus in build/fuzz/corpus/<target>, seeded from samples/ and
# tests/fixtures; inputs that break a property land in build/fuzz/artifacts/<target>/. Copy one
# into tests/fixtures/fuzz/<target>/ to keep it as a regression fixture. Exits 1 when a target
# found something, 0 (with a message) when there is no clang with libFuzzer to build with.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(configuration discovery index articles line_input reader keys text_search)

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ not found; the fuzz targets are skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2> "$probe/log"; then
  echo "fuzz/run.sh: clang++ cannot link libFuzzer programs (is the compiler runtime, libclang-rt, installed?);" \
       "the fuzz targets are skipped"
  sed 's/^/  /' "$probe/log" | head -5
  exit 0
fi

# Few cores, and other builds may run beside this one.
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "${PXREAD_FUZZ_JOBS:-4}"

build=$root/build/fuzz
# The entries make a temporary directory per input; they stay inside the build tree.
export TMPDIR=$build/tmp
mkdir -p "$TMPDIR"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

options_for() {
  case "$1" in
    configuration) echo "-dict=fuzz/dict/configuration.dict -max_len=8192" ;;
    discovery | index) echo "-dict=fuzz/dict/issue.dict" ;;
    articles | text_search) echo "-dict=fuzz/dict/issue.dict -max_len=16384" ;;
    line_input | reader) echo "-max_len=4096" ;;
    keys) echo "-dict=fuzz/dict/keys.dict -max_len=4096" ;;
  esac
}

seeds_for() {
  local dirs=()
  case "$1" in
    configuration | discovery | index | articles | text_search) dirs+=(samples tests/fixtures/hostile) ;;
  esac
  dirs+=("tests/fixtures/fuzz/$1")
  for d in "${dirs[@]}"; do [ -d "$d" ] && echo "$d"; done
}

failed=()
for t in "${targets[@]}"; do
  program=$build/fuzz/fuzz_$t
  [ -x "$program" ] || { echo "fuzz/run.sh: no fuzz target $t"; failed+=("$t"); continue; }
  corpus=$build/corpus/$t
  artifacts=$build/artifacts/$t
  log=$build/logs/$t.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  # shellcheck disable=SC2046
  # PXREAD_FUZZ_SEED fixes libFuzzer's random seed, so that a short run does the same inputs first
  # every time (0, the default, takes a new seed each run).
  if "$program" -max_total_time="$seconds" -seed="${PXREAD_FUZZ_SEED:-0}" -timeout=30 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" \
       $(options_for "$t") "$corpus" $(seeds_for "$t") > "$log" 2>&1; then
    status=ok
  else
    status=FOUND
    failed+=("$t")
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  printf '%-14s %s  %s s, %s executions (%s/s), %s, corpus %s files\n' "$t" "$status" "$seconds" "${runs:-?}" \
    "${speed:-?}" "${cov:-cov: ?}" "$(ls "$corpus" | wc -l)"
  if [ "$status" != ok ]; then
    grep -E 'broken:|exception left|ERROR: (AddressSanitizer|libFuzzer)|runtime error|SUMMARY|Test unit written' "$log" \
      | sed 's/^/    /' | head -20
    echo "    full log: $log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: found something in: ${failed[*]}"
  exit 1
fi
