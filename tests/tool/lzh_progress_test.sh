#!/usr/bin/env bash
# The lzh tool on a real pseudo-terminal 40 columns wide. The progress line:
# drawn in place on standard error, never wider than the terminal (no
# wrapping), no stale characters, bytes, rate and time left, narrowed at once
# when the terminal shrinks (SIGWINCH), erased at the end; per-file lines of -v
# on lines of their own; nothing with -q, and nothing when standard error is not
# a terminal. Packed data refused on a terminal at once, before anything is read
# or drawn; text typed at the terminal packed without a line drawn over it.
# Every step waits for what the tool draws (on_terminal.py), never for a time.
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
on_terminal() {  # on_terminal REPORT [OPTION...] COMMAND...: runs it with a terminal as standard error, $columns wide (40)
  python3 "$here/on_terminal.py" --columns "${columns:-40}" --report "$@"
}
# The states of the line drawn for WIDTH columns that are wider than it allows (the last column stays free).
too_wide() { awk -v w="$1" '$1 == "line" && $2 == w && length(substr($0, length($2) + 7)) > w - 1' report.txt; }

# Three files, and one that takes seconds on one thread (it is interrupted before its end).
for name in a b c; do head -c 4000000 "$lzh" > "$name.bin"; done
for i in 1 2 3 4 5; do cat a.bin b.bin c.bin; done > one.bin

# Narrowed once a time left shows, interrupted after two lines drawn for the narrowed terminal.
on_terminal report.txt --shrink-to 30 --shrink-when ' left$' --interrupt-narrowed 2 -- "$lzh" pack -j 1 -o one.bi_ one.bin
expect "the interrupted pack ends by SIGINT" grep -qx 'status -2' report.txt
expect "the line shows bytes, total, rate and time left" \
  grep -Eq '^line 40 [0-9.]+/[0-9.]+MB [0-9]+% [0-9.]+[kMG]B/s [0-9:]+ left$' report.txt
expect "no line is wider than 39 columns on a 40-column terminal" test -z "$(too_wide 40)"
expect "after the terminal shrinks to 30 columns, lines are drawn for it" grep -q '^line 30 ' report.txt
expect "... and none is wider than 29 columns" test -z "$(too_wide 30)"
expect "each redraw clears the rest of the line" grep -qx 'every redraw clears' report.txt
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

# Packed data and a terminal: refused at once (a command that read the terminal would wait for typed
# text until the upper bound ends it), with nothing drawn.
while IFS='|' read -r what terminal message args; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  on_terminal report.txt --timeout 60 $terminal -- "$lzh" $args
  expect "$what is refused at once" grep -qx 'status 1' report.txt
  expect "$what: the refusal says why" grep -qxF "text lzh: $message" report.txt
  expect "$what: no progress line" grep -qx 'nothing drawn' report.txt
done <<'TABLE'
pack with a terminal on standard input and output|--stdin --stdout|stdout: compressed data not written to a terminal (use --force to force)|pack
pack -c with a terminal on standard output|--stdout|stdout: compressed data not written to a terminal (use --force to force)|pack -c a.bin
unpack with a terminal on standard input|--stdin|stdin: compressed data not read from a terminal (use --force to force)|unpack - -o typed.out
test with a terminal on standard input|--stdin|stdin: compressed data not read from a terminal (use --force to force)|test
TABLE
expect "the refused unpack wrote nothing" test ! -e typed.out

# Text typed at the terminal is packed; the progress line is not drawn over it.
on_terminal report.txt --stdin --type $'typed at the terminal\n' -- "$lzh" pack -o typed.tx_ -
expect "pack of typed text succeeds" grep -qx 'status 0' report.txt
expect "no line is drawn over the typed text" grep -qx 'nothing drawn' report.txt
expect "the typed text is packed" test "$("$lzh" unpack -c typed.tx_)" = 'typed at the terminal'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
