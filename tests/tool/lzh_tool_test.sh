#!/usr/bin/env bash
# The lzh command line: exit statuses, default names, refusal to overwrite,
# that a failed command leaves no output behind, many files at once (outputs
# independent of the number of workers, one failure not spoiling the others),
# and Unicode file names. Runs the Windows build under Wine too.
# Usage: lzh_tool_test.sh COMMAND...   (the tool, e.g. "wine lzh.exe")
set -u
lzh=("$@")
export LC_ALL=C.UTF-8  # Wine takes file names and arguments in the locale's encoding
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0

check() {  # check DESCRIPTION EXPECTED-STATUS ARGUMENT...: runs the tool
  local what=$1 want=$2; shift 2
  "${lzh[@]}" "$@" >out.raw 2>err.raw; local got=$?
  tr -d '\r' <out.raw >out.txt; tr -d '\r' <err.raw >err.txt  # Windows line ends
  if [ "$got" -eq "$want" ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL: $what: status $got, expected $want"; cat out.txt err.txt; fi
}
expect() {  # expect DESCRIPTION TEST-EXPRESSION...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
lines() { wc -l <"$1" | tr -d ' '; }
same_files() { while [ $# -gt 0 ]; do cmp -s "$1" "$2" || return 1; shift 2; done; }  # same_files A B [C D]...
no_temporary_files() { [ -z "$(find . -name '*.part-*')" ]; }

printf 'Setup engine text, repeated. Setup engine text, repeated. Setup engine text.\r\n%.0s' $(seq 200) > Setup.exe
check "pack with the default name" 0 pack Setup.exe
expect "default name replaces the last character" test -s Setup.ex_
expect "packed file starts with the signature" test "$(head -c 4 Setup.ex_)" = '!HZL'
check "pack refuses to overwrite" 1 pack Setup.exe
expect "refusal names the file" grep -q 'Setup.ex_' err.txt
check "pack --force overwrites" 0 pack --force Setup.exe
check "pack -o names the output" 0 pack Setup.exe -o named.bin
expect "-o output is the same file" cmp -s Setup.ex_ named.bin

check "unpack" 0 unpack Setup.ex_ copy.exe
expect "unpacked copy is exact" cmp -s Setup.exe copy.exe
check "unpack refuses to overwrite" 1 unpack Setup.ex_ copy.exe
check "unpack -o" 0 unpack Setup.ex_ -o copy2.exe
expect "unpack -o copy is exact" cmp -s Setup.exe copy2.exe

check "test of a good file" 0 test Setup.ex_
expect "test prints OK" grep -q 'Setup.ex_: OK' out.txt
check "info" 0 info Setup.ex_
expect "info shows OriginalSize" grep -q "OriginalSize $(stat -c %s Setup.exe)" out.txt

head -c 100 Setup.ex_ > cut.ex_
check "test of a truncated file fails" 1 test Setup.ex_ cut.ex_
expect "test reports each file" grep -q 'Setup.ex_: OK' out.txt
expect "test names the truncation" grep -q 'cut.ex_: LZH : Unexpected end of compressed data' out.txt

echo 'keep me' > target.exe
check "unpack of a truncated file fails" 1 unpack --force cut.ex_ target.exe
expect "a failed unpack keeps the old target" grep -q 'keep me' target.exe
expect "a failed unpack leaves no temporary file" no_temporary_files
check "unpack of a plain file fails" 1 unpack Setup.exe plain.out
expect "the error says it is not compressed" grep -q 'NOT A COMPRESSED FILE' err.txt
expect "no output after a failed unpack" test ! -e plain.out
check "unpack of a missing file fails" 1 unpack missing.ex_ missing.out

# Usage errors: nothing is done, status 2.
while IFS='|' read -r what args; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  check "$what is a usage error" 2 $args
done <<'EOF'
no command|
an unknown option|unpack --bogus a b
-o with several files|pack -o x.bin Setup.exe copy.exe
-o with -d|pack -o x.bin -d dir Setup.exe
zero workers|pack -j 0 Setup.exe
unpack of one file without an output|unpack Setup.ex_
unpack of three files without -d|unpack Setup.ex_ cut.ex_ x.bin
unpack -o with several files|unpack -o x.bin Setup.ex_ cut.ex_
EOF
expect "no usage error wrote anything" test ! -e x.bin -a ! -e dir
check "help succeeds" 0 pack --help
expect "help describes pack" grep -qi 'compress' out.txt
check "--version succeeds" 0 --version
expect "--version prints the version" grep -Eq '^lzh [0-9]+\.[0-9]+\.[0-9]+$' out.txt

# Many files: sizes from empty to several blocks, real code among them.
mkdir many && cd many
: > empty.bin
printf x > one.bin
cp ../Setup.exe text.txt
head -c 300000 "${lzh[-1]}" > code.bin
head -c 70000 "${lzh[-1]}" | tail -c 30000 > slice.dat
cp ../Setup.exe NOEXTENSION
originals=(empty.bin one.bin text.txt code.bin slice.dat NOEXTENSION)
packed=(empty.bi_ one.bi_ text.tx_ code.bi_ slice.da_ NOEXTENSIO_)
mkdir alone
for i in "${!originals[@]}"; do "${lzh[@]}" pack "${originals[i]}" -o "alone/${packed[i]}" >/dev/null; done
check "pack of many files beside them" 0 pack -j 4 "${originals[@]}"
expect "one line per packed file" test "$(lines out.txt)" -eq ${#originals[@]}
for jobs in 1 3 8; do
  check "pack of many files into a new folder, $jobs workers" 0 pack -j "$jobs" -d "out$jobs/new" "${originals[@]}"
done
for p in "${packed[@]}"; do
  expect "$p beside its original is as when packed alone" cmp -s "$p" "alone/$p"
  for jobs in 1 3 8; do expect "$p with $jobs workers is as when packed alone" cmp -s "out$jobs/new/$p" "alone/$p"; done
done
check "pack refuses every existing output" 1 pack -d out3/new "${originals[@]}"
expect "one refusal per file" test "$(grep -c 'already exists' err.txt)" -eq ${#originals[@]}
check "pack --force replaces them all" 0 pack --force --greedy -d out3/new "${originals[@]}"
check "unpack of many files into a folder" 0 unpack -j 3 -d plain "${packed[@]}"
for i in "${!originals[@]}"; do
  expect "${packed[i]} unpacks under its own name" cmp -s "${originals[i]}" "plain/${packed[i]}"
done
check "unpack of the greedy outputs" 0 unpack -d greedy out3/new/*_
for i in "${!originals[@]}"; do expect "greedy ${packed[i]} unpacks exactly" cmp -s "${originals[i]}" "greedy/${packed[i]}"; done
check "test of many files" 0 test -j 2 "${packed[@]}"
expect "test prints one OK line per file" test "$(grep -c ': OK (' out.txt)" -eq ${#packed[@]}

# One bad file among good ones: the others are done and right, the status is 1.
check "pack with a missing file" 1 pack -j 3 -d partial code.bin missing.bin text.txt
expect "one error line, naming the missing file" test "$(lines err.txt)" -eq 1 -a "$(grep -c missing.bin err.txt)" -eq 1
expect "the other files are reported" test "$(lines out.txt)" -eq 2
expect "the other files are packed exactly" same_files partial/code.bi_ alone/code.bi_ partial/text.tx_ alone/text.tx_
head -c 500 code.bi_ > broken.bi_
check "unpack with a damaged file" 1 unpack -j 3 -d partial2 code.bi_ broken.bi_ text.tx_
expect "the damaged file has no output" test ! -e partial2/broken.bi_
expect "the others are unpacked" same_files partial2/code.bi_ code.bin partial2/text.tx_ text.txt
check "test with a damaged file" 1 test -j 3 code.bi_ broken.bi_ text.tx_
expect "test reports the damage and the good files" test "$(grep -c ': OK (' out.txt)" -eq 2 -a "$(grep -c 'broken.bi_: LZH' out.txt)" -eq 1
expect "no temporary file is left" no_temporary_files

# Two files for one output: neither is written.
mkdir twin && cp text.txt twin/code.bin
check "two inputs for one output" 1 pack -d clash code.bin twin/code.bin text.txt
expect "both are refused" test "$(grep -c 'clash.code.bi_: also the output' err.txt)" -eq 2
expect "nothing written for them" test ! -e clash/code.bi_
expect "the third file is packed" cmp -s clash/text.tx_ alone/text.tx_
check "the same file twice" 1 pack -d twice one.bin one.bin
expect "the same file twice is not packed" test ! -e twice/one.bi_
cd ..

# Unicode names: taken and printed exactly; "_" replaces the whole last character.
mkdir unicode && cd unicode
names=('Łukasz Wąs.txt' '李小龍.txt' 'Emoji 🙂.txt' '李小龍' 'Emoji 🙂')
packed_names=('Łukasz Wąs.tx_' '李小龍.tx_' 'Emoji 🙂.tx_' '李小_' 'Emoji _')
for i in "${!names[@]}"; do head -c $((1000 * i + 10)) ../Setup.exe > "${names[i]}"; done
check "pack of Unicode names" 0 pack "${names[@]}"
for i in "${!names[@]}"; do
  expect "${names[i]} packs into ${packed_names[i]}" test -s "${packed_names[i]}"
  expect "the line names ${names[i]}" grep -qF "${names[i]} -> ${packed_names[i]}:" out.txt
done
check "test of Unicode names" 0 test "${packed_names[@]}"
expect "the test line names 李小_" grep -qF '李小_: OK' out.txt
check "unpack of Unicode names into a Unicode folder" 0 unpack -d 'Dossier é/李' "${packed_names[@]}"
for i in "${!names[@]}"; do
  expect "${packed_names[i]} unpacks exactly" cmp -s "${names[i]}" "Dossier é/李/${packed_names[i]}"
done
check "unpack IN OUT with Unicode names" 0 unpack '李小龍.tx_' 'Иван.txt'
expect "Иван.txt is exact" cmp -s '李小龍.txt' 'Иван.txt'
check "info of a Unicode name" 0 info 'Emoji _'
expect "info names it" grep -qF 'Emoji _: signature !HZL' out.txt
cd ..

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
