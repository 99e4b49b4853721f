#!/usr/bin/env bash
# The lzh command line: exit statuses, default names, refusal to overwrite,
# that a failed command leaves no output behind, many files at once (outputs
# independent of the number of workers, one failure not spoiling the others),
# folders with -r, --rm and -k, standard input and output, copied times, the
# tool's words for damaged inputs and the system's reason for others, warnings
# for data after a stream, long and Unicode file names. Runs the Windows build
# under Wine too.
# Usage: lzh_tool_test.sh COMMAND...   (the tool, e.g. "wine lzh.exe")
set -u
lzh=("$@")
export LC_ALL=C.UTF-8  # Wine takes file names and arguments in the locale's encoding
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0

check() {  # check DESCRIPTION EXPECTED-STATUS ARGUMENT...: runs the tool (standard input: $stdin, else none)
  local what=$1 want=$2; shift 2
  "${lzh[@]}" "$@" <"${stdin:-/dev/null}" >out.raw 2>err.raw; local got=$?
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
no_temporary_files() { [ -z "$(find . -name '*.lzh-*.tmp')" ]; }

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
expect "test is silent on success" test ! -s out.txt -a ! -s err.txt
check "test -v" 0 test -v Setup.ex_
expect "test -v prints OK" grep -q "^Setup.ex_: OK ($(stat -c %s Setup.exe) bytes)" err.txt
check "info" 0 info Setup.ex_
expect "info shows OriginalSize" grep -q "OriginalSize $(stat -c %s Setup.exe)" out.txt

head -c 100 Setup.ex_ > cut.ex_
check "test of a truncated file fails" 1 test -v Setup.ex_ cut.ex_
expect "test reports each file" grep -q 'Setup.ex_: OK' err.txt
expect "test names the truncation once" grep -qx 'lzh: cut.ex_: unexpected end of file' err.txt

# A damaged image onto standard output: what was decoded before the fault is written, then the fault reported.
head -c 3000000 "${lzh[-1]}" > large.bin
"${lzh[@]}" pack -o large.bi_ large.bin </dev/null
head -c $(($(stat -c %s large.bi_) / 2)) large.bi_ > largecut.bi_
check "unpack -c of a cut image fails" 1 unpack -c largecut.bi_
cp out.raw fromfile.out
stdin=largecut.bi_ check "unpack -c of a cut image through standard input fails" 1 unpack -c
expect "the decoded part is written, from a file as through a pipe" cmp -s fromfile.out out.raw
expect "... and it is the start of the original" test -s fromfile.out -a "$(cmp large.bin fromfile.out 2>&1 | grep -c 'EOF on fromfile.out')" -eq 1

echo 'keep me' > target.exe
check "unpack of a truncated file fails" 1 unpack --force cut.ex_ target.exe
expect "a failed unpack keeps the old target" grep -q 'keep me' target.exe
expect "a failed unpack leaves no temporary file" no_temporary_files
check "unpack of a plain file fails" 1 unpack Setup.exe plain.out
expect "the error says it is not compressed" grep -qx 'lzh: Setup.exe: not in LZH format' err.txt
expect "no output after a failed unpack" test ! -e plain.out
check "unpack of a missing file fails" 1 unpack missing.ex_ missing.out

# Damaged and foreign inputs, in the tool's words: the same in every command that meets the fault.
: > empty.ex_
printf '!HZ' > sig3.ex_
printf '!HZL\020\000\000' > short7.ex_
printf '!HZL\377\377\377\377packed?' > negative.ex_
head -c 8 Setup.ex_ > header.ex_
# A size field of 40 ends the stream inside the copy that follows the first 29 literals.
{ printf '!HZL\050\000\000\000'; tail -c +9 Setup.ex_; } > overrun.ex_
while IFS='|' read -r file words commands; do
  for command in $commands; do
    case $command in
      unpack) check "unpack of $file fails" 1 unpack "$file" fault.out ;;
      *) check "$command of $file fails" 1 "$command" "$file" ;;
    esac
    expect "$command of $file says: $words" grep -qxF "lzh: $file: $words" err.txt
  done
