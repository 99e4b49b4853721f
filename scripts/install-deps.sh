#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building and testing, and
# nothing when everything is there. Needs root for apt-get.
set -euo pipefail

packages=(
  cmake make g++ git python3 gzip ca-certificates
  googletest libcli11-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-tools
  wine wine32:i386
  xvfb xauth xdotool x11-utils x11-apps imagemagick
  python3-pefile llvm pkgconf
  openssl osslsigncode   # 2.5 from Debian 12 main will do; 2.9 (backports) adds extract-data
)

missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = 'install ok installed' ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
dpkg --print-foreign-architectures | grep -x i386 >/dev/null || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
