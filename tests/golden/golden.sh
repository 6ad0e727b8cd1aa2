#!/usr/bin/env bash
# Golden test of the default conversion: every drawing of the corpus and of
# examples/ is converted three ways (no modifier, "-t 0.01", "-s FONT.DT3"),
# and the SHA-256 of every file written, of standard output, of standard error
# and the exit status are compared with the table beside this script.
#
#   golden.sh check  TARNEX [CORPUS]   compare; names every drawing, run and output that differs
#   golden.sh update TARNEX [CORPUS]   rewrite the table (only for a deliberate change of output)
#
# CORPUS defaults to ../shared/corpus beside the source tree.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
mode="${1:?usage: golden.sh check|update TARNEX [CORPUS]}"
tarnex="$(realpath "${2:?usage: golden.sh check|update TARNEX [CORPUS]}")"
corpus="${3:-${TARNEX_CORPUS:-$root/../shared/corpus}}"
table="$here/golden_table.txt"

if [ ! -d "$corpus" ]; then
  echo "golden: corpus folder $corpus not found" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

runs=("plain:" "tol:-t 0.01" "font:-s FONT.DT3")

emit() {
  local drawing="$1" path="$2" name run args dir f
  name="$(basename "$path")"
  for run in "${runs[@]}"; do
    args="${run#*:}"
    dir="$work/$drawing/${run%%:*}"
    mkdir -p "$dir"
    cp "$path" "$dir/$name"
    local rc=0
    # shellcheck disable=SC2086
    (cd "$dir" && "$tarnex" $args "$name" >"$dir/.stdout" 2>"$dir/.stderr" </dev/null) || rc=$?
    printf '%s\t%s\tstatus\t%s\n' "$drawing" "${run%%:*}" "$rc"
    for f in .stdout .stderr; do
      printf '%s\t%s\t%s\t%s\n' "$drawing" "${run%%:*}" "${f#.}" "$(sha256sum <"$dir/$f" | cut -d' ' -f1)"
    done
    (cd "$dir" && find . -type f ! -name "$name" ! -name .stdout ! -name .stderr | LC_ALL=C sort) |
      while read -r f; do
        printf '%s\t%s\tfile %s\t%s\n' "$drawing" "${run%%:*}" "${f#./}" "$(sha256sum <"$dir/$f" | cut -d' ' -f1)"
      done
    rm -rf "$dir"
  done
}

{
  for path in "$root"/examples/*.dxf; do emit "examples/$(basename "$path")" "$path"; done
  for path in "$corpus"/*.dxf; do emit "corpus/$(basename "$path")" "$path"; done
} >"$work/now.txt"

case "$mode" in
  update)
    cp "$work/now.txt" "$table"
    echo "golden: table rewritten with $(wc -l <"$table") lines"
    ;;
  check)
    if diff <(LC_ALL=C sort "$table") <(LC_ALL=C sort "$work/now.txt") >"$work/diff.txt"; then
      echo "golden: $(wc -l <"$table") outputs as in the table"
    else
      echo "golden: outputs differ from the table (< table, > this build):" >&2
      grep '^[<>]' "$work/diff.txt" >&2
      exit 1
    fi
    ;;
  *)
    echo "golden: unknown mode $mode" >&2
    exit 2
    ;;
esac
