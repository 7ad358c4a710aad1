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

displayfile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  WINEPREFIX="$VORLANE_WINE_DIR/prefix" wineserver -k >/dev/null 2>&1 || true
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
trap cleanup EXIT

# Xvfb writes its display number once it accepts connections.
for _ in $(seq 1 200); do
  [ -s "$displayfile" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "wine-gui-run: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$displayfile" ] || { echo "wine-gui-run: Xvfb gave no display" >&2; exit 1; }

display=":$(head -n1 "$displayfile")"
# A window manager: without one, Wine waits two seconds for each window it hides or destroys
# to be withdrawn.
DISPLAY="$display" openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.05
done

# A crash ends the program instead of waiting in the debugger.
status=0
VORLANE_WINE_DISPLAY="$display" WINEDLLOVERRIDES="winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}" \
  bash "$here/wine-run.sh" "$@" || status=$?
exit "$status"
