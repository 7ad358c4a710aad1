#!/usr/bin/env bash
# The cost of a click on a period button with settings files of 1 KB, 1 MB and 10 MB, on the
# real program on a virtual display (Xvfb with openbox): how long the window does not answer,
# and how long until the change is in the file (bench_click_cost, bench/clickCost.cpp).
#
#   bench/click-cost.sh [build dir] [clicks per size] [program...]
#        (build, 10, the build's own vorlane-shichen)
#
# Each program runs as a second start from a temporary run directory with a temporary HOME; its
# settings file holds 第一次启动=1 and the advance list, followed by a section of the user's own
# filled with lines of 64 bytes up to the size. Several programs (a build from before a change
# beside one from after it) are measured in the same run, one after the other for each size.
# The Linux program only: under Wine the tool would need Wine's client origin (3 22) and a
# prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
clicks=${2:-10}
shift $(($# > 2 ? 2 : $#))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$build/bin/vorlane-shichen")

cmake --build "$build" --target vorlane-shichen bench_click_cost -j "${JOBS:-2}" >/dev/null

work=$(mktemp -d)
cleanup() {
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null
  kill "${wm:-}" "${xvfb:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/virtual-display.sh
source scripts/virtual-display.sh
start_display

export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
mkdir -p "$HOME/Desktop"
mkdir -m 700 "$XDG_RUNTIME_DIR"
title="Vorlane时辰提醒工具"
settings_name="Vorlane时辰提醒.ini"

# settings <file> <bytes>: the program's section, then the user's own up to the size.
settings() {
  printf '[设置]\r\n第一次启动=1\r\n提醒时间段设置=0*0*0*0*0*0*0*0*0*0*0*0*\r\n[填充]\r\n' |
    iconv -f UTF-8 -t GBK >"$1"
  local line head
  line=$(printf '这是用户自己的一行，程序不读它，也不改它：abcdefghijklmnopqrstuvw' |
    iconv -f UTF-8 -t GBK)
  head=$(stat -c %s "$1")
  { yes "$line" || true; } | head -c $(($2 - head - 2)) >>"$1"
  printf '\r\n' >>"$1"
}

for size in 1024 1048576 10485760; do
  for exe in "${programs[@]}"; do
    run=$work/run
    rm -rf "$run"
    mkdir -p "$run"
    cp "$exe" "$run/vorlane-shichen"
    settings "$run/$settings_name" "$size"
    (cd "$work" && exec "$run/vorlane-shichen") >/dev/null 2>&1 &
    program=$!
    echo "== $exe, settings file of $(stat -c %s "$run/$settings_name") bytes"
    "$build/bin/bench_click_cost" "$title" "$run/$settings_name" "$clicks" | tail -n 1
    wmctrl -c "$title" || true
    wait "$program" || true
    program=
  done
done
