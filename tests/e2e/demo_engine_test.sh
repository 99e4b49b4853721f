#!/usr/bin/env bash
# The demo setup engine under Wine, run as the bootstrapper leaves it: as
# Setup.exe in an extraction folder with the payload, here under a folder whose
# name is not in any ANSI code page. It must install every member that
# Setup.lst names into installed\ byte for byte, report a damaged member by
# the library's message while installing the others, refuse installed names
# that lead out of installed\, and end with exit code 0 only when all went in.
#
# demo_engine_test.sh ENGINE_EXE PAYLOAD_DIR ORIGINALS_DIR DAMAGED_MEMBER WORK_DIR
#   PAYLOAD_DIR    a payload whose member DAMAGED_MEMBER is cut short
#   ORIGINALS_DIR  every member of Setup.lst unpacked, under its installed name
set -uo pipefail
engine=$1 payload=$2 originals=$3 damaged=$4 work=$5

failures=0
scenario=""
begin() { scenario=$1; scenario_failed=0; }
check() {  # check DESCRIPTION COMMAND...: records a failure when COMMAND fails
  local what=$1; shift
  if ! "$@"; then echo "   failed: $what"; scenario_failed=1; fi
}
end() {
  if [ $scenario_failed -eq 0 ]; then echo "ok - $scenario"; else echo "not ok - $scenario"; failures=$((failures + 1)); fi
}

