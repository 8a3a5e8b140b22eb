#!/usr/bin/env bash
# Installs what is missing, builds, and runs the cleanup service in the
# foreground on the default settings folder (/var/lib/Purgeway/, or
# $PROGRAMDATA/Purgeway/ when PROGRAMDATA is set). Stop it with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec ./build/service/Purgewaysvr "$@"
