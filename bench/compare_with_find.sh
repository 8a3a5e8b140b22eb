#!/bin/bash
# Times one cleanup run against `find DIR -type f -name '*.log' -mtime +9
# -delete` on two identical fresh copies of a tree, both equally warm, over
# several rounds, and prints the ratio (run time / find time).
#
# Each round: builds both copies afresh (which one first alternates), writes
# everything back (sync), with -c drops the page cache, reads both copies
# once in the same way, then times the two whole processes one after the
# other, the order alternating, with a sync before each. Both must leave the
# same files.
#
# Usage: bench/compare_with_find.sh [-c] [-r ROUNDS] [-d DIR | -i IMAGE_MB] SHAPE COUNT
#   SHAPE COUNT   nested FILES_PER_DIR | wide FOLDERS | flat FILES
#   -c            drop the page cache before reading the copies (root only;
#                 the whole machine's cache, so it slows everything else)
#   -r ROUNDS     rounds (5)
#   -d DIR        where the copies go (a new folder in $TMPDIR or /tmp)
#   -i IMAGE_MB   on a fresh ext4 image of that size, loop-mounted (root only)
#   BENCH         path of bench_cleanup_run (default build/bench/bench_cleanup_run)
set -euo pipefail

rounds=5
drop=""
dir=""
image_mb=""
bench=${BENCH:-build/bench/bench_cleanup_run}
while getopts "cr:d:i:" opt; do
  case $opt in
    c) drop=yes ;;
    r) rounds=$OPTARG ;;
    d) dir=$OPTARG ;;
    i) image_mb=$OPTARG ;;
    *) sed -n '2,/^set /p' "$0" | sed '$d'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { echo "usage: $0 [-c] [-r ROUNDS] [-d DIR | -i IMAGE_MB] SHAPE COUNT" >&2; exit 2; }
shape=$1
count=$2
[ -x "$bench" ] || { echo "no $bench: build the bench target first, or set BENCH" >&2; exit 2; }
if [ -n "$drop" ] && [ ! -w /proc/sys/vm/drop_caches ]; then
  echo "-c needs root: /proc/sys/vm/drop_caches is not writable" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/purgeway-compare-XXXXXX")
mounted=""
extra=""
cleanup() {
  if [ -n "$mounted" ]; then umount "$mounted" || true; fi
  rm -rf "$work"
  if [ -n "$extra" ]; then rm -rf "$extra"; fi
}
trap cleanup EXIT
if [ -n "$image_mb" ]; then
  truncate -s "${image_mb}M" "$work/image"
  mkfs.ext4 -q -i 4096 "$work/image"  # an inode per 4 KiB: trees of empty folders and tiny files
  mkdir "$work/mnt"
  mount -o loop "$work/image" "$work/mnt"
  mounted="$work/mnt"
  dir="$work/mnt"
elif [ -z "$dir" ]; then
  dir="$work/trees"
else
  dir=$(mktemp -d "$dir/purgeway-compare-XXXXXX")
  extra="$dir"
fi
mkdir -p "$dir"

now_ns() { date +%s%N; }
settle() {
  sync
  if [ -n "$drop" ]; then echo 3 > /proc/sys/vm/drop_caches; fi
}
warm() { find "$1" -type f -name '*.log' -mtime +9 -print > /dev/null; }
files_left() { find "$1" -type f | wc -l; }
# The file system's own name (stat -f calls ext4 "ext2/ext3").
fs_type() {
  findmnt -no FSTYPE --target "$1" 2> /dev/null ||
    df --output=fstype "$1" 2> /dev/null | sed -n 2p ||
    stat -f -c %T "$1"
}

ours_total=0
find_total=0
ratios=()
for ((r = 1; r <= rounds; r++)); do
  rm -rf "$dir/run" "$dir/find"
  if ((r % 2)); then first=run second=find; else first=find second=run; fi
  "$bench" build "$shape" "$count" "$dir/$first" > /dev/null
  "$bench" build "$shape" "$count" "$dir/$second" > /dev/null
  settle
  warm "$dir/$first"
  warm "$dir/$second"
  for side in $first $second; do
    sync
    start=$(now_ns)
    if [ "$side" = run ]; then
      "$bench" run "$dir/run" 2> /dev/null
    else
      find "$dir/find" -type f -name '*.log' -mtime +9 -delete
    fi
    end=$(now_ns)
    if [ "$side" = run ]; then ours=$((end - start)); else theirs=$((end - start)); fi
  done
  left_run=$(files_left "$dir/run")
  left_find=$(files_left "$dir/find")
  if [ "$left_run" != "$left_find" ]; then
    echo "round $r: the run left $left_run files, find $left_find" >&2
    exit 1
  fi
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
  ratios+=("$ratio")
  ours_total=$((ours_total + ours))
  find_total=$((find_total + theirs))
  printf 'round %d (%s first): run %.3f s, find %.3f s, ratio %s\n' "$r" "$first" \
    "$(awk -v n="$ours" 'BEGIN { print n / 1e9 }')" "$(awk -v n="$theirs" 'BEGIN { print n / 1e9 }')" \
    "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
printf '%s %s on %s: run/find %.2f over %d rounds (total times), median of rounds %s\n' \
  "$shape" "$count" "$(fs_type "$dir")" \
  "$(awk -v a="$ours_total" -v b="$find_total" 'BEGIN { print a / b }')" "$rounds" "$median"
