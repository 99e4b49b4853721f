#!/usr/bin/env bash
# The progress line of the lzh tool: drawn in place on standard error when it
# is a terminal (a real pseudo-terminal, made by script) and erased at the end;
# never when standard error is not a terminal, never with -q, and never mixed
# into the results on standard output.
# Usage: lzh_progress_test.sh PATH-TO-LZH
set -u
lzh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0
expect() {  # expect DESCRIPTION TEST-EXPRESSION...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
on_terminal() {  # on_terminal COMMAND-LINE: runs it with a terminal as standard input, output and error
  script -qec "$1" /dev/null > tty.txt
}
has_progress() { grep -q "$1: [0-3]/3 files, .* of [0-9.]* MB, .* MB/s" "$2"; }

head -c 400000 "$lzh" > a.bin
head -c 100000 "$lzh" > b.bin
printf 'text\n%.0s' $(seq 1000) > c.txt

on_terminal "'$lzh' pack -d packed a.bin b.bin c.txt > out.txt"
expect "pack on a terminal shows the progress line" has_progress 'lzh pack' tty.txt
expect "the line is redrawn in place" grep -q $'\r' tty.txt
expect "the line is erased at the end" test "$(tr '\r' '\n' < tty.txt | tail -n 1 | tr -d ' ')" = ''
expect "the results stay on standard output, whole" test "$(grep -c ' -> packed/' out.txt)" -eq 3
expect "the results hold no progress" test "$(grep -c 'files,' out.txt)" -eq 0
on_terminal "'$lzh' test packed/a.bi_ packed/b.bi_ packed/c.tx_"
expect "test on a terminal shows the progress line" has_progress 'lzh test' tty.txt
expect "each result line starts a line of its own" test "$(grep -c $'^\r*packed/.*: OK (' <(tr '\r' '\n' < tty.txt))" -eq 3
on_terminal "'$lzh' unpack -q -d plain packed/a.bi_ packed/b.bi_ packed/c.tx_ > out.txt"
expect "-q shows no progress line" test ! -s tty.txt
expect "-q still unpacks" cmp -s plain/a.bi_ a.bin

"$lzh" pack -d piped a.bin b.bin c.txt > out.txt 2> err.txt
expect "no progress line when standard error is not a terminal" test ! -s err.txt
expect "the results are there" test "$(grep -c ' -> piped/' out.txt)" -eq 3

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
