#!/usr/bin/env bash
# cmake --install of the host build installs the lzh tool, which runs from
# there, with its manual page and its bash completion in the usual places; both
# name every option that the tool's help shows.
# Usage: lzh_install_test.sh CMAKE BUILD-DIR BUILT-LZH
set -u
cmake=$1 build=$2 built=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

"$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
installed="$work/prefix/bin/lzh"
manual="$work/prefix/share/man/man1/lzh.1"
completion="$work/prefix/share/bash-completion/completions/lzh"
[ -x "$installed" ] || fail "no executable lzh in the prefix's bin folder"
[ "$("$installed" --version)" = "$("$built" --version)" ] || fail "the installed tool is not the built one"
printf 'installed tool\n%.0s' $(seq 100) > "$work/file.txt"
"$installed" pack "$work/file.txt" && "$installed" unpack "$work/file.tx_" "$work/back.txt" &&
  cmp -s "$work/file.txt" "$work/back.txt" || fail "the installed tool does not pack and unpack"

[ -s "$manual" ] || fail "no manual page share/man/man1/lzh.1"
[ -s "$completion" ] || fail "no bash completion share/bash-completion/completions/lzh"
if command -v man > /dev/null; then
  MANWIDTH=80 man -l "$manual" > "$work/manual.txt" 2> "$work/man.err" || fail "man cannot read lzh.1: $(cat "$work/man.err")"
fi
bash -n "$completion" || fail "the completion is not valid bash"
for command in pack unpack test info; do
  grep -q "$command" "$completion" || fail "the completion lacks the command $command"
  for option in $("$built" "$command" --help | grep -oE -- '--[a-z]+' | sort -u); do
    grep -qF -- "$option" "$completion" || fail "the completion lacks $command $option"
    grep -qF -- "${option//-/\\-}" "$manual" || fail "the manual lacks $command $option"
  done
done
[ "$status" -eq 0 ] && echo "installed and ran; manual and completion in place"
exit "$status"
