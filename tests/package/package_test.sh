#!/usr/bin/env bash
# The installed package as another project uses it. Installs the built library
# into a fresh prefix and checks what is there (the public headers alone, the
# documentation, exactly lzh.h's functions exported), then builds and runs C
# programs against it: a C-only CMake project with lzh::lzh and lzh::lzh_static,
# pkg-config with and without --static, the C example of docs/library.md taken
# from the document itself (on good, cut and foreign input), and on the host a
# C++ program with the other libstdc++ ABI. The plain host build also installs
# the library configured for the libdirs lib64 and lib/x86_64-linux-gnu and
# builds against each. Under Wine for the Windows build (the DLL beside the program).
# Programs are compiled with the build's own flags, so that a library built
# under a sanitizer is used by a program whose sanitizer runtime comes first.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR WORK_DIR IN.lzh EXPECTED.raw [TOOLCHAIN_FILE [COMPILER_FLAGS]]
set -euo pipefail
src=$1 build=$2 work=$3 packed=$4 expected=$5 toolchain=${6:-} build_flags=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"

cc=cc cxx=c++ exe=
if [ -n "$toolchain" ]; then cc=i686-w64-mingw32-gcc-posix cxx=i686-w64-mingw32-g++-posix exe=.exe; fi

# The damaged inputs: the packed file cut in half, and bytes that are no LZH image.
cut=$work/cut.lzh
head -c $(($(stat -c %s "$packed") / 2)) "$packed" >"$cut"
foreign=$expected

run() {  # program and its arguments (paths)
  local program=$1
  shift
  if [ -n "$toolchain" ]; then
    cp "$prefix"/bin/*.dll "$(dirname "$program")/"
    local args=()
    for a in "$@"; do args+=("Z:$a"); done
    wine "$program" "${args[@]}"
  else
    "$program" "$@"
  fi
}

# The functions lzh.h declares, one name a line, sorted.
declared=$(sed -nE 's/^LZH_API .*[ *](lzh_[a-z0-9_]+)\(.*/\1/p' "$src/lzh/include/lzh.h" | sort)

check_layout() {  # prefix libdir
  local prefix=$1 libdir=$2
  echo "== layout under $libdir"
  local headers
  headers=$(cd "$prefix/include" && find . -type f -o -type l | sort | tr '\n' ' ')
  [ "$headers" = "./lzh.h ./lzh.hpp " ] || { echo "installed headers: $headers"; exit 1; }
  for doc in library.md format.md; do
    cmp "$prefix/share/doc/lzh/$doc" "$src/docs/$doc"
  done
  local pc=$prefix/$libdir/pkgconfig
  [ "$(PKG_CONFIG_LIBDIR=$pc pkg-config --variable=includedir lzh | xargs realpath)" = "$(realpath "$prefix/include")" ]
  [ "$(PKG_CONFIG_LIBDIR=$pc pkg-config --variable=libdir lzh | xargs realpath)" = "$(realpath "$prefix/$libdir")" ]
  test -f "$prefix/$libdir/cmake/lzh/lzhConfig.cmake"
}

check_exports() {  # the shared library or DLL
  echo "== exported symbols of $(basename "$1")"
  local exported
  if [ -n "$toolchain" ]; then
    exported=$(i686-w64-mingw32-objdump -p "$1" |
      awk '/\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && NF == 0 {t = 0} t {print $NF}' | sort)
  else
    exported=$(nm -D --defined-only "$1" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | sort)
  fi
  if [ "$exported" != "$declared" ]; then
    echo "exported and declared functions differ (< exported, > declared):"
    diff <(echo "$exported") <(echo "$declared") || true
    exit 1
  fi
  echo "$exported" | tr '\n' ' '
  echo
}

check_archive_names() {  # the static library
  echo "== global names of $(basename "$1")"
  # Every name the archive defines for the linker is lzh.h's, one of namespace
  # lzh (functions, objects, their type information) or an instantiation of
  # the standard library's templates; nothing with a name a program may have
  # too (AddressSanitizer adds markers of its own). mingw's i686 names carry one
  # more leading underscore.
  local nm=nm foreign
  [ -n "$toolchain" ] && nm=i686-w64-mingw32-nm
  foreign=$($nm -g --defined-only "$1" | awk 'NF == 3 {print $3}' | { [ -n "$toolchain" ] && sed 's/^_//' || cat; } |
    grep -Ev '^(lzh_|_ZN3lzh|_ZNK3lzh|_ZT[ISV]N3lzh|_ZGVN3lzh|_ZTHN3lzh|_ZTWN3lzh|_ZN?K?St|_ZZN?K?St|_ZZN3lzh|_ZT[ISV]N?St|_ZGVN?St|DW\.ref\.|\.refptr\.|__odr_asan\.)' |
    sort -u || true)
  if [ -n "$foreign" ]; then
    echo "names outside the library's own:"
    echo "$foreign" | c++filt
    exit 1
  fi
}

consume() {  # prefix libdir tag: the CMake and pkg-config consumers
  local prefix=$1 libdir=$2 tag=$3 kind
  local pc=$prefix/$libdir/pkgconfig
  export LD_LIBRARY_PATH=$prefix/$libdir
  for kind in shared static; do
    # The Windows build tests the DLL; its static library is the internal one's twin.
    [ -n "$toolchain" ] && [ $kind = static ] && continue
    echo "== $tag: find_package(lzh CONFIG) from a C-only project, $kind"
    local dir=$work/cmake-$tag-$kind found_by=
    # Debian's CMake searches lib and lib/<multiarch> of a prefix, not lib64; a cross build searches no prefix.
    if [ -n "$toolchain" ] || [ "$libdir" = lib64 ]; then found_by=-Dlzh_DIR=$prefix/$libdir/cmake/lzh; fi
    cmake -S "$here" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_FLAGS="$build_flags" -DLZH_CONSUMER_STATIC=$([ $kind = static ] && echo ON || echo OFF) \
      ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} ${found_by:+"$found_by"} >/dev/null
    cmake --build "$dir" >/dev/null
    run "$dir/consumer$exe" "$packed" "$expected" "$dir/out.bin"

    echo "== $tag: pkg-config lzh, $kind"
    local flags
    # shellcheck disable=SC2046
    flags=$(PKG_CONFIG_LIBDIR=$pc pkg-config $([ $kind = static ] && echo --static) --cflags --libs lzh)
    # LZH_STATIC belongs to static links alone; the archive is named by its
    # path, as docs/library.md says (with both installed, -llzh is the shared one).
    case "$kind:$flags" in
      shared:*-DLZH_STATIC*) echo "pkg-config gives LZH_STATIC to a shared link: $flags"; exit 1 ;;
      static:*-DLZH_STATIC*) ;;
      static:*) echo "pkg-config --static gives no LZH_STATIC: $flags"; exit 1 ;;
    esac
    [ $kind = static ] && flags=${flags/-llzh/$(PKG_CONFIG_LIBDIR=$pc pkg-config --variable=libdir lzh)/liblzh.a}
    mkdir -p "$work/pc-$tag"
    # shellcheck disable=SC2086
    $cc -std=c99 -Wall -Wextra -Wpedantic -Werror $build_flags -o "$work/pc-$tag/consumer-$kind$exe" \
      "$here/consumer.c" $flags
    run "$work/pc-$tag/consumer-$kind$exe" "$packed" "$expected" "$work/pc-$tag/out-$kind.bin"
  done
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component lzh >/dev/null
check_layout "$prefix" lib
check_archive_names "$prefix/lib/liblzh.a"
if [ -n "$toolchain" ]; then
  check_exports "$prefix/bin/liblzh.dll"
