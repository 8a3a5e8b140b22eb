#!/usr/bin/env bash
# Runs scripts/check_layering.sh over small trees: a tree that keeps the
# layering passes, and each planted crossing fails naming the file at fault.
# Usage: check_layering_test.sh CHECK_SCRIPT
set -euo pipefail
check=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree whose includes all keep the layering.
make_tree() {  # DIR
  local dir=$1
  mkdir -p "$dir"/{platform,logging,service,editor,tests/support,tests/platform,tests/editor,bench}
  printf '#pragma once\n#include <string>\n#include <openssl/evp.h>\n' >"$dir/platform/files.h"
  printf '#include "platform/files.h"\n#include "clock.h"\n' >"$dir/platform/files.cpp"
  printf '#include "logging/log.h"\n#include "platform/files.h"\n' >"$dir/logging/log.cpp"
  printf '#include "service/run.h"\n#include "logging/log.h"\n#include "platform/files.h"\n' \
    >"$dir/service/run.cpp"
  printf '#include <QWidget>\n#include "editor/form.h"\n#include "platform/files.h"\n' \
    >"$dir/editor/form.cpp"
  printf '#include <QtTest/QTest>\n#include "tests/support/temp_dir.h"\n#include "form_test.moc"\n' \
    >"$dir/tests/editor/form_test.cpp"
  printf '#include <gtest/gtest.h>\n#include "platform/files.h"\n' >"$dir/tests/platform/files_test.cpp"
  printf '#include "service/run.h"\n' >"$dir/bench/bench_run.cpp"
}

# Planted crossings: the file, the line added to it and what the report names.
cases=(
  'platform/files.cpp|#include "logging/log.h"|platform may not include logging'
  'platform/files.h|#include "service/run.h"|platform may not include service'
  'logging/log.cpp|#include "service/run.h"|logging may not include service'
  'logging/log.cpp|#include "editor/form.h"|logging may not include editor'
  'service/run.cpp|#include "editor/form.h"|service may not include editor'
  'service/run.cpp|#include "tests/support/temp_dir.h"|service may not include tests'
  'editor/form.cpp|#include "service/run.h"|editor may not include service'
  'logging/log.cpp|#include "../service/run.h"|logging may not include service'
  'platform/files.cpp|  #  include <logging/log.h>|platform may not include logging'
  'service/run.cpp|#include <QString>|includes Qt (QString)'
  'platform/files.h|#include <QtCore/QObject>|includes Qt (QtCore/QObject)'
  'tests/platform/files_test.cpp|#include <QTest>|includes Qt (QTest)'
  'bench/bench_run.cpp|#include <QCoreApplication>|includes Qt (QCoreApplication)'
)

failures=0
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}

make_tree "$work/clean"
if ! output=$(bash "$check" "$work/clean" 2>&1); then
  fail "a tree that keeps the layering is rejected: $output"
fi

for i in "${!cases[@]}"; do
  IFS='|' read -r file line expected <<<"${cases[$i]}"
  tree="$work/case$i"
  make_tree "$tree"
  echo "$line" >>"$tree/$file"
  if output=$(bash "$check" "$tree" 2>&1); then
    fail "'$line' in $file passes"
  elif [[ $output != *"$file:"*"$expected"* ]]; then
    fail "'$line' in $file: expected '$file: ... $expected', got: $output"
  fi
done

if [ $failures -gt 0 ]; then
  exit 1
fi
echo "All ${#cases[@]} planted crossings caught"
