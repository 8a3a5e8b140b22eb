#!/usr/bin/env bash
# Installs what is missing, builds, and runs the cleanup service in the
# foreground on the default settings folder (/var/lib/Purgeway/, or
# $PROGRAMDATA/Purgeway/ when PROGRAMDATA is set). Stop it with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the service: the tests and benchmarks are scripts/test.sh's business.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target Purgewaysvr
exec ./build/service/Purgewaysvr "$@"