root="$work/用户 李小龍"
folder="$root/Temp/Inst-Setup_Brivante12_Win64"
report=$folder/SetupReport.txt
# A fresh extraction folder: the payload and the engine as the bootstrapper leaves them.
prepare() {
  rm -rf "$work"
  mkdir -p "$folder"
  cp "$payload"/* "$folder/"
  cp "$engine" "$folder/Setup.exe"
}
run_engine() { (cd "$folder" && timeout 60 wine Setup.exe </dev/null >/dev/null 2>&1); rc=$?; }
win_path() { local p=${1//\//\\}; echo "Z:$p"; }

report_has() {  # report_has REGEX: some line of the report (without its CR) matches
  # grep reads to the end: with -q it would stop at the first match, and tr,
  # still writing, would end by SIGPIPE, which pipefail counts as a failure.
  tr -d '\r' <"$report" | grep -E -- "$1" >/dev/null && return 0
  echo "   no line of the report matches: $1"
  sed 's/^/   | /' "$report"
  return 1
}
quoted() { printf '%s' "$1" | sed 's/[][\.*^$?+(){}|]/\\&/g'; }  # as an extended regular expression
size_of() { stat -c %s "$1"; }
# The member line of the report for one installed member, with both sizes.
installed_line_ok() {  # installed_line_ok STORED INSTALLED
  report_has "^  $(quoted "$1") +$(size_of "$folder/$1") bytes -> $(quoted "$2") +$(size_of "$originals/$2") bytes  OK$"
}
# installed\ holds exactly the originals named, byte for byte.
installed_exactly() {  # installed_exactly NAME...
  local name expected actual
  expected=$(printf '%s\n' "$@" | sort)
  actual=$(ls -A "$folder/installed" | sort)
  [ "$expected" = "$actual" ] || { echo "   installed\\ holds: $actual"; return 1; }
  for name in "$@"; do cmp -s "$originals/$name" "$folder/installed/$name" || { echo "   differs: $name"; return 1; }; done
}
# The members of the generated Setup.lst, and the name each is installed under.
mapfile -t members < <(tr -d '\r' <"$payload/Setup.lst" | awk -F= '$1 ~ /_$/ { print $1 }')
installed_of() { tr -d '\r' <"$payload/Setup.lst" | awk -F= -v m="$1" '$1 == m { print substr($0, length(m) + 2) }'; }
damaged_installed=$(installed_of "$damaged")
mapfile -t good < <(for m in "${members[@]}"; do [ "$m" = "$damaged" ] || installed_of "$m"; done)

begin "the payload as generated, with $damaged damaged: the others installed, it reported, exit 1"
prepare
run_engine
check "exit code 1" [ "$rc" -eq 1 ]
check "working directory" report_has "^Working directory: $(quoted "$(win_path "$folder")")$"
check "command line" report_has "^Command line: \"$(quoted "$(win_path "$folder")")\\\\Setup\\.exe\"$"
check "file list" report_has "^  Setup\\.lst +$(size_of "$folder/Setup.lst") bytes$"
for m in "${members[@]}"; do
  [ "$m" = "$damaged" ] || check "$m installed" installed_line_ok "$m" "$(installed_of "$m")"
done
check "$damaged reported with the library's message" \
  report_has "^  $(quoted "$damaged") +[0-9]+ bytes -> $(quoted "$damaged_installed") +LZH : Unexpected end of compressed data$"
check "the count" report_has "^$(( ${#members[@]} - 1 )) of ${#members[@]} members installed$"
check "installed\\ byte for byte, without the damaged member" installed_exactly "${good[@]}"
check "no report left half written" [ ! -e "$report.partial" ]
end

begin "names in Setup.lst that lead out of installed\\ are refused; unlisted, absent and malformed entries reported"
prepare
first=${members[0]}
hostile=('..\escape1.exe' 'C:\escape2.exe' 'sub/escape3.exe' '..' 'CON' 'x.exe:stream' "$(installed_of "$first")")
for i in "${!hostile[@]}"; do
  cp "$folder/$first" "$folder/hostile$i.ex_"
  printf 'hostile%s.ex_=%s\r\n' "$i" "${hostile[i]}" >>"$folder/Setup.lst"
done
printf 'absent.ex_=absent.exe\r\nno equals sign here\r\n' >>"$folder/Setup.lst"
cp "$folder/$first" "$folder/stray.dl_"
run_engine
check "exit code 1" [ "$rc" -eq 1 ]
reasons=("path separator" "drive or stream colon" "path separator" "stands for a folder" "device's"
         "drive or stream colon" "an earlier member is installed under this name")
for i in "${!hostile[@]}"; do
  check "refused: ${hostile[i]}" \
    report_has "^  hostile$i\\.ex_ +[0-9]+ bytes -> $(quoted "${hostile[i]}") +refused: .*${reasons[i]}"
done
check "absent member" report_has '^  absent\.ex_ +-> absent\.exe +not in the folder$'
check "unlisted member" report_has '^  stray\.dl_ +[0-9]+ bytes ->  +not listed in Setup\.lst$'
check "malformed line" report_has '^  Setup\.lst line [0-9]+: no "=" between a stored and an installed name$'
check "installed\\ as before" installed_exactly "${good[@]}"
check "nothing written outside installed\\" \
  [ -z "$(find "$work" "${WINEPREFIX:-$HOME/.wine}/drive_c" -maxdepth 6 -name 'escape*' -print -quit)" ]
check "the extraction folder holds only what was put there, the report and installed\\" \
  [ "$(ls -A "$folder" | grep -Evc '^(hostile[0-9]\.ex_|stray\.dl_|Setup\.exe|SetupReport\.txt|installed)$')" -eq 23 ]
end

begin "every member intact, over an earlier installation: all installed, exit 0"
prepare
mkdir "$folder/installed"
echo stale >"$folder/installed/${good[0]}"
rm "$folder/$damaged"
awk -F= -v m="$damaged" '$1 != m' "$payload/Setup.lst" >"$folder/Setup.lst"
run_engine
check "exit code 0" [ "$rc" -eq 0 ]
check "the count" report_has "^$(( ${#members[@]} - 1 )) of $(( ${#members[@]} - 1 )) members installed$"
check "installed\\ byte for byte" installed_exactly "${good[@]}"
end

begin "installed\\ is a file or a link to another folder: nothing written, each member reported"
for kind in file link; do
  prepare
  if [ $kind = file ]; then echo x >"$folder/installed"; else mkdir "$work/elsewhere"; ln -s "$work/elsewhere" "$folder/installed"; fi
  run_engine
  check "$kind: exit code 1" [ "$rc" -eq 1 ]
  check "$kind: each member reported" \
    [ "$(tr -d '\r' <"$report" | grep -c 'the install folder is not a folder of its own$')" -eq ${#members[@]} ]
  [ $kind = link ] && check "link: nothing written through it" [ -z "$(ls -A "$work/elsewhere")" ]
done
end

begin "no Setup.lst: nothing installed, each member reported as not listed"
prepare
rm "$folder/Setup.lst"
run_engine
check "exit code 1" [ "$rc" -eq 1 ]
check "the list's fault" report_has '^  Setup\.lst cannot be read$'
check "each member not listed" \
  [ "$(tr -d '\r' <"$report" | grep -c 'not listed in Setup\.lst$')" -eq ${#members[@]} ]
check "no install folder" [ ! -e "$folder/installed" ]
end

rm -rf "$work"
[ $failures -eq 0 ]
