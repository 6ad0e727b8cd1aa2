#!/usr/bin/env bash
# Times tx3view on the conversion of a generated drawing of N MB (default
# 100): the size of the SVG and the median wall time of ROUNDS runs (default
# 5), the conversion itself not counted.
# Usage: bench/view_bench.sh [MB] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
size="${1:-100}"
build="$PWD/${2:-build}"
rounds="${ROUNDS:-5}"
for tool in "$build/tarnex" "$build/tx3view" "$build/bench/gen_dxf"; do
  [ -x "$tool" ] || { echo "build first: cmake -S . -B build && cmake --build build -j 6" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/gen_dxf" --size "$size" big.dxf >/dev/null 2>&1
"$build/tarnex" big.dxf >/dev/null 2>&1
times=()
for _ in $(seq "$rounds"); do
  start=$(date +%s%N)
  "$build/tx3view" BIG.TX3 -o big.svg 2>notes.txt
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (rounds + 1) / 2 ))p")
echo "drawing: $(du -m big.dxf | cut -f1) MB, TX3 files: $(ls ./*.TX3 | wc -l), $(cat ./*.TX3 | wc -c | awk '{printf "%.0f", $1 / 1048576}') MB"
echo "tx3view: $(wc -c <big.svg | awk '{printf "%.1f", $1 / 1048576}') MB of SVG in ${median} ms (median of $rounds: ${times[*]})"
sed 's/^/  /' notes.txt
