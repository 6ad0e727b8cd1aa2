#!/usr/bin/env bash
# Builds the fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it for the given number of seconds (default 60) on a seed corpus made
# from the test drawings and the shared corpus. Findings land in fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${2:-1}"
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  apt-get install -y clang libclang-rt-14-dev
fi
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNEX_FUZZ=ON -DTARNEX_SANITIZE=ON -DTARNEX_TESTS=OFF -DTARNEX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_convert >/dev/null

seeds=build-fuzz/seeds
corpus=build-fuzz/corpus
mkdir -p "$seeds" "$corpus" fuzz/findings
# Seeds: every drawing, prefixed with an option selector byte.
i=0
for f in examples/*.dxf tests/data/*.dxf ../shared/corpus/*.dxf; do
  [ -f "$f" ] || continue
  [ "$(stat -c %s "$f")" -le 300000 ] || continue
  for sel in '\x00' '\x0c'; do
    { printf "$sel"; cat "$f"; } > "$seeds/seed_$i"
    i=$((i + 1))
  done
done
ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/fuzz/fuzz_convert "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix=fuzz/findings/ -jobs="$jobs" -workers="$jobs" -print_final_stats=1
