#!/usr/bin/env bash
# End-to-end runs of the built bootstrapper under Wine: first and second run,
# the error paths with their message boxes, a link in place of the extraction
# folder, a missing and an unusable temporary folder. Runs in a private copy
# of the Wine prefix with its own X server (Xvfb), so that real message boxes
# appear and can be read, and so that nothing collides with tests that share
# the build's prefix.
#
# bootstrapper_e2e.sh IMAGE_DIR PAYLOAD_DIR HELPER_EXE ENGINE_EXE ROWS_FILE WORK_DIR
#   IMAGE_DIR   holds e2e_bootstrapper.exe, e2e_bootstrapper_without_test5.exe,
#               e2e_bootstrapper_damaged_engine.exe
#   PAYLOAD_DIR the payload bound into them; Setup.ex_ there is ENGINE_EXE packed
#   ROWS_FILE   the payload table's rows (launcher/payload_rows.def)
#   WORK_DIR    scratch space; the screenshot of an error box is kept there
set -uo pipefail

if [ -z "${E2E_UNDER_XVFB:-}" ]; then
  exec env E2E_UNDER_XVFB=1 xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$@"
fi

image_dir=$1 payload_dir=$2 helper=$3 engine=$4 rows_file=$5 work=$6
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

temp_win='C:\users\'"$(id -un)"'\Temp'
temp_unix=$WINEPREFIX/drive_c/users/$(id -un)/Temp
folder_win="$temp_win\\Inst-$app_title"
folder=$temp_unix/Inst-$app_title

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

# Runs an image that should finish without a box; sets rc.
run_quiet() { timeout 60 wine "$image_dir/$1.exe" </dev/null >/dev/null 2>&1; rc=$?; }

# Runs an image that should end with the error box: the helper reads the box's
# text and the application window while the box is up; a screenshot is kept if
# asked; then the helper presses OK. Sets rc, box_text, app_window.
run_with_box() {
  local image=$1 screenshot=${2:-} result=$work/box.result go=$work/box.go
  rm -f "$result" "$go"
  timeout 90 wine "$image_dir/$image.exe" </dev/null >/dev/null 2>&1 &
  local pid=$!
  timeout 60 wine "$helper" box "$box_caption" "$app_title" "$(win_path "$result")" "$(win_path "$go")" \
    </dev/null >"$work/helper.log" 2>&1 &
  local helper_pid=$!
  for _ in $(seq 300); do [ -e "$result" ] && break; sleep 0.1; done
  [ -n "$screenshot" ] && [ -e "$result" ] && timeout 20 import -window root "$screenshot" 2>/dev/null
  touch "$go"
  wait $pid; rc=$?
  wait $helper_pid
  app_window=$(head -n 1 "$result" 2>/dev/null || cat "$work/helper.log")
  box_text=$(tail -n +2 "$result" 2>/dev/null)
}

wait_for_marker() {  # wait_for_marker FOLDER: true once the engine has written its marker
  for _ in $(seq 100); do [ -s "$1/EngineMarker.txt" ] && return 0; sleep 0.1; done
  return 1
}
# A launched engine writes its marker within well under a second.
no_marker_after_a_while() { sleep 1; [ ! -e "$1/EngineMarker.txt" ]; }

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
  local expected
  expected=$(printf 'cwd=%s\ncmdline="%s\\Setup.exe"' "$2" "$2")
  [ "$(tr -d '\r' <"$1/EngineMarker.txt")" = "$expected" ] ||
    { echo "   marker: $(cat "$1/EngineMarker.txt")"; return 1; }
}
box_is() {  # box_is CLASS IMAGE MESSAGE: the box's text, the raise address left open
  local pattern="Exception $1 im Modul $2.exe bei [0-9A-F]{8}\."$'\n'"$3"
  [[ "$box_text" =~ ^$pattern$ ]] || { echo "   box text: $box_text"; return 1; }
}
app_window_shown() { [ "$app_window" = "window: visible 0x0" ] || { echo "   application window: $app_window"; return 1; }; }
exit_code_is() { [ "$rc" -eq "$1" ] || { echo "   exit code $rc"; return 1; }; }
escape() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }

