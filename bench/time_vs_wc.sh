#!/usr/bin/env bash
# Times whole conversions of generated drawings and prints the figures of the
# README's Performance section:
#   - a conversion of an N MB drawing (default 100) against `wc -l` on the same
#     file, standard error to a file, best of five runs each (shared machines
#     are noisy: the best run is the one least disturbed);
#   - the merging worst case (30,000 distinct points in one part) with -t 0.01
#     against -t -1;
#   - the growth of the time with the drawing's size (exponent of a log-log fit);
#   - the peak memory of the largest conversion against its input size.
# Usage: bench/time_vs_wc.sh [MB] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
size="${1:-100}"
build="${2:-build}"
tarnex="$PWD/$build/tarnex"
gen="$PWD/$build/bench/gen_dxf"
[ -x "$tarnex" ] && [ -x "$gen" ] || { echo "build first: cmake -S . -B $build && cmake --build $build -j" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Best wall-clock time of RUNS (default 5) runs of a command, in seconds.
best_of() {
  local best=""
  for _ in $(seq "${RUNS:-5}"); do
    local start end t
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$work/stderr.txt"
    end=$(date +%s%N)
    t=$(( end - start ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

"$gen" --size "$size" big.dxf >/dev/null 2>&1
cat big.dxf >/dev/null  # into the page cache, for both commands alike
t_wc=$(best_of wc -l big.dxf)
t_tx=$(best_of "$tarnex" big.dxf)
bytes=$(stat -c %s big.dxf)
echo "conversion of $size MB: ${t_tx} s, wc -l: ${t_wc} s, ratio $(awk -v a="$t_tx" -v b="$t_wc" 'BEGIN { printf "%.1f", a / b }')x," \
     "$(awk -v b="$bytes" -v t="$t_tx" 'BEGIN { printf "%.0f", b / t / 1e6 }') MB/s"

peak_kb=$(/usr/bin/time -f %M "$tarnex" big.dxf 2>&1 >/dev/null | tail -1)
echo "peak memory: $(( peak_kb / 1024 )) MiB for $(( bytes / 1048576 )) MiB of input"

"$gen" --merge-worst merge.dxf >/dev/null 2>&1
repeat10() { for _ in 1 2 3 4 5 6 7 8 9 10; do "$@" >/dev/null 2>&1; done; }
t_merge=$(RUNS=9 best_of repeat10 "$tarnex" -t 0.01 merge.dxf)
t_plain=$(RUNS=9 best_of repeat10 "$tarnex" -t -1 merge.dxf)
echo "merging worst case (10 runs): -t 0.01 ${t_merge} s, -t -1 ${t_plain} s, ratio $(awk -v a="$t_merge" -v b="$t_plain" 'BEGIN { printf "%.2f", a / b }')"

fit=""
for mb in 10 20 40 80; do
  "$gen" --size "$mb" s.dxf >/dev/null 2>&1
  t=$(best_of "$tarnex" s.dxf)
  n=$(grep -c -x '  0' s.dxf || true)
  fit="$fit $n $t"
  echo "  $mb MB: $n entities and other code-0 groups, $t s"
done
echo "$fit" | awk '{ n = NF / 2; for (i = 0; i < n; i++) { x = log($(2*i+1)); y = log($(2*i+2)); sx += x; sy += y; sxx += x*x; sxy += x*y }
                     printf "time grows as entities^%.2f\n", (n*sxy - sx*sy) / (n*sxx - sx*sx) }'
