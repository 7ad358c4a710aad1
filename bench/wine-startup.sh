#!/usr/bin/env bash
# Start-up time and memory of the Windows program under Wine against a bare Win32 window of the
# same size under Wine (bench_bare_window_win32), both measured in the same run on one virtual
# display (Xvfb with openbox), alternating, in one Wine prefix whose server stays up between the
# starts (as it does while a user's desktop runs Wine programs). A third start, the floor, is
# the bare window with the main window's native child windows (--controls): what is left
# between it and the program is the program's own work.
#
#   bench/wine-startup.sh [Windows build dir] [Linux build dir] [runs of each]
#                                                          (build-windows, build, 10)
#
# Time: from just before fork() of `wine program.exe` to the MapNotify of the window with the
# expected title, seen by bench_startup_watch (built in the Linux build dir). Memory: VmRSS (and
# PSS) of the Wine process 2 s after that. The program runs as a second start from a temporary
# run directory (its settings file holds 第一次启动=1; a start before the measured ones writes
# its files). Prints every run, then medians with min-max and the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
benchdir=$PWD/bench
winbuild=$(realpath "${1:-build-windows}")
build=$(realpath "${2:-build}")
runs=${3:-10}
settle=2

cmake --build "$winbuild" --target vorlane-shichen bench_bare_window_win32 -j "${JOBS:-2}" \
  >/dev/null
cmake --build "$build" --target bench_startup_watch -j "${JOBS:-2}" >/dev/null

work=$(mktemp -d)
export WINEPREFIX=$work/prefix
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "${wm:-}" "${xvfb:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/startupRounds.sh
source "$benchdir/startupRounds.sh"
# shellcheck source=scripts/virtual-display.sh
source "$benchdir/../scripts/virtual-display.sh"
start_display

# The tests' Wine settings (scripts/wine-run.sh): code page 936, no debug output, no Mono,
# Gecko or menu entries, a 32-bit prefix (a 64-bit one for a 64-bit build, under Wine's 64-bit
# loader: scripts/wine-loader.sh).
# shellcheck source=scripts/wine-loader.sh
source "$benchdir/../scripts/wine-loader.sh"
choose_wine_loader "$winbuild/bin/vorlane-shichen.exe"
export HOME=$work/home LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset WAYLAND_DISPLAY
mkdir -p "$HOME" "$work/run"
mkdir -p "$WINEPREFIX"
wineserver -p # stays until the end
"$wine" wineboot -i >/dev/null 2>&1
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# Wine draws the frames itself, as Windows does (scripts/wine-run.sh).
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
cp "$winbuild/bin/"{vorlane-shichen,bench_bare_window_win32}.exe "$work/run/"
printf '[设置]\r\n第一次启动=1\r\n' | iconv -f UTF-8 -t GBK >"$work/run/Vorlane时辰提醒.ini"
cd "$work/run"

watch="$build/bin/bench_startup_watch"
programs=(bare floor real)
measure() { # program
  case $1 in
    bare) "$watch" bareWindow "$settle" "$wine" ./bench_bare_window_win32.exe ;;
    floor) "$watch" bareWindow "$settle" "$wine" ./bench_bare_window_win32.exe --controls ;;
    real) "$watch" "Vorlane时辰提醒工具" "$settle" "$wine" ./vorlane-shichen.exe ;;
  esac
  # The killed program's windows go with its process; let the desktop process settle.
  sleep 0.5
}

run_rounds "$runs"
print_table
awk -v bt="$(median bare map_ms)" -v rt="$(median real map_ms)" \
  -v ft="$(median floor map_ms)" \
  -v br="$(median bare vmrss_kb)" -v rr="$(median real vmrss_kb)" 'BEGIN {
  printf "time real/bare: %.2fx (goal <= 1.5x: %s)\n", rt / bt, rt / bt <= 1.5 ? "met" : "missed"
  printf "time floor/bare: %.2fx; real - floor: %.1f ms\n", ft / bt, rt - ft
  printf "memory real - bare: %.1f MB\n", (rr - br) / 1024 }'
