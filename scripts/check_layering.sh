#!/usr/bin/env bash
# Fails when an #include crosses the layering: platform includes only
# platform; logging only logging and platform; service only service, logging
# and platform; the editor only editor and platform; Qt only in the editor and
# its tests. System, standard and other third-party headers are not checked.
# Usage: check_layering.sh [SOURCE_ROOT]   (default: this repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# The project folders each layer may include from.
declare -A allowed=(
  [platform]="platform"
  [logging]="logging platform"
  [service]="service logging platform"
  [editor]="editor platform"
)
qt_folders="editor tests/editor"
scanned_folders="platform logging service editor tests bench"

violations=0
violation() {
  echo "$1: $2" >&2
  violations=$((violations + 1))
}

is_word_in() {  # WORD LIST
  [[ " $2 " == *" $1 "* ]]
}

# Sets `target` to the top-level folder of this tree an include names, or ""
# for a header from elsewhere. A path is taken from the source root, a "../" path
# from the including file's folder; a bare name is the including file's
# neighbour.
target=""
find_target() {  # FILE INCLUDED
  local file=$1 included=$2 path
  target=""
  if [[ $included != */* ]]; then
    target=${file%%/*}
    return
  fi
  path=$included
  if [[ $included == ../* || $included == ./* ]]; then
    path=$(realpath -m --relative-to=. "$(dirname "$file")/$included")
  fi
  local top=${path%%/*}
  if [ -d "$top" ]; then
    target=$top
  fi
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"]'

for folder in $scanned_folders; do
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    [[ $text =~ $include_pattern ]] || continue
    included=${BASH_REMATCH[1]}
    layer=${file%%/*}

    if [[ $included == Q* ]]; then
      in_qt_folder=0
      for qt in $qt_folders; do
        [[ $file == "$qt"/* ]] && in_qt_folder=1
      done
      [ $in_qt_folder = 1 ] || violation "$file:$line" "includes Qt ($included) outside the editor"
      continue
    fi

    [ -n "${allowed[$layer]+set}" ] || continue
    find_target "$file" "$included"
    if [ -n "$target" ] && ! is_word_in "$target" "${allowed[$layer]}"; then
      violation "$file:$line" "$layer may not include $target ($included)"
    fi
  done < <(grep -rnE "$include_pattern" --include='*.cpp' --include='*.h' "$folder" || true)
done

if [ $violations -gt 0 ]; then
  echo "$violations #include(s) cross the layering" >&2
  exit 1
fi
echo "Layering kept"
