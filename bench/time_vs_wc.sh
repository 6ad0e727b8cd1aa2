#!/usr/bin/env bash
# Times whole conversions of generated drawings and prints the figures of the
# README's Performance section:
#   - for two drawings of N MB (default 100), one of bench/gen_dxf and one of
#     bench/gen_survey: the conversion with standard error to a file and to
#     /dev/null, against the floor (bench/floor: the same input read once, the
#     same bytes written, standard error in 64 KiB writes; and, in rounds of
#     their own beside it, the same floor with standard error in the
#     conversion's 1 MiB writes), `cat` and `wc -l`, run side by side in
#     ROUNDS rounds
#     (default 7); the median of every command and the ratios of the medians;
#   - the conversion on a pseudo-terminal (`script -q -c`) against the same
#     run with standard error to a file;
#   - the merging worst case (30,000 distinct points in one part) with -t 0.01
#     against -t -1;
#   - the growth of the time with the drawing's size (exponent of a log-log fit);
#   - the peak memory of both conversions against their input size.
# Usage: bench/time_vs_wc.sh [MB] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
size="${1:-100}"
build="${2:-build}"
rounds="${ROUNDS:-7}"
tarnex="$PWD/$build/tarnex"
bench="$PWD/$build/bench"
for tool in "$tarnex" "$bench/gen_dxf" "$bench/gen_survey" "$bench/floor"; do
  [ -x "$tool" ] || { echo "build first: cmake -S . -B $build && cmake --build $build -j" >&2; exit 1; }
done
. "$PWD/bench/common.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

tx_file() { "$tarnex" "$1" >/dev/null 2>"$work/stderr.txt"; }
tx_null() { "$tarnex" "$1" >/dev/null 2>/dev/null; }
tx_pty() { script -q -c "'$tarnex' '$1' >/dev/null" /dev/null >/dev/null; }
floor_run() { "$bench/floor" "$1" "$err_bytes" "${outputs[@]}" >/dev/null 2>"$work/stderr.txt"; }
floor_run_1m() { "$bench/floor" --err-write 1048576 "$1" "$err_bytes" "${outputs[@]}" >/dev/null 2>"$work/stderr.txt"; }

for gen in gen_dxf gen_survey; do
  mkdir -p "$work/$gen" && cd "$work/$gen"
  "$bench/$gen" --size "$size" big.dxf >/dev/null 2>&1
  bytes=$(stat -c %s big.dxf)
  # The sizes a conversion writes, for the floor.
  "$tarnex" big.dxf >/dev/null 2>"$work/stderr.txt"
  err_bytes=$(stat -c %s "$work/stderr.txt")
  floor_outputs
  out_bytes=$(cat ./*.TX3 | wc -c)
  cat big.dxf >/dev/null  # into the page cache, for every command alike
  declare -A t=()
  for _ in $(seq "$rounds"); do
    t[floor]+=" $(time_once floor_run big.dxf)"
    t[file]+=" $(time_once tx_file big.dxf)"
    t[null]+=" $(time_once tx_null big.dxf)"
    t[cat]+=" $(time_once sh -c 'cat big.dxf >/dev/null')"
    t[wc]+=" $(time_once sh -c 'wc -l big.dxf >/dev/null')"
    if command -v script >/dev/null; then t[pty]+=" $(time_once tx_pty big.dxf)"; fi
  done
  # The floor with standard error in the conversion's 1 MiB writes, against
  # the floor in rounds of their own, so that the rounds above stay as they
  # were (each command there follows the same ones as before).
  for _ in $(seq "$rounds"); do
    t[floor_64k]+=" $(time_once floor_run big.dxf)"
    t[floor_1m]+=" $(time_once floor_run_1m big.dxf)"
  done
  declare -A m=()
  for k in "${!t[@]}"; do m[$k]=$(median "${t[$k]}"); done
  echo "$gen, $((bytes / 1048576)) MiB in, $((out_bytes / 1048576)) MiB of TX3 and $((err_bytes / 1024)) KiB of standard error out; medians of $rounds rounds:"
  echo "  floor ${m[floor]} s, cat ${m[cat]} s, wc -l ${m[wc]} s"
  echo "  conversion, standard error to a file: ${m[file]} s = $(ratio "${m[file]}" "${m[floor]}")x floor," \
       "$(ratio "${m[file]}" "${m[cat]}")x cat, $(ratio "${m[file]}" "${m[wc]}")x wc -l," \
       "$(awk -v b="$bytes" -v s="${m[file]}" 'BEGIN { printf "%.0f", b / s / 1e6 }') MB/s"
  echo "  conversion, standard error to /dev/null: ${m[null]} s = $(ratio "${m[null]}" "${m[floor]}")x floor"
  echo "  floor with standard error in 1 MiB writes, as the conversion writes it: ${m[floor_1m]} s against" \
       "${m[floor_64k]} s in rounds of their own; conversion = $(awk -v c="${m[file]}" -v f="${m[floor]}" \
       -v a="${m[floor_1m]}" -v b="${m[floor_64k]}" 'BEGIN { printf "%.2f", c / (f * a / b) }')x that floor"
  if [ -n "${m[pty]:-}" ]; then
    echo "  conversion on a pseudo-terminal: ${m[pty]} s = $(ratio "${m[pty]}" "${m[file]}")x the run with standard error to a file"
  fi
  peak_kb=$(/usr/bin/time -f %M "$tarnex" big.dxf 2>&1 >/dev/null | tail -1)
  echo "  peak memory: $((peak_kb / 1024)) MiB for $((bytes / 1048576)) MiB of input ($(((peak_kb * 1024 - bytes) / 1048576)) MiB more)"
  unset t m
  rm -f ./*.TX3 floor-*
  cd "$work"
done

"$bench/gen_dxf" --merge-worst merge.dxf >/dev/null 2>&1
repeat10() { for _ in 1 2 3 4 5 6 7 8 9 10; do "$@" >/dev/null 2>&1; done; }
tm="" tp=""
for _ in $(seq 9); do
  tm+=" $(time_once repeat10 "$tarnex" -t 0.01 merge.dxf)"
  tp+=" $(time_once repeat10 "$tarnex" -t -1 merge.dxf)"
done
t_merge=$(median "$tm")
t_plain=$(median "$tp")
echo "merging worst case (10 runs, median of 9): -t 0.01 ${t_merge} s, -t -1 ${t_plain} s, ratio $(ratio "$t_merge" "$t_plain")"

fit=""
for mb in 10 20 40 80; do
  "$bench/gen_dxf" --size "$mb" s.dxf >/dev/null 2>&1
  ts=""
  for _ in 1 2 3 4 5; do ts+=" $(time_once tx_file s.dxf)"; done
  t1=$(median "$ts")
  n=$(grep -c -x '  0' s.dxf || true)
  fit="$fit $n $t1"
  echo "  $mb MB: $n entities and other code-0 groups, $t1 s"
done
echo "$fit" | awk '{ n = NF / 2; for (i = 0; i < n; i++) { x = log($(2*i+1)); y = log($(2*i+2)); sx += x; sy += y; sxx += x*x; sxy += x*y }
                     printf "time grows as entities^%.2f\n", (n*sxy - sx*sy) / (n*sxx - sx*sx) }'
