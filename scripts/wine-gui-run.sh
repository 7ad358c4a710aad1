#!/usr/bin/env bash
# Runs a Windows program that makes windows under Wine (scripts/wine-run.sh) on a virtual X
# display of its own, in a Wine prefix of its own (VORLANE_WINE_DIR, required): the prefix's
# desktop process is tied to the display it was started on, so a prefix shared with the
# programs without windows, whose server outlives them, would have none.
#
# Afterwards the prefix's server and its helpers are ended before the display goes, so the next
# run starts them afresh on its own display.
set -euo pipefail

: "${VORLANE_WINE_DIR:?VORLANE_WINE_DIR must name a folder of its own}"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$VORLANE_WINE_DIR"

cleanup() {
  for prefix in "$VORLANE_WINE_DIR/prefix" "$VORLANE_WINE_DIR/prefix64"; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  done
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  if [ -n "${xvfb:-}" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# shellcheck source=scripts/virtual-display.sh
source "$here/virtual-display.sh"
start_display 1280x1024x24 || { echo "wine-gui-run: Xvfb gave no display" >&2; exit 1; }
display=$DISPLAY

# A crash ends the program instead of waiting in the debugger.
status=0
VORLANE_WINE_DISPLAY="$display" WINEDLLOVERRIDES="winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}" \
  bash "$here/wine-run.sh" "$@" || status=$?
exit "$status"
