#!/usr/bin/env bash
# End-to-end runs of the built bootstrapper under Wine: first and later runs
# (always a new folder, what was there moved aside and cleaned up), a folder
# prepared in advance with planted files, links in place of the folder and of
# a payload file, a folder or file held by another process, an engine that is
# no program or is still running, two runs at once, the error paths with their
# message boxes, missing, remote and unusable temporary folders, and users'
# profiles named in every script. Runs in a private copy of the Wine prefix
# with its own X server (Xvfb), so that real message boxes appear and can be
# read, and so that nothing collides with tests that share the build's prefix.
# Wine is not Windows: owners, DACLs and junctions are not modelled here (see
# the Windows-only tests); what Wine shows differently is said where it matters.
#
# bootstrapper_e2e.sh IMAGE_DIR PAYLOAD_DIR HELPER_EXE ENGINE_EXE ROWS_FILE WORK_DIR
#   IMAGE_DIR   holds e2e_bootstrapper.exe, e2e_bootstrapper_without_test5.exe,
#               e2e_bootstrapper_damaged_engine.exe, e2e_bootstrapper_text_engine.exe
#   PAYLOAD_DIR the payload bound into them; Setup.ex_ there is ENGINE_EXE packed
#   ROWS_FILE   the payload table's rows (launcher/payload_rows.def)
#   WORK_DIR    scratch space; the screenshot of an error box is kept there
set -uo pipefail

if [ -z "${E2E_UNDER_XVFB:-}" ]; then
  exec env E2E_UNDER_XVFB=1 xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$@"
fi