done <<'EOF'
empty.ex_|file ends inside the header|test unpack info
sig3.ex_|file ends inside the header|test unpack info
short7.ex_|file ends inside the header|test unpack info
Setup.exe|not in LZH format|test unpack info
negative.ex_|not in LZH format (negative original size)|test unpack info
header.ex_|unexpected end of file|test unpack
cut.ex_|unexpected end of file|test unpack
overrun.ex_|invalid compressed data|test unpack
EOF
expect "no output for any of them" test ! -e fault.out

# A FIFO given as an input is passed over with a warning (status 2) unless --force, without waiting for a
# writer (under Wine too, where it is a pipe).
mkfifo infifo
for command in pack test; do
  check "$command of a FIFO" 2 "$command" infifo
  expect "$command of a FIFO says why" grep -qx 'lzh: infifo: is not a regular file; skipped (use --force to read it)' err.txt
done
expect "no output for the FIFO" test ! -e infif_
rm infifo

# Usage errors: nothing is done, status 1 (as gzip), and the message says what is wrong.
while IFS='|' read -r what message args; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  check "$what is a usage error" 1 $args
  expect "$what: the message says so" grep -qF -- "$message" err.txt
done <<'EOF'
no command|no command given|
an unknown command|'frob' is not a command|frob Setup.exe
an unknown option|--bogus|unpack --bogus a b
an unknown short option|-Z|pack -Z Setup.exe
-o with several files|-o names the output of a single FILE|pack -o x.bin Setup.exe copy.exe
-o with -d|excludes|pack -o x.bin -d dir Setup.exe
-c with -o|excludes|unpack -c -o x.bin Setup.ex_
-c with two files to pack|-c packs a single FILE|pack -c Setup.exe copy.exe
too many threads|-j|pack -j 5000 Setup.exe
-q with -v|excludes|test -q -v Setup.ex_
unpack of one file without an output|give IN OUT|unpack Setup.ex_
unpack of three files without -d|give IN OUT|unpack Setup.ex_ cut.ex_ x.bin
unpack -o with several files|-o names the output of a single FILE|unpack -o x.bin Setup.ex_ cut.ex_
standard input into a folder|standard input has no name|unpack -d dir -
EOF
expect "no usage error wrote anything" test ! -e x.bin -a ! -e dir
check "-j 0 is the default number of threads" 0 pack -j 0 -o zero.ex_ Setup.exe
expect "-j 0 packs as any -j" cmp -s zero.ex_ Setup.ex_
check "help succeeds" 0 pack --help
expect "help describes pack" grep -qi 'compress' out.txt
check "--version succeeds" 0 --version
expect "--version prints the product's version" grep -Eq '^lzh [0-9]+\.[0-9]+\.[0-9]+$' out.txt
expect "... and the library's, the same" test "$(sed -n 's/^library //p' out.txt)" = "$(sed -n 's/^lzh //p' out.txt)"

# Defaults: silent on success; -v a line per file on standard error; -q nothing but errors.
check "pack is silent on success" 0 pack -f Setup.exe
expect "nothing printed" test ! -s out.txt -a ! -s err.txt
check "pack -v" 0 pack -f -v Setup.exe
expect "-v names input, output and sizes on standard error" grep -q '^Setup.exe -> Setup.ex_: [0-9]* -> [0-9]* bytes' err.txt
expect "-v leaves standard output alone" test ! -s out.txt
check "unpack -q" 0 unpack -q -f Setup.ex_ copy.exe
expect "-q prints nothing" test ! -s out.txt -a ! -s err.txt

