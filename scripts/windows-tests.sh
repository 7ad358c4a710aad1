#!/usr/bin/env bash
# The Windows suite: installs the cross compiler, NSIS and Wine when missing, cross-builds the
# program, its packages and every test (preset windows, build-windows/) and runs the tests under
# Wine, the end-to-end suite against the Windows program among them (its SameFiles scenario
# compares with the Linux program in build/, which `make test` has built before).
# VORLANE_SKIP_WINDOWS=1 skips it.
#
# A failed test fails the suite: nothing is run a second time.
set -euo pipefail
if [ "${VORLANE_SKIP_WINDOWS:-0}" = 1 ]; then exit 0; fi
cd "$(dirname "$0")/.."
bash scripts/install-windows-deps.sh
cmake --preset windows >/dev/null
# The program and its packages need nothing run; the tests' build lists their cases under Wine.
cmake --build build-windows -j "${JOBS:-2}" --target windows_packages

# 32-bit Wine runs only where the kernel runs 32-bit programs. Some virtual machines run 64-bit
# code alone (IA-32 emulation off): there `wine` fails with "Exec format error", and no test
# of the Windows program can run.
if ! wine --version >/dev/null 2>&1; then
  echo "windows-tests: this machine runs no 32-bit program, so Wine cannot run the Windows" >&2
  echo "windows-tests: program or its tests here (wine: $(wine --version 2>&1 | tail -1))." >&2
  echo "windows-tests: the program and its packages are built; VORLANE_SKIP_WINDOWS=1 skips" >&2
  echo "windows-tests: the suite knowingly." >&2
  exit 1
fi

# One Wine session per prefix for the whole run (scripts/wine-run.sh): no server ends, and so
# none shuts down under a test that starts at that moment. Servers left by an earlier run of
# these prefixes end first; the suite's own end with it.
sessions="$(mktemp)"
prefixes() {
  printf '%s\n' "${VORLANE_WINE_DIR:-${TMPDIR:-/tmp}/vorlane-wine-$(id -u)}/prefix"
  find build-windows -maxdepth 5 -type d -name prefix -path '*wine*' 2>/dev/null
  cat "$sessions"
}
end_sessions() {
  prefixes | sort -u | while read -r prefix; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  done
}
end_sessions
trap 'end_sessions; rm -f "$sessions"' EXIT
export VORLANE_WINE_SESSIONS="$sessions"

cmake --build build-windows -j "${JOBS:-2}"
# A test that runs past two minutes counts as failed rather than holding up the suite.
ctest --test-dir build-windows --output-on-failure -j "${JOBS:-2}" --timeout 120