else
  check_exports "$prefix/lib/liblzh.so"
  [ "$(readelf -d "$prefix/lib/liblzh.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')" = liblzh.so.2 ]
fi
consume "$prefix" lib default

echo "== the C example of docs/library.md, on good, cut and foreign input"
awk '/^```c$/ {inside = 1; next} /^```$/ {if (inside) exit} inside' "$src/docs/library.md" >"$work/example.c"
grep -q 'unpack' "$work/example.c"
flags=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --cflags --libs lzh)
# shellcheck disable=SC2086
$cc -std=c99 -Wall -Wextra -Wpedantic -Werror $build_flags -o "$work/example$exe" \
  "$work/example.c" "$here/example_main.c" $flags
export LD_LIBRARY_PATH=$prefix/lib
run "$work/example$exe" "$packed" "$expected"
run "$work/example$exe" "$cut" 2>"$work/cut.err"
grep -q 'LZH : Unexpected end of compressed data' "$work/cut.err"
run "$work/example$exe" "$foreign" 2>"$work/foreign.err"
grep -q 'NOT A COMPRESSED FILE' "$work/foreign.err"
cat "$work/cut.err" "$work/foreign.err"

if [ -z "$toolchain" ]; then
  echo "== a C++ program with -D_GLIBCXX_USE_CXX11_ABI=0 against the shared library"
  # shellcheck disable=SC2086
  $cxx -std=c++17 -D_GLIBCXX_USE_CXX11_ABI=0 -Wall -Wextra -Werror $build_flags -o "$work/cxx_consumer" \
    "$here/cxx_consumer.cpp" $flags
  "$work/cxx_consumer" "$packed" "$expected"
fi

if [ -z "$toolchain" ] && [ -z "$build_flags" ]; then
  for libdir in lib64 lib/x86_64-linux-gnu; do
    tag=${libdir//\//-}
    echo "== the library configured for libdir $libdir"
    cmake -S "$src" -B "$work/build-$tag" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_LIBDIR=$libdir >/dev/null
    cmake --build "$work/build-$tag" --target lzh_shared lzh_static -j4 >/dev/null
    cmake --install "$work/build-$tag" --prefix "$work/prefix-$tag" --component lzh >/dev/null
    check_layout "$work/prefix-$tag" "$libdir"
    consume "$work/prefix-$tag" "$libdir" "$tag"
  done
fi
echo "package test passed"