begin "first run: one folder, 23 files in table order, Setup.exe unpacked and started in the folder"
rm -rf "$folder"
before=$(ls -A "$temp_unix" | wc -l)
run_quiet e2e_bootstrapper
check "exit code 0" exit_code_is 0
check "the engine was started" wait_for_marker "$folder"
check "exactly one folder created" test "$(ls -A "$temp_unix" | wc -l)" -eq $((before + 1))
check "23 files byte for byte" same_as_payload "$folder" 1 23
check "written in table order" in_table_order "$folder"
check "Setup.exe is the unpacked engine" cmp -s "$engine" "$folder/Setup.exe"
check "nothing else in the folder" only_payload_and_engine "$folder"
check "engine started in the folder, no parameters" marker_says "$folder" "$folder_win"
end

begin "second run: no folder created, every file replaced"
folder_inode=$(stat -c %i "$folder")
for f in "${files[@]}" Setup.exe; do printf 'stale content of an earlier run' >"$folder/$f"; done
rm -f "$folder/EngineMarker.txt"
run_quiet e2e_bootstrapper
check "exit code 0" exit_code_is 0
check "the engine was started" wait_for_marker "$folder"
check "the same folder" test "$(stat -c %i "$folder")" = "$folder_inode"
check "23 files byte for byte" same_as_payload "$folder" 1 23
check "Setup.exe unpacked again" cmp -s "$engine" "$folder/Setup.exe"
end

