#!/usr/bin/env bash
# Measures the bootstrapper's extraction under Wine against copying the same
# files with cp, in the same run, and prints the figures.
#
# extraction_bench.sh SHIPPED_IMAGE TINY_IMAGE SHIPPED_PAYLOAD_DIR [RUNS]
#   SHIPPED_IMAGE  bootstrapper with a payload of the shipped sizes (70,540,110 bytes)
#   TINY_IMAGE     bootstrapper with a payload of a few KB: Wine's start-up and the rest of the run
# The extraction's own time is the difference of the two; the target is at most
# 1.3 times the time cp takes for the 23 files. The unpacking ends with a flush
# of Setup.exe to the disk, and on a journalling file system (ext4, ordered
# data) that flush also writes out the payload files written just before; so
# cp followed by the same flush of one copied file is measured as well.
set -euo pipefail
shipped=$1 tiny=$2 payload=$3 runs=${4:-7}
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
unset DISPLAY
wine_prefix_ready
wine_server_start
trap wine_server_stop EXIT

# Each run makes its folder, Inst-<32 hexadecimal digits>, in the machine's temporary folder.
temp=$WINEPREFIX/drive_c/windows/temp
copy_target=$temp/bench-cp-target

now() { date +%s.%N; }
# Seconds of one run of the command, median over the runs.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Every run starts from an empty target, as a first installation does. The
# test engine ends at once with 3010, so the run keeps its folder as a run of
# an engine that asks for a restart does: the figures are the extraction's, not
# the removal's after an engine that ended with 0. (An image that starts its
# engine and ends at once leaves it running; it is waited for outside the timing.)
run_image() {
  rm -rf "$temp"/Inst-*
  sync -f "$temp"
  local start end
  start=$(now)
  E2E_ENGINE_EXIT_CODE=3010 wine "$1" </dev/null >/dev/null 2>&1 || true
  end=$(now)
  for _ in $(seq 100); do compgen -G "$temp/Inst-*/Inst-Setup_Brivante12_Win64/EngineMarker.txt" >/dev/null && break; sleep 0.05; done
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
run_cp() {  # run_cp [flush]
  rm -rf "$copy_target"
  mkdir -p "$copy_target"
  sync -f "$temp"
  local start end
  start=$(now)
  cp "$payload"/* "$copy_target"/
  [ -z "${1:-}" ] || sync "$copy_target/Setup.ex_"
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

bytes=$(cat "$payload"/* | wc -c)
# One round each to warm the page cache and Wine.
run_image "$shipped" >/dev/null; run_image "$tiny" >/dev/null; run_cp >/dev/null
full_times=() tiny_times=() cp_times=() cp_flush_times=()
for ((i = 0; i < runs; i++)); do
  full_times+=("$(run_image "$shipped")")
  tiny_times+=("$(run_image "$tiny")")
  cp_times+=("$(run_cp)")
  cp_flush_times+=("$(run_cp flush)")
done
rm -rf "$copy_target" "$temp"/Inst-*

full=$(printf '%s\n' "${full_times[@]}" | median)
tiny_time=$(printf '%s\n' "${tiny_times[@]}" | median)
copy=$(printf '%s\n' "${cp_times[@]}" | median)
copy_flush=$(printf '%s\n' "${cp_flush_times[@]}" | median)
awk -v full="$full" -v tiny="$tiny_time" -v copy="$copy" -v copy_flush="$copy_flush" -v bytes="$bytes" -v runs="$runs" 'BEGIN {
  extraction = full - tiny
  printf "payload: 23 files, %d bytes; median of %d runs each\n", bytes, runs
  printf "bootstrapper, shipped-size payload: %8.3f s\n", full
  printf "bootstrapper, tiny payload:         %8.3f s  (Wine start-up and the rest of the run)\n", tiny
  printf "extraction (difference):            %8.3f s  %7.1f MB/s\n", extraction, bytes / extraction / 1e6
  printf "cp of the same 23 files:            %8.3f s  %7.1f MB/s\n", copy, bytes / copy / 1e6
  printf "cp, then the flush of one file:     %8.3f s  %7.1f MB/s\n", copy_flush, bytes / copy_flush / 1e6
  printf "extraction / cp:                    %8.2f    (target: at most 1.30)\n", extraction / copy
  printf "extraction / (cp and flush):        %8.2f\n", extraction / copy_flush
}'