image_dir=$1 payload_dir=$2 helper=$3 engine=$4 rows_file=$5 work=$6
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
  # The shell's "open" of the program class gives "%1" %*: the quoted path and
  # no parameters. Wine's ShellExecuteEx with a class key appends the path once
  # more; Windows does not.
  local cwd cmdline
  cwd=$(tr -d '\r' <"$1/EngineMarker.txt" | sed -n 's/^cwd=//p')
  cmdline=$(tr -d '\r' <"$1/EngineMarker.txt" | sed -n 's/^cmdline=//p')
  [ "$cwd" = "$2" ] && { [ "$cmdline" = "\"$2\\Setup.exe\"" ] || [ "$cmdline" = "\"$2\\Setup.exe\" $2\\Setup.exe" ]; } ||
    { echo "   marker: $(cat "$1/EngineMarker.txt")"; return 1; }
}
marker_saw_the_whole_payload() {  # the engine found the 23 files and Setup.exe beside itself, whole, when it started
  local marker=$1/EngineMarker.txt expected actual i
  expected=$( { for ((i = 1; i <= 23; i++)); do
                  echo "file=${files[i - 1]} $(stat -c %s "$payload_dir/${files[i - 1]}")"; done
                echo "file=Setup.exe $(stat -c %s "$engine")"; } | sort)
  actual=$(tr -d '\r' <"$marker" | grep '^file=' | sort)
  [ "$expected" = "$actual" ] || { echo "   the engine saw: $actual"; return 1; }
}
moved_aside() { ls -d "$temp_unix/Inst-$app_title".alt-* 2>/dev/null; }
left_over_bytes() {  # what the folders moved aside hold together
  local total=0 d
  for d in $(moved_aside); do
    total=$((total + $(find "$d" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')))
  done
  echo "$total"
}
largest_payload_file() { stat -c %s "$payload_dir"/* | sort -n | tail -n 1; }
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
start_holder() {  # start_holder MODE WINDOWS_PATH: another process holds the entry; sets holder
  local ready=$work/held.ready
  rm -f "$ready"
  timeout 120 wine "$helper" "$1" "$2" "$(win_path "$ready")" </dev/null >/dev/null 2>&1 &
  holder=$!
  for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.1; done
}
stop_holder() { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; }
wait_for_engines_to_end() { for _ in $(seq 100); do pgrep -f 'Setup\.exe' >/dev/null || return 0; sleep 0.1; done; }

begin "first run: one folder, 23 files in table order, Setup.exe unpacked and started in the folder"
rm -rf "$temp_unix"/Inst-*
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
check "the engine found the whole payload beside itself" marker_saw_the_whole_payload "$folder"
end

begin "second run: a new folder; the earlier one moved aside and its payload removed"
wait_for_engines_to_end
folder_inode=$(stat -c %i "$folder")
run_quiet e2e_bootstrapper
check "exit code 0" exit_code_is 0
check "the engine was started" wait_for_marker "$folder"
check "a new folder" test "$(stat -c %i "$folder")" != "$folder_inode"
check "23 files byte for byte" same_as_payload "$folder" 1 23
check "one folder moved aside" test "$(moved_aside | wc -l)" -eq 1
check "it keeps only what the engine wrote" test "$(ls -A "$(moved_aside)")" = EngineMarker.txt
end

begin "a folder prepared in advance with planted files: none of them reaches the engine's folder"
wait_for_engines_to_end
rm -rf "$temp_unix"/Inst-*
mkdir -p "$folder/Setup.exe.local" "$folder/de-DE"
for planted in version.dll dbghelp.dll Setup.exe.manifest Setup.exe.local/comctl32.dll de-DE/Setup.exe.mui; do
  printf 'planted %s' "$planted" >"$folder/$planted"
done
printf 'an old engine' >"$folder/Setup.exe"
run_quiet e2e_bootstrapper
check "exit code 0" exit_code_is 0
check "the engine was started" wait_for_marker "$folder"
check "the engine's folder holds the payload, Setup.exe and the marker only" only_payload_and_engine "$folder"
check "Setup.exe is the unpacked engine" cmp -s "$engine" "$folder/Setup.exe"
aside=$(moved_aside)
check "the planted files stay untouched where they were moved" \
  test "$(cat "$aside/version.dll" "$aside/Setup.exe.local/comctl32.dll" "$aside/de-DE/Setup.exe.mui")" = \
  "planted version.dllplanted Setup.exe.local/comctl32.dllplanted de-DE/Setup.exe.mui"
check "the old engine is not removed: it is not this run's" test "$(cat "$aside/Setup.exe")" = "an old engine"
end

begin "a link in place of the extraction folder: nothing written through it or moved, the box names the folder"
# Wine shows a Unix link to a folder as a reparse point by its path only, and
# its handle is the folder linked to, which a rename would move away: the run
# must stop. (On Windows the link itself is moved aside.)
wait_for_engines_to_end
rm -rf "$temp_unix"/Inst-*
linked=$work/linked-folder
rm -rf "$linked"
mkdir -p "$linked"
printf 'kept' >"$linked/kept.txt"
ln -s "$linked" "$folder"
run_with_box e2e_bootstrapper
check "exit code 1" exit_code_is 1
check "box: the folder is a link that cannot be moved aside safely" box_is EUnsafeExtractionError e2e_bootstrapper \
  "Der Ordner $(escape "$folder_win") ist eine Verknüpfung, die sich nicht sicher beiseitelegen lässt\."
check "the folder linked to holds only what it held" test "$(ls -A "$linked")" = kept.txt
check "its file is untouched" test "$(cat "$linked/kept.txt")" = kept
check "the link is still in place" test -L "$folder"
check "nothing started" no_marker_after_a_while "$linked"
rm -f "$folder"
end

begin "a link in place of a payload file of an earlier folder: its target is untouched, the run succeeds"
rm -rf "$temp_unix"/Inst-*
mkdir -p "$folder"
outside=$work/outside-notes.txt
printf "the user's own notes" >"$outside"
ln -s "$outside" "$folder/Notes.txt"
run_quiet e2e_bootstrapper
check "exit code 0" exit_code_is 0
check "the engine was started" wait_for_marker "$folder"
check "23 files byte for byte" same_as_payload "$folder" 1 23
check "the new Notes.txt is a file of its own" test ! -L "$folder/Notes.txt"
check "the link's target is untouched" test "$(cat "$outside")" = "the user's own notes"
end

begin "a folder held by another process, as a running setup engine holds it: the box, nothing started or lost"
wait_for_engines_to_end
rm -rf "$temp_unix"/Inst-*
mkdir -p "$folder"
printf 'an engine still at work' >"$folder/Setup.exe"
start_holder holdfolder "$folder_win"
run_with_box e2e_bootstrapper
stop_holder
check "exit code 1" exit_code_is 1
check "box: the folder is still in use" box_is EUnsafeExtractionError e2e_bootstrapper \
  "Der Ordner $(escape "$folder_win") ist noch in Gebrauch und lässt sich nicht beiseitelegen: Fehler 32\."
check "the folder is as it was" test "$(ls -A "$folder")" = Setup.exe
check "its file is untouched" test "$(cat "$folder/Setup.exe")" = "an engine still at work"
check "nothing moved aside" test -z "$(moved_aside)"
end

begin "a file of the earlier folder held open by another process: nothing lost, nothing started from it"
# Windows refuses to rename a folder while a file in it is open, so there the
# run ends in the box above; Wine renames it, and the run goes on in a new folder.
rm -rf "$temp_unix"/Inst-*
mkdir -p "$folder"
cp "$payload_dir/Notes.txt" "$folder/Notes.txt"
start_holder hold "$folder_win\\Notes.txt"
run_quiet e2e_bootstrapper
stop_holder
check "exit code 0 (Wine moves the folder aside)" exit_code_is 0
check "the engine was started in a new folder" wait_for_marker "$folder"
check "the engine found the whole payload beside itself" marker_saw_the_whole_payload "$folder"
check "the held file is still there, whole" cmp -s "$payload_dir/Notes.txt" "$(moved_aside)/Notes.txt"
end

begin "a setup engine that is still running keeps its folder: it cannot be renamed, a new run ends in the box"
wait_for_engines_to_end
rm -rf "$temp_unix"/Inst-*
E2E_ENGINE_LINGER=8 run_quiet e2e_bootstrapper
check "exit code 0" exit_code_is 0
check "the engine was started" wait_for_marker "$folder"
rename_result=$work/rename.result
rm -f "$rename_result"
timeout 30 wine "$helper" rename "$folder_win" "$folder_win-renamed" "$(win_path "$rename_result")" </dev/null >/dev/null 2>&1
check "the folder cannot be renamed while the engine runs" grep -q '^refused' "$rename_result"
run_with_box e2e_bootstrapper
check "a second run ends in the box" exit_code_is 1
check "box: the folder is still in use" box_is EUnsafeExtractionError e2e_bootstrapper \
  "Der Ordner $(escape "$folder_win") ist noch in Gebrauch und lässt sich nicht beiseitelegen: Fehler 32\."
check "the engine's folder is untouched" same_as_payload "$folder" 1 23
wait_for_engines_to_end
end

begin "several runs in a row: each succeeds; what earlier runs left stays smaller than one payload file"
wait_for_engines_to_end
rm -rf "$temp_unix"/Inst-*
for run in 1 2 3 4 5; do
  run_quiet e2e_bootstrapper
  check "run $run: exit code 0" exit_code_is 0
  check "run $run: the engine was started" wait_for_marker "$folder"
  wait_for_engines_to_end
done
check "23 files byte for byte" same_as_payload "$folder" 1 23
check "four folders moved aside" test "$(moved_aside | wc -l)" -eq 4
check "they hold less than the largest payload file together" test "$(left_over_bytes)" -lt "$(largest_payload_file)"
end

begin "two bootstrappers at the same moment: each ends started or in the box, no engine sees a folder half filled"
rm -rf "$temp_unix"/Inst-*
closer_result=$work/closer.result
rm -f "$closer_result" "$work/closer.go"
touch "$work/closer.go"
timeout 30 wine "$helper" box "$box_caption" "$app_title" "$(win_path "$closer_result")" "$(win_path "$work/closer.go")" \
  </dev/null >/dev/null 2>&1 &
closer=$!
timeout 60 wine "$image_dir/e2e_bootstrapper.exe" </dev/null >/dev/null 2>&1 & first=$!
timeout 60 wine "$image_dir/e2e_bootstrapper.exe" </dev/null >/dev/null 2>&1 & second=$!
wait $first; rc_first=$?
wait $second; rc_second=$?
kill $closer 2>/dev/null; wait $closer 2>/dev/null
check "each exit code is 0 or 1 (first $rc_first, second $rc_second)" \
  test "$rc_first" -le 1 -a "$rc_second" -le 1
check "at least one started its engine" wait_for_marker "$folder"
wait_for_engines_to_end
markers=$(find "$temp_unix" -path "*Inst-$app_title*" -name EngineMarker.txt)
check "an engine started for each run that succeeded" \
  test "$(echo "$markers" | grep -c .)" -eq $(( (rc_first == 0) + (rc_second == 0) ))
for marker in $markers; do
  check "the engine in $(basename "$(dirname "$marker")") found the whole payload" \
    marker_saw_the_whole_payload "$(dirname "$marker")"
done
check "the last folder holds the payload byte for byte" same_as_payload "$folder" 1 23
end

begin "an image without TEST5: rows 1 to 4 written, the box names Test5"
rm -rf "$temp_unix"/Inst-*
run_with_box e2e_bootstrapper_without_test5 "$work/error-box.png"
check "exit code 1" exit_code_is 1
check "box: EResNotFound for Test5 as asked" box_is EResNotFound e2e_bootstrapper_without_test5 \
  "Ressource Test5 nicht gefunden\."
check "the application window stands, titled and of zero size, while the box is up" app_window_shown
check "a screenshot of the box was taken" test -s "$work/error-box.png"
check "rows 1 to 4 written" same_as_payload "$folder" 1 4
check "rows 5 to 23 not written" absent_rows "$folder" 5 23
check "nothing unpacked" test ! -e "$folder/Setup.exe"
end

begin "a damaged Setup.ex_ with an old Setup.exe in the folder: nothing started"
rm -rf "$temp_unix"/Inst-*
mkdir -p "$folder"
cp "$engine" "$folder/Setup.exe"
run_with_box e2e_bootstrapper_damaged_engine
check "exit code 1" exit_code_is 1
check "box: the decoder's error" box_is ElzhException e2e_bootstrapper_damaged_engine \
  "LZH : Unexpected end of compressed data\."
check "the engine, old or new, was not started" no_marker_after_a_while "$folder"
check "the partly unpacked Setup.exe is deleted" test ! -e "$folder/Setup.exe"
end

begin "a setup engine that unpacks cleanly but is no program: the box names it, exit code 1"
rm -rf "$temp_unix"/Inst-*
run_with_box e2e_bootstrapper_text_engine
check "exit code 1" exit_code_is 1
check "box: Setup.exe cannot be started" box_is EEngineStartError e2e_bootstrapper_text_engine \
  "Das Setup-Programm $(escape "$folder_win\\Setup.exe") lässt sich nicht starten: Fehler [0-9]+\."
check "Setup.exe was unpacked" test -s "$folder/Setup.exe"
end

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

begin "a temporary folder on a network share: the box says so, nothing is opened there"
set_temp_folder '\\127.0.0.1\e2e-share\Temp'
run_with_box e2e_bootstrapper
check "exit code 1" exit_code_is 1
check "box: the temporary folder is on a network drive" box_is EUnsafeExtractionError e2e_bootstrapper \
  "Der temporäre Ordner $(escape '\\127.0.0.1\e2e-share\Temp\') liegt auf einem Netzlaufwerk\."
end

begin "a temporary folder path of 255 characters: the box says it is too long, nothing written"
long_name=$(printf 'L%.0s' $(seq 251))
set_temp_folder "C:\\$long_name"
run_with_box e2e_bootstrapper
check "exit code 1" exit_code_is 1
check "box: the temporary folder's path is too long" box_is ETempFolderError e2e_bootstrapper \
  "Der Pfad des temporären Ordners ist zu lang: 255 Zeichen, höchstens 254 sind möglich\."
check "nothing created" test ! -e "$WINEPREFIX/drive_c/$long_name"
end

begin "a temporary folder that GetTempPathW refuses (longer than MAX_PATH): the box says so"
long_name=$(printf 'L%.0s' $(seq 300))
set_temp_folder "C:\\$long_name"
run_with_box e2e_bootstrapper
check "exit code 1" exit_code_is 1
check "box: GetTempPathW failed" box_is ETempFolderError e2e_bootstrapper \
  "Der temporäre Ordner ist nicht bekannt: GetTempPathW meldet Fehler [0-9]+\."
end

# Users' profiles in every script: TMP and TEMP as the user's environment sets them.
for profile in "Jürgen Müller" "Łukasz Wąs" "Иван" "李小龍" "Emoji 🙂"; do
  begin "the profile '$profile': the payload lands in exactly that folder"
  profile_temp_unix=$WINEPREFIX/drive_c/users/$profile/Temp
  profile_folder=$profile_temp_unix/Inst-$app_title
  profile_folder_win="C:\\users\\$profile\\Temp\\Inst-$app_title"
  mkdir -p "$profile_temp_unix"
  set_temp_folder "C:\\users\\$profile\\Temp"
  run_quiet e2e_bootstrapper
  check "exit code 0" exit_code_is 0
  check "the engine was started" wait_for_marker "$profile_folder"
  check "23 files byte for byte" same_as_payload "$profile_folder" 1 23
  check "nothing else in the folder" only_payload_and_engine "$profile_folder"
  check "engine started in exactly that folder" marker_says "$profile_folder" "$profile_folder_win"
  # A best-fit conversion would have written to another profile's tree ("Lukasz Was").
  check "no other folder tree was made" \
    test "$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -name "Inst-$app_title" ! -path '*/users/root/*' | wc -l)" -eq 1
  wait_for_engines_to_end
  rm -rf "$profile_folder"
  end
done

begin "a payload file that cannot be created under the profile '李小龍': the box names its path exactly"
profile_temp_unix=$WINEPREFIX/drive_c/users/李小龍/Temp
mkdir -p "$profile_temp_unix"
set_temp_folder 'C:\users\李小龍\Temp'
if chattr +i "$profile_temp_unix" 2>/dev/null; then
  run_with_box e2e_bootstrapper
  chattr -i "$profile_temp_unix"
  check "exit code 1" exit_code_is 1
  check "box: EFCreateError with row 1's full path" box_is EFCreateError e2e_bootstrapper \
    "Kann Datei $(escape "C:\\users\\李小龍\\Temp\\Inst-$app_title\\${files[0]}") nicht erstellen\."
else
  echo "   skipped: this file system cannot make the folder immutable (chattr +i)"
fi
end

echo "$failures scenario(s) failed"
[ $failures -eq 0 ]