begin "a payload file held open by another process: the box names it, later rows untouched"
rm -f "$folder/EngineMarker.txt"
touch -d '2001-01-01' "$folder"/*
ready=$work/held.ready
rm -f "$ready"
timeout 120 wine "$helper" hold "$folder_win\\Notes.txt" "$(win_path "$ready")" </dev/null >/dev/null 2>&1 &
holder=$!
for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.1; done
run_with_box e2e_bootstrapper
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
check "exit code 1" exit_code_is 1
check "box: EFCreateError with the held file's path" box_is EFCreateError e2e_bootstrapper \
  "Kann Datei $(escape "$folder_win\\Notes.txt") nicht erstellen\."
check "rows 1 to 12 written anew, nothing after them" \
  test "$(find "$folder" -maxdepth 1 -type f -newermt 2002-01-01 | wc -l)" -eq 12
check "rows 1 to 12 byte for byte" same_as_payload "$folder" 1 12
check "the engine was not started" no_marker_after_a_while "$folder"
end

begin "a file where the extraction folder should be: EFCreateError for row 1, nothing started"
rm -rf "$folder"
printf 'x' >"$folder"
run_with_box e2e_bootstrapper "$work/error-box.png"
check "exit code 1" exit_code_is 1
check "box: EFCreateError with row 1's full path" box_is EFCreateError e2e_bootstrapper \
  "Kann Datei $(escape "$folder_win\\${files[0]}") nicht erstellen\."
check "the application window stands, titled and of zero size, while the box is up" app_window_shown
check "the file is left as it was" test "$(cat "$folder")" = x
check "a screenshot of the box was taken" test -s "$work/error-box.png"
rm -f "$folder"
end

begin "an image without TEST5: rows 1 to 4 written, the box names Test5"
run_with_box e2e_bootstrapper_without_test5
check "exit code 1" exit_code_is 1
check "box: EResNotFound for Test5 as asked" box_is EResNotFound e2e_bootstrapper_without_test5 \
  "Ressource Test5 nicht gefunden\."
check "rows 1 to 4 written" same_as_payload "$folder" 1 4
check "rows 5 to 23 not written" absent_rows "$folder" 5 23
check "nothing unpacked" test ! -e "$folder/Setup.exe"
end

begin "a damaged Setup.ex_ with an old Setup.exe in the folder: nothing started"
rm -rf "$folder"
mkdir -p "$folder"
cp "$engine" "$folder/Setup.exe"
run_with_box e2e_bootstrapper_damaged_engine
check "exit code 1" exit_code_is 1
check "box: the decoder's error" box_is ElzhException e2e_bootstrapper_damaged_engine \
  "LZH : Unexpected end of compressed data\."
check "the engine, old or new, was not started" no_marker_after_a_while "$folder"
check "the partly unpacked Setup.exe is deleted" test ! -e "$folder/Setup.exe"
end

begin "a link in place of the extraction folder: nothing written through it, the box names the folder"
# Wine shows a Unix link to a folder as a reparse point by its path only, and
# offers no call that removes the link itself: the run must stop.
rm -rf "$folder"
linked=$work/linked-folder
rm -rf "$linked"
mkdir -p "$linked"
printf 'kept' >"$linked/kept.txt"
ln -s "$linked" "$folder"
run_with_box e2e_bootstrapper
check "exit code 1" exit_code_is 1
check "box: the folder is a link that cannot be removed safely" box_is EUnsafeExtractionError e2e_bootstrapper \
  "Der Ordner $(escape "$folder_win") ist eine Verkn"$'\xFC'"pfung, die sich nicht sicher entfernen l"$'\xE4'"sst\."
check "the folder linked to holds only what it held" test "$(ls -A "$linked")" = kept.txt
check "its file is untouched" test "$(cat "$linked/kept.txt")" = kept
check "the link is still in place" test -L "$folder"
rm -f "$folder"
end

set_temp_folder() {  # set_temp_folder WINDOWS_PATH: the temporary folder of later runs
  local name
  for name in TMP TEMP; do wine reg add 'HKCU\Environment' /v $name /t REG_SZ /d "$1" /f >/dev/null 2>&1; done
}

begin "a missing temporary folder: created with the extraction folder"
missing_unix=$WINEPREFIX/drive_c/e2e-missing
rm -rf "$missing_unix"
set_temp_folder 'C:\e2e-missing\Temp'
run_quiet e2e_bootstrapper
check "exit code 0" exit_code_is 0
check "the engine was started" wait_for_marker "$missing_unix/Temp/Inst-$app_title"
check "23 files byte for byte" same_as_payload "$missing_unix/Temp/Inst-$app_title" 1 23
check "engine started in the new folder" marker_says "$missing_unix/Temp/Inst-$app_title" \
  "C:\\e2e-missing\\Temp\\Inst-$app_title"
end

begin "a temporary folder path of 255 characters: the box says it is too long, nothing written"
long_name=$(printf 'L%.0s' $(seq 251))
set_temp_folder "C:\\$long_name"
run_with_box e2e_bootstrapper
check "exit code 1" exit_code_is 1
check "box: the temporary folder's path is too long" box_is ETempFolderError e2e_bootstrapper \
  "Der Pfad des tempor"$'\xE4'"ren Ordners ist zu lang: 255 Zeichen, h"$'\xF6'"chstens 254 sind m"$'\xF6'"glich\."
check "nothing created" test ! -e "$WINEPREFIX/drive_c/$long_name"
end

begin "a temporary folder that GetTempPathA refuses (longer than MAX_PATH): the box says so"
long_name=$(printf 'L%.0s' $(seq 300))
set_temp_folder "C:\\$long_name"
run_with_box e2e_bootstrapper
check "exit code 1" exit_code_is 1
check "box: GetTempPathA failed" box_is ETempFolderError e2e_bootstrapper \
  "Der tempor"$'\xE4'"re Ordner ist nicht bekannt: GetTempPathA meldet Fehler [0-9]+\."
end

echo "$failures scenario(s) failed"
[ $failures -eq 0 ]
