#!/usr/bin/env bash
# The lzh command line: exit statuses, default names, refusal to overwrite,
# and that a failed command leaves no output behind.
# Usage: lzh_tool_test.sh PATH-TO-LZH
set -u
lzh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0

check() {  # check DESCRIPTION EXPECTED-STATUS COMMAND...
  local what=$1 want=$2; shift 2
  "$@" >out.txt 2>err.txt; local got=$?
  if [ "$got" -eq "$want" ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL: $what: status $got, expected $want"; cat out.txt err.txt; fi
}
expect() {  # expect DESCRIPTION TEST-EXPRESSION...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}

printf 'Setup engine text, repeated. Setup engine text, repeated. Setup engine text.\r\n%.0s' $(seq 200) > Setup.exe
check "pack with the default name" 0 "$lzh" pack Setup.exe
expect "default name replaces the last character" test -s Setup.ex_
expect "packed file starts with the signature" test "$(head -c 4 Setup.ex_)" = '!HZL'
check "pack refuses to overwrite" 1 "$lzh" pack Setup.exe
expect "refusal names the file" grep -q 'Setup.ex_' err.txt
check "pack --force overwrites" 0 "$lzh" pack --force Setup.exe

check "unpack" 0 "$lzh" unpack Setup.ex_ copy.exe
expect "unpacked copy is exact" cmp -s Setup.exe copy.exe
check "unpack refuses to overwrite" 1 "$lzh" unpack Setup.ex_ copy.exe

check "test of a good file" 0 "$lzh" test Setup.ex_
expect "test prints OK" grep -q 'Setup.ex_: OK' out.txt
check "info" 0 "$lzh" info Setup.ex_
expect "info shows OriginalSize" grep -q "OriginalSize $(stat -c %s Setup.exe)" out.txt

head -c 100 Setup.ex_ > cut.ex_
check "test of a truncated file fails" 1 "$lzh" test Setup.ex_ cut.ex_
expect "test reports each file" grep -q 'Setup.ex_: OK' out.txt
expect "test names the truncation" grep -q 'cut.ex_: LZH : Unexpected end of compressed data' out.txt

echo 'keep me' > target.exe
check "unpack of a truncated file fails" 1 "$lzh" unpack --force cut.ex_ target.exe
expect "a failed unpack keeps the old target" grep -q 'keep me' target.exe
expect "a failed unpack leaves no temporary file" test -z "$(ls | grep part)"
check "unpack of a plain file fails" 1 "$lzh" unpack Setup.exe plain.out
expect "the error says it is not compressed" grep -q 'NOT A COMPRESSED FILE' err.txt
expect "no output after a failed unpack" test ! -e plain.out
check "unpack of a missing file fails" 1 "$lzh" unpack missing.ex_ missing.out

check "no command is a usage error" 2 "$lzh"
check "unknown option is a usage error" 2 "$lzh" unpack --bogus a b
check "help succeeds" 0 "$lzh" pack --help
expect "help describes pack" grep -qi 'compress' out.txt

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
