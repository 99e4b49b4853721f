#!/usr/bin/env bash
# What the lzh tool does with POSIX files and signals: mode bits, times, owner
# and group copied to the output, devices, FIFOs and links to them written into
# (with --force; the null device also without) and never replaced, links and
# FIFOs given as inputs passed over without --force, an output that is the
# input through a link refused, and SIGINT, SIGTERM, SIGHUP and SIGPIPE ending
# the process with the signal's status and no temporary file left. Every wait
# is for an event (a file appearing, a process ending), bounded only to end a
# run that hangs.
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
wait_until() {  # wait_until DESCRIPTION TEST-EXPRESSION...: polls until it holds; gives up after 120 s (a hang)
  local what=$1; shift
  local deadline=$((SECONDS + 120))
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then echo "FAIL: timed out waiting until $what"; return 1; fi
    sleep 0.02
  done
}
has_named_temporary() { [ -n "$(find "$1" -name '.out.*.lzh-*.tmp')" ]; }
# The process holds a file open in the folder: an unnamed temporary file shows in /proc as "FOLDER/#N (deleted)".
has_open_file_in() {
  local fd
  for fd in /proc/"$1"/fd/*; do [[ "$(readlink "$fd" 2>/dev/null)" == "$2"/* ]] && return 0; done
  return 1
}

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

# Owner and group, which only root may give away.
if [ "$(id -u)" -eq 0 ]; then
  cp small.txt owned.txt
  chown 12345:23456 owned.txt
  expect "pack as root" test "$(status_of "$lzh" pack owned.txt)" -eq 0
  expect "the packed file has the input's owner and group" test "$(stat -c %u:%g owned.tx_)" = 12345:23456
  expect "unpack as root" test "$(status_of "$lzh" unpack owned.tx_ owned.back)" -eq 0
  expect "the unpacked file has them too" test "$(stat -c %u:%g owned.back)" = 12345:23456
else
  echo "SKIPPED: owner and group kept: needs root (only root may give a file to another user)"
fi

# Links and devices as inputs: passed over with a warning (status 2) unless --force (FIFOs: lzh_tool_test.sh).
ln -s small.txt inlink
mkfifo infifo
while IFS='|' read -r what warning args; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  expect "$what: status 2" test "$(status_of timeout 120 "$lzh" $args)" -eq 2
  expect "$what: the warning says why" grep -qx "lzh: $warning" err.txt
done <<'TABLE'
pack of a link|inlink: is a symbolic link; skipped (use --force to follow it)|pack inlink
unpack of a link|inlink: is a symbolic link; skipped (use --force to follow it)|unpack -d linkout inlink
test of a device|/dev/null: is not a regular file; skipped (use --force to read it)|test /dev/null
TABLE
expect "no output for a skipped input" test ! -e inlin_ -a ! -e linkout/inlink
expect "pack -f of a link follows it" test "$(status_of "$lzh" pack -f inlink)" -eq 0
expect "... packing what it leads to" cmp -s inlin_ small.tx_
printf 'through a FIFO\n' > fifo.txt
cat fifo.txt > infifo &
expect "pack -f of a FIFO reads it" test "$(status_of "$lzh" pack -f -o fifo.tx_ infifo)" -eq 0
wait
expect "... all of it" test "$("$lzh" unpack -c fifo.tx_)" = 'through a FIFO'
mkdir linked && ln -s ../small.txt linked/link.txt && cp small.txt linked/plain.txt
expect "pack -r passes over a link inside a folder" test "$(status_of "$lzh" pack -r linked)" -eq 2
expect "... and packs the rest" test -s linked/plain.tx_ -a ! -e linked/link.tx_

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
expect "pack -o /dev/null without --force" test "$(status_of "$lzh" pack -o /dev/null small.txt)" -eq 0
expect "unpack -o /dev/null without --force" test "$(status_of "$lzh" unpack small.tx_ -o /dev/null)" -eq 0
expect "pack onto a link to /dev/null without --force" test "$(status_of "$lzh" pack -o nulllink small.txt)" -eq 0
cp small.tx_ kept.tx_
expect "unpack --rm -o /dev/null" test "$(status_of "$lzh" unpack --rm kept.tx_ -o /dev/null)" -eq 0
expect "... keeps the input, whose data went nowhere" test -s kept.tx_
expect "/dev/null is still the device" test -c /dev/null
expect "unpack onto another device without --force fails" test "$(status_of "$lzh" unpack small.tx_ -o /dev/zero)" -eq 1

# The output is the input, through a symbolic link.
cp small.txt self.txt
ln -s self.txt selflink
expect "pack -f onto a link to the input fails" test "$(status_of "$lzh" pack -f -o selflink self.txt)" -eq 1
expect "... saying why" grep -qx 'lzh: selflink: output is the input' err.txt
expect "the input is untouched" cmp -s self.txt small.txt
expect "pack -f -o OUT replaces a link to another file by the output" test "$(status_of "$lzh" pack -f -o nulllink2 small.txt)" -eq 0

# Signals: the process ends with the signal's status and leaves no output and no
# temporary file: an unnamed one (O_TMPFILE), and a named one on a system
# without them (made so by a preloaded library that fails O_TMPFILE).
shim=$work/no_tmpfile.so
cc -shared -fPIC -o "$shim" "$here/no_tmpfile.c" -ldl || { echo "FAIL: cannot build the preload library"; exit 1; }
for i in 1 2 3 4 5 6 7; do cat big.bin; done > slow.bin  # packing it takes seconds
set -m  # background jobs keep SIGINT (without job control a script's background jobs ignore it)
# The packed file's start through a FIFO, then the rest once the gate (another FIFO) is opened: the
# unpack runs until then. (A FIFO, not a pipeline, so that $! is the tool's process.)
mkfifo gate feed
gated_feed() { head -c 65536 "$1"; cat gate >/dev/null; tail -c +65537 "$1"; }
for temporary in unnamed named; do
  preload=
  [ "$temporary" = named ] && preload=$shim
  for signal in INT TERM HUP; do
    number=$(kill -l "$signal")
    for command in unpack pack; do
      folder="out-$temporary-$command-$signal"
      mkdir "$folder"
      if [ "$command" = unpack ]; then
        gated_feed big.ex_ > feed 2>/dev/null &
        feeder=$!
        LD_PRELOAD=$preload "$lzh" unpack - -o "$folder/out.bin" < feed 2>/dev/null &
      else
        LD_PRELOAD=$preload "$lzh" pack -j 1 -o "$folder/out.ex_" slow.bin 2>/dev/null &
      fi
      pid=$!
      # The signal comes once the output is being written.
      if [ "$temporary" = named ]; then
        wait_until "$command has its named temporary file" has_named_temporary "$folder"
      else
        wait_until "$command has its unnamed temporary file open" has_open_file_in "$pid" "$work/$folder"
      fi
      kill -s "$signal" "$pid"
      wait "$pid"
      status=$?
      if [ "$command" = unpack ]; then
        : > gate  # lets the feed run on into the closed FIFO and end
        wait "$feeder"
      fi
      expect "$command ($temporary temporary) ended by SIG$signal has status $((128 + number))" test "$status" -eq $((128 + number))
      expect "$command ($temporary temporary) ended by SIG$signal leaves nothing" test -z "$(ls -A "$folder")"
    done
  done
done
set +m

# The default -j gives one file no more threads than speed it up: the calling thread and 8 parsing segments.
LD_PRELOAD=$shim "$lzh" pack -o threads.ex_ slow.bin 2>/dev/null &
pid=$!
has_output_bytes() { [ -n "$(find . -maxdepth 1 -name '.threads.ex_.lzh-*.tmp' -size +0c)" ]; }
wait_until "the default pack has written its first bytes" has_output_bytes
threads=$(ls /proc/"$pid"/task | wc -l)
kill "$pid"
wait "$pid"
expect "the default pack of one file runs at most 9 threads (ran $threads)" test "$threads" -le 9
"$lzh" unpack -c big.ex_ | head -c 1 > /dev/null
expect "unpack -c into a closed pipe has status 141 (SIGPIPE)" test "${PIPESTATUS[0]}" -eq 141
"$lzh" pack -c big.bin | head -c 1 > /dev/null
expect "pack -c into a closed pipe has status 141 (SIGPIPE)" test "${PIPESTATUS[0]}" -eq 141
expect "no temporary file is left anywhere" no_temporary_files

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
