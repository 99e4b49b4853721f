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

echo "== win32: configure, build, test under Wine"
source scripts/wine-env.sh
unset DISPLAY
wine_prefix_ready
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$jobs"
wine_server_start
trap wine_server_stop EXIT
ctest --preset win32 -j"$jobs"
