#!/usr/bin/env bash
# Context switches per second of the idle Windows program under Wine, against a bare Win32
# window under the same Wine (Wine's own floor) and the same window keeping a clock label (the
# least a clock costs under Wine): every thread of the Wine process, from
# /proc/PID/task/*/status, over a span, the program with all twelve periods selected, reminding
# off and then on (the switch clicked).
#   bench/wine-wakeups.sh build-windows [seconds]
set -euo pipefail
winbuild=$(cd "${1:?Windows build directory}" && pwd)
span=${2:-20}
work=$(mktemp -d)
export WINEPREFIX=$work/prefix HOME=$work/home LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset WAYLAND_DISPLAY
cleanup() {
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A 32-bit build under 32-bit Wine, a 64-bit one under Wine's 64-bit loader.
# shellcheck source=scripts/wine-loader.sh
source "$(dirname "$0")/../scripts/wine-loader.sh"
choose_wine_loader "$winbuild/bin/vorlane-shichen.exe"
# shellcheck source=scripts/virtual-display.sh
source "$(dirname "$0")/../scripts/virtual-display.sh"
start_display 1280x1024x24
mkdir -p "$HOME" "$work/run" "$WINEPREFIX"
wineserver -p
"$wine" wineboot -i >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
cp "$winbuild/bin/"{vorlane-shichen,bench_bare_window_win32}.exe "$work/run/"
printf '[设置]\r\n第一次启动=1\r\n提醒时辰列表=辰*巳*午*未*申*酉*戌*亥*子*丑*寅*卯*\r\n' |
  iconv -f UTF-8 -t GBK >"$work/run/Vorlane时辰提醒.ini"
cd "$work/run"

switches() { # pid: context switches of all its threads so far
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
perThread() { # pid: "tid switches" lines
  for t in /proc/"$1"/task/*; do
    awk -v t="${t##*/}" '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print t, s + 0 }' \
      "$t/status" 2>/dev/null || true
  done
}
# Under Wine most context switches are a thread waiting a few microseconds for the answer of the
# Wine server, a process of its own, to a request. With perf and access to the scheduler's
# tracepoints (root), each wake-up of a thread of the process is also told apart by how long the
# thread had been asleep: after more than 2 ms it is a wake-up from sleep (a timer ran out, or
# another thread handed it work), else a wait for an answer.
useperf=0
if command -v perf >/dev/null && perf record -q -e sched:sched_wakeup -a -o "$work/probe.data" \
  -- true >/dev/null 2>&1; then
  useperf=1
fi
sleeps() { # pid: "wake-ups from sleep/s, answers waited for/s" over the last span
  local tids
  tids=$(ls /proc/"$1"/task | tr '\n' ' ')
  perf script -i "$work/perf.data" -F time,trace 2>/dev/null |
    awk -v tids="$tids" -v span="$span" '
      BEGIN { n = split(tids, t, " "); for (i = 1; i <= n; i++) ours[t[i]] = 1 }
      {
        time = $1 + 0
        if ($0 ~ /prev_pid=/) {
          for (i = 2; i <= NF; i++) {
            if ($i ~ /^prev_pid=/) who = substr($i, 10)
            if ($i ~ /^prev_state=/) state = substr($i, 12)
          }
          if ((who in ours) && state ~ /^[SD]/) asleep[who] = time
        } else {
          for (i = 2; i <= NF; i++) if ($i ~ /^pid=/) who = substr($i, 5)
          if ((who in asleep)) {
            if (time - asleep[who] > 0.002) long++; else short++
            delete asleep[who]
          }
        }
      }
      END { printf "%.2f wake-ups from sleep/s, %.2f short waits for an answer/s", long / span, short / span }'
}
# All twelve periods fall due every fifth minute (advance 0): a span starts where it stays clear
# of them, from 10 s after one to 5 s before the next, so that no alert, and no sound readied
# ahead of one, is counted. (Zones differ from UTC by whole quarter hours.)
clear_of_due_seconds() {
  if [ "$span" -gt 280 ]; then echo "spans over 280 s cannot keep clear of the due seconds" >&2; exit 2; fi
  local into
  while :; do
    into=$(($(date +%s) % 300))
    if [ "$into" -ge 10 ] && [ $((into + span)) -le 295 ]; then return; fi
    sleep 1
  done
}

measure() { # label pid
  sleep 3 # settled
  clear_of_due_seconds
  local a b
  a=$(switches "$2")
  perThread "$2" >"$work/before"
  if [ "$useperf" = 1 ]; then
    perf record -q -m 1024 -e sched:sched_switch -e sched:sched_wakeup -a -o "$work/perf.data" \
      -- sleep "$span" >/dev/null 2>&1
  else
    sleep "$span"
  fi
  b=$(switches "$2")
  perThread "$2" >"$work/after"
  printf '%-28s %6.2f context switches/s, %s threads:' "$1" \
    "$(echo "($b - $a) / $span" | bc -l)" "$(ls /proc/"$2"/task | wc -l)"
  join "$work/before" "$work/after" |
    awk -v span="$span" '{ printf " %.2f", ($3 - $2) / span } END { print "" }'
  if [ "$useperf" = 1 ]; then printf '%-28s %s\n' "" "$(sleeps "$2")"; fi
}

"$wine" ./bench_bare_window_win32.exe >/dev/null 2>&1 &
program=$!
xdotool search --sync --name bareWindow >/dev/null
measure "bare Win32 window" "$program"
kill "$program"; wait "$program" 2>/dev/null || true

"$wine" ./bench_bare_window_win32.exe --clock >/dev/null 2>&1 &
program=$!
xdotool search --sync --name bareWindow >/dev/null
measure "bare window with a clock" "$program"
kill "$program"; wait "$program" 2>/dev/null || true

"$wine" ./vorlane-shichen.exe >/dev/null 2>&1 &
program=$!
window=$(xdotool search --sync --name 'Vorlane时辰提醒工具' | head -n1)
measure "program, reminding off" "$program"
# The switch, 88 × 27 at (8, 126) in the client area, which begins 3 pixels right of and 23 below
# the corner of the frame Wine draws (the screenshot shows where it hit).
xdotool mousemove --window "$window" $((3 + 52)) $((23 + 139)) click 1
sleep 1
import -window "$window" "$winbuild/wine-wakeups-on.png" 2>/dev/null || true
measure "program, reminding on" "$program"
