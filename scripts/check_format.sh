#!/usr/bin/env bash
# Fails when a C++ source of the repository (tracked, or new and not ignored)
# is not laid out as the root .clang-format says, printing where.
# Exits 77 when it cannot check: no clang-format-14, or not a git clone.
# Usage: check_format.sh [SOURCE_ROOT]   (default: this repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "$formatter not found: scripts/setup.sh installs it" >&2
  exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "$PWD is not a git clone: cannot list its sources" >&2
  exit 77
fi

sources=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && sources+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')

if ! "$formatter" --dry-run --Werror "${sources[@]}"; then
  echo "Not formatted; fix with: $formatter -i FILE..." >&2
  exit 1
fi
echo "${#sources[@]} sources formatted"