# Standard input and output, for pack and unpack.
stdin=Setup.exe check "pack from standard input (no FILE)" 0 pack
expect "standard input packs to standard output as the file does" cmp -s out.raw Setup.ex_
stdin=Setup.exe check "pack - to standard output" 0 pack -
expect "pack - gives the same bytes" cmp -s out.raw Setup.ex_
check "pack -c" 0 pack -c Setup.exe
expect "pack -c gives the same bytes" cmp -s out.raw Setup.ex_
check "pack -o -" 0 pack -o - Setup.exe
expect "pack -o - gives the same bytes" cmp -s out.raw Setup.ex_
stdin=Setup.exe check "pack - -o FILE" 0 pack -o stdin.ex_ -
expect "pack of standard input into a file" cmp -s stdin.ex_ Setup.ex_
stdin=Setup.ex_ check "unpack from standard input (no FILE)" 0 unpack
expect "unpack of standard input to standard output" cmp -s out.raw Setup.exe
stdin=Setup.ex_ check "unpack - OUT" 0 unpack - fromstdin.exe
expect "unpack - OUT is exact" cmp -s fromstdin.exe Setup.exe
check "unpack -c" 0 unpack -c Setup.ex_
expect "unpack -c is exact" cmp -s out.raw Setup.exe
check "unpack IN -" 0 unpack Setup.ex_ -
expect "unpack IN - is exact" cmp -s out.raw Setup.exe
check "unpack -c of two files" 0 unpack -c Setup.ex_ stdin.ex_
expect "unpack -c of two files gives both, in order" cmp -s out.raw <(cat Setup.exe Setup.exe)
# Windows: NUL is a character device, not a console, so packed data goes there without --force.
if [ "${lzh[0]##*/}" = wine ]; then
  exe=$(winepath -w "${lzh[-1]}" 2>/dev/null)
  "${lzh[0]}" cmd /c "$exe pack -c Setup.exe > NUL" </dev/null >/dev/null 2>err.raw
  expect "pack -c FILE > NUL succeeds" test $? -eq 0
  check "pack -o NUL without --force" 0 pack -o NUL Setup.exe
  check "unpack -o nul without --force" 0 unpack Setup.ex_ -o nul
  check "unpack --rm -o NUL" 0 unpack --rm Setup.ex_ -o NUL
  expect "... keeps the input, whose data went nowhere" test -s Setup.ex_
fi
"${lzh[@]}" pack -c Setup.exe < /dev/null | "${lzh[@]}" unpack - piped.exe
expect "pack -c | unpack - is exact" cmp -s piped.exe Setup.exe
"${lzh[@]}" info - < Setup.ex_ | tr -d '\r' > info.txt
expect "info of standard input" grep -q "^stdin: signature !HZL, OriginalSize $(stat -c %s Setup.exe), stored $(stat -c %s Setup.ex_) bytes" info.txt
"${lzh[@]}" info Setup.ex_ > /dev/full 2> err.raw
expect "info onto a full disk fails" test $? -eq 1
expect "... and says why" grep -Eq 'stdout: (No space left on device|Disk full|There is not enough space on the disk)' err.raw

# The modification time goes with the data.
touch -d '2001-02-03 04:05:06' Setup.exe
check "pack keeps the input's time" 0 pack -f -o timed.ex_ Setup.exe
expect "the packed file has the input's modification time" test "$(stat -c %Y timed.ex_)" = "$(stat -c %Y Setup.exe)"
check "unpack keeps the packed file's time" 0 unpack -f timed.ex_ timed.exe
expect "the unpacked file has it too" test "$(stat -c %Y timed.exe)" = "$(stat -c %Y Setup.exe)"

# An output that is one of the inputs is refused, also under another name.
cp Setup.exe self.exe
check "packing a file onto itself" 1 pack -f -o self.exe self.exe
expect "the refusal says why" grep -qx 'lzh: self.exe: output is the input' err.txt
expect "the file is untouched" cmp -s self.exe Setup.exe
ln self.exe hardlink.exe
check "packing onto a hard link of the input" 1 pack -f -o hardlink.exe self.exe
expect "the input is untouched" cmp -s self.exe Setup.exe
"${lzh[@]}" pack -c self.exe > self.ex_ </dev/null
check "unpacking onto the input" 1 unpack -f self.ex_ self.ex_
expect "the packed file is untouched" test "$(head -c 4 self.ex_)" = '!HZL'

# Names up to the system's limit: 255 bytes.
long=$(printf 'n%.0s' $(seq 251)).exe
cp Setup.exe "$long"
check "pack of a 255-byte name" 0 pack "$long"
expect "its output has a 255-byte name" test -s "${long%?}_"
check "unpack into a 255-byte name" 0 unpack -f "${long%?}_" "$long"
expect "the 255-byte round trip is exact" cmp -s "$long" Setup.exe

