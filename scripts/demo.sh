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
# temporary folder C:\windows\Temp, and removes it once the setup engine and
# all it started have ended with exit code 0. The demo setup engine leaves
# copies of what it found and installed in a record folder
# (DEMO_ENGINE_RECORD), shown here afterwards; none is left from earlier
# demos, so that everything shown comes from this run.
base="$WINEPREFIX/drive_c/windows/temp"
record="$PWD/build/demo-record"
rm -rf "$base"/Inst-* "$record"
mkdir -p "$record"
wine_server_start
trap wine_server_stop EXIT

echo "== running build/win32/resources/bootstrapper.exe under Wine"
set +e
DEMO_ENGINE_RECORD="Z:${record//\//\\}" timeout 300 wine build/win32/resources/bootstrapper.exe
status=$?
set -e

# The bootstrapper ends after the setup engine: the record is complete by now.
copy="$record/extraction-folder"
shown=$(tr -d '\r' <"$copy/SetupReport.txt" 2>/dev/null | sed -n 's/^Working directory: //p')
echo "== the extraction folder ${shown:-(unknown)}, as the demo setup engine left it"
if [ -d "$copy" ]; then (cd "$copy" && ls -l --time-style=+ | tail -n +2); else echo "(none: the engine did not run)"; fi
echo "== the demo setup engine's report (SetupReport.txt)"
if [ -s "$copy/SetupReport.txt" ]; then tr -d '\r' <"$copy/SetupReport.txt"; else echo "(none: the engine did not run)"; fi
echo "== the members the demo setup engine installed (installed\\)"
if [ -d "$record/installed" ]; then (cd "$record/installed" && ls -l --time-style=+ | tail -n +2); else echo "(none)"; fi
left=$(ls "$base" | grep -E '^Inst-[0-9a-f]{32}$' || true)
echo "== the run's folder afterwards: ${left:+left, }${left:-removed}"
echo "== bootstrapper exit code: $status"
exit "$status"
