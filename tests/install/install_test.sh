#!/usr/bin/env bash
# The installed tree: `cmake --install` into a temporary prefix puts the tools,
# man pages, bash completion and documents in place; the installed tarnex
# converts the example, the installed tarnex-batch finds the tarnex beside it,
# and the completion completes.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION TOOLS   (TOOLS: comma-separated)
set -euo pipefail
build="$1" source="$2" version="$3" tools="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"

expected=(bin/tarnex-batch share/man/man1/tarnex-batch.1
  share/bash-completion/completions/tarnex share/bash-completion/completions/tarnex-batch
  share/doc/tarnex/README.md share/doc/tarnex/LICENSE share/doc/tarnex/CHANGELOG.md)
IFS=, read -r -a tool_list <<<"$tools"
for tool in "${tool_list[@]}"; do expected+=("bin/$tool" "share/man/man1/$tool.1"); done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
for tool in "${tool_list[@]}" tarnex-batch; do
  [ -x "$prefix/bin/$tool" ] || fail "bin/$tool is not executable"
done
# Nothing but what is listed above.
installed="$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
listed="$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)"
[ "$installed" = "$listed" ] || fail "installed files differ from the list:
$(diff <(echo "$listed") <(echo "$installed") || true)"

# The installed converter, on a copy of the example, with nothing else on the PATH.
mkdir "$work/run"
cp "$source/examples/house.dxf" "$work/run/"
export PATH=/usr/bin:/bin
[ "$("$prefix/bin/tarnex" --version)" = "tarnex $version" ] || fail "--version does not say tarnex $version"
(cd "$work/run" && "$prefix/bin/tarnex" house.dxf >stdout 2>stderr) || fail "installed tarnex failed: $(cat "$work/run/stderr")"
"$prefix/bin/tx3check" "$work/run/HOUSE.TX3" || fail "tx3check refuses the installed tarnex's HOUSE.TX3"

# tarnex-batch runs the tarnex installed beside it.
unset TARNEX
(cd "$work/run" && "$prefix/bin/tarnex-batch" -j 1 -o batch house.dxf >table) || fail "installed tarnex-batch failed"
cmp -s "$work/run/HOUSE.TX3" "$work/run/batch/house/HOUSE.TX3" || fail "tarnex-batch's HOUSE.TX3 differs"

# The completion: the symbol file after -s, modifiers before the input name,
# --help and --version only as the first word, nothing after the input name.
touch "$work/run/FONT.DT3"
complete_words() {  # the words of the line to complete, the last one being completed
  (cd "$work/run" && bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    if [ "$1" = tarnex ]; then _tarnex; else _tarnex_batch; fi
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' \
    complete "$prefix/share/bash-completion/completions/tarnex" "$@")
}
check_completion() {  # expected, words...
  local want="$1" got
  shift
  got="$(complete_words "$@")"
  [ "$got" = "$want" ] || fail "completion of [$*]: [$got], not [$want]"
}
check_completion "FONT.DT3 " tarnex -s ""
check_completion "--extended --help --version " tarnex --
check_completion "--extended " tarnex -t 1 --e
check_completion "batch house.dxf " tarnex ""
check_completion " " tarnex house.dxf ""
check_completion "-- -j -o " tarnex-batch -
check_completion "--extended " tarnex-batch -- --ex
echo "install_test: ${#expected[@]} files installed, the example converted"
