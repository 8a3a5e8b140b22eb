#!/usr/bin/env bash
# Builds the settings editor and renders its Schedule tab and its splash
# window, as at a first start, into doc/images/schedule-tab.png and
# doc/images/splash.png. Runs on the offscreen platform: no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build-screenshots
cmake -S . -B "$dir" -DPURGEWAY_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target purgeway_screenshots

mkdir -p doc/images
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
QT_QPA_PLATFORM=offscreen "$dir/editor/purgeway_screenshots" doc/images
echo "Wrote doc/images/schedule-tab.png and doc/images/splash.png"
