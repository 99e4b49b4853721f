#!/usr/bin/env bash
# End-to-end runs of the built bootstrapper under Wine: first and later runs
# (always a new folder of a random name in the machine's temporary folder,
# removed once its engine has ended with 0), whatever the user's TMP and TEMP
# say (the engine gets its own), the error paths
# with their message boxes, a base folder that cannot be written, and then
# the attack scenarios, played by the program that run-checks.cmd runs on
# Windows as well (attack_scenarios.exe). Runs in a private copy of the Wine
# prefix with its own X server (Xvfb), so that real message boxes appear and
# can be read, and so that nothing collides with tests that share the build's
# prefix. Wine is not Windows: owners, DACLs and junctions are not modelled
# here (see the Windows-only tests); what Wine shows differently is said where
# it matters.
#
# bootstrapper_e2e.sh IMAGE_DIR PAYLOAD_DIR HELPER_EXE ENGINE_EXE ROWS_FILE WORK_DIR SCENARIOS_EXE
#   IMAGE_DIR     holds e2e_bootstrapper.exe, e2e_bootstrapper_without_test5.exe,
#                 e2e_bootstrapper_damaged_engine.exe, e2e_bootstrapper_text_engine.exe
#   PAYLOAD_DIR   the payload bound into them; Setup.ex_ there is ENGINE_EXE packed
#   ROWS_FILE     the payload table's rows (payload_table/payload_rows.def)
#   WORK_DIR      scratch space; the screenshot of an error box is kept there
#   SCENARIOS_EXE the attack scenarios (attack_scenarios.exe)
set -uo pipefail

if [ -z "${E2E_UNDER_XVFB:-}" ]; then
  exec env E2E_UNDER_XVFB=1 xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$@"
fi

image_dir=$1 payload_dir=$2 helper=$3 engine=$4 rows_file=$5 work=$6 scenarios=$7
# Unix file names are UTF-8, so that Wine maps every profile name exactly.
export LC_ALL=C.UTF-8
template_prefix=${WINEPREFIX:-$(cd "$(dirname "$0")/../.." && pwd)/build/wineprefix}

