#!/usr/bin/env bash
# What the lzh tool does with POSIX files and signals: mode bits and times
# copied to the output, devices, FIFOs and links to them written into (with
# --force) and never replaced, an output that is the input through a link
# refused, and SIGINT, SIGTERM, SIGHUP and SIGPIPE ending the process with the
# signal's status and no temporary file left.
# Usage: lzh_posix_test.sh PATH-TO-LZH
set -u
# The preloaded library below must be allowed beside AddressSanitizer's runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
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
status_of() { "$@" </dev/null >/dev/null 2>err.txt; echo $?; }
no_temporary_files() { [ -z "$(find . -name '.*.lzh-*.tmp')" ]; }

head -c 3000000 "$lzh" > big.bin
"$lzh" pack -o big.ex_ big.bin
printf 'mode and times\n%.0s' $(seq 500) > small.txt

# Mode bits and times, to the nanosecond.
chmod 0640 small.txt
touch -d '2001-02-03 04:05:06.123456789' small.txt
expect "pack" test "$(status_of "$lzh" pack small.txt)" -eq 0
expect "the packed file has the input's mode bits" test "$(stat -c %a small.tx_)" = 640
expect "... and its modification time" test "$(stat -c %y small.tx_)" = "$(stat -c %y small.txt)"
chmod 0604 small.tx_
expect "unpack" test "$(status_of "$lzh" unpack small.tx_ back.txt)" -eq 0
expect "the unpacked file has the packed file's mode bits" test "$(stat -c %a back.txt)" = 604
expect "... and its modification time" test "$(stat -c %y back.txt)" = "$(stat -c %y small.txt)"
(umask 027 && "$lzh" unpack - fromstdin.txt < small.tx_)
expect "an output of standard input gets the mode a new file gets" test "$(stat -c %a fromstdin.txt)" = 640

# Devices, FIFOs and links to them: written into with --force, refused without it, never replaced.
mkfifo fifo
ln -s fifo fifolink
ln -s /dev/null nulllink
expect "unpack onto a FIFO without --force fails" test "$(status_of "$lzh" unpack small.tx_ fifo)" -eq 1
expect "... saying it exists" grep -q '^lzh: fifo: already exists' err.txt
for target in fifo fifolink; do
  cat fifo > got.txt &
  reader=$!
  expect "unpack -f onto $target" test "$(status_of "$lzh" unpack -f small.tx_ "$target")" -eq 0
  wait "$reader"
  expect "the data went through $target" cmp -s got.txt small.txt
  expect "fifo is still a FIFO" test -p fifo
done
expect "fifolink is still a link" test -L fifolink
expect "unpack -f onto /dev/null" test "$(status_of "$lzh" unpack -f small.tx_ /dev/null)" -eq 0
expect "/dev/null is still a device" test -c /dev/null
expect "pack -f onto a link to /dev/null" test "$(status_of "$lzh" pack -f -o nulllink small.txt)" -eq 0
expect "the link is still a link to the device" test -L nulllink -a -c nulllink
expect "pack onto a link to /dev/null without --force fails" test "$(status_of "$lzh" pack -o nulllink small.txt)" -eq 1

# The output is the input, through a symbolic link.
cp small.txt self.txt
ln -s self.txt selflink
expect "pack -f onto a link to the input fails" test "$(status_of "$lzh" pack -f -o selflink self.txt)" -eq 1
expect "... saying why" grep -q '^lzh: selflink: is an input of this command' err.txt
expect "the input is untouched" cmp -s self.txt small.txt
expect "pack -f -o OUT replaces a link to another file by the output" test "$(status_of "$lzh" pack -f -o nulllink2 small.txt)" -eq 0

# Signals: the process ends with the signal's status and leaves no output and no
# temporary file: an unnamed one (O_TMPFILE), and a named one on a system
# without them (made so by a preloaded library that fails O_TMPFILE).
shim=$work/no_tmpfile.so
cc -shared -fPIC -o "$shim" "$here/no_tmpfile.c" -ldl || { echo "FAIL: cannot build the preload library"; exit 1; }
for i in 1 2 3 4 5 6 7; do cat big.bin; done > slow.bin  # packing it takes seconds
set -m  # background jobs keep SIGINT (without job control a script's background jobs ignore it)
slow_feed() { head -c 65536 "$1"; sleep 2; tail -c +65537 "$1"; }
for temporary in unnamed named; do
  preload=
  [ "$temporary" = named ] && preload=$shim
  for signal in INT TERM HUP; do
    number=$(kill -l "$signal")
    for command in unpack pack; do
      folder="out-$temporary-$command-$signal"
      mkdir "$folder"
      if [ "$command" = unpack ]; then
        slow_feed big.ex_ | LD_PRELOAD=$preload "$lzh" unpack - -o "$folder/out.bin" 2>/dev/null &
      else
        LD_PRELOAD=$preload "$lzh" pack -j 1 -o "$folder/out.ex_" slow.bin 2>/dev/null &
      fi
      pid=$!
      sleep 0.5
      [ "$temporary" = named ] && expect "$command with named temporaries has one while it runs" \
        test -n "$(find "$folder" -name '.out.*.lzh-*.tmp')"
      kill -s "$signal" "$pid"
      wait "$pid"
      status=$?
      expect "$command ($temporary temporary) ended by SIG$signal has status $((128 + number))" test "$status" -eq $((128 + number))
      expect "$command ($temporary temporary) ended by SIG$signal leaves nothing" test -z "$(ls -A "$folder")"
    done
  done
done
set +m
"$lzh" unpack -c big.ex_ | head -c 1 > /dev/null
expect "unpack -c into a closed pipe has status 141 (SIGPIPE)" test "${PIPESTATUS[0]}" -eq 141
"$lzh" pack -c big.bin | head -c 1 > /dev/null
expect "pack -c into a closed pipe has status 141 (SIGPIPE)" test "${PIPESTATUS[0]}" -eq 141
expect "no temporary file is left anywhere" no_temporary_files

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
