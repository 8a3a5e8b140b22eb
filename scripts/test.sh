#!/usr/bin/env bash
# Installs what is missing, checks the sources' layout (clang-format) and the
# layering of their includes, builds with warnings as errors and runs every
# test; then builds and tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

bash scripts/check_format.sh
bash scripts/check_layering.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

bash scripts/build.sh build -DPURGEWAY_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${PURGEWAY_SKIP_SANITIZE:-0}" != 1 ]; then
  bash scripts/build.sh build-sanitize -DPURGEWAY_WERROR=ON -DPURGEWAY_SANITIZE=ON \
    -DPURGEWAY_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
fi
