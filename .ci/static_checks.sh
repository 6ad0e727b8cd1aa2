#!/usr/bin/env bash
# Static checks of the tree: the include direction, the format of every C++
# source, and a warning-free build and test run with clang++ (warnings as
# errors). Needs clang-format and clang++ (scripts/test installs both).
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== include direction"
.ci/check_includes.sh

echo "== format (clang-format --dry-run -Werror)"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== clang++ build, warnings as errors"
CXX=clang++ cmake -S . -B build-clang -DTARNEX_WERROR=ON -DTARNEX_BENCH=OFF
cmake --build build-clang -j "$(nproc)"
ctest --test-dir build-clang --output-on-failure -j "$(nproc)"
