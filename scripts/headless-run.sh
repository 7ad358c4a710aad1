#!/usr/bin/env bash
# With no display: runs the program on a virtual display, saves a screenshot of its main
# window, then closes it as a user would. It runs a copy of the program in a scratch run
# directory, so the demo's first start leaves the settings beside the real program alone.
set -euo pipefail
shot="$(pwd)/build/screenshot.png"
workdir="$(mktemp -d)"
cp "$1" "$workdir/"
exe="$workdir/$(basename "$1")"

xvfb=
wm=
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$workdir"' EXIT
# shellcheck source=scripts/virtual-display.sh
source "$(dirname "$0")/virtual-display.sh"
start_display || { echo "headless-run: Xvfb gave no display" >&2; exit 1; }
display=$DISPLAY

(cd "$workdir" && "$exe") &
app=$!

# The first start shows the help window first; Esc closes it.
title_help="此窗口仅第一次使用出现 需再次打开点击帮助"
title_main="Vorlane时辰提醒工具"
for _ in $(seq 100); do
  if win=$(xdotool search --name "^${title_main}\$" 2>/dev/null | head -n1) && [ -n "$win" ]; then break; fi
  if help=$(xdotool search --name "^${title_help}\$" 2>/dev/null | head -n1) && [ -n "$help" ]; then
    xdotool windowactivate --sync "$help" key Escape 2>/dev/null || xdotool key --window "$help" Escape
  fi
  sleep 0.2
done
sleep 1.5
import -window "$win" -frame "$shot" 2>/dev/null || import -window "$win" "$shot"
echo "The main window ran on the virtual display $display; its screenshot is $shot"
wmctrl -i -c "$win" 2>/dev/null || true
wait "$app"
