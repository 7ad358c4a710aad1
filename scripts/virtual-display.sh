# shellcheck shell=bash
# A virtual X display with openbox, the window manager the tests use; sourced by the scripts and
# benchmarks that need one.
#
# start_display [screen]     (1280x800x24)
# Starts Xvfb on a display number it picks itself (free, whatever else runs) and openbox on it;
# sets DISPLAY, and xvfb and wm to their PIDs for the caller to end. Returns once openbox carries
# out requests, or 1 when Xvfb gives no display.
# shellcheck disable=SC2034 # xvfb and wm are the caller's
start_display() {
  local numberfile
  numberfile=$(mktemp)
  # Xvfb writes its display number once it accepts connections.
  Xvfb -displayfd 3 -screen 0 "${1:-1280x800x24}" -nolisten tcp -noreset 3>"$numberfile" \
    >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do
    [ -s "$numberfile" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$numberfile" ]; then
    rm -f "$numberfile"
    return 1
  fi
  DISPLAY=":$(head -n1 "$numberfile")"
  export DISPLAY
  rm -f "$numberfile"
  # Without a window manager Wine waits two seconds for each window it hides or destroys to be
  # withdrawn.
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # Openbox announces itself before its event loop runs, and a window mapped meanwhile is never
  # shown: it is ready once it has carried out a request (a number of desktops nothing else sets).
  for _ in $(seq 100); do
    xprop -root _NET_NUMBER_OF_DESKTOPS 2>/dev/null | grep -q '= 7$' && return 0
    wmctrl -n 7 2>/dev/null || true
    sleep 0.05
  done
}
