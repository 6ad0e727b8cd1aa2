# Helpers of the timing scripts in bench/; sourced by them, not run.

# Wall-clock seconds of one run of a command, to four decimals.
time_once() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  awk -v ns="$((end - start))" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

# The median of the numbers in the arguments (blank-separated words).
median() { printf '%s\n' $* | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A / B to two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The arguments of bench/floor after its input and error bytes, for the TX3
# files a conversion left in the current folder: "floor-NAME SIZE" pairs, in
# the array `outputs`.
floor_outputs() {
  outputs=()
  local f
  for f in *.TX3; do outputs+=("floor-$f" "$(stat -c %s "$f")"); done
}
