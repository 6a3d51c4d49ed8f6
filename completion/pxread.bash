# bash completion for pxread: the options, the issue numbers of the collection in the current
# directory after --toc and --cat, the article numbers of that issue after --cat ISSUE, nothing
# for the phrase of --grep, and directories for the last word. Needs nothing but bash (no bash-completion functions); installed
# as share/bash-completion/completions/pxread, where bash-completion loads it on demand.

_pxread_words() {
  # The first field of each line a mode prints; a number of "-" (an issue whose file has no
  # number for an extension) is left out.
  "$@" --color=never 2>/dev/null | while IFS=$'\t' read -r number _; do
    [ "$number" != - ] && printf '%s\n' "$number"
  done
}

_pxread() {
  local cur=${COMP_WORDS[COMP_CWORD]} program=${COMP_WORDS[0]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local mode= operands=0 word k issue=
  # bash splits "--color=always" at "=" into "--color", "=" and "always" (COMP_WORDBREAKS).
  for ((k = 1; k < COMP_CWORD; k++)); do
    word=${COMP_WORDS[k]}
    case $word in
      --list | --toc | --cat | --grep) mode=$word ;;
      = | -*) ;;
      *)
        [[ ${COMP_WORDS[k - 1]} == = ]] && continue
        [[ $operands -eq 0 ]] && issue=$word
        operands=$((operands + 1))
        ;;
    esac
  done
  COMPREPLY=()
  if [[ $cur == = && $prev == --color ]]; then
    COMPREPLY=(auto always never)
    return
  fi
  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --color ]]; then
    COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--list --toc --cat --grep --color=auto --color=always --color=never --mouse --help --version' -- "$cur"))
    return
  fi
  local words=
  if [[ $mode == --grep && $operands -eq 0 ]]; then
    # A phrase of the user's own: nothing to offer.
    return
  elif [[ ($mode == --toc || $mode == --cat) && $operands -eq 0 ]]; then
    words=$(_pxread_words "$program" --list)
  elif [[ $mode == --cat && $operands -eq 1 ]]; then
    words=$(_pxread_words "$program" --toc "$issue")
  else
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -W "$words" -- "$cur"))
}

complete -F _pxread pxread
