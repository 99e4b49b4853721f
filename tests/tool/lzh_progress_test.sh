#!/usr/bin/env bash
# The progress line of the lzh tool, on a real pseudo-terminal 40 columns
# wide: drawn in place on standard error, never wider than the terminal (no
# wrapping), no stale characters, bytes, rate and time left, a few updates a
# second, narrowed at once when the terminal shrinks (SIGWINCH), erased at the
# end; per-file lines of -v on lines of their own; nothing with -q, and nothing
# when standard error is not a terminal.
# Usage: lzh_progress_test.sh PATH-TO-LZH
set -u
lzh=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0
expect() {  # expect DESCRIPTION TEST-EXPRESSION...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
on_terminal() {  # on_terminal REPORT COMMAND...: runs it with a terminal as standard error, $columns wide (40)
  python3 "$here/on_terminal.py" --columns "${columns:-40}" --report "$@"
}

# Three files, and one that takes seconds on one thread (it is interrupted before its end).
for name in a b c; do head -c 4000000 "$lzh" > "$name.bin"; done
for i in 1 2 3 4 5; do cat a.bin b.bin c.bin; done > one.bin

# Narrowed after 10 redraws (two seconds: the time left shows), interrupted after 15.
on_terminal report.txt --shrink-to 30 --shrink-after 10 --interrupt-after 15 -- "$lzh" pack -j 1 -o one.bi_ one.bin
expect "the interrupted pack ends by SIGINT" grep -qx 'status -2' report.txt
expect "the line shows bytes, total, rate and time left" \
  grep -Eq '^line 40 [0-9.]+/[0-9.]+MB [0-9]+% [0-9.]+[kMG]B/s [0-9:]+ left$' report.txt
expect "no line is wider than 39 columns on a 40-column terminal" \
  test -z "$(awk '$1 == "line" && $2 == 40 && length(substr($0, 9)) > 39' report.txt)"
expect "after the terminal shrinks to 30 columns, lines are at most 29 wide" \
  test -n "$(awk '$1 == "line" && $2 == 30' report.txt)" -a -z "$(awk '$1 == "line" && $2 == 30 && length(substr($0, 9)) > 29' report.txt)"
expect "each redraw clears the rest of the line" grep -qx 'every redraw clears' report.txt
expect "4 to 10 updates a second" awk '$1 == "rate" && $2 >= 3.5 && $2 <= 10.5 { ok = 1 } END { exit !ok }' report.txt
expect "the interrupted pack left no output" test ! -e one.bi_

columns=100 on_terminal report.txt -- "$lzh" pack -v -d packed a.bin b.bin c.bin
expect "pack -v of three files on a terminal succeeds" grep -qx 'status 0' report.txt
expect "a wide line counts the files too" grep -Eq '^line 100 lzh pack: .*, [0-3]/3 files$' report.txt
expect "each -v line starts a line of its own" test "$(grep -c '^text [abc].bin -> packed/[abc].bi_: ' report.txt)" -eq 3
expect "the line is erased at the end" grep -qx 'erased at the end' report.txt
expect "the outputs are right" cmp -s <("$lzh" unpack -c packed/a.bi_) a.bin
on_terminal report.txt -- "$lzh" test -q packed/a.bi_ packed/b.bi_ packed/c.bi_
expect "-q shows no progress line" grep -qx 'nothing drawn' report.txt

"$lzh" pack -d piped a.bin b.bin c.bin 2> err.txt
expect "no progress line when standard error is not a terminal" test ! -s err.txt
expect "the files are packed" cmp -s piped/a.bi_ packed/a.bi_

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
