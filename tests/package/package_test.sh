#!/usr/bin/env bash
# Installs the built library into a fresh prefix, then builds the C consumer
# against it twice, through find_package(lzh) and through pkg-config, and runs
# both on a packed file (under Wine for the Windows build: the DLL beside the program).
# The consumer is compiled with the build's own compiler flags, so that a library
# built under a sanitizer is used by a program whose sanitizer runtime comes first.
# Usage: package_test.sh BUILD_DIR WORK_DIR IN.lzh EXPECTED.raw [TOOLCHAIN_FILE [COMPILER_FLAGS]]
set -euo pipefail
build=$1 work=$2 packed=$3 expected=$4 toolchain=${5:-} build_flags=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

run() {  # program, output file
  if [ -n "$toolchain" ]; then
    cp "$prefix"/bin/*.dll "$(dirname "$1")/"
    wine "$1" "Z:$packed" "Z:$expected" "Z:$2"
  else
    "$1" "$packed" "$expected" "$2"
  fi
}

echo "== find_package(lzh CONFIG), target lzh::lzh"
cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$build_flags" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} ${toolchain:+-Dlzh_DIR="$prefix/lib/cmake/lzh"} >/dev/null
cmake --build "$work/cmake-build" >/dev/null
if [ -n "$toolchain" ]; then
  run "$work/cmake-build/consumer.exe" "$work/out-cmake.bin"
else
  export LD_LIBRARY_PATH="$prefix/lib"
  run "$work/cmake-build/consumer" "$work/out-cmake.bin"
fi

echo "== pkg-config lzh"
cc=cc
[ -n "$toolchain" ] && cc=i686-w64-mingw32-gcc-posix
flags=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --cflags --libs lzh)
mkdir -p "$work/pc-build"
out=$work/pc-build/consumer
[ -n "$toolchain" ] && out=$out.exe
# shellcheck disable=SC2086
$cc -std=c99 -Wall -Wextra -Wpedantic -Werror $build_flags -o "$out" "$here/consumer.c" $flags
run "$out" "$work/out-pkgconfig.bin"

if [ -z "$toolchain" ]; then
  echo "== pkg-config --static lzh"
  # shellcheck disable=SC2086
  $cc -std=c99 -Wall -Wextra -Wpedantic -Werror $build_flags -o "$work/pc-build/consumer-static" "$here/consumer.c" \
    $(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --static --cflags --libs lzh | sed 's/-llzh/-l:liblzh.a/')
  LD_LIBRARY_PATH= "$work/pc-build/consumer-static" "$packed" "$expected" "$work/out-static.bin"
fi
