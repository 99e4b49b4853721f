#!/usr/bin/env bash
# The main job: builds the bootstrapper with the demo payload, runs it under
# Wine (in the private prefix build/wineprefix, without a display) and shows
# what it did: the extraction folder with sizes, the demo setup engine's report,
# the folder it installed the payload's members into, and the bootstrapper's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
source scripts/wine-env.sh
unset DISPLAY
wine_prefix_ready

echo "== building the bootstrapper with the demo payload"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target bootstrapper -j8 >/dev/null

# Each run makes its folder, Inst-<32 hexadecimal digits>, in the machine's
# temporary folder C:\windows\Temp; none is left from earlier demos, so that
# everything shown comes from this run.
base="$WINEPREFIX/drive_c/windows/temp"
rm -rf "$base"/Inst-*
wine_server_start
trap wine_server_stop EXIT

echo "== running build/win32/resources/bootstrapper.exe under Wine"
set +e
timeout 120 wine build/win32/resources/bootstrapper.exe
status=$?
set -e

run=$(ls "$base" | grep -E '^Inst-[0-9a-f]{32}$' | head -n 1 || true)
folder="$base/$run/Inst-Setup_Brivante12_Win64"
# The setup engine runs on its own after the bootstrapper has ended.
for _ in $(seq 100); do [ -s "$folder/SetupReport.txt" ] && break; sleep 0.1; done

echo "== the extraction folder C:\\windows\\Temp\\$run\\Inst-Setup_Brivante12_Win64"
if [ -d "$folder" ]; then
  (cd "$folder" && ls -l --time-style=+ | tail -n +2)
else
  echo "(not created)"
fi
echo "== the demo setup engine's report (SetupReport.txt)"
if [ -s "$folder/SetupReport.txt" ]; then tr -d '\r' <"$folder/SetupReport.txt"; else echo "(none: the engine did not run)"; fi
echo "== the members the demo setup engine installed (installed\\)"
if [ -d "$folder/installed" ]; then
  (cd "$folder/installed" && ls -l --time-style=+ | tail -n +2)
else
  echo "(none)"
fi
echo "== bootstrapper exit code: $status"
exit "$status"
