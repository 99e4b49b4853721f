#!/usr/bin/env bash
# The whole test run: installs what is missing, builds both presets and runs
# every test of both (the Windows ones under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

echo "== host: configure, build, test"
cmake --preset host >/dev/null
cmake --build --preset host -j"$jobs"
ctest --preset host -j"$jobs"

echo "== host-asan: the host tests under AddressSanitizer, LeakSanitizer and UBSan"
cmake --preset host-asan >/dev/null
cmake --build --preset host-asan -j"$jobs"
ctest --preset host-asan -j"$jobs"

echo "== host-tsan: the library's tests, many threads decoding at once and the encoder's workers with a caller's allocator among them, under ThreadSanitizer"
cmake --preset host-tsan >/dev/null
cmake --build --preset host-tsan -j"$jobs" --target lzh_unit_tests lzh_encoder_memory_tests
ctest --preset host-tsan -j"$jobs"

echo "== fuzz: build the libFuzzer programs and run each over its seed corpus"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs" --target decoder_fuzzer driver_fuzzer roundtrip_fuzzer c_memory_fuzzer \
  stream_procs_fuzzer c_stream_fuzzer encode_stream_fuzzer
for target in decoder driver roundtrip c_memory stream_procs c_stream encode_stream; do
  "build/fuzz/tests/fuzz/${target}_fuzzer" -runs=0 "tests/fuzz/corpus/$target" 2>&1 | tail -n 1
done

echo "== win32: configure, build, test under Wine"
source scripts/wine-env.sh
unset DISPLAY
wine_prefix_ready
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$jobs"
wine_server_start
trap wine_server_stop EXIT
ctest --preset win32 -j"$jobs"