app_title=Setup_Brivante12_Win64
box_caption=Anwendungsfehler
mapfile -t files < <(sed -n 's/^PAYLOAD_ROW("[^"]*", "\([^"]*\)")$/\1/p' "$rows_file")
[ ${#files[@]} -eq 23 ] || { echo "cannot read the 23 rows of $rows_file"; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
if [ -f "$template_prefix/system.reg" ]; then
  cp -a "$template_prefix" "$WINEPREFIX"
else
  wineboot -i >/dev/null 2>&1 && wineserver -w
fi
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
# One warm server for every run of this script; its helpers do not hold our pipes.
wineserver -p
wineboot </dev/null >/dev/null 2>&1
# Wine draws the box's caption itself and closes it at once when asked; a crash ends silently.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

# The user's temporary folder, which the bootstrapper must leave alone, and
# the machine's, in which each run makes its folder.
temp_unix=$WINEPREFIX/drive_c/users/$(id -un)/Temp
base_win='C:\windows\Temp'
base_unix=$WINEPREFIX/drive_c/windows/temp

failures=0
scenario=""
begin() { scenario=$1; scenario_failed=0; started=$(date +%s.%N); }
check() {  # check DESCRIPTION COMMAND...: records a failure when COMMAND fails
  local what=$1; shift
  if ! "$@"; then echo "   failed: $what"; scenario_failed=1; fi
}
end() {
  local seconds
  seconds=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  if [ $scenario_failed -eq 0 ]; then
    echo "ok - $scenario (${seconds} s)"
  else
    echo "not ok - $scenario (${seconds} s)"
    failures=$((failures + 1))
  fi
}

win_path() { echo "Z:${1//\//\\}"; }

# Every wait below is for an event (a file appearing, a process ending), with
# an upper bound that only ends a run that hangs.
wait_until() {  # wait_until SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $end ] || return 1; sleep 0.05; done
}
# The bootstrapper ends after its engine; the engine leaves its marker in
# report, outside the run's folder, which a run that succeeded removes.
report=$work/engine-report.txt
report_value() { tr -d '\r' <"$report" 2>/dev/null | sed -n "s/^$1=//p"; }

# Runs an image that should finish without a box; sets rc.
run_quiet() {
  rm -f "$report"
  E2E_ENGINE_REPORT=$(win_path "$report") timeout 600 wine "$image_dir/$1.exe" </dev/null >/dev/null 2>&1; rc=$?
}
# Starts an image whose engine stays until release_engine; sets pid.
release=$work/engine-release
start_held() {
  rm -f "$release"
  E2E_ENGINE_RELEASE=$(win_path "$release") timeout 600 wine "$image_dir/$1.exe" </dev/null >/dev/null 2>&1 &
  pid=$!
}
release_engine() { touch "$release"; wait $pid; rc=$?; }

# Runs an image that should end with the error box: the helper reads the box's
# text and the application window while the box is up; a screenshot is kept if
# asked; then the helper presses OK. Sets rc, box_text, app_window.
run_with_box() {
  local image=$1 screenshot=${2:-} result=$work/box.result go=$work/box.go
  rm -f "$result" "$go"
  timeout 600 wine "$image_dir/$image.exe" </dev/null >/dev/null 2>&1 &
  local pid=$!
  timeout 600 wine "$helper" box "$box_caption" "$app_title" "$(win_path "$result")" "$(win_path "$go")" \
    </dev/null >"$work/helper.log" 2>&1 &
  local helper_pid=$!
  wait_until 300 test -e "$result"
  [ -n "$screenshot" ] && [ -e "$result" ] && timeout 20 import -window root "$screenshot" 2>/dev/null
  touch "$go"
  wait $pid; rc=$?
  wait $helper_pid
  app_window=$(head -n 1 "$result" 2>/dev/null || cat "$work/helper.log")
  box_text=$(tail -n +2 "$result" 2>/dev/null)
}

# The bootstrapper has ended: it would have waited for any engine it started.
no_marker() { [ ! -e "$1/EngineMarker.txt" ]; }

same_as_payload() {  # same_as_payload FOLDER FIRST LAST: rows FIRST..LAST are byte for byte the payload
  local i
  for ((i = $2; i <= $3; i++)); do cmp -s "$payload_dir/${files[i - 1]}" "$1/${files[i - 1]}" || return 1; done
}
absent_rows() {  # absent_rows FOLDER FIRST LAST
  local i
  for ((i = $2; i <= $3; i++)); do [ ! -e "$1/${files[i - 1]}" ] || return 1; done
}
in_table_order() {  # the files' modification times do not go backwards along the table
  local previous=0 i t
  for ((i = 1; i <= 23; i++)); do
    t=$(stat -c %.9Y "$1/${files[i - 1]}") || return 1
    awk -v a="$previous" -v b="$t" 'BEGIN { exit !(a <= b) }' || return 1
    previous=$t
  done
}
only_payload_and_engine() {  # the folder holds the 23 files, Setup.exe and the marker, nothing else
  local expected actual
  expected=$(printf '%s\n' "${files[@]}" Setup.exe EngineMarker.txt | sort)
  actual=$(ls -A "$1" | sort)
  [ "$expected" = "$actual" ]
}
marker_says() {  # marker_says FOLDER WORKING_DIRECTORY: started there, with no parameters
  # The machine's command for programs, "%1" %*, with nothing for %*.
  local cwd cmdline
  cwd=$(tr -d '\r' <"$1/EngineMarker.txt" | sed -n 's/^cwd=//p')
  cmdline=$(tr -d '\r' <"$1/EngineMarker.txt" | sed -n 's/^cmdline=//p')
  [ "$cwd" = "$2" ] && [ "$cmdline" = "\"$2\\Setup.exe\" " ] || { echo "   marker: $(cat "$1/EngineMarker.txt")"; return 1; }
}
in_machine_folder() { [[ "$1" == "$base_win\\Inst-"?*"\\Inst-$app_title" ]] || { echo "   engine folder: $1"; return 1; }; }
# The engine's temporary folder is the run's own Temp.
engine_temp_is_its_own() {  # engine_temp_is_its_own ENGINE_FOLDER_WIN TMP TEMP
  local own=${1%\\*}\\Temp
  [ "$2" = "$own" ] && [ "$3" = "$own" ] || { echo "   TMP $2, TEMP $3, expected $own"; return 1; }
}
marker_saw_the_whole_payload() {  # marker_saw_the_whole_payload MARKER: the engine found the 23 files and Setup.exe beside itself, whole, when it started
  local marker=$1 expected actual i
  expected=$( { for ((i = 1; i <= 23; i++)); do
                  echo "file=${files[i - 1]} $(stat -c %s "$payload_dir/${files[i - 1]}")"; done
                echo "file=Setup.exe $(stat -c %s "$engine")"; } | sort)
  actual=$(tr -d '\r' <"$marker" | grep '^file=' | sort)
  [ "$expected" = "$actual" ] || { echo "   the engine saw: $actual"; return 1; }
}
# The run folders in the machine's temporary folder; after a run, the one it made.
run_folders() { ls -A "$base_unix" 2>/dev/null | grep -E '^Inst-[0-9a-f]{32}$' | sort; }
note_run_folders() { runs_before=$(run_folders); }
new_run_folders() { comm -13 <(echo "$runs_before") <(run_folders); }
# Sets run (the new run folder's name), folder and folder_win (the engine's folder in it).
engine_has_started() { find_new_folder >/dev/null && [ -s "$folder/EngineMarker.txt" ]; }
find_new_folder() {
  run=$(new_run_folders | head -n 1)
  folder=$base_unix/$run/Inst-$app_title
  folder_win="$base_win\\$run\\Inst-$app_title"
  [ -n "$run" ] && [ "$(new_run_folders | wc -l)" -eq 1 ] || { echo "   new run folders: $(new_run_folders | tr '\n' ' ')"; return 1; }
}
user_temp_unchanged() { [ "$(ls -A "$temp_unix")" = "$user_temp_before" ] || { echo "   the user's temporary folder: $(ls -A "$temp_unix")"; return 1; }; }
box_is() {  # box_is CLASS IMAGE MESSAGE: the box's text (UTF-8), the raise address left open
  local pattern="Exception $1 im Modul $2.exe bei [0-9A-F]{8}\."$'\n'"$3"
  [[ "$box_text" =~ ^$pattern$ ]] || { echo "   box text: $box_text"; return 1; }
}
app_window_shown() { [ "$app_window" = "window: visible 0x0" ] || { echo "   application window: $app_window"; return 1; }; }
exit_code_is() { [ "$rc" -eq "$1" ] || { echo "   exit code $rc"; return 1; }; }
escape() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }

set_temp_folder() {  # set_temp_folder WINDOWS_PATH: the temporary folder of later runs, as the user sets it
  local name
  for name in TMP TEMP; do wine reg add 'HKCU\Environment' /v $name /t REG_SZ /d "$1" /f >/dev/null 2>&1; done
}

begin "first run: a new folder in the machine's temporary folder, 23 files in table order, Setup.exe unpacked and started there; the folder removed after the engine ended with 0"
rm -rf "$base_unix"/Inst-*
user_temp_before=$(ls -A "$temp_unix")
note_run_folders
start_held e2e_bootstrapper
check "the engine was started" wait_until 300 engine_has_started
check "exactly one run folder created" find_new_folder
check "it holds the engine's folder and its Temp" test "$(ls -A "$base_unix/$run" | sort | tr '\n' ' ')" = "Inst-$app_title Temp "
check "23 files byte for byte" same_as_payload "$folder" 1 23
check "written in table order" in_table_order "$folder"
check "Setup.exe is the unpacked engine" cmp -s "$engine" "$folder/Setup.exe"
check "nothing else in the folder" only_payload_and_engine "$folder"
check "engine started in the folder, no parameters" marker_says "$folder" "$folder_win"
check "the engine found the whole payload beside itself" marker_saw_the_whole_payload "$folder/EngineMarker.txt"
check "the engine's TMP and TEMP are its run's Temp" engine_temp_is_its_own "$folder_win" \
  "$(tr -d '\r' <"$folder/EngineMarker.txt" | sed -n 's/^tmp=//p')" "$(tr -d '\r' <"$folder/EngineMarker.txt" | sed -n 's/^temp=//p')"
check "the bootstrapper waits while the engine runs" kill -0 $pid
release_engine
check "exit code 0" exit_code_is 0
check "the run's folder is gone" test ! -e "$base_unix/$run"
check "nothing read, written or created in the user's temporary folder" user_temp_unchanged
end

begin "second run: a new folder of another name, gone after the run; none is left"
note_run_folders
run_quiet e2e_bootstrapper
check "exit code 0" exit_code_is 0
check "the engine ran in another run's folder" test "$(report_value cwd)" != "$folder_win"
check "in the machine's temporary folder" in_machine_folder "$(report_value cwd)"
check "no run folder is left" test -z "$(run_folders)"
end

# Whatever the user's TMP and TEMP say, as the user's environment sets them: a
# missing folder, a share, a path too long for GetTempPathW, profiles in every
# script. None of it is opened or created; the run goes to the machine's folder.
long_name=$(printf 'L%.0s' $(seq 300))
for temp_case in 'C:\e2e-missing\Temp' '\\127.0.0.1\e2e-share\Temp' "C:\\$long_name" \
                 'C:\users\Jürgen Müller\Temp' 'C:\users\Łukasz Wąs\Temp' 'C:\users\Иван\Temp' \
                 'C:\users\李小龍\Temp' 'C:\users\Emoji 🙂\Temp'; do
  begin "TMP and TEMP set to '${temp_case:0:40}': ignored, the run succeeds in the machine's temporary folder"
  set_temp_folder "$temp_case"
  drive_c_before=$(find "$WINEPREFIX/drive_c" -maxdepth 3 -not -path '*/windows/*' | sort)
  run_quiet e2e_bootstrapper
  check "exit code 0" exit_code_is 0
  engine_cwd=$(report_value cwd)
  check "engine started in the machine's folder" in_machine_folder "$engine_cwd"
  check "the engine found the whole payload beside itself" marker_saw_the_whole_payload "$report"
  check "the engine's TMP and TEMP are its run's Temp" engine_temp_is_its_own "$engine_cwd" "$(report_value tmp)" \
    "$(report_value temp)"
  check "no run folder is left" test -z "$(run_folders)"
  check "nothing created where TMP points" \
    test "$(find "$WINEPREFIX/drive_c" -maxdepth 3 -not -path '*/windows/*' | sort)" = "$drive_c_before"
  end
done
set_temp_folder 'C:\users\'"$(id -un)"'\Temp'

begin "an image without TEST5: rows 1 to 4 written, the box names Test5"
note_run_folders
run_with_box e2e_bootstrapper_without_test5 "$work/error-box.png"
check "exit code 1" exit_code_is 1
check "box: EResNotFound for Test5 as asked" box_is EResNotFound e2e_bootstrapper_without_test5 \
  "Ressource Test5 nicht gefunden\."
check "the application window stands, titled and of zero size, while the box is up" app_window_shown
check "a screenshot of the box was taken" test -s "$work/error-box.png"
check "a new run folder" find_new_folder
check "rows 1 to 4 written" same_as_payload "$folder" 1 4
check "rows 5 to 23 not written" absent_rows "$folder" 5 23
check "nothing unpacked" test ! -e "$folder/Setup.exe"
end

begin "a damaged Setup.ex_: nothing started, the partly unpacked Setup.exe deleted"
note_run_folders
run_with_box e2e_bootstrapper_damaged_engine
check "exit code 1" exit_code_is 1
check "box: the decoder's error" box_is ElzhException e2e_bootstrapper_damaged_engine \
  "LZH : Unexpected end of compressed data\."
check "a new run folder" find_new_folder
check "nothing was started" no_marker "$folder"
check "the partly unpacked Setup.exe is deleted" test ! -e "$folder/Setup.exe"
end

begin "a setup engine that unpacks cleanly but is no program: the box names it, exit code 1"
note_run_folders
run_with_box e2e_bootstrapper_text_engine
check "exit code 1" exit_code_is 1
check "a new run folder" find_new_folder
check "box: Setup.exe cannot be started" box_is EEngineStartError e2e_bootstrapper_text_engine \
  "Das Setup-Programm $(escape "$folder_win\\Setup.exe") lässt sich nicht starten: Fehler [0-9]+\."
check "Setup.exe was unpacked" test -s "$folder/Setup.exe"
end

begin "a machine's temporary folder that cannot be written: the box names row 1's full path"
if chattr +i "$base_unix" 2>/dev/null; then
  run_with_box e2e_bootstrapper
  chattr -i "$base_unix"
  check "exit code 1" exit_code_is 1
  check "box: EFCreateError with row 1's full path" box_is EFCreateError e2e_bootstrapper \
    "Kann Datei $(escape "$base_win")\\\\Inst-[0-9a-f]{32}\\\\Inst-${app_title}\\\\$(escape "${files[0]}") nicht erstellen\."
else
  echo "   skipped: this file system cannot make the folder immutable (chattr +i)"
fi
end

begin "a machine's temporary folder owned by another Unix user (Wine shows it as ANONYMOUS LOGON): refused"
chown nobody "$base_unix"
note_run_folders
run_with_box e2e_bootstrapper
chown "$(id -u)" "$base_unix"
check "exit code 1" exit_code_is 1
check "box: not owned by the system" box_is EUnsafeExtractionError e2e_bootstrapper \
  "Der Ordner $(escape "$base_win") gehört nicht dem System oder den Administratoren \(Besitzer S-1-5-7\)\."
check "nothing created" test -z "$(new_run_folders)"
end

begin "the attack scenarios, played by the program that run-checks.cmd runs on Windows"
timeout 3000 wine "$scenarios" "$(win_path "$image_dir/e2e_bootstrapper.exe")" "$(win_path "$engine")" \
  "$(win_path "$work/attack-work")" </dev/null >"$work/attack_scenarios.log" 2>&1
rc=$?
tr -d '\r' <"$work/attack_scenarios.log" | sed 's/^/   /'
check "every scenario passed or was skipped with its reason" exit_code_is 0
end

echo "$failures scenario(s) failed"
[ $failures -eq 0 ]
