#!/usr/bin/env bash
# Runs a Windows program under Wine the way the tests need it: a scratch prefix and HOME of our
# own (Wine's Desktop folder is a link into $HOME), the zh_CN.UTF-8 locale so that the ANSI code
# page is 936, no debug output, and no Mono, Gecko or menu-entry writer.
#
# CTest waits for the end of a test's output pipe. The helper processes that the first Wine
# program of a prefix session starts (wineserver, services, explorer …) inherit its standard
# handles and outlive it, so they are started first with /dev/null as theirs.
#
# VORLANE_WINE_DIR chooses the scratch folder (default: one per user under $TMPDIR); a fresh
# prefix takes 7–15 s to initialise, once. No X display is handed on unless
# VORLANE_WINE_DISPLAY names one (scripts/wine-gui-run.sh): the other programs have no windows.
#
# A 64-bit program (the windows64 preset, for machines whose kernel runs no 32-bit code) runs
# under Wine's 64-bit loader, in a 64-bit prefix of its own beside the 32-bit one.
set -euo pipefail

dir="${VORLANE_WINE_DIR:-${TMPDIR:-/tmp}/vorlane-wine-$(id -u)}"
mkdir -p "$dir/home"
# shellcheck source=scripts/wine-loader.sh
source "$(dirname "$0")/wine-loader.sh"
choose_wine_loader "$1"
if [ "$WINEARCH" = win64 ]; then
  export WINEPREFIX="$dir/prefix64"
else
  export WINEPREFIX="$dir/prefix"
fi
export HOME="$dir/home"
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset WAYLAND_DISPLAY
if [ -n "${VORLANE_WINE_DISPLAY:-}" ]; then
  export DISPLAY="$VORLANE_WINE_DISPLAY"
else
  unset DISPLAY
fi

# One start at a time: parallel tests share the prefix. A wineserver that stays 30 s after its
# last program keeps the helpers alive from one test to the next (a fresh start costs seconds);
# when this call starts it, the prefix is initialised if need be and the helpers are started.
#
# A program that starts just as that server ends (this call finds it still there) runs in a
# new session without the helpers started here: it starts them itself, they take its standard
# handles, and CTest waits for its output until they end, which tests started back to back
# put off (seen: 26 s after the program had printed its result). So in a suite run
# (scripts/windows-tests.sh names a file in VORLANE_WINE_SESSIONS) the server stays until the
# suite ends it, and this call writes down the prefixes whose server it started.
persist=-p30
if [ -n "${VORLANE_WINE_SESSIONS:-}" ]; then persist=-p; fi
mkdir -p "$WINEPREFIX"
(
  flock 9
  # The lock is not handed on: the server and the helpers outlive this call.
  if wineserver "$persist" </dev/null >/dev/null 2>&1 9>&-; then
    if [ -n "${VORLANE_WINE_SESSIONS:-}" ]; then
      printf '%s\n' "$WINEPREFIX" >>"$VORLANE_WINE_SESSIONS"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    fi
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    # With a display, Wine draws the windows' frames itself, as Windows does, instead of
    # leaving them to the window manager (openbox draws buttons that the window does not
    # have); the caption buttons' glyphs come from the Marlett font.
    if [ -n "${VORLANE_WINE_DISPLAY:-}" ] && ! grep -q '"Decorated"="N"' "$WINEPREFIX/user.reg"; then
      "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
        </dev/null >/dev/null 2>&1 9>&- || true
      mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
      cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
  fi
) 9>"$dir/lock"

# Not exec'd, so that a program ending with a failure status says so even when it printed
# nothing (a test program once failed that way, 0.3 s into its run, without a word). CTest ends
# the whole tree of a test that runs too long, this shell's child with it.
status=0
"$wine" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "wine-run: $(basename "$1") ended with status $status" >&2
fi
exit "$status"
