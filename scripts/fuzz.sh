#!/usr/bin/env bash
# Builds one libFuzzer program (clang `fuzz` preset) and fuzzes it for a while.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is decoder, driver, roundtrip, c_memory, stream_procs, c_stream or
# encode_stream. New inputs collect in
# build/fuzz/corpus/TARGET (the repository's seeds in tests/fuzz/corpus/TARGET
# are read, never written); crashing inputs land in build/fuzz/findings/TARGET/.
# A finding belongs in the seed corpus once it is fixed. A campaign on several
# cores: scripts/fuzz.sh decoder 3600 -workers=6 -jobs=6 (the workers' logs go
# to build/fuzz/logs/TARGET/fuzz-N.log). To fold a campaign's finds into the seeds:
# build/fuzz/tests/fuzz/TARGET_fuzzer -merge=1 tests/fuzz/corpus/TARGET build/fuzz/corpus/TARGET
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${target}_fuzzer" -j8

root=$(pwd)
work=$root/build/fuzz/corpus/$target
findings=$root/build/fuzz/findings/$target
logs=$root/build/fuzz/logs/$target
mkdir -p "$work" "$findings" "$logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# libFuzzer writes the logs of -jobs workers into its current folder.
cd "$logs"
exec "$root/build/fuzz/tests/fuzz/${target}_fuzzer" "$work" "$root/tests/fuzz/corpus/$target" \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" "$@"
