#!/usr/bin/env bash
# A real full disk for the driver's tests: mounts a 100 KiB tmpfs at DIR, or
# unmounts it again. Mounting needs root; elsewhere DIR is left absent and the
# tests that want the disk skip themselves. Never fails the test run.
#   scripts/small-disk.sh mount DIR | unmount DIR
set -u
action=${1:-}
dir=${2:-}
[ -n "$dir" ] || { echo "usage: $0 mount|unmount DIR" >&2; exit 2; }

case "$action" in
  mount)
    # A mount left behind by an interrupted run is replaced.
    mountpoint -q "$dir" 2>/dev/null && umount "$dir"
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=100k,mode=0777 tmpfs "$dir" 2>/dev/null; then
      echo "small disk mounted at $dir"
    else
      rmdir "$dir"
      echo "small disk not available (needs root and tmpfs); its tests skip"
    fi
    ;;
  unmount)
    mountpoint -q "$dir" 2>/dev/null && umount "$dir"
    [ -d "$dir" ] && rmdir "$dir"
    ;;
  *)
    echo "usage: $0 mount|unmount DIR" >&2
    exit 2
    ;;
esac
exit 0