# Errors name the file once and give the system's reason.
mkdir folder
while IFS=';' read -r what pattern args; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  check "$what fails" 1 $args
  expect "$what: $pattern" grep -qx -- "$pattern" err.txt
done <<'EOF'
a missing input;lzh: nonexist: \(No such file or directory\|File not found\);unpack nonexist out.bin
a folder as input;lzh: folder: Is a directory;test folder
a folder as output;lzh: folder: Is a directory;unpack -f Setup.ex_ folder
a missing output folder;lzh: nofolder/x.exe: ..*;unpack Setup.ex_ nofolder/x.exe
EOF

# An input over the format's limit is refused before it is read, and nothing is written.
truncate -s 2147483648 huge.bin
check "pack of an input over 2,147,483,647 bytes" 1 pack huge.bin
expect "the refusal names the limit" grep -qx "lzh: huge.bin: larger than the format's limit of 2,147,483,647 bytes" err.txt
expect "no output for it" test ! -e huge.bi_
rm -f huge.bin

# Data after the stream: a warning (status 2), as gzip's "trailing garbage ignored"; the output is kept.
cat Setup.ex_ Setup.exe > trailing.ex_
check "test of a stream with data after it" 2 test trailing.ex_
expect "the warning names the file" grep -q '^lzh: trailing.ex_: decompression OK, trailing garbage ignored' err.txt
check "unpack of a stream with data after it" 2 unpack trailing.ex_ trailing.exe
expect "its output is kept and right" cmp -s trailing.exe Setup.exe
check "-q hides the warning, not the status" 2 test -q trailing.ex_
expect "-q printed nothing" test ! -s err.txt
stdin=trailing.ex_ check "unpack of standard input with data after it" 2 unpack -c
# A size field lowered to 16 leaves the rest of the stream unused.
{ head -c 4 Setup.ex_; printf '\020\000\000\000'; tail -c +9 Setup.ex_; } > lowered.ex_
check "test of a stream whose size field ends it early" 2 test lowered.ex_
expect "that is reported as data after the stream" grep -q 'trailing garbage ignored' err.txt
check "test of a clean stream warns of nothing" 0 test Setup.ex_

