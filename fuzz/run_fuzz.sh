#!/usr/bin/env bash
# Builds the fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it for the given number of seconds (default 60) on a seed corpus made
# from the example drawings and the drawing corpus: TARNEX_CORPUS when set, as
# for the other corpus users, else the shared corpus beside the repository
# ($root/../shared/corpus). Findings land in fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus_dir="${TARNEX_CORPUS:-$root/../shared/corpus}"
[[ "$corpus_dir" == /* ]] || corpus_dir="$PWD/$corpus_dir"  # named from where the script was started
cd "$root"
seconds="${1:-60}"
jobs="${2:-1}"
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  apt-get update && apt-get install -y clang libclang-rt-14-dev
fi
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNEX_FUZZ=ON -DTARNEX_SANITIZE=ON -DTARNEX_TESTS=OFF -DTARNEX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${TARNEX_BUILD_JOBS:-$(nproc)}" --target fuzz_convert >/dev/null

seeds=build-fuzz/seeds
corpus=build-fuzz/corpus
mkdir -p "$seeds" "$corpus" fuzz/findings
# Seeds: every drawing, prefixed with an option selector byte; the fuzzer
# reads no more than -max_len bytes of each.
rm -f "$seeds"/seed_*
i=0
for f in "$root"/examples/*.dxf "$corpus_dir"/*.dxf; do
  [ -f "$f" ] || continue
  for sel in '\x00' '\x0c' '\x1c'; do
    { printf "$sel"; cat "$f"; } > "$seeds/seed_$i"
    i=$((i + 1))
  done
done
# One job runs in this process, so that its exit status tells of a finding.
parallel=()
[ "$jobs" -le 1 ] || parallel=(-jobs="$jobs" -workers="$jobs")
ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/fuzz/fuzz_convert "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=262144 -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix=fuzz/findings/ -print_final_stats=1 "${parallel[@]}"
