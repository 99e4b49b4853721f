# Sourced: a private, quiet Wine prefix under build/ for tests and the demo.
# No display unless the caller sets one for a GUI test.
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Creates the prefix once (about ten seconds).
wine_prefix_ready() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    env -u DISPLAY wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
}

# A persistent, warm server, so that each program start is quick and its helpers
# do not hold the test runner's output pipes.
wine_server_start() {
  # A server left running for this prefix (an earlier run that was stopped) would make -p fail.
  wine_server_stop
  wineserver -p
  env -u DISPLAY wineboot </dev/null >/dev/null 2>&1 || true
}

wine_server_stop() { wineserver -k 2>/dev/null || true; }
