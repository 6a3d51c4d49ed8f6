#!/usr/bin/env bash
# The bash completion, called as bash calls it (COMP_WORDS, COMP_CWORD) in the sample collection:
# the options, the issue numbers after --toc and --cat, the article numbers after --cat ISSUE,
# nothing for the phrase of --grep, directories otherwise. It needs no bash-completion functions.
# Usage: completion_test.sh PXREAD SAMPLES COMPLETION_FILE
pxread=$1 samples=$2 completion=$3
failures=0
# shellcheck source=/dev/null
source "$completion"
cd "$samples" || exit 1

# complete WORDS...: COMPREPLY after the last word, which is the one being completed.
complete_words() {
  COMP_WORDS=("$pxread" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _pxread
  echo "${COMPREPLY[*]}"
}
check() {
  local expected=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" = "$expected" ]; then
    echo "ok: [$*] -> $got"
  else
    echo "FAIL: [$*] gave '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

check "--toc" --t
check "--cat --color=auto --color=always --color=never" --c
check "87 88 92 101 150" --toc ""
check "101 150" --toc 1
check "87 88 92 101 150" --cat ""
check "1 2 3 4 5 6 7" --cat 88 ""
# bash hands "--color=always" over as three words.
check "1 2 3 4 5 6 7" --cat --color = always 88 ""
check "87 88 92 101 150" --color = never --toc ""
check "auto always never" --list --color =
check "always" --list --color = al
check "" --cat 99 ""
check "--grep" --g
check "--mouse" --m
check "" --cat 88 3 x
[ "$(complete_words --list "")" = "" ] && echo "ok: --list completes directories (none here)" \
  || { echo "FAIL: --list in a directory without subdirectories: $(complete_words --list "")"; failures=$((failures + 1)); }
cd .. && check "samples" --list sam
# The phrase of --grep is no directory; the word after it is.
check "" --grep sam
check "" --color = always --grep sam
check "samples" --grep "sysop mail" sam
exit $((failures > 0))
