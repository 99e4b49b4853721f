#!/usr/bin/env bash
# The unsigned image is reproducible: the same sources, toolchain and payload,
# built in two folders of different names and lengths, at different times,
# give byte-identical images (and symbol files); and so does the build this
# test belongs to, when it does not sign.
#
# reproducible_image_test.sh SOURCE_DIR WORK_DIR PAYLOAD_DIR BUILD_IMAGE JOBS
#   SOURCE_DIR  the project (copied twice, without its build folder)
#   PAYLOAD_DIR the payload bound into both copies' images
#   BUILD_IMAGE the image of this build with that payload, compared too when it is unsigned
set -uo pipefail

source_dir=$(cd "$1" && pwd) work=$2 payload=$(cd "$3" && pwd) build_image=$(realpath "$4") jobs=$5

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok - $what"; else echo "not ok - $what"; failures=$((failures + 1)); fi
}

# build_copy FOLDER: copies the sources there and builds the image as the README says.
build_copy() {
  local src=$1
  mkdir -p "$src"
  tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$src" -xf - || return 1
  (cd "$src" &&
    cmake --preset win32 -DPAYLOAD_DIR="$payload" &&
    cmake --build --preset win32 --target bootstrapper -j"$jobs") >"$src.log" 2>&1 ||
    { tail -n 30 "$src.log"; return 1; }
}

first=$work/a/src
second=$work/second-copy-in-a-longer-folder/of/the/project
check "build in $first" build_copy "$first"
# A later second: a link time stamp would differ.
sleep 2
check "build in $second, later" build_copy "$second"
image=build/win32/resources/bootstrapper.exe
check "the two images are byte-identical ($(stat -c %s "$first/$image" 2>/dev/null) bytes)" \
  cmp "$first/$image" "$second/$image"
check "and so are the symbol files beside them" cmp "$first/$image.debug" "$second/$image.debug"
check "the image checks pass, no build path in the image" /usr/bin/python3 "$source_dir/tests/image/check_image.py" \
  "$second/$image" "$payload" "$source_dir/payload_table/payload_rows.def" "$source_dir/resources/bootstrapper.manifest" \
  "$first" "$second" "$work" "$source_dir"
if /usr/bin/python3 -c 'import pefile, sys; sys.exit(pefile.PE(sys.argv[1], fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[4].Size != 0)' "$build_image"; then
  check "and identical to this build's image" cmp "$build_image" "$first/$image"
else
  echo "# this build signs its image: compared the two copies only"
fi

echo "$failures failed"
[ $failures -eq 0 ]