# Output identical for every number of threads.
head -c 2000000 "${lzh[-1]}" > threads.bin
check "pack -j 1" 0 pack -j 1 -o threads1.bi_ threads.bin
check "pack -j 8" 0 pack -j 8 -o threads8.bi_ threads.bin
expect "-j 1 and -j 8 give the same bytes" cmp -s threads1.bi_ threads8.bi_
check "the threaded output unpacks" 0 unpack threads8.bi_ threads.back
expect "... exactly" cmp -s threads.back threads.bin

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
check "pack of many files beside them" 0 pack -v -j 4 "${originals[@]}"
expect "-v: one line per packed file" test "$(lines err.txt)" -eq ${#originals[@]}
expect "-v: nothing on standard output" test ! -s out.txt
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
check "test of many files" 0 test -v -j 2 "${packed[@]}"
expect "test -v prints one OK line per file" test "$(grep -c ': OK (' err.txt)" -eq ${#packed[@]}

# One bad file among good ones: the others are done and right, the status is 1.
check "pack with a missing file" 1 pack -j 3 -d partial code.bin missing.bin text.txt
expect "one error line, naming the missing file" test "$(lines err.txt)" -eq 1 -a "$(grep -c missing.bin err.txt)" -eq 1
expect "the missing file's name comes once, with the system's reason" \
  test "$(grep -o missing.bin err.txt | wc -l)" -eq 1 -a "$(grep -c '^lzh: missing.bin: .' err.txt)" -eq 1
expect "nothing else is printed" test ! -s out.txt
expect "the other files are packed exactly" same_files partial/code.bi_ alone/code.bi_ partial/text.tx_ alone/text.tx_
head -c 500 code.bi_ > broken.bi_
check "unpack with a damaged file" 1 unpack -j 3 -d partial2 code.bi_ broken.bi_ text.tx_
expect "the damaged file has no output" test ! -e partial2/broken.bi_
expect "the others are unpacked" same_files partial2/code.bi_ code.bin partial2/text.tx_ text.txt
check "test with a damaged file" 1 test -v -j 3 code.bi_ broken.bi_ text.tx_
expect "test reports the damage and the good files" test "$(grep -c ': OK (' err.txt)" -eq 2 -a "$(grep -c '^lzh: broken.bi_: ' err.txt)" -eq 1
expect "no temporary file is left" no_temporary_files

# --rm removes each input once its output is complete; -k keeps them, as without --rm.
mkdir remove && cp text.txt code.bin remove/
check "pack -k" 0 pack -k -d remove/kept remove/text.txt
expect "-k keeps the input" test -s remove/text.txt
check "pack --rm" 0 pack --rm remove/text.txt remove/code.bin
expect "--rm removed the inputs" test ! -e remove/text.txt -a ! -e remove/code.bin
expect "... and left the outputs" same_files remove/text.tx_ alone/text.tx_ remove/code.bi_ alone/code.bi_
check "unpack --rm" 0 unpack --rm -d remove/back remove/text.tx_
expect "unpack --rm removed the packed file" test ! -e remove/text.tx_
expect "... after writing its output" cmp -s remove/back/text.tx_ text.txt
check "unpack --rm -c" 0 unpack --rm -c remove/code.bi_
expect "--rm keeps an input whose output went to standard output" test -s remove/code.bi_
cat remove/code.bi_ text.txt > remove/trailing.bi_
check "unpack --rm of a stream with data after it" 2 unpack --rm -d remove/back remove/trailing.bi_
expect "keeps the input, whose last bytes are nowhere else" test -s remove/trailing.bi_
expect "... and says so" grep -q 'trailing garbage ignored.*; input kept$' err.txt
check "--rm with a missing output folder" 1 pack --rm -o remove/none/x.bi_ remove/code.bi_
expect "a failed command keeps its input" test -s remove/code.bi_
check "-k with --rm" 1 pack -k --rm code.bin
expect "-k with --rm is a usage error naming both" grep -q 'excludes' err.txt

# -r: the files inside folders, at any depth; pack takes the names not ending in "_", unpack and test the others.
mkdir -p tree/sub/deeper
cp text.txt tree/a.txt; cp code.bin tree/sub/b.bin; cp slice.dat tree/sub/deeper/c.dat; cp alone/one.bi_ tree/packed.bi_
check "pack -r beside the files" 0 pack -r tree
expect "every file of the tree is packed beside itself" \
  same_files tree/a.tx_ alone/text.tx_ tree/sub/b.bi_ alone/code.bi_ tree/sub/deeper/c.da_ alone/slice.da_
expect "a packed file is left alone" cmp -s tree/packed.bi_ alone/one.bi_
check "pack -r -d keeps the tree's shape" 0 pack -r -d treeout tree
expect "... below DIR" same_files treeout/a.tx_ alone/text.tx_ treeout/sub/deeper/c.da_ alone/slice.da_
check "unpack -r -d" 0 unpack -r -d treeback treeout
expect "unpack -r gives the tree back" same_files treeback/a.tx_ text.txt treeback/sub/b.bi_ code.bin treeback/sub/deeper/c.da_ slice.dat
check "test -r" 0 test -v -r tree
expect "test -r takes the packed files only" test "$(grep -c ': OK (' err.txt)" -eq 4
check "pack -r -c of a folder of several files" 1 pack -r -c tree
expect "is refused: one output holds one stream" grep -qx 'lzh: stdout: 3 files for one output (one stream per output)' err.txt
check "unpack -r without -d" 1 unpack -r tree
expect "says what it needs" grep -q -- '-r needs -d DIR or -c' err.txt
check "a folder without -r" 1 test tree
expect "is refused as a folder" grep -q '^lzh: tree: Is a directory' err.txt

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
check "pack of Unicode names" 0 pack -v "${names[@]}"
for i in "${!names[@]}"; do
  expect "${names[i]} packs into ${packed_names[i]}" test -s "${packed_names[i]}"
  expect "the line names ${names[i]}" grep -qF "${names[i]} -> ${packed_names[i]}:" err.txt
done
check "test of Unicode names" 0 test -v "${packed_names[@]}"
expect "the test line names 李小_" grep -qF '李小_: OK' err.txt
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
