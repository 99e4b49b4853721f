#!/usr/bin/env bash
# Packing a payload-like set of real executables with `lzh pack` on all cores,
# against packing its largest member alone, in one run: the many-file job
# should take little longer than its largest member (goal: at most 1.3 times,
# on a machine with at least 8 cores).
#
# The set, from the 32-bit Wine DLLs: an 11.6 MB member (the start of the
# smallest DLL that is larger), then the DLLs of 1.5 to 6 MB in name order until
# the set holds 70 MB: 21 files, as a shipped payload has.
# Usage: pack_bench.sh PATH-TO-LZH [DLL-FOLDER]
set -euo pipefail
lzh=$1
folder=${2:-/usr/lib/i386-linux-gnu/wine/i386-windows}
largest_size=11600000 total_goal=70000000 rounds=3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/set"
source_of_largest=$(find "$folder" -maxdepth 1 -name '*.dll' -size +"${largest_size}c" -printf '%s %p\n' |
                    sort -n | head -n 1 | cut -d' ' -f2-)
[ -n "$source_of_largest" ] || { echo "pack_bench: no DLL over $largest_size bytes in $folder" >&2; exit 1; }
head -c "$largest_size" "$source_of_largest" > "$work/set/largest.dll"
total=$largest_size
while read -r path; do
  [ "$total" -ge "$total_goal" ] && break
  size=$(stat -c %s "$path")
  if [ "$size" -ge 1500000 ] && [ "$size" -le 6000000 ]; then cp "$path" "$work/set/"; total=$((total + size)); fi
done < <(find "$folder" -maxdepth 1 -name '*.dll' | LC_ALL=C sort)
files=("$work"/set/*)

# Nanoseconds of wall time; awk does the arithmetic.
seconds() {  # seconds OUTPUT-DIR FILE...: wall time of packing the files into a fresh folder
  local out=$1; shift
  rm -rf "$out"
  local start; start=$(date +%s%N)
  "$lzh" pack -q -d "$out" "$@" > /dev/null
  awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

echo "set: ${#files[@]} files, $total bytes; the largest: $largest_size bytes (from $(basename "$source_of_largest"))"
echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
cat "${files[@]}" > /dev/null
alone_times=() all_times=()
for round in $(seq "$rounds"); do
  alone_times+=("$(seconds "$work/alone" "$work/set/largest.dll")")
  all_times+=("$(seconds "$work/all" "${files[@]}")")
  echo "round $round: largest alone ${alone_times[-1]} s, whole set ${all_times[-1]} s"
done
cmp -s "$work/alone/largest.dl_" "$work/all/largest.dl_" ||
  { echo "pack_bench: the largest member differs when packed with the others" >&2; exit 1; }
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v alone="${alone_times[*]}" -v all="${all_times[*]}" -v rounds="$rounds" 'BEGIN {
  n = split(alone, a, " "); split(all, b, " ")
  ba = a[1]; bb = b[1]
  for (i = 2; i <= n; i++) { if (a[i] < ba) ba = a[i]; if (b[i] < bb) bb = b[i] }
  printf "best of %d: largest alone %.2f s, whole set %.2f s, ratio %.2f (goal: at most 1.30)\n", rounds, ba, bb, bb / ba
}'
