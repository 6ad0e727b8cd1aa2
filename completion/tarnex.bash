# bash completion for tarnex and tarnex-batch (installed under both names).

# Words that complete the current one: the matching entries of `compgen`.
_tarnex_reply() {
  mapfile -t COMPREPLY < <(compgen "$@")
}

# Drawings: .dxf/.DXF files and folders (to go into).
_tarnex_drawings() {
  mapfile -t COMPREPLY < <(compgen -d -- "$1"; compgen -f -X '!*.[dD][xX][fF]' -- "$1")
}

_tarnex() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
  COMPREPLY=()
  case "$prev" in
    -t) return ;;                                         # a number
    -s) _tarnex_reply -f -X '!*.[dD][tT]3' -- "$cur"; return ;;  # the symbol file
  esac
  # Modifiers only before the input name; --help and --version only alone.
  local i named=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      -t | -s) ((i++)) ;;
      -*) ;;
      *) named=1 ;;
    esac
  done
  if [ "$named" = 0 ] && [[ "$cur" == -* ]]; then
    local words="-t -s --extended"
    [ "$COMP_CWORD" = 1 ] && words="$words --help --version"
    _tarnex_reply -W "$words" -- "$cur"
    return
  fi
  [ "$named" = 0 ] && _tarnex_drawings "$cur"  # after the input name: any output name
}

_tarnex_batch() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
  COMPREPLY=()
  case "$prev" in
    -j) return ;;
    -o) _tarnex_reply -d -- "$cur"; return ;;
    -s) _tarnex_reply -f -X '!*.[dD][tT]3' -- "$cur"; return ;;
    -t) return ;;
  esac
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [ "${COMP_WORDS[i]}" = "--" ]; then
      if [[ "$cur" == -* ]]; then _tarnex_reply -W "-t -s --extended --" -- "$cur"; else _tarnex_drawings "$cur"; fi
      return
    fi
  done
  if [[ "$cur" == -* ]]; then
    _tarnex_reply -W "-j -o --" -- "$cur"
  else
    _tarnex_drawings "$cur"
  fi
}

complete -o filenames -F _tarnex tarnex
complete -o filenames -F _tarnex_batch tarnex-batch
