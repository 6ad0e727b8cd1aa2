#!/usr/bin/env bash
# Times two tarnex binaries against each other and against the floor, run in
# turn in every round on both generated drawings, standard error to a file:
# the medians, each against the floor, and the second against the first.
# Usage: bench/before_after.sh BEFORE_TARNEX AFTER_TARNEX [MB] [build folder]
# ROUNDS sets the rounds (default 11).
set -euo pipefail
before="$(realpath "$1")"
after="$(realpath "$2")"
cd "$(dirname "$0")/.."
size="${3:-100}"
build="${4:-build}"
rounds="${ROUNDS:-11}"
bench="$PWD/$build/bench"
for tool in "$before" "$after" "$bench/gen_dxf" "$bench/gen_survey" "$bench/floor"; do
  [ -x "$tool" ] || { echo "not found: $tool (build first: cmake -S . -B $build && cmake --build $build -j)" >&2; exit 1; }
done
. "$PWD/bench/common.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# One run, standard output thrown away, standard error to a file.
quiet() { "$@" >/dev/null 2>"$work/stderr.txt"; }

for gen in gen_dxf gen_survey; do
  "$bench/$gen" --size "$size" big.dxf >/dev/null 2>&1
  "$after" big.dxf >/dev/null 2>"$work/stderr.txt"
  err_bytes=$(stat -c %s "$work/stderr.txt")
  floor_outputs
  cat big.dxf >/dev/null
  tf=() tb=() ta=()
  for _ in $(seq "$rounds"); do
    tf+=("$(time_once quiet "$bench/floor" big.dxf "$err_bytes" "${outputs[@]}")")
    tb+=("$(time_once quiet "$before" big.dxf)")
    ta+=("$(time_once quiet "$after" big.dxf)")
  done
  awk -v f="$(median "${tf[@]}")" -v b="$(median "${tb[@]}")" -v a="$(median "${ta[@]}")" -v gen="$gen" -v n="$rounds" \
    'BEGIN { printf "%s, medians of %d rounds: floor %.3f s, before %.3f s (%.2fx floor), after %.3f s (%.2fx floor), after : before %.2f\n",
             gen, n, f, b, b / f, a, a / f, a / b }'
  rm -f ./*.TX3 floor-* big.dxf
done
