#!/usr/bin/env bash
# Test of scripts/wine-run.sh in a suite run (VORLANE_WINE_SESSIONS set): the prefix's server
# that the first program started is still there well after a server of wine-run.sh ends by
# itself outside a suite (30 s after the last program, about a minute after the first start
# as the helpers settle), and the prefix is listed for the suite to end it. A server that ended
# in the middle of a suite let a test start while it shut down: that test then ran without its
# helper processes, started them itself, and they held its output open until the next pause of
# the suite.
#
# Usage: wine-session-test.sh <a test program of the build> (run with --gtest_list_tests)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$1"
work="$(mktemp -d)"
export VORLANE_WINE_DIR="$work/wine"
export VORLANE_WINE_SESSIONS="$work/sessions"
: >"$VORLANE_WINE_SESSIONS"
# shellcheck source=scripts/wine-loader.sh
source "$here/wine-loader.sh"
choose_wine_loader "$program"
if [ "$WINEARCH" = win64 ]; then prefix="$VORLANE_WINE_DIR/prefix64"; else prefix="$VORLANE_WINE_DIR/prefix"; fi
cleanup() {
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

bash "$here/wine-run.sh" "$program" --gtest_list_tests </dev/null >/dev/null 2>&1
if ! grep -qxF "$prefix" "$VORLANE_WINE_SESSIONS"; then
  echo "FAIL: the prefix is not listed for the suite to end its server" >&2
  exit 1
fi
# wineserver -w returns when the server ends; it must not within 90 s.
if WINEPREFIX="$prefix" timeout 90 wineserver -w >/dev/null 2>&1; then
  echo "FAIL: the server ended while the suite ran" >&2
  exit 1
fi
echo "the prefix's server stays for the suite and is listed for its end"
