#!/usr/bin/env bash
# cmake --install of the host build installs the lzh tool, which runs from there.
# Usage: lzh_install_test.sh CMAKE BUILD-DIR BUILT-LZH
set -u
cmake=$1 build=$2 built=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

"$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
installed="$work/prefix/bin/lzh"
[ -x "$installed" ] || fail "no executable lzh in the prefix's bin folder"
[ "$("$installed" --version)" = "$("$built" --version)" ] || fail "the installed tool is not the built one"
printf 'installed tool\n%.0s' $(seq 100) > "$work/file.txt"
"$installed" pack "$work/file.txt" > /dev/null && "$installed" unpack "$work/file.tx_" "$work/back.txt" > /dev/null &&
  cmp -s "$work/file.txt" "$work/back.txt" || fail "the installed tool does not pack and unpack"
[ "$status" -eq 0 ] && echo "installed and ran"
exit "$status"
